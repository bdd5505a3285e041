// The speech service's life towards the server: connection, initialisation handshake, engine
// languages, fatal errors and disconnection.

#include "speech/nuance/nlu/private/nluapiwrapper_p.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "core/promptdata.h"
#include "speech/private/logging_p.h"

// Runs the first half of the handshake and returns without waiting for the server. The state goes
// from Connecting to Connected, or to Disconnected when the connect call fails. After that either
// the server's InitStart arrives in _q_notifyInitStart(), or initializationTimer covers for a
// server that does not announce itself.
bool NluServiceManagerPrivate::connectToServer()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Connecting to:" << connectionAddress;
    // isConnected() tests the bit of value 2, so a call during the handshake also ends here:
    // Initializing is 6 (2 + 4) and passes, while Connecting (1) and Disconnected (352) do not
    // carry the bit.
    if (q->isConnected())
        return true;
    // Both back ends must have asked for their language first.
    if (!pendingLanguages.isValid()) {
        // The check is put off to the event loop, so a caller that requests both languages in one
        // go, with a connection attempt in between, gets no warning. The flag keeps repeated
        // attempts from posting further checks.
        if (!missingLanguageCheckPosted && !missingLanguageCall().isEmpty()) {
            missingLanguageCheckPosted = true;
            QTimer::singleShot(0, q, [this] { warnMissingLanguage(); });
        }
        return false;
    }

    // The second argument says whether the change is announced at once. Where false is passed, an
    // Announcer in the same scope announces it later, after the steps that must not be observed
    // halfway.
    setState(NluServiceManager::Connecting, true);

    if (!handle) {
        // Created outside the lock and only stored under it: handleMutex guards the pointer
        // against the fatal-error callback, which reads it on the vendor's thread. A handle kept
        // from a failed attempt is used again.
        nuance_natp_HMI_handle created = nuance_natp_HMI_create();
        QMutexLocker locker(&handleMutex);
        handle = created;
    }
    if (!handle)
        QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcKovSpeech().categoryName())
            .fatal("%s Could not initialize Nuance 72kt DD.", Q_FUNC_INFO);

    // The callbacks get this object back as their user data. It and the handlers are set before
    // the connect call, because the server may announce itself as soon as the connection stands.
    nuance_natp_HMI_set_user_data(handle, this);
    nuance_natp_HMI_set_signal_HMI_InitStart_handler(handle, &NluApiWrapper::initStart);
    nuance_natp_HMI_set_signal_HMI_InitResult_handler(handle, &NluApiWrapper::initResult);
    nuance_natp_HMI_set_signal_HMI_PromptPlaying_handler(handle, &NluApiWrapper::promptPlaying);
    nuance_natp_HMI_set_signal_HMI_PromptResult_handler(handle, &NluApiWrapper::promptResult);
    nuance_natp_HMI_set_signal_HMI_RecogResult_handler(handle, &NluApiWrapper::recognizeResult);
    nuance_natp_HMI_set_signal_HMI_DictationResult_handler(handle, &NluApiWrapper::dictationResult);
    nuance_natp_HMI_set_signal_HMI_StateSet_handler(handle, &NluApiWrapper::stateSet);
    nuance_natp_HMI_set_signal_HMI_PromptLanguageResult_handler(handle, &NluApiWrapper::prompterLanguageResult);
    nuance_natp_HMI_set_signal_HMI_RecogLanguageResult_handler(handle, &NluApiWrapper::recognizerLanguageResult);
    nuance_natp_HMI_set_signal_HMI_AbortResult_handler(handle, &NluApiWrapper::abortResult);
    nuance_natp_HMI_set_signal_HMI_StaticVocabResult_handler(handle, &NluApiWrapper::staticVocabulariesResult);
    nuance_natp_HMI_set_signal_HMI_NaviContextResult_handler(handle, &NluApiWrapper::naviContextResult);
    nuance_natp_HMI_set_fatal_error_handler(handle, &NluApiWrapper::hmiFatalError);
    nuance_natp_HMI_set_user_data(handle, this);
    nuance_natp_HMI_set_signal_HMI_ADBResult_handler(handle, &NluApiWrapper::adbResult);
    nuance_natp_HMI_set_signal_HMI_MediaResult_handler(handle, &NluApiWrapper::mediaResult);
    nuance_natp_HMI_set_signal_HMI_RecordAudioResult_handler(handle, &NluApiWrapper::recordAudioResult);
    nuance_natp_HMI_set_signal_HMI_SoundLevel_handler(handle, &NluApiWrapper::soundLevel);
    nuance_natp_HMI_set_signal_HMI_ForceUpload_handler(handle, &NluApiWrapper::forceUploadHandler);

    // Here a nonzero result means success and 0 means failure, the reverse of the usual C
    // convention.
    const int result = nuance_natp_HMI_connect(handle, connectionAddress.constData());
    if (result != 0) {
        setState(NluServiceManager::Connected, true);
        bool option1 = false;
        bool option2 = false;
        nuance_natp_HMI_gdm_start(handle, &option1, &option2, -1);
        // Limits the wait for InitStart only. Both _q_notifyInitStart() and _q_notifyInitResult()
        // stop it, so it cannot fire into a handshake that has moved on.
        initializationTimer.start();
    } else {
        // The handle stays for the next attempt.
        setState(NluServiceManager::Disconnected, true);
    }

    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Connect result:" << result;
    // Answers from the state and not from `result`, so the caller learns what holds now, after the
    // state change has been announced.
    return q->isConnected();
}

