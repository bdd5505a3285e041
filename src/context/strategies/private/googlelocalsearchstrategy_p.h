#pragma once

#include "context/strategies/private/remoteproviderstrategy_p.h"

#include "context/strategies/googlelocalsearchstrategy.h"

#include "services/http/httpdata.h"
#include "services/speex/speexcodec.h"

#include <QDateTime>
#include <QMap>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <mutex>

class HttpBackendClient;
class OffboardServices;

class GoogleLocalSearchStrategyPrivate : public RemoteProviderStrategyPrivate
{
public:
    explicit GoogleLocalSearchStrategyPrivate(GoogleLocalSearchStrategy* strategy);

    static GoogleLocalSearchStrategyPrivate* get(const GoogleLocalSearchStrategy* strategy)
    {
        return strategy->d;
    }

    // What every request needs: the connection and the offboard services, with their HTTP client
    // lock held from building the request until its reply has been judged. `client` is null, and
    // nothing locked, when either is missing.
    class RequestLock
    {
    public:
        RequestLock(HttpBackendClient* connection, OffboardServices* services);

        HttpBackendClient* const client;

    private:
        Q_DISABLE_COPY(RequestLock)
        std::unique_lock<QRecursiveMutex> locker; // owns no mutex when `client` is null
    };

    // The request URL with its query: the pairs in the service's order, values percent-encoded.
    QString sttRequestUrl(int packetIndex, bool lastPacket, bool getResult) const;
    // A request of the service with its content headers; the caller adds body and cookies.
    HttpData sttRequest(HttpBackendClient* client, const QString& url, const QByteArray& contentType,
                        const QByteArray& contentLength) const;
    // One cookie the service set: its whole line, the name=value pair a request sends back, when
    // it expires (invalid: with the strategy) and when it was set, counted over all cookies set,
    // for dropping the least recently set.
    struct StoredCookie {
        QByteArray line;
        QByteArray pair;
        QDateTime expires;
        quint64 setOrder = 0;
    };
    // Takes the reply's cookie lines in order into the store, bounded as the strategy's header
    // says; `now` decides what has expired.
    void mergeCookies(const QList<QByteArray>& replyCookies, const QDateTime& now);
    // A part (the line, or the pair) of each cookie not expired at `now`, in name order (the
    // index's order).
    QList<QByteArray> unexpired(const QDateTime& now, QByteArray StoredCookie::*part) const;
    static QString encodedFilePath();

    GoogleLocalSearchStrategy* const q;
    SpeexCodec::EncoderConfig encoderConfig;
    QString sessionId;
    QMap<QByteArray, StoredCookie> cookies; // by name
    quint64 cookiesSet = 0;
    HttpData lastReply;
    QString requestUrl;
    std::atomic<int> replyTimeout{15000};
};
