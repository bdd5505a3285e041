#include "speech/nuance/nlu/nluservicemanager.h"

#include "speech/nuance/nlu/private/nluapiwrapper_p.h"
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

const char* const DefaultConnectionAddress = "/dev/scp_natp";
const char* const MicrophoneConfigFile = "/mnt/share/speech/microphone_config.json";
const char* const GrammarDirectory = "/opt/speech/data/grammar";
const char* const PrompterLanguageDirectory = "/opt/speech/data/tts/languages";

bool isInitializedState(uint state)
{
    return (state & NluServiceManager::Initialized) == NluServiceManager::Initialized;
}

bool hasFlag(uint flags, NluServiceManager::ActivityFlag flag)
{
    return (flags & uint(flag)) != 0;
}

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
    return (d->state & Connected) != 0;
}

bool NluServiceManager::isInitialized() const
{
    return isInitializedState(d->state);
}

bool NluServiceManager::isPreparing() const
{
    return (d->state & Preparing) == Preparing;
}

bool NluServiceManager::isBusy() const
{
    return (d->state & Busy) == Busy;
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
    if ((d->state & Available) == Available)
        return true;
    if (flag == Idle)
        return false;
    return d->isRunnable(flag);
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
    return d->connectToServer();
}

void NluServiceManager::disconnectFromServer()
{
    d->disconnectFromServer();
}

NluStatus NluServiceManager::setRecognizerLanguage(Language language, bool& skipped)
{
    return d->setRecognizerLanguage(language, skipped);
}

NluStatus NluServiceManager::setPrompterLanguage(Language language, bool& skipped)
{
    return d->setPrompterLanguage(language, skipped);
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
    d->_q_notifyInitStart(text);
}

void NluServiceManager::_q_notifyInitResult(NluStatus status, QList<QByteArray> list1, QList<QByteArray> list2,
                                            QList<QByteArray> list3,
                                            QList<NluNavigationVocabularyType> navigationTypes,
                                            QList<NluStaticVocabularyType> staticTypes, NluVoconState voconState,
                                            NluVocalizerState vocalizerState, Language recognizer, Language prompter)
{
    d->_q_notifyInitResult(status, list1, list2, list3, navigationTypes, staticTypes, voconState, vocalizerState,
                           recognizer, prompter);
}

void NluServiceManager::_q_notifyPromptPlaying(int sentenceCount, int currentSentence)
{
    d->_q_notifyPromptPlaying(sentenceCount, currentSentence);
}

void NluServiceManager::_q_notifyPromptResult(NluStatus status, NluPrompterStatus prompterStatus)
{
    d->_q_notifyPromptResult(status, prompterStatus);
}

void NluServiceManager::_q_notifyRecognizeResult(NluStatus status, NluRecognizerError error, QByteArray json)
{
    d->_q_notifyRecognizeResult(status, error, json);
}

void NluServiceManager::_q_notifyDictationResult(NluStatus status, NluRecognizerError error, QByteArray json)
{
    d->_q_notifyDictationResult(status, error, json);
}

void NluServiceManager::_q_notifyAdbChangeResult(NluStatus status, QByteArray fileName, NluUpdateAction action)
{
    d->_q_notifyAdbChangeResult(status, fileName, action);
}

void NluServiceManager::_q_notifyMediaChangeResult(NluStatus status, QByteArray fileName, NluUpdateAction action)
{
    d->_q_notifyMediaChangeResult(status, fileName, action);
}

void NluServiceManager::_q_notifyRecordAudioResult(NluStatus status, QByteArray filename)
{
    d->_q_notifyRecordAudioResult(status, filename);
}

void NluServiceManager::_q_notifyNaviContextChangeResult(NluStatus status)
{
    d->_q_notifyNaviContextChangeResult(status);
}

void NluServiceManager::_q_notifyStaticVocabulariesChangeResult(NluStatus status,
                                                                QList<NluStaticVocabularyType> types,
                                                                QList<NluUpdateAction> actions)
{
    d->_q_notifyStaticVocabulariesChangeResult(status, types, actions);
}

void NluServiceManager::_q_notifyStateSet(NluState state)
{
    d->_q_notifyStateSet(state);
}

void NluServiceManager::_q_notifyPrompterLanguageResult(NluStatus status, NluVocalizerState vocalizerState)
{
    d->_q_notifyPrompterLanguageResult(status, vocalizerState);
}

void NluServiceManager::_q_notifyRecognizerLanguageResult(NluStatus status, QList<QByteArray> list1,
                                                          QList<QByteArray> list2, QList<QByteArray> list3,
                                                          QList<NluNavigationVocabularyType> navigationTypes,
                                                          QList<NluStaticVocabularyType> staticTypes,
                                                          NluVoconState voconState)
{
    d->_q_notifyRecognizerLanguageResult(status, list1, list2, list3, navigationTypes, staticTypes, voconState);
}

void NluServiceManager::_q_notifySoundLevel(int soundLevel)
{
    d->_q_notifySoundLevel(soundLevel);
}

void NluServiceManager::_q_notifyAbortResult(NluStatus status)
{
    d->_q_notifyAbortResult(status);
}

void NluServiceManager::_q_notifyHmiFatalError(QByteArray message)
{
    d->_q_notifyHmiFatalError(message);
}

void NluServiceManager::_q_initialize()
{
    d->_q_initialize();
}

