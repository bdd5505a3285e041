#include "core/platformpath.h"

#include <QDir>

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

} // namespace Kov
