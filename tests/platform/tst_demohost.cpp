/*
 * Starts the demo host as a child process, once or twice in a test, and judges it by its exit
 * code, its two output streams and the files it leaves. The start() helper builds the child's
 * environment and returns an Outcome; the data functions supply the command lines and the expected
 * lines. The tests share no state: each makes its own temporary folder where it needs files, and a
 * platform root inside it shows what the host created or left alone. Exit code 0 stands for a
 * complete run, 1 for a failed step and 2 for input refused before the start. Tests that need
 * speech synthesis or the simulated server's real mode are skipped where these are missing.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "childprocess.h"
#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <sys/stat.h>
#include <unistd.h>

// Runs the demo host as a newcomer does and reads what it prints.
class TestDemoHost : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests through these private slots. A slot whose name ends in _data fills
    // the table of rows first, then the slot of the same name without the ending runs once for
    // each row.
    void run_data();
    void run();
    void unreadableResult();
    void badResult_data();
    void badResult();
    void samples_data();
    void samples();
    void listNamesEverySample();
    void spokenCommand_data();
    void spokenCommand();
    void audioRefused_data();
    void audioRefused();
    void spokenCommandFails_data();
    void spokenCommandFails();
    void promptsSpokenIntoAFolder();
    void promptFolderRefused();
    void exits_data();
    void exits();
    void quietRun_data();
    void quietRun();
    void failureShowsTheEndOfTheOutput();
    void enrolThenSpeak();
    void enrolRefused_data();
    void enrolRefused();

private:
    // Beyond the host's own bounds (a minute a step, five for the recognition, which the server's
    // answer or failure ends): a host still running then hangs.
    static constexpr int ChildBoundMs = 8 * 60 * 1000;

    // What one run of the host left behind, copied out of the child's result so that the tests
    // compare text and not bytes.
    struct Outcome
    {
        // Stays -1 when the host did not start, did not exit by itself or ran out of time, so such
        // a run can match neither 0, 1 nor 2.
        int exitCode = -1;
        QString out;
        QString err;
        QString ending; // how the host ended and the end of its output, for a failure's message
    };

    // An empty platformRoot leaves KOV_PLATFORM_ROOT unset, and the host then works in a temporary
    // root of its own. The pairs in environment are added for this run alone.
    static Outcome start(const QStringList& arguments, const QString& platformRoot,
                         const QList<QPair<QString, QString>>& environment = {})
    {
        ChildProgram program = ChildProgram::target(QStringLiteral(KOV_DEMOHOST), arguments);
        // These four variables change where the host works or what it logs. They are removed
        // first, so that a value set in the shell that runs the tests cannot alter the output the
        // tests compare.
        program.unsetEnvironment(QStringLiteral("KOV_PLATFORM_ROOT"));
        program.unsetEnvironment(QStringLiteral("KOV_SPEECH_CHECKSUM_FILE"));
        program.unsetEnvironment(QStringLiteral("QT_LOGGING_RULES"));
        program.unsetEnvironment(QStringLiteral("QT_MESSAGE_PATTERN"));
        // This has to follow the removals above: quietRun() passes QT_LOGGING_RULES and
        // QT_MESSAGE_PATTERN here, and they would be lost if the order were turned round.
        for (const auto& variable : environment)
            program.setEnvironment(variable.first, variable.second);
        // Set last, so the parameter wins over a pair of the same name in environment.
        if (!platformRoot.isEmpty())
            program.setEnvironment(QStringLiteral("KOV_PLATFORM_ROOT"), platformRoot);
        // The host ends every step by itself, on the server's answer or its own bound: this one
        // only catches a host that hangs.
        const ChildResult process = runChild(program, ChildBoundMs);
        Outcome outcome;
        // The child's own exit code counts only for a host that started and ended by itself within
        // the bound.
        outcome.exitCode = process.started && process.exited && !process.timedOut ? process.exitCode : -1;
        outcome.out = QString::fromUtf8(process.stdOut);
        outcome.err = QString::fromUtf8(process.stdErr);
        // The host's own "Failed: " line first: the libraries' log of its shutdown follows it.
        QStringList failed = outcome.err.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^Failed: ")));
        // A failure's message has little room, so a long line may not push out the rest: one of
        // 1000 characters is cut to 300.
        for (QString& line : failed)
            line.truncate(300);
        outcome.ending = failed.join(QLatin1Char('\n'));
        // With a "Failed: " line in front, less is asked of the child's own ending: 450 instead of
        // 800. One such line then takes at most 300 characters and a line break before it.
        outcome.ending += (failed.isEmpty() ? QString() : QStringLiteral("\n"))
            + QString::fromUtf8(process.ending(failed.isEmpty() ? 800 : 450));
        return outcome;
    }
};

void TestDemoHost::run_data()
{
    // The first two columns choose the input: json becomes a file named on the command line, and
    // ownRoot decides between a given platform root and the host's temporary one.
    QTest::addColumn<QByteArray>("json"); // empty: the bundled sample
    QTest::addColumn<bool>("ownRoot");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("logged"); // what the host's log shows (failures only); empty: nothing

    // No argument and no root: the host falls back to its sample contact-call and a temporary
    // folder. The expected lines include their leading spaces, since whole lines are compared.
    QTest::newRow("bundled sample")
        << QByteArray() << false
        << QStringList{"  server's answer: the bundled sample contact-call", "Result: Recognized, 1 intent",
                       "  1. INTENT_Phone_DialByContact (id 4180), confidence 650",
                       "     words: \"call anna on mobile\"",
                       "     reading 1: origin onboard, confidence 520",
                       "       RECOG_SLOT_Com_Phonetype (id 8194) = SpeechPhoneType_Mobile (3)",
                       "       RECOG_SLOT_Com_ContactName (id 8196) = \"anna\"",
                       "     reading 2: origin onboard, confidence 310"}
        << QString();
    // The result is as small as it can be while still holding a slot. Its confidence is the string
    // "90" and is printed as the number 90; the reading names neither origin nor confidence, which
    // is printed as "-" and 0.
    QTest::newRow("given result")
        << QByteArray(R"({"r":[{"intent":"INTENT_Phone_DialByContact","tconf":"90",)"
                      R"("intent_ortho":"call bob","entrylist":[{"RECOG_SLOT_Com_ContactName":"bob"}]}]})")
        << true
        << QStringList{"Result: Recognized, 1 intent", "  1. INTENT_Phone_DialByContact (id 4180), confidence 90",
                       "     reading 1: origin -, confidence 0",
                       "       RECOG_SLOT_Com_ContactName (id 8196) = \"bob\"",
                       // Nobody called bob: nothing to rank, nothing to complete.
                       "Rewritten result: Recognized, 1 intent"}
        << QString();
}

void TestDemoHost::run()
{
    // The names fetched here must match the columns of run_data() in spelling and type, otherwise
    // Qt Test aborts the run.
    QFETCH(QByteArray, json);
    QFETCH(bool, ownRoot);
    QFETCH(QStringList, expected);
    QFETCH(QString, logged);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList arguments;
    // The file object lives only inside this block. Leaving the block closes it and writes out its
    // buffer, so the host started below finds the complete text.
    if (!json.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("result.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        arguments << file.fileName();
    }
    // The folder is named but not made. That it exists after the run, with dev/shmem in it, shows
    // that the host made it.
    const QString root = ownRoot ? dir.filePath(QStringLiteral("root")) : QString();

    // Everything below judges this one run. The exit code is checked first, because its message
    // carries the host's reason and the later checks would only show the consequences.
    const Outcome outcome = start(arguments, root);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.ending));
    const QStringList lines = outcome.out.split(QLatin1Char('\n'));
    // Whole lines are looked up wherever they stand; the order is left open here, unlike in
    // samples().
    for (const QString& line : expected)
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n--- output:\n") + outcome.out));
    QVERIFY(lines.contains(QStringLiteral("Listening with the rules INTENTGROUP_TOPLEVEL, INTENTGROUP_PHONE")));
    QVERIFY(lines.contains(
        QStringLiteral("Recognizer states: Initializing -> Idle -> Listening -> SpeechDetected -> Processing -> Idle")));
    // A count and not a mere search, so that a prompt played twice is noticed as well.
    QCOMPARE(lines.filter(QStringLiteral("  prompt played")).size(), 1);
    QVERIFY(lines.contains(QStringLiteral("Done.")));
    // Both rows leave logged empty, so standard error has to be empty for them; a row that expects
    // a logged failure would name a part of it.
    if (logged.isEmpty())
        QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err)); // nothing went wrong on the way
    else
        QVERIFY2(outcome.err.contains(logged), qPrintable(outcome.err));

    // Its files stay below the platform root: a given one keeps them, a temporary one is removed.
    const QRegularExpression rootLine(QStringLiteral("^  platform root: (.*?)( \\(temporary\\))?$"),
                                      QRegularExpression::MultilineOption);
    // The first group takes as little as it can, so that the ending " (temporary)" lands in the
    // second group and not in the path. The multiline option lets the pattern match one line in
    // the middle of the output.
    const QRegularExpressionMatch match = rootLine.match(outcome.out);
    QVERIFY(match.hasMatch());
    // The second group is empty when the ending is missing. A given root must therefore be printed
    // without it and a temporary root with it.
    QCOMPARE(match.captured(2).isEmpty(), ownRoot);
    if (ownRoot) {
        QCOMPARE(match.captured(1), root);
        QVERIFY(QFileInfo(root + QStringLiteral("/dev/shmem")).isDir());
    } else {
        // The host has ended by now, so its temporary root must be gone from the disk and not
        // merely unused.
        QVERIFY(!QFileInfo::exists(match.captured(1)));
    }
}

// The path cannot be opened, so the host has to stop with exit code 2 and name the file. Empty
// standard output shows that it did not fall back to the bundled sample.
void TestDemoHost::unreadableResult()
{
    const Outcome outcome = start({QStringLiteral("/nonexistent/result.json")}, QString());
    QVERIFY2(outcome.exitCode == 2, qPrintable(outcome.ending));
    QVERIFY(outcome.err.startsWith(QStringLiteral("Cannot read /nonexistent/result.json")));
    QVERIFY2(outcome.out.isEmpty(), qPrintable(outcome.out));
}

// Bad input never reaches the server: one line on standard error says what is wrong, and the host
// exits with 2.
void TestDemoHost::badResult_data()
{
    // A row uses either json or path. When path is empty, badResult() writes json to a file, even
    // if json is empty as well.
    QTest::addColumn<QByteArray>("json"); // written to a file
    QTest::addColumn<QString>("path");    // used instead when set ("<dir>" is the temporary folder,
                                          // "<fifo>" a named pipe in it, "<sparse 3 GB>" a
                                          // sparse file of 3 GB in it)
    QTest::addColumn<QString>("message"); // after "Cannot use <file>: " or "Cannot read <file>: "

    QTest::newRow("malformed") << QByteArray("{\"r\":[") << QString() << QStringLiteral("not JSON (");
    QTest::newRow("truncated in a value")
        << QByteArray(R"({"r":[{"intent":"INTENT_Phone_DialBy)") << QString() << QStringLiteral("not JSON (");
    // Both json and path are empty here, which gives a file of 0 bytes and not a missing one.
    QTest::newRow("empty file") << QByteArray() << QString() << QStringLiteral("not JSON (");
    QTest::newRow("not a list")
        << QByteArray(R"({"r":{"intent":"INTENT_Phone_DialByContact"}})") << QString()
        << QStringLiteral("expected an object with one member, the list of intents");
    QTest::newRow("no intents") << QByteArray(R"({"r":[]})") << QString()
                                << QStringLiteral("the list of intents is empty");
    // The first intent is valid, so the message has to point at the second. Intents are counted
    // from 1.
    QTest::newRow("unknown intent")
        << QByteArray(R"({"r":[{"intent":"INTENT_Phone_DialByContact"},{"intent":"INTENT_Nothing"}]})") << QString()
        << QStringLiteral("intent 2: unknown intent \"INTENT_Nothing\"");
    // The first reading holds only its origin and passes; the unknown slot is in the next one,
    // reported as reading 2.
    QTest::newRow("unknown slot")
        << QByteArray(R"({"r":[{"intent":"INTENT_Phone_DialByContact","entrylist":[{"origin":"onboard"},)"
                      R"({"RECOG_SLOT_Nothing":"1"}]}]})")
        << QString() << QStringLiteral("intent 1, reading 2: unknown slot \"RECOG_SLOT_Nothing\"");
    QTest::newRow("unknown enumeration value")
        << QByteArray(R"({"r":[{"intent":"INTENT_Phone_DialByContact","entrylist":[)"
                      R"({"RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_Nothing"}]}]})")
        << QString()
        << QStringLiteral("intent 1, reading 1: \"SpeechPhoneType_Nothing\" is no value of RECOG_SLOT_Com_Phonetype");
    // The list holds the number 7 where an object belongs. It is well-formed JSON, so the refusal
    // comes from the check of the structure.
    QTest::newRow("reading not an object")
        << QByteArray(R"({"r":[{"intent":"INTENT_Phone_DialByContact","entrylist":[7]}]})") << QString()
        << QStringLiteral("intent 1, reading 1 is not an object");
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("<dir>/missing.json")
                                  << QStringLiteral("No such file or directory");
    QTest::newRow("a folder") << QByteArray() << QStringLiteral("<dir>")
                              << QStringLiteral("it is a folder, not a result file");
    // What the answer reader would refuse is refused here, not shown as a result without intents.
    const QByteArray valid(R"({"r":[{"intent":"INTENT_Phone_DialByContact"}]})");
    // A valid result filled up with spaces to 4 * 1024 * 1024 + 1 = 4194305 bytes, one more than
    // the limit. JSON permits trailing spaces, so nothing but the size can be the reason for the
    // refusal.
    QTest::newRow("over the answer limit")
        << valid + QByteArray(4 * 1024 * 1024 + 1 - valid.size(), ' ') << QString()
        << QStringLiteral("the file is larger than the answer limit of 4194304 bytes (4 MB)");
    // Refused by its size alone, also where offsets are 32-bit (sparse: no disk used).
    QTest::newRow("3 GB") << QByteArray() << QStringLiteral("<sparse 3 GB>")
                          << QStringLiteral("the file is larger than the answer limit of 4194304 bytes (4 MB)");
    // The brackets are balanced and the text is well-formed JSON: 5 levels lead to the slot's
    // value and 40 more follow, 45 in all. Only the reader's own bound on depth can refuse it.
    QTest::newRow("nested too deeply")
        << QByteArray(R"({"r":[{"intent":"INTENT_Phone_DialByContact","entrylist":[{"RECOG_SLOT_Com_ContactName":)")
               + QByteArray(40, '[') + QByteArray(40, ']') + QByteArray("}]}]}")
        << QString() << QStringLiteral("the answer reader refuses it");
    // Neither waits for a writer nor reads without end.
    QTest::newRow("named pipe") << QByteArray() << QStringLiteral("<fifo>")
                                << QStringLiteral("it is not a regular file");
    // A device of this kind delivers bytes without an end, so a host that tried to read up to the
    // end of the file would hang until the bound in start() stops it.
    QTest::newRow("endless device") << QByteArray() << QStringLiteral("/dev/zero")
                                    << QStringLiteral("it is not a regular file");
    QTest::newRow("random device") << QByteArray() << QStringLiteral("/dev/urandom")
                                   << QStringLiteral("it is not a regular file");
    // The name has no placeholder and goes to the host as it is. It matches no sample and no file,
    // and the message then has to mention both possibilities.
    QTest::newRow("unknown sample name") << QByteArray() << QStringLiteral("no-such-sample")
                                         << QStringLiteral("name a result file or a sample of --list");
}

void TestDemoHost::badResult()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, path);
    QFETCH(QString, message);

    // The input file and the platform root both lie in this folder, which is removed with its
    // contents when the test returns, also after a failed check.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The steps from here on turn path into the name the host gets. A real name put in by one step
    // holds none of the placeholders, so the later steps leave it alone.
    if (path.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("result.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        path = file.fileName();
    }
    // Nobody opens the pipe for writing. A host that opened it for reading in the usual blocking
    // way would wait for a writer that does not come.
    if (path == QLatin1String("<fifo>")) {
        path = dir.filePath(QStringLiteral("pipe.json"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    // The shift is done in 64 bits: 3 << 30 is 3221225472, which is more than the 2147483647 a
    // 32-bit int can hold.
    if (path == QLatin1String("<sparse 3 GB>")) {
        QFile file(dir.filePath(QStringLiteral("large.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(3) << 30));
        path = file.fileName();
    }
        // Changes the rows that use the temporary folder, such as "<dir>/missing.json", and leaves
        // the rest as they are.
        path.replace(QLatin1String("<dir>"), dir.path());
    const QString root = dir.filePath(QStringLiteral("root"));

    // The root is passed without being made, so the last check of this test can tell whether the
    // host began its work.
    const Outcome outcome = start({path}, root);
    QVERIFY2(outcome.exitCode == 2, qPrintable(outcome.ending));
    // The host's one line; the warning of a library reader that refused the input may come first.
    const QStringList lines = outcome.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .filter(QRegularExpression(QStringLiteral("^(?!  \\[log\\] )")));
    // Exactly one line may remain after the log lines are taken out: no second explanation and no
    // usage text.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("Cannot use ") + path + QStringLiteral(": "))
                 || lines.first().startsWith(QStringLiteral("Cannot read ") + path + QStringLiteral(": ")),
             qPrintable(lines.first()));
    // Only a part is compared, because a message such as "not JSON (" goes on with details that
    // the row leaves open.
    QVERIFY2(lines.first().contains(message), qPrintable(lines.first()));
    QVERIFY2(outcome.out.isEmpty(), qPrintable(outcome.out));
    // Nothing was started: the platform root stays untouched.
    QVERIFY(!QFileInfo::exists(root));
}

// Each bundled sample, rewritten against the sample data: the strategies' changes and the key
// lines of the rewritten result.
void TestDemoHost::samples_data()
{
    // The name goes to the host as its only argument, and samples() also looks for it in the line
    // that tells where the server's answer comes from.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected"); // in this order, not necessarily adjacent

    // The harvested data hold the contacts that complete the readings. The favourite is the second
    // reading, so the order becomes 2, 1: the rewritten result begins with Hanna at confidence
    // 310, although the other reading has 520. A strategy that only added names and left the order
    // alone would fail here.
    QTest::newRow("contact-call")
        << QStringLiteral("contact-call")
        << QStringList{"  harvested: 3 contacts, 9 call statistics",
                       "Strategies that changed the result, in the order they ran:",
                       "  ContactDetailsStrategy (strategy 8):",
                       "       reading 1: + RECOG_SLOT_Com_Contact_FirstName = \"Anna\"",
                       "       reading 2: + RECOG_SLOT_Com_Contact_LastName = \"Kurz\"",
                       "  FavoriteContactStrategy (strategy 1):",
                       "       reading order: 2, 1 (readings numbered as before)",
                       "Rewritten result: Recognized, 1 intent",
                       "     reading 1: origin onboard, confidence 310",
                       "       RECOG_SLOT_Com_ContactID (id 8193) = \"2\"",
                       "       RECOG_SLOT_Com_Contact_FirstName (id 8259) = \"Hanna\"",
                       "     reading 2: origin onboard, confidence 520",
                       "       RECOG_SLOT_Com_ContactID (id 8193) = \"1\"",
                       "Done."};
    // After the order changes to 2, 1, the changes are listed under the new numbers with the old
    // ones beside them: "reading 1 (was 2)". The station names at the end confirm the order, with
    // Radio Eins before Radio Zwei.
    QTest::newRow("radio-station")
        << QStringLiteral("radio-station")
        << QStringList{"  RadioStationDataStrategy (strategy 3):",
                       "       reading order: 2, 1 (readings numbered as before)",
                       "       reading 1 (was 2): + RECOG_SLOT_Ent_ServiceID = \"53985\"",
                       "       reading 2 (was 1): + RECOG_SLOT_Ent_RadioBandID = SpeechRadioBandID_DAB (3)",
                       "Rewritten result: Recognized, 1 intent",
                       "       RECOG_SLOT_Ent_StationName (id 8208) = \"Radio Eins\"",
                       "       RECOG_SLOT_Ent_SubComponentID (id 8285) = \"5\"",
                       "       RECOG_SLOT_Ent_StationName (id 8208) = \"Radio Zwei\"",
                       "Done."};
    // The dictated words move out of the result: the rewritten one says "dummy", and the text
    // itself is found in the file printed here. The sizes of 548 and 110 bytes belong to exactly
    // this sentence, so a change to the sample or to the file format needs new numbers.
    QTest::newRow("message-dictation")
        << QStringLiteral("message-dictation")
        << QStringList{"  MessageDictationStrategy (strategy 6):",
                       "       words: \"running ten minutes late\" -> \"dummy\"",
                       "       reading 1: ~ RECOG_SLOT_Com_MessageBody: \"running ten minutes late\" -> \"dummy\"",
                       "  file written: \"/dev/shmem/MessageDictationResult.json\", 548 bytes",
                       "  file written: \"/dev/shmem/SpeechExtendedResult.json\", 110 bytes",
                       "     { \"RECOG_SLOT_Com_MessageBody\": \"running ten minutes late\", \"Utterance\": "
                       "\"running ten minutes late\" }",
                       "Rewritten result: Recognized, 1 intent", "     words: \"dummy\"", "Done."};
    // The spoken parts of the address are completed by way of the navigation proxy, so the row
    // also fixes the order of the four calls made to it. The file's size is compared too, which
    // ties the row to this address.
    QTest::newRow("navigation-address")
        << QStringLiteral("navigation-address")
        << QStringList{"  NavigationStrategy (strategy 10):",
                       "       reading 1: + RECOG_SLOT_Nav_CityName = \"Berlin\"",
                       "       reading 1: + RECOG_SLOT_Nav_StreetName = \"Hauptstraße\"",
                       "  file written: \"/dev/shmem/navigation_orthographies_1.eco\", 224 bytes",
                       "  navigation proxy (Vyq) asked: isStartSpeechInputRunning, startSpeechInput, "
                       "getSpeechOrthographies, setRecognizedSpeechInput",
                       "Rewritten result: Recognized, 1 intent",
                       "       RECOG_SLOT_Nav_CityName (id 8207) = \"Berlin\"",
                       "       RECOG_SLOT_Nav_Housenumber (id 8213) = \"5\"", "Done."};
}

void TestDemoHost::samples()
{
    QFETCH(QString, name);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The root lies in the test's own folder and is not made beforehand, so the database found
    // there at the end can only come from this run.
    const QString root = dir.filePath(QStringLiteral("root"));
    const Outcome outcome = start({name}, root);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.ending));
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    const QStringList lines = outcome.out.split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("  server's answer: the bundled sample ") + name));
    // Index of the first line not yet used. The search for the next expected line starts there,
    // which is what enforces the order.
    int from = 0;
    for (const QString& line : expected) {
        const int at = lines.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(line + QStringLiteral("\n--- output:\n") + outcome.out));
        // Going on behind the match means that one printed line cannot satisfy two expected ones.
        // If a line is found at index 12, the next search begins at 13.
        from = at + 1;
    }
    // The MOST part: the block is registered, asked for its functions and answers.
    for (const QString& line : {QStringLiteral("  function block 0x31 instance 0x02 registered and active at bus address 0x0100"),
                                QStringLiteral("  request: from 0x0300 to 0x0100, function block 0x31 instance 0x02, "
                                               "function 0x000, operation 0x1 (Get), channel control"),
                                QStringLiteral("  reply: from 0x0100 to 0x0300, function block 0x31 instance 0x02, "
                                               "function 0x000, operation 0xc (Status), channel control"),
                                QStringLiteral("     the block's functions: 0x000, 0x001, 0x002")})
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n--- output:\n") + outcome.out));
    // The context database was harvested below the given platform root.
    QVERIFY(QFileInfo(root + QStringLiteral("/mnt/share/speech/context.v2.db.sqlite")).isFile());
}

// The number of lines is fixed, so a sample added to the host needs a line here too. Without a
// root the option must still work and end with 0.
void TestDemoHost::listNamesEverySample()
{
    const Outcome outcome = start({QStringLiteral("--list")}, QString());
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.ending));
    const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One heading and four samples. The heading at index 0 is counted but its text is not
    // compared.
    QCOMPARE(lines.size(), 5);
    // The space behind the name belongs to the check: without it, a longer name that begins in the
    // same way would pass as well.
    QVERIFY(lines.at(1).startsWith(QStringLiteral("  contact-call ")));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("  radio-station ")));
    QVERIFY(lines.at(3).startsWith(QStringLiteral("  message-dictation ")));
    QVERIFY(lines.at(4).startsWith(QStringLiteral("  navigation-address ")));
}

// A spoken command plays the whole road: the simulated server hears it against the host's own
// sample data, and the context manager completes it.
void TestDemoHost::spokenCommand_data()
{
    // The text is turned into speech by spokenCommand(), so the words pass through synthesis and
    // recognition before they meet the expected lines.
    QTest::addColumn<QString>("said");
    QTest::addColumn<QStringList>("expected");

    // The command is given with capitals and heard in small letters. Contact id 2 is Hanna, the
    // same id that the sample contact-call ends with, and the last name appears only in the
    // rewritten result, where it is written as in the sample data.
    QTest::newRow("call") << QStringLiteral("call Hanna Kurz on mobile")
                          << QStringList{"  heard: \"call hanna kurz on mobile\"", "Result: Recognized, 1 intent",
                                         "       RECOG_SLOT_Com_ContactID (id 8193) = \"2\"",
                                         "       RECOG_SLOT_Com_Phonetype (id 8194) = SpeechPhoneType_Mobile (3)",
                                         "Rewritten result: Recognized, 1 intent",
                                         "       RECOG_SLOT_Com_Contact_LastName (id 8260) = \"Kurz\""};
    // Speech that the grammar does not take is no failure: the result says NotRecognized with 0
    // intents, and the run still has to print "Done." and end with 0.
    QTest::newRow("not a command") << QStringLiteral("what is the weather like tomorrow")
                                   << QStringList{"  heard: nothing the grammar takes",
                                                  "Result: NotRecognized, 0 intents",
                                                  "Rewritten result: NotRecognized, 0 intents"};
}

void TestDemoHost::spokenCommand()
{
    QFETCH(QString, said);
    QFETCH(QStringList, expected);
    std::string why;
    // Recognition of real sound depends on what is installed on the machine. Where it is missing
    // the test is skipped with the reason in why, so that the run does not count as failed.
    if (!NuanceSim::Simulator::realEngineAvailable(&why))
        QSKIP(("the simulated server has no real mode here: " + why).c_str());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("command.wav"));
    NuanceSim::Pcm pcm;
    // Both steps report through their return value and put the reason into why. Checking them here
    // keeps a missing recording from looking like a fault of the host.
    QVERIFY2(NuanceSim::Espeak::synthesize(said.toStdString(), NuanceSim::Espeak::Voice(), &pcm, &why), why.c_str());
    QVERIFY2(NuanceSim::writeWav(wav.toStdString(), pcm, &why), why.c_str());

    // The prompt goes into a file: the run needs no sound server.
    const Outcome outcome = start({QStringLiteral("--audio"), wav, QStringLiteral("--verbose"), QStringLiteral("--prompts-to"),
                                   dir.filePath(QStringLiteral("prompts"))},
                                  QString());
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.ending));
    const QStringList lines = outcome.out.split(QLatin1Char('\n'));
    // A spoken command is heard with the top-level rules alone, while run() expects the phone
    // rules as well.
    QVERIFY(lines.contains(QStringLiteral("Listening with the rules INTENTGROUP_TOPLEVEL")));
    // Whole lines in any order, as in run(). The lines that begin with "  heard: " come from the
    // run with --verbose.
    for (const QString& line : expected)
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n--- output:\n") + outcome.out));
    QVERIFY(lines.contains(QStringLiteral("Done.")));
}

namespace {

// A WAV header of 16 kHz 16-bit PCM with `channels` channels and `dataBytes` bytes of silence.
QByteArray wavFile(quint16 channels, quint32 dataBytes)
{
    // The file is built byte by byte in the order of the format, so the result does not depend on
    // the machine's own byte order. It has 44 + dataBytes bytes.
    QByteArray bytes;
    // Appends the lowest byte first, as WAV requires: 16000 is 0x3E80 and becomes 80 3E 00 00.
    const auto le32 = [&bytes](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((v >> (8 * i)) & 0xff));
    };
    const auto le16 = [&bytes](quint16 v) {
        bytes.append(char(v & 0xff));
        bytes.append(char(v >> 8));
    };
    bytes.append("RIFF");
    // The size of what follows this field: 4 bytes for "WAVE", 24 for the format chunk with its
    // header and 8 for the header of the data make 36. For 32000 bytes of sound the field holds
    // 32036.
    le32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    // The length of the format chunk, 16 bytes, which the next six values fill. The 1 after it
    // marks plain PCM.
    le32(16);
    le16(1);
    le16(channels);
    le32(16000);
    // Bytes per second: 16000 samples of 2 bytes for every channel, so 32000 for one channel. With
    // 0 channels this and the next field become 0 too, but the file keeps its proper length.
    le32(16000u * 2u * channels);
    le16(quint16(2 * channels));
    le16(16);
    bytes.append("data");
    le32(dataBytes);
    // Zero is silence in 16-bit PCM. The number of bytes has to match the field before it,
    // otherwise the file would count as damaged for another reason than the row means.
    bytes.append(QByteArray(int(dataBytes), '\0'));
    return bytes;
}

} // namespace

// An audio file the server cannot listen to is refused before anything starts, named for what
// it is, with exit code 2; the server's reader says what is wrong with a file's content.
void TestDemoHost::audioRefused_data()
{
    // As in badResult_data(), a row uses either the content or the path. In the message "<path>"
    // stands for the final name, which is not known before the test runs.
    QTest::addColumn<QByteArray>("content"); // written to a file
    QTest::addColumn<QString>("path");       // used instead when set: "<dir>" the temporary folder,
                                             // "<fifo>" a named pipe in it, "<sparse 70 MB>"
    QTest::addColumn<QString>("message");    // the one line on standard error holds it

    // Nothing is made at this path, so the host has to notice the missing file by itself before it
    // hands the name to the server.
    QTest::newRow("missing") << QByteArray() << QStringLiteral("<dir>/missing.wav")
                             << QStringLiteral("Cannot read <path>: no such file");
    QTest::newRow("a folder") << QByteArray() << QStringLiteral("<dir>")
                              << QStringLiteral("Cannot read <path>: it is a folder, not a file");
    QTest::newRow("named pipe") << QByteArray() << QStringLiteral("<fifo>")
                                << QStringLiteral("Cannot read <path>: it is not a regular file");
    QTest::newRow("endless device") << QByteArray() << QStringLiteral("/dev/zero")
                                    << QStringLiteral("Cannot read <path>: it is not a regular file");
    // Readable text and a file name ending in .wav: the content has to decide, not the name.
    QTest::newRow("text") << QByteArray("call anna on mobile\n") << QString()
                          << QStringLiteral("Cannot use the audio file \"<path>\": is not a WAV file");
    // The cut after 30 bytes falls into the format chunk: the sample rate ends at byte 28, and of
    // the four bytes that come next only two are left.
    QTest::newRow("truncated") << wavFile(1, 32000).left(30) << QString()
                               << QStringLiteral("Cannot use the audio file \"<path>\": is truncated");
    // Complete in length and otherwise well formed, so the number of channels is the one thing
    // that can be refused.
    QTest::newRow("zero channels") << wavFile(0, 64) << QString()
                                   << QStringLiteral("Cannot use the audio file \"<path>\": has 0 channels");
    // The message is left open after "is larger than", so the row does not depend on how the limit
    // is written.
    QTest::newRow("70 MB") << QByteArray() << QStringLiteral("<sparse 70 MB>")
                           << QStringLiteral("Cannot use the audio file \"<path>\": is larger than");
}

void TestDemoHost::audioRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, path);
    QFETCH(QString, message);
    std::string why;
    if (!NuanceSim::Simulator::realEngineAvailable(&why))
        QSKIP(("the simulated server has no real mode here: " + why).c_str());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Here the cases exclude one another; a path such as /dev/zero or "<dir>" matches none of them
    // and is handled further down.
    if (path.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("command.wav")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        path = file.fileName();
    } else if (path == QLatin1String("<fifo>")) {
        path = dir.filePath(QStringLiteral("pipe.wav"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (path == QLatin1String("<sparse 70 MB>")) {
        QFile file(dir.filePath(QStringLiteral("large.wav")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A proper WAV file comes first and is then stretched to 70 << 20 = 73400320 bytes.
        // Without the header the file could be refused as no WAV file, and the size would not be
        // tested.
        file.write(wavFile(1, 64));
        QVERIFY(file.resize(qint64(70) << 20));
        path = file.fileName();
    }
    // This has to come before the next line: the message must receive the final path and not one
    // that still holds "<dir>".
    path.replace(QLatin1String("<dir>"), dir.path());
    message.replace(QLatin1String("<path>"), path);
    const QString root = dir.filePath(QStringLiteral("root"));

    const Outcome outcome = start({QStringLiteral("--audio"), path}, root);
    QVERIFY2(outcome.exitCode == 2, qPrintable(outcome.ending));
    const QStringList lines = outcome.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // No log line is filtered out here, unlike in badResult(): standard error may hold the refusal
    // and nothing else.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(message), qPrintable(lines.first()));
    QVERIFY2(outcome.out.isEmpty(), qPrintable(outcome.out));
    QVERIFY(!QFileInfo::exists(root));
}

// A spoken command whose recognition or prompt the server cannot run is a failed step with its
// reason and exit code 1, never an ordinary result followed by "Done.".
void TestDemoHost::spokenCommandFails_data()
{
    // Both placeholders are replaced in spokenCommandFails(). A row without "<wav>", such as the
    // one with --listen, leaves the recording unused.
    QTest::addColumn<QStringList>("arguments"); // "<wav>" a spoken command, "<prompts>" a folder
    QTest::addColumn<bool>("soundServer");      // false: the sound server's address leads nowhere
    QTest::addColumn<QString>("failed");        // the failed step's line on standard error begins so
    QTest::addColumn<QString>("promptLine");    // what standard output says of the prompt

    // The sound server is left as it is because neither step uses it: the command comes from a
    // file and the prompt goes into one. What is said about the prompt stays unchecked, as
    // promptLine is empty.
    QTest::newRow("no model for the language")
        << QStringList{"--audio", "<wav>", "--language", "de_DE", "--prompts-to", "<prompts>"} << true
        << QStringLiteral("Failed: ") << QString();
    // The prompt goes into a folder and works without a sound server, so only the recognition can
    // fail. The row expects both: the prompt's success on standard output and the failed step on
    // standard error.
    QTest::newRow("no sound server to listen to")
        << QStringList{"--listen", "--prompts-to", "<prompts>"} << false
        << QStringLiteral("Failed: the recognition failed: ") << QStringLiteral("  prompt played");
    // The reverse of the row before it: the command comes from a file, and the prompt is what
    // needs the sound server.
    QTest::newRow("no sound server for the prompt")
        << QStringList{"--audio", "<wav>"} << false << QStringLiteral("Failed: the prompt was not played: ")
        << QStringLiteral("  prompt failed");
}

void TestDemoHost::spokenCommandFails()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, soundServer);
    QFETCH(QString, failed);
    QFETCH(QString, promptLine);
    std::string why;
    if (!NuanceSim::Simulator::realEngineAvailable(&why))
        QSKIP(("the simulated server has no real mode here: " + why).c_str());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("command.wav"));
    NuanceSim::Pcm pcm;
    QVERIFY2(NuanceSim::Espeak::synthesize("call Hanna Kurz on mobile", NuanceSim::Espeak::Voice(), &pcm, &why),
             why.c_str());
    QVERIFY2(NuanceSim::writeWav(wav.toStdString(), pcm, &why), why.c_str());
    // The placeholder makes up the whole argument, so the path is passed as one argument even if
    // it contains spaces.
    arguments.replaceInStrings(QStringLiteral("<wav>"), wav);
    arguments.replaceInStrings(QStringLiteral("<prompts>"), dir.filePath(QStringLiteral("prompts")));
    QList<QPair<QString, QString>> environment;
    // The address names a socket in the temporary folder that nobody makes, so connecting fails on
    // a machine with a running sound server too.
    if (!soundServer)
        environment.append({QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + dir.filePath(QStringLiteral("no-server"))});

    const Outcome outcome = start(arguments, QString(), environment);
    // Both streams go into the messages, since a wrong "Done." on one stream is explained by what
    // stands on the other.
    const QString both = outcome.out + QStringLiteral("\n--- stderr:\n") + outcome.err;
    QVERIFY2(outcome.exitCode == 1, qPrintable(outcome.ending));
    const QStringList out = outcome.out.split(QLatin1Char('\n'));
    QVERIFY2(!out.contains(QStringLiteral("Done.")), qPrintable(both));
    // A failed run may not look like a finished one, so a line that begins with "Result: " counts
    // as an error just as "Done." does.
    QVERIFY2(out.filter(QRegularExpression(QStringLiteral("^Result: "))).isEmpty(), qPrintable(both));
    if (!promptLine.isEmpty())
        QVERIFY2(out.contains(promptLine), qPrintable(both));
    const QStringList err = outcome.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList steps = err.filter(QRegularExpression(QStringLiteral("^Failed: ")));
    // One cause is reported once. A second "Failed: " line would mean that the host went on after
    // the failed step.
    QCOMPARE(steps.size(), 1);
    // The row gives the beginning of the line, and the check after this one asks for more than 3
    // further characters. With "Failed: ", which has 8, the line needs at least 12.
    QVERIFY2(steps.first().startsWith(failed), qPrintable(both));
    // The reason follows the step's name.
    QVERIFY2(steps.first().size() > failed.size() + 3, qPrintable(both));
}

// --prompts-to: the prompt is spoken into a WAV file of the folder, which is made when missing.
void TestDemoHost::promptsSpokenIntoAFolder()
{
    std::string why;
    // Only the synthesiser is needed here, as the recognition uses the bundled sample, so the
    // condition is weaker than that of the spoken commands.
    if (!NuanceSim::Espeak::available(&why))
        QSKIP(why.c_str());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder is not made here, which leaves that task to the host.
    const QString folder = dir.filePath(QStringLiteral("prompts"));
    const Outcome outcome = start({QStringLiteral("--prompts-to"), folder}, QString());
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.ending));
    const QString file = folder + QStringLiteral("/prompt-1.wav");
    const QStringList lines = outcome.out.split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("  prompt spoken into ") + file), qPrintable(outcome.out));
    QVERIFY(lines.contains(QStringLiteral("Done.")));
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    NuanceSim::Pcm audio;
    QVERIFY2(NuanceSim::readWav(file.toStdString(), &audio, &why), why.c_str());
    // The file has to contain speech and not just a header: more than 16000 samples, which is over
    // one second at 16 kHz.
    QVERIFY(audio.samples.size() > 16000);
    // A long file of silence would pass the check before this one. The mean level has to be above
    // -35 dB relative to full scale, which silence does not reach.
    QVERIFY(NuanceSim::rmsDbfs(audio) > -35.0);
}

// A folder that cannot be one is refused before anything starts.
void TestDemoHost::promptFolderRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a-file"));
    {
        // Opening for writing makes an empty file, and the end of the block closes it before the
        // host runs.
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    // Two ways to be no folder: the path is a file itself, or it would have to be made below a
    // file, which the file system refuses.
    for (const QString& given : {file, file + QStringLiteral("/below")}) {
        const QString root = dir.filePath(QStringLiteral("root"));
        const Outcome outcome = start({QStringLiteral("--prompts-to"), given}, root);
        QVERIFY2(outcome.exitCode == 2, qPrintable(outcome.ending));
        QVERIFY2(outcome.out.isEmpty(), qPrintable(outcome.out));
        const QStringList lines = outcome.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Cannot speak the prompts into \"") + given + "\": "),
                 qPrintable(lines.first()));
        // Checked within the loop, as both runs use the same root: a folder made by the first run
        // would otherwise be blamed on the second.
        QVERIFY(!QFileInfo::exists(root));
    }
}

// Every way the demo host ends: 0 only when every step worked (and then quietly), 1 when a step
// failed, 2 for a command line it cannot use; a failure is never printed as a result, and the
// lines that say why are on standard error.
void TestDemoHost::exits_data()
{
    // The root column holds a word for a situation, which exits() sets up before the run. A word
    // it does not know behaves like "fresh", because no branch matches it.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("root");        // "temporary", "fresh", "used" (by a run before), "file",
                                              // "link to nothing", "unwritable", "600 bytes"
    QTest::addColumn<int>("exitCode");        // -1: 0 or 1, as long as it tells the truth
    QTest::addColumn<QStringList>("errHas"); // lines of standard error hold these, in this order

    QTest::newRow("correct, temporary root") << QStringList() << "temporary" << 0 << QStringList();
    QTest::newRow("correct, fresh root") << QStringList() << "fresh" << 0 << QStringList();
    // exits() first runs the same command on the same root, so this row covers a second start that
    // finds the files and the database of the first.
    QTest::newRow("correct, used root") << QStringList{"radio-station"} << "used" << 0 << QStringList();
    QTest::newRow("help") << QStringList{"--help"} << "fresh" << 0 << QStringList();
    QTest::newRow("root is a file")
        << QStringList() << "file" << 1
        << QStringList{"is not a folder", "Failed: the platform root <root> cannot be used"};
    // The first two texts may stand in one line or in two, since exits() goes on searching in the
    // line where it found the last text.
    QTest::newRow("root is a link to nothing")
        << QStringList() << "link to nothing" << 1
        << QStringList{"<root> is a link to", "which does not exist",
                       "Failed: the platform root <root> cannot be used"};
    QTest::newRow("root not writable")
        << QStringList() << "unwritable" << 1
        << QStringList{"Permission denied", "Failed: the platform root <root> cannot be used"};
    // A long but legal root: either everything works, or the database's failure ends the run.
    QTest::newRow("root of 600 bytes") << QStringList() << "600 bytes" << -1 << QStringList();
    // The mistake is explained before the usage text, and the order of the two entries checks
    // that.
    QTest::newRow("two results")
        << QStringList{"contact-call", "radio-station"} << "fresh" << 2
        << QStringList{"Too many arguments: one sample or result file, not 2 (contact-call, radio-station)",
                       "Usage: "};
    // A spoken command is heard, not read: a sample or result file beside it is refused, not dropped.
    QTest::newRow("audio with a sample")
        << QStringList{"--audio", "/nonexistent/command.wav", "contact-call"} << "fresh" << 2
        << QStringList{"Give either a sample or result file (contact-call) or a spoken command (--audio), not both",
                       "Usage: "};
    QTest::newRow("microphone with a result file")
        << QStringList{"result.json", "--listen"} << "fresh" << 2
        << QStringList{"Give either a sample or result file (result.json) or a spoken command (--listen), not both",
                       "Usage: "};
    QTest::newRow("unknown option") << QStringList{"--nothing"} << "fresh" << 2
                                    << QStringList{"Unknown option 'nothing'.", "Usage: "};
    QTest::newRow("option without its value") << QStringList{"--language"} << "fresh" << 2
                                              << QStringList{"Missing value after '--language'.", "Usage: "};
    QTest::newRow("unknown language") << QStringList{"--language", "xx_XX"} << "fresh" << 2
                                      << QStringList{"Unknown language: xx_XX", "Usage: "};
}

void TestDemoHost::exits()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, root);
    QFETCH(int, exitCode);
    QFETCH(QStringList, errHas);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Named but not made: this is already the situation "fresh", and the branches below change it
    // for the others.
    QString path = dir.filePath(QStringLiteral("root"));
    // An empty path makes start() leave KOV_PLATFORM_ROOT unset.
    if (root == QLatin1String("temporary")) {
        path.clear();
    } else if (root == QLatin1String("used")) {
        // The preparing run has to succeed, otherwise the second one would be judged on a
        // half-filled root.
        const Outcome first = start(arguments, path);
        QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
    } else if (root == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (root == QLatin1String("link to nothing")) {
        // The target "gone" is not made, so the link exists while the folder behind it does not.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    } else if (root == QLatin1String("unwritable")) {
        // The permission bits do not hold back the superuser, so the host would succeed and the
        // row could not show the failure it is about.
        if (::geteuid() == 0)
            QSKIP("every folder is writable for root");
        QVERIFY(QDir().mkpath(path));
        // Reading and entering stay allowed; only making files in the folder is refused.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (root == QLatin1String("600 bytes")) {
        // Each turn adds 32 characters, so the path overshoots by at most 31 and is then cut to
        // exactly 600. From 40 bytes it takes 18 turns: 40 + 576 = 616.
        while (path.toUtf8().size() < 600)
            path += QStringLiteral("/long-folder-name-of-a-deep-root");
        path.truncate(600); // ASCII: as many bytes
    }

    const Outcome outcome = start(arguments, path);
    // The write permission is given back before the first check, because a failed check returns at
    // once and would leave the folder locked.
    if (root == QLatin1String("unwritable"))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString both = outcome.out + QStringLiteral("\n--- stderr:\n") + outcome.err;
    // With -1 either ending is accepted, but a code of -1 from start() is not, so a host that
    // crashes or hangs still fails the row.
    if (exitCode >= 0)
        QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.ending));
    else
        QVERIFY2(outcome.exitCode == 0 || outcome.exitCode == 1, qPrintable(outcome.ending));

    const QStringList out = outcome.out.split(QLatin1Char('\n'));
    const QStringList err = outcome.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Success is said only where it is true, and then nothing went wrong on the way.
    QCOMPARE(out.contains(QStringLiteral("Done.")), outcome.exitCode == 0 && !arguments.contains("--help"));
    // The row does not decide this: a run that ends with 0 must have an empty standard error, also
    // where the exit code was left open.
    if (outcome.exitCode == 0)
        QVERIFY2(outcome.err.isEmpty(), qPrintable(both));
    // What the context database holds is shown only when it could be read.
    for (const QString& line : out.filter(QStringLiteral("  harvested: ")))
        QVERIFY2(QRegularExpression(QStringLiteral("^  harvested: \\d+ contacts, \\d+ call statistics$")).match(line).hasMatch(),
                 qPrintable(both));
    // Together with the check on "Done." this settles the rows with exit code -1: a run that ends
    // with 1 has to name the failed step.
    if (outcome.exitCode == 1)
        QVERIFY2(!err.filter(QRegularExpression(QStringLiteral("^Failed: "))).isEmpty(), qPrintable(both));
    // The rows with this code use the root "fresh", which did not exist before, so its absence
    // shows that the host did not touch it.
    if (outcome.exitCode == 2) {
        QVERIFY2(outcome.out.isEmpty(), qPrintable(both));
        // Refused before anything started.
        QVERIFY(!QFileInfo::exists(path));
    }
    int from = 0;
    // Taken by value, since the placeholder is replaced in it; the list itself stays unchanged.
    for (QString expected : errHas) {
        expected.replace(QLatin1String("<root>"), path);
        int at = from;
        // Stops at the first line that holds the text, or at the end of the list when none does,
        // which the next check reports.
        while (at < err.size() && !err.at(at).contains(expected))
            ++at;
        QVERIFY2(at < err.size(), qPrintable(expected + QStringLiteral("\n--- output:\n") + both));
        // The search goes on in the same line and not behind it as in samples(). The texts are
        // parts of lines here, and two of them may stand in one.
        from = at;
    }
}

// A correct run logs no warning, not even with every log line of the libraries on. Their debug
// lines come with --verbose or a rule that turns them on, and a rule that turns them off wins.
void TestDemoHost::quietRun_data()
{
    // The columns combine two ways of asking for debug lines, the option and the logging rules.
    // The last column says which of them should win.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usedRoot"); // a second run on the root of a first
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("rules"); // QT_LOGGING_RULES; none when empty
    QTest::addColumn<bool>("debugLines");

    // The rule turns on all kinds of messages in the libraries' categories, so that a warning
    // cannot stay hidden because its category was off.
    const QString all = QStringLiteral("kov.*=true");
    for (const char* name : {"contact-call", "radio-station", "message-dictation", "navigation-address"})
        QTest::newRow(name) << QString::fromLatin1(name) << false << true << all << true;
    QTest::newRow("contact-call on a used root") << QStringLiteral("contact-call") << true << true << all << true;
    QTest::newRow("--verbose alone") << QStringLiteral("contact-call") << false << true << QString() << true;
    // The option asks for debug lines and the rule forbids them; the expected false says that the
    // rule decides.
    QTest::newRow("--verbose, debug off by a rule")
        << QStringLiteral("navigation-address") << false << true << QStringLiteral("kov.*.debug=false") << false;
    QTest::newRow("neither") << QStringLiteral("navigation-address") << false << false << QString() << false;
}

void TestDemoHost::quietRun()
{
    QFETCH(QString, name);
    QFETCH(bool, usedRoot);
    QFETCH(bool, verbose);
    QFETCH(QString, rules);
    QFETCH(bool, debugLines);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("root"));
    // Fixes the shape of the log lines, since the two filters below depend on it: the type comes
    // first, then the category. The pattern has to be passed on purpose, because start() removes
    // the variable.
    QList<QPair<QString, QString>> environment{
        {QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{type} %{category}: %{message}")}};
    if (!rules.isEmpty())
        environment.append({QStringLiteral("QT_LOGGING_RULES"), rules});
    // The preparing run gets neither the pattern nor the rules; it only has to fill the root and
    // succeed.
    if (usedRoot) {
        const Outcome first = start({name}, root);
        QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
    }
    const QStringList arguments = verbose ? QStringList{QStringLiteral("--verbose"), name} : QStringList{name};
    const Outcome outcome = start(arguments, root, environment);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.ending));
    const QStringList lines = outcome.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Compared in both directions: missing debug lines are an error where they were asked for, and
    // present ones where they were not.
    QCOMPARE(!lines.filter(QStringLiteral("  [log] debug kov.")).isEmpty(), debugLines);
    // The type stands directly behind the host's "  [log] " mark, so a debug line that merely
    // contains the word "warning" is not caught.
    const QStringList warnings =
        lines.filter(QRegularExpression(QStringLiteral("^  \\[log\\] (warning|critical|fatal) ")));
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// --enrol reads the sentences from WAV files, keeps the speaker's adaptation under the platform root,
// and a spoken command run there afterwards applies it and is heard.
void TestDemoHost::enrolThenSpeak()
{
    std::string why;
    if (!NuanceSim::Simulator::realEngineAvailable(&why))
        QSKIP(("the simulated server has no real mode here: " + why).c_str());
    // Two folders: root stays in place through both runs and carries the speaker from the first to
    // the second, while dir holds the recordings.
    QTemporaryDir root;
    QTemporaryDir dir;
    QVERIFY(root.isValid() && dir.isValid());
    QStringList arguments{QStringLiteral("--enrol"), QStringLiteral("reader"), QStringLiteral("--sentences"),
                          QStringLiteral("10")};
    // The sentences come from the server itself, because the enrolment expects the speaker to read
    // exactly these. The loop uses the first ten, which is the number given with --sentences.
    const std::vector<std::string> sentences = NuanceSim::Simulator::enrolmentSentences();
    for (int i = 0; i < 10; ++i) {
        // The recording is lengthened by three tenths of a second of zeros, computed in whole
        // samples: at 16000 samples a second that is 16000 * 3 / 10 = 4800.
        NuanceSim::Pcm pcm;
        QVERIFY2(NuanceSim::Espeak::synthesize(sentences[std::size_t(i)], NuanceSim::Espeak::Voice(), &pcm, &why),
                 why.c_str());
        // A recording holds the quiet after the sentence, which the synthesiser leaves out.
        pcm.samples.resize(pcm.samples.size() + std::size_t(pcm.sampleRate * 3 / 10), 0);
        // The files are added in the order of the sentences, as the command line has no other link
        // between a file and its text.
        arguments.append(dir.filePath(QStringLiteral("sentence-%1.wav").arg(i)));
        QVERIFY2(NuanceSim::writeWav(arguments.last().toStdString(), pcm, &why), why.c_str());
    }
    const Outcome enrolled = start(arguments, root.path());
    QVERIFY2(enrolled.exitCode == 0, qPrintable(enrolled.ending));
    QVERIFY(enrolled.out.contains(QStringLiteral("Done: speaker reader is chosen")));
    // The path below the root contains the speaker's name; enrolRefused() looks for the same
    // folder to show that nothing was stored.
    QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("mnt/share/speech/speakers/reader/means"))));

    NuanceSim::Pcm pcm;
    QVERIFY2(NuanceSim::Espeak::synthesize("turn on the radio", NuanceSim::Espeak::Voice(), &pcm, &why), why.c_str());
    const QString wav = dir.filePath(QStringLiteral("command.wav"));
    QVERIFY2(NuanceSim::writeWav(wav.toStdString(), pcm, &why), why.c_str());
    // The command line does not name the speaker. The host can know the choice only from the
    // platform root, which is why the second run has to get the same one.
    const Outcome spoken = start({QStringLiteral("--audio"), wav, QStringLiteral("--verbose"), QStringLiteral("--prompts-to"),
                                  dir.filePath(QStringLiteral("prompts"))},
                                 root.path());
    QVERIFY2(spoken.exitCode == 0, qPrintable(spoken.ending));
    QVERIFY2(spoken.out.contains(QStringLiteral("heard: \"turn on the radio\"")), qPrintable(spoken.out));
}

void TestDemoHost::enrolRefused_data()
{
    // withRoot says whether the host gets a platform root, and why is a part of the reason it has
    // to print.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withRoot");
    QTest::addColumn<QString>("why");
    QTest::newRow("no platform root") << QStringList{"--enrol", "reader"} << false << "set KOV_PLATFORM_ROOT";
    // Ten files are announced and one is given. The count alone is wrong, so the file named here
    // need not exist.
    QTest::newRow("too few files") << QStringList{"--enrol", "reader", "--sentences", "10", "/tmp/a.wav"} << true
                                   << "give 10 WAV files";
    QTest::newRow("not a count") << QStringList{"--enrol", "reader", "--sentences", "ten"} << true
                                 << "--sentences takes a number";
    // The speaker's name becomes a folder below the platform root, and "../x" would lead out of
    // the folder meant for the speakers.
    QTest::newRow("a name that is none") << QStringList{"--enrol", "../x"} << true << "is not one";
    QTest::newRow("too few sentences") << QStringList{"--enrol", "reader", "--sentences", "3"} << true
                                       << "not 3";
}

// What --enrol cannot use is refused before anything is read, with exit code 2 and the reason.
void TestDemoHost::enrolRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, withRoot);
    QFETCH(QString, why);
    // A name of its own, as why already holds the expected text of the row.
    std::string missing;
    if (!NuanceSim::Simulator::realEngineAvailable(&missing))
        QSKIP(("the simulated server has no real mode here: " + missing).c_str());
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const Outcome outcome = start(arguments, withRoot ? root.path() : QString());
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(outcome.err.contains(why), qPrintable(outcome.err));
    // The folder would be the first trace of an enrolment. In the row without a root the host does
    // not know this folder at all, so it stays empty there in any case.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("mnt/share/speech/speakers/reader"))));
}

// Supplies a main function with an application object that needs no display. The test defined
// after it still runs, because its slot is declared in the class above.
QTEST_GUILESS_MAIN(TestDemoHost)
// A failing child's message keeps the end of its output, where the reason stands, within what
// QTest shows of a message (about a thousand bytes), however much came before it.
void TestDemoHost::failureShowsTheEndOfTheOutput()
{
    // The script writes 400 numbered lines to each stream, counting from 0 to 399, then the reason
    // to standard error and "Done." to standard output, and ends with 3. That is far more than a
    // message can show, so the shortening has to take place.
    const ChildResult child = runChild(ChildProgram::buildMachine(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("i=0; while [ $i -lt 400 ]; do echo \"line $i of the log\"; "
                                                                   "echo \"progress $i\" >&2; i=$((i+1)); done; "
                                                                   "echo \"Failed: the reason\" >&2; echo Done.; exit 3")}));
    QVERIFY2(child.exited, child.stdErr.constData());
    const QByteArray ending = child.ending();
    // The bound of 900 bytes covers the whole text, with the exit code and the heading between the
    // streams, and stays below the thousand or so that Qt Test prints.
    QVERIFY2(ending.size() <= 900, ending.constData());
    QVERIFY2(ending.startsWith("exit code 3\n"), ending.constData());
    // The end of standard error comes before that of standard output, and its last line has to be
    // complete.
    QVERIFY2(ending.contains("progress 399\nFailed: the reason\n--- end of stdout:\n"), ending.constData());
    // The shell ends its output with a line break, while the message ends directly with "Done.":
    // the break at the very end is dropped.
    QVERIFY2(ending.endsWith("line 399 of the log\nDone."), ending.constData());
}

#include "tst_demohost.moc"
