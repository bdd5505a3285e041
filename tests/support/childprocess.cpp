#include "childprocess.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A forked child inherits the parent's test state, which the leak checker would report at the
// child's exit; the child's own leaks are not what its scenario tests.
volatile int g_inForkedChild = 0;

void drain(int fd, QByteArray& out)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, int(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off()
{
    return g_inForkedChild;
}

ChildResult runInChildProcess(const std::function<int()>& scenario, bool runExitHandlers, int timeoutMs)
{
    ChildResult result;
    int errPipe[2];
    int outPipe[2];
    if (::pipe(errPipe) != 0 || ::pipe(outPipe) != 0)
        return result;
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        g_inForkedChild = 1;
        ::dup2(errPipe[1], STDERR_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::close(errPipe[0]);
        ::close(outPipe[0]);
        // Qt's own handler writes each message to stderr at once. The test framework's handler
        // buffers stdout (lost when the scenario ends in abort()) and drops everything past a
        // message count that the parent's earlier tests may already have spent.
        qInstallMessageHandler(nullptr);
        const int code = scenario();
        fflush(stdout);
        fflush(stderr);
        if (runExitHandlers)
            std::exit(code);
        ::_exit(code);
    }
    ::close(errPipe[1]);
    ::close(outPipe[1]);
    ::fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(outPipe[0], F_SETFL, O_NONBLOCK);

    QElapsedTimer timer;
    timer.start();
    int status = 0;
    for (;;) {
        pollfd fds[2] = {{errPipe[0], POLLIN, 0}, {outPipe[0], POLLIN, 0}};
        ::poll(fds, 2, 50);
        drain(errPipe[0], result.stdErr);
        drain(outPipe[0], result.stdOut);
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (timer.elapsed() > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
    }
    drain(errPipe[0], result.stdErr);
    drain(outPipe[0], result.stdOut);
    ::close(errPipe[0]);
    ::close(outPipe[0]);
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signaled = true;
        result.signal = WTERMSIG(status);
    }
    return result;
}
