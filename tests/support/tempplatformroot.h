#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points KOV_PLATFORM_ROOT at a fresh temporary folder for its lifetime (restoring the old value
// afterwards) and creates the platform folders the libraries expect below it, or none (Empty:
// what a host finds on a PC, where the libraries make the folders they write into).
class TempPlatformRoot
{
public:
    enum Layout { WithFolders, Empty };
    explicit TempPlatformRoot(Layout layout = WithFolders);
    ~TempPlatformRoot();

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    // The resolved form of a fixed platform path, e.g. path("/dev/shmem/x.eco").
    QString path(const QString& fixedPath) const;
    // Writes a file at a fixed platform path (folders created); returns the resolved path.
    QString writeFile(const QString& fixedPath, const QByteArray& content) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};
