/*
 * Tests the parser that turns a prompt string into text, mode, language and genre, the table that
 * maps sound ids to audio files, the mp3 check and the handover of a prompt between threads. The
 * sound table belongs to the whole process and outlives a test, so order matters:
 * soundTableLoadsLazily() has to run while nothing is loaded, and the later tests that depend on
 * the table load it again for their own brand. initTestCase() moves the application folder into a
 * temporary one, which decides where the table file is looked for; the tests write that file
 * themselves.
 */
#include "core/applicationsettings.h"
#include "core/promptdata.h"
#include "logcapture.h"
#include "tempplatformroot.h"
#include "core/private/qtcompat_p.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Creates missing parent folders and replaces an existing file. QVERIFY returns from this helper
// only: a failed open is recorded as a test failure, but the calling test runs on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// %1 stands for the brand in lower case, so "MyBrand" gives /sounds/mybrand/ok.mp3. Entries
// lacking an id or a value are left out of the table, and of two entries with the same id the
// later one wins.
const QByteArray Sounds = R"([
    {"id": "generic.ok", "value": "/sounds/%1/ok.mp3"},
    {"id": "generic.beep", "value": "/sounds/beep.wav"},
    {"id": "no.value"},
    {"value": "/sounds/no-id.wav"},
    {"id": "twice", "value": "/sounds/first.wav"},
    {"id": "twice", "value": "/sounds/%1/second.wav"}
])";

} // namespace

// Signals cross threads as queued arguments of this type.
class PromptReceiver : public QObject
{
    Q_OBJECT
signals:
    void prompt(PromptData data);
};