void NluServiceManager::_q_notifyFreeze()
{
    d->_q_notifyFreeze();
}

void NluServiceManager::_q_notifyForceUpload(QList<QByteArray> idList)
{
    d->_q_notifyForceUpload(idList);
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

// ---- NluServiceManagerPrivate: construction, state and flags ---------------------------------

NluServiceManagerPrivate::NluServiceManagerPrivate(NluServiceManager* q)
    : q(q)
{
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
    closeConnection(false);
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

void NluServiceManagerPrivate::setState(const NluServiceManager::State& newState, bool notify)
{
    bool stateChanged = false;
    bool flagsChanged = false;
    {
        QMutexLocker locker(&mutex);
        const uint previousFlags = activityFlags;
        if (newState != state) {
            state = newState;
            stateChanged = true;
            if ((newState == NluServiceManager::Available || newState == NluServiceManager::Preparing)
                && activityFlags != 0)
                activityFlags = 0;
            qCDebug(lcKovSpeech) << Q_FUNC_INFO << newState;
        }
        flagsChanged = activityFlags != previousFlags;
    }

    if (notify) {
        if (stateChanged) {
            ++stateAnnouncements;
            emit q->stateChanged();
        }
        if (flagsChanged) {
            ++flagAnnouncements;
            emit q->activityFlagsChanged();
        }
    }

    if (state == NluServiceManager::Initializing || state == NluServiceManager::Preparing
        || state == NluServiceManager::Busy)
        freezeTimer.start();
    else
        freezeTimer.stop();
}

void NluServiceManagerPrivate::setActivityFlag(const NluServiceManager::ActivityFlag& flag, bool keepAvailable,
                                               bool set, bool notify)
{
    bool changed = false;
    NluServiceManager::State previousState;
    {
        QMutexLocker locker(&mutex);
        previousState = state;
        // Only an initialised service derives its state from the flags: a result that arrives
        // after a disconnection or during a new initialisation must not make it look ready.
        const bool initialized = isInitializedState(state);
        if (initialized)
            freezeTimer.stop();

        const bool isSet = flag == NluServiceManager::Idle ? activityFlags == 0
                                                           : (activityFlags & uint(flag)) == uint(flag);
        if (isSet != set) {
            if (set)
                activityFlags |= uint(flag);
            else
                activityFlags ^= uint(flag);
            qCDebug(lcKovSpeech) << Q_FUNC_INFO << flag << "->" << set;
            changed = true;
        }

        if (initialized) {
            if (activityFlags != 0) {
                state = NluServiceManager::Busy;
                freezeTimer.start();
            } else {
                state = keepAvailable ? NluServiceManager::Available : NluServiceManager::Preparing;
            }
        }
    }

    if (changed && !set)
        emit q->activityFinished(flag);

    if (notify) {
        if (changed) {
            ++flagAnnouncements;
            emit q->activityFlagsChanged();
        }
        if (state != previousState) {
            ++stateAnnouncements;
            emit q->stateChanged();
        }
    }
}

bool NluServiceManagerPrivate::isRunnable(NluServiceManager::ActivityFlag flag) const
{
    if (!q->isInitialized())
        return false;
    if (activityFlags != 0 && flag != NluServiceManager::Idle && (activityFlags & uint(flag)) == uint(flag))
        return false;
    if (hasFlag(activityFlags, NluServiceManager::PrompterLanguageChanging)
        || hasFlag(activityFlags, NluServiceManager::RecognizerLanguageChanging))
        return false;
    if (state == NluServiceManager::Preparing)
        return flag == NluServiceManager::StaticVocabulariesChanging;

    const uint blocking = NluServiceManager::Recognizing | NluServiceManager::Prompting
        | NluServiceManager::StaticVocabulariesChanging | NluServiceManager::Dictating
        | NluServiceManager::Recording;
    const bool blocked = (activityFlags & blocking) != 0;

    switch (flag) {
    case NluServiceManager::Prompting:
        return hasFlag(activityFlags, NluServiceManager::StaticVocabulariesChanging) || !blocked;
    case NluServiceManager::Recognizing:
    case NluServiceManager::PhonetizingAddressBook:
    case NluServiceManager::PhonetizingMediaLibrary:
    case NluServiceManager::PrompterLanguageChanging:
    case NluServiceManager::RecognizerLanguageChanging:
    case NluServiceManager::NavigationContextChanging:
    case NluServiceManager::Dictating:
    case NluServiceManager::Recording:
        return !blocked;
    default:
        return false;
    }
}

NluServiceManagerPrivate::Announcer::Announcer(NluServiceManagerPrivate* d)
    : d(d)
    , state(d->state)
    , flags(d->activityFlags)
    , stateAnnouncements(d->stateAnnouncements)
    , flagAnnouncements(d->flagAnnouncements)
{
}

void NluServiceManagerPrivate::Announcer::announce(bool includeFlags)
{
    if (includeFlags && d->flagAnnouncements == flagAnnouncements && d->activityFlags != flags) {
        ++d->flagAnnouncements;
        emit d->q->activityFlagsChanged();
    }
    if (d->stateAnnouncements == stateAnnouncements && d->state != state) {
        ++d->stateAnnouncements;
        emit d->q->stateChanged();
    }
}

// ---- Configuration ----------------------------------------------------------------------------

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

NluMictophoneSetup NluServiceManagerPrivate::numberOfMicrophones()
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
