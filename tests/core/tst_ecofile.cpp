/*
 * Parses small ECO text tables and compares the header, rows and values that come out with what
 * the text should give. Most cases build the content as bytes, store it through writeFile() in one
 * shared temporary folder, hand the path to EcoFile::parse() and read the result through header()
 * and rows(). The encoding cases first turn text into UTF-8, UTF-16 or UTF-32 bytes, so the same
 * checks run on different byte layouts. One case runs the parser in a child process, because it
 * needs another locale than the test's own. The last cases work on the rows themselves: copies,
 * insertion, and the map that values() returns.
 */
#include "core/parsers/ecofile.h"
#include "childprocess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>

// Parses the file named first and prints its first row's "name" as UTF-8 hex digits.
KOV_CHILD_SCENARIO(printFirstName, ChildExit::Immediately)
{
    // Exit code 1 stands for a missing argument, a failed parse and a table without rows alike;
    // the parent takes anything but 0 as failure.
    EcoFile eco;
    if (arguments.isEmpty() || !eco.parse(arguments.first()) || eco.rows().isEmpty())
        return 1;
    // Hex digits are plain ASCII, so the child's locale cannot alter the name on its way to the
    // parent.
    std::printf("%s\n", eco.rows().first()[QStringLiteral("name")].toUtf8().toHex().constData());
    // Flushed by hand: output still in the stdio buffer would be lost if the process ended without
    // the C library's normal cleanup.
    std::fflush(stdout);
    return 0;
}

// Qt Test runs a slot once for each row that its partner ending in _data adds. The cases share the
// folder but no parser: each makes its own EcoFile, because a second parse adds to what the first
// one read.
class TestEcoFile : public QObject
{
    Q_OBJECT

private:
    // Removed with its content when the test object is destroyed, so no case has to delete its
    // files.
    QTemporaryDir m_dir;
    // Raised before use, so the files are table1.eco, table2.eco and so on, and a case that writes
    // two files does not overwrite its first.
    int m_counter = 0;

    // Returns the path of a new file that holds exactly these bytes, or an empty path when it
    // cannot be created. The QFile closes as the function returns, so the content is written out
    // before a caller parses it.
    QString writeFile(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("table%1.eco").arg(++m_counter));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(content);
        return path;
    }

    // Follows the header's columns and not the row's map, which is sorted by name: with columns d
    // and b and the line "1;2" this gives 1, 2, while the map gives 2, 1. A column name listed
    // twice gives its value twice.
    static QStringList valuesInColumnOrder(const EcoFile& eco, const EcoFile::Row& row)
    {
        QStringList values;
        for (const QString& column : eco.header().columns())
            values << row[column];
        return values;
    }

    // The text in one of the encodings the reader takes, its byte order mark first where it has one.
    static QByteArray encoded(const QString& text, const QString& encoding)
    {
        if (encoding == QLatin1String("UTF-8"))
            return text.toUtf8();
        if (encoding == QLatin1String("UTF-8 with mark"))
            return "\xef\xbb\xbf" + text.toUtf8();
        // Names that reach this point are UTF-16 or UTF-32 with LE or BE at the end; whatever does
        // not start with UTF-16 is written in four-byte units.
        const int unit = encoding.startsWith(QLatin1String("UTF-16")) ? 2 : 4;
        const bool bigEndian = encoding.endsWith(QLatin1String("BE"));
        QList<uint> codes;
        // The mark passes through the same loop as the text, so its bytes get the right order by
        // themselves: FF FE for UTF-16LE, FE FF for UTF-16BE.
        codes << 0xFEFF; // the byte order mark
        if (unit == 2) {
            // A QChar is already a UTF-16 unit, so a character above U+FFFF arrives here as its
            // two surrogates; U+1F60D gives D83D and DE0D.
            for (const QChar c : text)
                codes << c.unicode();
        } else {
            // UTF-32 needs whole code points, so surrogate pairs are joined first.
            for (const uint code : text.toUcs4())
                codes << code;
        }
        QByteArray bytes;
        for (const uint code : codes) {
            // Picks the bytes from the lowest up, or from the highest down for big endian. U+010D
            // in two bytes gives 0D 01 with shifts 0 and 8, or 01 0D with shifts 8 and 0.
            for (int i = 0; i < unit; ++i)
                bytes += char((code >> (8 * (bigEndian ? unit - 1 - i : i))) & 0xFF);
        }
        return bytes;
    }

