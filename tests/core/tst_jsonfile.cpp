/*
 * Checks how JSON files are loaded, how values are found by a slash-separated path, and how the
 * application settings build on both. Load failures are compared with their complete log text, so
 * a changed wording or a second message fails a row. Loading runs on a pool thread to show that
 * the deepest nesting allowed fits its stack. The settings are held once for the process, so their
 * test is a single scenario that rewrites one file step by step, and its steps can't be reordered
 * freely.
 */
#include "core/applicationsettings.h"
#include "core/jsonfile.h"
#include "core/jsonpath.h"
#include "logcapture.h"
#include "poolthread.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The file is closed when this function returns, so the content is on its way to disk before the
// caller reads the path again.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // Truncate matters for applicationSettings(), which writes the same path several times with
    // texts of different lengths.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// `depth` arrays, one inside the other.
QByteArray nestedArrays(int depth)
{
    // A depth of 3 gives [[[]]]. The innermost array stays empty, so no value inside adds to the
    // nesting.
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Gives a path the form it has in the log messages, which are compared as whole texts.
QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

class TestJsonFile : public QObject
{
    Q_OBJECT

private slots:
    void loadDocument_data()
    {
        QTest::addColumn<QString>("name");        // file below the temp dir; "<dir>" for a folder,
                                                  // "<fifo>" for a named pipe, "<large>" for a file
                                                  // one byte over the limit
        QTest::addColumn<QByteArray>("content");  // null: the file is not created
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");     // %1 stands for the quoted path

        QTest::newRow("missing") << "missing.json" << QByteArray() << true << int(QtWarningMsg)
                                 << "%1 does not exist.";
        QTest::newRow("directory") << "<dir>" << QByteArray() << true << int(QtWarningMsg)
                                   << "Could not open for reading: %1";
        // Neither waits for a writer nor reads what could be endless.
        QTest::newRow("named pipe") << "<fifo>" << QByteArray() << true << int(QtWarningMsg)
                                    << "Could not open for reading: %1";
        QTest::newRow("over the limit") << "<large>" << QByteArray() << true << int(QtWarningMsg)
                                        << "%1 is larger than 16777216 bytes.";
        // An empty but non-null byte array: the file is created with no content, unlike the rows
        // with QByteArray(), where loadDocument() writes nothing.
        QTest::newRow("empty") << "empty.json" << QByteArray("") << true << int(QtCriticalMsg)
                               << "Parsing %1 failed due to \"illegal value\" at 0";
        // The text is 11 characters long, so offset 11 is the end of the input, where the number 2
        // breaks off.
        QTest::newRow("truncated") << "broken.json" << QByteArray("{\"a\": [1, 2") << true
                                   << int(QtCriticalMsg)
                                   << "Parsing %1 failed due to \"invalid termination by number\" at 11";
        QTest::newRow("object") << "object.json" << QByteArray("{\"a\": 1}") << false
                                << int(QtDebugMsg) << QString();
        QTest::newRow("array") << "array.json" << QByteArray("[1, 2]") << false << int(QtDebugMsg) << QString();
        // Qt's parser recurses once per level and stops past 1024 of them.
        QTest::newRow("nested as deeply as allowed") << "deep.json" << nestedArrays(1024) << false
                                                     << int(QtDebugMsg) << QString();
        // One level more than the row above; offset 1025 lies right behind the bracket that opens
        // the level too many.
        QTest::newRow("nested too deeply") << "deeper.json" << nestedArrays(1025) << true << int(QtCriticalMsg)
                                           << "Parsing %1 failed due to \"too deeply nested document\" at 1025";
        // Each opening part is 5 characters long, so the 1025th object starts at 1024 * 5 = 5120
        // and offset 5121 is right behind its brace.
        QTest::newRow("objects nested too deeply")
            << "objects.json" << QByteArray("{\"a\":").repeated(1025) + "1" + QByteArray(1025, '}') << true
            << int(QtCriticalMsg) << "Parsing %1 failed due to \"too deeply nested document\" at 5121";
    }

    void loadDocument()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, isNull);
        QFETCH(int, level);
        QFETCH(QString, message);

        QTemporaryDir dir;
        QString path = dir.filePath(name);
        if (name == QLatin1String("<dir>")) {
            path = dir.filePath(QStringLiteral("folder.json"));
            QVERIFY(QDir().mkpath(path));
        } else if (name == QLatin1String("<fifo>")) {
            path = dir.filePath(QStringLiteral("pipe.json"));
            // Opening a pipe for reading normally blocks until a writer appears. None does here,
            // so a loader that simply opened it would hang the test.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (name == QLatin1String("<large>")) {
            path = dir.filePath(QStringLiteral("large.json"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Only the length is set, so the case needs no 16 MB of test data, and one byte over
            // is the smallest size that must be refused.
            QVERIFY(file.resize(JsonFile::MaxFileSize + 1));
        } else if (!content.isNull()) {
            writeFile(path, content);
        }

        // Started after the file is prepared, so only messages from loading are counted.
        LogCapture log;
        // Settings may be read from any thread: a pool thread's stack is the smaller one.
        QJsonDocument document;
        QVERIFY(runOnPoolThread([&] { document = JsonFile::loadDocument(path); }));
        QCOMPARE(document.isNull(), isNull);
        // A document that loads is the file's, quietly; a failure is reported once, by the core's
        // category.
        if (!isNull) {
            QCOMPARE(document, QJsonDocument::fromJson(content));
            QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
            return;
        }
        // The whole list is compared, so the message has to be the only one of its level; the next
        // check rules out an extra one of the other level.
        QCOMPARE(log.texts(QtMsgType(level)), QStringList{message.arg(quoted(path))});
        QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 1);
        for (const LogCapture::Entry& entry : log.entries()) {
            // Entries of other levels are skipped, as only the expected failure has to carry the
            // category.
            if (entry.type == level)
                QCOMPARE(entry.category, QStringLiteral("kov.core"));
        }
    }

    void jsonPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("expected");

        // Differs from the values stored in the test object, so a row that expects it proves that
        // the lookup gave up.
        const QJsonValue fallback(QStringLiteral("default"));
        QTest::newRow("top level") << "number" << QJsonValue(7);
        QTest::newRow("nested") << "outer/inner/leaf" << QJsonValue(QStringLiteral("deep"));
        QTest::newRow("nested object") << "outer/inner" << QJsonValue(QJsonObject{{"leaf", "deep"}});
        QTest::newRow("missing key") << "outer/nothing" << fallback;
        QTest::newRow("through a string") << "text/x" << fallback;
        QTest::newRow("through a number") << "number/x" << fallback;
        // Arrays are not indexed: the path does not reach the element 1.
        QTest::newRow("through an array") << "list/0" << fallback;
        // A key that is present with a null value counts as found, so the default is not used.
        QTest::newRow("null value") << "nothing" << QJsonValue(QJsonValue::Null);
        // The slash splits off an empty first key, which the root object does not have. The
        // trailing slash below fails the same way inside "outer".
        QTest::newRow("leading slash") << "/number" << fallback;
        QTest::newRow("trailing slash") << "outer/" << fallback;
        QTest::newRow("case-sensitive") << "Number" << fallback;
        // Empty keys are looked up like others: the path goes through "weird", then "", then "x".
        QTest::newRow("empty key") << "weird//x" << QJsonValue(true);
    }

    void jsonPath()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, expected);
        const QJsonObject root{
            {"number", 7},
            {"text", "abc"},
            {"list", QJsonArray{1, 2}},
            {"nothing", QJsonValue(QJsonValue::Null)},
            {"outer", QJsonObject{{"inner", QJsonObject{{"leaf", "deep"}}}}},
            {"weird", QJsonObject{{"", QJsonObject{{"x", true}}}}},
        };
        const JsonPath json(root);
        QVERIFY(!json.isEmpty());
        QCOMPARE(json.value(path, QJsonValue(QStringLiteral("default"))), expected);
    }

    void jsonPathFromArrayIsEmpty()
    {
        const JsonPath json(QJsonDocument(QJsonArray{1, 2}));
        QVERIFY(json.isEmpty());
        // The default differs from the array's first element 1, so an indexed lookup would be
        // noticed.
        QCOMPARE(json.value(QStringLiteral("0"), QJsonValue(5)), QJsonValue(5));
        QVERIFY(JsonPath(QJsonDocument()).isEmpty());
    }

    // One process-wide holder: the whole life of the settings in one scenario.
    void applicationSettings()
    {
        QTemporaryDir dir;
        // Redirects the settings lookup to the temporary folder, which keeps the test away from a
        // real settings file.
        Kov::setApplicationDirPath(dir.path());
        QCOMPARE(Kov::applicationDirPath(), dir.path());
        const QString file = dir.filePath(QCoreApplication::applicationName() + ".json");
        const QJsonValue fallback(QStringLiteral("fallback"));

        {
            LogCapture log;
            // Asked twice on purpose: a failed load is not remembered, so the second call tries
            // the file again and warns again.
            QCOMPARE(ApplicationSettings::value("a/b", fallback), fallback);
            QCOMPARE(ApplicationSettings::value("a/b", fallback), fallback);
            QCOMPARE(log.texts(QtWarningMsg), QStringList({quoted(file) + " does not exist.",
                                                           quoted(file) + " does not exist."}));
        }
        {
            // Valid JSON, but an array at the top level cannot serve as settings.
            writeFile(file, "[1, 2]");
            LogCapture log;
            QCOMPARE(ApplicationSettings::value("a/b", fallback), fallback);
            // A failure: a warning with its reason, not a debug line.
            QVERIFY(log.containsPart(QtWarningMsg, "Invalid configuration file: " + quoted(file)));
        }
        {
            // The object around the 1024 arrays makes 1025 levels, one more than the parser
            // accepts.
            writeFile(file, "{\"a\": " + nestedArrays(1024) + "}");
            LogCapture log;
            QJsonValue value;
            QVERIFY(runOnPoolThread([&] { value = ApplicationSettings::value("a/b", fallback); }));
            QCOMPARE(value, fallback);
            QVERIFY(log.containsPart(QtCriticalMsg, "failed due to \"too deeply nested document\""));
        }
        {
            writeFile(file, "{}"); // loads, but leaves the holder empty
            QCOMPARE(ApplicationSettings::value("a/b", fallback), fallback);
        }
        {
            // The file is read once more although {} loaded without error before, because an empty
            // holder still counts as not loaded.
            writeFile(file, "{\"a\": {\"b\": 42}}");
            LogCapture log;
            QCOMPARE(ApplicationSettings::value("a/b", fallback), QJsonValue(42));
            // With the settings loaded, a missing key gives the default.
            QCOMPARE(ApplicationSettings::value("a/c", fallback), fallback);
        }
        {
            // Once loaded, the file is not read again.
            writeFile(file, "{\"a\": {\"b\": 1}}");
            LogCapture log;
            // The file now says 1, so 42 can only come from memory.
            QCOMPARE(ApplicationSettings::value("a/b", fallback), QJsonValue(42));
            QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
        }
        // The override outlives this test, while the temporary folder is removed at its end, so
        // the default directory is put back.
        Kov::setApplicationDirPath(QString());
        QCOMPARE(Kov::applicationDirPath(), QCoreApplication::applicationDirPath());
    }
};

// The main function creates the QCoreApplication whose name and directory applicationSettings()
// relies on.
QTEST_GUILESS_MAIN(TestJsonFile)
#include "tst_jsonfile.moc"
