#pragma once

#include "speech/kovspeech_export.h"
#include "speech/private/recognizer_p.h"
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/nuance/nlu/private/recognizerrequest_p.h"
#include "speech/recognizerresult.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStateMachine>

class NluServiceManager;
class QState;

// The speech-server back end of the recognizer. Chooses the request a start sends, builds the
// state machine from RecognizerRequest's table, and ends every request through endRequest(), the
// one exit (the request's life is told in recognizerrequest_p.h).
class KOVSPEECH_AUTOTEST_EXPORT RecognizerNluPrivate : public QObject, public RecognizerPrivate
{
    Q_OBJECT
    Q_PROPERTY(Recognizer::State state READ currentState WRITE setState)

public:
    RecognizerNluPrivate();
    ~RecognizerNluPrivate() override;

    void initialize() override;
    void start(const QString& inputFilePath) override;
    void startWithPrompt(const QString& text, const PromptMode& mode, bool bargeIn) override;
    bool isServiceAvailable() const override;
    void abort() override;
    void stop() override;
    void setLanguage(Language language) override;
    void setDictationLanguage(Language language) override;
    void activateDynamicSlot(quint16 intentId, const QList<Recognizer::DynamicSlot>& slotList) override;
    void loadThirdPartyKeywords(const QString& filePath) override;
    void setOffboardUserId(const QByteArray& userId) override;
    void setOffboardAddress(const QUrl& url) override;
    void setMediaFilter(const QHash<Recognizer::MediaFilterType, QList<quint32> >& filters) override;
    void setNavigationFullwordFilter(const QHash<quint16, QByteArray>& filters) override;
    void setNavigationOneShotFilter(const QByteArray& provinceId, const QByteArray& cityId) override;
    void writePersistentData() override;
    // A file of the static or navigation vocabulary was refused or not loaded: the recognizer's
    // error too, with that vocabulary's reason.
    void reportVocabularyFailure(const QString& why);

    Recognizer::State currentState() const { return state; }
    // The machine writes the state through here; counts the writes under way, since a host may
    // delete the recognizer from its slot of stateChanged() while the machine is still at work.
    void setState(Recognizer::State state) override;

    void startRecognition(const QString& text, const PromptMode& mode, bool bargeIn);
    void notifyAborted(NluStatus status, NluType kind);
    void updateLanguage(NluStatus status);
    // The server refused `refused`: told as an error when this recognizer asked for it.
    void refuseLanguage(Language refused);
    void initializeStateMachine();
    // A row of RecognizerRequest's table on this recognizer's own signals.
    void addSignalTransition(QState* from, RecognizerRequest::On on, QState* to);
    void initializeAvailableLanguages();

    // The server's outcomes.
    void parseRecognitionResults(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void createRecordingResult(NluStatus status, const QByteArray& data);

    // Whether an abort runs that ends this recognizer's request: an abort of a recognition,
    // dictation or recording (the recognizer's own, or one asked of the service directly), or the
    // service's general abort. Only then does the recognizer enter Aborting and drop the outcome.
    // Other users' aborts (phonetization, navigation vocabulary) leave a running request alone.
    bool isOwnAbortRunning() const;
    // Sorts the outcome that just arrived (see RecognizerRequest::Outcome) and ends the request
    // when the outcome is dropped.
    RecognizerRequest::Outcome takeOutcome();
    // Ends an aborted request once its outcome and the confirmations of every abort that ends it
    // have come, so that the service is free for the next start when the host hears aborted().
    void endAbortedRequest();
    // The one exit of a request: every ending passes here and is told to the host in the
    // documented order (see RecognizerRequest).
    void endRequest(const RecognizerRequest::End& end);

    // On the heap: a recognizer deleted from a slot that the machine's own step called leaves the
    // machine to end that step and go later, instead of destroying it under its feet.
    QStateMachine* const machine;
    QString appNamesFile;
    QString mediaDeviceNamesFile;
    QString playlistsFile;
    QString thirdPartyKeywordsFile;
    bool thirdPartyRecording = false;
    // The running request's bookkeeping: ownership, abort and abandonment.
    RecognizerRequest request;
    // State writes under way (see setState()).
    int stateWrites = 0;
    // The language this recognizer asked the server for and whose outcome is still to come.
    Language requestedLanguage = Language_None;

signals:
    // Lead the state machine where the service's signals do not: an abort that ends the running
    // request (also when another abort already held the service's Aborting flag, so that no flag
    // change announced it); the end of an aborted request, before the host hears of it (so that
    // its slot finds the recognizer Idle, whichever of its connection and the machine's came
    // first); and a request that already runs when the machine gets back to Ready.
    void abortRequested();
    void requestEnded();
    void requestStarted();
    // The running request's outcome was dropped as nobody's (its requester was deleted): the
    // recognizer, which followed it, is Idle again without reporting it.
    void outcomeDropped();

private:
    // Writes a dynamic slot's static vocabulary file and registers it; keeps `storedPath` in
    // step with what the server was asked to load.
    void updateStaticSlotVocabulary(const QString& writtenPath, StaticVocabularyType type, bool unload,
                                    QString& storedPath);

    QPointer<NluServiceManager> service;
};
