// The speech service's life towards the server: connection, initialisation handshake, engine
// languages, fatal errors and disconnection.

#include "speech/nuance/nlu/private/nluserviceconnection_p.h"

#include "speech/nuance/nlu/private/nluserviceactivity_p.h"

#include "core/jsonfile.h"
#include "core/platformpath.h"
#include "core/promptdata.h"
#include "speech/private/logging_p.h"

#include <QFile>
#include <QJsonObject>

namespace {

const char* const DefaultConnectionAddress = "/dev/scp_natp";
const char* const MicrophoneConfigFile = "/mnt/share/speech/microphone_config.json";

} // namespace

NluServiceConnection::NluServiceConnection(NluEngine& engine, NluServiceActivity& activity)
    : engine(engine)
    , activity(activity)
{
    // A variable that is set but empty still counts as set and replaces the default address.
    connectionAddress = qEnvironmentVariableIsSet("NUANCE_NLU_CONNECTION_ADDRESS")
        ? qgetenv("NUANCE_NLU_CONNECTION_ADDRESS")
        : QByteArray(DefaultConnectionAddress);
    // Limits the wait for the server's InitStart after connecting to 10 seconds; when it runs out,
    // the service goes on without the handshake.
    initializationTimer.setSingleShot(true);
    initializationTimer.setInterval(10000);
    connect(&initializationTimer, &QTimer::timeout, this, &NluServiceConnection::initializeUnannounced);
}

NluServiceConnection::~NluServiceConnection() = default;

// The host's count is stored first, so it stays in force when the configuration file is absent,
// unreadable or holds anything other than 1 or 2. A valid value in the file wins over the host.
void NluServiceConnection::setNumberOfMicrophones(quint32 count)
{
    numberOfMicrophonesValue = count;

    const QString path = Kov::platformPath(QString::fromLatin1(MicrophoneConfigFile));
    if (!QFile::exists(path))
        return;
    const QJsonDocument document = JsonFile::loadDocument(path);
    if (document.isNull()) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid microphone configuration file";
        return;
    }
    // The value must be a JSON string: "2" gives 2, whereas a bare number 2 is not a string,
    // converts to 0 and is rejected with the warning below.
    const int value = document.object().value(QStringLiteral("microphones")).toString().toInt();
    if (value == 1 || value == 2) {
        numberOfMicrophonesValue = quint32(value);
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "numberOfMicrophones has been overwritten to:" << value;
    } else {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid numberOfMicrophones value:" << value;
    }
}

// The value is just stored here and handed over by the next engine.init(), so it has to be set
// before the initialisation to count for it. Switching on the unsigned number sends negative
// settings to the default branch too.
void NluServiceConnection::setRadioCountry(KovRadioCountrySetting setting)
{
    switch (uint(setting)) {
    case 0:
        radioCountry = nuance_natp_SYSTEM_RADIO_ROW;
        break;
    case 1:
        radioCountry = nuance_natp_SYSTEM_RADIO_1;
        break;
    case 2:
        radioCountry = nuance_natp_SYSTEM_RADIO_3;
        break;
    case 3:
        radioCountry = nuance_natp_SYSTEM_RADIO_2;
        break;
    case 4:
        radioCountry = nuance_natp_SYSTEM_RADIO_0;
        break;
    default:
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Unknown radio country configuration:" << uint(setting)
                   << ". Reset as SYSTEM_RADIO_ROW";
        radioCountry = nuance_natp_SYSTEM_RADIO_ROW;
        break;
    }
}

// Read when the engine is initialised. An unsupported count such as 3 is reported and treated as
// one microphone, so the engine gets a setup it knows in every case.
NluMictophoneSetup NluServiceConnection::numberOfMicrophones()
{
    switch (numberOfMicrophonesValue) {
    case 1:
        return nuance_natp_MICROPHONE_SETUP_ONE;
    case 2:
        return nuance_natp_MICROPHONE_SETUP_TWO;
    case 0:
        // The host set no count: one microphone is the default, not a fault.
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Unknown Microphone configuration:" << numberOfMicrophonesValue
                             << ". Reset as MICROPHONE_SETUP_ONE";
        return nuance_natp_MICROPHONE_SETUP_ONE;
    default:
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Unknown Microphone configuration:" << numberOfMicrophonesValue
                   << ". Reset as MICROPHONE_SETUP_ONE";
        return nuance_natp_MICROPHONE_SETUP_ONE;
    }
}

