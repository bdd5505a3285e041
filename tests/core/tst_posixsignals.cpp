#include "core/posixsignals.h"
#include "childprocess.h"
#include "logcapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class Receiver : public QObject
{
    Q_OBJECT

public:
    int count = 0;
    QThread* thread = nullptr;

    Q_INVOKABLE void onSignal()
    {
        ++count;
        thread = QThread::currentThread();
    }
};

// Lets the zero-time initialisation scheduled by setup() run.
void runPendingInitialisation()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

#define CHILD_CHECK(condition, code)                                                              \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "check failed: %s\n", #condition);                              \
            return code;                                                                          \
        }                                                                                         \
    } while (false)

void exitHandlerMarker()
{
    std::fputs("exit handler ran\n", stderr);
}

KOV_CHILD_SCENARIO(slotInEventLoop, ChildExit::Immediately)
{
    LogCapture log;
    Receiver receiver;
    PosixSignals::instance.setup(SIGUSR1, &receiver, "onSignal");
    runPendingInitialisation();

    std::raise(SIGUSR1);
    // Not in signal context: nothing was called from the handler itself.
    CHILD_CHECK(receiver.count == 0, 10);
    CHILD_CHECK(QTest::qWaitFor([&] { return receiver.count > 0; }, 5000), 11);
    QCoreApplication::processEvents();
    CHILD_CHECK(receiver.count == 1, 12);
    CHILD_CHECK(receiver.thread == QCoreApplication::instance()->thread(), 13);

    std::raise(SIGUSR1);
    std::raise(SIGUSR1);
    CHILD_CHECK(QTest::qWaitFor([&] { return receiver.count == 3; }, 5000), 15);
    return 0;
}

KOV_CHILD_SCENARIO(registrationsAndReplacement, ChildExit::Immediately)
{
    Receiver first;
    Receiver second;
    Receiver third;
    PosixSignals::instance.setup(SIGUSR1, &first, "onSignal");
    runPendingInitialisation();

    // Registered after the first initialisation: hooked by the run its setup schedules.
    PosixSignals::instance.setup(SIGUSR2, &second, "onSignal");
    runPendingInitialisation();
    std::raise(SIGUSR2);
    CHILD_CHECK(QTest::qWaitFor([&] { return second.count == 1; }, 5000), 10);

    PosixSignals::instance.setup(SIGUSR2, &third, "onSignal");
    runPendingInitialisation();
    std::raise(SIGUSR2);
    CHILD_CHECK(QTest::qWaitFor([&] { return third.count == 1; }, 5000), 11);
    CHILD_CHECK(second.count == 1 && first.count == 0, 12);

    // A receiver deleted meanwhile is skipped, not called.
    {
        Receiver gone;
        PosixSignals::instance.setup(SIGUSR1, &gone, "onSignal");
        runPendingInitialisation();
    }
    LogCapture log;
    std::raise(SIGUSR1);
    CHILD_CHECK(QTest::qWaitFor([&] { return log.count(QtWarningMsg) == 1; }, 5000), 13);
    return 0;
}

KOV_CHILD_SCENARIO(sigtermWhileQuitting, ChildExit::Immediately)
{
    PosixSignals::instance.setup(SIGTERM, &PosixSignals::instance, "applicationQuit");
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer::singleShot(10000, [] { ::_exit(20); });
    QCoreApplication::exec();
    std::raise(SIGTERM);
    return 21;
}

KOV_CHILD_SCENARIO(quitTwice, ChildExit::RunExitHandlers)
{
    std::atexit(exitHandlerMarker);
    LogCapture log;
    // The first call asks the application to quit and returns.
    PosixSignals::instance.applicationQuit();
    PosixSignals::instance.applicationQuit();
    return 11;
}

KOV_CHILD_SCENARIO(floodOfSignals, ChildExit::Immediately)
{
    Receiver receiver;
    PosixSignals::instance.setup(SIGUSR1, &receiver, "onSignal");
    runPendingInitialisation();
    for (int i = 0; i < 10000000; ++i)
        std::raise(SIGUSR1);
    return 10;
}

