// Result notifications of the engine's requests: each clears its activity flag and tells the
// listeners.

#include "speech/nuance/nlu/private/nluservicemanager_p.h"
#include "speech/private/logging_p.h"

#include <QStringList>

// Turns the engine's answers into signals of q and ends the activity an answer belongs to. A
// result slot first asks isStaleResult, which drops an answer when the connection is closed and
// the activity's flag is already clear; while connected, a result passes even if its flag was not
// set. Prompt, recognition, dictation and recording results clear the flag, emit, and then retry a
// waiting language change, whereas vocabulary and phonetizer results go through finalizeActivity
// before they emit. Prompt position, state, sound level and upload requests touch no activity flag
// and are passed straight on.
bool NluServiceManagerPrivate::isStaleResult(NluServiceManager::ActivityFlag flag) const
{
    // Answers the vendor queued before the connection closed may still arrive; their activity
    // was ended when it closed.
    if (q->isConnected() || (activityFlags & uint(flag)) != 0)
        return false;
    qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Result of a closed connection ignored:" << flag;
    return true;
}

void NluServiceManagerPrivate::retryPendingLanguage()
{
    // The results of other activities retry through finalizeActivity before they report; these
    // report first, so that their listeners are at rest when the language change begins.
    if (pendingLanguages.isEmpty())
        return;
    // Filled by applyPendingLanguage but not read here, because the result has already been
    // emitted and nothing below depends on it.
    bool skipped = false;
    applyPendingLanguage(skipped);
}

// Progress within a running prompt: the Prompting flag stays as it is until _q_notifyPromptResult
// arrives.
void NluServiceManagerPrivate::_q_notifyPromptPlaying(int sentenceCount, int currentSentence)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << sentenceCount << currentSentence;
    emit q->promptPositionChanged(sentenceCount, currentSentence);
}

void NluServiceManagerPrivate::_q_notifyPromptResult(NluStatus status, NluPrompterStatus prompterStatus)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << prompterStatus;
    if (isStaleResult(NluServiceManager::Prompting))
        return;
    // The flag goes down before the signal, so a listener that starts another prompt from its slot
    // does not have its new flag cleared afterwards.
    setActivityFlag(NluServiceManager::Prompting, true, false, true);
    emit q->promptFinished(status, prompterStatus);
    retryPendingLanguage();
}

void NluServiceManagerPrivate::_q_notifyRecognizeResult(NluStatus status, NluRecognizerError error,
                                                        const QByteArray& json)
{
    // Tested before notifyResult logs, so an ignored answer leaves just the warning of
    // isStaleResult in the log.
    if (isStaleResult(NluServiceManager::Recognizing))
        return;
    // Cleared first, so that a listener may start the next recognition right away.
    setActivityFlag(NluServiceManager::Recognizing, true, false, true);
    notifyResult(status, error, json);
    retryPendingLanguage();
}

// Same steps as for recognition with the Dictating flag. Both end in recognitionFinished, so a
// listener cannot tell from the signal's arguments which of the two has ended.
void NluServiceManagerPrivate::_q_notifyDictationResult(NluStatus status, NluRecognizerError error,
                                                        const QByteArray& json)
{
    if (isStaleResult(NluServiceManager::Dictating))
        return;
    setActivityFlag(NluServiceManager::Dictating, true, false, true);
    notifyResult(status, error, json);
    retryPendingLanguage();
}

void NluServiceManagerPrivate::notifyResult(NluStatus status, NluRecognizerError error, const QByteArray& json)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << error << json;
    emit q->recognitionFinished(status, error, json);
}

void NluServiceManagerPrivate::_q_notifyRecordAudioResult(NluStatus status, const QByteArray& filename)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << filename;
    if (isStaleResult(NluServiceManager::Recording))
        return;
    setActivityFlag(NluServiceManager::Recording, true, false, true);
    emit q->recordingFinished(status, filename);
    retryPendingLanguage();
}

void NluServiceManagerPrivate::_q_notifyAdbChangeResult(NluStatus status, const QByteArray& fileName,
                                                        NluUpdateAction action)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << fileName << action;
    if (isStaleResult(NluServiceManager::PhonetizingAddressBook))
        return;
    // Finalized before the signal: a waiting language change is retried in here, which is why no
    // retryPendingLanguage follows. The file name and action serve the log; listeners get the
    // status alone.
    finalizeActivity(NluServiceManager::PhonetizingAddressBook);
    emit q->addressBookPhonetized(status);
}

void NluServiceManagerPrivate::_q_notifyMediaChangeResult(NluStatus status, const QByteArray& fileName,
                                                          NluUpdateAction action)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << fileName << action;
    if (isStaleResult(NluServiceManager::PhonetizingMediaLibrary))
        return;
    finalizeActivity(NluServiceManager::PhonetizingMediaLibrary);
    emit q->mediaLibraryPhonetized(status);
}

