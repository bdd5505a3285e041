/*
 * Passes the calls of the public speech service on to the jobs that do the work: one for the
 * connection, one for requests, one for vocabulary uploads and one for results. They share one
 * engine and one activity record, and the private class joins them by signals instead of giving
 * them pointers to each other. A call travels from the service into a job, and the engine's answer
 * comes back later as a signal to the connection or to the results, whose own signals are
 * re-emitted by the service. The sets of available languages start from directories on disk and
 * can be replaced later by what the server reports.
 */
#include "speech/nuance/nlu/nluservicemanager.h"

#include "speech/nuance/nlu/private/nluservicemanager_p.h"
#include "speech/nuance/nlu/private/nluabortkinds_p.h"

#include "core/kovglobalinstance.h"
#include "core/platformpath.h"
#include "speech/private/logging_p.h"

#include <QDir>
#include <QMetaEnum>

namespace {

// Types that cross from the vendor's thread; registered when the library is loaded, before any
// connection can exist.
void registerServiceMetaTypes()
{
    // A queued call copies its arguments into an event, and Qt looks up how to do that in its type
    // registry. A type that the registry does not know makes Qt drop the queued call with a
    // warning at run time, not at compile time, so add new signal argument types here too.
    qRegisterMetaType<NluRecognizerError>("NluRecognizerError");
    qRegisterMetaType<NluPrompterStatus>("NluPrompterStatus");
    qRegisterMetaType<NluStatus>("NluStatus");
    qRegisterMetaType<NluState>("NluState");
    qRegisterMetaType<NluString>("NluString");
    qRegisterMetaType<NluVoconState>("NluVoconState");
    qRegisterMetaType<NluVocalizerState>("NluVocalizerState");
    qRegisterMetaType<NluUpdateAction>("NluUpdateAction");
    qRegisterMetaType<QList<NluUpdateAction>>("QList<NluUpdateAction>");
    // Signal arguments that listeners may take queued.
    qRegisterMetaType<NluType>("NluType");
    // The text has to carry the class scope as well, since it is the name under which Qt finds the
    // type when it is looked up by name.
    qRegisterMetaType<NluServiceManager::ActivityFlag>("NluServiceManager::ActivityFlag");
    qRegisterMetaType<Language>("Language");
    qRegisterMetaType<NluNavigationVocabularyType>("NluNavigationVocabularyType");
    qRegisterMetaType<NluStaticVocabularyType>("NluStaticVocabularyType");
    // Registering an element type does not cover a list of it, so the list types have entries of
    // their own.
    qRegisterMetaType<QList<QByteArray>>("QList<QByteArray>");
    qRegisterMetaType<QList<NluNavigationVocabularyType>>("QList<NluNavigationVocabularyType>");
    qRegisterMetaType<QList<NluStaticVocabularyType>>("QList<NluStaticVocabularyType>");
}

// The names of the subdirectories found here are read as language codes, so adding a directory
// with a valid code is enough to offer a language. Both paths go through Kov::platformPath()
// before they are opened.
const char* const GrammarDirectory = "/opt/speech/data/grammar";
const char* const PrompterLanguageDirectory = "/opt/speech/data/tts/languages";

} // namespace

// The macro defines a static object whose constructor calls the function. The order of static
// initialisation between source files is not fixed, so the function must not come to depend on
// static objects defined elsewhere.
Q_CONSTRUCTOR_FUNCTION(registerServiceMetaTypes)

// ---- NluServiceManager ----------------------------------------------------------------------

NluServiceManager* NluServiceManager::instance()
{
    return Singleton<NluServiceManager>::instance("NluServiceManager");
}

NluServiceManager* NluServiceManager::existingInstance()
{
    return Singleton<NluServiceManager>::peek();
}

// The private part receives this pointer while the service is still under construction and d is
// not yet set. That works because the QObject base is already built and the private constructor
// uses the pointer just as a target for connections. Calling a service method from there would go
// through the unset d.
NluServiceManager::NluServiceManager()
    : QObject(nullptr)
    , d(new NluServiceManagerPrivate(this))
{
}

NluServiceManager::~NluServiceManager() = default;

