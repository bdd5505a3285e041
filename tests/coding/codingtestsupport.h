#pragma once

#include "coding/quispshaccobj.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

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

// The fixed names of the settings page, its access object and the creation semaphore.
extern const char* const PageName;     // "/quisppage"
extern const char* const LockName;     // "/quisppage-lock"
extern const char* const CreateLockName; // "/quisppage-create-lock"
void cleanQuispNames();
// Value of the creation semaphore, -1 when it does not exist.
int createLockValue();
// Creates a shared-memory object of `size` bytes (zeroed); false when it fails.
bool createSharedObject(const char* name, int size);

// The outside page writer: owns the page object and changes it under the access object's lock.
class SharedPageWriter
{
public:
    explicit SharedPageWriter(int pageSize = 8192);
    ~SharedPageWriter();
    bool isValid() const { return m_page && m_access; }
    // Writes the image under the write lock; counts the change unless told not to.
    void publish(const QByteArray& page, bool countChange = true);
    // The same, pausing halfway through the copy, as a slow writer would.
    void publishSlowly(const QByteArray& page);
    QuispShAccObj* accessObject() const { return m_access; }

private:
    uint8_t* m_page = nullptr;
    int m_size = 0;
    QuispShAccObj* m_access = nullptr;
};
