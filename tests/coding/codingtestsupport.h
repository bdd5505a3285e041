#pragma once

#include "coding/quispshaccobj.h"
#include "codingpage/codingpage.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <cstdio>

// In a child scenario: a failed check writes its line and condition to stderr and returns the line,
// the child's exit code.
#define CHECK(condition)                                                                    \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);         \
            return __LINE__;                                                                \
        }                                                                                   \
    } while (0)

// Records the coding library's system log lines while it lives.
class SlogCapture
{
public:
    struct Line
    {
        int code;
        int severity;
        QString text;
    };

    SlogCapture();
    ~SlogCapture();

    QList<Line> lines() const;
    QStringList texts() const;
    int countContaining(const QString& part) const;
    bool contains(const QString& text) const;

private:
    static void hook(int code, int severity, const char* text, void* context);
    mutable QMutex m_mutex;
    QList<Line> m_lines;
};

// "[QuispPage V=1.3,D=0,PID=...,TID=...,F=<function>()] <level>: " for the calling thread.
QString quispPrefix(const QString& function, const QString& level);

// The names of the settings page, its access object and the creation semaphore under the platform
// root the program started with: the fixed names ("/quisppage", "/quisppage-lock",
// "/quisppage-create-lock") without one.
extern const char* const PageName;
extern const char* const LockName;
extern const char* const CreateLockName;
void cleanQuispNames();
// Value of the creation semaphore, -1 when it does not exist.
int createLockValue();
// Creates a shared-memory object of `size` bytes (zeroed); false when it fails.
bool createSharedObject(const char* name, int size);

// The outside page writer (the platform stand-in's), for the current platform root: owns its
// mapping of the page and changes the page under the access object's lock.
class SharedPageWriter
{
public:
    SharedPageWriter();
    ~SharedPageWriter();
    SharedPageWriter(const SharedPageWriter&) = delete;
    SharedPageWriter& operator=(const SharedPageWriter&) = delete;
    bool isValid() const { return m_writer != nullptr; }
    // Writes the image under the write lock; counts the change unless told not to.
    void publish(const QByteArray& page, bool countChange = true);
    // The same, pausing halfway through the copy, as a slow writer would.
    void publishSlowly(const QByteArray& page);
    QuispShAccObj* accessObject() const { return kovCodingPageWriter_accessObject(m_writer); }

private:
    KovCodingPageWriter* m_writer = nullptr;
};
