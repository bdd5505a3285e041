#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/remoteproviderstrategy.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <memory>

class ThirdPartyStrategyPrivate;

/// Hands a spoken request that starts with a keyword to an external dialog provider.
///
/// Intent gen::INTENT_Gen_ThirdParty_Keyword (the keyword, slot gen::RECOG_SLOT_Gen_Keyword) opens a dialog;
/// intent gen::INTENT_Gen_ThirdParty_Subdialog with one hint sends the follow-up recording named in slot
/// gen::RECOG_SLOT_Gen_Payload, Speex-encoded. Each answer is a multipart reply with exactly one JSON "Payload"
/// part and one or more "AudioData" parts: the audio is saved under names we choose in a folder of our own
/// (audioFolder()), the payload goes into slot gen::RECOG_SLOT_Gen_Payload and the JSON list of saved files into
/// slot gen::RECOG_SLOT_Gen_FileNames.
///
/// The provider's file names are never used as paths. A recording is deleted after encoding only
/// when it is the recognizer's own recording file. Reply waits: firstDialogTimeout() (15000 ms) and
/// continuationTimeout() (30000 ms).
///
/// Created and owned by the ContextManager, in the manager's thread; run() executes in the
/// manager's worker.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT ThirdPartyStrategy final : public RemoteProviderStrategy
{
    Q_OBJECT

public:
    /// The two kinds of request of a keyword dialog.
    enum DialogMode { FirstDialog = 0, DialogContinuation = 1 };
    /// \var ThirdPartyStrategy::FirstDialog
    /// Opens a dialog for a keyword (intent gen::INTENT_Gen_ThirdParty_Keyword).
    /// \var ThirdPartyStrategy::DialogContinuation
    /// Sends a follow-up recording of an open dialog (intent gen::INTENT_Gen_ThirdParty_Subdialog).

    /// Creates the strategy and asks the service registry for the offboard services.
    ThirdPartyStrategy();
    /// Disconnects from the offboard services.
    ~ThirdPartyStrategy() override;

    /// Sets the session id sent with each first-dialog request; kept until replaced.
    ///
    /// Called by the host while the manager is not processing. A request whose id or keyword holds
    /// a line break is refused with a warning.
    void setSessionId(const QByteArray& id);

    ContextManager::StrategyType id() const override;
    using AbstractStrategy::run;
    /// Opens a dialog for intent gen::INTENT_Gen_ThirdParty_Keyword's keyword (lower-cased) or sends the
    /// follow-up recording of intent gen::INTENT_Gen_ThirdParty_Subdialog; false for other intents.
    ///
    /// On an answer, slot gen::RECOG_SLOT_Gen_Payload of the keyword's hint (or of the one hint) gets the JSON
    /// payload and slot gen::RECOG_SLOT_Gen_FileNames the JSON list of saved audio files, the payload is also
    /// written to payloadFilePath(), and the files of the previous answer are removed. False, logged as a
    /// warning, when the keyword or recording is missing, the provider is not active or not reachable, the
    /// request cannot be sent, or no valid answer arrives in time; false when the run is aborted. The connection
    /// is closed at the end.
    bool run(RecognizerIntent& intent) override;

    /// How long the answer to a first-dialog request is waited for, in ms (15000 by default).
    int firstDialogTimeout() const;
    /// How long the answer to a follow-up recording is waited for, in ms (30000 by default).
    int continuationTimeout() const;
    /// Sets both answer waits, in ms; read at every wait. Any thread.
    void setTimeouts(int firstDialogMsecs, int continuationMsecs);

    /// Where the audio parts of an answer are saved: "/dev/shmem/thirdparty" (under
    /// KOV_PLATFORM_ROOT when set). Made on first need, for this process's user only; a link or a
    /// file there is refused with a warning.
    static QString audioFolder();
    /// The file the payload of the last answer is written to: "/dev/shmem/payload.json" (under
    /// KOV_PLATFORM_ROOT when set).
    static QString payloadFilePath();

protected:
    /// Asks the offboard services for the request URL of `application` when it is the third-party
    /// keyword or dialog application; kept for later connections.
    void createRequestUrl(int application) override;

private:
    /// Takes the offboard services registered now (or none) and follows their destruction. Called
    /// by the service registry, queued in the strategy's thread, for the services present at
    /// construction and for each one registered later.
    void subscribeToOffboardServices();
    /// Forgets the offboard services and disconnects from them.
    void unsubscribeFromOffboardServices();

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
    // The one private object, which the base owns, as this class's own type.
    ThirdPartyStrategyPrivate* const d;
};
