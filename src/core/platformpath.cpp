#include "core/platformpath.h"

#include "core/private/logging_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace Kov {

const char* const PlatformRootVariable = "KOV_PLATFORM_ROOT";

QString platformRoot()
{
    return qEnvironmentVariable(PlatformRootVariable);
}

QString platformPath(const QString& fixedPath)
{
    const QString root = platformRoot();
    if (root.isEmpty() || !fixedPath.startsWith(QLatin1Char('/')))
        return fixedPath;
    QString base = QDir::cleanPath(root);
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1); // a root of "/" leaves the path as it is
    return base + fixedPath;
}

namespace {

// Why `folder` could not be made, in the words a host's developer needs: what stands in the way
// on the path, or what the system said when asked to make the first missing part.
QString whyNoFolder(const QString& folder)
{
    QString missing; // the part below the nearest existing one
    for (QFileInfo part(folder); !part.filePath().isEmpty(); part = QFileInfo(part.path())) {
        // A link is followed by exists(); one that leads nowhere is named as what it is.
        if (part.isSymLink() && !part.exists())
            return QStringLiteral("%1 is a link to %2, which does not exist")
                .arg(part.filePath(), part.symLinkTarget());
        if (part.exists() && !part.isDir())
            return QStringLiteral("%1 is not a folder").arg(part.filePath());
        if (part.exists())
            break;
        missing = part.filePath();
        if (part.filePath() == part.path())
            break;
    }
    if (missing.isEmpty())
        return QStringLiteral("it cannot be made");
    // Asked once more, for the reason alone (permission, a read-only or full file system, a name
    // too long): where it now works, the caller's next try tells.
    if (::mkdir(QFile::encodeName(missing).constData(), 0777) == 0)
        return QString();
    const int error = errno;
    if (error == EEXIST)
        return QString();
    return QStringLiteral("%1: %2").arg(missing, qt_error_string(error));
}

} // namespace

bool makePlatformFolder(const QString& folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return true;
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return true;
    QString reason = whyNoFolder(folder);
    // Another process may have made a part meanwhile; only a second failure is one.
    if (reason.isEmpty()) {
        if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
            return true;
        reason = whyNoFolder(folder);
        if (reason.isEmpty())
            reason = QStringLiteral("it cannot be made");
    }
    qCWarning(lcKovCore) << Q_FUNC_INFO << "Cannot create the folder" << folder << ":" << reason;
    return false;
}

bool makeFolderFor(const QString& filePath)
{
    return makePlatformFolder(QFileInfo(filePath).path());
}

} // namespace Kov
