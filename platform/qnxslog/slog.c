#include "qnxslog/slog.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <syslog.h>

static pthread_mutex_t s_mutex = PTHREAD_MUTEX_INITIALIZER;
static KovSlogHook s_hook = 0;
static void* s_context = 0;

/* The system logger's severities do not line up with syslog's numbers (its error is 2, syslog's 3). */
static int syslogPriority(int severity)
{
    switch (severity) {
    case KOV_SLOG_SHUTDOWN: return LOG_EMERG;
    case KOV_SLOG_CRITICAL: return LOG_CRIT;
    case KOV_SLOG_ERROR: return LOG_ERR;
    case KOV_SLOG_WARNING: return LOG_WARNING;
    case KOV_SLOG_NOTICE: return LOG_NOTICE;
    case KOV_SLOG_INFO: return LOG_INFO;
    default: return severity < KOV_SLOG_SHUTDOWN ? LOG_EMERG : LOG_DEBUG;
    }
}

void kovSlogSetHook(KovSlogHook hook, void* context)
{
    pthread_mutex_lock(&s_mutex);
    s_hook = hook;
    s_context = context;
    pthread_mutex_unlock(&s_mutex);
}

int slogf(int code, int severity, const char* format, ...)
{
    char text[1024];
    va_list args;
    int written;
    va_start(args, format);
    written = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written < 0)
        return -1;

    /* Held while the hook runs, so that removing a hook waits for its last call. */
    pthread_mutex_lock(&s_mutex);
    if (s_hook) {
        s_hook(code, severity, text, s_context);
    } else {
        syslog(syslogPriority(severity), "[%#x] %s", (unsigned)code, text);
    }
    pthread_mutex_unlock(&s_mutex);
    return written;
}
