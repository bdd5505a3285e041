// Result notifications of the engine's requests: each clears its activity flag and tells the
// listeners.

#include "speech/nuance/nlu/private/nluserviceresults_p.h"

#include "speech/nuance/nlu/private/nluserviceactivity_p.h"
#include "speech/private/logging_p.h"

#include <QStringList>

NluServiceResults::NluServiceResults(NluServiceActivity& activity)
    : activity(activity)
{
}

void NluServiceResults::noteRequestAccepted(NluServiceManager::ActivityFlag flag)
{
    abandonedActivities &= ~uint(flag); // a new request of its own
}

void NluServiceResults::noteAbortSent(NluType kind, bool accepted)
{
    // An abort's result names no kind, so each accepted abort's kind waits in order for its own
    // result; a second abort must not relabel the first one's answer. Kinds left over from a
    // connection whose answers never came are dropped once no abort runs any more.
    if (!activity.isRunning(NluServiceManager::Aborting))
        pendingAbortKinds.clear();
    abortKind = kind;
    if (accepted)
        pendingAbortKinds.enqueue(kind);
}

NluType NluServiceResults::takeAbortKind()
{
    return pendingAbortKinds.isEmpty() ? abortKind : pendingAbortKinds.dequeue();
}

void NluServiceResults::endActivitiesAtLoss()
{
    // No answer comes any more from a closed connection: each activity in flight ends here, once,
    // through its own result with status FAILED, so that its users leave their running states as
    // after any failed result. Aborts first: the activities they were to end report last.
    if (activity.isRunning(NluServiceManager::Aborting)) {
        for (int aborts = qMax(1, pendingAbortKinds.size()); aborts > 0; --aborts)
            handleAbortResult(nuance_natp_FB_STATUS_FAILED);
    }
    pendingAbortKinds.clear();

    const NluStatus failed = nuance_natp_FB_STATUS_FAILED;
    const auto running = [this](NluServiceManager::ActivityFlag flag) { return activity.isRunning(flag); };
    if (running(NluServiceManager::Recognizing))
        handleRecognizeResult(failed, nuance_natp_RECOG_RESULT_FAILED, QByteArray());
    if (running(NluServiceManager::Dictating))
        handleDictationResult(failed, nuance_natp_RECOG_RESULT_FAILED, QByteArray());
    if (running(NluServiceManager::Recording))
        handleRecordAudioResult(failed, QByteArray());
    if (running(NluServiceManager::Prompting))
        handlePromptResult(failed, nuance_natp_PROMPT_RESULT_FAILED);
    if (running(NluServiceManager::PhonetizingAddressBook))
        handleAdbChangeResult(failed, QByteArray(), nuance_natp_UPDATE_ACTION_FULLUPDATE);
    if (running(NluServiceManager::PhonetizingMediaLibrary))
        handleMediaChangeResult(failed, QByteArray(), nuance_natp_UPDATE_ACTION_FULLUPDATE);
    if (running(NluServiceManager::NavigationContextChanging))
        handleNaviContextChangeResult(failed);
    if (running(NluServiceManager::StaticVocabulariesChanging))
        handleStaticVocabulariesChangeResult(failed, {}, {});
}

bool NluServiceResults::isStaleResult(NluServiceManager::ActivityFlag flag) const
{
    // Answers the vendor queued before the connection closed may still arrive; their activity
    // was ended when it closed.
    if (activity.isConnected() || activity.isRunning(flag))
        return false;
    qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Result of a closed connection ignored:" << flag;
    return true;
}

void NluServiceResults::handlePromptResult(NluStatus status, NluPrompterStatus prompterStatus)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << prompterStatus;
    if (isStaleResult(NluServiceManager::Prompting))
        return;
    activity.setActivityFlag(NluServiceManager::Prompting, true, false, true);
    emit promptFinished(status, prompterStatus);
    emit languageChangeDue();
}

bool NluServiceResults::takeAbandoned(NluServiceManager::ActivityFlag flag)
{
    const bool abandoned = (abandonedActivities & uint(flag)) != 0;
    abandonedActivities &= ~uint(flag);
    return abandoned;
}

void NluServiceResults::handleRecognizeResult(NluStatus status, NluRecognizerError error,
                                              const QByteArray& json)
{
    if (isStaleResult(NluServiceManager::Recognizing))
        return;
    const bool abandoned = takeAbandoned(NluServiceManager::Recognizing);
    // Cleared first, so that a listener may start the next recognition right away.
    activity.setActivityFlag(NluServiceManager::Recognizing, true, false, true);
    announcingAbandoned = abandoned;
    notifyResult(status, error, json);
    announcingAbandoned = false;
    emit languageChangeDue();
}

void NluServiceResults::handleDictationResult(NluStatus status, NluRecognizerError error,
                                              const QByteArray& json)
{
    if (isStaleResult(NluServiceManager::Dictating))
        return;
    const bool abandoned = takeAbandoned(NluServiceManager::Dictating);
    activity.setActivityFlag(NluServiceManager::Dictating, true, false, true);
    announcingAbandoned = abandoned;
    notifyResult(status, error, json);
    announcingAbandoned = false;
    emit languageChangeDue();
}

