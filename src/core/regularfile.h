#pragma once

/// \file
/// \brief Bounded reading of regular files named by outside input.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QByteArray>
#include <QString>

namespace Kov {

/// What became of reading a file named by outside input.
enum class RegularFileStatus {
    Read,       ///< the whole file is in the content
    Missing,    ///< nothing by that name
    Folder,     ///< a folder, not a file
    NotRegular, ///< a pipe, socket or device: never read, as it may block or never end
    CannotOpen, ///< no permission or another error of the system
    TooLarge,   ///< more than the limit: nothing is kept
    ReadFailed  ///< an error of the system while reading
};

/// Reads a whole regular file of at most maxSize bytes into content (cleared on any failure).
/// The file is opened without blocking and asked what it is before a byte is read, so a named pipe
/// without a writer cannot hold the caller, and no more than maxSize + 1 bytes are ever read, so a
/// device or a growing file cannot exhaust memory. error, when given, receives a short reason in
/// lower case ("it is not a regular file", "it is larger than 4194304 bytes", the system's text).
/// Safe from any thread.
KOVCORE_EXPORT RegularFileStatus readRegularFile(const QString& path, qint64 maxSize, QByteArray* content,
                                                 QString* error = nullptr);

} // namespace Kov
