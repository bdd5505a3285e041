/*
 * Pins down the byte format of MostDataStream and its behaviour on short, malformed or unencodable
 * input. Table-driven tests write a value, compare the bytes with a hex literal and read them
 * back; the others feed hand-made payloads and check the value, the stream status, the bytes left
 * over and the warnings that LogCapture collected. Values reach the stream either through its
 * shift operators or through a registry keyed by meta type id, which initTestCase() fills before
 * the tests run. That registry is shared by the whole process, so what registry() adds for Marker
 * stays there for the tests after it.
 */
#include "ipc/most/functionidlist.h"
#include "ipc/most/mostbytestream.h"
#include "ipc/most/mostclassifiedstream.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/senderhandle.h"
#include "logcapture.h"
#include "core/private/qtcompat_p.h"

#include <QBitArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <QtTest>

#include <functional>

using Writer = std::function<void(MostDataStream&)>;
// Reads one field and tells whether it holds the expected value.
using Checker = std::function<bool(MostDataStream&)>;
// addColumn() and QFETCH move cells through the meta type system, so both function types must be
// declared before goldenBytes_data() uses them as columns.
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Checker)

namespace {

// fromHex() skips characters that are not hex digits, so a typo in a literal shortens the payload
// instead of failing here.
QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Builds a check that goes through operator>>, so T selects the overload under test. The expected
// value is captured by copy because the check runs in goldenBytes(), after the data function and
// its locals are gone.
template <typename T>
Checker reads(const T& expected)
{
    return [expected](MostDataStream& stream) {
        T value{};
        stream >> value;
        return value == expected;
    };
}

// Same check by way of the registry: the reader is looked up by the id of T and fills the value
// through an untyped pointer. It works only for types registered before the row runs.
template <typename T>
Checker readsCustom(const T& expected)
{
    return [expected](MostDataStream& stream) {
        // Starts from a value-initialised T, so a reader that assigns nothing leaves zero or an
        // empty value, not leftovers that could match by chance.
        T value{};
        stream.readCustomType(qMetaTypeId<T>(), &value);
        return value == expected;
    };
}

// The closure owns a copy of the value, since writeCustomType() takes a bare address and is called
// only when the row executes. The id and the pointer both come from T and so cannot disagree.
template <typename T>
Writer writesCustom(const T& value)
{
    return [value](MostDataStream& stream) { stream.writeCustomType(qMetaTypeId<T>(), &value); };
}

// A type of this test only, to see which of two registrations the registry keeps.
struct Marker
{
    quint8 value = 0;
};

// Takes nothing from the stream and only leaves a 1 in the Marker, which lets registry() see which
// reader was called. The pointer must really point to a Marker, as the cast is unchecked.
MostDataStream& readFirst(MostDataStream& stream, void* value)
{
    static_cast<Marker*>(value)->value = 1;
    return stream;
}

// Ignores the value and emits a fixed byte, so the output alone tells this writer (11) from
// writeSecond() (22).
MostDataStream& writeFirst(MostDataStream& stream, const void*)
{
    return stream << quint8(0x11);
}

// Counterpart of readFirst() that leaves a 2. It is registered second, and registry() expects that
// its mark does not show up.
MostDataStream& readSecond(MostDataStream& stream, void* value)
{
    static_cast<Marker*>(value)->value = 2;
    return stream;
}

MostDataStream& writeSecond(MostDataStream& stream, const void*)
{
    return stream << quint8(0x22);
}

} // namespace

// The macro specialises a Qt template and so has to stand at global scope, outside the unnamed
// namespace that holds Marker.
Q_DECLARE_METATYPE(Marker)

class TestMostDataStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs a slot once per row of the slot with the same name plus _data, so the two names
    // of a pair must be changed together.
    void goldenBytes_data();
    void goldenBytes();
    void readText_data();
    void readText();
    void textWithNulCharacter();
    void functionIdListReading_data();
    void functionIdListReading();
    void functionIdListOverlappingRunsAreBounded();
    void functionIdListUnencodableIsRefused_data();
    void functionIdListUnencodableIsRefused();
    void lengthPrefixOverflowIsRefused();
    void rawReads();
    void rawWrites();
    void integerReadPastEnd();
    void byteOrder();
    void writerOverwritesTarget();
    void readsOnWritingStream();
    void jsonParseFailure_data();
    void jsonParseFailure();
    void variantOfOtherTypeWritesNothing();
    void registry();
    void allowedEmptyAtEnd_data();
    void allowedEmptyAtEnd();
    void classifiedAndShortStreamsReadShortPayloads();
    void variantsCompareByValue_data();
    void variantsCompareByValue();
};

// Qt Test calls this once before the first test. Without it the rows built with writesCustom() and
// readsCustom() would find no operators for their types.
void TestMostDataStream::initTestCase()
{
    MostDataStream::registerCustomStreamableMetaTypes();
}