// This and the other state queries below read the activity record that all four jobs are built
// with, so what one job notes there is what callers see next.
bool NluServiceManager::isConnected() const
{
    return d->activity.isConnected();
}

bool NluServiceManager::isInitialized() const
{
    return d->activity.isInitialized();
}

bool NluServiceManager::isPreparing() const
{
    return d->activity.isPreparing();
}

bool NluServiceManager::isBusy() const
{
    return d->activity.isBusy();
}

NluServiceManager::State NluServiceManager::state() const
{
    return d->activity.state();
}

uint NluServiceManager::activityFlags() const
{
    return d->activity.flags();
}

bool NluServiceManager::isAvailable(NluServiceManager::ActivityFlag flag) const
{
    return d->activity.isAvailable(flag);
}

// The value is the engine's record, while a change is asked for through the connection, which
// hears the outcome through recognizerLanguageAnswered. Listen for recognizerLanguageChanged
// instead of reading this straight after a request.
Language NluServiceManager::recognizerLanguage() const
{
    return d->engine.languages().recognizer;
}

Language NluServiceManager::prompterLanguage() const
{
    return d->engine.languages().prompter;
}

// The reference leads to the live set, which adoptServerLanguages() can replace when a report
// comes in. Take a copy to keep the values across a return to the event loop.
const QSet<Language>& NluServiceManager::availableRecognizerLanguages() const
{
    return d->availableRecognizerLanguages;
}

const QSet<Language>& NluServiceManager::availablePrompterLanguages() const
{
    return d->availablePrompterLanguages;
}

const QVector<NluIntentGroup>& NluServiceManager::intentGroups() const
{
    return d->requests.intentGroups;
}

// The returned value is the connection's immediate verdict. The engine's initialisation is
// answered separately, through initStarted and initAnswered, and its end is announced by
// initializationFinished.
bool NluServiceManager::connectToServer()
{
    return d->connection.connectToServer();
}

void NluServiceManager::disconnectFromServer()
{
    d->connection.disconnectFromServer();
}

// The connection writes its verdict on skipped into the caller's variable. A change can also stay
// pending there: the results job emits languageChangeDue, which leads to retryPendingLanguage().
NluStatus NluServiceManager::setRecognizerLanguage(Language language, bool& skipped)
{
    return d->connection.setRecognizerLanguage(language, skipped);
}

NluStatus NluServiceManager::setPrompterLanguage(Language language, bool& skipped)
{
    return d->connection.setPrompterLanguage(language, skipped);
}

void NluServiceManager::setDictationLanguage(Language language)
{
    d->requests.setDictationLanguage(language);
}

void NluServiceManager::setNumberOfMicrophones(uint numberOfMicrophones)
{
    d->connection.setNumberOfMicrophones(numberOfMicrophones);
}

void NluServiceManager::setRadioCountry(KovRadioCountrySetting setting)
{
    d->connection.setRadioCountry(setting);
}

void NluServiceManager::setOffboardAddress(QUrl url)
{
    // A default-constructed QUrl is invalid, so passing one keeps the earlier address and cannot
    // be used to clear it.
    if (url.isValid())
        d->connection.offboardAddress = url.toString().toUtf8();
}

// Stored without a check, so an empty id replaces the earlier one, unlike an invalid URL in
// setOffboardAddress().
void NluServiceManager::setOffboardUserId(QByteArray userId)
{
    d->requests.offboardUserId = userId;
}

QByteArray NluServiceManager::OffboardUserId()
{
    return d->requests.offboardUserId;
}

void NluServiceManager::setGpsPosition(Position position)
{
    d->requests.gpsPosition = position;
}

void NluServiceManager::setCurrentCity(QString city)
{
    d->requests.currentCity = city;
}

void NluServiceManager::setIntentGroups(QVector<NluIntentGroup> intentGroups)
{
    d->requests.setIntentGroups(intentGroups);
}

void NluServiceManager::setMediaFilter(NluMediaFilter filter)
{
    d->requests.setMediaFilter(filter);
}

void NluServiceManager::setNavigationFullwordFilter(NluNavigationFilter filter)
{
    d->requests.setNavigationFullwordFilter(filter);
}

