// Result notifications of the engine's requests: each clears its activity flag and tells the
// listeners.

#include "speech/nuance/nlu/private/nluserviceresults_p.h"

#include "speech/nuance/nlu/private/nluservicemanager_p.h"
#include "speech/private/logging_p.h"

#include <QStringList>

NluServiceResults::NluServiceResults(NluServiceManagerPrivate* d)
    : d(d)
{
}

void NluServiceResults::endActivitiesAtLoss()
{
    // No answer comes any more from a closed connection: each activity in flight ends here, once,
    // through its own result with status FAILED, so that its users leave their running states as
    // after any failed result. Aborts first: the activities they were to end report last.
    if (d->activityFlags & NluServiceManager::Aborting) {
        for (int aborts = qMax(1, d->pendingAbortKinds.size()); aborts > 0; --aborts)
            _q_notifyAbortResult(nuance_natp_FB_STATUS_FAILED);
    }
    d->pendingAbortKinds.clear();

    const NluStatus failed = nuance_natp_FB_STATUS_FAILED;
    const auto running = [this](NluServiceManager::ActivityFlag flag) { return (d->activityFlags & flag) != 0; };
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
    d->inFlightLanguages.clear();
    for (NluServiceManager::ActivityFlag flag :
         {NluServiceManager::PrompterLanguageChanging, NluServiceManager::RecognizerLanguageChanging}) {
        if (running(flag))
            d->activity.setActivityFlag(flag, true, false, true);
    }
}

bool NluServiceResults::isStaleResult(NluServiceManager::ActivityFlag flag) const
{
    // Answers the vendor queued before the connection closed may still arrive; their activity
    // was ended when it closed.
    if (d->activity.isConnected() || (d->activityFlags & uint(flag)) != 0)
        return false;
    qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Result of a closed connection ignored:" << flag;
    return true;
}

void NluServiceResults::retryPendingLanguage()
{
    // The results of other activities retry through finalizeActivity before they report; these
    // report first, so that their listeners are at rest when the language change begins.
    if (d->pendingLanguages.isEmpty())
        return;
    bool skipped = false;
    d->connection.applyPendingLanguage(skipped);
}

void NluServiceResults::_q_notifyPromptPlaying(int sentenceCount, int currentSentence)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << sentenceCount << currentSentence;
    emit d->q->promptPositionChanged(sentenceCount, currentSentence);
}

void NluServiceResults::_q_notifyPromptResult(NluStatus status, NluPrompterStatus prompterStatus)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << prompterStatus;
    if (isStaleResult(NluServiceManager::Prompting))
        return;
    d->activity.setActivityFlag(NluServiceManager::Prompting, true, false, true);
    emit d->q->promptFinished(status, prompterStatus);
    retryPendingLanguage();
}

bool NluServiceResults::takeAbandoned(NluServiceManager::ActivityFlag flag)
{
    const bool abandoned = (d->abandonedActivities & uint(flag)) != 0;
    d->abandonedActivities &= ~uint(flag);
    return abandoned;
}

void NluServiceResults::_q_notifyRecognizeResult(NluStatus status, NluRecognizerError error,
                                                 const QByteArray& json)
{
    if (isStaleResult(NluServiceManager::Recognizing))
        return;
    const bool abandoned = takeAbandoned(NluServiceManager::Recognizing);
    // Cleared first, so that a listener may start the next recognition right away.
    d->activity.setActivityFlag(NluServiceManager::Recognizing, true, false, true);
    d->announcingAbandoned = abandoned;
    notifyResult(status, error, json);
    d->announcingAbandoned = false;
    retryPendingLanguage();
}

void NluServiceResults::_q_notifyDictationResult(NluStatus status, NluRecognizerError error,
                                                 const QByteArray& json)
{
    if (isStaleResult(NluServiceManager::Dictating))
        return;
    const bool abandoned = takeAbandoned(NluServiceManager::Dictating);
    d->activity.setActivityFlag(NluServiceManager::Dictating, true, false, true);
    d->announcingAbandoned = abandoned;
    notifyResult(status, error, json);
    d->announcingAbandoned = false;
    retryPendingLanguage();
}

void NluServiceResults::notifyResult(NluStatus status, NluRecognizerError error, const QByteArray& json)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << error << json;
    emit d->q->recognitionFinished(status, error, json);
}

void NluServiceResults::_q_notifyRecordAudioResult(NluStatus status, const QByteArray& filename)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << filename;
    if (isStaleResult(NluServiceManager::Recording))
        return;
    const bool abandoned = takeAbandoned(NluServiceManager::Recording);
    d->activity.setActivityFlag(NluServiceManager::Recording, true, false, true);
    d->announcingAbandoned = abandoned;
    emit d->q->recordingFinished(status, filename);
    d->announcingAbandoned = false;
    retryPendingLanguage();
}

