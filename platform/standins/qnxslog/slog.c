#include "qnxslog/slog.h"

#include <pthread.h>
#include <stdarg.h>
#include <string.h>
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

/* On a PC nobody reads syslog while a host runs; a line that says something is wrong must be seen,
 * so warnings and worse also go to stderr, one line each. */
static void writeToStderr(const char* text)
{
    char line[1024];
    size_t i;
    size_t length = strlen(text);
    if (length >= sizeof line)
        length = sizeof line - 1;
    memcpy(line, text, length);
    line[length] = '\0';
    /* Never more than one line: a line break inside the text would split it. */
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    for (i = 0; i < length; ++i) {
        if (line[i] == '\n' || line[i] == '\r')
            line[i] = ' ';
    }
    /* One call: stdio locks the stream for it, so lines of other threads do not interleave. */
    fprintf(stderr, "%s\n", line);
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
        if (severity <= KOV_SLOG_WARNING)
            writeToStderr(text);
    }
    pthread_mutex_unlock(&s_mutex);
    return written;
}