// The returned status concerns the request itself. What was recognised arrives later: the engine's
// recognitionAnswered reaches the results job, which announces it through recognitionFinished.
NluStatus NluServiceManager::recognize(NluDialogType dialogType, bool nluEnabled, bool bargeInEnabled,
                                       QString promptText, NluPrompterType promptType, bool hybridEnabled,
                                       bool gpsTrackingEnabled)
{
    return d->requests.recognize(dialogType, nluEnabled, bargeInEnabled, promptText, promptType, hybridEnabled,
                                 gpsTrackingEnabled);
}

NluStatus NluServiceManager::dictate(QString promptText, NluPrompterType promptType, bool bargeIn)
{
    return d->requests.dictate(promptText, promptType, bargeIn);
}

// Takes its own way into the requests job and passes no abort kind, whereas abortDictate() goes
// through the common abort().
NluStatus NluServiceManager::stopDictate()
{
    return d->requests.stopDictate();
}

NluStatus NluServiceManager::recordAudio(QString filePath, QString promptText, NluPrompterType promptType,
                                         bool bargeInEnabled)
{
    return d->requests.recordAudio(filePath, promptText, promptType, bargeInEnabled);
}

NluStatus NluServiceManager::promptPlay(QString text, NluPrompterDomain domain, NluPrompterType type)
{
    return d->requests.promptPlay(text, domain, type);
}

NluStatus NluServiceManager::promptPause()
{
    return d->requests.promptPause();
}

NluStatus NluServiceManager::promptResume(int skipSentenceCount)
{
    return d->requests.promptResume(skipSentenceCount);
}

// The abort methods from here to abortLoadStaticVocabulary() share requests.abort() and differ
// just in the kind they pass. Where the kind is a plain number, it has to stay in step with the
// values of NluType: renumbering that type would still compile here but abort something else.
NluStatus NluServiceManager::abortPhonetizeAddressBook()
{
    return d->requests.abort(NluType(1));
}

// Makes one request with a kind of its own instead of calling the narrower aborts in turn. The
// engine's answer comes back through abortAnswered to the results job, which has the aborted
// signal to announce it.
NluStatus NluServiceManager::abort()
{
    return d->requests.abort(NluAbortKind::All);
}

NluStatus NluServiceManager::abortDictate()
{
    return d->requests.abort(NluType(3));
}

NluStatus NluServiceManager::abortPhonetizeMediaLibrary()
{
    return d->requests.abort(NluType(5));
}

// Vocabulary loads are started through the vocabularies job, but their abort goes through the
// requests job like the others, so that abortSent reaches the results job over the same
// connection.
NluStatus NluServiceManager::abortLoadNavigationVocabulary()
{
    return d->requests.abort(NluAbortKind::NavigationVocabulary);
}

NluStatus NluServiceManager::abortPromptPlay()
{
    return d->requests.abort(NluType(8));
}

NluStatus NluServiceManager::abortRecognize()
{
    return d->requests.abort(NluType(10));
}

NluStatus NluServiceManager::abortRecording()
{
    return d->requests.abort(NluType(11));
}

NluStatus NluServiceManager::abortLoadStaticVocabulary()
{
    return d->requests.abort(NluAbortKind::StaticVocabulary);
}

// Hands over the lists; the upload is asked for separately with updateStaticVocabularies(), so set
// them first. The navigation vocabularies follow the same two steps.
void NluServiceManager::setStaticVocabularies(NluStaticVocabularies vocabularies)
{
    d->vocabularies.setStaticVocabularies(vocabularies);
}

void NluServiceManager::setNavigationVocabularies(NluNavigationVocabularies vocabularies)
{
    d->vocabularies.setNavigationVocabularies(vocabularies);
}

// These belong to the requests job, not to the vocabularies job, and have no update call of their
// own here.
void NluServiceManager::setDynamicVocabularies(NluDynamicVocabularies vocabularies)
{
    d->requests.setDynamicVocabularies(vocabularies);
}

// When there is nothing to send, the activity is still ended through the results job, but from the
// event loop. A caller that waits for the end must therefore let the event loop run.
NluStatus NluServiceManager::updateStaticVocabularies()
{
    return d->vocabularies.updateStaticVocabularies();
}