// Each row gives a writer, the exact bytes it must produce and, where the value can be read back,
// a check. Plain Writer lambdas exercise operator<<, writesCustom() the registry; types with rows
// of both kinds must give the same format either way.
void TestMostDataStream::goldenBytes_data()
{
    QTest::addColumn<Writer>("write");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<Checker>("check"); // null for write-only forms

    QTest::newRow("quint8") << Writer([](MostDataStream& s) { s << quint8(0xAB); })
                            << bytes("ab") << reads(quint8(0xAB));
    QTest::newRow("quint16") << Writer([](MostDataStream& s) { s << quint16(0x1234); })
                             << bytes("1234") << reads(quint16(0x1234));
    QTest::newRow("quint32") << Writer([](MostDataStream& s) { s << quint32(0x12345678); })
                             << bytes("12345678") << reads(quint32(0x12345678));
    QTest::newRow("quint64")
        << Writer([](MostDataStream& s) { s << quint64(0x0102030405060708ULL); })
        << bytes("0102030405060708") << reads(quint64(0x0102030405060708ULL));
    QTest::newRow("bool") << writesCustom(true) << bytes("01") << readsCustom(true);
    // Signed values travel as two's complement at their full width, high byte first: -2 in four
    // bytes is fffffffe.
    QTest::newRow("int") << writesCustom(int(-2)) << bytes("fffffffe") << readsCustom(int(-2));
    QTest::newRow("uint") << writesCustom(uint(7)) << bytes("00000007") << readsCustom(uint(7));
    QTest::newRow("qlonglong") << writesCustom(qlonglong(-1)) << bytes("ffffffffffffffff")
                               << readsCustom(qlonglong(-1));
    QTest::newRow("qulonglong") << writesCustom(qulonglong(0x1122)) << bytes("0000000000001122")
                                << readsCustom(qulonglong(0x1122));
    QTest::newRow("short") << writesCustom(short(-3)) << bytes("fffd") << readsCustom(short(-3));
    QTest::newRow("ushort") << writesCustom(ushort(0xBEEF)) << bytes("beef")
                            << readsCustom(ushort(0xBEEF));
    QTest::newRow("uchar") << writesCustom(uchar(0x7F)) << bytes("7f") << readsCustom(uchar(0x7F));
    QTest::newRow("signed char") << writesCustom((signed char)(-1)) << bytes("ff")
                                 << readsCustom((signed char)(-1));
    // Text is an encoding byte, 02 for UTF-8, then the characters and a zero byte. An empty string
    // therefore still takes two bytes, 02 00.
    QTest::newRow("empty text") << Writer([](MostDataStream& s) { s << QString(); })
                                << bytes("0200") << reads(QString());
    // Traced: 02, then 41 for A, then c3 a4 for the umlaut in UTF-8, then the closing 00.
    QTest::newRow("text A umlaut-a") << Writer([](MostDataStream& s) { s << QString::fromUtf8("A\xc3\xa4"); })
                           << bytes("0241c3a400") << reads(QString::fromUtf8("A\xc3\xa4"));
    QTest::newRow("text as custom type") << writesCustom(QStringLiteral("hi")) << bytes("02686900")
                                         << readsCustom(QStringLiteral("hi"));
    // A byte array has neither length nor terminator, so reading one takes whatever is left in the
    // payload. It can only be the last field.
    QTest::newRow("byte array") << Writer([](MostDataStream& s) { s << bytes("0001ff"); })
                                << bytes("0001ff") << reads(bytes("0001ff"));
    QTest::newRow("byte array as custom type") << writesCustom(bytes("aabb")) << bytes("aabb")
                                               << readsCustom(bytes("aabb"));
    const QJsonObject object{{QStringLiteral("a"), 1}};
    // JSON travels as compact UTF-8 text. The explicit length 8 covers the encoding byte and the
    // seven characters of {"a":1}; the terminator is appended separately because the literal is
    // cut before its own zero.
    QTest::newRow("json document") << Writer([object](MostDataStream& s) { s << QJsonDocument(object); })
                                   << QByteArray("\x02{\"a\":1}", 8) + '\0'
                                   << reads(QJsonDocument(object));
    QTest::newRow("json object") << Writer([object](MostDataStream& s) { s << object; })
                                 << QByteArray("\x02{\"a\":1}", 8) + '\0' << reads(object);
    // The bits form one big-endian number padded to whole bytes, with bit 0 as the lowest bit of
    // the last byte. Bit 0 gives 0001 and bit 11 gives 0800, together 0801.
    QTest::newRow("bit array 12 bits, 0 and 11 set") << Writer([](MostDataStream& s) {
        QBitArray bits(12);
        bits.setBit(0);
        bits.setBit(11);
        s << bits;
    }) << bytes("0801") << Checker();
    // Nine bits need a second byte, and bit 8 is the lowest bit of the first one: 01 00.
    QTest::newRow("bit array 9 bits, bit 8 set") << Writer([](MostDataStream& s) {
        QBitArray bits(9);
        bits.setBit(8);
        s << bits;
    }) << bytes("0100") << Checker();
    QTest::newRow("empty bit array") << Writer([](MostDataStream& s) { s << QBitArray(); })
                                     << QByteArray() << Checker();
    // A variant is written as the value it holds, with no type tag in front. A reader has to know
    // the type beforehand, so the variant rows only check writing.
    QTest::newRow("variant short byte stream")
        << Writer([](MostDataStream& s) { s << QVariant::fromValue(MostShortByteStream(bytes("aabb"))); })
        << bytes("02aabb") << Checker();
    QTest::newRow("variant byte array") << Writer([](MostDataStream& s) { s << QVariant(bytes("aabb")); })
                                        << bytes("aabb") << Checker();
    QTest::newRow("variant text") << Writer([](MostDataStream& s) { s << QVariant(QStringLiteral("x")); })
                                  << bytes("027800") << Checker();
    QTest::newRow("variant uint") << Writer([](MostDataStream& s) { s << QVariant(uint(5)); })
                                  << bytes("00000005") << Checker();
    QTest::newRow("variant uchar")
        << Writer([](MostDataStream& s) { s << QVariant::fromValue(uchar(9)); }) << bytes("09")
        << Checker();
    const MostClassifiedStream classified{QStringLiteral("audio/mpeg"), bytes("aabbcc")};
    // Traced: 0003 is the length of the data, not of the whole field; then come the ten characters
    // of the media type and a zero byte, with no encoding byte as ordinary text has; then aabbcc.
    QTest::newRow("classified stream") << Writer([classified](MostDataStream& s) { s << classified; })
                                       << bytes("0003617564696f2f6d70656700aabbcc")
                                       << reads(classified);
    QTest::newRow("classified stream as custom type") << writesCustom(classified)
                                                      << bytes("0003617564696f2f6d70656700aabbcc")
                                                      << readsCustom(classified);
    QTest::newRow("classified stream, no data")
        << writesCustom(MostClassifiedStream{QStringLiteral("a"), QByteArray()}) << bytes("00006100")
        << readsCustom(MostClassifiedStream{QStringLiteral("a"), QByteArray()});
    QTest::newRow("short byte stream") << writesCustom(MostShortByteStream(bytes("aabb")))
                                       << bytes("02aabb")
                                       << readsCustom(MostShortByteStream(bytes("aabb")));
    // 255 is the largest length that its single prefix byte can hold. One byte more is refused,
    // see lengthPrefixOverflowIsRefused().
    QTest::newRow("short byte stream, 255 bytes")
        << writesCustom(MostShortByteStream(QByteArray(255, 'x')))
        << QByteArray(1, char(0xFF)) + QByteArray(255, 'x')
        << readsCustom(MostShortByteStream(QByteArray(255, 'x')));
    // The list has no count in front; its elements simply fill the payload to the end, two bytes
    // each.
    QTest::newRow("list of 16-bit values") << writesCustom(QList<quint16>{1, 0x203})
                                           << bytes("00010203")
                                           << readsCustom(QList<quint16>{1, 0x203});
    QTest::newRow("sender handle") << writesCustom(SenderHandle(0x3001, true)) << bytes("3001")
                                   << readsCustom(SenderHandle(0x3001, true));
    // The validity flag is not transmitted. An invalid handle produces the same two bytes as a
    // valid one, and reading always yields a valid one here.
    QTest::newRow("sender handle, invalid, reads valid") << writesCustom(SenderHandle(0x0102, false))
                                                        << bytes("0102")
                                                        << readsCustom(SenderHandle(0x0102, true));
    // Ids are packed as runs of 12-bit numbers, each run given by its start and the id after its
    // last. The first run starts at 0 implicitly, so only its end is written: [0] becomes 001,
    // plus a zero nibble to fill the second byte.
    QTest::newRow("function ids [0]") << writesCustom(FunctionIdList{0}) << bytes("0010")
                                      << readsCustom(FunctionIdList{0});
    // Traced: 0 to 2 gives 003, 5 to 6 gives 005 007, and 0x10 gives 010 011. That is 15 nibbles,
    // so one zero nibble completes the eighth byte.
    QTest::newRow("function ids [0 1 2 5 6 0x10]")
        << writesCustom(FunctionIdList{0, 1, 2, 5, 6, 0x010}) << bytes("0030050070100110")
        << readsCustom(FunctionIdList{0, 1, 2, 5, 6, 0x010});
    QTest::newRow("function ids [0 1 2 3 0x200 0x201 0xC05]")
        << writesCustom(FunctionIdList{0, 1, 2, 3, 0x200, 0x201, 0xC05})
        << bytes("004200202c05c060")
        << readsCustom(FunctionIdList{0, 1, 2, 3, 0x200, 0x201, 0xC05});
    // 0xFFE is the highest id that fits, because the end of its run, 0xFFF, is the largest 12-bit
    // number.
    QTest::newRow("function ids up to 0xFFE")
        << writesCustom(FunctionIdList{0, 0xFFE}) << bytes("001ffefff0")
        << readsCustom(FunctionIdList{0, 0xFFE});
    // An empty list leaves no trace in the payload, as even [0] needs two bytes.
    QTest::newRow("empty function ids") << writesCustom(FunctionIdList()) << QByteArray()
                                        << Checker();
    QTest::newRow("unregistered type writes nothing") << Writer([](MostDataStream& s) {
        const double value = 1.5;
        s.writeCustomType(QMetaType::Double, &value);
    }) << QByteArray() << Checker();
}

