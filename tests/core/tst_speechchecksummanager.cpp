/*
 * Checks a table of file checksums keyed by path, language and type, in memory and as a JSON file
 * on disk. A store takes its file's records without a load call and writes them back on
 * writePersistentData(), so tests compare what one store wrote with what a second one reads. The
 * file's place comes from an environment variable or a default path below a temporary platform
 * root; either must be set up before the store is built. Other tests feed damaged JSON, hash
 * files, and make writing fail, once in a child process whose file size limit cannot disturb the
 * test run.
 */
#include "core/speechchecksummanager.h"
#include "childprocess.h"
#include "logcapture.h"
#include "tempplatformroot.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>

using Key = SpeechChecksumManager::ChecksumKey;

namespace {

const QString DefaultFile = QStringLiteral("/mnt/share/speech/checksum.json");
// MD5 of zero bytes, which generateChecksum() is expected to give for a missing file as well as
// for an empty one.
const QByteArray EmptyMd5("d41d8cd98f00b204e9800998ecf8427e");

// Returns a null array when the file cannot be opened, so a missing file shows up as a failed
// comparison in the caller.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the store (at its default path) under a file size limit it cannot keep to.
KOV_CHILD_SCENARIO(writeOverSizeLimit, ChildExit::Immediately)
{
    SpeechChecksumManager store;
    // The checksums alone come to 100 * 32 = 3200 bytes, well past the 512 bytes allowed below.
    for (int i = 0; i < 100; ++i)
        store.insert(QStringLiteral("/data/file%1").arg(i), Language_en_US, QByteArray(32, 'f'));
    // By default this signal ends the process. Ignored, it lets the write fail with an error,
    // which the store can then report.
    signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 512 bytes. An unprivileged process cannot raise a hard limit
    // again, so this belongs in a child that ends afterwards.
    const rlimit limit{512, 512};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code is turned round: 0 means that the write reported its failure, which is what
    // the parent test expects.
    return store.writePersistentData() ? 1 : 0;
}

} // namespace

class TestSpeechChecksumManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. Some tests set the variable
    // and leave it set; without this reset the next test would use their file instead of the
    // default path.
    void init()
    {
        qunsetenv(SpeechChecksumManager::FileVariable);
    }

    // "text" is what the key prints as; the "parsed" columns are what that text reads back as.
    // They differ from the input where the text form loses something, as with language 7.
    void keyText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsedPath");
        QTest::addColumn<int>("parsedLanguage");
        QTest::addColumn<int>("parsedType");

        QTest::newRow("regular") << "/data/a.eco" << 1 << 1 << "/data/a.eco;de_DE;1"
                                 << "/data/a.eco" << 1 << 1;
        QTest::newRow("base") << "/data/b" << 3 << 0 << "/data/b;en_US;0" << "/data/b" << 3 << 0;
        // Filling a pattern by chained arg() calls would put the language and type into the path's
        // own markers; the path must come through untouched.
        QTest::newRow("place marker in path") << "/x/%1%2" << 2 << 1 << "/x/%1%2;en_GB;1"
                                              << "/x/%1%2" << 2 << 1;
        // No ISO code: reads back as "none".
        QTest::newRow("language 7") << "/p" << 7 << 1 << "/p;;1" << "/p" << 255 << 1;
        QTest::newRow("language 255") << "/p" << 255 << 1 << "/p;;1" << "/p" << 255 << 1;
        QTest::newRow("placeholder language") << "/p" << 0 << 1 << "/p;00_00;1" << "/p" << 0 << 1;
        // Outside the key's domain: the text has four parts and reads back as the default key.
        QTest::newRow("semicolon in path") << "/a;b" << 1 << 1 << "/a;b;de_DE;1" << "" << 0 << 1;
    }

    void keyText()
    {
        QFETCH(QString, path);
        QFETCH(int, language);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QString, parsedPath);
        QFETCH(int, parsedLanguage);
        QFETCH(int, parsedType);

        // The casts let rows use numbers such as 7 that have no language of their own.
        const Key key(path, Language(language), SpeechChecksumManager::ChecksumType(type));
        QCOMPARE(key.toString(), text);
        const Key parsed(text);
        QCOMPARE(parsed.filePath, parsedPath);
        QCOMPARE(int(parsed.language), parsedLanguage);
        QCOMPARE(int(parsed.type), parsedType);
        // The type can be left out of the expectation because in these rows it reads back
        // unchanged. Language 7 reads back as 255, so there the keys must differ.
        QCOMPARE(parsed == key, parsedPath == path && parsedLanguage == language);
        QCOMPARE(parsed != key, !(parsed == key));
    }

    void keyPrinter()
    {
        QString text;
        // The temporary stream ends with this statement, which flushes it into the string before
        // the comparison.
        QDebug(&text) << Key("/data/a.eco", Language_de_DE, SpeechChecksumManager::BaseChecksum);
        QCOMPARE(text, QStringLiteral("ChecksumKey { filePath: \"/data/a.eco\", language: "
                                      "Language { \"de_DE\" } , type: 0 } "));
    }

    // A key text needs exactly three parts; these rows have too few or too many.
    void keyTextMalformed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("two parts") << "/p;de_DE";
        QTest::newRow("four parts") << "/p;de_DE;1;x";
        QTest::newRow("empty") << "";
    }

    void keyTextMalformed()
    {
        QFETCH(QString, text);
        const Key key(text);
        // A malformed text gives the default key: empty path, Language_00_00 and RegularChecksum.
        QVERIFY(key.filePath.isEmpty());
        QCOMPARE(key.language, Language_00_00);
        QCOMPARE(key.type, SpeechChecksumManager::RegularChecksum);
        // Three parts, so this is no default key: the unreadable type becomes 0, which is
        // BaseChecksum, and not the default RegularChecksum.
        QCOMPARE(Key("/p;de_DE;x").type, SpeechChecksumManager::BaseChecksum); // not a number
    }

    void missingFileGivesEmptyStore()
    {
        TempPlatformRoot root;
        // Must exist before the store, so that messages from loading are captured too.
        LogCapture log;
        SpeechChecksumManager store;
        QCOMPARE(SpeechChecksumManager::filePath(), root.path(DefaultFile));
        QCOMPARE(store.count(), 0);
        QVERIFY(store.checksum("/a", Language_de_DE).isNull());
        // Every first start begins without a store: no fault, so nothing a host reads.
        QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
    }

    void environmentNamesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sums.json");
        qputenv(SpeechChecksumManager::FileVariable, path.toUtf8());
        SpeechChecksumManager store;
        QCOMPARE(SpeechChecksumManager::filePath(), path);
    }

    void insertAndRemove()
    {
        TempPlatformRoot root;
        SpeechChecksumManager store;
        store.insert("/a", Language_de_DE, QByteArray("11"));
        // The type is part of the key, so this stands beside the regular "11" instead of replacing
        // it.
        store.insert("/a", Language_de_DE, QByteArray("00"), SpeechChecksumManager::BaseChecksum);
        store.insert("/a", Language_en_US, QByteArray("22"));
        store.insert("/a", Language_de_DE, QByteArray()); // null: ignored
        QCOMPARE(store.checksum("/a", Language_de_DE), QByteArray("11"));
        store.insert("/a", Language_de_DE, QByteArray("12")); // replaces
        QCOMPARE(store.checksum("/a", Language_de_DE), QByteArray("12"));
        QCOMPARE(store.checksum("/a", Language_de_DE, SpeechChecksumManager::BaseChecksum),
                 QByteArray("00"));
        QVERIFY(store.checksum("/a", Language_en_GB).isNull());

        // Languages without an ISO code share their records.
        store.insert("/b", Language(7), QByteArray("77"));
        QCOMPARE(store.checksum("/b", Language_None), QByteArray("77"));

        // Without a type given, both the regular and the base record of this path and language go.
        // What remains is "/a" in en_US and "/b", hence the count of 2.
        store.remove("/a", Language_de_DE);
        QVERIFY(store.checksum("/a", Language_de_DE).isNull());
        QVERIFY(store.checksum("/a", Language_de_DE, SpeechChecksumManager::BaseChecksum).isNull());
        QCOMPARE(store.checksum("/a", Language_en_US), QByteArray("22"));
        QCOMPARE(store.count(), 2);

        // The file's own checksum.
        const QString data = root.writeFile("/opt/speech/data/x.bin", "abc");
        // Without a checksum argument the store hashes the file's content itself, so the file has
        // to exist first.
        store.insert(data, Language_it_IT);
        QCOMPARE(store.checksum(data, Language_it_IT), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    }

    void writeThenReload()
    {
        TempPlatformRoot root;
        {
            // The inner scope ends this store before the second one is built; the values checked
            // later can come from the file alone.
            SpeechChecksumManager store;
            QVERIFY(store.writePersistentData()); // empty table: empty array
            // An unreadable file would parse to a null document, which does not equal one holding
            // an empty array.
            QCOMPARE(QJsonDocument::fromJson(readAll(SpeechChecksumManager::filePath())),
                     QJsonDocument(QJsonArray()));

            store.insert("/a", Language_de_DE, QByteArray("aa"));
            store.insert("/a", Language_de_DE, QByteArray("bb"), SpeechChecksumManager::BaseChecksum);
            store.insert("/b", Language(7), QByteArray("cc"));
            store.insert("/c;d", Language_fr_FR, QByteArray("dd"));
            QVERIFY(store.writePersistentData());
        }
        const QByteArray written = readAll(root.path(DefaultFile));
        // Compared as text, to pin the layout as well: four-space indents and field names in
        // alphabetical order.
        QVERIFY(written.contains("\n    {\n        \"checksum\": \"aa\",\n        \"filePath\": \"/a\",\n"
                                 "        \"language\": 1,\n        \"type\": 1\n    }"));
        // Records in the order of their key texts, not the hash's.
        const QJsonArray records = QJsonDocument::fromJson(written).array();
        QStringList order;
        for (const QJsonValue& record : records)
            order << record[QStringLiteral("checksum")].toString();
        // The key texts sort as "/a;de_DE;0" (bb), "/a;de_DE;1" (aa), "/b;;1" (cc), "/c;d;fr_FR;1"
        // (dd), so the base record comes before the regular one.
        QCOMPARE(order, (QStringList{"bb", "aa", "cc", "dd"}));

        SpeechChecksumManager reloaded;
        QCOMPARE(reloaded.count(), 4);
        QCOMPARE(reloaded.checksum("/a", Language_de_DE), QByteArray("aa"));
        QCOMPARE(reloaded.checksum("/a", Language_de_DE, SpeechChecksumManager::BaseChecksum),
                 QByteArray("bb"));
        QCOMPARE(reloaded.checksum("/b", Language_None), QByteArray("cc"));
        // A path with a semicolon keeps its own fields instead of becoming a record of defaults.
        QCOMPARE(reloaded.checksum("/c;d", Language_fr_FR), QByteArray("dd"));
        // An empty path is what a record would get if its fields were taken from the four-part
        // text "/c;d;fr_FR;1".
        QVERIFY(!written.contains("\"filePath\": \"\""));
        QVERIFY(written.contains("\"language\": 255")); // language 7 reads back as none
    }

    // One bad element must not cost the others: wrong or missing fields fall back to defaults, and
    // an element that is no object is skipped.
    void loadsWhatItCan()
    {
        TempPlatformRoot root;
        root.writeFile(DefaultFile, R"([
            {"filePath": "/ok", "language": 1, "type": 1, "checksum": "aa"},
            {"filePath": "/notype", "language": 1, "checksum": "bb"},
            {"filePath": "/badlanguage", "language": "de_DE", "type": 1, "checksum": "cc"},
            {"filePath": "/nullsum", "language": 1, "type": 1, "checksum": null},
            {"filePath": "/numbersum", "language": 1, "type": 1, "checksum": 5},
            "not an object",
            {"type": 1, "language": 1, "checksum": "ee", "filePath": "/ok"}
        ])");
        SpeechChecksumManager store;
        QCOMPARE(store.checksum("/ok", Language_de_DE), QByteArray("ee")); // later one wins
        // A missing type reads as 0, the base checksum; likewise the language given as a string
        // below reads as 0, Language_00_00.
        QCOMPARE(store.checksum("/notype", Language_de_DE, SpeechChecksumManager::BaseChecksum),
                 QByteArray("bb"));
        QCOMPARE(store.checksum("/badlanguage", Language_00_00), QByteArray("cc"));
        // Seven elements, less the plain string and less one for the two "/ok" records that share
        // a key, leave 5. Records without a usable checksum still count.
        QCOMPARE(store.count(), 5);
        QVERIFY(store.checksum("/nullsum", Language_de_DE).isNull());

        // A null checksum is written back as JSON null.
        QVERIFY(store.writePersistentData());
        QVERIFY(readAll(root.path(DefaultFile)).contains("\"checksum\": null"));
    }

    // The file may come from another software version: a type this one does not know is kept.
    void unknownTypeIsKept()
    {
        TempPlatformRoot root;
        root.writeFile(DefaultFile, R"([{"filePath": "/t", "language": 1, "type": 7, "checksum": "ff"}])");
        SpeechChecksumManager store;
        const auto type = SpeechChecksumManager::ChecksumType(7);
        QCOMPARE(store.checksum("/t", Language_de_DE, type), QByteArray("ff"));
        // The key's text form keeps the unknown number too, not just the JSON.
        QCOMPARE(Key("/t;de_DE;7").type, type);
        QVERIFY(store.writePersistentData());
        QVERIFY(readAll(root.path(DefaultFile)).contains("\"type\": 7"));
    }

    void invalidFileGivesEmptyStore_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("[{\"filePath\": \"/a\", \"langu");
        // Valid JSON, but the top level has to be an array.
        QTest::newRow("object") << QByteArray("{\"filePath\": \"/a\"}");
        QTest::newRow("empty") << QByteArray("");
        // Qt's parser recurses once per level and stops past 1024 of them.
        QTest::newRow("nested too deeply") << QByteArray(1025, '[') + QByteArray(1025, ']');
        // 1023 arrays and the object make 1024 levels, which still parses. The outer array's
        // element is then an array, not a record, so the store stays empty.
        QTest::newRow("records nested as deeply as allowed")
            << QByteArray(1023, '[') + "{\"filePath\": \"/a\", \"checksum\": \"aa\"}" + QByteArray(1023, ']');
    }

    void invalidFileGivesEmptyStore()
    {
        QFETCH(QByteArray, content);
        TempPlatformRoot root;
        root.writeFile(DefaultFile, content);
        SpeechChecksumManager store;
        QCOMPARE(store.count(), 0);
    }

    void generateChecksum_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QByteArray>("expected");
        // The null array means that no file is made; the non-null empty one in the next row makes
        // an empty file.
        QTest::newRow("missing") << QByteArray() << EmptyMd5;
        QTest::newRow("empty") << QByteArray("") << EmptyMd5;
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        // 307217 bytes: the odd 17 leave a short last read for a block size that is a power of
        // two.
        const QByteArray large(300 * 1024 + 17, 'x'); // spans many read blocks
        QTest::newRow("large") << large << QCryptographicHash::hash(large, QCryptographicHash::Md5).toHex();
    }

    void generateChecksum()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("data.bin");
        if (!content.isNull()) {
            // Leaving this scope closes the file and flushes its content, which must happen before
            // the checksum is read through another handle.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        LogCapture log;
        QCOMPARE(SpeechChecksumManager::generateChecksum(path), expected);
        // Holds for the missing file too: its absence is not logged.
        QVERIFY(log.messages().isEmpty());
    }

    void removeFile()
    {
        TempPlatformRoot root;
        const QString path = root.writeFile(DefaultFile, "[]");
        SpeechChecksumManager store;
        store.removeFile();
        QVERIFY(!QFile::exists(path));
        // Starts after the first removal, so it covers just the second call.
        LogCapture log;
        store.removeFile(); // nothing to remove: silent
        QVERIFY(log.messages().isEmpty());
    }

    void unwritableFileIsReported()
    {
        QTemporaryDir dir;
        // A file where the store's folder would go: the folder cannot be made.
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A plain file as a parent folder stops even a privileged user, whom permission bits would
        // not.
        const QString path = dir.filePath("blocker/dir/sums.json");
        qputenv(SpeechChecksumManager::FileVariable, path.toUtf8());
        SpeechChecksumManager store;
        store.insert("/a", Language_de_DE, QByteArray("aa"));
        // Started after loading, so the two warnings counted below come from the write alone.
        LogCapture log;
        QVERIFY(!store.writePersistentData());
        const QStringList warnings = log.messages(QtWarningMsg);
        // The write goes on to open the file after the folder could not be made, so each step
        // gives its own warning, in that order.
        QCOMPARE(warnings.size(), 2);
        QVERIFY(warnings.first().contains("Cannot create the folder \"" + dir.filePath("blocker/dir") + "\""));
        QVERIFY(warnings.first().contains(dir.filePath("blocker") + " is not a folder"));
        QCOMPARE(warnings.last(), "Unable to open file for writing \"" + path + "\"");
        // A failed write leaves the table in memory as it was.
        QCOMPARE(store.checksum("/a", Language_de_DE), QByteArray("aa"));
    }

    // Below a fresh platform root the store's folder is not there yet: the write makes it.
    void writeMakesItsFolder()
    {
        TempPlatformRoot root(TempPlatformRoot::Empty);
        SpeechChecksumManager store;
        store.insert("/a", Language_de_DE, QByteArray("aa"));
        QVERIFY(store.writePersistentData());
        QVERIFY(QFileInfo(root.path(DefaultFile)).isFile());
        // A second, temporary store reads the record back from disk.
        QCOMPARE(SpeechChecksumManager().checksum("/a", Language_de_DE), QByteArray("aa"));
    }

    // A write that fails half-way (here: the file size limit) leaves the old store in place.
    void failedWriteKeepsOldFile()
    {
        TempPlatformRoot root;
        const QByteArray old = "[\n    {\n        \"checksum\": \"aa\",\n        \"filePath\": \"/a\",\n"
                               "        \"language\": 1,\n        \"type\": 1\n    }\n]\n";
        const QString path = root.writeFile(DefaultFile, old);
        const ChildResult child = runInChildProcess(writeOverSizeLimit);
        // Checked before the exit code: a child killed by the size signal would have no exit code
        // to judge.
        QVERIFY(child.exited);
        QCOMPARE(child.exitCode, 0);
        QCOMPARE(readAll(path), old);
        const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
        // A partly written second file listed beside the store would fail this.
        QCOMPARE(left, QStringList() << "checksum.json");
    }
};

KOV_TEST_MAIN(TestSpeechChecksumManager)
#include "tst_speechchecksummanager.moc"
