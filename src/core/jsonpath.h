#pragma once

/// \file
/// \brief Looking up values in nested JSON objects.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

/// Looks up values in nested JSON objects by a path of keys separated by "/".
/// A value holding a copy of its root object, owned by whoever holds it; its const functions are
/// safe from any thread.
/// \ingroup kov_core
class KOVCORE_EXPORT JsonPath
{
public:
    /// An empty root: every lookup gives its default.
    JsonPath() = default;
    /// Looks up values in `object` (a copy is kept).
    explicit JsonPath(const QJsonObject& object);
    /// An array (or null) document gives an empty root.
    explicit JsonPath(const QJsonDocument& document);

    /// True when the root object has no keys.
    bool isEmpty() const;

    /// The value at `path`, or `defaultValue` when a key is missing or a value on the way is not
    /// an object. The last key's value is returned whatever its type, JSON null included.
    /// Empty parts are keys too: "/a" looks up "" first.
    QJsonValue value(const QString& path, const QJsonValue& defaultValue = QJsonValue()) const;

private:
    QJsonObject m_object;
};