// Writes the row into an empty buffer and compares the bytes, then decodes the expected bytes
// rather than the written ones, so that reading is tested against the literal itself.
void TestMostDataStream::goldenBytes()
{
    QFETCH(Writer, write);
    QFETCH(QByteArray, expected);
    QFETCH(Checker, check);

    QByteArray out;
    MostDataStream writer(&out);
    write(writer);
    QCOMPARE(out.toHex(' '), expected.toHex(' '));

    // An empty std::function tests as false, which ends the row after the byte comparison for the
    // write-only forms.
    if (!check)
        return;
    // Round trip, followed by a sentinel that must stay for the next field (fields that take
    // the payload's whole tail are read alone).
    const QByteArray tag(QTest::currentDataTag());
    // The decision rests on the wording of the row's tag. A new readable row whose type consumes
    // the whole payload needs one of these phrases in its name; otherwise the 5a sentinel would be
    // read as part of its value.
    const bool takesTail = (tag.contains("byte array") && !tag.contains("short"))
        || tag.contains("list of 16-bit") || tag.contains("function ids");
    MostDataStream reader(takesTail ? expected : expected + bytes("5a"));
    QVERIFY(check(reader));
    QCOMPARE(reader.status(), MostDataStream::Ok);
    if (takesTail)
        QVERIFY(reader.atEnd());
    else
        QCOMPARE(reader.readAll().toHex(), QByteArray("5a"));
}

