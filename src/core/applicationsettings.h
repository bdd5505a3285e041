#pragma once

/// \file
/// \brief The host application's settings file and directory.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QJsonValue>
#include <QString>

/// The host application's own settings: "<application dir>/<application name>.json", read on the
/// first lookup and again on every lookup until a non-empty object has been loaded.
/// To be called from one thread at a time (the host's event-loop thread).
/// \ingroup kov_core
class KOVCORE_EXPORT ApplicationSettings
{
public:
    /// The value at `path` ("/"-separated keys, as JsonPath::value()) in the settings file, or
    /// `defaultValue` when the file has no non-empty object or the path is missing. A file that is
    /// not a JSON object is logged (debug) and ignored; the loaded settings are kept for the life of
    /// the process.
    static QJsonValue value(const QString& path, const QJsonValue& defaultValue = QJsonValue());
};

/// Functions and values of the Kov platform layer shared by its libraries.
namespace Kov {

/// The host application's directory: QCoreApplication::applicationDirPath(), unless it was
/// pointed elsewhere with setApplicationDirPath() (tests, tools without an installed layout).
KOVCORE_EXPORT QString applicationDirPath();
/// An empty path goes back to QCoreApplication's directory.
/// Points applicationDirPath() at `path`; any thread (locked).
KOVCORE_EXPORT void setApplicationDirPath(const QString& path);

} // namespace Kov