void NluServiceResults::notifyResult(NluStatus status, NluRecognizerError error, const QByteArray& json)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << error << json;
    emit recognitionFinished(status, error, json);
}

void NluServiceResults::handleRecordAudioResult(NluStatus status, const QByteArray& filename)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << filename;
    if (isStaleResult(NluServiceManager::Recording))
        return;
    const bool abandoned = takeAbandoned(NluServiceManager::Recording);
    activity.setActivityFlag(NluServiceManager::Recording, true, false, true);
    announcingAbandoned = abandoned;
    emit recordingFinished(status, filename);
    announcingAbandoned = false;
    emit languageChangeDue();
}

void NluServiceResults::handleAdbChangeResult(NluStatus status, const QByteArray& fileName,
                                              NluUpdateAction action)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << fileName << action;
    if (isStaleResult(NluServiceManager::PhonetizingAddressBook))
        return;
    emit activityEnded(NluServiceManager::PhonetizingAddressBook);
    emit addressBookPhonetized(status);
}

void NluServiceResults::handleMediaChangeResult(NluStatus status, const QByteArray& fileName,
                                                NluUpdateAction action)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << fileName << action;
    if (isStaleResult(NluServiceManager::PhonetizingMediaLibrary))
        return;
    emit activityEnded(NluServiceManager::PhonetizingMediaLibrary);
    emit mediaLibraryPhonetized(status);
}

void NluServiceResults::handleNaviContextChangeResult(NluStatus status)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status;
    if (isStaleResult(NluServiceManager::NavigationContextChanging))
        return;
    endNavigationUpload(status);
}

void NluServiceResults::finishSkippedNavigationUpload()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO;
    if (!isStaleResult(NluServiceManager::NavigationContextChanging))
        endNavigationUpload(nuance_natp_FB_STATUS_OK);
}

void NluServiceResults::endNavigationUpload(NluStatus status)
{
    emit activityEnded(NluServiceManager::NavigationContextChanging);
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Is navigation filter changing:" << navigationFilterChanging;
    const bool filterChanging = navigationFilterChanging;
    navigationFilterChanging = false;
    if (filterChanging)
        emit navigationFilterChanged(status == nuance_natp_FB_STATUS_OK);
    else
        emit navigationContextChanged(status);
}

void NluServiceResults::handleStaticVocabulariesChangeResult(NluStatus status,
                                                             const QList<NluStaticVocabularyType>& types,
                                                             const QList<NluUpdateAction>& actions)
{
    QStringList actionTexts;
    for (NluUpdateAction action : actions) {
        QString text;
        QDebug(&text) << action;
        actionTexts.append(text);
    }
    qCDebug(lcKovSpeech) << "void NluServiceResults::handleStaticVocabulariesChangeResult(NluStatus, "
                "const QList<NluStaticVocabularyType>&, const QList<NluUpdateAction>&)"
             << status << types
             << QString(QLatin1Char('(') + actionTexts.join(QStringLiteral(", ")) + QLatin1Char(')'))
                    .toUtf8()
                    .constData();
    if (isStaleResult(NluServiceManager::StaticVocabulariesChanging))
        return;
    endStaticUpload(status, types);
}

void NluServiceResults::finishSkippedStaticUpload(const QList<NluStaticVocabularyType>& types)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << types;
    if (!isStaleResult(NluServiceManager::StaticVocabulariesChanging))
        endStaticUpload(nuance_natp_FB_STATUS_OK, types);
}

void NluServiceResults::endStaticUpload(NluStatus status, const QList<NluStaticVocabularyType>& types)
{
    emit activityEnded(NluServiceManager::StaticVocabulariesChanging);
    emit staticVocabulariesChanged(status, types);
}

void NluServiceResults::handleAbortResult(NluStatus status)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status;
    if (isStaleResult(NluServiceManager::Aborting))
        return;
    // Each abort keeps its own kind; the service stays aborting while another abort is due.
    const NluType kind = takeAbortKind();
    const bool lastAbort = pendingAbortKinds.isEmpty();
    if (!lastAbort) {
        // Nothing to finish yet.
    } else if (kind == nuance_natp_FB_NAVI_CONTEXT_CHANGED || kind == nuance_natp_FB_STATIC_VOCAB_CHANGED) {
        finalizeAbortVocabularyActivity(NluServiceManager::Aborting);
    } else {
        emit activityEnded(NluServiceManager::Aborting);
    }
    emit aborted(status, kind);
    if (kind == nuance_natp_FB_ALL)
        emit readyToShutdown();
}

void NluServiceResults::finalizeAbortVocabularyActivity(const NluServiceManager::ActivityFlag& flag)
{
    // The aborted load's own result normally follows and announces the flags. When it came
    // first, nothing follows: then the return to idle is announced here, so that nothing waits
    // for a change that never comes.
    NluServiceActivity::Announcer announcer(activity);
    activity.setActivityFlag(flag, true, false, false);
    emit languageChangeDue();
    announcer.announce(activity.flags() == 0);
}
