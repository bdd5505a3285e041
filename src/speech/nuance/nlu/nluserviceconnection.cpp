// The speech service's life towards the server: connection, initialisation handshake, engine
// languages, fatal errors and disconnection.

#include "speech/nuance/nlu/private/nluserviceconnection_p.h"

#include "speech/nuance/nlu/private/nluapiwrapper_p.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "core/promptdata.h"
#include "speech/private/logging_p.h"

NluServiceConnection::NluServiceConnection(NluServiceManagerPrivate* d)
    : d(d)
{
}

void NluServiceConnection::setActivitiesEnder(std::function<void()> ender)
{
    m_endActivities = std::move(ender);
}

NluMictophoneSetup NluServiceConnection::numberOfMicrophones()
{
    switch (d->numberOfMicrophonesValue) {
    case 1:
        return nuance_natp_MICROPHONE_SETUP_ONE;
    case 2:
        return nuance_natp_MICROPHONE_SETUP_TWO;
    case 0:
        // The host set no count: one microphone is the default, not a fault.
        qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Unknown Microphone configuration:" << d->numberOfMicrophonesValue
                             << ". Reset as MICROPHONE_SETUP_ONE";
        return nuance_natp_MICROPHONE_SETUP_ONE;
    default:
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Unknown Microphone configuration:" << d->numberOfMicrophonesValue
                   << ". Reset as MICROPHONE_SETUP_ONE";
        return nuance_natp_MICROPHONE_SETUP_ONE;
    }
}

bool NluServiceConnection::connectToServer()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Connecting to:" << d->connectionAddress;
    if (d->activity.isConnected())
        return true;
    // Both back ends must have asked for their language first.
    if (!d->pendingLanguages.isValid()) {
        if (!d->missingLanguageCheckPosted && !missingLanguageCall().isEmpty()) {
            d->missingLanguageCheckPosted = true;
            QTimer::singleShot(0, d->q, [this] { warnMissingLanguage(); });
        }
        return false;
    }

    d->activity.setState(NluServiceManager::Connecting, true);

    if (!d->handle) {
        nuance_natp_HMI_handle created = nuance_natp_HMI_create();
        QMutexLocker locker(&d->handleMutex);
        d->handle = created;
    }
    if (!d->handle)
        QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcKovSpeech().categoryName())
            .fatal("%s Could not initialize Nuance 72kt DD.", Q_FUNC_INFO);

    nuance_natp_HMI_set_user_data(d->handle, d);
    nuance_natp_HMI_set_signal_HMI_InitStart_handler(d->handle, &NluApiWrapper::initStart);
    nuance_natp_HMI_set_signal_HMI_InitResult_handler(d->handle, &NluApiWrapper::initResult);
    nuance_natp_HMI_set_signal_HMI_PromptPlaying_handler(d->handle, &NluApiWrapper::promptPlaying);
    nuance_natp_HMI_set_signal_HMI_PromptResult_handler(d->handle, &NluApiWrapper::promptResult);
    nuance_natp_HMI_set_signal_HMI_RecogResult_handler(d->handle, &NluApiWrapper::recognizeResult);
    nuance_natp_HMI_set_signal_HMI_DictationResult_handler(d->handle, &NluApiWrapper::dictationResult);
    nuance_natp_HMI_set_signal_HMI_StateSet_handler(d->handle, &NluApiWrapper::stateSet);
    nuance_natp_HMI_set_signal_HMI_PromptLanguageResult_handler(d->handle, &NluApiWrapper::prompterLanguageResult);
    nuance_natp_HMI_set_signal_HMI_RecogLanguageResult_handler(d->handle, &NluApiWrapper::recognizerLanguageResult);
    nuance_natp_HMI_set_signal_HMI_AbortResult_handler(d->handle, &NluApiWrapper::abortResult);
    nuance_natp_HMI_set_signal_HMI_StaticVocabResult_handler(d->handle, &NluApiWrapper::staticVocabulariesResult);
    nuance_natp_HMI_set_signal_HMI_NaviContextResult_handler(d->handle, &NluApiWrapper::naviContextResult);
    nuance_natp_HMI_set_fatal_error_handler(d->handle, &NluApiWrapper::hmiFatalError);
    nuance_natp_HMI_set_user_data(d->handle, d);
    nuance_natp_HMI_set_signal_HMI_ADBResult_handler(d->handle, &NluApiWrapper::adbResult);
    nuance_natp_HMI_set_signal_HMI_MediaResult_handler(d->handle, &NluApiWrapper::mediaResult);
    nuance_natp_HMI_set_signal_HMI_RecordAudioResult_handler(d->handle, &NluApiWrapper::recordAudioResult);
    nuance_natp_HMI_set_signal_HMI_SoundLevel_handler(d->handle, &NluApiWrapper::soundLevel);
    nuance_natp_HMI_set_signal_HMI_ForceUpload_handler(d->handle, &NluApiWrapper::forceUploadHandler);

    const int result = nuance_natp_HMI_connect(d->handle, d->connectionAddress.constData());
    if (result != 0) {
        d->activity.setState(NluServiceManager::Connected, true);
        bool option1 = false;
        bool option2 = false;
        nuance_natp_HMI_gdm_start(d->handle, &option1, &option2, -1);
        d->initializationTimer.start();
    } else {
        // The handle stays for the next attempt.
        d->activity.setState(NluServiceManager::Disconnected, true);
    }

    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Connect result:" << result;
    return d->activity.isConnected();
}

