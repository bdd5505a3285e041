#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/remoteproviderstrategy.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <memory>

class ThirdPartyStrategyPrivate;

// Hands a spoken request that starts with a keyword to an external dialog provider.
//
// Intent 4910 (the keyword, slot 8433) opens a dialog; intent 4911 with one hint sends the
// follow-up recording named in slot 8435, Speex-encoded. Each answer is a multipart reply with
// exactly one JSON "Payload" part and one or more "AudioData" parts: the audio is saved under
// names we choose in a folder of our own (audioFolder()), the payload goes into slot 8435 and
// the JSON list of saved files into slot 8436.
//
// The provider's file names are never used as paths. A recording is deleted after encoding only
// when it is the recognizer's own recording file. Reply waits: firstDialogTimeout() (15000 ms)
// and continuationTimeout() (30000 ms).
class KOVCONTEXT_EXPORT ThirdPartyStrategy : public RemoteProviderStrategy
{
    Q_OBJECT

public:
    enum DialogMode { FirstDialog = 0, DialogContinuation = 1 };

    ThirdPartyStrategy();
    ~ThirdPartyStrategy() override;

    // Called by the host while the manager is not processing.
    void setSessionId(const QByteArray& id);

    ContextManager::StrategyType id() const override;
    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;

    int firstDialogTimeout() const;
    int continuationTimeout() const;
    void setTimeouts(int firstDialogMsecs, int continuationMsecs);

    // Where the audio parts of an answer are saved.
    static QString audioFolder();
    // The file the payload of the last answer is written to.
    static QString payloadFilePath();

protected:
    void createRequestUrl(int application) override;

public Q_SLOTS:
    void subscribeToOffboardServices();
    void unsubscribeFromOffboardServices();
    void checkSocketError(QAbstractSocket::SocketError error);
    void stateChanged(QAbstractSocket::SocketState state);

private:
    bool processOneshot(RecognizerIntent& intent);
    bool processSubdialog(RecognizerIntent& intent);
    bool extractCurrentKeyword(RecognizerIntent& intent);
    void prepareHeaders(DialogMode mode, QMap<QByteArray, QByteArray>& headers) const;
    bool sendFirstDialogRequest();
    bool sendSubdialogRequest(RecognizerIntent& intent);
    bool waitForDialogPayload(QList<QByteArray>& fileNames, QByteArray& payload, unsigned msecs);
    bool parseResponse(QList<QByteArray>& fileNames, QByteArray& payload, const HttpData& reply);
    QByteArray savePayloadContentToFile(const QByteArray& payload);
    bool injectFilePath(RecognizerIntent& intent, const QList<QByteArray>& fileNames, const QByteArray& payload);

    friend class ThirdPartyStrategyPrivate;
    std::unique_ptr<ThirdPartyStrategyPrivate> const d;
};
