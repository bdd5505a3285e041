/*
 * Parses JSON files, finds values in nested objects by path, and answers settings lookups with
 * both. While no settings are held, a lookup builds a path from the application directory and
 * name, loads that file and keeps its root object. Once a non-empty object is held, the file is
 * not read again, so set the application name and any directory override before the first settings
 * lookup.
 */
#include "core/jsonfile.h"
#include "core/jsonpath.h"
#include "core/applicationsettings.h"
#include "core/regularfile.h"
#include "core/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonParseError>
#include <QMutex>
#include <QStringList>

QJsonDocument JsonFile::loadDocument(const QString& path)
{
    QByteArray content;
    // Folders, pipes and devices count as files that cannot be opened.
    switch (Kov::readRegularFile(path, MaxFileSize, &content)) {
    case Kov::RegularFileStatus::Read:
        break;
    case Kov::RegularFileStatus::Missing:
        qCWarning(lcKovCore) << Q_FUNC_INFO << path << "does not exist.";
        return QJsonDocument();
    case Kov::RegularFileStatus::TooLarge:
        qCWarning(lcKovCore) << Q_FUNC_INFO << path << "is larger than" << MaxFileSize << "bytes.";
        return QJsonDocument();
    default:
        qCWarning(lcKovCore) << Q_FUNC_INFO << "Could not open for reading:" << path;
        return QJsonDocument();
    }

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    // Text that does not parse gives a null document, and so does an empty file; the logged offset
    // is where the parser stopped.
    if (document.isNull()) {
        qCCritical(lcKovCore) << Q_FUNC_INFO << "Parsing" << path << "failed"
                    << "due to" << error.errorString() << "at" << error.offset;
        return document;
    }
    qCDebug(lcKovCore) << Q_FUNC_INFO << "Loaded:" << path;
    return document;
}

JsonPath::JsonPath(const QJsonObject& object)
    : m_object(object)
{
}

JsonPath::JsonPath(const QJsonDocument& document)
    : m_object(document.isObject() ? document.object() : QJsonObject())
{
}

bool JsonPath::isEmpty() const
{
    return m_object.isEmpty();
}

QJsonValue JsonPath::value(const QString& path, const QJsonValue& defaultValue) const
{
    // With {"a":{"b":5}}, "a/b" steps into a at i = 0 and returns 5 at i = 1, while "a/b/c" gives
    // the default at i = 1, because 5 is not an object.
    const QStringList keys = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    QJsonObject current = m_object;
    for (int i = 0; i < keys.size(); ++i) {
        const auto it = current.constFind(keys.at(i));
        if (it == current.constEnd())
            return defaultValue;
        // Taken out of the iterator now, since assigning to current below invalidates it.
        const QJsonValue found = it.value();
        if (i == keys.size() - 1)
            return found;
        if (!found.isObject())
            return defaultValue;
        current = found.toObject();
    }
    return defaultValue; // not reached: split() yields at least one key
}

namespace {

QMutex& applicationDirMutex()
{
    static Kov::NeverDestroyed<QMutex> mutex;
    return *mutex;
}

QString& applicationDirOverride()
{
    static Kov::NeverDestroyed<QString> path;
    return *path;
}

JsonPath& settingsHolder()
{
    static Kov::NeverDestroyed<JsonPath> holder;
    return *holder;
}

bool loadSettings()
{
    const QString path = Kov::applicationDirPath() + QLatin1Char('/')
        + QCoreApplication::applicationName() + QStringLiteral(".json");
    const QJsonDocument document = JsonFile::loadDocument(path);
    if (document.isNull() || document.isEmpty())
        return false;
    if (!document.isObject()) {
        qCWarning(lcKovCore) << Q_FUNC_INFO << "Invalid configuration file:" << path
                             << "(its document is not a JSON object; the settings stay empty)";
        return false;
    }
    qCDebug(lcKovCore) << Q_FUNC_INFO << "Loaded application config:" << path
             << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    settingsHolder() = JsonPath(document.object());
    return true;
}

} // namespace

QJsonValue ApplicationSettings::value(const QString& path, const QJsonValue& defaultValue)
{
    // A failed load is not remembered: while the holder is empty each lookup reads the file again,
    // so a file that appears later is picked up.
    if (settingsHolder().isEmpty() && !loadSettings())
        return defaultValue;
    return settingsHolder().value(path, defaultValue);
}

namespace Kov {

QString applicationDirPath()
{
    {
        // The result is copied from the override before the lock is released, so
        // setApplicationDirPath() cannot change the string during the copy.
        QMutexLocker locker(&applicationDirMutex());
        if (!applicationDirOverride().isEmpty())
            return applicationDirOverride();
    }
    return QCoreApplication::applicationDirPath();
}

void setApplicationDirPath(const QString& path)
{
    QMutexLocker locker(&applicationDirMutex());
    // An empty path removes the override, and applicationDirPath() falls back to Qt's directory.
    applicationDirOverride() = path;
}

} // namespace Kov
