#pragma once

#include "core/kovcore_export.h"

namespace AppCode {

// Application code of the hybrid speech service towards the online back end.
KOVCORE_EXPORT extern const char HYBRID_SPEECH_APPCODE; // '1'

} // namespace AppCode