// Gives a name only when exactly one of the two languages has been requested and there is no
// connection. With just the recognizer language pending the answer is the prompter's call, and the
// other way round; with none or both pending it is empty.
QString NluServiceManagerPrivate::missingLanguageCall() const
{
    if (q->isConnected() || pendingLanguages.isValid() || pendingLanguages.isEmpty())
        return QString();
    return pendingLanguages.isRecognizerValid() ? QStringLiteral("Prompter::setLanguage()")
                                                : QStringLiteral("Recognizer::setLanguage()");
}

// Asks missingLanguageCall() again, because the second language may have been requested between
// posting the check and running it. Once missingLanguageWarned is set, later checks stay silent.
void NluServiceManagerPrivate::warnMissingLanguage()
{
    const QString call = missingLanguageCall();
    if (missingLanguageWarned || call.isEmpty())
        return;
    missingLanguageWarned = true;
    qCWarning(lcKovSpeech).noquote()
        << Q_FUNC_INFO << "Only the" << (pendingLanguages.isRecognizerValid() ? "recognizer" : "prompter")
        << "language was requested: the speech service connects once" << call << "has been called too";
}

void NluServiceManagerPrivate::disconnectFromServer()
{
    closeConnection(true);
}

// The order matters: activities end while the state is already Disconnecting, the exit request
// goes out while the handle still exists, and Disconnected is announced only after the handle is
// gone. With endActivities false the running activities get no result.
void NluServiceManagerPrivate::closeConnection(bool endActivities)
{
    // Also stops re-entry. Disconnecting (128) lacks the Connected bit, so a slot that calls
    // disconnectFromServer() while the activities are being ended returns here at once.
    if (!q->isConnected())
        return;

    initializationTimer.stop();
    if (endActivities) {
        // Closed silently first, so that nothing new starts while the running activities end;
        // announced afterwards, so that the recognizer and the prompter, back at rest after those
        // ends, follow the service out of its ready states.
        Announcer announcer(this);
        // Leaving the initialised states first makes isAvailable() refuse new requests from slots
        // that react to the FAILED results below.
        setState(NluServiceManager::Disconnecting, false);
        endActivitiesAtLoss();
        announcer.announce();
    } else {
        setState(NluServiceManager::Disconnecting, true);
    }

    if (handle) {
        // Preset to FAILED, so a call that writes no status counts as a failure. A failed exit is
        // only logged: the connection is torn down either way.
        NluStatus status = nuance_natp_FB_STATUS_FAILED;
        nuance_natp_HMI_call_HMI_FB_Exit(handle, &status);
        if (status != nuance_natp_FB_STATUS_OK)
            qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Exit failed with status:" << status;

        // The fatal-error callback reads the handle on the vendor's thread: take it away under
        // the lock, and destroy it outside (destroy waits for a running callback).
        nuance_natp_HMI_handle oldHandle = nullptr;
        {
            QMutexLocker locker(&handleMutex);
            oldHandle = handle;
            handle = nullptr;
        }
        nuance_natp_HMI_destroy(oldHandle);
    }

    // Announced last, so a slot that reconnects right away finds a null handle and gets a new one
    // from connectToServer().
    setState(NluServiceManager::Disconnected, true);
}

