#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// Records every message of Qt's logger while it lives (from any thread), and passes them on to
// the previous handler only when KOV_TEST_LOG is set, so that test output stays readable.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString category;
        QString message;
        QString file;
        int line;
        QString function;
    };

    LogCapture();
    ~LogCapture();

    QList<Entry> entries() const;
    QStringList messages() const;
    QStringList messages(QtMsgType type) const;
    // The messages of that type without the function that logged them: what the reader is told,
    // which a renamed function does not change.
    QStringList texts(QtMsgType type) const;
    // True when some message of that type equals `text`, function signatures compared in their
    // normalised form (see normalised()).
    bool contains(QtMsgType type, const QString& text) const;
    // True when some message of that type contains `part`, compared as contains() does.
    bool containsPart(QtMsgType type, const QString& part) const;

    // A message with the function signatures that begin it in one spelling for every compiler:
    // GCC writes "f(const QString&)" and "{anonymous}::", clang "f(const QString &)" and
    // "(anonymous namespace)::". The libraries log what their compiler writes; tests compare this.
    static QString normalised(QString text);
    static QStringList normalised(const QStringList& texts);
    int count(QtMsgType type) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
    LogCapture* m_outer = nullptr;
};
