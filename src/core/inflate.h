#pragma once

/// \file
/// \brief Streaming zlib and gzip decompression.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <memory>

class QIODevice;
class InflatePrivate;

/// Decompresses a zlib or gzip stream (detected from its header) that arrives in chunks, and
/// writes the output to a device as it becomes available, in writes of at most 16384 bytes.
/// The device is not owned; it is never opened, closed or seeked here.
/// Owned by its caller; not shared between threads (one stream, one thread).
/// \ingroup kov_core
class KOVCORE_EXPORT Inflate
{
public:
    /// Prepares a stream that writes to `device`, which must outlive this object. A set-up failure
    /// shows as isOk() false.
    explicit Inflate(QIODevice& device);
    /// Releases the decompressor; the device is left as it is.
    ~Inflate();

    /// Decompresses one chunk. Does nothing once the stream has failed or ended; input after the
    /// end of the compressed stream is ignored.
    void addData(const char* data, std::size_t size);
    /// Decompresses one chunk, as addData().
    Inflate& operator<<(const QByteArray& data);

    /// False once set-up, decompression (corrupt data) or a write to the device has failed.
    bool isOk() const;
    /// True once the end of the compressed stream has been reached. A stream that is still ok but
    /// not finished after its last chunk was truncated.
    bool isFinished() const;

private:
    Q_DISABLE_COPY(Inflate)

    friend class InflatePrivate;
    std::unique_ptr<InflatePrivate> const d;
};
