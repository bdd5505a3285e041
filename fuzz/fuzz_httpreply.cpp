// HTTP reply reader on any bytes: the reply fed whole, fed in pieces whose sizes come from the
// input, and parsed again from the start after every piece must all read the same message;
// with a small size limit nothing larger than the limit may be kept. Requests are read too.
#include "fuzzsupport.h"

#include "services/http/httpdata.h"
#include "services/http/httpreplyreader.h"

namespace {

void sameMessage(const HttpData& a, const HttpData& b)
{
    KOV_FUZZ_CHECK(a.isComplete() == b.isComplete());
    KOV_FUZZ_CHECK(a.isHeaderComplete() == b.isHeaderComplete());
    KOV_FUZZ_CHECK(a.hasError() == b.hasError());
    if (a.hasError())
        return;
    KOV_FUZZ_CHECK(a.statusCode() == b.statusCode());
    KOV_FUZZ_CHECK(a.body() == b.body());
    if (a.isHeaderComplete()) {
        KOV_FUZZ_CHECK(a.headers() == b.headers());
        KOV_FUZZ_CHECK(a.cookies() == b.cookies());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool quiet = (KovFuzz::quietQt(), true);
    Q_UNUSED(quiet);
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const QByteArray raw(reinterpret_cast<const char*>(data + 1), int(size - 1));

    HttpReplyReader whole;
    whole.feed(raw);
    const HttpData wholeData = whole.httpData();
    sameMessage(wholeData, HttpData::fromRawData(raw));

    // Pieces of 1 to 16 bytes, the sizes cycling through the input's own bytes.
    HttpReplyReader pieces;
    int pos = 0;
    int step = 0;
    while (pos < raw.size()) {
        const int length = 1 + (uchar(raw.at(step++ % raw.size())) ^ control) % 16;
        pieces.feed(raw.mid(pos, length));
        pos += length;
        if (pos < raw.size() && (control & 0x80)) {
            // The reparse-everything way agrees on every prefix.
            sameMessage(pieces.httpData(), HttpData::fromRawData(raw.left(pos)));
        }
    }
    sameMessage(wholeData, pieces.httpData());

    HttpReplyReader ended = whole;
    ended.finish();
    KOV_FUZZ_CHECK(ended.state() == HttpReplyReader::Complete || ended.state() == HttpReplyReader::Failed);
    sameMessage(ended.httpData(), HttpData::fromRawData(raw, false, true));

    const qint64 limit = 16 + qint64(control & 0x3f) * 8;
    HttpReplyReader small(HttpReplyReader::Reply, limit);
    for (pos = 0; pos < raw.size(); pos += 7)
        small.feed(raw.mid(pos, 7));
    KOV_FUZZ_CHECK(small.httpData().body().size() <= limit);

    const HttpData request = HttpData::fromRawData(raw, true);
    if (request.isComplete())
        KOV_FUZZ_CHECK(request.method() != HttpMethod::Invalid);
    return 0;
}
