#pragma once

#include "qnxslog/kovqnxslog_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Severities of the system logger. */
enum {
    KOV_SLOG_SHUTDOWN = 0,
    KOV_SLOG_CRITICAL = 1,
    KOV_SLOG_ERROR = 2,
    KOV_SLOG_WARNING = 3,
    KOV_SLOG_NOTICE = 4,
    KOV_SLOG_INFO = 5,
    KOV_SLOG_DEBUG1 = 6,
    KOV_SLOG_DEBUG2 = 7
};

/* Writes one formatted line with a log code (major and minor code) and a severity to syslog; a
 * line of KOV_SLOG_WARNING or worse also goes to stderr, as one line. Returns the number of
 * characters written, -1 on failure. */
KOVQNXSLOG_EXPORT int slogf(int code, int severity, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* Receives every line instead of syslog and stderr while installed (from any thread). */
typedef void (*KovSlogHook)(int code, int severity, const char* text, void* context);
/* Installs a hook (null: back to syslog). */
KOVQNXSLOG_EXPORT void kovSlogSetHook(KovSlogHook hook, void* context);

#ifdef __cplusplus
}
#endif
