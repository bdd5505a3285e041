/*
 * Lets a harness silence or record Qt's messages, put its input into a scratch file, and turn a
 * failed check into an abort.
 */
#include "fuzzsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// Not owned: the list must outlive the recording, because the handler appends through this
// pointer.
QStringList* recordedMessages = nullptr;

void dropMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (recordedMessages)
        recordedMessages->append(QString::number(type) + QLatin1Char(' ') + message);
    // Qt's own output is replaced by this handler, so the fatal text has to be printed here before
    // the abort.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

namespace KovFuzz {

void quietQt()
{
    if (!qEnvironmentVariableIsSet("KOV_FUZZ_VERBOSE"))
        qInstallMessageHandler(dropMessage);
}

void recordQtMessages(QStringList* messages)
{
    recordedMessages = messages;
}

QString scratchPath(const QString& fileName)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    return dir.filePath(fileName);
}

void writeFile(const QString& path, const uint8_t* data, std::size_t size)
{
    // A short write counts as a failure too.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        fail("cannot write the input file");
}

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace KovFuzz
