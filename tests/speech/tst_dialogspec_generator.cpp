// The catalogue generator against broken tables: each break stops it with a message naming the
// table row, and nothing is written.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "childprocess.h"

namespace {

// Each name is both the file stem that generate() copies and the value a test passes as `table`.
// The five paths on the generator's command line point at these copies, so a table missing here
// would leave its path without a file.
const char* const TableNames[] = {"intents", "slots", "enumerations", "intentgroups", "dynamicvocabularies"};

// An unreadable file gives the same empty result as an empty one, so a failed read shows up later
// as text that cannot be found.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A file of the source tree, found from this test's source. A compiler cache may have made
// __FILE__ relative to the folder the compiler ran in: the build root (Ninja) or the test's own
// build folder (Make).
QString sourceTreeFile(const QString& relative)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // An absolute __FILE__ passes through absoluteFilePath() unchanged, so the first base settles
    // it. A relative one is tried against each base until the file exists. The two steps up then
    // lead from the folder of this source to the root of the tree.
    for (const QString& base : {appDir + "/../..", appDir, QDir::currentPath()}) {
        const QFileInfo self(QDir(base).absoluteFilePath(QStringLiteral(__FILE__)));
        if (self.exists())
            return QDir::cleanPath(self.absolutePath() + "/../../" + relative);
    }
    // A null path is left for the existence checks in initTestCase() to report.
    return QString();
}

} // namespace

class TestDialogSpecGenerator : public QObject
{
    Q_OBJECT

private:
    QString m_python;
    QString m_generator;
    QString m_dataDir;

    // The defaults stand for a run that never started or timed out: -1 matches neither the 0 nor
    // the 1 that the tests expect, so such a run fails them without extra handling.
    struct Run
    {
        int exitCode = -1;
        QByteArray errors;
        bool wroteOutput = false;
    };

    // Copies the committed tables into `dir`, replaces `from` by `to` in table `table`, and runs
    // the generator over the copies.
    Run generate(const QString& dir, const QString& table, const QByteArray& from, const QByteArray& to)
    {
        for (const char* name : TableNames) {
            QByteArray data = readFile(m_dataDir + '/' + name + ".tsv");
            // An empty `table` equals none of the names, which is how the tests of the committed
            // tables get plain copies.
            if (table == QLatin1String(name)) {
                // Without this stop, a row renamed in the committed table would leave the copy
                // intact, and the test would then complain about the generator instead of its own
                // outdated text.
                if (!data.contains(from))
                    qFatal("%s.tsv does not hold '%s'", name, from.constData());
                // Replaces every occurrence, so `from` has to be long enough to hit just the row
                // that is meant.
                data.replace(from, to);
            }
            if (!writeFile(dir + '/' + name + ".tsv", data))
                qFatal("cannot write the copy of %s.tsv", name);
        }
        const ChildResult process = runChild(
            ChildProgram::buildMachine(
                m_python, {m_generator, "--intents", dir + "/intents.tsv", "--slots", dir + "/slots.tsv",
                           "--enumerations", dir + "/enumerations.tsv", "--intent-groups", dir + "/intentgroups.tsv",
                           "--dynamic-vocabularies", dir + "/dynamicvocabularies.tsv", "--out-cpp",
                           dir + "/tables.cpp", "--out-h", dir + "/gen.h"}),
            60000);
        Run run;
        if (!process.started || process.timedOut)
            return run;
        // A process that ended without a normal exit keeps -1, so a crash cannot pass for the
        // generator's own exit code 1.
        run.exitCode = process.exited ? process.exitCode : -1;
        run.errors = process.stdErr;
        // One of the two outputs is enough to count. The check relies on `dir` being fresh, as an
        // output from an earlier run would look like one from this run.
        run.wroteOutput = QFile::exists(dir + "/tables.cpp") || QFile::exists(dir + "/gen.h");
        return run;
    }

private slots:
    // Qt Test runs this before the other test functions, and a skip or failure here keeps all of
    // them from running. They can therefore use the three paths without checking them again.
    void initTestCase()
    {
        m_python = QStandardPaths::findExecutable("python3");
        if (m_python.isEmpty())
            QSKIP("python3 is not on the PATH");
        m_generator = sourceTreeFile("src/speech/tools/gendialogspec.py");
        m_dataDir = sourceTreeFile("src/speech/data");
        QVERIFY2(QFile::exists(m_generator), qPrintable(m_generator));
        QVERIFY2(QFile::exists(m_dataDir + "/intents.tsv"), qPrintable(m_dataDir));
    }

