#pragma once

/* The coding library's system log lines and fatal-error reports. Not part of the interface. */

#define QUISP_LOG_CODE 0x100002
#define QUISP_LIBRARY_VERSION "1.3,D=0"

typedef enum QuispLogLevel {
    QUISP_LOG_ERROR,
    QUISP_LOG_WARNING,
    QUISP_LOG_INFO,
    QUISP_LOG_DEBUG
} QuispLogLevel;

/* One line "[QuispPage V=...,PID=...,TID=...,F=<function>()] <LEVEL>: <text>"; a null or empty
 * format gives the text " ". errno is kept. */
void quispLog(const char* function, QuispLogLevel level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* Logs an ERROR line and calls the platform's fatal-error hook, which may return. */
void quispFatal(const char* function, const char* source, int line, const char* text);