NluStatus NluServiceManager::updateNavigationVocabularies()
{
    return d->vocabularies.updateNavigationVocabularies();
}

// Takes effect in two steps as well: the ids are set here and sent by
// updateNavigationOneShotFilter().
void NluServiceManager::setNavigationOneShotFilter(QByteArray provinceId, QByteArray cityId)
{
    d->vocabularies.setNavigationOneShotFilter(provinceId, cityId);
}

NluStatus NluServiceManager::updateNavigationOneShotFilter()
{
    return d->vocabularies.updateNavigationOneShotFilter();
}

NluStatus NluServiceManager::phonetizeVocabulary(QString filePath, NluStaticVocabularyType type, NluUpdateAction action)
{
    return d->vocabularies.phonetizeVocabulary(filePath, type, action);
}

NluStatus NluServiceManager::phonetizeAddressBook(QString filePath, NluUpdateAction updateAction)
{
    return d->vocabularies.phonetizeAddressBook(filePath, updateAction);
}

NluStatus NluServiceManager::phonetizeMediaLibrary(QString filePath, NluUpdateAction updateAction)
{
    return d->vocabularies.phonetizeMediaLibrary(filePath, updateAction);
}

NluStatus NluServiceManager::activatePhonebookData(QHash<QByteArray, QByteArray> phoneIdsToChecksum)
{
    return d->vocabularies.activatePhonebookData(phoneIdsToChecksum);
}

void NluServiceManager::activateEmptyPhonebook()
{
    d->vocabularies.activateEmptyPhonebook();
}

NluStatus NluServiceManager::writePersistentData()
{
    return d->vocabularies.writePersistentData();
}

bool NluServiceManager::isPhonetized(const PhonetizerDataFile& file) const
{
    return d->vocabularies.isPhonetized(file);
}

bool NluServiceManager::isLoaded(const PhonetizerDataFile& file) const
{
    return d->vocabularies.isLoaded(file);
}

void NluServiceManager::updateChecksums(const PhonetizerDataFile& file, const QByteArray& checksum,
                                        NluUpdateAction action)
{
    d->vocabularies.updateChecksums(file, checksum, action);
}

void NluServiceManager::updateChecksums(const VocabularyDataFile& batch)
{
    d->vocabularies.updateChecksums(batch);
}

void NluServiceManager::cleanupChecksums(const PhonetizerDataFile& file)
{
    d->vocabularies.cleanupChecksums(file);
}

void NluServiceManager::cleanupChecksums(const VocabularyDataFile& batch)
{
    d->vocabularies.cleanupChecksums(batch);
}

QDebug operator<<(QDebug debug, NluServiceManager::ActivityFlag flag)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<NluServiceManager::ActivityFlag>();
    // valueToKey() returns null for a value that is not exactly one declared enumerator, such as
    // two flags joined by a bitwise or. The fallback below then prints empty braces instead of
    // streaming a null pointer.
    const char* name = metaEnum.valueToKey(flag);
    debug.nospace() << "NluServiceManager::ActivityFlag { " << (name ? name : "") << " }";
    // Copies of a QDebug share one stream, so the nospace() above also affects what the caller
    // writes next. This turns automatic spacing on again and adds one space.
    debug.space();
    return debug;
}

QDebug operator<<(QDebug debug, NluServiceManager::State state)
{
    // Same scheme as for the flags above: a number outside the declared states prints as empty
    // braces.
    const QMetaEnum metaEnum = QMetaEnum::fromType<NluServiceManager::State>();
    const char* name = metaEnum.valueToKey(state);
    debug.nospace() << "NluServiceManager::State { " << (name ? name : "") << " }";
    debug.space();
    return debug;
}

// ---- NluServiceManagerPrivate ----------------------------------------------------------------

NluServiceManagerPrivate::NluServiceManagerPrivate(NluServiceManager* q)
    : q(q)
    , activity()
    , connection(engine, activity)
    , requests(activity, engine)
    , vocabularies(activity, engine)
    , results(activity)
{
    // Members are built in the order in which the header declares them, whatever the list above
    // says, so engine and activity belong ahead of the jobs that are handed them. The scan runs
    // before anything is connected and emits nothing, so listeners see its result as the starting
    // state and not as a change.
    scanLanguages();
    connectJobs();
}

