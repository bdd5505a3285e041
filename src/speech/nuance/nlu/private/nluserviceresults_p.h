#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

#include <QObject>
#include <QQueue>

class NluServiceActivity;

// The engine's answers to the service's requests and uploads, in the service's thread: each
// clears its activity flag and tells the listeners. Also ends the activities of a lost
// connection through the same answers, failed. Owns what it needs to tell the answers apart
// (abort kinds, abandoned requests, a one-shot filter in flight), learnt from the requests' and
// vocabularies' signals; asks the connection by signal to finish an activity and to send a
// language change that waited for it; tells the service what ended through its own signals.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceResults : public QObject
{
    Q_OBJECT

public:
    explicit NluServiceResults(NluServiceActivity& activity);

    void endActivitiesAtLoss();

    // What the requests and the vocabularies sent, for the answers to come.
    void noteRequestAccepted(NluServiceManager::ActivityFlag flag);
    void noteAbortSent(NluType kind, bool accepted);
    void noteOneShotFilterSent() { navigationFilterChanging = true; }
    // Marks the running requests among `flags` as nobody's: their outcomes are announced as such.
    void abandon(uint flags) { abandonedActivities |= flags; }
    // True while recognitionFinished or recordingFinished announces an abandoned outcome.
    bool isAnnouncingAbandoned() const { return announcingAbandoned; }

    // The engine's answers.
    void handlePromptResult(NluStatus status, NluPrompterStatus prompterStatus);
    void handleRecognizeResult(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void handleDictationResult(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void handleRecordAudioResult(NluStatus status, const QByteArray& filename);
    void handleAdbChangeResult(NluStatus status, const QByteArray& fileName, NluUpdateAction action);
    void handleMediaChangeResult(NluStatus status, const QByteArray& fileName, NluUpdateAction action);
    void handleNaviContextChangeResult(NluStatus status);
    void handleStaticVocabulariesChangeResult(NluStatus status, const QList<NluStaticVocabularyType>& types,
                                              const QList<NluUpdateAction>& actions);
    void handleAbortResult(NluStatus status);
    // Uploads that ended without an engine answer: nothing was left to send, as the engine holds
    // every file already, so they succeeded.
    void finishSkippedStaticUpload(const QList<NluStaticVocabularyType>& types);
    void finishSkippedNavigationUpload();

    // The kind of the last abort sent (whatever its outcome).
    NluType abortKind = NluType(0);
    // Kinds of the accepted aborts whose results are still due, oldest first.
    QQueue<NluType> pendingAbortKinds;
    // Request activities (Recognizing, Dictating, Recording) whose requester was deleted before
    // their outcome came: that outcome is nobody's. Cleared when it comes or a new one starts.
    uint abandonedActivities = 0;
    // True while recognitionFinished or recordingFinished announces such an outcome, so that no
    // recognizer reports it as its own.
    bool announcingAbandoned = false;
    // A one-shot filter, not navigation vocabularies, is being loaded.
    bool navigationFilterChanging = false;

Q_SIGNALS:
    // `flag`'s activity ended (a phonetization, vocabulary load or abort): clear it, and send a
    // language change that waited for it.
    void activityEnded(NluServiceManager::ActivityFlag flag);
    // A request's result has been reported: a language change that waited may go now. (The
    // other results ask through activityEnded before they report; these report first, so that
    // their listeners are at rest when the language change begins.)
    void languageChangeDue();

    // What the service announces to its users (its signals of the same names).
    void promptFinished(NluStatus status, NluPrompterStatus prompterStatus);
    void recognitionFinished(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void recordingFinished(NluStatus status, const QByteArray& fileName);
    void addressBookPhonetized(NluStatus status);
    void mediaLibraryPhonetized(NluStatus status);
    void navigationContextChanged(NluStatus status);
    void navigationFilterChanged(bool changed);
    void staticVocabulariesChanged(NluStatus status, const QList<NluStaticVocabularyType>& types);
    void aborted(NluStatus status, NluType kind);
    void readyToShutdown();

private:
    // A result of a closed connection whose activity has already been ended.
    bool isStaleResult(NluServiceManager::ActivityFlag flag) const;
    // Whether the outcome of that activity was abandoned by its requester; forgets the mark.
    bool takeAbandoned(NluServiceManager::ActivityFlag flag);
    // The kind of the abort whose result is due: the oldest one still unanswered.
    NluType takeAbortKind();
    // End of an abort of a navigation or static vocabulary load: clears `flag` without signals
    // (the load's own result announces them) and applies a pending language change.
    void finalizeAbortVocabularyActivity(const NluServiceManager::ActivityFlag& flag);
    void notifyResult(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void endNavigationUpload(NluStatus status);
    void endStaticUpload(NluStatus status, const QList<NluStaticVocabularyType>& types);

    NluServiceActivity& activity;
};
