#pragma once

#include "core/kovcore_export.h"

#include <QJsonValue>
#include <QString>

// The host application's own settings: "<application dir>/<application name>.json", read on the
// first lookup and again on every lookup until a non-empty object has been loaded.
// To be called from one thread at a time (the host's event-loop thread).
class KOVCORE_EXPORT ApplicationSettings
{
public:
    static QJsonValue value(const QString& path, const QJsonValue& defaultValue = QJsonValue());
};

namespace Kov {

// The host application's directory: QCoreApplication::applicationDirPath(), unless it was
// pointed elsewhere with setApplicationDirPath() (tests, tools without an installed layout).
KOVCORE_EXPORT QString applicationDirPath();
// An empty path goes back to QCoreApplication's directory.
KOVCORE_EXPORT void setApplicationDirPath(const QString& path);

} // namespace Kov