// The first payload byte selects the encoding: 00 is UTF-16, 01 is ISO-8859-15, 02 is UTF-8. The
// warnings column also decides which status readText() expects, and rest holds the bytes that must
// remain for the next field.
void TestMostDataStream::readText_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QByteArray>("rest");

    const QString before = QStringLiteral("unchanged");
    QTest::newRow("utf-16") << bytes("00004100420000") << QStringLiteral("AB") << QStringList()
                            << QByteArray();
    QTest::newRow("utf-16 with byte-order mark, rest kept")
        << bytes("00feff0041000077") << QStringLiteral("A") << QStringList() << bytes("77");
    // The terminator may be missing at the end of the payload; the text then runs to the last byte
    // and the status stays Ok.
    QTest::newRow("utf-16 to the end") << bytes("000041") << QStringLiteral("A") << QStringList()
                                       << QByteArray();
    // Only the first mark is dropped: after 00, feff disappears, the second feff becomes a
    // character and 0041 is A.
    QTest::newRow("utf-16, second byte-order mark is text")
        << bytes("00fefffeff00410000") << QString(QChar(0xFEFF)) + QStringLiteral("A") << QStringList()
        << QByteArray();
    // A leading fffe does not switch the byte order. It is kept as the character 0xFFFE, and 0041
    // after it is still read as A.
    QTest::newRow("utf-16, swapped mark is text, swaps nothing")
        << bytes("00fffe00410000") << QString(QChar(0xFFFE)) + QStringLiteral("A") << QStringList()
        << QByteArray();
    // The eight code points where ISO-8859-15 differs from Latin-1, and one where it does not.
    const struct
    {
        const char* hex;
        ushort unicode;
    } latin9[] = {{"a4", 0x20AC}, {"a6", 0x0160}, {"a8", 0x0161}, {"b4", 0x017D}, {"b8", 0x017E},
                  {"bc", 0x0152}, {"bd", 0x0153}, {"be", 0x0178}, {"e9", 0x00E9}};
    for (const auto& c : latin9) {
        // For a4 the payload is 01 41 a4 42 00 and the text is A, the euro sign, B. The plain
        // letters on both sides show that the neighbours are untouched. The B after %1 is not a
        // digit and so does not become part of the place marker.
        QTest::addRow("iso-8859-15 %s", c.hex)
            << bytes((QByteArray("0141") + c.hex + "4200").constData()) << QStringLiteral("A%1B").arg(QChar(c.unicode))
            << QStringList() << QByteArray();
    }
    QTest::newRow("utf-8, rest kept") << bytes("02c3a4000102") << QString(QChar(0xE4))
                                      << QStringList() << bytes("0102");
    QTest::newRow("utf-8 to the end") << bytes("024142") << QStringLiteral("AB") << QStringList()
                                      << QByteArray();
    // For an encoding that cannot be read, only the selector byte is consumed and the target keeps
    // its old text. 41 00 stays in the stream because the reader does not look for the end of such
    // a text.
    QTest::newRow("not implemented 03")
        << bytes("034100") << before
        << QStringList{QStringLiteral("String encoding is not implemented: 3"),
                       QStringLiteral("Codec does not exist for encoding: 3")}
        << bytes("4100");
    QTest::newRow("not implemented 06") << bytes("06") << before
                                        << QStringList{QStringLiteral("String encoding is not implemented: 6"),
                                                       QStringLiteral("Codec does not exist for encoding: 6")}
                                        << QByteArray();
    QTest::newRow("unknown 07") << bytes("07") << before
                                << QStringList{QStringLiteral("Invalid or unknown string encoding: 7"),
                                               QStringLiteral("Codec does not exist for encoding: 7")}
                                << QByteArray();
    // Unlike an unreadable encoding, a payload with no bytes at all clears the target, logs
    // nothing and is reported as ReadPastEnd.
    QTest::newRow("exhausted payload") << QByteArray() << QString() << QStringList() << QByteArray();
}

void TestMostDataStream::readText()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, expected);
    QFETCH(QStringList, warnings);
    QFETCH(QByteArray, rest);

    LogCapture log;
    MostDataStream stream(payload);
    // A recognisable start value separates the two failure results: left alone for an unreadable
    // encoding, emptied for an exhausted payload.
    QString text = QStringLiteral("unchanged");
    stream >> text;
    QCOMPARE(text, expected);
    const QStringList logged = log.messages(QtWarningMsg);
    // The counts are compared first, as a mismatch returns from the test and keeps the loop below
    // from indexing past the end of the log.
    QCOMPARE(logged.size(), warnings.size());
    for (int i = 0; i < warnings.size(); ++i)
        QVERIFY2(logged.at(i).endsWith(warnings.at(i)), qPrintable(logged.at(i)));
    // The reader learns of a text it could not read from the stream, not from the log.
    const MostDataStream::Status status = !warnings.isEmpty() ? MostDataStream::ReadCorruptData
                                          : payload.isEmpty()  ? MostDataStream::ReadPastEnd
                                                               : MostDataStream::Ok;
    QCOMPARE(stream.status(), status);
    QCOMPARE(stream.readAll().toHex(), rest.toHex());
}

