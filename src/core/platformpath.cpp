#include "core/platformpath.h"

#include "core/private/logging_p.h"

#include <QDir>
#include <QFileInfo>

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

bool makePlatformFolder(const QString& folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return true;
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return true;
    // Why, in the words a host's developer needs: the nearest part of the path that is there.
    QString reason = QStringLiteral("permission denied or read-only file system");
    for (QFileInfo part(folder); !part.filePath().isEmpty() && part.filePath() != part.path();
         part = QFileInfo(part.path())) {
        if (part.exists() && !part.isDir()) {
            reason = QStringLiteral("%1 is not a folder").arg(part.filePath());
            break;
        }
        if (part.exists())
            break;
    }
    qCWarning(lcKovCore) << Q_FUNC_INFO << "Cannot create the folder" << folder << ":" << reason;
    return false;
}

bool makeFolderFor(const QString& filePath)
{
    return makePlatformFolder(QFileInfo(filePath).path());
}

} // namespace Kov