// Both calls stand in the body because the members, and the connections between them, are still
// whole there; member destructors run afterwards. The connection is closed first so that it can
// still work with the engine's handle, which the second call gives up.
NluServiceManagerPrivate::~NluServiceManagerPrivate()
{
    // Torn down at process exit: nobody is left to hear how the running activities ended.
    connection.closeConnection(false);
    // A handle whose connect attempt failed outlives the connection rules above; it is ours
    // to free all the same.
    engine.releaseHandle();
}

// No signal is connected twice in these three methods, so the order of the connects carries no
// meaning; a second receiver of the same signal would be called in the order of connection. Where
// no connection type is given, Qt decides at each emission: the call is direct if the emitting
// thread is the receiver's thread, and queued otherwise.
void NluServiceManagerPrivate::connectJobs()
{
    connectAnswers();
    connectAnnouncements();
    // All direct but the vocabularies' uploads with nothing sent, which end after the call that
    // found nothing to send has returned, as they would on an engine's answer.
    QObject::connect(&connection, &NluServiceConnection::activitiesLost, &results,
                     &NluServiceResults::endActivitiesAtLoss);
    // Being direct, this lets the vocabularies job take in what the engine reported before the
    // connection continues past its emit.
    QObject::connect(&connection, &NluServiceConnection::vocabulariesReported, &vocabularies,
                     &NluServiceVocabularies::adoptEngineReport);
    // The note is made before the emit returns, so the results job knows of the request before the
    // requests job goes on.
    QObject::connect(&requests, &NluServiceRequests::requestAccepted, &results,
                     &NluServiceResults::noteRequestAccepted);
    QObject::connect(&requests, &NluServiceRequests::abortSent, &results, &NluServiceResults::noteAbortSent);
    // The engine has one navigation answer wired here, navigationContextAnswered, while the
    // service has two signals for it, navigationContextChanged and navigationFilterChanged. This
    // note tells the results job that a filter was sent.
    QObject::connect(&vocabularies, &NluServiceVocabularies::oneShotFilterSent, &results,
                     &NluServiceResults::noteOneShotFilterSent);
    // A direct call would end the activity while updateStaticVocabularies() is still running,
    // before its caller has the status. Since the queued call waits in the event loop, other
    // events can come in between, and activitiesLost may reach the results job first.
    QObject::connect(&vocabularies, &NluServiceVocabularies::staticUploadSkipped, &results,
                     &NluServiceResults::finishSkippedStaticUpload, Qt::QueuedConnection);
    QObject::connect(&vocabularies, &NluServiceVocabularies::navigationUploadSkipped, &results,
                     &NluServiceResults::finishSkippedNavigationUpload, Qt::QueuedConnection);
    // The results job is built with the activity record alone, so this signal and the next one are
    // its way back to the connection.
    QObject::connect(&results, &NluServiceResults::activityEnded, &connection,
                     &NluServiceConnection::finalizeActivity);
    QObject::connect(&results, &NluServiceResults::languageChangeDue, &connection,
                     &NluServiceConnection::retryPendingLanguage);
}

