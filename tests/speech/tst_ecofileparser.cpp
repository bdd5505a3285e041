/*
 * Checks the writers of the speech server's vocabulary files byte by byte. Helpers build the
 * expected header and rows independently of the code under test, the writers put their files below
 * a temporary platform root, and the tests read them back and compare them whole. Besides the row
 * formats, the tests cover quoting, id digits, very long lists, several threads at once and writes
 * that fail. init() makes a fresh root for each test function and data row, so no file is carried
 * over; state inside the writers does persist, and some tests write repeatedly to show that it
 * does not leak into later files.
 */
#include "core/radiostation.h"
#include "speech/dialogspec.h"
#include "speech/nuance/nlu/ecofileparser.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "ecowritergolden.h"
#include "filesizelimit.h"
#include "logcapture.h"
#include "tempplatformroot.h"

#include <QtTest>

#include <array>
#include <thread>

namespace {

// The last line gets a line break as well, so rows can be appended to a header directly.
QByteArray lines(const QStringList& list)
{
    return (list.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// Gives 13 header lines, or 14 with the fourth column. radioGenres() counts on the 14.
QStringList pickListLines(const QString& database, bool fourColumns)
{
    QStringList l = {"#ECO V1.2 UTF-8;", "#ECOScheme COP1 V1.6", "#EDBDatabaseID " + database,
                     "#EDBTableUpdateType FullUpdate", "#EDBTableUpdateMode GivenInColumn",
                     "#Column1 EDBTableUpdateMode", "#Column2 Entry_ID", "#Column3 Entry_Ortho"};
    if (fourColumns)
        l << "#Column4 Entry_Pho";
    l << "#Format(Entry_ID) Ident"
      << "#NumIDFormat(Entry_ID) Decimal"
      << "#NumIDBinLength(Entry_ID) 64"
      << "#Format(EDBTableUpdateMode) Ident"
      << "#Values(EDBTableUpdateMode) a";
    return l;
}

// Four headers from one pattern: they differ in the database name and in whether the Entry_Pho
// column is present.
QByteArray pickList3Header() { return lines(pickListLines("72kt_picklist", false)); }
QByteArray pickList4Header() { return lines(pickListLines("72kt_picklist", true)); }
QByteArray menuHeader() { return lines(pickListLines("72kt_Car_ShowCarInfoAndSettings", true)); }
QByteArray correctionHeader() { return lines(pickListLines("MES_CORRECTION", false)); }

QByteArray contactsHeader()
{
    const QStringList l = {"#ECO V1.3 UTF-8;", "#ECOScheme COP1 V1.6", "#EDBDatabaseID CONTACT", "#EDBTableID CONTACTS",
                           "#EDBTableUpdateType FullUpdate", "#EDBTableUpdateMode GivenInColumn",
                           "#EDBTableUpdateID SYNC_TAG_CD", "#Column1 EDBTableUpdateMode", "#Column2 Entry_ID",
                           "#Column3 Firstname_Ortho", "#Column4 Lastname_Ortho", "#Column5 City_Ortho",
                           "#Column6 Relation_Ortho", "#Column7 Domain_Ortho", "#Format(EDBTableUpdateMode) Ident",
                           "#Cardin(EDBTableUpdateMode) 1", "#CardinEDBUpdate(AddEntryMode)(Entry_ID) 1",
                           "#Format(Entry_ID) Ident", "#NumIDFormat(Entry_ID) Decimal", "#NumIDBinLength(Entry_ID) 64",
                           "#Format(Firstname_Ortho) Quoted", "#Format(Lastname_Ortho) Quoted",
                           "#Format(City_Ortho) Quoted", "#Format(Relation_Ortho) Quoted", "#Format(Domain_Ortho) Quoted"};
    // filesInTurnAndInParallel() adds this number to the count of rows, so a header line added
    // here has to be counted there too.
    Q_ASSERT(l.size() == 25);
    return lines(l);
}

QByteArray mediaHeader()
{
    QStringList l = {"#ECO V1.3 UTF-8;", "#ECOScheme COP1 V1.6", "#EDBDatabaseID MEDIA_1", "#EDBTableID MEDIA",
                     "#EDBTableUpdateType FullUpdate", "#EDBTableUpdateMode GivenInColumn",
                     "#EDBTableUpdateID SYNC_TAG_CD", "#Column1 EDBTableUpdateMode", "#Column2 Entry_ID",
                     "#Column3 Artist_ID", "#Column4 Artist_Ortho", "#Column5 Title_ID", "#Column6 Title_Ortho",
                     "#Column7 Album_ID", "#Column8 Album_Ortho", "#Column9 Genre_ID", "#Column10 Genre_Ortho",
                     "#Column11 Composer_ID", "#Column12 Composer_Ortho", "#Column13 Playlist_ID",
                     "#Column14 Playlist_Ortho", "#Column15 Domain_Ortho", "#Format(EDBTableUpdateMode) Ident",
                     "#Cardin(EDBTableUpdateMode) 1", "#CardinEDBUpdate(AddEntryMode)(Entry_ID) 1",
                     "#Format(Entry_ID) Ident", "#NumIDFormat(Entry_ID) Decimal", "#NumIDBinLength(Entry_ID) 32"};
    // Six words with four lines each make 24 lines; with the 28 before and the one after, that is
    // the 53 asserted below. Ids are 32 bits long here, while the contacts header gives 64.
    for (const char* word : {"Artist", "Title", "Album", "Genre", "Composer", "Playlist"}) {
        const QString w = QString::fromLatin1(word);
        l << "#Format(" + w + "_ID) Ident"
          << "#NumIDFormat(" + w + "_ID) Decimal"
          << "#NumIDBinLength(" + w + "_ID) 32"
          << "#Format(" + w + "_Ortho) Quoted";
    }
    l << "#Format(Domain_Ortho) Quoted";
    Q_ASSERT(l.size() == 53);
    return lines(l);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The marker tells a missing file from an empty one. It also turns the empty path of a failed
    // write into a clear mismatch.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The quoted field form, byte by byte as the format describes it.
QByteArray referenceQuoted(const QByteArray& text)
{
    // Decided by the input, not by what is left of it: an empty text gives an empty field, while a
    // text of nothing but control bytes gives a pair of quotes.
    if (text.isEmpty())
        return QByteArray();
    QByteArray field("\"");
    for (const char c : text) {
        switch (c) {
        case '\t': field += "\\t"; break;
        case '\n': field += "\\n"; break;
        case '\r': field += "\\r"; break;
        case '"': field += "\\\""; break;
        case '\\': field += "\\\\"; break;
        default:
            // Where char is signed, bytes from 128 up would compare as negative and be dropped,
            // which would destroy UTF-8 text. The cast keeps them; 127 is kept as well.
            if (static_cast<unsigned char>(c) >= 32)
                field += c;
        }
    }
    return field + '"';
}

// A station without a pronunciation leaves that field empty in the expected rows.
RadioStation station(RadioType type, int band, const QString& name, const QString& pronunciation = QString())
{
    RadioStation s;
    s.type = type;
    s.band = band;
    s.name = name;
    s.pronunciation = pronunciation;
    return s;
}

// The ids count up from the entry id, so two swapped columns show: entry 10 has artist 11, title
// 12, album 13, genre 14 and playlist 15. The sum wraps to 0 after 4294967295, which goldenFiles()
// makes use of. The album text and the composer text are left empty.
EcoFileParser::Medium medium(quint32 entryId, int type, const QByteArray& text)
{
    EcoFileParser::Medium m;
    m.entryId = entryId;
    m.artistId = entryId + 1;
    m.artist = "Art " + text;
    m.titleId = entryId + 2;
    m.title = text;
    m.albumId = entryId + 3;
    m.genreId = entryId + 4;
    m.genre = "Pop";
    m.composerId = 0;
    m.playlistId = entryId + 5;
    m.playlist = "List";
    m.type = type;
    return m;
}

// A long media list with every kind of row, texts that need escapes, rows left out and lengths
// that change from row to row, so that any row lost, doubled or moved shows; its rows as the
// format describes them.
QList<EcoFileParser::Medium> longMediaList(int count, QByteArray* rows)
{
    // Seven texts against five types: the two cycles meet in all 35 combinations before they
    // repeat.
    static const QByteArray texts[] = {"Song", "Ein \"Lied\"", "Back\\slash", "Tab\there", "",
                                       "A title long enough to take two blocks of sixteen", "\xc3\x9c"};
    QList<EcoFileParser::Medium> media;
    for (int i = 0; i < count; ++i) {
        EcoFileParser::Medium m;
        m.entryId = quint32(i);
        m.artistId = quint32(i * 7);
        // The number keeps the artist from being empty even for the empty text; titles and albums
        // do become empty and then give an empty field.
        m.artist = texts[i % 7] + QByteArray::number(i);
        m.titleId = quint32(i / 3);
        m.title = texts[(i + 3) % 7];
        m.albumId = quint32(i % 1000);
        m.album = texts[(i + 5) % 7];
        m.genreId = quint32(i % 11);
        m.genre = "Pop";
        m.composerId = quint32(i % 2);
        // Set on each medium, but expected in the output of playlist entries alone; in other rows
        // both playlist fields must stay empty.
        m.playlistId = quint32(i + 1);
        m.playlist = "List " + QByteArray::number(i);
        // The literal 7 is none of the named types, and its rows are expected as audiobooks.
        m.type = std::array<int, 5>{EcoFileParser::Medium::Song, EcoFileParser::Medium::Podcast,
                                    EcoFileParser::Medium::PlaylistEntry, EcoFileParser::Medium::None, 7}[i % 5];
        media.append(m);
        // The medium is in the list already and gets no expected row, so the writer must skip it
        // without disturbing its neighbours.
        if (m.type == EcoFileParser::Medium::None)
            continue;
        // A playlist entry fills the entry id, the playlist id, the playlist text and the domain.
        // The ten fields from artist id to composer text are empty, hence eleven semicolons
        // between the two ids.
        if (m.type == EcoFileParser::Medium::PlaylistEntry) {
            *rows += "a;" + QByteArray::number(m.entryId) + ";;;;;;;;;;;" + QByteArray::number(m.playlistId) + ';'
                + referenceQuoted(m.playlist) + ";\"PLAYLIST\"\n";
            continue;
        }
        *rows += "a;" + QByteArray::number(m.entryId) + ';' + QByteArray::number(m.artistId) + ';'
            + referenceQuoted(m.artist) + ';' + QByteArray::number(m.titleId) + ';' + referenceQuoted(m.title) + ';'
            + QByteArray::number(m.albumId) + ';' + referenceQuoted(m.album) + ';' + QByteArray::number(m.genreId)
            + ";\"Pop\";" + QByteArray::number(m.composerId) + ";;;;"
            + (m.type == EcoFileParser::Medium::Song ? "\"SONG\"\n" : m.type == 7 ? "\"AUDIOBOOK\"\n" : "\"PODCAST\"\n");
    }
    return media;
}

// A long address book, with contacts that name nobody (left out) and names that need escapes.
QList<EcoFileParser::Contact> longContactList(int count, QByteArray* rows)
{
    QList<EcoFileParser::Contact> contacts;
    for (int i = 0; i < count; ++i) {
        // Contacts 5, 11, 17 and so on have neither first name nor relation. These numbers are
        // odd, so the last name, given to multiples of 4, is empty too, and just the city is left:
        // such a contact must not be written.
        const QByteArray first = i % 6 == 5 ? QByteArray() : "First" + QByteArray::number(i);
        const QByteArray last = i % 4 == 0 ? "O\"Neil" : "";
        const QByteArray relation = i % 6 == 5 ? QByteArray() : "Mother";
        contacts.append(EcoFileParser::Contact(uint(i), first, last, "Berlin", relation));
        if (i % 6 != 5)
            *rows += "a;" + QByteArray::number(i) + ';' + referenceQuoted(first) + ';' + referenceQuoted(last)
                + ";\"Berlin\";\"Mother\";\"PHONE\"\n";
    }
    return contacts;
}

} // namespace

class TestEcoFileParser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. The paths the writers use
    // depend on the root, so it has to exist before any of them is called.
    void init() { m_root.reset(new TempPlatformRoot); QVERIFY(m_root->isValid()); }
    void cleanup() { m_root.reset(); }

    // The name is word, underscore and suffix; the underscore goes when either part is empty, and
    // "unknown" stands in when both are. Contacts has no word of its own, so its suffix makes the
    // whole name.
    void fileNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("name");
        QTest::newRow("word alone") << int(EcoFileParser::PickList) << "" << "PICKLIST.eco";
        QTest::newRow("word and suffix") << int(EcoFileParser::Media) << "3" << "MEDIA_3.eco";
        QTest::newRow("app names") << int(EcoFileParser::AppNames) << "4316" << "APPNAMES_4316.eco";
        QTest::newRow("correction") << int(EcoFileParser::MessageCorrection) << "" << "MES_CORRECTION.eco";
        QTest::newRow("neither") << int(EcoFileParser::Contacts) << "" << "unknown.eco";
        QTest::newRow("suffix alone") << int(EcoFileParser::Contacts) << "phone_2" << "phone_2.eco";
        // 15: beyond the table, yet within the values the enumeration can hold (a cast of 42
        // would be undefined).
        QTest::newRow("type outside table") << 15 << "x" << "x.eco";
    }
    void fileNames()
    {
        QFETCH(int, type);
        QFETCH(QString, suffix);
        QFETCH(QString, name);
        QCOMPARE(EcoFileParser::createEcoFileName(EcoFileParser::FileType(type), suffix),
                 m_root->path("/dev/shmem/" + name));
    }

    void contactFileNames()
    {
        // The position in the list is the group's numeric value, so the order here has to follow
        // the enumeration. The last position, 6, gives "unknown".
        const QStringList expected = {"headunit", "online", "phone_1", "phone_2", "phone_3", "phone_4", "unknown"};
        for (int group = 0; group < expected.size(); ++group)
            QCOMPARE(EcoFileParser::createContactsEcoFileName(EcoFileParser::Contact::Group(group)),
                     m_root->path("/dev/shmem/" + expected.at(group) + ".eco"));
    }

    // Five bytes are written as two characters, other bytes below 32 disappear, and all the rest
    // is copied unchanged.
    void quoting_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("plain") << QByteArray("Anna") << QByteArray("\"Anna\"");
        QTest::newRow("escapes") << QByteArray("a\"b\\c\td\ne\rf") << QByteArray("\"a\\\"b\\\\c\\td\\ne\\rf\"");
        QTest::newRow("other control bytes vanish") << QByteArray("x\x01y\x1fz\x0b", 6) << QByteArray("\"xyz\"");
        // The text is not empty, so the quotes remain although nothing is left between them.
        QTest::newRow("only control bytes") << QByteArray("\x02", 1) << QByteArray("\"\"");
        QTest::newRow("utf-8 kept") << QString::fromUtf8("Müller ß 北京").toUtf8()
                                    << "\"" + QString::fromUtf8("Müller ß 北京").toUtf8() + "\"";
        QTest::newRow("byte 127 and 255 kept") << QByteArray("\x7f\xff", 2) << QByteArray("\"\x7f\xff\"", 4);
        QTest::newRow("semicolon kept") << QByteArray("a;b") << QByteArray("\"a;b\"");
        // Long texts are checked in blocks: escapes at a block's edges and beyond.
        QTest::newRow("long plain") << QByteArray("Hauptstrasse 12, Berlin") << QByteArray("\"Hauptstrasse 12, Berlin\"");
        // Seven letters put the quote at index 7, the last byte of a block of eight. The next row
        // has its backslash at index 8, the first byte of the following block.
        QTest::newRow("quote ends first block") << QByteArray("abcdefg\"hijklmn")
                                                << QByteArray("\"abcdefg\\\"hijklmn\"");
        QTest::newRow("backslash starts second block") << QByteArray("abcdefgh\\ijklmnop")
                                                       << QByteArray("\"abcdefgh\\\\ijklmnop\"");
        // The control byte sits at index 17, past the first sixteen bytes, so it is met in the
        // short remainder of a 21-byte text.
        QTest::newRow("control byte in tail") << QByteArray("abcdefghijklmnopq\x01r\ts", 21)
                                              << QByteArray("\"abcdefghijklmnopqr\\ts\"");
        // 0xa2, 0xdc and 0x9f are the quote, the backslash and byte 31 with the top bit set. A
        // block check that loses that bit would escape or drop them. The real quote and the real
        // control byte among them must still be handled.
        QTest::newRow("high bytes near specials") << QByteArray("\xa2\xdc\x9f\xa0\xff\x80\xe2\x82\"\xac\x01", 11)
                                                  << QByteArray("\"\xa2\xdc\x9f\xa0\xff\x80\xe2\x82\\\"\xac\"", 13);
    }
    void quoting()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, field);
        QCOMPARE(EcoFileParser::quoteEcoField(text), field);
        // The QString variant is compared only where the bytes survive the trip through QString. A
        // lone 0xff, for example, does not come back as the same byte.
        if (QString::fromUtf8(text).toUtf8() == text)
            QCOMPARE(EcoFileParser::quoteEcoText(QString::fromUtf8(text)), field);
    }

    // Texts are checked and copied in blocks and overlapping parts of blocks, so every length up to
    // a few blocks is written with a byte that needs care at every place, and twice at two places.
    void quotingAtEveryLengthAndPlace()
    {
        // The five escaped bytes, two that vanish, and five that must be kept although they lie
        // near a limit or have a meaning in the file format.
        const QByteArray specials("\"\\\t\n\r\x01\x1f\x7f\x80\xff ;", 12);
        const QByteArray plain("Hauptstrasse 12, Berlin-Mitte und Umgebung");
        // Sizes run from 1 to 42, with each of the 12 bytes at each place, so both edges and
        // overlaps of blocks are met without the test knowing the block size.
        for (int size = 1; size <= plain.size(); ++size) {
            QCOMPARE(EcoFileParser::quoteEcoField(plain.left(size)), referenceQuoted(plain.left(size)));
            for (int at = 0; at < size; ++at) {
                for (const char special : specials) {
                    QByteArray text = plain.left(size);
                    text[at] = special;
                    QCOMPARE(EcoFileParser::quoteEcoField(text), referenceQuoted(text));
                    // Adds a zero byte that moves back from the end at half the speed of `at`.
                    // With size 10 it starts at index 9 and meets the first special at index 6,
                    // where it overwrites it. At size 1 the text is a single zero byte and the
                    // field is a pair of quotes.
                    text[size - 1 - at / 2] = '\0';
                    QCOMPARE(EcoFileParser::quoteEcoField(text), referenceQuoted(text));
                }
            }
        }
    }

    // Ids at every digit count, in the columns of both row writers.
    void idDigits()
    {
        // Values on both sides of most steps in digit count, from 0 up to the largest 32-bit
        // number. A writer that misjudges the length at such a step loses or adds a digit.
        const QList<quint32> ids = {0u,         9u,          10u,          99u,         100u,        999u,
                                    1000u,      9999u,       10000u,       99999u,      100000u,     1234567u,
                                    9999999u,   10000000u,   87654321u,    99999999u,   100000000u,  999999999u,
                                    1000000000u, 3000000007u, 4294967295u};
        QList<EcoFileParser::Contact> contacts;
        QByteArray contactRows;
        QList<EcoFileParser::Medium> media;
        QByteArray mediaRows;
        for (const quint32 id : ids) {
            contacts.append(EcoFileParser::Contact(id, "A", "", "", ""));
            contactRows += "a;" + QByteArray::number(id) + ";\"A\";;;;\"PHONE\"\n";
            EcoFileParser::Medium m;
            m.entryId = id;
            // The complement puts long numbers beside short ones in a row: entry 0 stands next to
            // artist 4294967295. The other columns derive different lengths from the same id.
            m.artistId = ~id;
            m.titleId = id / 7;
            m.albumId = id / 1000;
            m.genreId = id % 1000;
            m.composerId = id ^ 0x5555u;
            m.title = "T";
            m.type = EcoFileParser::Medium::Song;
            media.append(m);
            mediaRows += "a;" + QByteArray::number(id) + ';' + QByteArray::number(~id) + ";;"
                + QByteArray::number(id / 7) + ";\"T\";" + QByteArray::number(id / 1000) + ";;"
                + QByteArray::number(id % 1000) + ";;" + QByteArray::number(id ^ 0x5555u) + ";;;;\"SONG\"\n";
            // A playlist entry takes a separate path to its row, so the ids are tried there as
            // well. Its text is empty, which leaves an empty field before the domain.
            EcoFileParser::Medium entry;
            entry.entryId = id;
            entry.playlistId = ~id;
            entry.type = EcoFileParser::Medium::PlaylistEntry;
            media.append(entry);
            mediaRows += "a;" + QByteArray::number(id) + ";;;;;;;;;;;" + QByteArray::number(~id) + ";;\"PLAYLIST\"\n";
        }
        QCOMPARE(readAll(EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Online, contacts)),
                 contactsHeader() + contactRows);
        QCOMPARE(readAll(EcoFileParser::writeMediaEcoFile(2, media)), mediaHeader() + mediaRows);
    }

    // Each file is complete and only itself, whatever was written before it in the same thread and
    // whatever other threads write at the same time.
    void filesInTurnAndInParallel()
    {
        QList<EcoFileParser::Medium> big;
        // A file of several megabytes first, then one of a single row under the same name and from
        // the same thread: anything kept from the large file would show in the small one.
        for (quint32 i = 0; i < 20000; ++i)
            big.append(medium(i, 0, "A title long enough to make the file larger than a megabyte"));
        const QString path = EcoFileParser::writeMediaEcoFile(1, big);
        // 53 header lines and one line per medium; the texts hold no line breaks that could
        // disturb the count.
        QCOMPARE(readAll(path).count('\n'), 53 + 20000);
        QCOMPARE(readAll(EcoFileParser::writeMediaEcoFile(1, {medium(10, 0, "Song")})),
                 mediaHeader() + "a;10;11;\"Art Song\";12;\"Song\";13;;14;\"Pop\";0;;;;\"SONG\"\n");

        const auto contactsOf = [](const QByteArray& name, int count) {
            QList<EcoFileParser::Contact> list;
            for (int i = 0; i < count; ++i)
                list.append(EcoFileParser::Contact(uint(i), name + QByteArray::number(i), "", "", ""));
            return list;
        };
        const QList<EcoFileParser::Contact> first = contactsOf("First", 3000);
        const QList<EcoFileParser::Contact> second = contactsOf("Second", 5000);
        QByteArray firstFile;
        QByteArray secondFile;
        // The two threads write different files, so a mixture could come only from state the
        // writers share. Each thread stores into its own variable, and the main thread reads
        // secondFile after the join.
        std::thread other([&] {
            for (int i = 0; i < 20; ++i)
                secondFile = readAll(EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Phone4, second));
        });
        for (int i = 0; i < 20; ++i)
            firstFile = readAll(EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Phone3, first));
        // Comes before the first check on purpose: a failing QVERIFY returns from the function,
        // and destroying a std::thread that is still joinable ends the program.
        other.join();
        // The first row, the last row and the number of lines together show that the file is
        // complete and holds no row of the other list.
        QVERIFY(firstFile.startsWith(contactsHeader() + "a;0;\"First0\";;;;\"PHONE\"\n"));
        QVERIFY(firstFile.endsWith("\na;2999;\"First2999\";;;;\"PHONE\"\n"));
        QCOMPARE(firstFile.count('\n'), 25 + 3000);
        QVERIFY(secondFile.startsWith(contactsHeader() + "a;0;\"Second0\";;;;\"PHONE\"\n"));
        QVERIFY(secondFile.endsWith("\na;4999;\"Second4999\";;;;\"PHONE\"\n"));
        QCOMPARE(secondFile.count('\n'), 25 + 5000);
    }

    // Long lists are written in many pieces: every row once, in list order.
    void longListsInOrder()
    {
        QByteArray mediaRows;
        // Of the 90001 media, the 18000 with i % 5 == 3 have no type and are left out, so 72001
        // rows are expected.
        const QList<EcoFileParser::Medium> media = longMediaList(90001, &mediaRows);
        QByteArray contactRows;
        // Every sixth contact is left out: 7500 of 45001, which leaves 37501 rows.
        const QList<EcoFileParser::Contact> contacts = longContactList(45001, &contactRows);
        for (int round = 0; round < 2; ++round) { // nothing of the first may show in the second
            QCOMPARE(readAll(EcoFileParser::writeMediaEcoFile(1, media)), mediaHeader() + mediaRows);
            QCOMPARE(readAll(EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Phone1, contacts)),
                     contactsHeader() + contactRows);
        }
    }

    // Writers in several threads at once each write their own file whole.
    void longListsFromManyThreads()
    {
        QByteArray rows;
        const QList<EcoFileParser::Medium> media = longMediaList(60000, &rows);
        constexpr int Writers = 5;
        // One slot per thread, so the results need no lock. The media list is const and shared for
        // reading only.
        QString paths[Writers];
        std::vector<std::thread> writers;
        for (int n = 0; n < Writers; ++n)
            writers.emplace_back([&, n] {
                // The second round replaces the file the same thread wrote in the first, while the
                // other threads are still busy with theirs.
                for (int round = 0; round < 2; ++round)
                    paths[n] = EcoFileParser::writeMediaEcoFile(n, media);
            });
        // All writers must be finished before `paths` and the files are read.
        for (std::thread& writer : writers)
            writer.join();
        for (const QString& path : paths)
            QCOMPARE(readAll(path), mediaHeader() + rows);
    }

    // A row longer than the writers' buffer, among short ones: whole, in its place.
    void rowsLongerThanTheBuffer()
    {
        // 500003 bytes as given, 700008 as a field: the 200000 quotes double, the three special
        // bytes become six, and two enclosing quotes are added. A size estimate based on the
        // unescaped text would fall short.
        const QByteArray huge = QByteArray(300000, 'x') + "\"\\\t" + QByteArray(200000, '"');
        QList<EcoFileParser::Contact> contacts;
        QByteArray contactRows;
        for (int i = 0; i < 3000; ++i) {
            // Rows 999, 1999 and 2999 are the huge ones, so one of them is also the last row of
            // the file.
            const QByteArray first = i % 1000 == 999 ? huge : "First" + QByteArray::number(i);
            contacts.append(EcoFileParser::Contact(uint(i), first, "", "", ""));
            contactRows += "a;" + QByteArray::number(i) + ';' + referenceQuoted(first) + ";;;;\"PHONE\"\n";
        }
        QCOMPARE(readAll(EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Phone1, contacts)),
                 contactsHeader() + contactRows);
        // The same text through a writer that takes QString values, with a short row on either
        // side.
        QCOMPARE(readAll(EcoFileParser::writePickListEcoFile({{1, "A"}, {2, QString::fromLatin1(huge)}, {3, "C"}})),
                 pickList3Header() + "a;1;\"A\"\na;2;" + referenceQuoted(huge) + "\na;3;\"C\"\n");
    }

    void keyedWriters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("header");
        // Files with four columns end each row with one more semicolon for the empty pronunciation
        // field; the pick list has three columns and no such ending.
        QTest::addColumn<QByteArray>("rowEnd");
        QTest::newRow("pick list") << "picklist" << "PICKLIST.eco" << pickList3Header() << QByteArray();
        QTest::newRow("tv stations") << "tv" << "TV_STATIONS.eco" << pickList4Header() << QByteArray(";");
        QTest::newRow("app names") << "apps" << "APPNAMES_4316.eco" << menuHeader() << QByteArray(";");
        // The number goes into the name as it is, -1 included. writeMediaEcoFile() refuses a
        // negative number instead, as mediaRefusesNegativeNumber() shows.
        QTest::newRow("media device names, any number")
            << "devices" << "MEDIA_DEVICE_NAMES_-1.eco" << menuHeader() << QByteArray(";");
        QTest::newRow("static vocabulary") << "static" << "STATIC_VOCABULARY_de_DE_4554.eco" << menuHeader()
                                           << QByteArray(";");
    }
    void keyedWriters()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, rowEnd);

        // Keys come out ascending, empty texts are left out, a key's texts in QString order.
        QMultiHash<quint16, QString> table;
        table.insert(2, QStringLiteral("B"));
        // An empty text: key 3 must not appear in the file.
        table.insert(3, QString());
        table.insert(1, QStringLiteral("A\"x"));
        // Three texts under one key, inserted out of order, so the order in the file cannot be the
        // order of insertion.
        table.insert(5, QStringLiteral("zulu"));
        table.insert(5, QStringLiteral("Alpha"));
        table.insert(5, QStringLiteral("mike"));

        QString path;
        if (kind == "picklist")
            path = EcoFileParser::writePickListEcoFile(table);
        else if (kind == "tv")
            path = EcoFileParser::writeTvStationEcoFile(table);
        else if (kind == "apps")
            path = EcoFileParser::writeAppNamesEcoFile(4316, table);
        else if (kind == "devices")
            path = EcoFileParser::writeMediaDeviceNamesEcoFile(-1, table);
        else
            path = EcoFileParser::writeStaticVocabularyEcoFile(Language_de_DE, 4554, table);

        QCOMPARE(path, m_root->path("/dev/shmem/" + name));
        // One expected body for all five writers: they differ in name, header and row ending only.
        const QByteArray expected = header + "a;1;\"A\\\"x\"" + rowEnd + "\n" + "a;2;\"B\"" + rowEnd + "\n"
            + "a;5;\"Alpha\"" + rowEnd + "\n" + "a;5;\"mike\"" + rowEnd + "\n" + "a;5;\"zulu\"" + rowEnd + "\n";
        QCOMPARE(readAll(path), expected);
        QVERIFY(!QFile::exists(path + ".tmp"));
    }

    // Several texts for one id, as a QMultiHash holds them: every text written, ids ascending and
    // the texts of an id in QString order; a QHash and a braced list give the menu vocabulary too.
    void multiHashTables()
    {
        // The table's key is expected twice in each row, as entry id and as playlist id.
        QMultiHash<quint16, QString> playlists;
        playlists.insert(2, QStringLiteral("b"));
        playlists.insert(1, QStringLiteral("z"));
        playlists.insert(2, QStringLiteral("a"));
        playlists.insert(2, QStringLiteral("c"));
        QCOMPARE(readAll(EcoFileParser::writePlaylistsEcoFile(3, playlists)),
                 mediaHeader() + "a;1;;;;;;;;;;;1;\"z\";\"PLAYLIST\"\n"
                                 "a;2;;;;;;;;;;;2;\"a\";\"PLAYLIST\"\n"
                                 "a;2;;;;;;;;;;;2;\"b\";\"PLAYLIST\"\n"
                                 "a;2;;;;;;;;;;;2;\"c\";\"PLAYLIST\"\n");

        // The first entry is the smallest key's smallest text: not the correction file's name here.
        QMultiHash<quint16, QString> corrections;
        corrections.insert(3, QStringLiteral("b"));
        corrections.insert(1, QStringLiteral("MessageDictationCorrection.json"));
        corrections.insert(1, QStringLiteral("A"));
        QCOMPARE(readAll(EcoFileParser::writeMessageCorrectionEcoFile(corrections)),
                 correctionHeader() + "a;1;\"A\"\na;1;\"MessageDictationCorrection.json\"\na;3;\"b\"\n");

        const QHash<quint16, QString> texts{{2, "B"}, {1, "A"}};
        const QByteArray rows = menuHeader() + "a;1;\"A\";\na;2;\"B\";\n";
        // The same rows are expected from a QHash and from a braced list, both given with id 2
        // first.
        QCOMPARE(readAll(EcoFileParser::writeStaticVocabularyEcoFile(Language_de_DE, 4554, texts)), rows);
        QCOMPARE(readAll(EcoFileParser::writeStaticVocabularyEcoFile(Language_de_DE, 4554, {{2, "B"}, {1, "A"}})),
                 rows);
        // A braced list is a QHash for the other writers (the last text of an id wins) and a
        // QMultiHash for the menu vocabulary (every text).
        QCOMPARE(readAll(EcoFileParser::writePickListEcoFile({{1, "A"}, {1, "B"}})), pickList3Header() + "a;1;\"B\"\n");
        QCOMPARE(readAll(EcoFileParser::writeStaticVocabularyEcoFile(Language_de_DE, 4554, {{1, "B"}, {1, "A"}})),
                 menuHeader() + "a;1;\"A\";\na;1;\"B\";\n");
    }

    // Without a language the file takes the speech service's current recognizer language.
    void staticVocabularyInServiceLanguage()
    {
        // The language has to be adopted before the write that names no language. The service is a
        // single shared instance, so the language may outlast this test; the other tests of this
        // writer pass theirs explicitly.
        NluServiceManagerPrivate::get(NluServiceManager::instance())->engine.adoptRecognizerLanguage(Language_fr_FR);
        const QString path = EcoFileParser::writeStaticVocabularyEcoFile(4554, {{1, "A"}});
        QCOMPARE(path, m_root->path("/dev/shmem/STATIC_VOCABULARY_fr_FR_4554.eco"));
        QCOMPARE(readAll(path), menuHeader() + "a;1;\"A\";\n");
    }

    void stations()
    {
        // The number of a row is a base for the kind of station plus a running index: 2000000 for
        // wave band 1, 6000000 for band 2, 3000000 for DAB and 4000000 for satellite. The station
        // on band 3 is left out and uses up no index, so "FM" gets 6000002.
        const QList<RadioStation> first = {
            station(RadioType_WaveBand, 1, "Radio Eins", "radio eins"),
            station(RadioType_Dab, 0, QString::fromUtf8("Deutschlandfunk Kultur")),
            station(RadioType_WaveBand, 3, "Skipped"),
            station(RadioType_WaveBand, 2, "FM \"Two\""),
        };
        // The index runs on from the first list into the second, which makes this station 4000003.
        const QList<RadioStation> second = {station(RadioType_Satellite, 0, "Sirius", "sir")};
        const QString path = EcoFileParser::writeRadioStationEcoFile(first, second);
        QCOMPARE(path, m_root->path("/dev/shmem/RADIO_STATIONS.eco"));
        QCOMPARE(readAll(path), pickList4Header() + "a;2000000;\"Radio Eins\";\"radio eins\";\n"
                                                    "a;3000001;\"Deutschlandfunk Kultur\";;\n"
                                                    "a;6000002;\"FM \\\"Two\\\"\";;\n"
                                                    "a;4000003;\"Sirius\";\"sir\";\n");

        // Written alone, the same list starts again at index 0, so the station becomes 4000000.
        const QString sdars = EcoFileParser::writeSdarsChannelNamesEcoFile(second);
        QCOMPARE(sdars, m_root->path("/dev/shmem/SDARS.eco"));
        QCOMPARE(readAll(sdars), pickList4Header() + "a;4000000;\"Sirius\";\"sir\";\n");
    }

    void radioGenres()
    {
        // Genres are numbered by their place in the list, starting at 1.
        const QString path = EcoFileParser::writeRadioGenreEcoFile(DialogSpec::stationGenreNames());
        QCOMPARE(path, m_root->path("/dev/shmem/RADIO_GENRES.eco"));
        const QByteArray content = readAll(path);
        QVERIFY(content.startsWith(menuHeader() + "a;1;\"SpeechStationGenre_NotSet\";\n"));
        QVERIFY(content.endsWith("\na;43;\"SpeechStationGenre_Weather\";\n"));
        // 14 header lines and 43 genres, one line each.
        QCOMPARE(content.count('\n'), 14 + 43);

        // Every element is written, empty ones included.
        const QString small = EcoFileParser::writeRadioGenreEcoFile({"Pop", "", "Jazz"});
        // The empty second element keeps its number, so "Jazz" stays 3. Dropping it, as the keyed
        // writers do with empty texts, would shift each genre after it.
        QCOMPARE(readAll(small), menuHeader() + "a;1;\"Pop\";\na;2;;\na;3;\"Jazz\";\n");
    }

    void contacts()
    {
        // A contact is written when it has a first name, a last name or a relation. Contact 9
        // passes with the relation alone, and the last one carries the largest 32-bit id and a
        // line break to escape.
        const QList<EcoFileParser::Contact> contacts = {
            EcoFileParser::Contact(7, "Anna", QString::fromUtf8("Müller").toUtf8(), "Berlin", ""),
            EcoFileParser::Contact(8, "", "", "Hamburg", ""), // the city alone names nobody
            EcoFileParser::Contact(9, "", "", "", "Mom"),
            EcoFileParser::Contact(4294967295u, "Max\nB", "", "", ""),
        };
        const QString path = EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Phone2, contacts);
        QCOMPARE(path, m_root->path("/dev/shmem/phone_2.eco"));
        QCOMPARE(readAll(path), contactsHeader() + "a;7;\"Anna\";\"" + QString::fromUtf8("Müller").toUtf8()
                                    + "\";\"Berlin\";;\"PHONE\"\n"
                                      "a;9;;;;\"Mom\";\"PHONE\"\n"
                                      "a;4294967295;\"Max\\nB\";;;;\"PHONE\"\n");
    }

    void contactValue()
    {
        const EcoFileParser::Contact a(1, "A", "B", "C", "D");
        EcoFileParser::Contact b = a;
        QVERIFY(a == b);
        b.city = "X";
        QVERIFY(a != b);
        // Equality compares the other fields too, while the order looks at the id alone. Two
        // contacts can therefore be different and yet equivalent to sorting code.
        QVERIFY(!(a < b) && !(b < a)); // ids only
        // A default contact sorts before id 1, so its id is 0.
        QVERIFY(EcoFileParser::Contact() < a);
        // Type 4 is the one media() expects to be left out, so a medium whose type was never set
        // gives no row.
        QCOMPARE(EcoFileParser::Medium().type, 4);
    }

    void media()
    {
        // Types 0 to 2 give song, podcast and audiobook, 3 gives a playlist row, 4 gives none, and
        // the unknown 7 is written as an audiobook.
        QList<EcoFileParser::Medium> list = {
            medium(10, 0, "Song"), medium(20, 1, "Cast"), medium(30, 2, "Book"),
            medium(40, 3, "ignored"), medium(50, 4, "Nothing"), medium(60, 7, "Odd"),
        };
        // The composer text is set here because medium() leaves it empty; this row shows it in its
        // own column.
        list[0].composer = "Bach";
        list[0].album = "";
        const QString path = EcoFileParser::writeMediaEcoFile(3, list);
        QCOMPARE(path, m_root->path("/dev/shmem/MEDIA_3.eco"));
        QCOMPARE(readAll(path), mediaHeader()
                     + "a;10;11;\"Art Song\";12;\"Song\";13;;14;\"Pop\";0;\"Bach\";;;\"SONG\"\n"
                       "a;20;21;\"Art Cast\";22;\"Cast\";23;;24;\"Pop\";0;;;;\"PODCAST\"\n"
                       "a;30;31;\"Art Book\";32;\"Book\";33;;34;\"Pop\";0;;;;\"AUDIOBOOK\"\n"
                       "a;40;;;;;;;;;;;45;\"List\";\"PLAYLIST\"\n"
                       "a;60;61;\"Art Odd\";62;\"Odd\";63;;64;\"Pop\";0;;;;\"AUDIOBOOK\"\n");
        // 15 fields in every row
        const QList<QByteArray> rows = readAll(path).mid(mediaHeader().size()).split('\n');
        // 14 semicolons separate 15 fields. The count is valid because no text in this list
        // contains a semicolon. The empty piece after the last line break is let through.
        for (const QByteArray& row : rows)
            QVERIFY(row.isEmpty() || row.count(';') == 14);
    }

    // A refusal is visible in two ways: the returned path is empty, and no file appears in the
    // folder.
    void mediaRefusesNegativeNumber()
    {
        QCOMPARE(EcoFileParser::writeMediaEcoFile(-1, {medium(1, 0, "x")}), QString());
        QVERIFY(QDir(m_root->path("/dev/shmem")).entryList(QDir::Files).isEmpty());
    }

    void playlists()
    {
        QHash<quint16, QString> table;
        table.insert(9, QStringLiteral("Road"));
        table.insert(2, QString::fromUtf8("Café"));
        // Unlike the pick list and its relatives, a playlist without text is still written: row 5
        // keeps its id and has an empty text field.
        table.insert(5, QString());
        const QString path = EcoFileParser::writePlaylistsEcoFile(-1, table);
        QCOMPARE(path, m_root->path("/dev/shmem/PLAYLIST_-1.eco"));
        QCOMPARE(readAll(path), mediaHeader() + "a;2;;;;;;;;;;;2;\"" + QString::fromUtf8("Café").toUtf8()
                                    + "\";\"PLAYLIST\"\n"
                                      "a;5;;;;;;;;;;;5;;\"PLAYLIST\"\n"
                                      "a;9;;;;;;;;;;;9;\"Road\";\"PLAYLIST\"\n");
    }

    void messageCorrection_data()
    {
        // Null and empty are different here: the test creates the correction file for any value
        // that is not null.
        QTest::addColumn<QByteArray>("json"); // null: no file
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("warning");
        // What is expected when the file cannot be used: the table's own text, which is the file
        // name, under its own id.
        const QByteArray unchanged = "a;7;\"MessageDictationCorrection.json\"\n";
        // The values of the sentence are joined with one blank, and the row keeps the id 7 from
        // the table.
        QTest::newRow("sentence from file")
            << QByteArray(R"([{"Sentence":[{"Value":"hello"},{"Value":"wörld"}]}])")
            << "a;7;\"hello " + QString::fromUtf8("wörld").toUtf8() + "\"\n" << QString();
        QTest::newRow("no file") << QByteArray() << unchanged << "Invalid format.";
        QTest::newRow("not an array") << QByteArray(R"({"Sentence":[]})") << unchanged << "Invalid format.";
        QTest::newRow("no sentence") << QByteArray(R"([{"Words":[]}])") << unchanged << "Invalid format.";
        // Unusable values are skipped and the rest is kept. This warning ends without a full stop
        // and the others with one; since the test compares the end of the message, the two cannot
        // be mistaken for each other.
        QTest::newRow("value not a string")
            << QByteArray(R"([{"Sentence":[{"Value":1},{"Value":"ok"},{}]}])") << QByteArray("a;7;\"ok\"\n")
            << "Invalid format";
    }
    void messageCorrection()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, rows);
        QFETCH(QString, warning);
        if (!json.isNull())
            m_root->writeFile("/dev/shmem/MessageDictationCorrection.json", json);
        // Created before the write, so that its warnings are captured.
        LogCapture log;
        const QString path = EcoFileParser::writeMessageCorrectionEcoFile({{7, "MessageDictationCorrection.json"}});
        QCOMPARE(path, m_root->path("/dev/shmem/MES_CORRECTION.eco"));
        QCOMPARE(readAll(path), correctionHeader() + rows);
        // An empty expectation means that the log is not checked for that row.
        if (!warning.isEmpty()) {
            const QStringList warnings = log.messages(QtWarningMsg);
            QVERIFY2(std::any_of(warnings.cbegin(), warnings.cend(),
                                 [&](const QString& m) { return m.endsWith(" " + warning); }),
                     qPrintable(warnings.join('\n')));
        }
    }

    void messageCorrectionOtherTablesUnchanged()
    {
        // Not the correction file's name: written as given, without reading any file.
        const QString path = EcoFileParser::writeMessageCorrectionEcoFile({{3, "b"}, {1, "a"}});
        QCOMPARE(readAll(path), correctionHeader() + "a;1;\"a\"\na;3;\"b\"\n");
    }

    // Every writer's file, byte for byte as the speech server has always been given it: the
    // files of one fixture held against a copy kept beside the test (ecowritergolden.h).
    void goldenFiles()
    {
        QMultiHash<quint16, QString> keyed;
        // A key above 32767 shows that the id is written as an unsigned number.
        keyed.insert(40000, QStringLiteral("Zw\u00f6lf \"Uhr\""));
        keyed.insert(7, QStringLiteral("tab\there\\"));
        keyed.insert(7, QStringLiteral("Alpha"));
        keyed.insert(9, QString());
        // Holds a control byte that vanishes and two that are escaped, placed behind enough plain
        // text to be reached after whole blocks.
        const QByteArray tail = "a title long enough to need blocks \x01 of sixteen\r\n";

        // The first medium has the largest 32-bit id, so the ids derived from it wrap: artist 0,
        // title 1, album 2.
        QList<EcoFileParser::Medium> media = {medium(4294967295u, EcoFileParser::Medium::Song, "S" + tail),
                                              medium(123456789, EcoFileParser::Medium::Podcast, "P"),
                                              medium(1000, EcoFileParser::Medium::Audiobook, ""),
                                              medium(99999, EcoFileParser::Medium::PlaylistEntry, "L"),
                                              medium(5, EcoFileParser::Medium::None, "gone"),
                                              medium(100000000, 7, "Seven")};
        const QList<EcoFileParser::Contact> contacts = {
            EcoFileParser::Contact(12, "Anna", "M\xc3\xbcller", "Berlin", ""),
            EcoFileParser::Contact(13, "", "", "Hamburg", ""),
            EcoFileParser::Contact(4000000000u, "", "", "", "Mother"),
            EcoFileParser::Contact(0, "O\"Neil\\", tail, "", "Boss")};
        const QList<RadioStation> first = {station(RadioType_WaveBand, 1, "Radio Eins", "radio eins"),
                                           station(RadioType_WaveBand, 3, "Skipped"),
                                           station(RadioType_Dab, 0, "DAB \"Plus\"")};
        const QList<RadioStation> second = {station(RadioType_Satellite, 0, "Sat", "s a t"),
                                            station(RadioType_WaveBand, 2, "FM")};

        QStringList written;
        // The order of the calls is the order of the files in the golden copy, so a new writer's
        // file needs its place in both. All twelve names differ, so no file is overwritten before
        // it is read below.
        written << EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Phone2, contacts)
                << EcoFileParser::writeMediaEcoFile(3, media)
                << EcoFileParser::writePlaylistsEcoFile(2, keyed)
                << EcoFileParser::writeRadioStationEcoFile(first, second)
                << EcoFileParser::writeSdarsChannelNamesEcoFile(second)
                << EcoFileParser::writeTvStationEcoFile(keyed)
                << EcoFileParser::writePickListEcoFile(keyed)
                << EcoFileParser::writeAppNamesEcoFile(4316, keyed)
                << EcoFileParser::writeMediaDeviceNamesEcoFile(8, keyed)
                << EcoFileParser::writeStaticVocabularyEcoFile(Language_de_DE, 4554, keyed)
                << EcoFileParser::writeRadioGenreEcoFile({"SpeechStationGenre_NotSet", "", "Rock \"n\" Roll"})
                << EcoFileParser::writeMessageCorrectionEcoFile(keyed);
        QByteArray files;
        for (const QString& path : written) {
            QVERIFY2(!path.isEmpty(), qPrintable(written.join(", ")));
            // The heading with the file name separates the files and checks the name along with
            // the content.
            files += "=== " + QFileInfo(path).fileName().toUtf8() + '\n' + readAll(path);
        }
        // The size of the array less one leaves out the terminating zero byte.
        const QByteArray golden(EcoWriterGolden::files, sizeof EcoWriterGolden::files - 1);
        const QList<QByteArray> got = files.split('\n');
        const QList<QByteArray> want = golden.split('\n');
        // Comparing line by line first makes a failure name the first line that differs. The loop
        // stops at the shorter text, so the comparison of the whole after it is still needed to
        // notice missing or extra lines.
        for (int i = 0; i < qMin(got.size(), want.size()); ++i)
            QVERIFY2(got.at(i) == want.at(i), qPrintable(QString("line %1: %2 instead of %3")
                                                            .arg(i + 1)
                                                            .arg(QString::fromUtf8(got.at(i)),
                                                                 QString::fromUtf8(want.at(i)))));
        QCOMPARE(files, golden);
    }

    // A file that cannot be replaced keeps the old file and leaves nothing else behind.
    void targetCannotBeReplaced()
    {
        const QString target = m_root->path("/dev/shmem/PICKLIST.eco");
        // A folder with something in it stands where the file should go; a file cannot take its
        // place.
        QVERIFY(QDir().mkpath(target + "/inside"));
        LogCapture log;
        QCOMPARE(EcoFileParser::writePickListEcoFile({{1, "A"}}), QString());
        QVERIFY(QFileInfo(target + "/inside").isDir());
        // The folder is the sole entry, so the writer has cleared away whatever it wrote on the
        // way.
        QCOMPARE(QDir(m_root->path("/dev/shmem")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"PICKLIST.eco"});
        const QStringList failures = log.messages(QtCriticalMsg);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains("Could not remove old file: " + target), qPrintable(failures.first()));
    }

    // A write that fails half way (full file system) is reported, and the old file survives: of a
    // list written at once and of one written in several pieces.
    void failedWriteKeepsOldFile_data()
    {
        // The title's 52 bytes appear twice in each row, so even 1500 rows exceed 150000 bytes and
        // pass the limit of 102400 set below.
        QTest::addColumn<int>("count");
        QTest::newRow("one piece") << 1500;
        QTest::newRow("several pieces") << 45000;
    }
    void failedWriteKeepsOldFile()
    {
        QFETCH(int, count);
        const QByteArray old = "old content\n";
        const QString target = m_root->writeFile("/dev/shmem/MEDIA_1.eco", old);
        QList<EcoFileParser::Medium> big;
        for (quint32 i = 0; i < quint32(count); ++i)
            big.append(medium(i, 0, "A title long enough to need several blocks of output"));
        LogCapture log;
        QString path;
        {
            // The limit ends with this block. It must not reach the checks and the second write
            // further down.
            FileSizeLimit limit(100 * 1024);
            path = EcoFileParser::writeMediaEcoFile(1, big);
        }
        QCOMPARE(path, QString());
        QCOMPARE(readAll(target), old);
        // No partly written file may remain beside the old one.
        QCOMPARE(QDir(m_root->path("/dev/shmem")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"MEDIA_1.eco"});
        QVERIFY2(log.containsPart(QtCriticalMsg, "Could not write file: " + target),
                 qPrintable(log.messages().join('\n')));

        // Without the limit the same write succeeds and replaces the old file.
        QCOMPARE(EcoFileParser::writeMediaEcoFile(1, big), target);
        // The same list to the same path now works, which shows that the limit caused the failure
        // and that the failed write left nothing behind that hinders a later one.
        QVERIFY(readAll(target).startsWith(mediaHeader()));
        QCOMPARE(readAll(target).count('\n'), 53 + count);
    }

    // Files beside the target, such as the ".tmp" file that an older writer left when it was
    // stopped half way, neither stop a write nor are touched by it, and a write leaves nothing
    // but its file.
    void filesBesideTarget()
    {
        const QString target = m_root->path("/dev/shmem/PICKLIST.eco");
        m_root->writeFile("/dev/shmem/PICKLIST.eco.tmp", "half a fi");
        // A folder that is not empty, under a name a writer might choose for its unfinished file.
        QVERIFY(QDir().mkpath(target + ".part/inside"));
        LogCapture log;
        QCOMPARE(EcoFileParser::writePickListEcoFile({{1, "A"}}), target);
        // The second write replaces the file of the first, so the check below expects the row of
        // this one alone.
        QCOMPARE(EcoFileParser::writePickListEcoFile({{2, "B"}}), target);
        QCOMPARE(readAll(target), pickList3Header() + "a;2;\"B\"\n");
        // The content is compared as well, since a writer that used this name would change it
        // without the list of entries showing it.
        QCOMPARE(readAll(target + ".tmp"), QByteArray("half a fi"));
        // The extra brackets keep the commas in the braced list from being taken as separate macro
        // arguments.
        QCOMPARE(QDir(m_root->path("/dev/shmem")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"PICKLIST.eco", "PICKLIST.eco.part", "PICKLIST.eco.tmp"}));
        QVERIFY(log.messages(QtCriticalMsg).isEmpty());
    }

    // A missing folder is made by the first write that needs it (a fresh platform root has none);
    // a folder that cannot be made fails the write, saying why.
    void missingDirectory_data()
    {
        QTest::addColumn<bool>("blocked"); // a file stands where the folder goes
        QTest::newRow("missing") << false;
        QTest::newRow("file in its place") << true;
    }

    void missingDirectory()
    {
        QFETCH(bool, blocked);
        const QString folder = m_root->path("/dev/shmem");
        // Also succeeds when the folder does not exist, so the test does not depend on what a
        // fresh root contains.
        QVERIFY(QDir(folder).removeRecursively());
        if (blocked)
            m_root->writeFile("/dev/shmem", "a file");
        LogCapture log;
        const QString path = EcoFileParser::writePickListEcoFile({{1, "A"}});
        if (!blocked) {
            QCOMPARE(path, m_root->path("/dev/shmem/PICKLIST.eco"));
            QCOMPARE(readAll(path), pickList3Header() + "a;1;\"A\"\n");
            // Making the folder is part of a normal write and must leave neither a warning nor an
            // error.
            QVERIFY(log.messages(QtWarningMsg).isEmpty() && log.messages(QtCriticalMsg).isEmpty());
            return;
        }
        QCOMPARE(path, QString());
        // Two messages are expected: a warning that names the folder, and an error that names the
        // target. The temporary name in the error still has its XXXXXX, as no file was ever
        // created from that pattern.
        QVERIFY(log.containsPart(QtWarningMsg, "Cannot create the folder \"" + folder + "\""));
        QVERIFY2(log.containsPart(QtCriticalMsg, "Could not rename file: " + folder + "/PICKLIST.eco.XXXXXX -> " + folder
                                                      + "/PICKLIST.eco"),
                 qPrintable(log.messages().join('\n')));
    }

private:
    // Held by pointer because init() and cleanup() replace it around each test, while the test
    // object itself lives through all of them.
    QScopedPointer<TempPlatformRoot> m_root;
};

QTEST_GUILESS_MAIN(TestEcoFileParser)
#include "tst_ecofileparser.moc"
