#pragma once

#include "core/kovcore_export.h"

#include <QJsonDocument>
#include <QString>

// The one way the layer reads JSON files. Every failure is logged here, and callers rely on
// getting a null document whenever anything went wrong.
// Static functions only; safe from any thread.
class KOVCORE_EXPORT JsonFile
{
public:
    // The parsed document, or a null document when the file is missing, cannot be opened or
    // does not parse.
    static QJsonDocument loadDocument(const QString& path);
};
