#include "childprocess.h"

#include "targetprogram.h"

#include <QElapsedTimer>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The option that makes a test program run one scenario instead of its tests.
const char ScenarioOption[] = "--kov-child-scenario";

// Registered scenarios, filled while static objects are constructed (constant-initialised, so
// the order of construction across sources does not matter).
const ChildScenario* g_scenarios = nullptr;

// Set while this process runs a child scenario.
volatile int g_runningScenario = 0;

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

// This test program's file. Under a user-mode emulator the link names the emulated program, not
// the emulator.
QByteArray ownProgram()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? QByteArray(path, int(length)) : QByteArray();
}

// Starts `command` with stdout and stderr on the given pipes; the child begins with default signal
// handling and no blocked signals, whatever the test framework set up. Returns 0 or an errno.
int spawn(const QStringList& command, int outFd, int errFd, pid_t* pid)
{
    std::vector<QByteArray> storage;
    for (const QString& part : command)
        storage.push_back(part.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& part : storage)
        argv.push_back(part.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    sigset_t set;
    sigfillset(&set);
    posix_spawnattr_setsigdefault(&attributes, &set);
    sigemptyset(&set);
    posix_spawnattr_setsigmask(&attributes, &set);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // A path search only for the emulator; the program itself is named by its absolute path.
    const int error = ::posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

} // namespace

// Asked by the leak checker before it checks at exit.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off()
{
    return g_runningScenario;
}

ChildScenario::ChildScenario(const char* name, ChildScenarioFunction function, ChildExit exit)
    : name(name), function(function), exit(exit), m_next(g_scenarios)
{
    if (find(name)) {
        std::fprintf(stderr, "Two child scenarios named %s\n", name);
        std::abort();
    }
    g_scenarios = this;
}

const ChildScenario* ChildScenario::find(const char* name)
{
    for (const ChildScenario* scenario = g_scenarios; scenario; scenario = scenario->m_next) {
        if (std::strcmp(scenario->name, name) == 0)
            return scenario;
    }
    return nullptr;
}

void runRequestedChildScenario(int argc, char* argv[])
{
    if (argc < 3 || std::strcmp(argv[1], ScenarioOption) != 0)
        return;
    const ChildScenario* scenario = ChildScenario::find(argv[2]);
    if (!scenario) {
        std::fprintf(stderr, "No child scenario named %s in %s\n", argv[2], argv[0]);
        ::_exit(125);
    }
    g_runningScenario = 1;
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The scenario's code expects an application object, as in the test; it stays alive until the
    // process ends, as the test's does.
    int applicationArgc = 1;
    QCoreApplication application(applicationArgc, argv);
    const int code = scenario->function(arguments);
    std::fflush(stdout);
    std::fflush(stderr);
    if (scenario->exit == ChildExit::RunExitHandlers)
        std::exit(code);
    ::_exit(code);
}

bool startChildProcess(QProcess& process, const ChildScenario& scenario, const QStringList& arguments)
{
    return startTargetProgram(process, QString::fromLocal8Bit(ownProgram()),
                              QStringList{QString::fromLatin1(ScenarioOption), QString::fromLatin1(scenario.name)}
                                  + arguments);
}

ChildResult runInChildProcess(const ChildScenario& scenario, const QStringList& arguments, int timeoutMs)
{
    ChildResult result;
    const QByteArray program = ownProgram();
    if (program.isEmpty()) {
        result.stdErr = "Cannot find the test program: " + QByteArray(std::strerror(errno));
        return result;
    }
    int errPipe[2];
    int outPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        return result;
    }
    const QStringList command = targetCommand(QString::fromLocal8Bit(program),
                                              QStringList{QString::fromLatin1(ScenarioOption),
                                                          QString::fromLatin1(scenario.name)}
                                                  + arguments);
    pid_t pid = -1;
    const int error = spawn(command, outPipe[1], errPipe[1], &pid);
    ::close(errPipe[1]);
    ::close(outPipe[1]);
    if (error != 0) {
        ::close(errPipe[0]);
        ::close(outPipe[0]);
        result.stdErr = "Cannot start " + command.join(QLatin1Char(' ')).toLocal8Bit() + ": "
            + QByteArray(std::strerror(error));
        return result;
    }
    ::fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(outPipe[0], F_SETFL, O_NONBLOCK);

    QElapsedTimer timer;
    timer.start();
    int status = 0;
    bool killed = false;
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
            killed = true;
            break;
        }
    }
    drain(errPipe[0], result.stdErr);
    drain(outPipe[0], result.stdOut);
    if (killed)
        result.stdErr += "\nKilled after " + QByteArray::number(timeoutMs) + " ms\n";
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