// Zero bytes inside a text are written as they are, but the reader stops at the first one. Out of
// 02 41 00 42 00 77 it takes A, and 42 00 77 is left for whatever is read next.
void TestMostDataStream::textWithNulCharacter()
{
    const QString text = QStringLiteral("A") + QChar(0) + QStringLiteral("B");
    QByteArray out;
    MostDataStream writer(&out);
    writer << text << quint8(0x77);
    QCOMPARE(out.toHex(' '), QByteArray("02 41 00 42 00 77"));

    MostDataStream reader(out);
    QString read;
    reader >> read;
    QCOMPARE(read, QStringLiteral("A"));
    QCOMPARE(reader.readAll().toHex(' '), QByteArray("42 00 77"));
}

// Payloads are sequences of 12-bit numbers: the end of the first run, then start and end of each
// further run. The malformed column covers both the warning and the ReadCorruptData status.
void TestMostDataStream::functionIdListReading_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<FunctionIdList>("initial");
    QTest::addColumn<FunctionIdList>("expected");
    QTest::addColumn<bool>("malformed");

    // 003 gives the ids 0 to 2. 005 opens a run that has no end; it is ignored without counting as
    // malformed.
    QTest::newRow("dangling start dropped") << bytes("003005") << FunctionIdList()
                                            << FunctionIdList{0, 1, 2} << false;
    QTest::newRow("first end 0") << bytes("0000") << FunctionIdList() << FunctionIdList() << true;
    // Numbers 003, 005, 005, 010: the second run would start and end at 5. Reading stops there,
    // keeps 0 to 2 and ignores the 010 behind it.
    QTest::newRow("end not after start, ids so far kept")
        << bytes("003005005010") << FunctionIdList() << FunctionIdList{0, 1, 2} << true;
    // Numbers 002, 001, 003: the second run starts at 1, before the previous end 2, and is
    // rejected as a whole even though id 2 would be new.
    QTest::newRow("run starting inside the previous one")
        << bytes("0020010030") << FunctionIdList() << FunctionIdList{0, 1} << true;
    // Numbers 002, 002, 004: touching runs are accepted when read, although the writer joins
    // consecutive ids into a single run.
    QTest::newRow("run starting where the previous one ends")
        << bytes("0020020040") << FunctionIdList() << FunctionIdList{0, 1, 2, 3} << false;
    QTest::newRow("appends to the given list") << bytes("0010") << FunctionIdList{9}
                                               << FunctionIdList{9, 0} << false;
    // Eight bits cannot hold a 12-bit number, so this yields no id, just as a padding nibble
    // would, and the status stays Ok.
    QTest::newRow("single byte") << bytes("00") << FunctionIdList() << FunctionIdList() << false;
    QTest::newRow("empty payload") << QByteArray() << FunctionIdList() << FunctionIdList() << false;
}

void TestMostDataStream::functionIdListReading()
{
    QFETCH(QByteArray, payload);
    QFETCH(FunctionIdList, initial);
    QFETCH(FunctionIdList, expected);
    QFETCH(bool, malformed);

    LogCapture log;
    MostDataStream stream(payload);
    FunctionIdList list = initial;
    stream >> list;
    QCOMPARE(list, expected);
    QCOMPARE(log.containsPart(QtWarningMsg, QStringLiteral("Malformed functions list, ignoring")),
             malformed);
    QCOMPARE(stream.status(), malformed ? MostDataStream::ReadCorruptData : MostDataStream::Ok);
    // The whole payload is used up in the malformed cases too, so nothing after a broken list can
    // be mistaken for another field.
    QVERIFY(stream.atEnd());
}

void TestMostDataStream::functionIdListOverlappingRunsAreBounded()
{
    // The run [0, 0xFFE) over and over: read naively it would repeat 4094 ids per three bytes.
    QByteArray payload = bytes("ffe000");
    for (int i = 0; i < 20000; ++i)
        payload += bytes("ffe000");
    LogCapture log;
    MostDataStream stream(payload);
    FunctionIdList list;
    stream >> list;
    // Only the first run counts, 0xFFE or 4094 ids. The next one starts at 0, before the previous
    // end, and stops the reading. All 20001 runs together would have given almost 82 million ids.
    QCOMPARE(list.size(), 0xFFE);
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Malformed functions list")));
}

// The lists here break a rule of the packed form: start at 0, rise strictly, and stay at or below
// 0xFFE. For 0xFFF the end of the run would be 0x1000, which needs 13 bits.
void TestMostDataStream::functionIdListUnencodableIsRefused_data()
{
    QTest::addColumn<FunctionIdList>("list");
    QTest::addColumn<QString>("printed"); // the same with either Qt
    QTest::newRow("id 0xFFF") << FunctionIdList{0, 0xFFF} << QStringLiteral("(0, 4095)");
    QTest::newRow("id above 12 bits") << FunctionIdList{0, 1, 0x1000} << QStringLiteral("(0, 1, 4096)");
    QTest::newRow("not starting at 0") << FunctionIdList{1, 2} << QStringLiteral("(1, 2)");
    QTest::newRow("descending") << FunctionIdList{0, 5, 3} << QStringLiteral("(0, 5, 3)");
    QTest::newRow("repeated id") << FunctionIdList{0, 1, 1} << QStringLiteral("(0, 1, 1)");
}

