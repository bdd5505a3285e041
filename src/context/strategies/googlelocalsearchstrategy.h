#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/remoteproviderstrategy.h"

#include <QByteArray>
#include <QList>

#include <memory>

class GoogleLocalSearchStrategyPrivate;
class QDomDocument;

// Online point-of-interest search by speech: the recording named in slot 8312 of an intent 4622
// with one hint is Speex-encoded and sent to the speech-to-text service (meta information,
// upload, result poll); the word list of its XML answer becomes slot 8313 of that hint.
//
// Cookies the service sets are kept across searches and sent with later uploads and polls, in a
// store bounded as browsers bound theirs: at most MaximumCookies, the least recently set dropped
// first; a cookie whose name and value together are longer than MaximumCookieSize bytes is
// refused; a cookie whose Max-Age or Expires has passed is dropped (a reply that sets one deletes
// the stored cookie of that name).
// Every reply wait lasts at most replyTimeout() ms (15000 by default).
class KOVCONTEXT_EXPORT GoogleLocalSearchStrategy : public RemoteProviderStrategy
{
    Q_OBJECT

public:
    GoogleLocalSearchStrategy();
    ~GoogleLocalSearchStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    int replyTimeout() const;
    void setReplyTimeout(int msecs);

    static constexpr int MaximumCookies = 50;
    static constexpr int MaximumCookieSize = 4096;

    // The cookie lines kept from the service's replies and not yet expired, in name order.
    QList<QByteArray> cookies() const;

    // The search text of a reply document: the words of the first "wl" below the one "result"
    // element, joined by their spacing attributes; empty (with a warning) when the structure
    // is not as expected.
    static QString extractWordList(const QDomDocument& document);

    // Real replies nest a handful of elements; the DOM parser recurses once per level on the
    // worker's stack, so deeper replies are refused before it sees them.
    static constexpr int MaximumReplyDepth = 256;

    // Fills `document` from a reply body; false (with a warning) when the body is not
    // well-formed or nests elements deeper than MaximumReplyDepth.
    static bool setReplyContent(QDomDocument& document, const QByteArray& body);

    // The name a cookie line sets: the text of its name-value pair (up to the first ";") before
    // the first "=", trimmed; empty when it names none (the line is then ignored).
    static QByteArray cookieName(const QByteArray& line);

protected:
    void createRequestUrl(int application) override;

public Q_SLOTS:
    void subscribeToOffboardServices();
    void unsubscribeFromOffboardServices();
    void checkSocketError(QAbstractSocket::SocketError error);
    void stateChanged(QAbstractSocket::SocketState state);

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
    std::unique_ptr<GoogleLocalSearchStrategyPrivate> const d;
};