void NluServiceManagerPrivate::connectAnswers()
{
    // Each answer of the engine reaches exactly one job (the engine emits it in this thread).
    QObject::connect(&engine, &NluEngine::initStarted, &connection, &NluServiceConnection::handleInitStart);
    QObject::connect(&engine, &NluEngine::initAnswered, &connection, &NluServiceConnection::handleInitResult);
    QObject::connect(&engine, &NluEngine::recognizerLanguageAnswered, &connection,
                     &NluServiceConnection::handleRecognizerLanguageResult);
    QObject::connect(&engine, &NluEngine::prompterLanguageAnswered, &connection,
                     &NluServiceConnection::handlePrompterLanguageResult);
    // Goes to the connection and not to the results job, although it concerns running activities:
    // the connection has activitiesLost to tell the results job about them.
    QObject::connect(&engine, &NluEngine::fatalError, &connection, &NluServiceConnection::handleHmiFatalError);
    QObject::connect(&engine, &NluEngine::promptAnswered, &results, &NluServiceResults::handlePromptResult);
    QObject::connect(&engine, &NluEngine::recognitionAnswered, &results, &NluServiceResults::handleRecognizeResult);
    QObject::connect(&engine, &NluEngine::dictationAnswered, &results, &NluServiceResults::handleDictationResult);
    QObject::connect(&engine, &NluEngine::recordingAnswered, &results, &NluServiceResults::handleRecordAudioResult);
    QObject::connect(&engine, &NluEngine::abortAnswered, &results, &NluServiceResults::handleAbortResult);
    QObject::connect(&engine, &NluEngine::addressBookAnswered, &results, &NluServiceResults::handleAdbChangeResult);
    QObject::connect(&engine, &NluEngine::mediaLibraryAnswered, &results,
                     &NluServiceResults::handleMediaChangeResult);
    QObject::connect(&engine, &NluEngine::staticVocabulariesAnswered, &results,
                     &NluServiceResults::handleStaticVocabulariesChangeResult);
    QObject::connect(&engine, &NluEngine::navigationContextAnswered, &results,
                     &NluServiceResults::handleNaviContextChangeResult);
}

void NluServiceManagerPrivate::connectAnnouncements()
{
    // What the jobs finish, and the engine's reports that need no job, become the service's
    // signals; listeners hear them directly, in the order the jobs reach them.
    QObject::connect(&activity, &NluServiceActivity::stateChanged, q, &NluServiceManager::stateChanged);
    // These connect signal to signal, so a listener's slot runs inside the job's own emit. A
    // listener that calls the service from such a slot enters the jobs again while the emitting
    // one has not finished its method.
    QObject::connect(&activity, &NluServiceActivity::activityFlagsChanged, q,
                     &NluServiceManager::activityFlagsChanged);
    QObject::connect(&activity, &NluServiceActivity::activityFinished, q, &NluServiceManager::activityFinished);
    QObject::connect(&engine, &NluEngine::promptPlaying, q, &NluServiceManager::promptPositionChanged);
    // Forwarded without comparing it to the previous state, so a state that the engine sets twice
    // is announced twice.
    QObject::connect(&engine, &NluEngine::recognitionStateSet, q, &NluServiceManager::recognitionStateChanged);
    QObject::connect(&engine, &NluEngine::soundLevelChanged, q, &NluServiceManager::soundLevelChanged);
    QObject::connect(&engine, &NluEngine::forceUploadRequested, q, &NluServiceManager::forceUploadRequested);
    QObject::connect(&connection, &NluServiceConnection::initializationFinished, q,
                     &NluServiceManager::initializationFinished);
    QObject::connect(&connection, &NluServiceConnection::recognizerLanguageChanged, q,
                     &NluServiceManager::recognizerLanguageChanged);
    QObject::connect(&connection, &NluServiceConnection::prompterLanguageChanged, q,
                     &NluServiceManager::prompterLanguageChanged);
    QObject::connect(&connection, &NluServiceConnection::recognizerLanguageRefused, q,
                     &NluServiceManager::recognizerLanguageRefused);
    QObject::connect(&connection, &NluServiceConnection::prompterLanguageRefused, q,
                     &NluServiceManager::prompterLanguageRefused);
    // The report is not forwarded as it stands, because it has to be filtered and compared first.
    // With q as context object the connection ends when the service is destroyed, and the captured
    // this stays valid for as long as the sender exists, since the connection job is a member of
    // the same object.
    QObject::connect(&connection, &NluServiceConnection::languagesReported, q,
                     [this](const QList<QByteArray>& recognizer, const QList<QByteArray>& prompter) {
                         adoptServerLanguages(recognizer, prompter);
                     });
    QObject::connect(&results, &NluServiceResults::promptFinished, q, &NluServiceManager::promptFinished);
    QObject::connect(&results, &NluServiceResults::recognitionFinished, q, &NluServiceManager::recognitionFinished);
    QObject::connect(&results, &NluServiceResults::recordingFinished, q, &NluServiceManager::recordingFinished);
    QObject::connect(&results, &NluServiceResults::addressBookPhonetized, q,
                     &NluServiceManager::addressBookPhonetized);
    QObject::connect(&results, &NluServiceResults::mediaLibraryPhonetized, q,
                     &NluServiceManager::mediaLibraryPhonetized);
    QObject::connect(&results, &NluServiceResults::navigationContextChanged, q,
                     &NluServiceManager::navigationContextChanged);
    QObject::connect(&results, &NluServiceResults::navigationFilterChanged, q,
                     &NluServiceManager::navigationFilterChanged);
    QObject::connect(&results, &NluServiceResults::staticVocabulariesChanged, q,
                     &NluServiceManager::staticVocabulariesChanged);
    QObject::connect(&results, &NluServiceResults::aborted, q, &NluServiceManager::aborted);
    QObject::connect(&results, &NluServiceResults::readyToShutdown, q, &NluServiceManager::readyToShutdown);
}

