#pragma once

#include "core/kovcore_export.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Looks up values in nested JSON objects by a path of keys separated by "/".
// Static functions only; safe from any thread.
class KOVCORE_EXPORT JsonPath
{
public:
    JsonPath() = default;
    explicit JsonPath(const QJsonObject& object);
    // An array (or null) document gives an empty root.
    explicit JsonPath(const QJsonDocument& document);

    bool isEmpty() const;

    // The value at `path`, or `defaultValue` when a key is missing or a value on the way is not
    // an object. The last key's value is returned whatever its type, JSON null included.
    // Empty parts are keys too: "/a" looks up "" first.
    QJsonValue value(const QString& path, const QJsonValue& defaultValue = QJsonValue()) const;

private:
    QJsonObject m_object;
};
