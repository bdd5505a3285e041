#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "childprocess.h"

// A host may return from main with any part of the libraries still running: each scenario of
// the exit host brings one part up with work in flight and leaves it so. The process must end
// on its own, with exit code 0 and nothing reported by the sanitizers.
class TestProcessExit : public QObject
{
    Q_OBJECT

private slots:
    void exitWithPartRunning_data();
    void exitWithPartRunning();
};

void TestProcessExit::exitWithPartRunning_data()
{
    QTest::addColumn<QString>("scenario");

    for (const char* scenario : {"most-service", "most-worker", "vyq-service-thread", "speech-recognition",
                                 "speech-prompt", "context-manager",
                                 "navigation", "coding", "services", "context-database-threads",
                                 "context-database-exit-in-batches", "context-database-start-up-across-exit",
                                 "context-database-made-at-exit", "context-database-destroyed-at-exit",
                                 "eco-writers", "table-readers"})
        QTest::newRow(scenario) << QString::fromLatin1(scenario);
}

void TestProcessExit::exitWithPartRunning()
{
    QFETCH(QString, scenario);

    ChildProgram program = ChildProgram::target(QStringLiteral(KOV_EXITHOST), {scenario});
    program.unsetEnvironment(QStringLiteral("KOV_PLATFORM_ROOT"));
    program.unsetEnvironment(QStringLiteral("KOV_SPEECH_CHECKSUM_FILE"));
    // A platform root that outlives the host, for writers still running while it exits (the
    // host's own root is restored to this one when it is removed).
    QTemporaryDir outerRoot;
    if (scenario == QLatin1String("eco-writers")) {
        QVERIFY(QDir().mkpath(outerRoot.filePath(QStringLiteral("dev/shmem"))));
        program.setEnvironment(QStringLiteral("KOV_PLATFORM_ROOT"), outerRoot.path());
        program.setEnvironment(QStringLiteral("KOV_EXITHOST_OUTER_ROOT"), outerRoot.path());
    }
    // Generous: a sanitizer build on a loaded machine; a hang at exit never ends.
    const ChildResult host = runChild(program, 120000);
    const QByteArray& err = host.stdErr;
    // The end of what it wrote: QTest cuts a long message, and the reason comes last.
    const QByteArray ending = host.ending();
    QVERIFY2(host.started, ending.constData());
    QVERIFY2(!host.timedOut, ending.constData());
    QVERIFY2(host.exited, ending.constData());
    QVERIFY2(host.exitCode == 0, ending.constData());
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
        const int at = int(err.indexOf(report));
        QVERIFY2(at < 0, err.mid(at, 800).constData());
    }
}

QTEST_GUILESS_MAIN(TestProcessExit)
#include "tst_processexit.moc"
