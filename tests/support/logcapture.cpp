/*
 * Takes the place of Qt's message handler while a LogCapture lives and stores what is logged.
 * g_current points to the newest capture, and each one keeps the capture and the handler it
 * replaced. The static handler() finds its object through g_current under g_installMutex, then
 * appends under that object's own m_mutex. Queries filter a copy taken by entries(), so logging
 * can go on meanwhile.
 */
#include "logcapture.h"

#include <QStringList>

namespace {
LogCapture* g_current = nullptr;
QMutex g_installMutex;
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker locker(&g_installMutex);
    m_outer = g_current;
    g_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

// Puts back what the constructor found, so nested captures must be destroyed in reverse order of
// creation.
LogCapture::~LogCapture()
{
    QMutexLocker locker(&g_installMutex);
    qInstallMessageHandler(m_previous);
    g_current = m_outer;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogCapture* capture;
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker locker(&g_installMutex);
        capture = g_current;
        if (capture)
            previous = capture->m_previous;
    }
    if (capture) {
        QMutexLocker locker(&capture->m_mutex);
        capture->m_entries.append(Entry{type, QString::fromLatin1(context.category ? context.category : ""),
                                        message, QString::fromLatin1(context.file ? context.file : ""),
                                        context.line, QString::fromLatin1(context.function ? context.function : "")});
    }
    // Qt ends the program after a fatal message, and the recorded entries with it, so such a
    // message is passed on even without the variable.
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("KOV_TEST_LOG")) {
        if (previous)
            previous(type, context, message);
        else
            fprintf(stderr, "%s\n", qPrintable(message));
    }
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries;
}

QStringList LogCapture::messages() const
{
    QStringList out;
    for (const Entry& e : entries())
        out << e.message;
    return out;
}

QStringList LogCapture::messages(QtMsgType type) const
{
    QStringList out;
    for (const Entry& e : entries()) {
        if (e.type == type)
            out << e.message;
    }
    return out;
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList out;
    for (const Entry& e : entries()) {
        if (e.type != type)
            continue;
        QString text = e.message;
        // With function "void f()" the message "void f() failed" becomes "failed"; a message that
        // does not begin with its function is kept whole.
        if (!e.function.isEmpty() && text.startsWith(e.function))
            text = text.mid(e.function.size()).trimmed();
        out << text;
    }
    return out;
}

bool LogCapture::contains(QtMsgType type, const QString& text) const
{
    // Both sides are normalised, so the expected text may use either compiler's spelling.
    const QString wanted = normalised(text);
    for (const QString& m : messages(type)) {
        if (normalised(m) == wanted)
            return true;
    }
    return false;
}

bool LogCapture::containsPart(QtMsgType type, const QString& part) const
{
    const QString wanted = normalised(part);
    for (const QString& m : messages(type)) {
        if (normalised(m).contains(wanted))
            return true;
    }
    return false;
}

QString LogCapture::normalised(QString text)
{
    // "(anonymous namespace)::f(const QString &)" becomes "{anonymous}::f(const QString&)". The
    // replacements cover the whole text, not just the signature: "a & b" turns into "a& b".
    text.replace(QLatin1String("(anonymous namespace)::"), QLatin1String("{anonymous}::"));
    text.replace(QLatin1String(" &"), QLatin1String("&"));
    text.replace(QLatin1String(" *"), QLatin1String("*"));
    return text;
}

QStringList LogCapture::normalised(const QStringList& texts)
{
    QStringList out;
    for (const QString& text : texts)
        out << normalised(text);
    return out;
}

int LogCapture::count(QtMsgType type) const
{
    return messages(type).size();
}

void LogCapture::clear()
{
    QMutexLocker locker(&m_mutex);
    m_entries.clear();
}
