#pragma once

#include "speech/kovspeech_export.h"
#include "speech/private/recognizer_p.h"
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/recognizerresult.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStateMachine>

class NluServiceManager;

// The speech-server back end of the recognizer. Derives the recognizer state from the speech
// service with a state machine, chooses the request a start sends, and turns the server's
// outcomes into results.
class KOVSPEECH_EXPORT RecognizerNluPrivate : public QObject, public RecognizerPrivate
{
    Q_OBJECT
    Q_PROPERTY(Recognizer::State state READ currentState WRITE setState)

public:
    RecognizerNluPrivate();
    ~RecognizerNluPrivate() override;

    void initialize() override;
    void start(const QString& inputFilePath) override;
    void startWithPrompt(const QString& text, const PromptMode& mode, bool bargeIn) override;
    void abort() override;
    void stop() override;
    void setLanguage(Language language) override;
    void setDictationLanguage(Language language) override;
    void activateDynamicSlot(quint16 intentId, const QList<Recognizer::DynamicSlot>& slotList) override;
    void loadThirdPartyKeywords(const QString& filePath) override;
    void setOffboardUserId(const QByteArray& userId) override;
    void setMediaFilter(const QHash<Recognizer::MediaFilterType, QList<quint32> >& filters) override;
    void setNavigationFullwordFilter(const QHash<quint16, QByteArray>& filters) override;
    void setNavigationOneShotFilter(const QByteArray& provinceId, const QByteArray& cityId) override;
    void writePersistentData() override;

    Recognizer::State currentState() const { return state; }

    void startRecognition(const QString& text, const PromptMode& mode, bool bargeIn);
    void notifyAborted(NluStatus status, NluType kind);
    void updateLanguage(NluStatus status);
    void initializeStateMachine();
    void initializeAvailableLanguages();

    // The server's outcomes.
    void parseRecognitionResults(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void createRecordingResult(NluStatus status, const QByteArray& data);
    static RecognizerResult parseRecognizerResults(const QByteArray& json);
    static bool parseIntent(const QJsonObject& object, RecognizerIntent& intent);
    static bool parseHint(const QJsonObject& object, RecognizerHint& hint);

    // Whether the abort the service reports as running ends this recognizer's activity: one it
    // asked for, or the service's general abort. Only then does the recognizer enter Aborting and
    // drop the outcome. Other users' aborts (phonetization, navigation vocabulary) leave a
    // running recognition alone.
    bool isOwnAbortRunning() const;
    // Whether an outcome that just arrived belongs to an aborted activity and is dropped; emits
    // the aborted() that waited for it.
    bool takeAbortedOutcome();

    QStateMachine machine;
    QString appNamesFile;
    QString mediaDeviceNamesFile;
    QString playlistsFile;
    QString thirdPartyKeywordsFile;
    bool thirdPartyRecording = false;
    bool ownAbortRequested = false;
    // The abort was confirmed while the aborted activity's end was still to come.
    bool abortedOutcomeDue = false;

private:
    // Writes a dynamic slot's static vocabulary file and registers it; keeps `storedPath` in
    // step with what the server was asked to load.
    void updateStaticSlotVocabulary(const QString& writtenPath, StaticVocabularyType type, bool unload,
                                    QString& storedPath, quint16 intentId);

    QPointer<NluServiceManager> service;
};
