#pragma once

#include "speech/nuance/nlu/nlutypes.h"

// Function-block kinds of the aborts that have no number of their own in the public calls: the
// manager sends them, and the back ends tell the answers to theirs apart by them.
namespace NluAbortKind {

constexpr NluType NavigationVocabulary = NluType(6);
constexpr NluType StaticVocabulary = NluType(12);
constexpr NluType All = NluType(2);

} // namespace NluAbortKind
