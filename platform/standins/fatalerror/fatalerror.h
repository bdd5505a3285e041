#pragma once

#include "fatalerror/kovfatalerror_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reports a broken invariant: the reporting source line, source name and message. The stand-in
 * writes it to stderr, records it and returns. */
KOVFATALERROR_EXPORT void doFatalError(int line, const char* source, const char* text);

/* What tests observe: the number of calls so far and the last call (texts cut to the buffers). */
KOVFATALERROR_EXPORT int kovFatalErrorCount(void);
KOVFATALERROR_EXPORT int kovFatalErrorLast(int* line, char* source, int sourceSize, char* text, int textSize);
KOVFATALERROR_EXPORT void kovFatalErrorReset(void);

#ifdef __cplusplus
}
#endif
