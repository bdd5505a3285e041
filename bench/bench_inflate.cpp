// Streaming inflate into a memory device against zlib's own inflate loop into a memory buffer.
#include "benchsupport.h"

#include "core/inflate.h"

#include <QBuffer>
#include <QByteArray>
#include <QRandomGenerator>

#include <zlib.h>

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

void ours(benchmark::State& state)
{
    const QByteArray& input = compressed();
    QByteArray output;
    output.reserve(PlainSize);
    for (auto _ : state) {
        output.resize(0);
        QBuffer buffer(&output);
        buffer.open(QIODevice::WriteOnly);
        Inflate inflate(buffer);
        for (int offset = 0; offset < input.size(); offset += InputChunk)
            inflate.addData(input.constData() + offset,
                            std::size_t(qMin(InputChunk, input.size() - offset)));
        if (!inflate.isFinished() || output.size() != PlainSize)
            state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(state.iterations() * PlainSize);
}

// The loop of zlib's own example: 16 KB of output at a time, appended to the buffer.
void baseline(benchmark::State& state)
{
    const QByteArray& input = compressed();
    QByteArray output;
    output.reserve(PlainSize);
    unsigned char chunk[16384];
    for (auto _ : state) {
        output.resize(0);
        z_stream stream{};
        inflateInit2(&stream, 47);
        int result = Z_OK;
        for (int offset = 0; offset < input.size() && result != Z_STREAM_END;
             offset += InputChunk) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData())) + offset;
            stream.avail_in = uInt(qMin(InputChunk, input.size() - offset));
            do {
                stream.next_out = chunk;
                stream.avail_out = sizeof chunk;
                result = inflate(&stream, Z_NO_FLUSH);
                output.append(reinterpret_cast<const char*>(chunk),
                              int(sizeof chunk - stream.avail_out));
            } while (stream.avail_out == 0);
        }
        inflateEnd(&stream);
        if (result != Z_STREAM_END || output.size() != PlainSize)
            state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(state.iterations() * PlainSize);
}

const bool registered = [] {
    // A tight target on a job of about a second: eleven single runs a side, shuffled together,
    // so that both fastest runs come from the machine's quiet moments (of five, one quiet run of
    // the baseline's judged the row).
    KovBench::registerLongPair("inflate_32MB_text", 1.1, ours, baseline, 11);
    // Both sides inflate memory into memory in the benchmark's thread and wait for nothing, so the
    // thread's processor time is the job's cost; on a loaded machine the wall clock of this
    // memory-bound job was three to four times it, and its ratio a draw of the scheduler's.
    KovBench::judgeByProcessorTime("inflate_32MB_text");
    return true;
}();

} // namespace
