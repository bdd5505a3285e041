// Streaming inflate into a memory device against zlib's own inflate loop into a memory buffer.
#include "benchsupport.h"

#include "core/inflate.h"

#include <QBuffer>
#include <QByteArray>
#include <QRandomGenerator>

#include <zlib.h>

#include <memory>

namespace {

constexpr int PlainSize = 32 * 1024 * 1024;
constexpr int InputChunk = 64 * 1024; // as the data arrives from a socket or file

// Text-like data: words drawn from a small vocabulary compress about as well as vocabulary files.
const QByteArray& plain()
{
    static const QByteArray data = [] {
        static const char* const words[] = {"Hauptstrasse ", "Bahnhofstrasse ", "Anna ", "Mobil ",
                                            "Radio ", "Berlin ", "12;", "\"x\";", "\n",
                                            "Dorfplatz ", "Musik ", "Album ", "Titel "};
        QRandomGenerator random(42);
        QByteArray text;
        text.reserve(PlainSize + 64);
        while (text.size() < PlainSize)
            text += words[random.bounded(int(sizeof words / sizeof *words))];
        text.truncate(PlainSize);
        return text;
    }();
    return data;
}

const QByteArray& compressed()
{
    static const QByteArray data = [] {
        uLongf size = compressBound(uLong(plain().size()));
        QByteArray out(int(size), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(plain().constData()), uLong(plain().size()), 6);
        out.resize(int(size));
        return out;
    }();
    return data;
}

bool inflateOurs(const QByteArray& input, QByteArray& output)
{
    output.resize(0);
    QBuffer buffer(&output);
    buffer.open(QIODevice::WriteOnly);
    Inflate inflate(buffer);
    for (int offset = 0; offset < input.size(); offset += InputChunk)
        inflate.addData(input.constData() + offset, std::size_t(qMin(InputChunk, input.size() - offset)));
    return inflate.isFinished() && output.size() == PlainSize;
}

// The loop of zlib's own example: 16 KB of output at a time, appended to the buffer.
bool inflatePlain(const QByteArray& input, QByteArray& output)
{
    unsigned char chunk[16384];
    output.resize(0);
    z_stream stream{};
    inflateInit2(&stream, 47);
    int result = Z_OK;
    for (int offset = 0; offset < input.size() && result != Z_STREAM_END; offset += InputChunk) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData())) + offset;
        stream.avail_in = uInt(qMin(InputChunk, input.size() - offset));
        do {
            stream.next_out = chunk;
            stream.avail_out = sizeof chunk;
            result = inflate(&stream, Z_NO_FLUSH);
            output.append(reinterpret_cast<const char*>(chunk), int(sizeof chunk - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && output.size() == PlainSize;
}

template <bool (*job)(const QByteArray&, QByteArray&)>
void side(benchmark::State& state)
{
    const QByteArray& input = compressed();
    QByteArray output;
    output.reserve(PlainSize);
    for (auto _ : state) {
        if (!job(input, output))
            state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(state.iterations() * PlainSize);
}

template <bool (*job)(const QByteArray&, QByteArray&)>
KovBench::Turn turn()
{
    auto output = std::make_shared<QByteArray>();
    output->reserve(PlainSize);
    return KovBench::Turn{[output] { return job(compressed(), *output); }, {}, {}};
}

const bool registered = [] {
    // A tight target on a job of about a second: eleven single runs a side, shuffled together,
    // so that both fastest runs come from the machine's quiet moments (of five, one quiet run of
    // the baseline's judged the row).
    KovBench::registerLongPair("inflate_32MB_text", 1.1, side<inflateOurs>, side<inflatePlain>, 11);
    // Both sides inflate memory into memory in the benchmark's thread and wait for nothing, so the
    // thread's processor time is the job's cost; on a loaded machine the wall clock of this
    // memory-bound job was three to four times it, and its ratio a draw of the scheduler's.
    KovBench::judgeByProcessorTime("inflate_32MB_text");
    // Both sides execute the same instructions (callgrind: 1.283 G each for two runs), yet the
    // fastest processor times of runs minutes apart differed by a fifth while other benchmarks
    // shared the caches: the row is judged by runs in turns, which share their neighbours.
    KovBench::timeInTurns("inflate_32MB_text", turn<inflateOurs>, turn<inflatePlain>, 7, 4);
    return true;
}();

} // namespace