// Shared by a disconnection and by a server that announces itself again. Both callers change the
// state silently beforehand and announce it afterwards, so the results sent from here do not meet
// a service that looks ready.
void NluServiceManagerPrivate::endActivitiesAtLoss()
{
    // No answer comes any more from a closed connection: each activity in flight ends here, once,
    // through its own result with status FAILED, so that its users leave their running states as
    // after any failed result. Aborts first: the activities they were to end report last.
    if (activityFlags & NluServiceManager::Aborting) {
        // One FAILED result for each abort still awaited, and at least one because the Aborting
        // flag alone says that somebody waits: two pending kinds give two results, an empty list
        // gives one. The count is taken before the loop, so changes to the list do not alter the
        // number of rounds.
        for (int aborts = qMax(1, pendingAbortKinds.size()); aborts > 0; --aborts)
            _q_notifyAbortResult(nuance_natp_FB_STATUS_FAILED);
    }
    pendingAbortKinds.clear();

    const NluStatus failed = nuance_natp_FB_STATUS_FAILED;
    // Reads activityFlags afresh at each call, so an activity whose flag an earlier result has
    // already cleared is not reported a second time. With flags 3 (Recognizing 1 + Prompting 2)
    // the recognition ends first, then the prompt.
    const auto running = [this](NluServiceManager::ActivityFlag flag) { return (activityFlags & flag) != 0; };
    if (running(NluServiceManager::Recognizing))
        _q_notifyRecognizeResult(failed, nuance_natp_RECOG_RESULT_FAILED, QByteArray());
    if (running(NluServiceManager::Dictating))
        _q_notifyDictationResult(failed, nuance_natp_RECOG_RESULT_FAILED, QByteArray());
    if (running(NluServiceManager::Recording))
        _q_notifyRecordAudioResult(failed, QByteArray());
    if (running(NluServiceManager::Prompting))
        _q_notifyPromptResult(failed, nuance_natp_PROMPT_RESULT_FAILED);
    if (running(NluServiceManager::PhonetizingAddressBook))
        _q_notifyAdbChangeResult(failed, QByteArray(), nuance_natp_UPDATE_ACTION_FULLUPDATE);
    if (running(NluServiceManager::PhonetizingMediaLibrary))
        _q_notifyMediaChangeResult(failed, QByteArray(), nuance_natp_UPDATE_ACTION_FULLUPDATE);
    if (running(NluServiceManager::NavigationContextChanging))
        _q_notifyNaviContextChangeResult(failed);
    if (running(NluServiceManager::StaticVocabulariesChanging))
        _q_notifyStaticVocabulariesChangeResult(failed, {}, {});

    // A language change the engine never confirmed stays requested (its pending half is kept
    // until adopted) and is sent again by the next connection's initialisation.
    inFlightLanguages.clear();
    for (NluServiceManager::ActivityFlag flag :
         {NluServiceManager::PrompterLanguageChanging, NluServiceManager::RecognizerLanguageChanging}) {
        // The flag is cleared directly and not through the language result functions, which would
        // log a critical error for a change that the server did not refuse.
        if (running(flag))
            setActivityFlag(flag, true, false, true);
    }
}

// Serves both the first announcement after connecting, when normally no activity is running, and a
// later one from a restarted server, when everything in flight has to end before the handshake
// starts over.
void NluServiceManagerPrivate::_q_notifyInitStart(const QByteArray& text)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << text;
    // An announcement queued just before a disconnection must not revive the service.
    if (!q->isConnected() || !handle) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Ignored: not connected";
        return;
    }
    initializationTimer.stop();
    // A server that announces itself again has restarted and forgotten what it was doing.
    Announcer announcer(this);
    // Needed for the restart case: initialize() returns at once while the service counts as
    // initialised. Going from Available (42 = 2 + 8 + 32) to Initializing (6 = 2 + 4) drops the
    // bit of value 8, which stands for that.
    setState(NluServiceManager::Initializing, false);
    endActivitiesAtLoss();
    announcer.announce();
    initialize();
}

