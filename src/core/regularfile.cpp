#include "core/regularfile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kov {

namespace {

RegularFileStatus refuse(RegularFileStatus status, const QString& why, QString* error)
{
    if (error)
        *error = why;
    return status;
}

QString systemError(int number)
{
    return qt_error_string(number);
}

QString tooLargeText(qint64 maxSize)
{
    return QStringLiteral("it is larger than %1 bytes").arg(maxSize);
}

// Why open() or fstat() failed. EOVERFLOW is a file whose size does not fit the build's off_t (2 GB
// or more where offsets are 32-bit): it is there, and larger than any limit a caller asks for.
RegularFileStatus refuseFailure(int number, qint64 maxSize, QString* error)
{
    switch (number) {
    case ENOENT:
    case ENOTDIR:
        return refuse(RegularFileStatus::Missing, systemError(number), error);
    case EOVERFLOW:
        return refuse(RegularFileStatus::TooLarge, tooLargeText(maxSize), error);
    default:
        return refuse(RegularFileStatus::CannotOpen, systemError(number), error);
    }
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

RegularFileStatus readRegularFile(const QString& path, qint64 maxSize, QByteArray* content, QString* error)
{
    content->clear();
    if (path.isEmpty())
        return refuse(RegularFileStatus::Missing, systemError(ENOENT), error);

    // Not blocking: opening a pipe for reading would otherwise wait for a writer. What the name
    // stands for is then asked of the open file, so nothing can be swapped in between.
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return refuseFailure(errno, maxSize, error);
    const Descriptor file(fd);

    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return refuseFailure(errno, maxSize, error);
    if (S_ISDIR(status.st_mode))
        return refuse(RegularFileStatus::Folder, QStringLiteral("it is a folder"), error);
    if (!S_ISREG(status.st_mode))
        return refuse(RegularFileStatus::NotRegular, QStringLiteral("it is not a regular file"), error);
    if (qint64(status.st_size) > maxSize)
        return refuse(RegularFileStatus::TooLarge, tooLargeText(maxSize), error);

    // The file may still grow while it is read: one byte past the limit tells.
    QByteArray bytes(int(qMin<qint64>(qint64(status.st_size), maxSize) + 1), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total > maxSize)
                break;
            bytes.resize(int(qMin<qint64>(total * 2, maxSize + 1)));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return refuse(RegularFileStatus::ReadFailed, systemError(errno), error);
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > maxSize)
        return refuse(RegularFileStatus::TooLarge, tooLargeText(maxSize), error);
    bytes.truncate(int(total));
    *content = bytes;
    return RegularFileStatus::Read;
}

} // namespace Kov
