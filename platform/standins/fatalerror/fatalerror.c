/*
 * Keeps the number of reported errors and a truncated copy of the last one in static storage. One
 * mutex covers all of it, so a reader gets the line, source and text of the same report, whichever
 * thread made it.
 */
#include "fatalerror/fatalerror.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

static pthread_mutex_t s_mutex = PTHREAD_MUTEX_INITIALIZER;
static int s_count = 0;
static int s_line = 0;
static char s_source[128];
static char s_text[512];

static void copyText(char* to, int size, const char* from)
{
    if (size <= 0)
        return;
    /* strncpy writes no terminator when the text fills the space, hence the explicit one below; a
       200-character source keeps its first 127 characters in s_source. */
    strncpy(to, from ? from : "", (size_t)size - 1);
    to[size - 1] = '\0';
}

void doFatalError(int line, const char* source, const char* text)
{
    pthread_mutex_lock(&s_mutex);
    ++s_count;
    s_line = line;
    copyText(s_source, (int)sizeof s_source, source);
    copyText(s_text, (int)sizeof s_text, text);
    pthread_mutex_unlock(&s_mutex);
    /* Prints the caller's own strings, uncut, after the mutex is released. */
    fprintf(stderr, "doFatalError: %s:%d: %s\n", source ? source : "(null)", line, text ? text : "(null)");
}

int kovFatalErrorCount(void)
{
    int count;
    pthread_mutex_lock(&s_mutex);
    count = s_count;
    pthread_mutex_unlock(&s_mutex);
    return count;
}

int kovFatalErrorLast(int* line, char* source, int sourceSize, char* text, int textSize)
{
    int count;
    pthread_mutex_lock(&s_mutex);
    count = s_count;
    /* Each output may be null and is then skipped; after a reset the line is 0 and the texts are
       empty. */
    if (line)
        *line = s_line;
    if (source)
        copyText(source, sourceSize, s_source);
    if (text)
        copyText(text, textSize, s_text);
    pthread_mutex_unlock(&s_mutex);
    return count;
}

void kovFatalErrorReset(void)
{
    pthread_mutex_lock(&s_mutex);
    s_count = 0;
    s_line = 0;
    s_source[0] = '\0';
    s_text[0] = '\0';
    pthread_mutex_unlock(&s_mutex);
}