class TestPromptData : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_soundFile;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The folder has to exist, because the table path below steps through "bin/.." and the
        // file system resolves that only if bin is there.
        QVERIFY(QDir().mkpath(m_dir.filePath("bin")));
        Kov::setApplicationDirPath(m_dir.filePath("bin"));
        m_soundFile = m_dir.filePath("bin/../share/tts/common.json");
    }

    void cleanupTestCase()
    {
        // The folder behind this path is removed together with the test object, so the setting is
        // taken back first.
        Kov::setApplicationDirPath(QString());
    }

    void defaults()
    {
        const PromptData prompt;
        QCOMPARE(prompt.mode, TextPrompt);
        QCOMPARE(prompt.language, Language_None);
        QVERIFY(prompt.text.isEmpty() && prompt.genre.isEmpty() && !prompt.isDeleteNeeded);
        // The type must be found by its name, not just be declared: a queued signal has to copy
        // its argument through the meta type system.
        QVERIFY(Kov::QtCompat::metaTypeId("PromptData") != QMetaType::UnknownType);
    }

    // Runs before anything loads the table.
    void soundTableLoadsLazily()
    {
        {
            LogCapture log;
            QVERIFY(soundPath("generic.ok").isEmpty());
            QVERIFY(soundPath("generic.ok").isEmpty()); // tried again
            // A host without a sound table is no fault: nothing a host reads.
            QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
            // A sound id in context 10 falls back to plain text.
            QCOMPARE(PromptData::parse("generic.ok", PromptContext_BrandSound),
                     PromptData("generic.ok", TextPrompt));
        }
        // The failed attempts above must not be remembered. Now that the file exists, the next
        // lookup loads it without a call to loadBrandSounds(), and as no brand was named, %1
        // becomes "zok".
        writeFile(m_soundFile, Sounds);
        QCOMPARE(soundPath("generic.ok"), QStringLiteral("/sounds/zok/ok.mp3"));
        QVERIFY(soundPath("unknown").isEmpty());
    }

    void loadBrandSoundsTable()
    {
        writeFile(m_soundFile, Sounds);
        const QHash<QString, QString> table = loadBrandSounds("MyBrand");
        QHash<QString, QString> expected;
        // Each id is stored twice, plain and with a dot at the end, so the three usable ids make
        // six entries. Comparing the whole table also shows that the incomplete entries were
        // dropped.
        for (const QString& suffix : {QString(), QStringLiteral(".")}) {
            expected.insert("generic.ok" + suffix, "/sounds/mybrand/ok.mp3");
            expected.insert("generic.beep" + suffix, "/sounds/beep.wav");
            expected.insert("twice" + suffix, "/sounds/mybrand/second.wav");
        }
        QCOMPARE(table, expected);
        // soundPath() answers from the table loaded last, so the brand given to loadBrandSounds()
        // stays in force for later lookups.
        QCOMPARE(soundPath("generic.ok."), QStringLiteral("/sounds/mybrand/ok.mp3"));

        // A broken file empties the table.
        writeFile(m_soundFile, "[{\"id\": ");
        LogCapture log;
        // Broken content is reported as critical, unlike a missing file, which stays silent.
        QVERIFY(loadBrandSounds("MyBrand").isEmpty());
        QVERIFY(log.containsPart(QtCriticalMsg, "Parsing"));
    }

    // The table is one of the fixed paths: with a platform root it is read below the root, at the
    // place the program's folder gives, and never from the machine's own installation.
    void soundTableFollowsThePlatformRoot()
    {
        // This copy outside the root stays in place through the whole test. Its values start with
        // /sounds, so a lookup that went around the root would show up at once.
        writeFile(m_soundFile, Sounds);
        TempPlatformRoot root;
        // Cleaning turns <dir>/bin/../share into <dir>/share before the root goes in front; below
        // the root there is no bin folder to step out of.
        const QString rooted = root.path(QDir::cleanPath(m_soundFile));
        writeFile(rooted, R"([{"id": "generic.ok", "value": "/rooted/%1/ok.mp3"}])");
        QCOMPARE(loadBrandSounds("MyBrand").value("generic.ok"), QStringLiteral("/rooted/mybrand/ok.mp3"));
        QCOMPARE(soundPath("generic.ok"), QStringLiteral("/rooted/mybrand/ok.mp3"));

        // With the rooted file gone the table must be empty, although the copy outside the root
        // could still be read: there is no falling back to it.
        QVERIFY(QFile::remove(rooted));
        LogCapture log;
        QVERIFY(loadBrandSounds("MyBrand").isEmpty());
        QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
    }

    void parse_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("text");       // %D: the temporary folder
        QTest::addColumn<QString>("fileContent"); // written to %D/prompt.txt unless null; "<fifo>":
                                                  // a named pipe, "<large>": over the limit
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("warning");    // part of the one expected warning, or empty

        // A null string: as file content it means that no file is written, and as genre or warning
        // it means that none is expected.
        const QString none;
        // The return type is spelled out to keep the reference. With plain deduction the lambda
        // would return by value, and QTestData cannot be copied.
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        row("plain") << 0 << "Hello world" << none << "Hello world" << 2 << 255 << none << none;
        row("plain, apps") << 19 << "Hello world" << none << "Hello world" << 2 << 255 << none << none;
        row("audio") << 0 << "<audio path=\"/a/b.wav\"/>" << none << "/a/b.wav" << 1 << 255 << none << none;
        // Text around the tag is dropped. The language attribute is accepted but does not reach
        // the result, which keeps 255 just like a prompt without one; the same holds for file,
        // text and phonetic tags.
        row("audio language") << 3 << "say <audio language=\"de_DE\" path=\"/a/c.wav\"/> now" << none
                              << "/a/c.wav" << 1 << 255 << none << none;
        // In context 0 the file is not opened: its offboard markup has no effect and the path
        // itself is the result. The same tag in context 19 is replaced by what the file holds, see
        // "apps file with offboard".
        row("file, not read") << 0 << "<file path=\"%D/prompt.txt\"/>" << "<offboard>x</offboard>"
                              << "%D/prompt.txt" << 0 << 255 << none << none;
        row("file language") << 0 << "<file language=\"en_US\" path=\"/p/y.prm\"/>" << none
                             << "/p/y.prm" << 0 << 255 << none << none;
        row("text tag") << 0 << "<text>Hallo Welt</text>" << none << "Hallo Welt" << 2 << 255 << none << none;
        row("text tag multiline") << 0 << "<text>a\nb</text>" << none << "a\nb" << 2 << 255 << none << none;
        row("text language") << 0 << "<text language=\"de_DE\">Hallo</text>" << none << "Hallo" << 2
                             << 255 << none << none;
        // Inside a text tag with a language the content is looked up as a sound id even in context
        // 0, and a hit changes the mode from 2 to 1. A bare id is looked up in context 10 but not
        // in context 0, as the last row shows.
        row("text language sound id") << 0 << "<text language=\"de_DE\">generic.beep</text>" << none
                                      << "/sounds/beep.wav" << 1 << 255 << none << none;
        row("phonetic") << 0 << "<phonetic>h a l o</phonetic>" << none << "h a l o" << 2 << 255 << none << none;
        row("phonetic language") << 0 << "<phonetic language=\"de_DE\">h a</phonetic>" << none << "h a"
                                 << 2 << 255 << none << none;
        // The text tag wins although the phonetic one comes first in the string.
        row("text before phonetic") << 0 << "<phonetic>p</phonetic><text>t</text>" << none << "t" << 2
                                    << 255 << none << none;
        row("unknown markup") << 0 << "<foo>bar</foo>" << none << "<foo>bar</foo>" << 2 << 255 << none
                              << "Unable to parse given string: \"<foo>bar</foo>\"";
        row("offboard outside apps") << 0 << "<tts lang=\"en_US\"/><offboard>Hi</offboard>" << none
                                     << "<tts lang=\"en_US\"/><offboard>Hi</offboard>" << 2 << 255 << none
                                     << "Unable to parse given string:";
        row("tts offboard") << 19 << "<tts lang=\"en_US\"/><offboard>Hi</offboard>" << none << "Hi" << 3
                            << 3 << none << none;
        row("tts offboard genre") << 19 << "<tts lang=\"de_DE\"/><offboard genre=\"news\">Heute</offboard>"
                                  << none << "Heute" << 3 << 1 << "news" << none;
        // The tts tag sets the language only if the offboard tag follows directly. One blank
        // between them and the result is 255 instead of 3, while the text is still found.
        row("tts then blank") << 19 << "<tts lang=\"en_US\"/> <offboard>Hi</offboard>" << none << "Hi" << 3
                              << 255 << none << none;
        row("tts unknown iso") << 19 << "<tts lang=\"xx_XX\"/><offboard>Hi</offboard>" << none << "Hi" << 3
                               << 255 << none << none;
        row("offboard genre") << 19 << "<offboard genre=\"sport\">Tor</offboard>" << none << "Tor" << 3
                              << 255 << "sport" << none;
        // The match runs from the first opening tag to the last closing one, so the inner tags
        // remain part of the text.
        row("offboard greedy") << 19 << "<offboard>a</offboard> and <offboard>b</offboard>" << none
                               << "a</offboard> and <offboard>b" << 3 << 255 << none << none;
        row("offboard multiline") << 19 << "<offboard>line 1\nline 2</offboard>" << none
                                  << "line 1\nline 2" << 3 << 255 << none << none;
        // The file is read as UTF-8 and carriage returns are removed: "\r\n" arrives as "\n", and
        // that final line break is kept. The language comes from the tts tag inside the file.
        row("apps file with offboard") << 19 << "<file path=\"%D/prompt.txt\"/>"
                                       << QString::fromUtf8("<tts lang=\"fr_FR\"/><offboard>Ça va\r\n</offboard>")
                                       << QString::fromUtf8("Ça va\n") << 3 << 6 << none << none;
        row("apps file language") << 19 << "<file language=\"en_US\" path=\"%D/prompt.txt\"/>"
                                  << "<offboard>x</offboard>" << "x" << 3 << 255 << none << none;
        // A readable file without offboard markup is no error: the prompt keeps the path and mode
        // 0, and nothing is logged.
        row("apps file plain") << 19 << "<file path=\"%D/prompt.txt\"/>" << "just words" << "%D/prompt.txt"
                               << 0 << 255 << none << none;
        // The content counts only up to the first zero byte, so the markup behind it is not seen
        // and the row ends like "apps file plain".
        row("apps file after zero byte") << 19 << "<file path=\"%D/prompt.txt\"/>"
                                         << QString("plain") + QChar(0) + "<offboard>x</offboard>"
                                         << "%D/prompt.txt" << 0 << 255 << none << none;
        row("apps file missing") << 19 << "<file path=\"%D/missing.txt\"/>" << none << "%D/missing.txt"
                                 << 0 << 255 << none << "Failed to open \"%D/missing.txt\"";
        // Opening a pipe for reading normally waits for a writer, and there is none here. The
        // parser has to refuse it by its file type, or this row would hang.
        row("apps file a pipe") << 19 << "<file path=\"%D/prompt.txt\"/>" << "<fifo>" << "%D/prompt.txt"
                                << 0 << 255 << none << "Failed to open \"%D/prompt.txt\" \"it is not a regular file\"";
        row("apps file over the limit") << 19 << "<file path=\"%D/prompt.txt\"/>" << "<large>" << "%D/prompt.txt"
                                        << 0 << 255 << none << "Failed to open \"%D/prompt.txt\" \"it is larger than";
        row("sound id") << 10 << "generic.ok" << none << "/sounds/brand/ok.mp3" << 1 << 255 << none << none;
        row("sound id with dot") << 10 << "generic.ok." << none << "/sounds/brand/ok.mp3" << 1 << 255
                                 << none << none;
        row("sound id in text tag") << 10 << "<text language=\"en_US\">generic.ok</text>" << none
                                    << "/sounds/brand/ok.mp3" << 1 << 255 << none << none;
        // An id that is not in the table is passed on as plain text, without a warning.
        row("unknown sound id") << 10 << "generic.nothing" << none << "generic.nothing" << 2 << 255
                                << none << none;
        row("unknown sound id in tag") << 10 << "<text language=\"en_US\">nothing</text>" << none
                                       << "nothing" << 2 << 255 << none << none;
        row("sound id outside context 10") << 0 << "generic.ok" << none << "generic.ok" << 2 << 255
                                           << none << none;
    }

    void parse()
    {
        QFETCH(int, context);
        QFETCH(QString, text);
        QFETCH(QString, fileContent);
        QFETCH(QString, expectedText);
        QFETCH(int, mode);
        QFETCH(int, language);
        QFETCH(QString, genre);
        QFETCH(QString, warning);

        // Loaded anew for every row, since the tests before may leave the table empty or filled
        // for another brand. The rows with %1 in their sound expect "brand" because of this call.
        writeFile(m_soundFile, Sounds);
        QVERIFY(!loadBrandSounds("Brand").isEmpty());
        // A fresh folder for each row keeps the prompt.txt of one row from being found by the
        // next.
        QTemporaryDir dir;
        text.replace("%D", dir.path());
        expectedText.replace("%D", dir.path());
        warning.replace("%D", dir.path());
        if (fileContent == QLatin1String("<fifo>")) {
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("prompt.txt")).constData(), 0600), 0);
        } else if (fileContent == QLatin1String("<large>")) {
            // Valid markup, padded one byte past the limit.
            QByteArray large = "<offboard>x</offboard>";
            // The markup is 22 bytes long, so limit + 1 - 22 blanks bring the file to exactly one
            // byte over. Had any of it been parsed, the result would be "x" in mode 3 and not the
            // path.
            large.append(int(PromptData::MaxFileSize) + 1 - large.size(), ' ');
            writeFile(dir.filePath("prompt.txt"), large);
        } else if (!fileContent.isNull()) {
            writeFile(dir.filePath("prompt.txt"), fileContent.toUtf8());
        }

        // Capturing starts only after the table and the files are in place, so the counts below
        // cover parse() alone.
        LogCapture log;
        const PromptData prompt = PromptData::parse(text, PromptContext(context));
        QCOMPARE(prompt.text, expectedText);
        QCOMPARE(int(prompt.mode), mode);
        QCOMPARE(int(prompt.language), language);
        QCOMPARE(prompt.genre, genre);
        QVERIFY(!prompt.isDeleteNeeded);
        if (warning.isEmpty()) {
            QCOMPARE(log.messages(), QStringList());
        } else {
            QCOMPARE(log.count(QtWarningMsg), 1);
            QVERIFY2(log.containsPart(QtWarningMsg, warning), qPrintable(log.messages().join('\n')));
            QVERIFY(log.entries().constFirst().category == QLatin1String("kov.core")
                    || log.messages().first().contains("x2XParse"));
        }
    }

    // A conversion is needed if the mode is 1, the file exists and its last suffix is mp3 in
    // either case. The content plays no part: every file created holds the same three bytes, yet
    // a.MP3 needs converting and d.wav does not.
    void mp3Conversion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("needed");
        QTest::newRow("upper-case mp3") << "a.MP3" << true << 1 << true;
        QTest::newRow("mp3") << "b.mp3" << true << 1 << true;
        QTest::newRow("text mode") << "a.MP3" << true << 2 << false;
        QTest::newRow("missing") << "c.mp3" << false << 1 << false;
        QTest::newRow("wav") << "d.wav" << true << 1 << false;
        QTest::newRow("last suffix counts") << "e.mp3.wav" << true << 1 << false;
    }

    void mp3Conversion()
    {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(int, mode);
        QFETCH(bool, needed);
        QTemporaryDir dir;
        if (create)
            writeFile(dir.filePath(name), "ID3");
        QCOMPARE(PromptData(dir.filePath(name), PromptMode(mode)).isMp3ToWavConversionNeeded(), needed);
    }

    void queuedAcrossThreads()
    {
        PromptReceiver sender;
        QObject receiver;
        QThread thread;
        // The lambda runs in the thread its context object lives in, so this move is what makes
        // the signal cross threads.
        receiver.moveToThread(&thread);
        PromptData received;
        connect(&sender, &PromptReceiver::prompt, &receiver,
                [&received, &thread](PromptData data) {
                    received = data;
                    // Ends the event loop of the thread, which lets the wait() below return as
                    // soon as the prompt has arrived.
                    thread.quit();
                },
                Qt::QueuedConnection);
        thread.start();
        PromptData data("hello", OffboardPrompt);
        data.genre = "news";
        emit sender.prompt(data);
        // Must come before received is read: once the thread has finished, its write to the
        // variable is complete. The time limit turns a lost signal into a failure instead of an
        // endless wait.
        QVERIFY(thread.wait(5000));
        QCOMPARE(received, data);
    }
};

QTEST_GUILESS_MAIN(TestPromptData)
#include "tst_promptdata.moc"