KOV_CHILD_SCENARIO(noDescriptorsLeft, ChildExit::Immediately)
{
    LogCapture log;
    Receiver receiver;
    // The undefined-behaviour checker needs a pipe to inspect an object it has not seen
    // yet; let it see the logger's objects while descriptors are still there.
    qCritical() << "warming up" << 1;
    qDebug() << "warming up" << 1;
    log.clear();
    // The sanitizer's type check of a member call needs a descriptor the first time it
    // meets the object: make one while descriptors are left.
    Q_UNUSED(PosixSignals::instance.metaObject());
    // No descriptor left: lower the limit to the open descriptors and fill the gaps.
    // (A limit of zero would also break the event loop's poll.)
    rlimit limit;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    int highest = 2;
    const QStringList open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files);
    for (const QString& fd : open)
        highest = qMax(highest, fd.toInt());
    rlimit tight = limit;
    tight.rlim_cur = rlim_t(highest + 1);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    while (::dup(0) >= 0) {
    }
    PosixSignals::instance.setup(SIGUSR1, &receiver, "onSignal");
    QTimer::singleShot(10000, [] { ::_exit(20); });
    QCoreApplication::exec(); // ends through the quit that the failure requests
    ::setrlimit(RLIMIT_NOFILE, &limit);
    CHILD_CHECK(log.texts(QtCriticalMsg).contains(QStringLiteral("Creating Unix socket failed")),
                10);
    struct sigaction current;
    ::sigaction(SIGUSR1, nullptr, &current);
    CHILD_CHECK(current.sa_handler == SIG_DFL, 11);
    return 0;
}

KOV_CHILD_SCENARIO(exitAfterSetup, ChildExit::RunExitHandlers)
{
    static Receiver receiver;
    PosixSignals::instance.setup(SIGUSR1, &receiver, "onSignal");
    runPendingInitialisation();
    return 0;
}

} // namespace

class TestPosixSignals : public QObject
{
    Q_OBJECT

private slots:
    void reachesSlotOnceInEventLoop()
    {
        const ChildResult result = runInChildProcess(slotInEventLoop);
        QVERIFY2(result.exited, result.stdErr.constData());
        QVERIFY2(result.exitCode == 0, result.stdErr.constData());
    }

    void laterRegistrationsAndReplacement()
    {
        const ChildResult result = runInChildProcess(registrationsAndReplacement);
        QVERIFY2(result.exited, result.stdErr.constData());
        QVERIFY2(result.exitCode == 0, result.stdErr.constData());
    }

    // The first SIGTERM goes through the event loop to applicationQuit, which ends exec();
    // one arriving while the application is terminating ends the process with status 2.
    void signalWhileQuitting()
    {
        const ChildResult result = runInChildProcess(sigtermWhileQuitting);
        QVERIFY(result.exited);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.stdErr.endsWith(
            "Signal caught when application is terminating, immediate termination...\n"));
    }

    void secondQuitEndsAtOnce()
    {
        const ChildResult result = runInChildProcess(quitTwice);
        QVERIFY(result.exited);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(!result.stdErr.contains("exit handler ran"), result.stdErr.constData());
    }

    // A socket that cannot take more signal numbers ends the process instead of blocking the
    // handler (and with it the thread it interrupted) forever.
    void fullSocketEndsProcess()
    {
        const ChildResult result = runInChildProcess(floodOfSignals, {}, 30000);
        QVERIFY2(result.exited, result.stdErr.constData());
        QCOMPARE(result.exitCode, 4);
        QVERIFY(result.stdErr.endsWith(
            "Unable to pass signal information to application, immediate termination...\n"));
    }

    void socketPairFailure()
    {
        const ChildResult result = runInChildProcess(noDescriptorsLeft);
        QVERIFY2(result.exited, result.stdErr.constData());
        QVERIFY2(result.exitCode == 0, result.stdErr.constData());
    }

    // Tearing the instance down at a normal exit after it was set up is uneventful.
    void cleanExitAfterSetup()
    {
        const ChildResult result = runInChildProcess(exitAfterSetup);
        QVERIFY2(result.exited, result.stdErr.constData());
        QCOMPARE(result.exitCode, 0);
    }
};

KOV_TEST_MAIN(TestPosixSignals)
#include "tst_posixsignals.moc"
