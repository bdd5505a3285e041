#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

class NluServiceManagerPrivate;

// The engine's answers to the service's requests and uploads, in the service's thread: each
// clears its activity flag and tells the listeners. Also ends the activities of a lost
// connection through the same answers, failed.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceResults
{
public:
    explicit NluServiceResults(NluServiceManagerPrivate* d);

    void endActivitiesAtLoss();

    void _q_notifyPromptPlaying(int sentenceCount, int currentSentence);
    void _q_notifyPromptResult(NluStatus status, NluPrompterStatus prompterStatus);
    void _q_notifyRecognizeResult(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void _q_notifyDictationResult(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void _q_notifyRecordAudioResult(NluStatus status, const QByteArray& filename);
    void _q_notifyAdbChangeResult(NluStatus status, const QByteArray& fileName, NluUpdateAction action);
    void _q_notifyMediaChangeResult(NluStatus status, const QByteArray& fileName, NluUpdateAction action);
    void _q_notifyNaviContextChangeResult(NluStatus status);
    void _q_notifyStaticVocabulariesChangeResult(NluStatus status, const QList<NluStaticVocabularyType>& types,
                                                 const QList<NluUpdateAction>& actions);
    void _q_notifyStateSet(NluState state);
    void _q_notifySoundLevel(int soundLevel);
    void _q_notifyAbortResult(NluStatus status);
    void _q_notifyForceUpload(const QList<QByteArray>& idList);

private:
    // A result of a closed connection whose activity has already been ended.
    bool isStaleResult(NluServiceManager::ActivityFlag flag) const;
    // Whether the outcome of that activity was abandoned by its requester; forgets the mark.
    bool takeAbandoned(NluServiceManager::ActivityFlag flag);
    // Sends a language change that waited for a running activity, once one has ended.
    void retryPendingLanguage();
    // End of an abort of a navigation or static vocabulary load: clears `flag` without signals
    // (the load's own result announces them) and applies a pending language change.
    void finalizeAbortVocabularyActivity(const NluServiceManager::ActivityFlag& flag);
    void notifyResult(NluStatus status, NluRecognizerError error, const QByteArray& json);

    NluServiceManagerPrivate* const d;
};
