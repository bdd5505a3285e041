#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "targetprogram.h"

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

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KOV_PLATFORM_ROOT"));
    environment.remove(QStringLiteral("KOV_SPEECH_CHECKSUM_FILE"));
    // A platform root that outlives the host, for writers still running while it exits (the
    // host's own root is restored to this one when it is removed).
    QTemporaryDir outerRoot;
    if (scenario == QLatin1String("eco-writers")) {
        QVERIFY(QDir().mkpath(outerRoot.filePath(QStringLiteral("dev/shmem"))));
        environment.insert(QStringLiteral("KOV_PLATFORM_ROOT"), outerRoot.path());
        environment.insert(QStringLiteral("KOV_EXITHOST_OUTER_ROOT"), outerRoot.path());
    }
    host.setProcessEnvironment(environment);
    QVERIFY2(startTargetProgram(host, QStringLiteral(KOV_EXITHOST), {scenario}), qPrintable(host.errorString()));
    // Generous: a sanitizer build on a loaded machine; a hang at exit never ends.
    const bool ended = host.waitForFinished(120000);
    if (!ended) {
        host.kill();
        host.waitForFinished();
    }
    const QByteArray err = host.readAllStandardError();
    QVERIFY2(ended, err.constData());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit, err.constData());
    QVERIFY2(host.exitCode() == 0, err.constData());
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        QVERIFY2(!err.contains(report), err.constData());
}

QTEST_GUILESS_MAIN(TestProcessExit)
#include "tst_processexit.moc"
