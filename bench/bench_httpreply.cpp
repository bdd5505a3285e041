// A 4 MB reply arriving from a local server in 1 KB segments: read slice by slice into the
// incremental reply reader, against collecting the same bytes whole and parsing them once.
#include "benchsupport.h"

#include "httptestserver.h"

#include "services/http/httpbackendclient.h"
#include "services/http/httpreplyreader.h"

#include <memory>

namespace {

constexpr int BodySize = 4 * 1024 * 1024;
constexpr int Segment = 1024;

// Shared by both sides, so each meets the same server, the same prepared reply and the same
// client.
struct Setup
{
    Setup()
    {
        QByteArray body(BodySize, Qt::Uninitialized);
        for (int i = 0; i < BodySize; ++i)
            body[i] = char('a' + i % 26);
        reply = HttpTestServer::Reply(200).header("Content-Type", "application/octet-stream").body(body).inSegments(Segment, 0);
        // Counts the status line and headers as well as the body, so the baseline can tell from
        // the length alone when the reply is whole.
        rawSize = reply.rawBytes().size();
        client = std::make_unique<HttpBackendClient>(QStringLiteral("127.0.0.1"), server.port());
        client->disableReplyProcessing();
    }

    // Queues one reply for each request, ahead of sending it; false if the client can't connect or
    // send.
    bool send()
    {
        server.enqueue(reply);
        return client->reconnectIfNeeded()
            && client->sendRequest(client->createHttpRequest(HttpMethod::Post, server.url()));
    }

    // Declared before the client, which takes its port from it and is destroyed first.
    HttpTestServer server;
    HttpTestServer::Reply reply;
    int rawSize = 0;
    std::unique_ptr<HttpBackendClient> client;
};

Setup& setup()
{
    // Built on the first call, which both sides make before their timed loop.
    static Setup instance;
    return instance;
}

void ours(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        if (!s.send())
            state.SkipWithError("request not sent");
        HttpReplyReader reader;
        // Also ends when a wait of 500 ms brings nothing; the check below then reports the
        // incomplete reply.
        while (!reader.isComplete() && !reader.hasFailed() && s.client->waitForReadyRead(500))
            reader.feed(s.client->read());
        if (!reader.isComplete() || reader.httpData().body().size() != BodySize)
            state.SkipWithError("reply not read");
    }
    state.SetBytesProcessed(state.iterations() * BodySize);
}

void baseline(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        if (!s.send())
            state.SkipWithError("request not sent");
        QByteArray raw;
        // One allocation up front, so appending some 4096 slices doesn't regrow the array.
        raw.reserve(s.rawSize);
        while (raw.size() < s.rawSize && s.client->waitForReadyRead(500))
            raw += s.client->read();
        const HttpData reply = HttpData::fromRawData(raw);
        if (!reply.isComplete() || reply.body().size() != BodySize)
            state.SkipWithError("reply not read");
    }
    // Body bytes only, as on the other side, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * BodySize);
}

const bool registered = [] {
    KovBench::registerPair("http_reply_4MB_in_1KB_segments", 1.5, ours, baseline);
    return true;
}();

} // namespace
