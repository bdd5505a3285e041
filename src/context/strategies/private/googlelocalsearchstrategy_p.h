#pragma once

#include "context/strategies/googlelocalsearchstrategy.h"

#include "services/http/httpdata.h"
#include "services/speex/speexcodec.h"

#include <QString>

#include <atomic>

class GoogleLocalSearchStrategyPrivate
{
public:
    explicit GoogleLocalSearchStrategyPrivate(GoogleLocalSearchStrategy* strategy);

    static GoogleLocalSearchStrategyPrivate* get(const GoogleLocalSearchStrategy* strategy)
    {
        return strategy->d.get();
    }

    // The request URL with its query: the pairs in the service's order, values percent-encoded.
    QString sttRequestUrl(int packetIndex, bool lastPacket, bool getResult) const;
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