private slots:
    // Nothing that is not a readable regular file within the limit is read, and nothing blocks.
    void unreadableFile_data()
    {
        QTest::addColumn<QString>("kind");
        // Nothing is created for this kind, so the path simply does not exist.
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
            // Opening a pipe for reading normally waits until someone opens it for writing. Nobody
            // does here, so a parser that opened it that way would hang the test instead of
            // failing it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("large")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One byte more than the limit is the smallest size that must be refused; resize()
            // sets it without the test having to write the content.
            QVERIFY(file.resize(EcoFile::MaxFileSize + 1));
        }
        EcoFile eco;
        // Has to come before parse(). It also demands the warning: Qt Test fails the case if no
        // matching message arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot read")));
        QVERIFY(!eco.parse(path));
        // A refused file leaves the header as a new EcoFile has it, with the semicolon as
        // separator and nothing else set.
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

        // The semicolon that ends the line is not part of the encoding's name.
        QTest::newRow("eco line") << QByteArray("#ECO V1.2 UTF-8;\n")
                                  << "V1.2" << "UTF-8" << ';' << QStringList();
        // Spaces around the line and the carriage return before the line feed do not count either.
        QTest::newRow("eco line without semicolon") << QByteArray("  #ECO V1.3 UTF-8  \r\n")
                                                    << "V1.3" << "UTF-8" << ';' << QStringList();
        // The line counts as a whole or not at all: without an encoding, the version is not taken
        // either.
        QTest::newRow("eco version only") << QByteArray("#ECO V1.2\n")
                                          << "" << "" << ';' << QStringList();
        // A second space between the parts is enough to make the line not count.
        QTest::newRow("eco two spaces") << QByteArray("#ECO  V1.2 UTF-8;\n")
                                        << "" << "" << ';' << QStringList();
        // Starting with #ECO is not enough to be an ECO line, and lines with other words after the
        // # set nothing and give no row.
        QTest::newRow("eco scheme ignored") << QByteArray("#ECOScheme A B\n#EDB x\n#Format(a)\n")
                                            << "" << "" << ';' << QStringList();
        // The separator is given as a hexadecimal code: 2C is the comma, 09 in the next row the
        // tab.
        QTest::newRow("separator comma") << QByteArray("#Separator 2C\n")
                                         << "" << "" << ',' << QStringList();
        QTest::newRow("separator tab") << QByteArray("#Separator 09\n")
                                       << "" << "" << '\t' << QStringList();
        // A separator line that cannot be read, here or with a part too many below, leaves the
        // semicolon in force.
        QTest::newRow("separator not hex") << QByteArray("#Separator xy\n")
                                           << "" << "" << ';' << QStringList();
        QTest::newRow("separator three parts") << QByteArray("#Separator 2C 3B\n")
                                               << "" << "" << ';' << QStringList();
        QTest::newRow("columns") << QByteArray("#Column1 Entry_ID\n#Column2 Name\n")
                                 << "" << "" << ';' << QStringList{"Entry_ID", "Name"};
        // The line is dropped rather than cut down to "First", so B becomes the first column
        // although its line says Column2.
        QTest::newRow("column name with space") << QByteArray("#Column1 First Name\n#Column2 B\n")
                                                << "" << "" << ';' << QStringList{"B"};
    }

    void headerLines()
    {
        QFETCH(QByteArray, content);
        EcoFile eco;
        // A file with header lines alone is a successful parse; the empty row list is checked
        // separately.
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
        // A separator at the end opens one more, empty field: "a;b;" has three fields. It fits
        // three columns here and is dropped in the next row, which has two.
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
        // One space after the separator belongs to the layout and goes; a second one, as in the
        // next row, is part of the value.
        QTest::newRow("one leading space removed") << none << 2 << QByteArray("a; x") << true
                                                   << QStringList{"a", "x"};
        QTest::newRow("second leading space kept") << none << 2 << QByteArray("a;  x") << true
                                                   << QStringList{"a", " x"};
        // The value keeps the backslash and the letter t as two characters; no tab is made of
        // them.
        QTest::newRow("escapes stay") << none << 2 << QByteArray("a;\"ab\\t\"") << true
                                      << QStringList{"a", "ab\\t"};
        // The outer pair of quotes goes, while the ones between stay in the value.
        QTest::newRow("inner quotes stay") << none << 2 << QByteArray("\"x\"y\"z\";b") << true
                                           << QStringList{"x\"y\"z", "b"};
        QTest::newRow("unterminated quote") << none << 2 << QByteArray("a;\"bc") << false
                                            << QStringList();
        // The literal is split before the e because a hex escape takes every hex digit that
        // follows, and would read \x9fe as one number.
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

        // With no separator line this leaves a blank line in the header, which must give no row.
        QByteArray content = "#ECO V1.2 UTF-8;\n" + separatorLine + "\n";
        // Numbers count from 1 and names from 0: two columns give "#Column1 c0" and "#Column2 c1".
        for (int i = 0; i < columnCount; ++i)
            content += "#Column" + QByteArray::number(i + 1) + " c" + QByteArray::number(i) + "\n";
        content += line + "\n";

        EcoFile eco;
        QVERIFY(eco.parse(writeFile(content)));
        QCOMPARE(eco.header().columns().size(), columnCount);
        // A line that does not fit is skipped without making the parse fail, so true with no rows
        // is the expected result.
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
        // Three separators make four fields, which fit the four columns. Were the run taken as one
        // separator, there would be three fields and the row would be dropped.
        QVERIFY(eco.parse(writeFile("#Column1 a\n#Column2 b\n#Column3 c\n#Column4 d\nx;y;;\n")));
        QCOMPARE(eco.rows().size(), 1);
        QCOMPARE(valuesInColumnOrder(eco, eco.rows().first()), (QStringList{"x", "y", "", ""}));
    }

    // In a process whose locale is not UTF-8 (where Qt 5 took local 8-bit text as Latin-1).
    void decodesUtf8WhateverTheLocale()
    {
        const QString path = writeFile("#Column1 name\n\xc3\x89mile Zola\n");
        // A process takes its locale from its environment when it starts, so a child gets the C
        // locale without disturbing the other cases. LC_ALL outranks LANG and the other LC_
        // variables.
        const ChildResult r = runChild(ChildProgram::scenario(printFirstName, {path})
                                           .setEnvironment(QStringLiteral("LC_ALL"), QStringLiteral("C"))
                                           .setEnvironment(QStringLiteral("LANG"), QStringLiteral("C")));
        QVERIFY2(r.exited && r.exitCode == 0, r.stdErr.constData());
        QCOMPARE(QString::fromUtf8(QByteArray::fromHex(r.stdOut.trimmed())),
                 QStringLiteral("\u00c9mile Zola"));
    }

    // The byte order marks that pick an encoding, and what becomes of bytes that are not text.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");

        const QString e = QStringLiteral("\u00e9");
    const QString bad{QChar(QChar::ReplacementCharacter)};
        const QString face = QStringLiteral("\U0001F600");
        QTest::newRow("utf-8") << QByteArray("a\xc3\xa9") << "a" + e;
        // The literal is split after the mark, because the a would otherwise be read as a further
        // digit of \xbf.
        QTest::newRow("utf-8, mark") << QByteArray("\xef\xbb\xbf" "a\xc3\xa9") << "a" + e;
        QTest::newRow("utf-8, 4 bytes") << QByteArray("a\xf0\x9f\x98\x80") << "a" + face;
        // A sequence cut off by the end of the file vanishes without a replacement character; the
        // same bytes followed by more text, two rows below, give one replacement for each byte.
        QTest::newRow("utf-8, incomplete at the end") << QByteArray("a\xe2\x82") << "a";
        QTest::newRow("utf-8, incomplete 4 bytes at the end") << QByteArray("a\xf0\x9f\x98") << "a";
        QTest::newRow("utf-8, incomplete inside") << QByteArray("a\xe2\x82" "b") << "a" + bad + bad + "b";
        QTest::newRow("utf-8, stray continuation") << QByteArray("a\x80") << "a" + bad;
        // C1 81 would decode to 0x41, the letter A, in two bytes where one is enough. UTF-8
        // forbids that, so both bytes are replaced.
        QTest::newRow("utf-8, overlong") << QByteArray("a\xc1\x81") << "a" + bad + bad;
        // These three bytes would spell U+D800, half of a surrogate pair, which is no character in
        // UTF-8.
        QTest::newRow("utf-8, surrogate") << QByteArray("a\xed\xa0\x80") << "a" + bad + bad + bad;
        // F5 can never begin a sequence, so it counts as a bad byte and is replaced, not dropped
        // as an unfinished one.
        QTest::newRow("utf-8, no lead byte at the end") << QByteArray("a\xf5") << "a" + bad;
        // The length is given because the data holds zero bytes, at which the one-argument
        // constructor would stop.
        QTest::newRow("utf-16le") << QByteArray("\xff\xfe" "a\0\xe9\0", 6) << "a" + e;
        QTest::newRow("utf-16be") << QByteArray("\xfe\xff\0a\0\xe9", 6) << "a" + e;
        // The units are D83D and DE00: 0x3D shifted left by 10, plus 0x200, plus 0x10000 is
        // 0x1F600.
        QTest::newRow("utf-16le, pair") << QByteArray("\xff\xfe" "a\0\x3d\xd8\x00\xde", 8) << "a" + face;
        QTest::newRow("utf-16le, half a unit at the end") << QByteArray("\xff\xfe" "a\0b", 5) << "a";
        QTest::newRow("utf-32le") << QByteArray("\xff\xfe\0\0" "a\0\0\0\x00\xf6\x01\0", 12) << "a" + face;
        QTest::newRow("utf-32be") << QByteArray("\0\0\xfe\xff\0\0\0a\0\0\0\xe9", 12) << "a" + e;
        QTest::newRow("utf-32be, partial unit at the end")
            << QByteArray("\0\0\xfe\xff\0\0\0a\0\0", 10) << QStringLiteral("a");
        // The unit is 0x110000, one past the last code point U+10FFFF, and gives one replacement
        // character for its four bytes.
        QTest::newRow("utf-32le, beyond unicode") << QByteArray("\xff\xfe\0\0\0\0\x11\0", 8) << bad;
        // These bytes could also be a UTF-16LE mark and a zero character; they have to be taken as
        // the UTF-32LE mark, which leaves no text.
        QTest::newRow("only a mark") << QByteArray("\xff\xfe\0\0", 4) << QString();
    }

    void decoding()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        // A header line in the file's own encoding, then one line that is the value.
        QByteArray content;
        const QByteArray header("#Column1 name\n");
        // Tested before UTF-16, since the UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark
        // FF FE.
        const bool utf32 = value.startsWith(QByteArray("\xff\xfe\0\0", 4))
                           || value.startsWith(QByteArray("\0\0\xfe\xff", 4));
        const bool utf16 = !utf32 && (value.startsWith("\xff\xfe") || value.startsWith("\xfe\xff"));
        if (utf16 || utf32) {
            const int unit = utf32 ? 4 : 2;
            // The mark's last byte tells the order: FE FF and 00 00 FE FF end in FF and are big
            // endian, FF FE and FF FE 00 00 do not.
            const bool bigEndian = uchar(value.at(unit - 1)) == 0xFF;
            content = value.left(unit);
            for (const char c : header) {
                // The header is ASCII, so one byte padded with zeros is a whole unit: # is 23 00
                // in UTF-16LE and 00 23 in UTF-16BE.
                QByteArray code(unit, '\0');
                code[bigEndian ? unit - 1 : 0] = c;
                content += code;
            }
            // No line end follows the value, so a sequence cut short really stands at the end of
            // the file.
            content += value.mid(unit);
        } else {
            const bool marked = value.startsWith("\xef\xbb\xbf");
            content = (marked ? QByteArray("\xef\xbb\xbf") : QByteArray()) + header
                      + value.mid(marked ? 3 : 0);
        }
        EcoFile eco;
        QVERIFY(eco.parse(writeFile(content)));
        // With no value the file ends after its header line, and no row may appear.
        if (expected.isEmpty()) {
            QVERIFY(eco.rows().isEmpty());
            return;
        }
        QCOMPARE(eco.rows().size(), 1);
        QCOMPARE(eco.rows().first()[QStringLiteral("name")], expected);
    }

    // A table reads alike in every encoding the reader takes, with either line end, whatever bytes
    // the codes of its characters hold: each character in the table but the last holds a byte
    // 0x0D (a carriage return) or 0x0A (a line feed) in UTF-16 or UTF-32.
    void sameTableInEveryEncoding_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("lineEnd");
        const char* const encodings[] = {"UTF-8", "UTF-8 with mark", "UTF-16LE", "UTF-16BE",
                                         "UTF-32LE", "UTF-32BE"};
        for (const char* encoding : encodings) {
            QTest::addRow("%s, LF", encoding) << QString::fromLatin1(encoding) << QStringLiteral("\n");
            QTest::addRow("%s, CRLF", encoding) << QString::fromLatin1(encoding) << QStringLiteral("\r\n");
        }
    }

    void sameTableInEveryEncoding()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, lineEnd);

        const QStringList columns{QStringLiteral("id"), QStringLiteral("po\u010det"), QStringLiteral("name")};
        // A reader that searched the raw bytes for line ends would cut these rows apart: U+4E0D is
        // stored as 0D 4E in UTF-16LE, and U+0A0A as two line feed bytes.
        const QList<QStringList> rows{
            {QStringLiteral("1"), QStringLiteral("\u010d"), QStringLiteral("c with caron")},
            {QStringLiteral("2"), QStringLiteral("\u4e0d"), QStringLiteral("cjk")},
            {QStringLiteral("3"), QStringLiteral("a\u200db"), QStringLiteral("zero-width joiner")},
            {QStringLiteral("4"), QStringLiteral("\u040d"), QStringLiteral("cyrillic i with grave")},
            {QStringLiteral("5"), QStringLiteral("\U0001f60d"), QStringLiteral("smiling face")},
            {QStringLiteral("6"), QStringLiteral("\u010a\u0a0a"), QStringLiteral("line feed bytes")},
            {QStringLiteral("7"), QStringLiteral("\u00e9 x"), QStringLiteral("plain text after them")},
        };
        // The line names UTF-8 in each of the encodings, so the byte order mark has to decide how
        // the file is read, and encoding() merely repeats what the line says.
        QString text = QStringLiteral("#ECO V1.2 UTF-8;") + lineEnd;
        for (int i = 0; i < columns.size(); ++i)
            text += QStringLiteral("#Column%1 %2").arg(i + 1).arg(columns.at(i)) + lineEnd;
        for (const QStringList& row : rows)
            text += row.at(0) + QStringLiteral(";\"") + row.at(1) + QStringLiteral("\";\"") + row.at(2)
                    + QStringLiteral("\"") + lineEnd;

        EcoFile eco;
        QVERIFY(eco.parse(writeFile(encoded(text, encoding))));
        QCOMPARE(eco.header().version(), QStringLiteral("V1.2"));
        QCOMPARE(eco.header().encoding(), QStringLiteral("UTF-8"));
        QCOMPARE(eco.header().columns(), columns);
        QList<QStringList> read;
        for (const EcoFile::Row& row : eco.rows())
            read << valuesInColumnOrder(eco, row);
        QCOMPARE(read, rows);
        QCOMPARE(eco.rows().last().entryId(), quint16(rows.size()));
    }

    // Only the first mark is taken as one: a second is text, so the line is no header line.
    void secondMarkIsText_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("utf-8") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf#Column1 a\n");
        QByteArray utf16le("\xff\xfe\xff\xfe");
        // Each ASCII character followed by a zero byte is a UTF-16LE unit; the two marks before
        // them hold no zero byte, so they need no explicit length.
        for (const char c : QByteArray("#Column1 a\n"))
            utf16le += QByteArray(1, c) + '\0';
        QTest::newRow("utf-16le") << utf16le;
    }

    void secondMarkIsText()
    {
        QFETCH(QByteArray, content);
        EcoFile eco;
        QVERIFY(eco.parse(writeFile(content)));
        QVERIFY(eco.header().columns().isEmpty());
        EcoFile oneMark;
        // The same bytes with one mark fewer, three bytes in UTF-8 and two in UTF-16, do give the
        // column. This shows that the second mark alone spoils the line above.
        QVERIFY(oneMark.parse(writeFile(content.mid(content.startsWith("\xef") ? 3 : 2))));
        QCOMPARE(oneMark.header().columns(), QStringList{QStringLiteral("a")});
    }

    void entryIdsCountKeptRowsOnly()
    {
        EcoFile eco;
        // "broken" and the blank line do not fit two columns and use up no id, so "2;two" gets 2.
        // After the third column "3;three" is one field short, and "4;four;x" gets 3.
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
        // A column declared later is not added to rows already read; this one keeps its two.
        QCOMPARE(eco.rows().at(1).length(), 2);
        QCOMPARE(eco.rows().at(2).entryId(), quint16(3));
        QCOMPARE(eco.rows().at(2)[QStringLiteral("c")], QStringLiteral("x"));
        QCOMPARE(eco.rows().at(2).length(), 3);
    }

    // Whatever the order of the column names, each value lands under its own column, and of a
    // name given twice the later field wins.
    void valuesByColumnName_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");

        // Both fields go to the one name a, so the row holds a single value, the second.
        QTest::newRow("duplicate") << QByteArray("#Column1 a\n#Column2 a\nfirst;second\n")
                                   << QStringList{"a"} << QStringList{"second"};
        QTest::newRow("descending") << QByteArray("#Column1 c\n#Column2 b\n#Column3 a\n1;2;3\n")
                                    << QStringList{"a", "b", "c"} << QStringList{"3", "2", "1"};
        // The fields are b=1, a=2, c=3, a=4 and B=5. The later a wins with 4, and B comes first
        // because capitals sort before small letters.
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
        // The column of the first file still holds, so the first "y;z" has two fields for one
        // column and is dropped. After b is declared the same line fits, and its id continues the
        // first file's count.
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
        // A copy, which the changes below may alter without touching the table's own row.
        EcoFile::Row row = eco.rows().first();
        const EcoFile::Row& constRow = row;
        QCOMPARE(constRow[QStringLiteral("missing")], QString());
        QCOMPARE(row.length(), 1);
        // Asking a row that is not const for an unknown name inserts it with an empty value, hence
        // the length of 2; the const lookup above left it at 1.
        row[QStringLiteral("missing")];
        QCOMPARE(row.length(), 2);
        row[QStringLiteral("a")] = QStringLiteral("changed");
        QCOMPARE(constRow[QStringLiteral("a")], QStringLiteral("changed"));
        QCOMPARE(eco.rows().first()[QStringLiteral("a")], QStringLiteral("x"));
    }

    // A large table, with lines longer than whole stretches of others, reads row by row as a
    // small one does, and its rows keep their values when the table is gone.
    void largeTableRowsOutliveTheTable_data()
    {
        QTest::addColumn<QString>("lineEnd");
        QTest::addColumn<int>("longEvery");
        QTest::newRow("LF") << QStringLiteral("\n") << 0;
        QTest::newRow("CRLF") << QStringLiteral("\r\n") << 0;
        QTest::newRow("LF, long lines") << QStringLiteral("\n") << 97;
        QTest::newRow("CRLF, long lines") << QStringLiteral("\r\n") << 89;
    }

    void largeTableRowsOutliveTheTable()
    {
        QFETCH(QString, lineEnd);
        QFETCH(int, longEvery);

        // Entry ids are compared as quint16, so the row count has to stay within 65535.
        constexpr int Rows = 3000;
        QList<QStringList> expected;
        QString text = QStringLiteral("#Column1 id") + lineEnd + QStringLiteral("#Column2 name") + lineEnd;
        for (int i = 0; i < Rows; ++i) {
            QString name = QStringLiteral("Stra\u00dfe \u4e0d\U0001f60d %1").arg(i);
            // The test for zero comes first because a remainder by zero is undefined. A long name
            // adds at least 20000 characters of two UTF-8 bytes each, more than 40000 bytes on one
            // line.
            if (longEvery && i % longEvery == 0)
                name += QString(20000 + i, QChar(0x010d));
            expected << QStringList{QString::number(i), name};
            text += QString::number(i) + QStringLiteral(";\"") + name + QStringLiteral("\"") + lineEnd;
            // One field for two columns, so the line is dropped. This happens from i = 0 on, and
            // the ids must still run without gaps as i + 1.
            if (i % 7 == 0)
                text += QStringLiteral("dropped line") + lineEnd;
        }
        const QString path = writeFile(text.toUtf8());

        // Declared outside the block below, so the rows are read after the EcoFile they came from
        // has been destroyed.
        QList<EcoFile::Row> rows;
        {
            EcoFile eco;
            QVERIFY(eco.parse(path));
            rows = eco.rows();
        }
        QCOMPARE(rows.size(), Rows);
        for (int i = 0; i < Rows; ++i) {
            const EcoFile::Row& row = rows.at(i);
            QCOMPARE(row.entryId(), quint16(i + 1));
            QCOMPARE(row[QStringLiteral("id")], expected.at(i).at(0));
            QCOMPARE(row[QStringLiteral("name")], expected.at(i).at(1));
        }
    }

    // values() is one lasting map: a host's loop that asks for it at both ends walks it, in
    // name order, whether the row is the table's own or a copy; later changes show in it.
    void valuesWalkedByReference()
    {
        EcoFile eco;
        QVERIFY(eco.parse(writeFile("#Column1 d\n#Column2 b\n1;2\n")));
        const EcoFile::Row copy(eco.rows().first());
        // Pointers let the loop look at the table's row and the copy themselves; a list of rows
        // would hold further copies.
        for (const EcoFile::Row* row : {&eco.rows().first(), &copy}) {
            QStringList walked;
            for (auto it = row->values().begin(); it != row->values().end(); ++it)
                walked << it.key() + '=' + it.value();
            QCOMPARE(walked, (QStringList{"b=2", "d=1"}));
            // Two calls have to give the same map, or begin() and end() of the loop above would
            // belong to different ones.
            QCOMPARE(&row->values(), &row->values());
        }
        EcoFile::Row row = eco.rows().first();
        // Taken before the changes: the reference must show both the altered b and the added a
        // without another call.
        const QMap<QString, QString>& values = row.values();
        row[QStringLiteral("b")] = QStringLiteral("changed");
        row[QStringLiteral("a")] = QStringLiteral("0");
        QCOMPARE(values, (QMap<QString, QString>{{"a", "0"}, {"b", "changed"}, {"d", "1"}}));
        QCOMPARE(row.length(), 3);
        // The const lookup cannot insert, so it shows that the value read from the file is still
        // there after the insertions.
        QCOMPARE(qAsConst(row)[QStringLiteral("d")], QStringLiteral("1"));
        QCOMPARE(eco.rows().first().values(), (QMap<QString, QString>{{"b", "2"}, {"d", "1"}}));
    }

    // Columns inserted into a row join those it read: each value under its name, the map of all
    // in name order, a value's reference kept while others are inserted.
    void insertedColumnsJoinTheRow()
    {
        EcoFile eco;
        QVERIFY(eco.parse(writeFile("#Column1 d\n#Column2 b\n1;2\n")));
        EcoFile::Row row = eco.rows().first();
        // The reference is held while e is added after this name and a before it; an insertion
        // that moved the stored values would leave it dangling.
        QString& inserted = row[QStringLiteral("c")];
        inserted = QStringLiteral("3");
        row[QStringLiteral("e")] = QStringLiteral("4");
        row[QStringLiteral("a")] = QStringLiteral("0");
        // This column was read from the file, so its value is replaced and the length is 5: b and
        // d from the file, and c, e and a added.
        row[QStringLiteral("d")] = QStringLiteral("changed");
        QCOMPARE(inserted, QStringLiteral("3"));
        QCOMPARE(row.length(), 5);
        const QMap<QString, QString> values = row.values();
        QCOMPARE(values.keys(), (QStringList{"a", "b", "c", "d", "e"}));
        QCOMPARE(values.values(), (QStringList{"0", "2", "3", "changed", "4"}));
        QCOMPARE(eco.rows().first().values(), (QMap<QString, QString>{{"b", "2"}, {"d", "1"}}));

        // A row that belongs to no table has no columns, yet its lookups and its map work as for
        // any other row.
        const EcoFile::Row empty;
        QCOMPARE(empty.length(), 0);
        QVERIFY(empty.values().isEmpty());
        QCOMPARE(empty[QStringLiteral("a")], QString());
        EcoFile::Row fresh;
        fresh[QStringLiteral("x")] = QStringLiteral("y");
        QCOMPARE(fresh.values(), (QMap<QString, QString>{{"x", "y"}}));
    }
};

KOV_TEST_MAIN(TestEcoFile)
#include "tst_ecofile.moc"
