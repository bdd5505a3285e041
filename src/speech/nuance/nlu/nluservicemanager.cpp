#include "speech/nuance/nlu/nluservicemanager.h"

#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "core/jsonfile.h"
#include "core/kovglobalinstance.h"
#include "core/platformpath.h"
#include "core/promptdata.h"
#include "speech/private/logging_p.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMetaEnum>

namespace {

// Types that cross from the vendor's thread; registered when the library is loaded, before any
// connection can exist.
void registerServiceMetaTypes()
{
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
    qRegisterMetaType<NluServiceManager::ActivityFlag>("NluServiceManager::ActivityFlag");
    qRegisterMetaType<Language>("Language");
    qRegisterMetaType<NluNavigationVocabularyType>("NluNavigationVocabularyType");
    qRegisterMetaType<NluStaticVocabularyType>("NluStaticVocabularyType");
    qRegisterMetaType<QList<QByteArray>>("QList<QByteArray>");
    qRegisterMetaType<QList<NluNavigationVocabularyType>>("QList<NluNavigationVocabularyType>");
    qRegisterMetaType<QList<NluStaticVocabularyType>>("QList<NluStaticVocabularyType>");
}

// Function-block kinds of the aborts that have no number of their own in the public calls.
const NluType AbortNavigationVocabulary = NluType(6);
const NluType AbortStaticVocabulary = NluType(12);
const NluType AbortAll = NluType(2);

const char* const DefaultConnectionAddress = "/dev/scp_natp";
const char* const MicrophoneConfigFile = "/mnt/share/speech/microphone_config.json";
const char* const GrammarDirectory = "/opt/speech/data/grammar";
const char* const PrompterLanguageDirectory = "/opt/speech/data/tts/languages";

// Qt's flag notation, "QFlags(0x1|0x4)".
QByteArray flagsText(uint flags)
{
    QByteArray text("QFlags(");
    bool first = true;
    for (uint bit = 1; bit != 0; bit <<= 1) {
        if (!(flags & bit))
            continue;
        if (!first)
            text += '|';
        text += "0x" + QByteArray::number(bit, 16);
        first = false;
    }
    text += ')';
    return text;
}

} // namespace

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

NluServiceManager::NluServiceManager()
    : QObject(nullptr)
    , d(new NluServiceManagerPrivate(this))
{
    connect(&d->freezeTimer, &QTimer::timeout, this, &NluServiceManager::_q_notifyFreeze);
}

NluServiceManager::~NluServiceManager() = default;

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
    return d->state;
}

uint NluServiceManager::activityFlags() const
{
    return d->activityFlags;
}

bool NluServiceManager::isAvailable(NluServiceManager::ActivityFlag flag) const
{
    return d->activity.isAvailable(flag);
}

Language NluServiceManager::recognizerLanguage() const
{
    return d->currentLanguages.recognizer;
}

Language NluServiceManager::prompterLanguage() const
{
    return d->currentLanguages.prompter;
}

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
    return d->intentGroups;
}

bool NluServiceManager::connectToServer()
{
    return d->connection.connectToServer();
}

void NluServiceManager::disconnectFromServer()
{
    d->connection.disconnectFromServer();
}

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
    d->setDictationLanguage(language);
}

void NluServiceManager::setNumberOfMicrophones(uint numberOfMicrophones)
{
    d->setNumberOfMicrophones(numberOfMicrophones);
}

void NluServiceManager::setRadioCountry(KovRadioCountrySetting setting)
{
    d->setRadioCountry(setting);
}

void NluServiceManager::setOffboardAddress(QUrl url)
{
    if (url.isValid())
        d->offboardAddress = url.toString().toUtf8();
}

void NluServiceManager::setOffboardUserId(QByteArray userId)
{
    d->offboardUserId = userId;
}

QByteArray NluServiceManager::OffboardUserId()
{
    return d->offboardUserId;
}

void NluServiceManager::setGpsPosition(Position position)
{
    d->gpsPosition = position;
}

void NluServiceManager::setCurrentCity(QString city)
{
    d->currentCity = city;
}

void NluServiceManager::_q_notifyInitStart(QByteArray text)
{
    d->connection._q_notifyInitStart(text);
}