// Sends the initialisation request. After OK the answer comes later through _q_notifyInitResult();
// after IGNORED that function is called right here, with empty lists and no languages, so that the
// handshake still completes.
void NluServiceManagerPrivate::initialize()
{
    if (q->isInitialized())
        return;

    setState(NluServiceManager::Initializing, true);

    const QByteArray sound = soundPath(QStringLiteral("generic.ok")).toUtf8();
    // Preset to IGNORED, not FAILED as in the other requests: if the call writes no status, the
    // handshake is completed below and does not wait for an answer.
    NluStatus status = nuance_natp_FB_STATUS_IGNORED;
    nuance_natp_HMI_call_HMI_FB_Init(handle, 1, numberOfMicrophones(), offboardAddress.constData(),
                                     sound.constData(), radioCountry, &status);
    if (status != nuance_natp_FB_STATUS_OK) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Status not OK:" << status;
        if (status == nuance_natp_FB_STATUS_IGNORED)
            _q_notifyInitResult(nuance_natp_FB_STATUS_IGNORED, {}, {}, {}, {}, {}, nuance_natp_VOCON_OK,
                                nuance_natp_VOCALIZER_OK, Language_None, Language_None);
    }
}

// Excludes Initializing because the request is then already out and its own answer will complete
// the handshake. A service still in Connected (2) goes on; one in Initializing (6) or any
// initialised state does not.
void NluServiceManagerPrivate::_q_initialize()
{
    // No InitStart came: go on as if the server had ignored the initialisation.
    if (q->isConnected() && !q->isInitialized() && state != NluServiceManager::Initializing)
        _q_notifyInitResult(nuance_natp_FB_STATUS_IGNORED, {}, {}, {}, {}, {}, nuance_natp_VOCON_OK,
                            nuance_natp_VOCALIZER_OK, Language_None, Language_None);
}

// Completes the handshake for a real answer, an ignored request and a missing announcement alike.
// It takes over what the server says it holds, then either declares the service ready or first
// sends the languages still pending.
void NluServiceManagerPrivate::_q_notifyInitResult(NluStatus status, const QList<QByteArray>& list1,
                                                   const QList<QByteArray>& list2, const QList<QByteArray>& list3,
                                                   const QList<NluNavigationVocabularyType>& navigationTypes,
                                                   const QList<NluStaticVocabularyType>& staticTypes,
                                                   NluVoconState voconState, NluVocalizerState vocalizerState,
                                                   Language recognizer, Language prompter)
{
    // Written out: the compiler's signature would spell the aliases inside the lists out.
    qCDebug(lcKovSpeech) << "void NluServiceManagerPrivate::_q_notifyInitResult(NluStatus, const QList<QByteArray>&, "
                "const QList<QByteArray>&, const QList<QByteArray>&, const QList<NluNavigationVocabularyType>&, "
                "const QList<NluStaticVocabularyType>&, NluVoconState, NluVocalizerState, Language, Language)"
             << status << list1 << list2 << list3 << navigationTypes << staticTypes << voconState << vocalizerState
             << recognizer << prompter;

    // A result queued just before a disconnection belongs to a connection that is gone.
    if (!q->isConnected() || !handle) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Ignored: not connected";
        return;
    }
    initializationTimer.stop();

    // Any other status makes the connection useless, so it is closed, and initializationFinished()
    // is not emitted.
    if (status != nuance_natp_FB_STATUS_OK && status != nuance_natp_FB_STATUS_IGNORED) {
        disconnectFromServer();
        return;
    }

    // Loaded marks hold for one connection only. What the server reports replaces the earlier
    // lists; for an ignored initialisation they are empty and both languages are Language_None, so
    // no vocabulary counts as loaded and the requested languages are sent below.
    loadedFiles.clear();
    loadedNavigationFiles = list3;
    loadedNavigationTypes = navigationTypes;
    loadedStaticTypes = staticTypes;
    currentLanguages = LanguagePair(recognizer, prompter);

    // Clears only when both halves match. If the server already has the requested recognizer
    // language but another prompter language, the pair stays, and applyPendingLanguage() drops the
    // matching half and sends just the prompter's.
    if (pendingLanguages == currentLanguages)
        pendingLanguages.clear();

    if (pendingLanguages.isEmpty()) {
        // Without a recognizer language, or with Language_00_00, the service does not wait for
        // static vocabularies and becomes Available directly.
        const bool needsVocabularies = currentLanguages.isRecognizerValid()
            && currentLanguages.recognizer != Language_00_00;
        setState(needsVocabularies ? NluServiceManager::Preparing : NluServiceManager::Available, true);
    } else {
        Announcer announcer(this);
        // Available and not Preparing, because isAvailable() allows nothing but static vocabulary
        // loading while Preparing and would refuse the language change. It stays unannounced until
        // the request is out, so no user slips in a request of its own between the two.
        setState(NluServiceManager::Available, false);
        bool skipped = false;
        applyPendingLanguage(skipped);
        announcer.announce();
    }

    // Emitted last, so slots see the state, the languages and the loaded lists of the finished
    // handshake.
    emit q->initializationFinished(status);
}

