#include "childprocess.h"

#include "targetemulator.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The option that makes a test program run one scenario instead of its tests.
const char ScenarioOption[] = "--kov-child-scenario";

// Registered scenarios, filled while static objects are constructed (constant-initialised, so
// the order of construction across sources does not matter).
const ChildScenario* g_scenarios = nullptr;

// Set while this process runs a child scenario.
volatile int g_runningScenario = 0;

// The emulator's command line (empty in a native build).
QStringList targetEmulator()
{
    QStringList emulator;
    for (const char* argument : KovTargetEmulator) {
        if (argument)
            emulator << QString::fromLocal8Bit(argument);
    }
    return emulator;
}

// This test program's file. Under a user-mode emulator the link names the emulated program, not
// the emulator.
QString ownProgram()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? QString::fromLocal8Bit(path, int(length)) : QString();
}

QByteArray entryName(const QByteArray& entry)
{
    const int equals = entry.indexOf('=');
    return equals < 0 ? entry : entry.left(equals);
}

void closeDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads what `fd` holds now into `out`; closes it at its end.
void drain(int& fd, QByteArray& out)
{
    char buffer[4096];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, int(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n == 0 || errno != EAGAIN)
            closeDescriptor(fd);
        else
            break;
    }
}

// Starts `command` with its standard input, output and error on the given descriptors; the child
// begins with default signal handling and no blocked signals, whatever the test framework set up.
// Returns 0 or an errno.
int spawn(const QStringList& command, const QByteArrayList& environment, const int (&fds)[3], pid_t* pid)
{
    std::vector<QByteArray> storage;
    for (const QString& part : command)
        storage.push_back(part.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& part : storage)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    QByteArrayList environmentStorage = environment;
    std::vector<char*> envp;
    for (QByteArray& entry : environmentStorage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int target = 0; target < 3; ++target)
        posix_spawn_file_actions_adddup2(&actions, fds[target], target);
    sigset_t set;
    sigfillset(&set);
    posix_spawnattr_setsigdefault(&attributes, &set);
    sigemptyset(&set);
    posix_spawnattr_setsigmask(&attributes, &set);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // A path search for a build machine's program named by its name; the emulator and the target's
    // programs come with their paths.
    const int error = ::posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(), envp.data());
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

ChildProgram::ChildProgram(const QString& program, const QStringList& arguments, bool target)
    : m_program(program), m_arguments(arguments), m_target(target)
{
}

ChildProgram ChildProgram::scenario(const ChildScenario& scenario, const QStringList& arguments)
{
    return target(ownProgram(),
                  QStringList{QString::fromLatin1(ScenarioOption), QString::fromLatin1(scenario.name)} + arguments);
}

ChildProgram ChildProgram::target(const QString& program, const QStringList& arguments)
{
    return ChildProgram(program, arguments, true);
}

ChildProgram ChildProgram::buildMachine(const QString& program, const QStringList& arguments)
{
    return ChildProgram(program, arguments, false);
}

ChildProgram& ChildProgram::setEnvironment(const QString& name, const QString& value)
{
    m_unset.removeAll(name);
    m_set.emplace_back(name, value);
    return *this;
}

ChildProgram& ChildProgram::unsetEnvironment(const QString& name)
{
    m_set.erase(std::remove_if(m_set.begin(), m_set.end(), [&](const auto& entry) { return entry.first == name; }),
                m_set.end());
    m_unset << name;
    return *this;
}

QStringList ChildProgram::commandLine() const
{
    // A target program in a cross build runs through the emulator, as CTest runs the test itself.
    return (m_target ? targetEmulator() : QStringList()) << m_program << m_arguments;
}

QByteArrayList ChildProgram::environment() const
{
    QByteArrayList changed;
    for (const QString& name : m_unset)
        changed << name.toLocal8Bit();
    for (const auto& entry : m_set)
        changed << entry.first.toLocal8Bit();
    QByteArrayList entries;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray line(*entry);
        if (!changed.contains(entryName(line)))
            entries << line;
    }
    for (const auto& entry : m_set)
        entries << entry.first.toLocal8Bit() + '=' + entry.second.toLocal8Bit();
    return entries;
}

ChildProcess::ChildProcess(const ChildProgram& program)
{
    if (program.m_program.isEmpty()) {
        m_result.stdErr = "Cannot find the program to start";
        return;
    }
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        m_result.stdErr = "Cannot make the child's pipes: " + QByteArray(std::strerror(errno));
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]})
            closeDescriptor(*fd);
        return;
    }
    const QStringList command = program.commandLine();
    pid_t pid = -1;
    const int error = spawn(command, program.environment(), {in[0], out[1], err[1]}, &pid);
    closeDescriptor(in[0]);
    closeDescriptor(out[1]);
    closeDescriptor(err[1]);
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    if (error != 0) {
        m_result.stdErr = "Cannot start " + command.join(QLatin1Char(' ')).toLocal8Bit() + ": "
            + QByteArray(std::strerror(error));
        closeDescriptor(m_in);
        closeDescriptor(m_out);
        closeDescriptor(m_err);
        return;
    }
    // Every signal this object sends goes to this id: anything else (under an emulator that lost
    // it) would make kill() signal a process group or every process the user may signal.
    if (pid <= 0)
        qFatal("%s started without a process id (%d): stopping here, before anything signals it",
               qPrintable(command.join(QLatin1Char(' '))), int(pid));
    m_pid = pid;
    m_result.started = true;
    ::fcntl(m_out, F_SETFL, O_NONBLOCK);
    ::fcntl(m_err, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !reap()) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
    }
    closeDescriptor(m_in);
    closeDescriptor(m_out);
    closeDescriptor(m_err);
}