void NluServiceManager::_q_notifyInitResult(NluStatus status, QList<QByteArray> list1, QList<QByteArray> list2,
                                            QList<QByteArray> list3,
                                            QList<NluNavigationVocabularyType> navigationTypes,
                                            QList<NluStaticVocabularyType> staticTypes, NluVoconState voconState,
                                            NluVocalizerState vocalizerState, Language recognizer, Language prompter)
{
    d->connection._q_notifyInitResult(status, list1, list2, list3, navigationTypes, staticTypes, voconState,
                                      vocalizerState, recognizer, prompter);
}

void NluServiceManager::_q_notifyPromptPlaying(int sentenceCount, int currentSentence)
{
    d->results._q_notifyPromptPlaying(sentenceCount, currentSentence);
}

void NluServiceManager::_q_notifyPromptResult(NluStatus status, NluPrompterStatus prompterStatus)
{
    d->results._q_notifyPromptResult(status, prompterStatus);
}

void NluServiceManager::_q_notifyRecognizeResult(NluStatus status, NluRecognizerError error, QByteArray json)
{
    d->results._q_notifyRecognizeResult(status, error, json);
}

void NluServiceManager::_q_notifyDictationResult(NluStatus status, NluRecognizerError error, QByteArray json)
{
    d->results._q_notifyDictationResult(status, error, json);
}

void NluServiceManager::_q_notifyAdbChangeResult(NluStatus status, QByteArray fileName, NluUpdateAction action)
{
    d->results._q_notifyAdbChangeResult(status, fileName, action);
}

void NluServiceManager::_q_notifyMediaChangeResult(NluStatus status, QByteArray fileName, NluUpdateAction action)
{
    d->results._q_notifyMediaChangeResult(status, fileName, action);
}

void NluServiceManager::_q_notifyRecordAudioResult(NluStatus status, QByteArray filename)
{
    d->results._q_notifyRecordAudioResult(status, filename);
}

void NluServiceManager::_q_notifyNaviContextChangeResult(NluStatus status)
{
    d->results._q_notifyNaviContextChangeResult(status);
}

void NluServiceManager::_q_notifyStaticVocabulariesChangeResult(NluStatus status,
                                                                QList<NluStaticVocabularyType> types,
                                                                QList<NluUpdateAction> actions)
{
    d->results._q_notifyStaticVocabulariesChangeResult(status, types, actions);
}

void NluServiceManager::_q_notifyStateSet(NluState state)
{
    d->results._q_notifyStateSet(state);
}

void NluServiceManager::_q_notifyPrompterLanguageResult(NluStatus status, NluVocalizerState vocalizerState)
{
    d->connection._q_notifyPrompterLanguageResult(status, vocalizerState);
}

void NluServiceManager::_q_notifyRecognizerLanguageResult(NluStatus status, QList<QByteArray> list1,
                                                          QList<QByteArray> list2, QList<QByteArray> list3,
                                                          QList<NluNavigationVocabularyType> navigationTypes,
                                                          QList<NluStaticVocabularyType> staticTypes,
                                                          NluVoconState voconState)
{
    d->connection._q_notifyRecognizerLanguageResult(status, list1, list2, list3, navigationTypes, staticTypes,
                                                    voconState);
}

void NluServiceManager::_q_notifySoundLevel(int soundLevel)
{
    d->results._q_notifySoundLevel(soundLevel);
}

void NluServiceManager::_q_notifyAbortResult(NluStatus status)
{
    d->results._q_notifyAbortResult(status);
}

void NluServiceManager::_q_notifyHmiFatalError(QByteArray message)
{
    d->connection._q_notifyHmiFatalError(message);
}

void NluServiceManager::_q_initialize()
{
    d->connection._q_initialize();
}

void NluServiceManager::_q_notifyFreeze()
{
    d->_q_notifyFreeze();
}

