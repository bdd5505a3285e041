#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// How a test starts a program built for the target. In a native build the program runs as it is;
// in a cross build it runs through the same emulator that CTest puts before every test program.

// The whole command line that runs `program` with `arguments`: the emulator's, if any, first.
QStringList targetCommand(const QString& program, const QStringList& arguments = {});

// Starts `program` with `arguments` in `process` and waits until it runs; false when it did not
// start. A program that runs without a real process id ends the test process at once: kill() or
// terminate(), and QProcess's destructor, would then signal every process the user may signal (an
// emulator that leaves Qt without one: see tests/support/nopidfd.c). For every program a test
// starts, of the target or of the build machine.
bool startProgram(QProcess& process, const QString& program, const QStringList& arguments = {});

// startProgram() with the command line of targetCommand().
bool startTargetProgram(QProcess& process, const QString& program, const QStringList& arguments = {});
