#pragma once

#include <QByteArray>

#include <functional>

// Runs a scenario in a forked child process, for code that ends the process or holds
// process-wide state. The child runs `scenario` and exits with its return value (without running
// the parent's exit handlers); its stderr is captured.
struct ChildResult
{
    bool exited = false;     // ended through exit()/_exit()
    int exitCode = -1;       // valid when exited
    bool signaled = false;   // ended by a signal (abort() included)
    int signal = 0;          // valid when signaled
    QByteArray stdErr;       // what the child wrote to stderr
    QByteArray stdOut;       // what the child wrote to stdout
};

// `runExitHandlers`: end the child with exit() (exit handlers and static destructors run)
// instead of _exit().
ChildResult runInChildProcess(const std::function<int()>& scenario, bool runExitHandlers = false,
                              int timeoutMs = 60000);