// Returns true at once when already connected, and false without trying while either language is
// missing. Otherwise it creates the handle, binds the callbacks, connects and starts the dialog
// manager; the initialisation itself follows when the server announces itself or the timer runs
// out.
bool NluServiceConnection::connectToServer()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Connecting to:" << connectionAddress;
    if (activity.isConnected())
        return true;
    // Both back ends must have asked for their language first.
    if (!pendingLanguages.isValid()) {
        if (!missingLanguageCheckPosted && !missingLanguageCall().isEmpty()) {
            missingLanguageCheckPosted = true;
            // Checked in a later turn of the event loop, so that a host that sets both languages
            // one after the other in the same turn gets no warning.
            QTimer::singleShot(0, this, [this] { warnMissingLanguage(); });
        }
        return false;
    }

    activity.setState(NluServiceManager::Connecting, true);

    // Without a handle nothing can work, and fatal() ends the process, so the code below can count
    // on having one.
    if (!engine.createHandle())
        QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcKovSpeech().categoryName())
            .fatal("%s Could not initialize Nuance 72kt DD.", Q_FUNC_INFO);

    // Bound before connecting, so that a message sent as soon as the connection is up finds its
    // handler.
    engine.bindCallbacks();

    const int result = engine.connectTo(connectionAddress);
    // A result other than 0 means success here, unlike the status codes used elsewhere in this
    // class.
    if (result != 0) {
        // The state must be Connected before the dialog manager starts, because handleInitStart()
        // ignores announcements while the service is not connected.
        activity.setState(NluServiceManager::Connected, true);
        engine.startDialogManager();
        initializationTimer.start();
    } else {
        // The handle stays for the next attempt.
        activity.setState(NluServiceManager::Disconnected, true);
    }

    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Connect result:" << result;
    // Asks for the state instead of returning the result, so a disconnection made by a slot during
    // the announcements above is reflected.
    return activity.isConnected();
}

// Names the setter still to be called. The result is empty when there is nothing to ask for:
// already connected, both languages requested, or none requested yet.
QString NluServiceConnection::missingLanguageCall() const
{
    if (activity.isConnected() || pendingLanguages.isValid() || pendingLanguages.isEmpty())
        return QString();
    return pendingLanguages.isRecognizerValid() ? QStringLiteral("Prompter::setLanguage()")
                                                : QStringLiteral("Recognizer::setLanguage()");
}

void NluServiceConnection::warnMissingLanguage()
{
    // Asked again because the missing language may have arrived, or the connection been made,
    // since the check was posted.
    const QString call = missingLanguageCall();
    if (missingLanguageWarned || call.isEmpty())
        return;
    missingLanguageWarned = true;
    qCWarning(lcKovSpeech).noquote()
        << Q_FUNC_INFO << "Only the" << (pendingLanguages.isRecognizerValid() ? "recognizer" : "prompter")
        << "language was requested: the speech service connects once" << call << "has been called too";
}

void NluServiceConnection::disconnectFromServer()
{
    closeConnection(true);
}

// Does nothing when not connected. With endActivities the running activities are told to end
// before the handle goes; without it, just the state changes are announced. Languages already
// adopted are no longer pending, so connectToServer() refuses to connect again until both have
// been requested anew.
void NluServiceConnection::closeConnection(bool endActivities)
{
    if (!activity.isConnected())
        return;

    initializationTimer.stop();
    if (endActivities) {
        // Closed silently first, so that nothing new starts while the running activities end;
        // announced afterwards, so that the recognizer and the prompter, back at rest after those
        // ends, follow the service out of its ready states.
        NluServiceActivity::Announcer announcer(activity);
        activity.setState(NluServiceManager::Disconnecting, false);
        emit activitiesLost();
        dropLanguageChangesInFlight();
        announcer.announce();
    } else {
        activity.setState(NluServiceManager::Disconnecting, true);
    }

    // Closed before Disconnected is announced: a slot that reconnects on that signal gets a new
    // handle, which a later close would take away again.
    engine.closeHandle();

    activity.setState(NluServiceManager::Disconnected, true);
}

// With the in-flight languages cleared, a late result for them can no longer be adopted. The
// pending languages are kept, so a change that was cut off is still requested and is applied after
// the next initialisation.
void NluServiceConnection::dropLanguageChangesInFlight()
{
    inFlightLanguages.clear();
    for (NluServiceManager::ActivityFlag flag :
         {NluServiceManager::PrompterLanguageChanging, NluServiceManager::RecognizerLanguageChanging}) {
        if (activity.isRunning(flag))
            activity.setActivityFlag(flag, true, false, true);
    }
}