// Replaces the sets instead of merging into them. If the scan found two languages and the server
// reports just one of them, that one remains and availableLanguagesChanged is emitted; if it
// reports the same two in another order, nothing happens.
void NluServiceManagerPrivate::adoptServerLanguages(const QList<QByteArray>& recognizer,
                                                    const QList<QByteArray>& prompter)
{
    // The lambda captures nothing, so one body serves both kinds of language: the set to change
    // and the validity check come in as arguments. It returns true only if it changed the set.
    const auto adopt = [](const QList<QByteArray>& codes, QSet<Language>& languages, bool (*invalid)(const Language&)) {
        // Collected in a set of its own, so that duplicate codes collapse and the current set
        // stays untouched until the comparison is done.
        QSet<Language> reported;
        for (const QByteArray& code : codes) {
            const Language language = convertIsoToLanguageId(code);
            // Unusable codes are dropped without a log entry, unlike in scanLanguages(). If this
            // drops all of them, the report counts as empty and the current set is kept.
            if (language != Language_None && language != Language_00_00 && !invalid(language))
                reported.insert(language);
        }
        // An empty report (a server that ignored the initialisation) says nothing.
        if (reported.isEmpty() || reported == languages)
            return false;
        languages = reported;
        return true;
    };
    // Both calls are made before their results are combined. Written directly into the condition
    // below, the second would be skipped whenever the first returned true, and the prompter
    // languages would not be updated.
    const bool recognizerChanged = adopt(recognizer, availableRecognizerLanguages, &isInvalidRecognizerLanguage);
    const bool prompterChanged = adopt(prompter, availablePrompterLanguages, &isInvalidPrompterLanguage);
    // One signal covers both kinds and is sent after both sets are final, so a listener may read
    // either of them from its slot.
    if (recognizerChanged || prompterChanged)
        emit q->availableLanguagesChanged();
}

// Gives the service its languages before a server has reported any. A directory that does not
// exist yields an empty list, so the set stays empty and nothing is logged.
void NluServiceManagerPrivate::scanLanguages()
{
    availableRecognizerLanguages.clear();
    // The names end up in a set, so sorting them would be wasted work. The filter leaves out "."
    // and "..", which would otherwise be tried as language codes.
    const QStringList recognizerNames = QDir(Kov::platformPath(QString::fromLatin1(GrammarDirectory)))
                                            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : recognizerNames) {
        const Language language = convertIsoToLanguageId(name.toUtf8());
        if (language == Language_None || isInvalidRecognizerLanguage(language))
            qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid recognizer language:" << name;
        else
            availableRecognizerLanguages.insert(language);
    }

    availablePrompterLanguages.clear();
    // Refused prompter names are gathered and written as one debug line after the loop, whereas
    // the recognizer loop above logs a warning for each refused name.
    QVector<QString> invalid;
    const QStringList prompterNames = QDir(Kov::platformPath(QString::fromLatin1(PrompterLanguageDirectory)))
                                          .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : prompterNames) {
        const Language language = convertIsoToLanguageId(name.toUtf8());
        if (language == Language_00_00 || language == Language_None || isInvalidPrompterLanguage(language))
            invalid.append(name);
        else
            availablePrompterLanguages.insert(language);
    }
    if (!invalid.isEmpty())
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Invalid prompter languages:" << invalid;
}