void NluServiceManager::_q_notifyForceUpload(QList<QByteArray> idList)
{
    d->results._q_notifyForceUpload(idList);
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

NluStatus NluServiceManager::abortPhonetizeAddressBook()
{
    return d->requests.abort(NluType(1));
}

NluStatus NluServiceManager::abort()
{
    return d->requests.abort(AbortAll);
}

NluStatus NluServiceManager::abortDictate()
{
    return d->requests.abort(NluType(3));
}

NluStatus NluServiceManager::abortPhonetizeMediaLibrary()
{
    return d->requests.abort(NluType(5));
}

NluStatus NluServiceManager::abortLoadNavigationVocabulary()
{
    return d->requests.abort(AbortNavigationVocabulary);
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
    return d->requests.abort(AbortStaticVocabulary);
}

void NluServiceManager::setStaticVocabularies(NluStaticVocabularies vocabularies)
{
    d->vocabularies.setStaticVocabularies(vocabularies);
}

void NluServiceManager::setNavigationVocabularies(NluNavigationVocabularies vocabularies)
{
    d->vocabularies.setNavigationVocabularies(vocabularies);
}

void NluServiceManager::setDynamicVocabularies(NluDynamicVocabularies vocabularies)
{
    d->vocabularies.setDynamicVocabularies(vocabularies);
}

NluStatus NluServiceManager::updateStaticVocabularies()
{
    return d->vocabularies.updateStaticVocabularies();
}

NluStatus NluServiceManager::updateNavigationVocabularies()
{
    return d->vocabularies.updateNavigationVocabularies();
}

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
    const char* name = metaEnum.valueToKey(flag);
    debug.nospace() << "NluServiceManager::ActivityFlag { " << (name ? name : "") << " }";
    debug.space();
    return debug;
}

QDebug operator<<(QDebug debug, NluServiceManager::State state)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<NluServiceManager::State>();
    const char* name = metaEnum.valueToKey(state);
    debug.nospace() << "NluServiceManager::State { " << (name ? name : "") << " }";
    debug.space();
    return debug;
}

// ---- NluServiceManagerPrivate ----------------------------------------------------------------

NluServiceManagerPrivate::NluServiceManagerPrivate(NluServiceManager* q)
    : q(q)
    , activity(this)
    , connection(this)
    , requests(this)
    , vocabularies(this)
    , results(this)
{
    connection.setActivitiesEnder([this] { results.endActivitiesAtLoss(); });
    connectionAddress = qEnvironmentVariableIsSet("NUANCE_NLU_CONNECTION_ADDRESS")
        ? qgetenv("NUANCE_NLU_CONNECTION_ADDRESS")
        : QByteArray(DefaultConnectionAddress);
    scanLanguages();
    staticVocabularies.clear();
    navigationVocabularies.clear();
    freezeTimer.setInterval(90000);
    freezeTimer.setSingleShot(false);
    initializationTimer.setSingleShot(true);
    initializationTimer.setInterval(10000);
    QObject::connect(&initializationTimer, &QTimer::timeout, q, &NluServiceManager::_q_initialize);
}

NluServiceManagerPrivate::~NluServiceManagerPrivate()
{
    // Torn down at process exit: nobody is left to hear how the running activities ended.
    connection.closeConnection(false);
    // A handle whose connect attempt failed outlives the connection rules above; it is ours
    // to free all the same.
    if (handle) {
        nuance_natp_HMI_handle oldHandle = nullptr;
        {
            QMutexLocker locker(&handleMutex);
            oldHandle = handle;
            handle = nullptr;
        }
        nuance_natp_HMI_destroy(oldHandle);
    }
}

void NluServiceManagerPrivate::setDictationLanguage(Language language)
{
    if (language == Language_00_00) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid dictation language to be set.";
        dictationLanguage = Language_None;
        return;
    }
    dictationLanguage = language;
}

void NluServiceManagerPrivate::setNumberOfMicrophones(quint32 count)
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
    const int value = document.object().value(QStringLiteral("microphones")).toString().toInt();
    if (value == 1 || value == 2) {
        numberOfMicrophonesValue = quint32(value);
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "numberOfMicrophones has been overwritten to:" << value;
    } else {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid numberOfMicrophones value:" << value;
    }
}

void NluServiceManagerPrivate::setRadioCountry(KovRadioCountrySetting setting)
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

void NluServiceManagerPrivate::scanLanguages()
{
    availableRecognizerLanguages.clear();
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

void NluServiceManagerPrivate::_q_notifyFreeze()
{
    qCCritical(lcKovSpeech) << Q_FUNC_INFO << "NATP did not reply within" << freezeTimer.interval() / 1000 << "seconds";
    qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Actions still in progress:" << flagsText(activityFlags).constData();
}

QByteArray NluServiceManagerPrivate::fatalErrorMessage()
{
    QMutexLocker locker(&handleMutex);
    if (!handle)
        return QByteArray();
    return QByteArray(nuance_natp_HMI_get_error_message(handle));
}