void NluServiceConnection::handleInitStart(const QByteArray& text)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << text;
    // An announcement queued just before a disconnection must not revive the service.
    if (!activity.isConnected() || !engine.hasHandle()) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Ignored: not connected";
        return;
    }
    initializationTimer.stop();
    // A server that announces itself again has restarted and forgotten what it was doing.
    NluServiceActivity::Announcer announcer(activity);
    // Leaving the initialised state is also what lets initialize() below run, since it returns
    // early for an initialised service.
    activity.setState(NluServiceManager::Initializing, false);
    emit activitiesLost();
    dropLanguageChangesInFlight();
    announcer.announce();
    initialize();
}

void NluServiceConnection::initialize()
{
    if (activity.isInitialized())
        return;

    // Already the state when coming from handleInitStart(), in which case this announces nothing
    // and just renews the freeze watch.
    activity.setState(NluServiceManager::Initializing, true);

    const QByteArray sound = soundPath(QStringLiteral("generic.ok")).toUtf8();
    const NluStatus status = engine.init(numberOfMicrophones(), offboardAddress, sound, radioCountry);
    if (status != nuance_natp_FB_STATUS_OK) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Status not OK:" << status;
        // An ignored initialisation is not followed by a result, so the service completes it
        // itself. After OK it waits for handleInitResult().
        if (status == nuance_natp_FB_STATUS_IGNORED)
            continueWithoutInitResult();
    }
}

// Runs when the initialisation timer expires. In the Initializing state the request is already
// with the server, so its result is awaited instead of being replaced here.
void NluServiceConnection::initializeUnannounced()
{
    // No InitStart came: go on as if the server had ignored the initialisation.
    if (activity.isConnected() && !activity.isInitialized() && activity.state() != NluServiceManager::Initializing)
        continueWithoutInitResult();
}

// Completes the initialisation with empty lists and an empty language pair in place of a server
// result; listeners can tell by the IGNORED status in initializationFinished.
void NluServiceConnection::continueWithoutInitResult()
{
    if (!activity.isConnected() || !engine.hasHandle())
        return;
    initializationTimer.stop();
    finishInitialization(nuance_natp_FB_STATUS_IGNORED, {}, {}, {}, NluLanguagePair());
}

// OK and IGNORED both lead on to finishInitialization(); any other status closes the connection,
// which also ends the activities. The languages are reported before the state changes, so
// listeners that react to the new state already have the lists.
void NluServiceConnection::handleInitResult(NluStatus status, const QList<QByteArray>& list1,
                                            const QList<QByteArray>& list2, const QList<QByteArray>& list3,
                                            const QList<NluNavigationVocabularyType>& navigationTypes,
                                            const QList<NluStaticVocabularyType>& staticTypes,
                                            NluVoconState voconState, NluVocalizerState vocalizerState,
                                            Language recognizer, Language prompter)
{
    // Written out: the compiler's signature would spell the aliases inside the lists out.
    qCDebug(lcKovSpeech) << "void NluServiceConnection::handleInitResult(NluStatus, const QList<QByteArray>&, "
                "const QList<QByteArray>&, const QList<QByteArray>&, const QList<NluNavigationVocabularyType>&, "
                "const QList<NluStaticVocabularyType>&, NluVoconState, NluVocalizerState, Language, Language)"
             << status << list1 << list2 << list3 << navigationTypes << staticTypes << voconState << vocalizerState
             << recognizer << prompter;

    // A result queued just before a disconnection belongs to a connection that is gone.
    if (!activity.isConnected() || !engine.hasHandle()) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Ignored: not connected";
        return;
    }
    initializationTimer.stop();

    if (status != nuance_natp_FB_STATUS_OK && status != nuance_natp_FB_STATUS_IGNORED) {
        disconnectFromServer();
        return;
    }
    emit languagesReported(list1, list2);
    finishInitialization(status, list3, navigationTypes, staticTypes, NluLanguagePair(recognizer, prompter));
}