void NluServiceResults::_q_notifyAdbChangeResult(NluStatus status, const QByteArray& fileName,
                                                 NluUpdateAction action)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << fileName << action;
    if (isStaleResult(NluServiceManager::PhonetizingAddressBook))
        return;
    d->connection.finalizeActivity(NluServiceManager::PhonetizingAddressBook);
    emit d->q->addressBookPhonetized(status);
}

void NluServiceResults::_q_notifyMediaChangeResult(NluStatus status, const QByteArray& fileName,
                                                   NluUpdateAction action)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status << fileName << action;
    if (isStaleResult(NluServiceManager::PhonetizingMediaLibrary))
        return;
    d->connection.finalizeActivity(NluServiceManager::PhonetizingMediaLibrary);
    emit d->q->mediaLibraryPhonetized(status);
}

void NluServiceResults::_q_notifyNaviContextChangeResult(NluStatus status)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status;
    if (isStaleResult(NluServiceManager::NavigationContextChanging))
        return;
    d->connection.finalizeActivity(NluServiceManager::NavigationContextChanging);
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Is navigation filter changing:" << d->navigationFilterChanging;
    const bool filterChanging = d->navigationFilterChanging;
    d->navigationFilterChanging = false;
    if (filterChanging)
        emit d->q->navigationFilterChanged(status == nuance_natp_FB_STATUS_OK);
    else
        emit d->q->navigationContextChanged(status);
}

void NluServiceResults::_q_notifyStaticVocabulariesChangeResult(NluStatus status,
                                                                const QList<NluStaticVocabularyType>& types,
                                                                const QList<NluUpdateAction>& actions)
{
    QStringList actionTexts;
    for (NluUpdateAction action : actions) {
        QString text;
        QDebug(&text) << action;
        actionTexts.append(text);
    }
    qCDebug(lcKovSpeech) << "void NluServiceResults::_q_notifyStaticVocabulariesChangeResult(NluStatus, "
                "const QList<NluStaticVocabularyType>&, const QList<NluUpdateAction>&)"
             << status << types
             << QString(QLatin1Char('(') + actionTexts.join(QStringLiteral(", ")) + QLatin1Char(')'))
                    .toUtf8()
                    .constData();
    if (isStaleResult(NluServiceManager::StaticVocabulariesChanging))
        return;
    d->connection.finalizeActivity(NluServiceManager::StaticVocabulariesChanging);
    emit d->q->staticVocabulariesChanged(status, types);
}

void NluServiceResults::_q_notifyStateSet(NluState state)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << state;
    emit d->q->recognitionStateChanged(state);
}

void NluServiceResults::_q_notifySoundLevel(int soundLevel)
{
    emit d->q->soundLevelChanged(soundLevel);
}

void NluServiceResults::_q_notifyAbortResult(NluStatus status)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << status;
    if (isStaleResult(NluServiceManager::Aborting))
        return;
    // Each abort keeps its own kind; the service stays aborting while another abort is due.
    const NluType kind = d->requests.takeAbortKind();
    const bool lastAbort = d->pendingAbortKinds.isEmpty();
    if (!lastAbort) {
        // Nothing to finish yet.
    } else if (kind == nuance_natp_FB_NAVI_CONTEXT_CHANGED || kind == nuance_natp_FB_STATIC_VOCAB_CHANGED) {
        finalizeAbortVocabularyActivity(NluServiceManager::Aborting);
    } else {
        d->connection.finalizeActivity(NluServiceManager::Aborting);
    }
    emit d->q->aborted(status, kind);
    if (kind == nuance_natp_FB_ALL)
        emit d->q->readyToShutdown();
}

void NluServiceResults::finalizeAbortVocabularyActivity(const NluServiceManager::ActivityFlag& flag)
{
    // The aborted load's own result normally follows and announces the flags. When it came
    // first, nothing follows: then the return to idle is announced here, so that nothing waits
    // for a change that never comes.
    NluServiceActivity::Announcer announcer(d);
    d->activity.setActivityFlag(flag, true, false, false);
    if (!d->pendingLanguages.isEmpty()) {
        bool skipped = false;
        d->connection.applyPendingLanguage(skipped);
    }
    announcer.announce(d->activityFlags == 0);
}

void NluServiceResults::_q_notifyForceUpload(const QList<QByteArray>& idList)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << idList;
    emit d->q->forceUploadRequested(idList);
}