void TestMostDataStream::functionIdListUnencodableIsRefused()
{
    QFETCH(FunctionIdList, list);
    LogCapture log;
    QByteArray out;
    MostDataStream stream(&out);
    stream << list;
    // The list is refused as a whole. Nothing of the part that would still fit, such as the
    // leading 0, may reach the buffer.
    QVERIFY(out.isEmpty());
    QCOMPARE(stream.status(), MostDataStream::WriteFailed);
    QCOMPARE(log.count(QtWarningMsg), 1);
    QFETCH(QString, printed);
    const QString warning = log.messages(QtWarningMsg).value(0);
    QVERIFY2(warning.endsWith(QStringLiteral("Function list cannot be packed, not written: ") + printed),
             qPrintable(warning));
}

// A size that does not fit its prefix is neither cut nor wrapped: 256 is too much for the one byte
// of a short stream and 65536 for the two bytes of a classified stream. Each refusal logs one
// warning and writes nothing, not even the prefix or the media type.
void TestMostDataStream::lengthPrefixOverflowIsRefused()
{
    LogCapture log;
    QByteArray out;
    MostDataStream stream(&out);
    stream << MostShortByteStream(QByteArray(256, 'x'));
    QVERIFY(out.isEmpty());
    QCOMPARE(stream.status(), MostDataStream::WriteFailed);

    QByteArray out2;
    MostDataStream stream2(&out2);
    stream2 << MostClassifiedStream{QStringLiteral("a"), QByteArray(65536, 'x')};
    QVERIFY(out2.isEmpty());
    QCOMPARE(stream2.status(), MostDataStream::WriteFailed);
    QCOMPARE(log.count(QtWarningMsg), 2);

    // The largest sizes that fit are written whole.
    QByteArray out3;
    MostDataStream stream3(&out3);
    stream3 << MostClassifiedStream{QString(), QByteArray(65535, 'x')};
    // Two bytes of length, the zero byte of the empty media type, and the data.
    QCOMPARE(out3.size(), 2 + 1 + 65535);
    QCOMPARE(out3.left(3).toHex(), QByteArray("ffff00"));
    QCOMPARE(stream3.status(), MostDataStream::Ok);
}

// Two separate blocks, so that each log counts only its own warnings. The first asks for more than
// there is, the second covers an empty payload and sizes that are zero or negative.
void TestMostDataStream::rawReads()
{
    {
        LogCapture log;
        MostDataStream stream(bytes("01020304"));
        QByteArray out = "x";
        // Asking for 10 of 4 bytes delivers the 4, replaces the old content of the target, logs a
        // warning and sets ReadPastEnd.
        QCOMPARE(stream.readRawData(out, 10), qint64(4));
        QCOMPARE(out.toHex(), QByteArray("01020304"));
        QCOMPARE(log.count(QtWarningMsg), 1);
        QCOMPARE(stream.status(), MostDataStream::ReadPastEnd);
        // With the payload used up the result is -1, not 0, and the target is emptied so that the
        // earlier bytes cannot be taken for new ones.
        QCOMPARE(stream.readRawData(out, 1), qint64(-1));
        QVERIFY(out.isEmpty());
        QCOMPARE(log.count(QtWarningMsg), 2);
        QCOMPARE(stream.status(), MostDataStream::ReadPastEnd);
    }
    {
        LogCapture log;
        // Braces are needed: with parentheses this line would declare a function instead of a
        // stream.
        MostDataStream empty{QByteArray()};
        QByteArray out = "x";
        QCOMPARE(empty.readRawData(out, 4), qint64(-1));
        QVERIFY(out.isEmpty());
        QVERIFY(empty.readAll().isEmpty());
        MostDataStream stream(bytes("0102"));
        out = "x";
        QCOMPARE(stream.readRawData(out, 0), qint64(-1));
        QVERIFY(out.isEmpty());
        QCOMPARE(stream.readRawData(out, -2), qint64(-1));
        // Neither the empty payload nor the sizes 0 and -2 log anything, whereas reading on after
        // the bytes are used up does. The next read shows that they did not move the position
        // either.
        QCOMPARE(log.count(QtWarningMsg), 0);
        QCOMPARE(stream.readRawData(out, 1), qint64(1));
        QCOMPARE(stream.readAll().toHex(), QByteArray("02"));
    }
}

// The size argument limits what is taken from the array: 2 of 3 bytes are written, a negative size
// writes nothing and returns -1, and 5 is cut down to the 2 bytes present. The final buffer proves
// that the rejected call left no gap.
void TestMostDataStream::rawWrites()
{
    QByteArray out;
    MostDataStream stream(&out);
    QCOMPARE(stream.writeRawData(bytes("010203"), 2), qint64(2));
    QCOMPARE(stream.writeRawData(bytes("0405"), -2), qint64(-1));
    QCOMPARE(stream.writeRawData(bytes("0607"), 5), qint64(2));
    QCOMPARE(stream.writeAll(bytes("08")), qint64(1));
    QCOMPARE(out.toHex(), QByteArray("0102060708"));
}

void TestMostDataStream::integerReadPastEnd()
{
    MostDataStream stream(bytes("0102"));
    quint32 value = 7;
    stream >> value;
    // An integer is read whole or not at all: two bytes for a four-byte value give 0, not 0102.
    // Both bytes are consumed all the same, as the atEnd() check shows.
    QCOMPARE(value, quint32(0));
    QCOMPARE(stream.status(), MostDataStream::ReadPastEnd);
    QVERIFY(stream.atEnd());
}