QString NluServiceConnection::missingLanguageCall() const
{
    if (d->activity.isConnected() || d->pendingLanguages.isValid() || d->pendingLanguages.isEmpty())
        return QString();
    return d->pendingLanguages.isRecognizerValid() ? QStringLiteral("Prompter::setLanguage()")
                                                : QStringLiteral("Recognizer::setLanguage()");
}

void NluServiceConnection::warnMissingLanguage()
{
    const QString call = missingLanguageCall();
    if (d->missingLanguageWarned || call.isEmpty())
        return;
    d->missingLanguageWarned = true;
    qCWarning(lcKovSpeech).noquote()
        << Q_FUNC_INFO << "Only the" << (d->pendingLanguages.isRecognizerValid() ? "recognizer" : "prompter")
        << "language was requested: the speech service connects once" << call << "has been called too";
}

void NluServiceConnection::disconnectFromServer()
{
    closeConnection(true);
}

void NluServiceConnection::closeConnection(bool endActivities)
{
    if (!d->activity.isConnected())
        return;

    d->initializationTimer.stop();
    if (endActivities) {
        // Closed silently first, so that nothing new starts while the running activities end;
        // announced afterwards, so that the recognizer and the prompter, back at rest after those
        // ends, follow the service out of its ready states.
        NluServiceActivity::Announcer announcer(d);
        d->activity.setState(NluServiceManager::Disconnecting, false);
        m_endActivities();
        announcer.announce();
    } else {
        d->activity.setState(NluServiceManager::Disconnecting, true);
    }

    if (d->handle) {
        NluStatus status = nuance_natp_FB_STATUS_FAILED;
        nuance_natp_HMI_call_HMI_FB_Exit(d->handle, &status);
        if (status != nuance_natp_FB_STATUS_OK)
            qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Exit failed with status:" << status;

        // The fatal-error callback reads the handle on the vendor's thread: take it away under
        // the lock, and destroy it outside (destroy waits for a running callback).
        nuance_natp_HMI_handle oldHandle = nullptr;
        {
            QMutexLocker locker(&d->handleMutex);
            oldHandle = d->handle;
            d->handle = nullptr;
        }
        nuance_natp_HMI_destroy(oldHandle);
    }

    d->activity.setState(NluServiceManager::Disconnected, true);
}

void NluServiceConnection::_q_notifyInitStart(const QByteArray& text)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << text;
    // An announcement queued just before a disconnection must not revive the service.
    if (!d->activity.isConnected() || !d->handle) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Ignored: not connected";
        return;
    }
    d->initializationTimer.stop();
    // A server that announces itself again has restarted and forgotten what it was doing.
    NluServiceActivity::Announcer announcer(d);
    d->activity.setState(NluServiceManager::Initializing, false);
    m_endActivities();
    announcer.announce();
    initialize();
}

