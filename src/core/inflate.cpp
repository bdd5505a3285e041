#include "core/inflate.h"
#include "core/private/logging_p.h"

#include <QDebug>
#include <QIODevice>

#include <algorithm>
#include <climits>
#include <cstring>
#include <zlib.h>

namespace {
constexpr int ChunkSize = 16384;
// 32 KB window, zlib or gzip header detected automatically.
constexpr int WindowBits = 47;
} // namespace

// Only this file needs the zlib state, so the private class has no header of its own.
class InflatePrivate
{
public:
    explicit InflatePrivate(QIODevice& target) : device(target) { std::memset(&stream, 0, sizeof stream); }

    z_stream stream;
    QIODevice& device;
    bool initialized = false;
    bool ok = true;
    bool finished = false;
};

Inflate::Inflate(QIODevice& device) : d(new InflatePrivate(device))
{
    d->stream.zalloc = Z_NULL;
    d->stream.zfree = Z_NULL;
    d->stream.opaque = Z_NULL;
    d->stream.next_in = Z_NULL;
    d->stream.avail_in = 0;
    if (inflateInit2(&d->stream, WindowBits) != Z_OK) {
        qCWarning(lcKovCore) << "Inflate::Inflate(QIODevice&)" << "Failed to initialize inflate algorithm";
        return;
    }
    d->initialized = true;
}

Inflate::~Inflate()
{
    if (d->initialized)
        inflateEnd(&d->stream);
}

bool Inflate::isOk() const
{
    return d->initialized && d->ok;
}

bool Inflate::isFinished() const
{
    return d->finished;
}

Inflate& Inflate::operator<<(const QByteArray& data)
{
    addData(data.constData(), std::size_t(data.size()));
    return *this;
}

void Inflate::addData(const char* data, std::size_t size)
{
    if (!d->initialized || !d->ok || size == 0 || d->finished)
        return;

    z_stream& stream = d->stream;
    char buffer[ChunkSize];
    while (size > 0) {
        // zlib counts input in uInt; feed larger chunks in parts.
        const uInt part = uInt(std::min<std::size_t>(size, UINT_MAX));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = part;
        data += part;
        size -= part;

        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = ChunkSize;
            const int result = inflate(&stream, Z_NO_FLUSH);
            switch (result) {
            case Z_MEM_ERROR:
            case Z_DATA_ERROR:
            case Z_STREAM_ERROR:
            case Z_NEED_DICT:
                qCWarning(lcKovCore) << "void Inflate::addData(const char*, std::size_t)"
                           << "inflate() failed with result code" << result;
                d->ok = false;
                return;
            case Z_BUF_ERROR: // no progress possible; not an error
            case Z_OK:
                break;
            case Z_STREAM_END:
                d->finished = true;
                break;
            default:
                if (result < 0) {
                    // Any other error code of zlib is a failure too: what follows would not fit.
                    qCWarning(lcKovCore) << "void Inflate::addData(const char*, std::size_t)"
                                         << "inflate() failed with unexpected result code" << result;
                    d->ok = false;
                    return;
                }
                break;
            }

            const qint64 produced = ChunkSize - qint64(stream.avail_out);
            if (produced > 0) {
                const qint64 written = d->device.write(buffer, produced);
                if (written != produced) {
                    // Later output would no longer fit to what the device holds.
                    qCWarning(lcKovCore) << Q_FUNC_INFO << "Writing inflated data failed:"
                               << d->device.errorString();
                    d->ok = false;
                    return;
                }
            }
            // Input after the end of the compressed stream is ignored.
            if (d->finished)
                return;
        } while (stream.avail_out == 0);
    }
}
