#pragma once

#include "context/strategies/googlelocalsearchstrategy.h"

#include "services/http/httpdata.h"
#include "services/speex/speexcodec.h"

#include <QMutexLocker>
#include <QString>

#include <atomic>

class HttpBackendClient;
class OffboardServices;

class GoogleLocalSearchStrategyPrivate
{
public:
    explicit GoogleLocalSearchStrategyPrivate(GoogleLocalSearchStrategy* strategy);

    static GoogleLocalSearchStrategyPrivate* get(const GoogleLocalSearchStrategy* strategy)
    {
        return strategy->d.get();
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
        QMutexLocker locker;
    };

    // The request URL with its query: the pairs in the service's order, values percent-encoded.
    QString sttRequestUrl(int packetIndex, bool lastPacket, bool getResult) const;
    // A request of the service with its content headers; the caller adds body and cookies.
    HttpData sttRequest(HttpBackendClient* client, const QString& url, const QByteArray& contentType,
                        const QByteArray& contentLength) const;
    void mergeCookies(const QList<QByteArray>& replyCookies);
    static QString encodedFilePath();

    GoogleLocalSearchStrategy* const q;
    SpeexCodec::EncoderConfig encoderConfig;
    QString sessionId;
    QList<QByteArray> cookies;
    HttpData lastReply;
    QString requestUrl;
    std::atomic<int> replyTimeout{15000};
};