    // The baseline for brokenTable(): the unchanged tables must pass with an empty error stream,
    // otherwise a broken copy could fail for a reason that has nothing to do with its replacement.
    void committedTables()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Run run = generate(dir.path(), QString(), QByteArray(), QByteArray());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.errors.isEmpty(), run.errors.constData());
        const QByteArray header = readFile(dir.path() + "/gen.h");
        // Each enumerator's line ends in its reference comment.
        QVERIFY(header.contains("\n    RECOG_SLOT_Main_OffboardServerStatus = 8350, ///< "));
        QVERIFY(header.contains("\n    SpeechEntertainmentSource_CARPLAY = 9, ///< "));
        // The row carries the engine value 105 first and the group's id 12289 second, the same
        // order as the first two columns of intentgroups.tsv.
        QVERIFY(readFile(dir.path() + "/tables.cpp").contains("{105, 12289, \"INTENTGROUP_TOPLEVEL\"}"));
    }

    // The generated intent and intent-group enumerations hold exactly the tables' rows: one
    // enumerator per row, named as the row, valued by its id, each with its reference comment.
    void intentAndGroupEnumerations_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("enumeration");
        // The name stands one column after the id. Intents have the id in column 0, while intent
        // groups have the engine value there and the id in column 1.
        QTest::addColumn<int>("idColumn");
        QTest::addColumn<int>("rows");
        QTest::newRow("intents") << "intents" << QByteArray("NluIntent") << 0 << 375;
        QTest::newRow("intent groups") << "intentgroups" << QByteArray("NluIntentGroup") << 1 << 108;
    }

    void intentAndGroupEnumerations()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, enumeration);
        QFETCH(int, idColumn);
        QFETCH(int, rows);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Run run = generate(dir.path(), QString(), QByteArray(), QByteArray());
        QCOMPARE(run.exitCode, 0);
        const QByteArray header = readFile(dir.path() + "/gen.h");
        // The line break before and the brace after make the match exact: a search for NluIntent
        // cannot stop at NluIntentGroup.
        const int begin = header.indexOf("\nenum " + enumeration + " {\n");
        QVERIFY(begin >= 0);
        const int end = header.indexOf("\n};\n", begin);
        QVERIFY(end > begin);
        // The cut begins with a line break, so the split yields an empty piece and the "enum ...
        // {" line first; mid(2) drops both and leaves one piece per enumerator.
        QByteArrayList enumerators = header.mid(begin, end - begin).split('\n').mid(2);

        QByteArrayList expected;
        for (const QByteArray& line : readFile(m_dataDir + '/' + table + ".tsv").split('\n')) {
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QByteArrayList columns = line.split('\t');
            // The row "4493, INTENT_Apps_AppCommand" becomes "    INTENT_Apps_AppCommand = 4493,
            // ///< ". The text after the marker is not predicted, which is why the search below
            // compares beginnings only.
            expected << "    " + columns.at(idColumn + 1) + " = " + columns.at(idColumn) + ", ///< ";
        }
        QCOMPARE(expected.size(), rows);
        // With both counts equal and each expected row using up one enumerator, no surplus
        // enumerator can remain. The order of the enumerators is not checked.
        QCOMPARE(enumerators.size(), rows);
        for (const QByteArray& start : expected) {
            const auto found = std::find_if(enumerators.begin(), enumerators.end(),
                                            [&](const QByteArray& e) { return e.startsWith(start); });
            QVERIFY2(found != enumerators.end(), start.constData());
            QVERIFY2(found->size() > start.size() + 10, found->constData()); // a comment, not a stub
            // Taking the match out keeps one enumerator from serving two equal rows.
            enumerators.erase(found);
        }
    }

    // Each row breaks one rule by a single text replacement. Where the message holds a row number,
    // the replacement must not add or remove lines above that row.
    void brokenTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QByteArray>("message");

        QTest::newRow("intent id repeated")
            << "intents" << QByteArray("4580\tINTENT_Apps_ChooseNewsArticle") << QByteArray("4493\tINTENT_Apps_ChooseNewsArticle")
            << QByteArray("intents.tsv:5: intent id 4493 repeats");
        QTest::newRow("intent name repeated")
            << "intents" << QByteArray("4580\tINTENT_Apps_ChooseNewsArticle") << QByteArray("4580\tINTENT_Apps_AppCommand")
            << QByteArray("intent name INTENT_Apps_AppCommand repeats");
        QTest::newRow("intent id of the slot kind")
            << "intents" << QByteArray("4493\tINTENT_Apps_AppCommand") << QByteArray("8193\tINTENT_Apps_AppCommand")
            << QByteArray("intents.tsv:4: id 8193 is not of kind 1");
        // 0x1195 is a well-formed hexadecimal number (4501), yet it is refused: ids are written in
        // decimal.
        QTest::newRow("intent id not a number")
            << "intents" << QByteArray("4493\tINTENT_Apps_AppCommand") << QByteArray("0x1195\tINTENT_Apps_AppCommand")
            << QByteArray("intents.tsv:4: '0x1195' is not a number");
        QTest::newRow("intent lists an unknown slot")
            << "intents" << QByteArray("INTENT_Apps_AppCommand\t8226, 8240") << QByteArray("INTENT_Apps_AppCommand\t8226, 8205")
            << QByteArray("INTENT_Apps_AppCommand lists slot 8205, which is not in");
        QTest::newRow("intent lists a slot twice")
            << "intents" << QByteArray("INTENT_Apps_AppCommand\t8226, 8240") << QByteArray("INTENT_Apps_AppCommand\t8226, 8226")
            << QByteArray("INTENT_Apps_AppCommand lists a slot twice");
        // The line break stays in the replacement; without it the next row would join this one and
        // the column count would be a different one.
        QTest::newRow("truncated row")
            << "intents" << QByteArray("INTENT_Apps_AppCommand\t8226, 8240, 8350\n") << QByteArray("INTENT_Apps_AppCommand\n")
            << QByteArray("intents.tsv:4: expected 3 tab-separated columns, found 2");
        // The whole row goes, line break included, so 375 intents become 374 and no empty line is
        // left.
        QTest::newRow("intent removed")
            << "intents" << QByteArray("4316\tINTENT_Apps_StartApp\t8226, 8227, 8350\n") << QByteArray()
            << QByteArray("374 intents, expected 375");
        QTest::newRow("number compiled in elsewhere")
            << "intents" << QByteArray("4316\tINTENT_Apps_StartApp\t") << QByteArray("4316\tINTENT_Apps_LaunchApp\t")
            << QByteArray("intent 4316 must be INTENT_Apps_StartApp");

        QTest::newRow("slot of an unknown enumeration")
            << "slots" << QByteArray("\tENUM_SpeechMessageZOKFilter\n") << QByteArray("\tENUM_SpeechMessageZOKFilters\n")
            << QByteArray("type ENUM_SpeechMessageZOKFilters is neither one of");
        // Adds a row instead of changing one, since the fault to provoke is a slot that no intent
        // mentions.
        QTest::newRow("slot listed by no intent")
            << "slots" << QByteArray("8227\tRECOG_SLOT_Apps_AppName\tSDT_String\n")
            << QByteArray("8227\tRECOG_SLOT_Apps_AppName\tSDT_String\n8437\tRECOG_SLOT_Apps_Unused\tSDT_String\n")
            << QByteArray("slot RECOG_SLOT_Apps_Unused is listed by no intent");

        // The value 2 stays in sequence, so ownership of the member name is the one rule broken.
        QTest::newRow("member in two types")
            << "enumerations" << QByteArray("ENUM_SpeechAddresstype\t2\tSpeechAddresstype_Home")
            << QByteArray("ENUM_SpeechAddresstype\t2\tSpeechMessageZOKFilter_All")
            << QByteArray("member SpeechMessageZOKFilter_All belongs to ENUM_SpeechMessageZOKFilter already");
        QTest::newRow("member value out of order")
            << "enumerations" << QByteArray("ENUM_SpeechAddresstype\t2\t") << QByteArray("ENUM_SpeechAddresstype\t3\t")
            << QByteArray("SpeechAddresstype_Home: value 3, expected 2");
        QTest::newRow("first member not NotSet")
            << "enumerations" << QByteArray("ENUM_SpeechAddresstype\t0\tSpeechAddresstype_NotSet")
            << QByteArray("ENUM_SpeechAddresstype\t0\tSpeechAddresstype_None")
            << QByteArray("the first member of ENUM_SpeechAddresstype must end in _NotSet");
        // The added row sits inside the rows of ENUM_SpeechAddresstype and so splits off a member
        // of the other type.
        QTest::newRow("members of a type apart")
            << "enumerations" << QByteArray("ENUM_SpeechAddresstype\t0\tSpeechAddresstype_NotSet\n")
            << QByteArray("ENUM_SpeechAddresstype\t0\tSpeechAddresstype_NotSet\nENUM_SpeechMessageZOKFilter\t5\tSpeechMessageZOKFilter_Other\n")
            << QByteArray("the members of ENUM_SpeechMessageZOKFilter must stand together");

        QTest::newRow("engine value skipped")
            << "intentgroups" << QByteArray("1\t12409\t") << QByteArray("2\t12409\t")
            << QByteArray("intentgroups.tsv:4: engine value 2, expected 1");

        QTest::newRow("dynamic vocabulary of an unknown group")
            << "dynamicvocabularies" << QByteArray("1\t12348\n") << QByteArray("1\t12347\n")
            << QByteArray("dynamicvocabularies.tsv:4: type 1 lists intent group 12347, which is not in");
    }

    void brokenTable()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Run run = generate(dir.path(), table, from, to);
        QCOMPARE(run.exitCode, 1);
        // An uncaught Python exception also ends with exit code 1, so the prefix is what shows
        // that the generator itself refused the table.
        QVERIFY2(run.errors.startsWith("gendialogspec: "), run.errors.constData());
        QVERIFY2(run.errors.contains(message), run.errors.constData());
        QVERIFY(!run.wroteOutput);
    }
};

// The guiless main still creates a QCoreApplication, which sourceTreeFile() needs for
// applicationDirPath().
QTEST_GUILESS_MAIN(TestDialogSpecGenerator)
#include "tst_dialogspec_generator.moc"