// Takes over the engine's languages and compares them with the requested ones. If they agree, the
// service becomes ready or starts preparing; if not, a language change is started straight away.
// Vocabularies are reported first, so that they are known when the state is announced.
void NluServiceConnection::finishInitialization(NluStatus status, const QList<QByteArray>& navigationFiles,
                                                const QList<NluNavigationVocabularyType>& navigationTypes,
                                                const QList<NluStaticVocabularyType>& staticTypes,
                                                const NluLanguagePair& languages)
{
    emit vocabulariesReported(navigationFiles, navigationTypes, staticTypes);
    engine.adoptLanguages(languages);
    const NluLanguagePair& currentLanguages = engine.languages();

    if (pendingLanguages == currentLanguages)
        pendingLanguages.clear();

    if (pendingLanguages.isEmpty()) {
        // A real recognizer language needs its vocabularies loaded, hence Preparing, in which
        // isRunnable() admits just the static vocabulary change. The placeholder language or none
        // has nothing to load.
        const bool needsVocabularies = currentLanguages.isRecognizerValid()
            && currentLanguages.recognizer != Language_00_00;
        activity.setState(needsVocabularies ? NluServiceManager::Preparing : NluServiceManager::Available, true);
    } else {
        NluServiceActivity::Announcer announcer(activity);
        // Set silently because the language change is admitted from Available, but listeners
        // should not take the service for ready in between. With languages A and B requested and
        // the engine at A and A, they see Busy for the prompter change and no Available before it.
        activity.setState(NluServiceManager::Available, false);
        bool skipped = false;
        applyPendingLanguage(skipped);
        announcer.announce();
    }

    // Sent last, so that slots find the languages, the vocabularies and the state already settled.
    emit initializationFinished(status);
}