// Answers two requests, a vocabulary upload and a one-shot filter change, which share one engine
// call and one activity flag. navigationFilterChanging, set by updateNavigationOneShotFilter,
// tells them apart.
void NluServiceManagerPrivate::_q_notifyNaviContextChangeResult(NluStatus status)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status;
    if (isStaleResult(NluServiceManager::NavigationContextChanging))
        return;
    finalizeActivity(NluServiceManager::NavigationContextChanging);
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Is navigation filter changing:" << navigationFilterChanging;
    // Copied and reset before emitting, so that a listener may request the next filter change from
    // its slot without that new mark being wiped here.
    const bool filterChanging = navigationFilterChanging;
    navigationFilterChanging = false;
    if (filterChanging)
        emit q->navigationFilterChanged(status == nuance_natp_FB_STATUS_OK);
    else
        emit q->navigationContextChanged(status);
}

// updateStaticVocabularies also queues this slot by name, with its argument types written out in
// Q_ARG. Qt resolves that text at run time, so a change of the name or types here must be made
// there too.
void NluServiceManagerPrivate::_q_notifyStaticVocabulariesChangeResult(NluStatus status,
                                                                       const QList<NluStaticVocabularyType>& types,
                                                                       const QList<NluUpdateAction>& actions)
{
    QStringList actionTexts;
    for (NluUpdateAction action : actions) {
        QString text;
        // The temporary QDebug writes into text, which gives the action the same wording as a
        // direct log line.
        QDebug(&text) << action;
        actionTexts.append(text);
    }
    // The signature is written out here instead of using Q_FUNC_INFO, so it must be edited along
    // with the real one. The actions are passed as a const char*, which QDebug prints without the
    // quotes it puts around a QString: two actions A and B appear in one pair of parentheses,
    // separated by a comma.
    qCDebug(lcKovSpeech) << "void NluServiceManagerPrivate::_q_notifyStaticVocabulariesChangeResult(NluStatus, "
                "const QList<NluStaticVocabularyType>&, const QList<NluUpdateAction>&)"
             << status << types
             << QString(QLatin1Char('(') + actionTexts.join(QStringLiteral(", ")) + QLatin1Char(')'))
                    .toUtf8()
                    .constData();
    if (isStaleResult(NluServiceManager::StaticVocabulariesChanging))
        return;
    finalizeActivity(NluServiceManager::StaticVocabulariesChanging);
    emit q->staticVocabulariesChanged(status, types);
}

void NluServiceManagerPrivate::_q_notifyStateSet(NluState state)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << state;
    emit q->recognitionStateChanged(state);
}

void NluServiceManagerPrivate::_q_notifySoundLevel(int soundLevel)
{
    emit q->soundLevelChanged(soundLevel);
}

void NluServiceManagerPrivate::_q_notifyAbortResult(NluStatus status)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status;
    if (isStaleResult(NluServiceManager::Aborting))
        return;
    // Each abort keeps its own kind; the service stays aborting while another abort is due.
    const NluType kind = takeAbortKind();
    // Asked after takeAbortKind, so it concerns the aborts still due. With two pending, the first
    // result emits aborted but leaves the Aborting flag set; the second finds the list empty, and
    // its own kind picks the way to finish.
    const bool lastAbort = pendingAbortKinds.isEmpty();
    if (!lastAbort) {
        // Nothing to finish yet.
    } else if (kind == nuance_natp_FB_NAVI_CONTEXT_CHANGED || kind == nuance_natp_FB_STATIC_VOCAB_CHANGED) {
        finalizeAbortVocabularyActivity(NluServiceManager::Aborting);
    } else {
        finalizeActivity(NluServiceManager::Aborting);
    }
    // Emitted for each accepted abort result, including those that leave the service aborting. For
    // an abort of everything, readyToShutdown follows, so listeners have seen aborted by then.
    emit q->aborted(status, kind);
    if (kind == nuance_natp_FB_ALL)
        emit q->readyToShutdown();
}

void NluServiceManagerPrivate::finalizeAbortVocabularyActivity(const NluServiceManager::ActivityFlag& flag)
{
    // The aborted load's own result normally follows and announces the flags. When it came
    // first, nothing follows: then the return to idle is announced here, so that nothing waits
    // for a change that never comes.
    Announcer announcer(this);
    // The last argument is false here, unlike in the result slots above, since the announcement is
    // left to the announcer at the end.
    setActivityFlag(flag, true, false, false);
    if (!pendingLanguages.isEmpty()) {
        bool skipped = false;
        applyPendingLanguage(skipped);
    }
    // The flags are read after the language retry, so an activity begun by it counts and the
    // service is not taken for idle.
    announcer.announce(activityFlags == 0);
}

void NluServiceManagerPrivate::_q_notifyForceUpload(const QList<QByteArray>& idList)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << idList;
    emit q->forceUploadRequested(idList);
}
