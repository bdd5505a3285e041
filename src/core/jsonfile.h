#pragma once

/// \file
/// \brief Reading JSON files.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QJsonDocument>
#include <QString>

/// The one way the layer reads JSON files. Every failure is logged here, and callers rely on
/// getting a null document whenever anything went wrong.
/// Static functions only; safe from any thread.
/// \ingroup kov_core
class KOVCORE_EXPORT JsonFile
{
public:
    /// The largest file read: the layer's JSON files are a few kilobytes, and a file is read whole.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    /// The parsed document, or a null document when the file is missing, cannot be opened, is no
    /// regular file (a folder, pipe or device), is larger than MaxFileSize bytes or does not parse.
    static QJsonDocument loadDocument(const QString& path);
};