// A request made before connecting is kept for the connection. When connected, the engine's
// current language is skipped unless a change is in flight, since that change would otherwise
// replace it. When skipped comes back true, this call has started no change and the caller should
// expect no result from it.
NluStatus NluServiceConnection::setRecognizerLanguage(Language language, bool& skipped)
{
    skipped = false;
    if (!activity.isConnected()) {
        // Used by the next connection.
        pendingLanguages.recognizer = language;
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    const NluLanguagePair& currentLanguages = engine.languages();
    if (language == currentLanguages.recognizer && currentLanguages.isRecognizerValid()
        && !inFlightLanguages.isRecognizerValid()) {
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    pendingLanguages.recognizer = language;
    return applyPendingLanguage(skipped);
}

// Works like setRecognizerLanguage() on the other half of the pair. The halves are stored
// separately, so a request for the prompter leaves a pending recognizer language in place.
NluStatus NluServiceConnection::setPrompterLanguage(Language language, bool& skipped)
{
    skipped = false;
    if (!activity.isConnected()) {
        pendingLanguages.prompter = language;
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    const NluLanguagePair& currentLanguages = engine.languages();
    if (language == currentLanguages.prompter && currentLanguages.isPrompterValid()
        && !inFlightLanguages.isPrompterValid()) {
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    pendingLanguages.prompter = language;
    return applyPendingLanguage(skipped);
}

// Decides which half still needs a change and starts at most one. Example: the engine has A, B is
// in flight and A is requested again. A equals the engine's language, yet it is needed, because B
// would otherwise win. It stays pending until B's result arrives and is then sent.
NluStatus NluServiceConnection::applyPendingLanguage(bool& skipped)
{
    const NluLanguagePair& currentLanguages = engine.languages();
    // A half is needed when it differs from the engine's, or when it equals it while another
    // language of that half is on its way to the engine (which would otherwise win).
    const bool prompterNeeded = pendingLanguages.isPrompterValid()
        && (pendingLanguages.prompter != currentLanguages.prompter
            || (inFlightLanguages.isPrompterValid()
                && inFlightLanguages.prompter != pendingLanguages.prompter));
    const bool recognizerNeeded = pendingLanguages.isRecognizerValid()
        && (pendingLanguages.recognizer != currentLanguages.recognizer
            || (inFlightLanguages.isRecognizerValid()
                && inFlightLanguages.recognizer != pendingLanguages.recognizer));

    // An unneeded half is emptied, because the finalize methods take an empty pair as the sign
    // that no language work is left.
    if (!prompterNeeded)
        pendingLanguages.prompter = Language_None;
    if (!recognizerNeeded)
        pendingLanguages.recognizer = Language_None;
    if (!prompterNeeded && !recognizerNeeded) {
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }

    // One change at a time, the prompter first; the other follows its result.
    const NluStatus status = prompterNeeded ? applyPrompterLanguage() : applyRecognizerLanguage();
    // An initialised service that is not aborting reports OK even if the change could not start
    // now, because the request is merely deferred. Otherwise the caller gets the real status.
    if (status == nuance_natp_FB_STATUS_OK || !activity.isInitialized()
        || activity.isRunning(NluServiceManager::Aborting))
        return status;
    // Stays pending and is tried again after the next activity or language request.
    return nuance_natp_FB_STATUS_OK;
}

// Sends the pending language if the service can take a change now; otherwise it returns FAILED
// without calling the engine. The pending language is not cleared on success, as the result
// handler compares it with the one in flight to notice a newer request.
NluStatus NluServiceConnection::applyRecognizerLanguage()
{
    const QByteArray iso = convertLanguageIdToIso(pendingLanguages.recognizer);
    if (iso.isEmpty())
        return nuance_natp_FB_STATUS_FAILED;

    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (activity.isAvailable(NluServiceManager::RecognizerLanguageChanging))
        status = engine.changeRecognizerLanguage(iso);
    if (status == nuance_natp_FB_STATUS_OK) {
        // Recorded before the flag is set, because setting the flag sends signals and a slot may
        // make another language request, which must see this one in flight.
        inFlightLanguages.recognizer = pendingLanguages.recognizer;
        activity.setActivityFlag(NluServiceManager::RecognizerLanguageChanging, true, true, true);
    }
    return status;
}

// The prompter's counterpart, with its own flag and in-flight half. A language without an ISO code
// is refused before the engine is asked.
NluStatus NluServiceConnection::applyPrompterLanguage()
{
    const QByteArray iso = convertLanguageIdToIso(pendingLanguages.prompter);
    if (iso.isEmpty())
        return nuance_natp_FB_STATUS_FAILED;

    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (activity.isAvailable(NluServiceManager::PrompterLanguageChanging))
        status = engine.changePrompterLanguage(iso);
    if (status == nuance_natp_FB_STATUS_OK) {
        inFlightLanguages.prompter = pendingLanguages.prompter;
        activity.setActivityFlag(NluServiceManager::PrompterLanguageChanging, true, true, true);
    }
    return status;
}

// Ends an activity and starts the waiting language change in one step. The flag is cleared
// silently, so listeners are not told of an Available state that the change ends at once;
// activityFinished is still sent. If no change starts, the announcer makes the new state known.
// keepAvailable has to be true for the change to be admitted, as Preparing would hold it back.
void NluServiceConnection::finalizeAndApplyPendingLanguage(const NluServiceManager::ActivityFlag& flag,
                                                           bool keepAvailable)
{
    NluServiceActivity::Announcer announcer(activity);
    activity.setActivityFlag(flag, keepAvailable, false, false);
    bool skipped = false;
    applyPendingLanguage(skipped);
    announcer.announce();
}

// The usual end of an activity. A language request that could not start while the activity ran
// gets its next chance here.
void NluServiceConnection::finalizeActivity(NluServiceManager::ActivityFlag flag)
{
    if (pendingLanguages.isEmpty())
        activity.setActivityFlag(flag, true, false, true);
    else
        finalizeAndApplyPendingLanguage(flag, true);
}

// The status can be dropped: a change that fails to start stays pending for the next attempt.
void NluServiceConnection::retryPendingLanguage()
{
    if (pendingLanguages.isEmpty())
        return;
    bool skipped = false;
    applyPendingLanguage(skipped);
}

// With another language waiting, the service must stay Available so that the next change can
// start. Preparing is entered after the last change, and after a prompter change too if the
// recognizer has a real language.
void NluServiceConnection::finalizeLanguageChangeActivity(const NluServiceManager::ActivityFlag& flag)
{
    if (pendingLanguages.isEmpty()) {
        // Vocabularies must be loaded for a real recognizer language before the service is ready.
        activity.setActivityFlag(flag, engine.recognizerLanguage() == Language_00_00, false, true);
    } else {
        finalizeAndApplyPendingLanguage(flag, true);
    }
}

// Adopts or refuses the language that was in flight, ends the activity and then tells the
// listeners. A result overtaken by a newer request is not adopted; the newer language is sent when
// the activity is finalized.
void NluServiceConnection::handleRecognizerLanguageResult(
    NluStatus status, const QList<QByteArray>& list1, const QList<QByteArray>& list2, const QList<QByteArray>& list3,
    const QList<NluNavigationVocabularyType>& navigationTypes, const QList<NluStaticVocabularyType>& staticTypes,
    NluVoconState voconState)
{
    qCDebug(lcKovSpeech) << "void NluServiceConnection::handleRecognizerLanguageResult(NluStatus, "
                "const QList<QByteArray>&, const QList<QByteArray>&, const QList<QByteArray>&, "
                "const QList<NluNavigationVocabularyType>&, const QList<NluStaticVocabularyType>&, NluVoconState)"
             << status << list1 << list2 << list3 << navigationTypes << staticTypes << voconState
             << inFlightLanguages.recognizer;

    // An engine that refuses the placeholder is an expected case and not logged as an error,
    // provided no other language has been requested meanwhile.
    if (status != nuance_natp_FB_STATUS_OK
        && !(inFlightLanguages.recognizer == Language_00_00 && pendingLanguages.recognizer == Language_00_00))
        qCCritical(lcKovSpeech) << "void NluServiceConnection::handleRecognizerLanguageResult(NluStatus, "
                       "const QList<QByteArray>&, const QList<QByteArray>&, const QList<QByteArray>&, "
                       "const QList<NluNavigationVocabularyType>&, const QList<NluStaticVocabularyType>&, "
                       "NluVoconState)"
                    << "Unable to change the recognizer language to:" << inFlightLanguages.recognizer;

    emit languagesReported(list1, list2);
    bool changed = false;
    Language refused = Language_None;
    // Adopted only when no newer request came meanwhile, and only when the engine took it: a
    // refused language leaves the engine in the one it had. The placeholder is the exception:
    // an engine without it runs no recognizer language at all.
    if (pendingLanguages.recognizer == inFlightLanguages.recognizer && inFlightLanguages.isRecognizerValid()) {
        if (status != nuance_natp_FB_STATUS_OK && inFlightLanguages.recognizer != Language_00_00) {
            refused = inFlightLanguages.recognizer;
        } else {
            emit vocabulariesReported(list3, navigationTypes, staticTypes);
            const Language previous = engine.recognizerLanguage();
            engine.adoptRecognizerLanguage(inFlightLanguages.recognizer);
            // Stays false when the engine already had this language, so listeners get no change
            // signal for it.
            changed = engine.recognizerLanguage() != previous;
        }
        // Cleared only when the result matches the request. If B was in flight and A has been
        // requested since, B must stay recorded here, so that applyPendingLanguage() sees that the
        // engine has to be set back to A.
        inFlightLanguages.recognizer = Language_None;
        pendingLanguages.recognizer = Language_None;
    }

    // Done before the signals below, so that their slots find the activity ended and can start
    // follow-up work, such as loading vocabularies in Preparing.
    finalizeLanguageChangeActivity(NluServiceManager::RecognizerLanguageChanging);

    if (changed)
        emit recognizerLanguageChanged(status);
    else if (refused != Language_None)
        emit recognizerLanguageRefused(status, refused);
}

// Follows the same rules as the recognizer's result, but has no vocabularies to report. The flag
// is cleared whether the language was adopted, refused or overtaken, since the engine has finished
// with it in each case.
void NluServiceConnection::handlePrompterLanguageResult(NluStatus status, NluVocalizerState vocalizerState)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << vocalizerState << inFlightLanguages.prompter;

    if (status != nuance_natp_FB_STATUS_OK
        && !(inFlightLanguages.prompter == Language_00_00 && pendingLanguages.prompter == Language_00_00))
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Unable to change the prompter language to:"
                                << inFlightLanguages.prompter;

    bool changed = false;
    Language refused = Language_None;
    if (pendingLanguages.prompter == inFlightLanguages.prompter && inFlightLanguages.isPrompterValid()) {
        if (status != nuance_natp_FB_STATUS_OK && inFlightLanguages.prompter != Language_00_00) {
            // Kept for the signal at the end, because the in-flight and pending halves are emptied
            // before it is sent.
            refused = inFlightLanguages.prompter;
        } else {
            const Language previous = engine.languages().prompter;
            engine.adoptPrompterLanguage(inFlightLanguages.prompter);
            changed = engine.languages().prompter != previous;
        }
        inFlightLanguages.prompter = Language_None;
        pendingLanguages.prompter = Language_None;
    }

    finalizeLanguageChangeActivity(NluServiceManager::PrompterLanguageChanging);

    if (changed)
        emit prompterLanguageChanged(status);
    else if (refused != Language_None)
        emit prompterLanguageRefused(status, refused);
}

// The connection is given up: running activities end, the handle is closed and the service ends up
// Disconnected. No reconnection is started here.
void NluServiceConnection::handleHmiFatalError(const QByteArray& message)
{
    qCCritical(lcKovSpeech) << Q_FUNC_INFO << message;
    disconnectFromServer();
}
