#include "qnxslog/slog.h"
#include "childprocess.h"

#include <QtTest>

namespace {

const char Marker[] = "slog test line";

void ignoreLine(int, int, const char*, void*) {}

// Logs one line of the severity given as the first argument, its text broken over two lines; with
// "hook" as the second argument through a hook, as a test that captures the log does.
KOV_CHILD_SCENARIO(logOneLine, ChildExit::RunExitHandlers)
{
    if (arguments.value(1) == QLatin1String("hook"))
        kovSlogSetHook(&ignoreLine, nullptr);
    const int severity = arguments.value(0).toInt();
    return slogf(0x100002, severity, "%s %d:\nsecond half\n", Marker, severity) > 0 ? 0 : 1;
}

} // namespace

class TestQnxSlog : public QObject
{
    Q_OBJECT

private slots:
    void stderrCarriesWarningsAndWorse_data();
    void stderrCarriesWarningsAndWorse();
};

void TestQnxSlog::stderrCarriesWarningsAndWorse_data()
{
    QTest::addColumn<int>("severity");
    QTest::addColumn<bool>("hook");
    QTest::addColumn<bool>("onStderr");
    QTest::newRow("shutdown") << int(KOV_SLOG_SHUTDOWN) << false << true;
    QTest::newRow("critical") << int(KOV_SLOG_CRITICAL) << false << true;
    QTest::newRow("error") << int(KOV_SLOG_ERROR) << false << true;
    QTest::newRow("warning") << int(KOV_SLOG_WARNING) << false << true;
    QTest::newRow("notice") << int(KOV_SLOG_NOTICE) << false << false;
    QTest::newRow("info") << int(KOV_SLOG_INFO) << false << false;
    QTest::newRow("debug1") << int(KOV_SLOG_DEBUG1) << false << false;
    QTest::newRow("debug2") << int(KOV_SLOG_DEBUG2) << false << false;
    // A hook takes every line instead: a test capturing the log keeps stderr clean.
    QTest::newRow("warning, hooked") << int(KOV_SLOG_WARNING) << true << false;
}

void TestQnxSlog::stderrCarriesWarningsAndWorse()
{
    QFETCH(int, severity);
    QFETCH(bool, hook);
    QFETCH(bool, onStderr);

    const ChildResult child = runInChildProcess(
        logOneLine, {QString::number(severity), hook ? QStringLiteral("hook") : QString()});
    QVERIFY2(child.exited && child.exitCode == 0, child.stdErr.constData());
    const QByteArray expected = QByteArray(Marker) + ' ' + QByteArray::number(severity) + ": second half\n";
    if (onStderr) {
        // One line, whole: the line break inside the text became a blank, the one at its end went.
        QVERIFY2(child.stdErr.contains(expected), child.stdErr.constData());
        QCOMPARE(child.stdErr.count(Marker), 1);
    } else {
        QVERIFY2(!child.stdErr.contains(Marker), child.stdErr.constData());
    }
    QVERIFY(!child.stdOut.contains(Marker));
}

KOV_TEST_MAIN(TestQnxSlog)
#include "tst_qnxslog.moc"
