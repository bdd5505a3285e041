/*
 * Redirects fixed platform paths into a temporary folder through a process-wide environment
 * variable, so overlapping instances must be destroyed in reverse order.
 */
#include "tempplatformroot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempPlatformRoot::TempPlatformRoot(Layout layout)
{
    // qgetenv returns an empty array for both an unset and an empty variable; this flag tells them
    // apart.
    m_hadPrevious = qEnvironmentVariableIsSet("KOV_PLATFORM_ROOT");
    m_previous = qgetenv("KOV_PLATFORM_ROOT");
    qputenv("KOV_PLATFORM_ROOT", m_dir.path().toUtf8());
    if (layout == Empty)
        return;
    for (const char* sub : {"/dev/shmem", "/mnt/share/speech", "/opt/speech/data/grammar",
                            "/opt/speech/data/tts/languages"})
        QDir().mkpath(m_dir.path() + QLatin1String(sub));
}

TempPlatformRoot::~TempPlatformRoot()
{
    if (m_hadPrevious)
        qputenv("KOV_PLATFORM_ROOT", m_previous);
    else
        qunsetenv("KOV_PLATFORM_ROOT");
}

QString TempPlatformRoot::path(const QString& fixedPath) const
{
    // Plain concatenation, so fixedPath needs its leading slash: root /tmp/a and "/dev/x" give
    // /tmp/a/dev/x.
    return m_dir.path() + fixedPath;
}

QString TempPlatformRoot::writeFile(const QString& fixedPath, const QByteArray& content) const
{
    const QString target = path(fixedPath);
    // QFile::open does not create missing parent folders.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return target;
}