bool ChildProcess::isStarted() const
{
    return m_result.started;
}

QByteArray ChildProcess::errorString() const
{
    return m_result.started ? QByteArray() : m_result.stdErr;
}

bool ChildProcess::write(const QByteArray& data)
{
    if (m_in < 0)
        return false;
    // A child that no longer reads must not end the test through SIGPIPE: the signal is held back
    // on this thread while it writes, and taken away again if the write raised it.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    qsizetype written = 0;
    bool broken = false;
    while (written < data.size()) {
        const ssize_t n = ::write(m_in, data.constData() + written, size_t(data.size() - written));
        if (n >= 0) {
            written += n;
        } else if (errno != EINTR) {
            broken = errno == EPIPE;
            break;
        }
    }
    if (broken && !sigismember(&pendingBefore, SIGPIPE)) {
        const timespec now = {0, 0};
        ::sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return written == data.size();
}

void ChildProcess::closeInput()
{
    closeDescriptor(m_in);
}

void ChildProcess::read(int timeoutMs)
{
    pollfd fds[2];
    nfds_t count = 0;
    for (int fd : {m_out, m_err}) {
        if (fd >= 0)
            fds[count++] = {fd, POLLIN, 0};
    }
    if (count > 0 && timeoutMs > 0)
        ::poll(fds, count, timeoutMs);
    else if (timeoutMs > 0)
        ::usleep(useconds_t(std::min(timeoutMs, 50)) * 1000);
    drain(m_out, m_result.stdOut);
    drain(m_err, m_result.stdErr);
}

QByteArray ChildProcess::readLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const int end = m_result.stdOut.indexOf('\n');
        const bool whole = end >= 0;
        if (whole || m_out < 0 || timer.elapsed() >= timeoutMs) {
            const int length = whole ? end + 1 : m_result.stdOut.size();
            const QByteArray line = m_result.stdOut.left(length);
            m_result.stdOut.remove(0, length);
            return line;
        }
        read(int(std::min<qint64>(50, timeoutMs - timer.elapsed())));
    }
}

bool ChildProcess::reap()
{
    if (m_ended)
        return true;
    if (m_pid <= 0)
        return false;
    const pid_t done = ::waitpid(m_pid, &m_status, WNOHANG);
    m_ended = done == m_pid;
    return m_ended;
}

ChildResult ChildProcess::waitForEnd(int timeoutMs)
{
    closeInput();
    if (!m_result.started)
        return m_result;
    QElapsedTimer timer;
    timer.start();
    while (!reap()) {
        if (timer.elapsed() > timeoutMs) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
            }
            m_ended = true;
            m_result.timedOut = true;
            break;
        }
        read(50);
    }
    // What the child wrote before its end; a grandchild that keeps a pipe open is not waited for.
    read(0);
    if (m_result.timedOut)
        m_result.stdErr += "\nKilled after " + QByteArray::number(timeoutMs) + " ms\n";
    if (WIFEXITED(m_status)) {
        m_result.exited = true;
        m_result.exitCode = WEXITSTATUS(m_status);
    } else if (WIFSIGNALED(m_status)) {
        m_result.signaled = true;
        m_result.signal = WTERMSIG(m_status);
    }
    return m_result;
}

namespace {

// The last `limit` bytes of `text`, marked where its beginning was left out.
QByteArray lastBytes(const QByteArray& text, int limit)
{
    const QByteArray trimmed = text.trimmed();
    if (int(trimmed.size()) <= limit)
        return trimmed;
    return "[...] " + trimmed.right(limit);
}

} // namespace

QByteArray ChildResult::ending(int limit) const
{
    QByteArray how;
    if (!started)
        how = "not started";
    else if (timedOut)
        how = "killed at the end of its time";
    else if (exited)
        how = "exit code " + QByteArray::number(exitCode);
    else if (signaled)
        how = "ended by signal " + QByteArray::number(signal);
    // The reason is most often on stderr: it gets the larger share, and what stdout leaves.
    const int outSize = int(stdOut.trimmed().size());
    const int errSize = int(stdErr.trimmed().size());
    const int forErr = limit - qMin(outSize, limit / 3);
    const int forOut = limit - qMin(errSize, forErr);
    return how + "\n--- end of stderr:\n" + lastBytes(stdErr, forErr) + "\n--- end of stdout:\n"
        + lastBytes(stdOut, forOut);
}

ChildResult runChild(const ChildProgram& program, int timeoutMs)
{
    ChildProcess child(program);
    return child.waitForEnd(timeoutMs);
}

ChildResult runInChildProcess(const ChildScenario& scenario, const QStringList& arguments, int timeoutMs)
{
    return runChild(ChildProgram::scenario(scenario, arguments), timeoutMs);
}
