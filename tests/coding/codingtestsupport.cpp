/*
 * Gives the coding tests their resolved shared-memory and semaphore names, a recorder for log
 * lines, and helpers to create, inspect and remove the shared objects. The names are resolved
 * during static initialisation, before main(), and the cleanup, semaphore and name helpers depend
 * on them. SlogCapture receives lines through a hook and hands out copies, so a test can read
 * while other threads still log.
 */
#include "codingtestsupport.h"

#include "coding/quisppagename.h"
#include "qnxslog/slog.h"

#include <QMutexLocker>

#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The name under the platform root the test runs with (see CMakeLists.txt).
const char* resolvedName(const char* fixedName, char* buffer)
{
    if (QuispPageName_resolve(fixedName, buffer, QUISP_PAGE_NAME_MAX) != QUISP_RESULT_OK)
        qFatal("cannot resolve %s", fixedName);
    return buffer;
}

// The resolved names point into these buffers, so they must have static storage and one buffer
// each.
char s_pageName[QUISP_PAGE_NAME_MAX];
char s_lockName[QUISP_PAGE_NAME_MAX];
char s_createLockName[QUISP_PAGE_NAME_MAX];

} // namespace

const char* const PageName = resolvedName(QUISP_PAGE_NAME, s_pageName);
const char* const LockName = resolvedName(QUISP_PAGE_LOCK_NAME, s_lockName);
const char* const CreateLockName = resolvedName(QUISP_CREATE_LOCK_SEMAPHORE, s_createLockName);

SlogCapture::SlogCapture()
{
    kovSlogSetHook(&SlogCapture::hook, this);
}

SlogCapture::~SlogCapture()
{
    // Clears the hook and does not restore an earlier one, so captures must not be nested.
    kovSlogSetHook(nullptr, nullptr);
}

void SlogCapture::hook(int code, int severity, const char* text, void* context)
{
    auto* self = static_cast<SlogCapture*>(context);
    // The hook runs in whichever thread logs, so appending takes the same lock as lines().
    QMutexLocker locker(&self->m_mutex);
    self->m_lines.append({code, severity, QString::fromUtf8(text)});
    if (qEnvironmentVariableIsSet("KOV_TEST_LOG"))
        fprintf(stderr, "slog %#x/%d: %s\n", unsigned(code), severity, text);
}

QList<SlogCapture::Line> SlogCapture::lines() const
{
    QMutexLocker locker(&m_mutex);
    return m_lines;
}

QStringList SlogCapture::texts() const
{
    QStringList texts;
    for (const Line& line : lines())
        texts << line.text;
    return texts;
}

int SlogCapture::countContaining(const QString& part) const
{
    int n = 0;
    // Counts lines, not occurrences: a line that holds the part twice adds 1. The loop walks a
    // copy, so the lock is not held meanwhile.
    for (const Line& line : lines())
        n += line.text.contains(part) ? 1 : 0;
    return n;
}

bool SlogCapture::contains(const QString& text) const
{
    // Matches a whole line exactly; countContaining() is the one that looks for a part.
    return texts().contains(text);
}

QString quispPrefix(const QString& function, const QString& level)
{
    // The process and thread ids fill %1 and %2, then the last arg() fills %3 and %4 in one pass,
    // so a percent sign in the function or level is not expanded.
    return QStringLiteral("[QuispPage V=1.3,D=0,PID=%1,TID=%2,F=%3()] %4: ")
        .arg(getpid())
        .arg(long(syscall(SYS_gettid)))
        .arg(function, level);
}

void cleanQuispNames()
{
    // Results are ignored because a name may not exist. Unlinking removes the name only; a process
    // that has the object mapped keeps its mapping.
    shm_unlink(PageName);
    shm_unlink(LockName);
    sem_unlink(CreateLockName);
}

int createLockValue()
{
    // Without O_CREAT the call only opens, so asking for the value never brings the semaphore into
    // being.
    sem_t* sem = sem_open(CreateLockName, 0);
    if (sem == SEM_FAILED)
        return -1;
    int value = -1;
    sem_getvalue(sem, &value);
    sem_close(sem);
    return value;
}

bool createSharedObject(const char* name, int size)
{
    // Without O_EXCL an existing object is opened and resized, keeping the bytes that still fit;
    // newly added bytes read as zero.
    const int fd = shm_open(name, O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        return false;
    const bool ok = ftruncate(fd, size) == 0;
    close(fd);
    return ok;
}

SharedPageWriter::SharedPageWriter()
    : m_writer(kovCodingPageWriter_open())
{
}

SharedPageWriter::~SharedPageWriter()
{
    kovCodingPageWriter_close(m_writer);
}

void SharedPageWriter::publish(const QByteArray& page, bool countChange)
{
    kovCodingPageWriter_publish(m_writer, page.constData(), uint32_t(page.size()),
                                countChange ? KOV_CODING_PAGE_COUNT_CHANGE : KOV_CODING_PAGE_UNCOUNTED);
}

void SharedPageWriter::publishSlowly(const QByteArray& page)
{
    kovCodingPageWriter_publish(m_writer, page.constData(), uint32_t(page.size()), KOV_CODING_PAGE_SLOWLY);
}
