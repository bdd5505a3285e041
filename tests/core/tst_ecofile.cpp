#include "core/parsers/ecofile.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <sys/stat.h>

class TestEcoFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_counter = 0;

    QString writeFile(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("table%1.eco").arg(++m_counter));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(content);
        return path;
    }

    static QStringList valuesInColumnOrder(const EcoFile& eco, const EcoFile::Row& row)
    {
        QStringList values;
        for (const QString& column : eco.header().columns())
            values << row[column];
        return values;
    }

private slots:
    // Nothing that is not a readable regular file within the limit is read, and nothing blocks.
    void unreadableFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("named pipe") << QStringLiteral("fifo");
        QTest::newRow("over the limit") << QStringLiteral("large");
    }

    void unreadableFile()
    {
        QFETCH(QString, kind);
        const QString path = m_dir.filePath(QStringLiteral("unreadable-") + kind + QStringLiteral(".eco"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("large")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(EcoFile::MaxFileSize + 1));
        }
        EcoFile eco;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot read")));
        QVERIFY(!eco.parse(path));
        QCOMPARE(eco.header().separator(), ';');
        QVERIFY(eco.header().version().isEmpty());
        QVERIFY(eco.header().columns().isEmpty());
        QVERIFY(eco.rows().isEmpty());
    }

    void headerLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<char>("separator");
        QTest::addColumn<QStringList>("columns");

        QTest::newRow("eco line") << QByteArray("#ECO V1.2 UTF-8;\n")
                                  << "V1.2" << "UTF-8" << ';' << QStringList();
        QTest::newRow("eco line without semicolon") << QByteArray("  #ECO V1.3 UTF-8  \r\n")
                                                    << "V1.3" << "UTF-8" << ';' << QStringList();
        QTest::newRow("eco version only") << QByteArray("#ECO V1.2\n")
                                          << "" << "" << ';' << QStringList();
        QTest::newRow("eco two spaces") << QByteArray("#ECO  V1.2 UTF-8;\n")
                                        << "" << "" << ';' << QStringList();
        QTest::newRow("eco scheme ignored") << QByteArray("#ECOScheme A B\n#EDB x\n#Format(a)\n")
                                            << "" << "" << ';' << QStringList();
        QTest::newRow("separator comma") << QByteArray("#Separator 2C\n")
                                         << "" << "" << ',' << QStringList();
        QTest::newRow("separator tab") << QByteArray("#Separator 09\n")
                                       << "" << "" << '\t' << QStringList();
        QTest::newRow("separator not hex") << QByteArray("#Separator xy\n")
                                           << "" << "" << ';' << QStringList();
        QTest::newRow("separator three parts") << QByteArray("#Separator 2C 3B\n")
                                               << "" << "" << ';' << QStringList();
        QTest::newRow("columns") << QByteArray("#Column1 Entry_ID\n#Column2 Name\n")
                                 << "" << "" << ';' << QStringList{"Entry_ID", "Name"};
        QTest::newRow("column name with space") << QByteArray("#Column1 First Name\n#Column2 B\n")
                                                << "" << "" << ';' << QStringList{"B"};
    }

    void headerLines()
    {
        QFETCH(QByteArray, content);
        EcoFile eco;
        QVERIFY(eco.parse(writeFile(content)));
        QTEST(eco.header().version(), "version");
        QTEST(eco.header().encoding(), "encoding");
        QTEST(eco.header().separator(), "separator");
        QTEST(eco.header().columns(), "columns");
        QVERIFY(eco.rows().isEmpty());
    }

    void dataLines_data()
    {
        QTest::addColumn<QByteArray>("separatorLine");
        QTest::addColumn<int>("columnCount");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QStringList>("values");

        const QByteArray none;
        QTest::newRow("quoted separator") << none << 3 << QByteArray("a;12;\"x;y\"") << true
                                          << QStringList{"a", "12", "x;y"};
        QTest::newRow("empty field") << none << 3 << QByteArray("a;;c") << true
                                     << QStringList{"a", "", "c"};
        QTest::newRow("trailing separator") << none << 3 << QByteArray("a;b;") << true
                                            << QStringList{"a", "b", ""};
        QTest::newRow("trailing separator one too many") << none << 2 << QByteArray("a;b;")
                                                         << false << QStringList();
        QTest::newRow("too few fields") << none << 3 << QByteArray("a;b") << false << QStringList();
        QTest::newRow("comma") << QByteArray("#Separator 2C") << 2 << QByteArray("a,b") << true
                               << QStringList{"a", "b"};
        QTest::newRow("semicolon is text with comma separator")
            << QByteArray("#Separator 2C") << 2 << QByteArray("a;x,b") << true
            << QStringList{"a;x", "b"};
        QTest::newRow("one leading space removed") << none << 2 << QByteArray("a; x") << true
                                                   << QStringList{"a", "x"};
        QTest::newRow("second leading space kept") << none << 2 << QByteArray("a;  x") << true
                                                   << QStringList{"a", " x"};
        QTest::newRow("escapes stay") << none << 2 << QByteArray("a;\"ab\\t\"") << true
                                      << QStringList{"a", "ab\\t"};
        QTest::newRow("inner quotes stay") << none << 2 << QByteArray("\"x\"y\"z\";b") << true
                                           << QStringList{"x\"y\"z", "b"};
        QTest::newRow("unterminated quote") << none << 2 << QByteArray("a;\"bc") << false
                                            << QStringList();
        QTest::newRow("non-ascii utf-8")
            << none << 3 << QByteArray("M\xc3\xbcller;Stra\xc3\x9f" "e;\xe5\x8c\x97\xe4\xba\xac")
            << true
            << QStringList{QStringLiteral("M\u00fcller"), QStringLiteral("Stra\u00dfe"),
                           QStringLiteral("\u5317\u4eac")};
        QTest::newRow("only quotes") << none << 0 << QByteArray("\"") << false << QStringList();
        // Separators that are special inside a character class still separate.
        QTest::newRow("bracket") << QByteArray("#Separator 5D") << 2 << QByteArray("a]b") << true
                                 << QStringList{"a", "b"};
        QTest::newRow("caret") << QByteArray("#Separator 5E") << 2 << QByteArray("a^b") << true
                               << QStringList{"a", "b"};
        QTest::newRow("backslash") << QByteArray("#Separator 5C") << 2 << QByteArray("a\\b")
                                   << true << QStringList{"a", "b"};
        QTest::newRow("dash") << QByteArray("#Separator 2D") << 3 << QByteArray("a-b-") << true
                              << QStringList{"a", "b", ""};
    }

    void dataLines()
    {
        QFETCH(QByteArray, separatorLine);
        QFETCH(int, columnCount);
        QFETCH(QByteArray, line);
        QFETCH(bool, kept);

        QByteArray content = "#ECO V1.2 UTF-8;\n" + separatorLine + "\n";
        for (int i = 0; i < columnCount; ++i)
            content += "#Column" + QByteArray::number(i + 1) + " c" + QByteArray::number(i) + "\n";
        content += line + "\n";

        EcoFile eco;
        QVERIFY(eco.parse(writeFile(content)));
        QCOMPARE(eco.header().columns().size(), columnCount);
        if (!kept) {
            QVERIFY(eco.rows().isEmpty());
            return;
        }
        QCOMPARE(eco.rows().size(), 1);
        QCOMPARE(eco.rows().first().entryId(), quint16(1));
        QTEST(valuesInColumnOrder(eco, eco.rows().first()), "values");
    }

    // Each separator of a run starts a field of its own, so a run at the end gives two empty ones.
    void separatorRunsGiveEmptyFields()
    {
        EcoFile eco;
        QVERIFY(eco.parse(writeFile("#Column1 a\n#Column2 b\n#Column3 c\n#Column4 d\nx;y;;\n")));
        QCOMPARE(eco.rows().size(), 1);
        QCOMPARE(valuesInColumnOrder(eco, eco.rows().first()), (QStringList{"x", "y", "", ""}));
    }

    void decodesUtf8WhateverTheLocale()
    {
        QTextCodec* previous = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
        EcoFile eco;
        const bool parsed = eco.parse(writeFile("#Column1 name\n\xc3\x89mile Zola\n"));
        QTextCodec::setCodecForLocale(previous);
        QVERIFY(parsed);
        QCOMPARE(eco.rows().size(), 1);
        QCOMPARE(eco.rows().first()[QStringLiteral("name")], QStringLiteral("\u00c9mile Zola"));
    }

    void entryIdsCountKeptRowsOnly()
    {
        EcoFile eco;
        QVERIFY(eco.parse(writeFile("#Column1 a\n#Column2 b\n"
                                    "1;one\n"
                                    "broken\n"
                                    "\n"
                                    "2;two\r\n"
                                    "#Column3 c\n"
                                    "3;three\n"            // now one field short
                                    "4;four;x\n")));
        QCOMPARE(eco.rows().size(), 3);
        QCOMPARE(eco.rows().at(0).entryId(), quint16(1));
        QCOMPARE(eco.rows().at(1).entryId(), quint16(2));
        QCOMPARE(eco.rows().at(1)[QStringLiteral("b")], QStringLiteral("two"));
        QCOMPARE(eco.rows().at(2).entryId(), quint16(3));
        QCOMPARE(eco.rows().at(2)[QStringLiteral("c")], QStringLiteral("x"));
    }

    // Whatever the order of the column names, each value lands under its own column, and of a
    // name given twice the later field wins.
    void valuesByColumnName_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");

        QTest::newRow("duplicate") << QByteArray("#Column1 a\n#Column2 a\nfirst;second\n")
                                   << QStringList{"a"} << QStringList{"second"};
        QTest::newRow("descending") << QByteArray("#Column1 c\n#Column2 b\n#Column3 a\n1;2;3\n")
                                    << QStringList{"a", "b", "c"} << QStringList{"3", "2", "1"};
        QTest::newRow("mixed, duplicate apart")
            << QByteArray("#Column1 b\n#Column2 a\n#Column3 c\n#Column4 a\n#Column5 B\n1;2;3;4;5\n")
            << QStringList{"B", "a", "b", "c"} << QStringList{"5", "4", "1", "3"};
    }

    void valuesByColumnName()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);

        EcoFile eco;
        QVERIFY(eco.parse(writeFile(content)));
        QCOMPARE(eco.rows().size(), 1);
        const EcoFile::Row& row = eco.rows().first();
        QCOMPARE(row.values().keys(), names);
        QCOMPARE(row.values().values(), values);
    }

    void secondParseAppends()
    {
        EcoFile eco;
        QVERIFY(eco.parse(writeFile("#Column1 a\nx\n")));
        QVERIFY(eco.parse(writeFile("y;z\n#Column2 b\ny;z\n")));
        QCOMPARE(eco.header().columns(), (QStringList{"a", "b"}));
        QCOMPARE(eco.rows().size(), 2);
        QCOMPARE(eco.rows().at(1).entryId(), quint16(2));
        QCOMPARE(eco.rows().at(1)[QStringLiteral("b")], QStringLiteral("z"));

        // A missing file leaves what was read untouched.
        QVERIFY(!eco.parse(m_dir.filePath(QStringLiteral("absent.eco"))));
        QCOMPARE(eco.rows().size(), 2);
    }

    void rowAccess()
    {
        EcoFile eco;
        QVERIFY(eco.parse(writeFile("#Column1 a\nx\n")));
        EcoFile::Row row = eco.rows().first();
        const EcoFile::Row& constRow = row;
        QCOMPARE(constRow[QStringLiteral("missing")], QString());
        QCOMPARE(row.length(), 1);
        row[QStringLiteral("missing")];
        QCOMPARE(row.length(), 2);
        row[QStringLiteral("a")] = QStringLiteral("changed");
        QCOMPARE(constRow[QStringLiteral("a")], QStringLiteral("changed"));
        QCOMPARE(eco.rows().first()[QStringLiteral("a")], QStringLiteral("x"));
    }
};

QTEST_GUILESS_MAIN(TestEcoFile)
#include "tst_ecofile.moc"