void TestMostDataStream::byteOrder()
{
    QByteArray out;
    MostDataStream stream(&out);
    QCOMPARE(stream.byteOrder(), MostDataStream::BigEndian);
    // A value outside the enum does not stay as given: 5 is stored as 1, and the integers written
    // next come out low byte first.
    stream.setByteOrder(MostDataStream::ByteOrder(5));
    QCOMPARE(int(stream.byteOrder()), 1);
    stream << quint16(0x1234) << quint32(0x01020304);
    QCOMPARE(out.toHex(), QByteArray("341204030201"));

    // The byte order applies to UTF-16 text as well. After the selector 00 the units are 41 00, 42
    // 00 and the terminator 00 00, each with its low byte first.
    MostDataStream reader(bytes("00410042000000"));
    reader.setByteOrder(MostDataStream::LittleEndian);
    QString text;
    reader >> text;
    QCOMPARE(text, QStringLiteral("AB"));
}

// Writing starts at the beginning of an existing buffer and replaces byte by byte. It neither
// appends nor truncates, so Y and Z survive; pass an empty array to get only the new bytes.
void TestMostDataStream::writerOverwritesTarget()
{
    QByteArray target = "WXYZ";
    MostDataStream stream(&target);
    stream << quint8(0x41) << quint8(0x42);
    QCOMPARE(target, QByteArray("ABYZ"));
}

// A writing stream has nothing to read: reads give empty values and leave the write position
// where it was.
void TestMostDataStream::readsOnWritingStream()
{
    QByteArray target;
    MostDataStream stream(&target);
    stream << quint16(0x4142);
    QCOMPARE(stream.bytesAvailable(), qint64(0));
    QVERIFY(stream.atEnd());
    // The targets start with content so that the checks below prove they were reset, not merely
    // left alone.
    quint32 value = 7;
    QString text = QStringLiteral("kept");
    MostShortByteStream blob(QByteArray("kept"));
    stream >> value >> text >> blob;
    QCOMPARE(value, quint32(0));
    QVERIFY(text.isEmpty());
    QVERIFY(blob.isEmpty());
    QCOMPARE(stream.status(), MostDataStream::ReadPastEnd);
    QCOMPARE(stream.bytesAvailable(), qint64(0));
    // A failed read does not block writing: with the status still at ReadPastEnd, 43 lands
    // directly behind 41 42.
    stream << quint8(0x43);
    QCOMPARE(target, QByteArray("ABC"));
}

void TestMostDataStream::jsonParseFailure_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    QTest::newRow("broken") << QByteArray("{broken") << QString();
    // Qt's parser recurses once per level and stops past 1024 of them.
    QTest::newRow("nested too deeply") << QByteArray(1025, '[') + QByteArray(1025, ']')
                                       << QStringLiteral("too deeply nested document");
}

void TestMostDataStream::jsonParseFailure()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    LogCapture log;
    MostDataStream stream("\x02" + json + '\0');
    // Starts from a valid document, so that isNull() below shows the failed parse replaced it.
    QJsonDocument document = QJsonDocument(QJsonObject{{QStringLiteral("x"), 1}});
    stream >> document;
    QVERIFY(document.isNull());
    // The text is consumed up to and including its terminator before parsing, so a broken document
    // does not shift the field after it.
    QVERIFY(stream.atEnd());
    QCOMPARE(stream.status(), MostDataStream::ReadCorruptData);
    // The warning gives the parser's reason.
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("failed with error:")));
    QVERIFY(log.containsPart(QtWarningMsg, error));
}

// A double inside a variant is refused with a critical message and WriteFailed. writeCustomType()
// with a type that has no operators differs: it warns and sets NoStreamOperators, see registry().
void TestMostDataStream::variantOfOtherTypeWritesNothing()
{
    LogCapture log;
    QByteArray out;
    MostDataStream stream(&out);
    stream << QVariant(1.5);
    QVERIFY(out.isEmpty());
    QCOMPARE(stream.status(), MostDataStream::WriteFailed);
    QVERIFY(log.containsPart(QtCriticalMsg, QStringLiteral("Unhandled type: double")));
}

// Walks Marker through the registry in order: no operators, first registration, repeated
// registration. The steps without operators must come first, since the registration holds for the
// rest of the process.
void TestMostDataStream::registry()
{
    // Registered under an explicit name because the warnings checked below contain it.
    const int type = qRegisterMetaType<Marker>("Marker");
    LogCapture log;
    Marker marker;
    QByteArray out;
    {
        MostDataStream stream(&out);
        stream.writeCustomType(type, &marker);
        QCOMPARE(stream.status(), MostDataStream::NoStreamOperators);
        MostDataStream unread(bytes("01"));
        unread.readCustomType(type, &marker);
        QCOMPARE(unread.status(), MostDataStream::NoStreamOperators);
        // A read without operators leaves the payload alone; the byte is still available
        // afterwards.
        QCOMPARE(unread.bytesAvailable(), qint64(1));
    }
    QVERIFY(out.isEmpty());
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Type Marker has no stream operators registered.")));

    // The last argument is what isAllowedEmptyAtEnd() later returns. The two calls pass opposite
    // values, so the check at the end also shows whose flag was kept.
    MostDataStream::registerStreamOperators(type, &readFirst, &writeFirst, true);
    MostDataStream::registerStreamOperators(type, &readSecond, &writeSecond, false);
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Marker has stream operators already registered!")));
    // Id 0 is Qt's unknown type. The call has to return without disturbing the entry for Marker,
    // which the following steps use.
    MostDataStream::registerStreamOperators(0, &readSecond, &writeSecond, false);
    {
        MostDataStream stream(&out);
        stream.writeCustomType(type, &marker);
    }
    // The first registration wins throughout: byte 11 from its writer, mark 1 from its reader and
    // its flag true.
    QCOMPARE(out.toHex(), QByteArray("11"));
    MostDataStream reader(bytes("00"));
    reader.readCustomType(type, &marker);
    QCOMPARE(marker.value, quint8(1));
    QVERIFY(MostDataStream::isAllowedEmptyAtEnd(type));
}

