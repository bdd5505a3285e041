#pragma once

#include "core/kovcore_export.h"

/// \file
/// \brief Application codes towards the online back end.
/// \ingroup kov_core

/// Application codes that the layer sends to the online back end.
namespace AppCode {

/// Application code of the hybrid speech service towards the online back end: '1'.
KOVCORE_EXPORT extern const char HYBRID_SPEECH_APPCODE;

} // namespace AppCode
