// Decoding a 60 KB MOST payload of mixed fields with the payload stream against a hand-written
// loop of big-endian reads of the same fields.
#include "benchsupport.h"

#include "ipc/most/mostbytestream.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/senderhandle.h"

#include <QString>
#include <QtEndian>

#include <cstring>

namespace {

constexpr int PayloadBytes = 60 * 1024;

// One record: handle, 8-, 16-, 32- and 64-bit integers, a text and a short byte stream.
const QByteArray& payload()
{
    static const QByteArray bytes = [] {
        static const char* const titles[] = {"Hauptstra\xc3\x9f" "e", "Radio 1", "Track 07",
                                             "M\xc3\xbcnchen Hbf", "Playlist A"};
        QByteArray out;
        MostDataStream stream(&out);
        for (int i = 0; out.size() < PayloadBytes; ++i) {
            stream << SenderHandle(quint16(0x3000 | (i & 0xFFF)), true) << quint8(i) << quint16(i * 7)
                   << quint32(i * 100003u) << quint64(i) * 0x100000001ULL
                   << QString::fromUtf8(titles[i % 5])
                   << MostShortByteStream(QByteArray(8, char(i)));
        }
        return out;
    }();
    return bytes;
}

struct Totals
{
    quint64 sum = 0;
    int textLength = 0;
    int records = 0;
};

void ours(benchmark::State& state)
{
    const QByteArray& bytes = payload();
    for (auto _ : state) {
        Totals totals;
        MostDataStream stream(bytes);
        while (!stream.atEnd()) {
            SenderHandle handle;
            quint8 a = 0;
            quint16 b = 0;
            quint32 c = 0;
            quint64 e = 0;
            QString text;
            MostShortByteStream blob;
            stream >> handle >> a >> b >> c >> e >> text >> blob;
            totals.sum += handle.handle + a + b + c + e + quint8(blob.at(0));
            totals.textLength += text.size();
            ++totals.records;
        }
        KovBench::keep(totals);
    }
}

// The least a decoder must do: bounds-checked big-endian loads, the text's terminator search
// and UTF-8 decoding, and a copy of the byte stream.
void baseline(benchmark::State& state)
{
    const QByteArray& bytes = payload();
    for (auto _ : state) {
        Totals totals;
        const char* p = bytes.constData();
        const char* const end = p + bytes.size();
        while (p < end) {
            if (end - p < 2 + 1 + 2 + 4 + 8 + 1)
                break;
            const quint16 handle = qFromBigEndian<quint16>(p);
            const quint8 a = quint8(p[2]);
            const quint16 b = qFromBigEndian<quint16>(p + 3);
            const quint32 c = qFromBigEndian<quint32>(p + 5);
            const quint64 e = qFromBigEndian<quint64>(p + 9);
            p += 17;
            ++p; // encoding byte
            const char* zero = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
            const int length = zero ? int(zero - p) : int(end - p);
            const QString text = QString::fromUtf8(p, length);
            p += zero ? length + 1 : length;
            if (p >= end)
                break;
            const int blobLength = quint8(*p++);
            const QByteArray blob(p, qMin<int>(blobLength, int(end - p)));
            p += blob.size();
            totals.sum += handle + a + b + c + e + quint8(blob.at(0));
            totals.textLength += text.size();
            ++totals.records;
        }
        KovBench::keep(totals);
    }
}

const bool registered = [] {
    // A job of about 0.1 ms: short repetitions of both sides shuffled together (see
    // registerShortPair()). The machine runs at one of two speeds for stretches of seconds; forty
    // repetitions per side keep the share of slow ones nearly the same on both sides.
    KovBench::registerShortPair("mostdatastream_decode_60KB", 1.5, ours, baseline, 40, 0.05);
    return true;
}();

} // namespace
