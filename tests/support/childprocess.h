#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <QtTest/qtest.h>

class QProcess;

// Runs a scenario in a child process, for code that ends the process or holds process-wide
// state. The child is a new process of the test's own program (through the cross build's
// emulator, if any), never a fork of the threaded test process: a fork keeps every lock that
// another thread held at that moment locked for good.
//
// A scenario is a function at namespace scope, registered by name:
//
//     KOV_CHILD_SCENARIO(quitTwice, ChildExit::Immediately)
//     {
//         ...
//         return 0; // the child's exit code
//     }
//
// and a test runs it with `runInChildProcess(quitTwice)`. A name serves once in a program and is
// no test function's name (in the test class the function would hide it). The program's main
// must be KOV_TEST_MAIN, which runs the scenario asked for before the test framework starts. The
// scenario runs with a QCoreApplication and Qt's own message handler; it inherits the test's
// environment (KOV_PLATFORM_ROOT included), and anything else it needs comes as `arguments`. The
// child is not checked for leaks: a scenario ends the process on purpose, often with threads
// still at work, and what they hold at that moment is no leak.

// How the child ends once its scenario returned its exit code.
enum class ChildExit {
    Immediately,     // _exit(): neither exit handlers nor static destructors run
    RunExitHandlers, // exit(): exit handlers and static destructors run
};

using ChildScenarioFunction = int (*)(const QStringList& arguments);

// One registered scenario; created at namespace scope by KOV_CHILD_SCENARIO.
class ChildScenario
{
public:
    ChildScenario(const char* name, ChildScenarioFunction function, ChildExit exit);
    ChildScenario(const ChildScenario&) = delete;
    ChildScenario& operator=(const ChildScenario&) = delete;

    const char* const name;
    const ChildScenarioFunction function;
    const ChildExit exit;

    // The scenario registered under `name`, or null.
    static const ChildScenario* find(const char* name);

private:
    const ChildScenario* m_next = nullptr;
};

#define KOV_CHILD_SCENARIO(scenario, exitMode)                                                    \
    static int scenario##Run(const QStringList& arguments);                                       \
    static const ChildScenario scenario(#scenario, &scenario##Run, exitMode);                     \
    static int scenario##Run([[maybe_unused]] const QStringList& arguments)

struct ChildResult
{
    bool exited = false;     // ended through exit()/_exit()
    int exitCode = -1;       // valid when exited
    bool signaled = false;   // ended by a signal (abort() included)
    int signal = 0;          // valid when signaled
    QByteArray stdErr;       // what the child wrote to stderr (or why it could not be started)
    QByteArray stdOut;       // what the child wrote to stdout
};

// Starts the child with `scenario` and `arguments`, collects its output and waits for its end; a
// child still running after `timeoutMs` is killed.
ChildResult runInChildProcess(const ChildScenario& scenario, const QStringList& arguments = {},
                              int timeoutMs = 60000);

// Starts the child with `scenario` and `arguments` in `process`, to run beside the test, which
// talks to it through its standard input and output; false when it did not start. For a child
// that must be alive while the test goes on; runInChildProcess() for one that runs to its end.
bool startChildProcess(QProcess& process, const ChildScenario& scenario, const QStringList& arguments = {});

// Called first in main: when the command line asks for a child scenario, runs it and ends the
// process; returns otherwise.
void runRequestedChildScenario(int argc, char* argv[]);

// QTEST_GUILESS_MAIN for a program whose tests run child scenarios.
#define KOV_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char* argv[])                                                              \
    {                                                                                             \
        runRequestedChildScenario(argc, argv);                                                    \
        QCoreApplication app(argc, argv);                                                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                  \
        TestObject tc;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&tc, argc, argv);                                                     \
    }