// ---- Languages ---------------------------------------------------------------------------------

NluStatus NluServiceManagerPrivate::setRecognizerLanguage(Language language, bool& skipped)
{
    skipped = false;
    if (!q->isConnected()) {
        // Used by the next connection.
        pendingLanguages.recognizer = language;
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    // The shortcut is barred while a change is in flight. Suppose A is current, B is in flight and
    // A is requested again: A must become pending, or B's result would be adopted although it is
    // no longer wanted.
    if (language == currentLanguages.recognizer && currentLanguages.isRecognizerValid()
        && !inFlightLanguages.isRecognizerValid()) {
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    pendingLanguages.recognizer = language;
    // If a prompter change is pending as well, it goes first, so the status returned here can
    // belong to that request while the recognizer language waits for its turn.
    return applyPendingLanguage(skipped);
}

// Follows the same steps as setRecognizerLanguage() on the prompter half, including the bar on the
// shortcut while another prompter language is in flight.
NluStatus NluServiceManagerPrivate::setPrompterLanguage(Language language, bool& skipped)
{
    skipped = false;
    if (!q->isConnected()) {
        pendingLanguages.prompter = language;
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    if (language == currentLanguages.prompter && currentLanguages.isPrompterValid()
        && !inFlightLanguages.isPrompterValid()) {
        skipped = true;
        return nuance_natp_FB_STATUS_OK;
    }
    pendingLanguages.prompter = language;
    return applyPendingLanguage(skipped);
}

// Drops the halves that need no change and sends at most one request. It sets `skipped` only to
// true, so callers must pass it in as false. Besides the two setters, the end of the handshake and
// the end of an activity with a language pending lead here.
NluStatus NluServiceManagerPrivate::applyPendingLanguage(bool& skipped)
{
    // A half is needed when it differs from the engine's, or when it equals it while another
    // language of that half is on its way to the engine (which would otherwise win).
    const bool prompterNeeded = pendingLanguages.isPrompterValid()
        && (pendingLanguages.prompter != currentLanguages.prompter
            || (inFlightLanguages.isPrompterValid() && inFlightLanguages.prompter != pendingLanguages.prompter));
    const bool recognizerNeeded = pendingLanguages.isRecognizerValid()
        && (pendingLanguages.recognizer != currentLanguages.recognizer
            || (inFlightLanguages.isRecognizerValid()
                && inFlightLanguages.recognizer != pendingLanguages.recognizer));

    // Dropped halves must really be cleared: finalizeActivity() and
    // finalizeLanguageChangeActivity() look at pendingLanguages.isEmpty() to decide whether
    // another change has to follow.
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
    // A failure reaches the caller only before the initialisation or while an abort is waiting for
    // its confirmation. At other times a refusal is answered with OK, as the half remains pending.
    if (status == nuance_natp_FB_STATUS_OK || !q->isInitialized()
        || hasAborting())
        return status;
    // Stays pending and is tried again after the next activity or language request.
    return nuance_natp_FB_STATUS_OK;
}

bool NluServiceManagerPrivate::hasAborting() const
{
    return (activityFlags & NluServiceManager::Aborting) != 0;
}

// Sends the pending recognizer language if the service can take it now. The pending half is left
// in place even when the server accepts; it is cleared only once the result is adopted, so a lost
// connection does not lose the request.
NluStatus NluServiceManagerPrivate::applyRecognizerLanguage()
{
    const QByteArray iso = convertLanguageIdToIso(pendingLanguages.recognizer);
    if (iso.isEmpty())
        return nuance_natp_FB_STATUS_FAILED;

    // Preset to FAILED, so a service that is not available for the change yields FAILED without a
    // call to the server.
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (q->isAvailable(NluServiceManager::RecognizerLanguageChanging))
        nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged(handle, iso.constData(), &status);
    if (status == nuance_natp_FB_STATUS_OK) {
        // Remembers what was really sent, since pendingLanguages may be overwritten by a newer
        // request before the answer comes. It is set before the flag change is announced, so slots
        // calling a setter already see the change in flight.
        inFlightLanguages.recognizer = pendingLanguages.recognizer;
        // The arguments after the flag are: whether the service may stay Available, whether the
        // flag is set or cleared, and whether the change is announced at once.
        setActivityFlag(NluServiceManager::RecognizerLanguageChanging, true, true, true);
    }
    return status;
}

// The prompter's counterpart of applyRecognizerLanguage(), with the same order: check the language
// code, ask for availability, send, then record the language in flight and set the flag.
NluStatus NluServiceManagerPrivate::applyPrompterLanguage()
{
    const QByteArray iso = convertLanguageIdToIso(pendingLanguages.prompter);
    if (iso.isEmpty())
        return nuance_natp_FB_STATUS_FAILED;

    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (q->isAvailable(NluServiceManager::PrompterLanguageChanging))
        nuance_natp_HMI_call_HMI_FB_PromptLanguageChanged(handle, iso.constData(), &status);
    if (status == nuance_natp_FB_STATUS_OK) {
        inFlightLanguages.prompter = pendingLanguages.prompter;
        setActivityFlag(NluServiceManager::PrompterLanguageChanging, true, true, true);
    }
    return status;
}

// Ends one activity and starts the pending language change as a single visible step. Announcing in
// between would show a ready service for a moment, and a user could start an activity that blocks
// the language change.
void NluServiceManagerPrivate::finalizeAndApplyPendingLanguage(const NluServiceManager::ActivityFlag& flag,
                                                               bool keepAvailable)
{
    Announcer announcer(this);
    // Must come before applyPendingLanguage(): with its flag still set, the ended activity could
    // make isAvailable() refuse the language request.
    setActivityFlag(flag, keepAvailable, false, false);
    bool skipped = false;
    applyPendingLanguage(skipped);
    announcer.announce();
}

// Gives a language change that could not start earlier its next chance: once the activity in its
// way has ended, the pending half is sent before anybody hears of the end.
void NluServiceManagerPrivate::finalizeActivity(const NluServiceManager::ActivityFlag& flag)
{
    if (pendingLanguages.isEmpty())
        setActivityFlag(flag, true, false, true);
    else
        finalizeAndApplyPendingLanguage(flag, true);
}

// Differs from finalizeActivity() only when nothing is pending: the service then becomes ready
// directly only for Language_00_00. This looks at the recognizer language after a prompter change
// too.
void NluServiceManagerPrivate::finalizeLanguageChangeActivity(const NluServiceManager::ActivityFlag& flag)
{
    if (pendingLanguages.isEmpty()) {
        // Vocabularies must be loaded for a real recognizer language before the service is ready.
        setActivityFlag(flag, currentLanguages.recognizer == Language_00_00, false, true);
    } else {
        // Keeps the service Available although vocabularies may still be due, because the pending
        // language change would be refused while Preparing. The question of vocabularies comes up
        // again when that change ends.
        finalizeAndApplyPendingLanguage(flag, true);
    }
}

void NluServiceManagerPrivate::_q_notifyRecognizerLanguageResult(
    NluStatus status, const QList<QByteArray>& list1, const QList<QByteArray>& list2,
    const QList<QByteArray>& list3, const QList<NluNavigationVocabularyType>& navigationTypes,
    const QList<NluStaticVocabularyType>& staticTypes, NluVoconState voconState)
{
    qCDebug(lcKovSpeech) << "void NluServiceManagerPrivate::_q_notifyRecognizerLanguageResult(NluStatus, "
                "const QList<QByteArray>&, const QList<QByteArray>&, const QList<QByteArray>&, "
                "const QList<NluNavigationVocabularyType>&, const QList<NluStaticVocabularyType>&, NluVoconState)"
             << status << list1 << list2 << list3 << navigationTypes << staticTypes << voconState
             << inFlightLanguages.recognizer;

    // A failure is not logged as critical when Language_00_00 was both sent and still wanted.
    if (status != nuance_natp_FB_STATUS_OK
        && !(inFlightLanguages.recognizer == Language_00_00 && pendingLanguages.recognizer == Language_00_00))
        qCCritical(lcKovSpeech) << "void NluServiceManagerPrivate::_q_notifyRecognizerLanguageResult(NluStatus, "
                       "const QList<QByteArray>&, const QList<QByteArray>&, const QList<QByteArray>&, "
                       "const QList<NluNavigationVocabularyType>&, const QList<NluStaticVocabularyType>&, "
                       "NluVoconState)"
                    << "Unable to change the recognizer language to:" << inFlightLanguages.recognizer;

    // If a newer request came meanwhile, nothing is adopted and the in-flight value stays. With A
    // current, B just answered and A pending, that value shows applyPendingLanguage() that A must
    // be sent again, although it equals the current language on record.
    bool changed = false;
    // Adopted only when no newer request came meanwhile.
    if (pendingLanguages.recognizer == inFlightLanguages.recognizer && inFlightLanguages.isRecognizerValid()) {
        // The loaded marks were made under the previous recognizer language; the lists that came
        // with this result take their place, and later vocabulary updates compare against them.
        loadedFiles.clear();
        loadedNavigationFiles = list3;
        loadedNavigationTypes = navigationTypes;
        loadedStaticTypes = staticTypes;
        const Language previous = currentLanguages.recognizer;
        currentLanguages.recognizer = inFlightLanguages.recognizer;
        inFlightLanguages.recognizer = Language_None;
        pendingLanguages.recognizer = Language_None;
        // Adopting the language that was already current, as after a change that was overtaken and
        // taken back, emits no recognizerLanguageChanged().
        changed = currentLanguages.recognizer != previous;
    }

    // Runs before the signal, so the flag is cleared and any pending change is already sent when
    // slots of recognizerLanguageChanged() run.
    finalizeLanguageChangeActivity(NluServiceManager::RecognizerLanguageChanging);

    if (changed)
        emit q->recognizerLanguageChanged(status);
}

// Adopts or passes over the result by the same rule as for the recognizer. The loaded files and
// vocabulary types are left alone, because they depend on the recognizer language only.
void NluServiceManagerPrivate::_q_notifyPrompterLanguageResult(NluStatus status, NluVocalizerState vocalizerState)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << vocalizerState << inFlightLanguages.prompter;

    if (status != nuance_natp_FB_STATUS_OK
        && !(inFlightLanguages.prompter == Language_00_00 && pendingLanguages.prompter == Language_00_00))
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Unable to change the prompter language to:" << inFlightLanguages.prompter;

    bool changed = false;
    if (pendingLanguages.prompter == inFlightLanguages.prompter && inFlightLanguages.isPrompterValid()) {
        const Language previous = currentLanguages.prompter;
        currentLanguages.prompter = inFlightLanguages.prompter;
        inFlightLanguages.prompter = Language_None;
        pendingLanguages.prompter = Language_None;
        changed = currentLanguages.prompter != previous;
    }

    // Called also when the result was overtaken: it clears the flag and sends the newer prompter
    // language, or else the recognizer language that was waiting behind this change.
    finalizeLanguageChangeActivity(NluServiceManager::PrompterLanguageChanging);

    if (changed)
        emit q->prompterLanguageChanged(status);
}

// ---- Fatal errors ------------------------------------------------------------------------------

void NluServiceManagerPrivate::_q_notifyHmiFatalError(const QByteArray& message)
{
    qCCritical(lcKovSpeech) << Q_FUNC_INFO << message;
    // Running activities end with FAILED results and the handle is destroyed, so a later
    // connection starts with a new one. A second error delivered after that finds the service
    // disconnected, and the call does nothing.
    disconnectFromServer();
}
