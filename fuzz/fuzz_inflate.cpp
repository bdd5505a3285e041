// Streaming inflate on any bytes, fed in chunks whose sizes come from the input, compared with
// zlib's own inflate of the whole input in one call.
#include "fuzzsupport.h"

#include "core/inflate.h"

#include <QBuffer>

#include <zlib.h>

namespace {

struct Reference
{
    QByteArray output;
    bool ok = true;
    bool finished = false;
};

Reference referenceInflate(const uint8_t* data, std::size_t size)
{
    Reference result;
    z_stream stream{};
    if (inflateInit2(&stream, 47) != Z_OK) {
        result.ok = false;
        return result;
    }
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    unsigned char chunk[16384];
    for (;;) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        const int code = inflate(&stream, Z_NO_FLUSH);
        result.output.append(reinterpret_cast<const char*>(chunk), int(sizeof chunk - stream.avail_out));
        if (code == Z_STREAM_END) {
            result.finished = true;
            break;
        }
        if (code == Z_BUF_ERROR || (code == Z_OK && stream.avail_out != 0))
            break; // all input used, stream not finished
        if (code != Z_OK) {
            result.ok = false;
            break;
        }
    }
    inflateEnd(&stream);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the chunk size, so that stream states across chunk ends are reached.
    const std::size_t chunk = std::size_t(data[0]) + 1;
    ++data;
    --size;

    QByteArray output;
    QBuffer buffer(&output);
    buffer.open(QIODevice::WriteOnly);
    Inflate inflate(buffer);
    for (std::size_t offset = 0; offset < size; offset += chunk)
        inflate.addData(reinterpret_cast<const char*>(data) + offset, qMin(chunk, size - offset));

    const Reference reference = referenceInflate(data, size);
    KOV_FUZZ_CHECK(inflate.isOk() == reference.ok);
    KOV_FUZZ_CHECK(inflate.isFinished() == reference.finished);
    // A failed stream may have written less than zlib got to before noticing; never more.
    if (reference.ok)
        KOV_FUZZ_CHECK(output == reference.output);
    else
        KOV_FUZZ_CHECK(reference.output.startsWith(output));
    return 0;
}
