#pragma once

/// \file
/// \brief Fixed platform paths, relocatable for tests and stand-ins.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QString>

namespace Kov {

/// Name of the environment variable that relocates the fixed platform paths: "KOV_PLATFORM_ROOT".
KOVCORE_EXPORT extern const char* const PlatformRootVariable;

/// Resolves one of the platform's fixed absolute paths ("/dev/shmem", "/mnt/share/speech/...",
/// "/opt/speech/data/...") under the folder named by KOV_PLATFORM_ROOT, when that is set and
/// not empty; otherwise returns the path unchanged. Relative paths are returned unchanged.
/// Read at every call, so a test can point it elsewhere at any time.
KOVCORE_EXPORT QString platformPath(const QString& fixedPath);

/// The current root ("" when unset).
KOVCORE_EXPORT QString platformRoot();

/// Makes the folder `folder` and the missing folders above it, so that a writer finds the folder
/// it writes into below a fresh platform root; where the folder exists nothing changes, as on the
/// head unit, whose platform provides it. Returns whether it is a folder afterwards; when it is
/// not, a warning names it and says why. Any thread.
KOVCORE_EXPORT bool makePlatformFolder(const QString& folder);

/// makePlatformFolder() for the folder that holds the file `filePath` (e.g. a resolved
/// "/mnt/share/speech/checksum.json").
KOVCORE_EXPORT bool makeFolderFor(const QString& filePath);

} // namespace Kov
