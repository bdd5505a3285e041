/*
 * Starts programs for tests: targetCommand() puts the emulator's arguments, if there are any,
 * before the program, startTargetProgram() splits that list again, and startProgram() launches the
 * process and checks its id.
 */
#include "targetprogram.h"

#include "targetemulator.h"

#include <QProcess>

namespace {

// The emulator's command line (empty in a native build).
QStringList targetEmulator()
{
    QStringList emulator;
    // Null entries are skipped, so a table of nulls alone gives an empty command.
    for (const char* argument : KovTargetEmulator) {
        if (argument)
            emulator << QString::fromLocal8Bit(argument);
    }
    return emulator;
}

} // namespace

QStringList targetCommand(const QString& program, const QStringList& arguments)
{
    return targetEmulator() << program << arguments;
}

bool startTargetProgram(QProcess& process, const QString& program, const QStringList& arguments)
{
    QStringList command = targetCommand(program, arguments);
    // The list holds at least `program`, so there is a first element to take: the emulator, or the
    // program itself without one.
    const QString first = command.takeFirst();
    return startProgram(process, first, command);
}

bool startProgram(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    if (process.processId() <= 0)
        qFatal("%s started without a process id (%lld): stopping here, before anything signals it",
               qPrintable(program), qlonglong(process.processId()));
    return true;
}
