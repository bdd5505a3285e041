#include "speech/nuance/nlu/private/ecostream_p.h"

#include "speech/nuance/nlu/private/ecowritereport_p.h"

#include "core/platformpath.h"
#include "speech/private/logging_p.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

EcoStream::EcoStream(const QString& target)
    : m_data(new char[ChunkSize])
    , m_capacity(ChunkSize)
    , m_file(target)
{
    // Unbuffered: the chunks are the buffer, and a failed write shows at the write.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    m_ok = m_file.open(mode);
    // A fresh platform root has no folder yet: it is made when a write finds it missing, so that
    // the writes of every other file cost no look-up of their folder.
    if (!m_ok && !QFileInfo(target).dir().exists() && Kov::makeFolderFor(target))
        m_ok = m_file.open(mode);
    if (!m_ok) {
        m_error = m_file.errorString();
        m_failedToPlace = true;
    }
}

EcoStream::~EcoStream() = default;

void EcoStream::makeRoom(size_t size)
{
    flush();
    if (m_capacity < size) {
        m_data.reset();
        m_data.reset(new char[size]);
        m_capacity = size;
    }
}

void EcoStream::flush()
{
    const size_t size = m_used;
    m_used = 0;
    if (!m_ok || size == 0)
        return;
    errno = 0;
    const qint64 written = m_file.write(m_data.get(), qint64(size));
    if (written != qint64(size)) {
        const int error = errno;
        fail(error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : m_file.errorString());
    }
}

void EcoStream::fail(const QString& error)
{
    m_ok = false;
    m_error = error;
}

QString EcoStream::commit()
{
    flush();
    m_data.reset();
    const QString target = m_file.fileName();
    if (m_ok && !m_file.commit()) {
        fail(m_file.errorString());
        m_failedToPlace = true;
    }
    if (m_ok)
        return target;
    if (m_file.isOpen())
        m_file.cancelWriting(); // drops what was written; the old file stays
    QString failure;
    if (!m_failedToPlace) {
        failure = QStringLiteral("Could not write file: ") + target;
    } else if (QFileInfo::exists(target)) {
        // The old file is still there because it could not be replaced.
        failure = QStringLiteral("Could not remove old file: ") + target;
    } else {
        // QSaveFile's temporary has no name of its own; its name pattern stands for it.
        failure = QStringLiteral("Could not rename file: ") + target + QStringLiteral(".XXXXXX -> ") + target;
    }
    // A caller that tells its host takes the reason over; for any other it is logged here.
    if (EcoWriteReport* const report = EcoWriteReport::current())
        report->fail(failure + QStringLiteral(" (") + m_error + QLatin1Char(')'));
    else
        qCCritical(lcKovSpeech).noquote() << Q_FUNC_INFO << failure << m_error;
    return QString();
}