void NluServiceConnection::initialize()
{
    if (d->activity.isInitialized())
        return;

    d->activity.setState(NluServiceManager::Initializing, true);

    const QByteArray sound = soundPath(QStringLiteral("generic.ok")).toUtf8();
    NluStatus status = nuance_natp_FB_STATUS_IGNORED;
    nuance_natp_HMI_call_HMI_FB_Init(d->handle, 1, numberOfMicrophones(), d->offboardAddress.constData(),
                                     sound.constData(), d->radioCountry, &status);
    if (status != nuance_natp_FB_STATUS_OK) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Status not OK:" << status;
        if (status == nuance_natp_FB_STATUS_IGNORED)
            _q_notifyInitResult(nuance_natp_FB_STATUS_IGNORED, {}, {}, {}, {}, {}, nuance_natp_VOCON_OK,
                                nuance_natp_VOCALIZER_OK, Language_None, Language_None);
    }
}

void NluServiceConnection::_q_initialize()
{
    // No InitStart came: go on as if the server had ignored the initialisation.
    if (d->activity.isConnected() && !d->activity.isInitialized() && d->state != NluServiceManager::Initializing)
        _q_notifyInitResult(nuance_natp_FB_STATUS_IGNORED, {}, {}, {}, {}, {}, nuance_natp_VOCON_OK,
                            nuance_natp_VOCALIZER_OK, Language_None, Language_None);
}

void NluServiceConnection::_q_notifyInitResult(NluStatus status, const QList<QByteArray>& list1,
                                               const QList<QByteArray>& list2, const QList<QByteArray>& list3,
                                               const QList<NluNavigationVocabularyType>& navigationTypes,
                                               const QList<NluStaticVocabularyType>& staticTypes,
                                               NluVoconState voconState, NluVocalizerState vocalizerState,
                                               Language recognizer, Language prompter)
{
    // Written out: the compiler's signature would spell the aliases inside the lists out.
    qCDebug(lcKovSpeech) << "void NluServiceConnection::_q_notifyInitResult(NluStatus, const QList<QByteArray>&, "
                "const QList<QByteArray>&, const QList<QByteArray>&, const QList<NluNavigationVocabularyType>&, "
                "const QList<NluStaticVocabularyType>&, NluVoconState, NluVocalizerState, Language, Language)"
             << status << list1 << list2 << list3 << navigationTypes << staticTypes << voconState << vocalizerState
             << recognizer << prompter;

    // A result queued just before a disconnection belongs to a connection that is gone.
    if (!d->activity.isConnected() || !d->handle) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Ignored: not connected";
        return;
    }
    d->initializationTimer.stop();

    if (status != nuance_natp_FB_STATUS_OK && status != nuance_natp_FB_STATUS_IGNORED) {
        disconnectFromServer();
        return;
    }

    d->loadedFiles.clear();
    d->loadedNavigationFiles = list3;
    d->loadedNavigationTypes = navigationTypes;
    d->loadedStaticTypes = staticTypes;
    d->currentLanguages = NluServiceManagerPrivate::LanguagePair(recognizer, prompter);

    if (d->pendingLanguages == d->currentLanguages)
        d->pendingLanguages.clear();

    if (d->pendingLanguages.isEmpty()) {
        const bool needsVocabularies = d->currentLanguages.isRecognizerValid()
            && d->currentLanguages.recognizer != Language_00_00;
        d->activity.setState(needsVocabularies ? NluServiceManager::Preparing : NluServiceManager::Available, true);
    } else {
        NluServiceActivity::Announcer announcer(d);
        d->activity.setState(NluServiceManager::Available, false);
        bool skipped = false;
        applyPendingLanguage(skipped);
        announcer.announce();
    }

    emit d->q->initializationFinished(status);
}