// Queued arguments and signal spies compare the payload types as variants, by value.
void TestMostDataStream::variantsCompareByValue_data()
{
    // Each row holds a value, an equal one built separately, and one that differs in a single
    // respect: an id, the validity flag, the order of the elements or the data.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("same");
    QTest::addColumn<QVariant>("other");
    QTest::newRow("FunctionIdList") << QVariant::fromValue(FunctionIdList{0, 1, 5})
                                    << QVariant::fromValue(FunctionIdList{0, 1, 5})
                                    << QVariant::fromValue(FunctionIdList{0, 1, 6});
    QTest::newRow("SenderHandle") << QVariant::fromValue(SenderHandle(0x3001, true))
                                  << QVariant::fromValue(SenderHandle(0x3001, true))
                                  << QVariant::fromValue(SenderHandle(0x3001, false));
    QTest::newRow("QList<quint16>") << QVariant::fromValue(QList<quint16>{1, 0x203})
                                    << QVariant::fromValue(QList<quint16>{1, 0x203})
                                    << QVariant::fromValue(QList<quint16>{0x203, 1});
    QTest::newRow("MostClassifiedStream")
        << QVariant::fromValue(MostClassifiedStream{QStringLiteral("a"), bytes("01")})
        << QVariant::fromValue(MostClassifiedStream{QStringLiteral("a"), bytes("01")})
        << QVariant::fromValue(MostClassifiedStream{QStringLiteral("a"), bytes("02")});
}

void TestMostDataStream::variantsCompareByValue()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, same);
    QFETCH(QVariant, other);
    // Both variants must hold their own storage. If they shared it, a comparison by address would
    // pass as well and the test would say nothing about values.
    QVERIFY(value.constData() != same.constData());
    QVERIFY(value == same);
    QVERIFY(!(value != same));
    QVERIFY(value != other);
}

// Lists the types for which a payload that has already ended counts as an empty value.
// FunctionIdList is not among them, although reading one from an empty payload succeeds with
// status Ok.
void TestMostDataStream::allowedEmptyAtEnd_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("QString") << int(QMetaType::QString) << true;
    QTest::newRow("QByteArray") << int(QMetaType::QByteArray) << true;
    QTest::newRow("QList<quint16>") << Kov::QtCompat::metaTypeId("QList<quint16>") << true;
    QTest::newRow("bool") << int(QMetaType::Bool) << false;
    QTest::newRow("int") << int(QMetaType::Int) << false;
    QTest::newRow("ushort") << int(QMetaType::UShort) << false;
    QTest::newRow("uchar") << int(QMetaType::UChar) << false;
    QTest::newRow("FunctionIdList") << qMetaTypeId<FunctionIdList>() << false;
    QTest::newRow("SenderHandle") << qMetaTypeId<SenderHandle>() << false;
    QTest::newRow("MostShortByteStream") << qMetaTypeId<MostShortByteStream>() << false;
    QTest::newRow("MostClassifiedStream") << qMetaTypeId<MostClassifiedStream>() << false;
    QTest::newRow("double, not registered") << int(QMetaType::Double) << false;
}

void TestMostDataStream::allowedEmptyAtEnd()
{
    QFETCH(int, type);
    QFETCH(bool, allowed);
    // Guards the type lookup: with the unknown type's id 0, a row that expects false could pass
    // without testing its type.
    QVERIFY(type != 0);
    QCOMPARE(MostDataStream::isAllowedEmptyAtEnd(type), allowed);
}

// When a length prefix promises more than the payload holds, the bytes that are there are still
// delivered. In 0005 61 00 01 the prefix says 5, but only 01 follows the media type, so the data
// is 01 with ReadPastEnd and one warning.
void TestMostDataStream::classifiedAndShortStreamsReadShortPayloads()
{
    LogCapture log;
    MostDataStream stream(bytes("0005610001"));
    MostClassifiedStream classified;
    stream >> classified;
    QCOMPARE(classified.mediaType, QStringLiteral("a"));
    QCOMPARE(classified.data.toHex(), QByteArray("01"));
    QCOMPARE(stream.status(), MostDataStream::ReadPastEnd);
    QCOMPARE(log.count(QtWarningMsg), 1);

    // Likewise, prefix 04 with two bytes behind it yields aabb.
    MostDataStream shortStream(bytes("04aabb"));
    MostShortByteStream value;
    shortStream >> value;
    QCOMPARE(QByteArray(value).toHex(), QByteArray("aabb"));
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc file has to be
// included after it because the class with Q_OBJECT is defined in this source file, not in a
// header.
QTEST_GUILESS_MAIN(TestMostDataStream)
#include "tst_mostdatastream.moc"
