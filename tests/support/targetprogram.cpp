#include "targetprogram.h"

#include "targetemulator.h"

#include <QProcess>

QStringList targetEmulator()
{
    QStringList emulator;
    for (const char* argument : KovTargetEmulator) {
        if (argument)
            emulator << QString::fromLocal8Bit(argument);
    }
    return emulator;
}

QStringList targetCommand(const QString& program, const QStringList& arguments)
{
    return targetEmulator() << program << arguments;
}

void startTargetProgram(QProcess& process, const QString& program, const QStringList& arguments)
{
    QStringList command = targetCommand(program, arguments);
    const QString first = command.takeFirst();
    process.start(first, command);
}
