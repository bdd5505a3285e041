#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// How a test starts a program built for the target. In a native build the program runs as it is;
// in a cross build it runs through the same emulator that CTest puts before every test program.

// The emulator's command line (empty in a native build).
QStringList targetEmulator();

// The whole command line that runs `program` with `arguments`: the emulator's, if any, first.
QStringList targetCommand(const QString& program, const QStringList& arguments = {});

// Starts `program` with `arguments` in `process` as targetCommand() says.
void startTargetProgram(QProcess& process, const QString& program, const QStringList& arguments = {});