NluStatus NluServiceConnection::setRecognizerLanguage(Language language, bool& skipped)
{
    skipped = false;
    if (!d->activity.isConnected()) {
        // Used by the next connection.
        d->pendingLanguages.recognizer = language;
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    if (language == d->currentLanguages.recognizer && d->currentLanguages.isRecognizerValid()
        && !d->inFlightLanguages.isRecognizerValid()) {
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    d->pendingLanguages.recognizer = language;
    return applyPendingLanguage(skipped);
}

NluStatus NluServiceConnection::setPrompterLanguage(Language language, bool& skipped)
{
    skipped = false;
    if (!d->activity.isConnected()) {
        d->pendingLanguages.prompter = language;
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    if (language == d->currentLanguages.prompter && d->currentLanguages.isPrompterValid()
        && !d->inFlightLanguages.isPrompterValid()) {
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    d->pendingLanguages.prompter = language;
    return applyPendingLanguage(skipped);
}

NluStatus NluServiceConnection::applyPendingLanguage(bool& skipped)
{
    // A half is needed when it differs from the engine's, or when it equals it while another
    // language of that half is on its way to the engine (which would otherwise win).
    const bool prompterNeeded = d->pendingLanguages.isPrompterValid()
        && (d->pendingLanguages.prompter != d->currentLanguages.prompter
            || (d->inFlightLanguages.isPrompterValid()
                && d->inFlightLanguages.prompter != d->pendingLanguages.prompter));
    const bool recognizerNeeded = d->pendingLanguages.isRecognizerValid()
        && (d->pendingLanguages.recognizer != d->currentLanguages.recognizer
            || (d->inFlightLanguages.isRecognizerValid()
                && d->inFlightLanguages.recognizer != d->pendingLanguages.recognizer));

    if (!prompterNeeded)
        d->pendingLanguages.prompter = Language_None;
    if (!recognizerNeeded)
        d->pendingLanguages.recognizer = Language_None;
    if (!prompterNeeded && !recognizerNeeded) {
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }

    // One change at a time, the prompter first; the other follows its result.
    const NluStatus status = prompterNeeded ? applyPrompterLanguage() : applyRecognizerLanguage();
    if (status == nuance_natp_FB_STATUS_OK || !d->activity.isInitialized()
        || hasAborting())
        return status;
    // Stays pending and is tried again after the next activity or language request.
    return nuance_natp_FB_STATUS_OK;
}

bool NluServiceConnection::hasAborting() const
{
    return (d->activityFlags & NluServiceManager::Aborting) != 0;
}

NluStatus NluServiceConnection::applyRecognizerLanguage()
{
    const QByteArray iso = convertLanguageIdToIso(d->pendingLanguages.recognizer);
    if (iso.isEmpty())
        return nuance_natp_FB_STATUS_FAILED;

    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (d->activity.isAvailable(NluServiceManager::RecognizerLanguageChanging))
        nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged(d->handle, iso.constData(), &status);
    if (status == nuance_natp_FB_STATUS_OK) {
        d->inFlightLanguages.recognizer = d->pendingLanguages.recognizer;
        d->activity.setActivityFlag(NluServiceManager::RecognizerLanguageChanging, true, true, true);
    }
    return status;
}

NluStatus NluServiceConnection::applyPrompterLanguage()
{
    const QByteArray iso = convertLanguageIdToIso(d->pendingLanguages.prompter);
    if (iso.isEmpty())
        return nuance_natp_FB_STATUS_FAILED;

    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (d->activity.isAvailable(NluServiceManager::PrompterLanguageChanging))
        nuance_natp_HMI_call_HMI_FB_PromptLanguageChanged(d->handle, iso.constData(), &status);
    if (status == nuance_natp_FB_STATUS_OK) {
        d->inFlightLanguages.prompter = d->pendingLanguages.prompter;
        d->activity.setActivityFlag(NluServiceManager::PrompterLanguageChanging, true, true, true);
    }
    return status;
}

void NluServiceConnection::finalizeAndApplyPendingLanguage(const NluServiceManager::ActivityFlag& flag,
                                                           bool keepAvailable)
{
    NluServiceActivity::Announcer announcer(d);
    d->activity.setActivityFlag(flag, keepAvailable, false, false);
    bool skipped = false;
    applyPendingLanguage(skipped);
    announcer.announce();
}

void NluServiceConnection::finalizeActivity(const NluServiceManager::ActivityFlag& flag)
{
    if (d->pendingLanguages.isEmpty())
        d->activity.setActivityFlag(flag, true, false, true);
    else
        finalizeAndApplyPendingLanguage(flag, true);
}

void NluServiceConnection::finalizeLanguageChangeActivity(const NluServiceManager::ActivityFlag& flag)
{
    if (d->pendingLanguages.isEmpty()) {
        // Vocabularies must be loaded for a real recognizer language before the service is ready.
        d->activity.setActivityFlag(flag, d->currentLanguages.recognizer == Language_00_00, false, true);
    } else {
        finalizeAndApplyPendingLanguage(flag, true);
    }
}

void NluServiceConnection::_q_notifyRecognizerLanguageResult(
    NluStatus status, const QList<QByteArray>& list1, const QList<QByteArray>& list2, const QList<QByteArray>& list3,
    const QList<NluNavigationVocabularyType>& navigationTypes, const QList<NluStaticVocabularyType>& staticTypes,
    NluVoconState voconState)
{
    qCDebug(lcKovSpeech) << "void NluServiceConnection::_q_notifyRecognizerLanguageResult(NluStatus, "
                "const QList<QByteArray>&, const QList<QByteArray>&, const QList<QByteArray>&, "
                "const QList<NluNavigationVocabularyType>&, const QList<NluStaticVocabularyType>&, NluVoconState)"
             << status << list1 << list2 << list3 << navigationTypes << staticTypes << voconState
             << d->inFlightLanguages.recognizer;

    if (status != nuance_natp_FB_STATUS_OK
        && !(d->inFlightLanguages.recognizer == Language_00_00 && d->pendingLanguages.recognizer == Language_00_00))
        qCCritical(lcKovSpeech) << "void NluServiceConnection::_q_notifyRecognizerLanguageResult(NluStatus, "
                       "const QList<QByteArray>&, const QList<QByteArray>&, const QList<QByteArray>&, "
                       "const QList<NluNavigationVocabularyType>&, const QList<NluStaticVocabularyType>&, "
                       "NluVoconState)"
                    << "Unable to change the recognizer language to:" << d->inFlightLanguages.recognizer;

    bool changed = false;
    // Adopted only when no newer request came meanwhile.
    if (d->pendingLanguages.recognizer == d->inFlightLanguages.recognizer && d->inFlightLanguages.isRecognizerValid()) {
        d->loadedFiles.clear();
        d->loadedNavigationFiles = list3;
        d->loadedNavigationTypes = navigationTypes;
        d->loadedStaticTypes = staticTypes;
        const Language previous = d->currentLanguages.recognizer;
        d->currentLanguages.recognizer = d->inFlightLanguages.recognizer;
        d->inFlightLanguages.recognizer = Language_None;
        d->pendingLanguages.recognizer = Language_None;
        changed = d->currentLanguages.recognizer != previous;
    }

    finalizeLanguageChangeActivity(NluServiceManager::RecognizerLanguageChanging);

    if (changed)
        emit d->q->recognizerLanguageChanged(status);
}

void NluServiceConnection::_q_notifyPrompterLanguageResult(NluStatus status, NluVocalizerState vocalizerState)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << vocalizerState << d->inFlightLanguages.prompter;

    if (status != nuance_natp_FB_STATUS_OK
        && !(d->inFlightLanguages.prompter == Language_00_00 && d->pendingLanguages.prompter == Language_00_00))
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Unable to change the prompter language to:"
                                << d->inFlightLanguages.prompter;

    bool changed = false;
    if (d->pendingLanguages.prompter == d->inFlightLanguages.prompter && d->inFlightLanguages.isPrompterValid()) {
        const Language previous = d->currentLanguages.prompter;
        d->currentLanguages.prompter = d->inFlightLanguages.prompter;
        d->inFlightLanguages.prompter = Language_None;
        d->pendingLanguages.prompter = Language_None;
        changed = d->currentLanguages.prompter != previous;
    }

    finalizeLanguageChangeActivity(NluServiceManager::PrompterLanguageChanging);

    if (changed)
        emit d->q->prompterLanguageChanged(status);
}

void NluServiceConnection::_q_notifyHmiFatalError(const QByteArray& message)
{
    qCCritical(lcKovSpeech) << Q_FUNC_INFO << message;
    disconnectFromServer();
}
