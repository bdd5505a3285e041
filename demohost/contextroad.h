#pragma once

#include "core/language.h"
#include "speech/recognizerresult.h"

// Hands a recognition result to the context manager, with the sample address book, call
// history, radio stations and media library served by the sibling services stand-in, and prints
// what each strategy changed and the rewritten result. Runs in the calling thread's event loop
// (which must be the application's); returns 0, or 1 when the manager gave no result in time.
int runContextRoad(RecognizerResult::ResultType type, const RecognizerResult& result, Language language);
