#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QtTest/qtest.h>

#include <sys/types.h>
#include <utility>
#include <vector>

// The one way a test starts another process: a scenario of the test's own program, a program built
// for the target (the exit host, the coding page tool, the demo host) or one of the build machine
// (python3). Either it runs to its end and the test reads its exit code and output
// (runChild(), runInChildProcess()), or it runs beside the test, which talks to it through its
// standard input and output (ChildProcess). In a cross build, target programs run through the same
// emulator that CTest puts before every test program.
//
// A scenario is code that ends the process or holds process-wide state, run in a new process of
// the test's own program, never in a fork of the threaded test process: a fork keeps every lock
// that another thread held at that moment locked for good. It is a function at namespace scope,
// registered by name:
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

// What a test starts: a program, its arguments and changes to the test's environment.
class ChildProgram
{
public:
    // `scenario` of this test's own program, with `arguments`.
    static ChildProgram scenario(const ChildScenario& scenario, const QStringList& arguments = {});
    // A program built for the target, named by its path.
    static ChildProgram target(const QString& program, const QStringList& arguments = {});
    // A program of the build machine (an interpreter, a build tool), started as it is.
    static ChildProgram buildMachine(const QString& program, const QStringList& arguments = {});

    // The child gets `name` set to `value`, whatever the test's environment holds.
    ChildProgram& setEnvironment(const QString& name, const QString& value);
    // The child goes without `name`.
    ChildProgram& unsetEnvironment(const QString& name);

    // The whole command line: the emulator's, for a target program in a cross build, first.
    QStringList commandLine() const;
    // The environment the child starts with, as NAME=value entries.
    QByteArrayList environment() const;

private:
    friend class ChildProcess;

    ChildProgram(const QString& program, const QStringList& arguments, bool target);

    QString m_program;
    QStringList m_arguments;
    bool m_target = false;
    std::vector<std::pair<QString, QString>> m_set;
    QStringList m_unset;
};

struct ChildResult
{
    bool started = false;    // the child was started (stdErr says why not)
    bool timedOut = false;   // killed at the end of the time it was given
    bool exited = false;     // ended through exit()/_exit()
    int exitCode = -1;       // valid when exited
    bool signaled = false;   // ended by a signal (abort() and the kill at the time-out included)
    int signal = 0;          // valid when signaled
    QByteArray stdErr;       // what the child wrote to stderr (or why it could not be started)
    QByteArray stdOut;       // what the child wrote to stdout and the test did not read

    // How the child ended and the ends of what it wrote to stderr and stdout, for a failure's
    // message: at most about `limit` bytes in all (QTest cuts a message at about a thousand), the
    // beginning of each stream left out, never its end, where the reason stands.
    QByteArray ending(int limit = 800) const;
};

// A child that runs beside the test. Its standard input, output and error are pipes to the test;
// reading one never stalls the child on the other. A child still running when this object goes is
// killed and waited for.
class ChildProcess
{
public:
    // Starts `program`; isStarted() says whether it runs.
    explicit ChildProcess(const ChildProgram& program);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool isStarted() const;
    // Why the child could not be started.
    QByteArray errorString() const;

    // Writes `data` to the child's standard input; false when the child no longer reads it.
    bool write(const QByteArray& data);
    // Closes the child's standard input: it reads its end.
    void closeInput();
    // The next line the child writes to stdout, with its '\n'; what came before the child closed
    // stdout or `timeoutMs` ran out when no whole line came.
    QByteArray readLine(int timeoutMs = 60000);

    // Closes the child's standard input, waits for the child's end and reads what it wrote; a
    // child still running after `timeoutMs` is killed.
    ChildResult waitForEnd(int timeoutMs = 60000);

private:
    // Reads what the child wrote, waiting up to `timeoutMs` for something (0: not at all).
    void read(int timeoutMs);
    // True once the child has ended (collected in m_status).
    bool reap();

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_ended = false;
    int m_status = 0;
    ChildResult m_result;
};

// Runs `program` to its end and reads what it wrote; it is killed after `timeoutMs`.
ChildResult runChild(const ChildProgram& program, int timeoutMs = 60000);

// runChild() of `scenario` of this test's own program.
ChildResult runInChildProcess(const ChildScenario& scenario, const QStringList& arguments = {},
                              int timeoutMs = 60000);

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
