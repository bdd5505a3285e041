/*
 * Formats a message into a fixed stack buffer and hands it to slogf() with process and thread ids;
 * the fatal path logs the text first and then calls doFatalError(). Both entry points put errno
 * back, so logging between a failed call and the check of errno does not disturb it.
 */
#define _GNU_SOURCE
#include "coding/private/quisplog_p.h"

#include "fatalerror/fatalerror.h"
#include "qnxslog/slog.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

static const char* levelWord(QuispLogLevel level)
{
    switch (level) {
    case QUISP_LOG_ERROR: return "ERROR";
    case QUISP_LOG_WARNING: return "WARNING";
    case QUISP_LOG_INFO: return "INFO";
    default: return "DEBUG";
    }
}

/* Warnings and infos share severity 3; only the word from levelWord() in the line tells them
   apart. */
static int levelSeverity(QuispLogLevel level)
{
    switch (level) {
    case QUISP_LOG_ERROR: return 2;
    case QUISP_LOG_WARNING: return 3;
    case QUISP_LOG_INFO: return 3;
    default: return 6;
    }
}

void quispLog(const char* function, QuispLogLevel level, const char* format, ...)
{
    const int savedErrno = errno;
    char text[768];
    text[0] = '\0';
    if (format && *format) {
        va_list args;
        va_start(args, format);
        /* Cuts longer text to 767 characters plus the terminator. */
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    slogf(QUISP_LOG_CODE, levelSeverity(level), "[QuispPage V=%s,PID=%i,TID=%i,F=%s()] %s: %s",
          QUISP_LIBRARY_VERSION, (int)getpid(), (int)syscall(SYS_gettid), function ? function : "",
          levelWord(level), text[0] ? text : " ");
    errno = savedErrno;
}

void quispFatal(const char* function, const char* source, int line, const char* text)
{
    const int savedErrno = errno;
    /* The text goes through "%s" so that a percent sign in it is not read as a conversion. */
    quispLog(function, QUISP_LOG_ERROR, "%s", text && *text ? text : " ");
    doFatalError(line, source, text && *text ? text : " ");
    errno = savedErrno;
}
