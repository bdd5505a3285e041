#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Runs the demo host as a newcomer does and reads what it prints.
class TestDemoHost : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void unreadableResult();

private:
    struct Outcome
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    static Outcome start(const QStringList& arguments, const QString& platformRoot)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("KOV_PLATFORM_ROOT"));
        environment.remove(QStringLiteral("KOV_SPEECH_CHECKSUM_FILE"));
        if (!platformRoot.isEmpty())
            environment.insert(QStringLiteral("KOV_PLATFORM_ROOT"), platformRoot);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KOV_DEMOHOST), arguments);
        Outcome outcome;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return outcome;
        }
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }
};

void TestDemoHost::run_data()
{
    QTest::addColumn<QByteArray>("json"); // empty: the bundled sample
    QTest::addColumn<bool>("ownRoot");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("logged"); // what the host's log shows (failures only); empty: nothing

    QTest::newRow("bundled sample")
        << QByteArray() << false
        << QStringList{"Result: Recognized, 1 intent",
                       "  1. INTENT_Phone_DialByContact (id 4180), confidence 650",
                       "     words: \"call anna on mobile\"",
                       "     reading 1: origin onboard, confidence 520",
                       "       RECOG_SLOT_Com_Phonetype (id 8194) = SpeechPhoneType_Mobile (3)",
                       "       RECOG_SLOT_Com_ContactName (id 8196) = \"anna\"",
                       "     reading 2: origin onboard, confidence 310"}
        << QString();
    QTest::newRow("given result")
        << QByteArray(R"({"r":[{"intent":"INTENT_Nothing"},{"intent":"INTENT_Phone_DialByContact","tconf":"90",)"
                      R"("intent_ortho":"call bob","entrylist":[{"RECOG_SLOT_Com_ContactName":"bob"}]}]})")
        << true
        << QStringList{"Result: Recognized, 1 intent", "  1. INTENT_Phone_DialByContact (id 4180), confidence 90",
                       "     reading 1: origin -, confidence 0",
                       "       RECOG_SLOT_Com_ContactName (id 8196) = \"bob\""}
        << QStringLiteral("Unknown intent: \"INTENT_Nothing\"");
    QTest::newRow("malformed result") << QByteArray("{\"r\":[") << true
                                      << QStringList{"Result: Recognized, 0 intents"} << QString();
}

void TestDemoHost::run()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ownRoot);
    QFETCH(QStringList, expected);
    QFETCH(QString, logged);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList arguments;
    if (!json.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("result.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        arguments << file.fileName();
    }
    const QString root = ownRoot ? dir.filePath(QStringLiteral("root")) : QString();

    const Outcome outcome = start(arguments, root);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.out + outcome.err));
    const QStringList lines = outcome.out.split(QLatin1Char('\n'));
    for (const QString& line : expected)
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n--- output:\n") + outcome.out));
    QVERIFY(lines.contains(QStringLiteral("Listening with the rules INTENTGROUP_TOPLEVEL, INTENTGROUP_PHONE")));
    QVERIFY(lines.contains(
        QStringLiteral("Recognizer states: Initializing -> Idle -> Listening -> SpeechDetected -> Processing -> Idle")));
    QCOMPARE(lines.filter(QStringLiteral("  prompt played")).size(), 1);
    QVERIFY(lines.contains(QStringLiteral("Done.")));
    if (logged.isEmpty())
        QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err)); // nothing went wrong on the way
    else
        QVERIFY2(outcome.err.contains(logged), qPrintable(outcome.err));

    // Its files stay below the platform root: a given one keeps them, a temporary one is removed.
    const QRegularExpression rootLine(QStringLiteral("^  platform root: (.*?)( \\(temporary\\))?$"),
                                      QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = rootLine.match(outcome.out);
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(2).isEmpty(), ownRoot);
    if (ownRoot) {
        QCOMPARE(match.captured(1), root);
        QVERIFY(QFileInfo(root + QStringLiteral("/dev/shmem")).isDir());
    } else {
        QVERIFY(!QFileInfo::exists(match.captured(1)));
    }
}

void TestDemoHost::unreadableResult()
{
    const Outcome outcome = start({QStringLiteral("/nonexistent/result.json")}, QString());
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY(outcome.out.startsWith(QStringLiteral("Cannot read /nonexistent/result.json")));
}

QTEST_GUILESS_MAIN(TestDemoHost)
#include "tst_demohost.moc"
