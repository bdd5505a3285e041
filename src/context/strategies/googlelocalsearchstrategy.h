#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/remoteproviderstrategy.h"

#include <QByteArray>
#include <QList>

#include <memory>

class GoogleLocalSearchStrategyPrivate;
class QDomDocument;

/// Online point-of-interest search by speech.
///
/// The recording named in slot gen::RECOG_SLOT_Main_RecordedFile_KOV of an intent
/// gen::INTENT_Nav_POI_OnlineSearch_Slot with one hint is Speex-encoded and sent to the speech-to-text service
/// (meta information, upload, result poll); the word list of its XML answer becomes slot
/// gen::RECOG_SLOT_Main_SearchString_KOV of that hint.
///
/// Cookies the service sets are kept across searches and sent with later uploads and polls, in a
/// store bounded as browsers bound theirs: at most MaximumCookies, the least recently set dropped
/// first; a cookie whose name and value together are longer than MaximumCookieSize bytes is
/// refused; a cookie whose Max-Age or Expires has passed is dropped (a reply that sets one deletes
/// the stored cookie of that name). Every reply wait lasts at most replyTimeout() ms (15000 by
/// default).
///
/// Created and owned by the ContextManager, in the manager's thread; run() executes in the
/// manager's worker.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT GoogleLocalSearchStrategy final : public RemoteProviderStrategy
{
    Q_OBJECT

public:
    /// Creates the strategy and asks the service registry for the offboard services.
    GoogleLocalSearchStrategy();
    /// Disconnects from the offboard services.
    ~GoogleLocalSearchStrategy() override;

    using AbstractStrategy::run;
    /// Fills slot gen::RECOG_SLOT_Main_SearchString_KOV of the one hint of intent
    /// gen::INTENT_Nav_POI_OnlineSearch_Slot with the words the service recognised in the recording named by slot
    /// gen::RECOG_SLOT_Main_RecordedFile_KOV; false for other intents or hint counts.
    ///
    /// Slot gen::RECOG_SLOT_Main_SearchString_KOV is emptied first. False, logged as a warning, when the
    /// recording is missing or cannot be encoded, no language is set, the service is not ready, a request fails
    /// (the poll is tried three times) or the answer holds no word list, and false when the run is aborted. The
    /// encoded recording is written to "/dev/shmem/encoded.spx" (under KOV_PLATFORM_ROOT when set). The
    /// connection is closed at the end.
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    /// How long each reply is waited for, in ms (15000 by default).
    int replyTimeout() const;
    /// Sets how long each reply is waited for, in ms; read at every wait. Any thread.
    void setReplyTimeout(int msecs);

    /// The most cookies kept; beyond it the least recently set are dropped (logged at debug level).
    static constexpr int MaximumCookies = 50;
    /// The longest name and value of a cookie together, in bytes; a longer cookie is refused with a
    /// warning.
    static constexpr int MaximumCookieSize = 4096;

    /// The cookie lines kept from the service's replies and not yet expired, in name order. Read it
    /// while no run is in progress.
    QList<QByteArray> cookies() const;

    /// The search text of a reply document: the words of the first "wl" below the one "result"
    /// element, joined by their spacing attributes; empty (with a warning) when the structure is
    /// not as expected.
    static QString extractWordList(const QDomDocument& document);

    /// The deepest element nesting of a reply that is parsed.
    ///
    /// Real replies nest a handful of elements; the DOM parser recurses once per level on the
    /// worker's stack, so deeper replies are refused before it sees them.
    static constexpr int MaximumReplyDepth = 256;

    /// Fills `document` from a reply body; false (with a warning) when the body is not well-formed
    /// or nests elements deeper than MaximumReplyDepth.
    static bool setReplyContent(QDomDocument& document, const QByteArray& body);

    /// The name a cookie line sets: the text of its name-value pair (up to the first ";") before
    /// the first "=", trimmed; empty when it names none (the line is then ignored).
    static QByteArray cookieName(const QByteArray& line);

protected:
    /// Asks the offboard services for the request URL of `application` once; it is kept for later
    /// connections.
    void createRequestUrl(int application) override;

private:
    /// Takes the offboard services registered now (or none) and follows their destruction. Called
    /// by the service registry, queued in the strategy's thread, for the services present at
    /// construction and for each one registered later.
    void subscribeToOffboardServices();
    /// Forgets the offboard services and disconnects from them.
    void unsubscribeFromOffboardServices();

private:
    bool processValue(RecognizerIntent& intent);
    bool isBackendReady();
    bool sendMetaInformation();
    bool uploadSpeexData();
    bool pollResults();
    bool sendAndWait(HttpData& request, bool allowNoContent);
    // Reads one reply and judges its status; merges its cookies and keeps it on success.
    bool waitForReply(int msecs, bool allowNoContent);

    friend class GoogleLocalSearchStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    GoogleLocalSearchStrategyPrivate* const d;
};
