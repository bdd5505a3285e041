/*
 * Builds pages in memory and checks how the reader finds, bounds and translates the items on them.
 * A page starts with a format byte; a lookup table of six-byte entries follows at byte 3, and the
 * data of the entries lie behind it in table order. Items are read either from a page passed in
 * directly or from the current page that QuispPageGet_init sets, and the two ways must agree.
 * Mapped reads first translate a block or field id from the caller's layout generation, the high
 * byte of its version, to that of the block on the page. The last slots use damaged pages and an
 * item on the very last byte.
 */
#include "coding/quispdefaults.h"
#include "coding/quisppageget.h"
#include "pagebuilder.h"

#include <QtTest>

#include <array>
#include <map>

namespace {

// A page of the current layout generation with every kind of entry.
QByteArray fullPage()
{
    // The two halves of 0xA5 differ, so a read with mask 0x0F must give 5, and a wrong mask or
    // shift would show.
    QByteArray block1 = PageBuilder::defaultPayload(1);
    block1[0] = char(0xA5);
    return PageBuilder()
        .block(1, 0x0613, block1)
        .defaultBlock(3)
        .defaultBlock(7)
        .defaultBlock(62)
        .defaultBlock(63)
        .adjust(0x800007F4u, 2, QByteArray(2024, char(0x42)))
        .key(0xFFFFFF04u, QByteArray::fromHex("3412"))
        .key(0xFFFFFF09u, QByteArray::fromHex("0102030405"))
        .key(0xF0001002u, QByteArray("WVWZZZ1KZAW000001"))
        .build();
}

// What the id mapping returns when the page's generation has no counterpart for an id.
const uint32_t Absent = QUISP_MAPPED_ID_ABSENT;

} // namespace

class TestQuispPageGet : public QObject
{
    Q_OBJECT

private:
    // QuispPageGet_init is given a bare pointer and later reads go through it, so the bytes need
    // an owner that lives longer than the call.
    QByteArray m_page;

private slots:
    // QtTest calls this before each test and each data row, which clears the view left by the one
    // before. The page used by plain value reads is not cleared by null, so a test must set its
    // own page before it reads that way.
    void init() { QuispPageGet_init(nullptr); }

    // Result 1 means the item is not on the page, 2 that it is longer than four bytes, 3 that the
    // page format is not accepted, and 4 that the version does not match. On each of these the
    // output stays at 0xEEEEEEEE.
    void readValue_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<uint32_t>("id");
        QTest::addColumn<uint32_t>("expected");
        QTest::addColumn<int>("result");
        QTest::addColumn<uint32_t>("value");
        const QByteArray page = fullPage();
        QTest::newRow("field bits 1..2") << page << 0x5F000030u << 1555u << 0 << 3u;
        // The page holds 0x0613. Its high byte 6 must match the expected version, so 0x0413 is
        // refused, while 0x06FF in the next row differs only in the low byte and is accepted.
        QTest::newRow("field, other major") << page << 0x5F000030u << 0x0413u << 4 << 0xEEEEEEEEu;
        QTest::newRow("field, other minor") << page << 0x5F000030u << 0x06FFu << 0 << 3u;
        QTest::newRow("field bits 3..7") << page << 0x5F0007C0u << 1555u << 0 << 0u;
        QTest::newRow("field mask 0x0F of 0xA5") << page << 0x40800078u << 1555u << 0 << 5u;
        QTest::newRow("whole byte") << page << 0x5F8007F8u << 1555u << 0 << 0u;
        QTest::newRow("multi-byte") << page << 0x7F800803u << 1555u << 0 << 0x111111u;
        QTest::newRow("block of 1 byte") << page << 62u << 1555u << 0 << 6u;
        QTest::newRow("block of 150 bytes") << page << 3u << 1555u << 2 << 0xEEEEEEEEu;
        QTest::newRow("block missing") << page << 16u << 1555u << 1 << 0xEEEEEEEEu;
        // The id names block 9, which this page does not carry; a field is only as present as its
        // block.
        QTest::newRow("field of missing block") << page << 0x44804878u << 1555u << 1 << 0xEEEEEEEEu;
        // Multi-byte values are little-endian: the stored bytes 34 12 read as 0x1234. Keys ignore
        // the expected version.
        QTest::newRow("key 2 bytes, any version") << page << 0xFFFFFF04u << 0x9999u << 0 << 0x1234u;
        QTest::newRow("key 5 bytes") << page << 0xFFFFFF09u << 0u << 2 << 0xEEEEEEEEu;
        QTest::newRow("key missing") << page << 0xFFFFFF00u << 0u << 1 << 0xEEEEEEEEu;
        // Adjust offsets count from the start of the 12-byte header. This item is 2 bytes at
        // offset 16, the fifth and sixth byte of the 0x42 filling.
        QTest::newRow("adjust item") << page << 0x80100002u << 2u << 0 << 0x4242u;
        QTest::newRow("adjust, wrong version") << page << 0x80100002u << 0x0102u << 4 << 0xEEEEEEEEu;
        // Offset 8 lies inside the header, at the byte that holds the version.
        QTest::newRow("adjust header byte 8") << page << 0x80080001u << 2u << 0 << 2u;
        QTest::newRow("format 2") << PageBuilder(PageBuilder().defaultBlock(62)).format(2).build() << 62u << 1555u
                                  << 3 << 0xEEEEEEEEu;
        // The entry is written to the page, but the declared table length decides how many entries
        // are searched, and here that is none.
        QTest::newRow("lookup length 0, key")
            << PageBuilder().key(0xFFFFFF04u, "ab").lookupLength(0).build() << 0xFFFFFF04u << 0u << 1 << 0xEEEEEEEEu;
        // 13 / 6 = 2 entries; the data of entry 0 starts 13 bytes after the table.
        QTest::newRow("lookup length 13")
            << PageBuilder().key(0xFFFFFF04u, "\x01\x02").key(0xFFFFFF02u, "\x07").lookupLength(13).build()
                   .insert(3 + 12, '\x00')
                   .left(PageBuilder::PageSize)
            << 0xFFFFFF02u << 0u << 0 << 7u;
    }

    void readValue()
    {
        QFETCH(QByteArray, page);
        QFETCH(uint32_t, id);
        QFETCH(uint32_t, expected);
        QFETCH(int, result);
        QFETCH(uint32_t, value);
        uint32_t v = 0xEEEEEEEEu;
        QCOMPARE(QuispPageGet_getValue_internal(page.constData(), id, expected, &v), result);
        QCOMPARE(v, value);
        // The same through the current page.
        m_page = page;
        // The result is not checked, because one row has a format that init refuses; the read
        // after it must then report 3 itself.
        QuispPageGet_init(m_page.constData());
        v = 0xEEEEEEEEu;
        QCOMPARE(QuispPageGet_getValue(id, expected, &v), result);
        QCOMPARE(v, value);
    }

    void readBuffer()
    {
        m_page = fullPage();
        QCOMPARE(QuispPageGet_init(m_page.constData()), 0);

        QByteArray small(100, 'x');
        uint32_t length = 0;
        // A buffer that is too small gives 9 and stays untouched, but the length is still set to
        // the 150 bytes needed, so a caller can allocate and ask again.
        QCOMPARE(QuispPageGet_getBuffer(3, 1555, small.data(), 100, &length), 9);
        QCOMPARE(length, 150u);
        QCOMPARE(small, QByteArray(100, 'x'));
        QByteArray exact(150, 'x');
        QCOMPARE(QuispPageGet_getBuffer(3, 1555, exact.data(), 150, &length), 0);
        QCOMPARE(exact, PageBuilder::defaultPayload(3));

        QByteArray vin(17, 0);
        QCOMPARE(QuispPageGet_getBuffer(0xF0001002u, 0, vin.data(), 17, &length), 0);
        QCOMPARE(vin, QByteArray("WVWZZZ1KZAW000001"));
        QCOMPARE(QuispPageGet_getBuffer(0xF0001002u, 0, nullptr, 17, &length), 11);
        QCOMPARE(QuispPageGet_getBuffer(0xF0001002u, 0, vin.data(), 17, nullptr), 11);

        // In place: a pointer into the page, no copy.
        const void* data = nullptr;
        // Offset 12 and length 0x7E8 = 2024: everything behind the adjust header.
        QCOMPARE(QuispPageGet_getBuffer_internal(m_page.constData(), 0x800C07E8u, 2, &data, &length), 0);
        QCOMPARE(length, 2024u);
        QVERIFY(data > static_cast<const void*>(m_page.constData()));
        QCOMPARE(QByteArray(static_cast<const char*>(data), 2024), QByteArray(2024, char(0x42)));
        QCOMPARE(QuispPageGet_getBuffer_internal(nullptr, 62, 1555, &data, &length), 11);
        QCOMPARE(QuispPageGet_getBuffer_internal(m_page.constData(), 62, 1555, nullptr, &length), 11);
    }

    void viewAndVersions()
    {
        uint16_t version = 0;
        uint16_t length = 0;
        const void* table = nullptr;
        uint32_t v = 0;
        // Nothing set yet.
        QCOMPARE(QuispPageGet_getDataVersion(62, &version), 3);
        QCOMPARE(QuispPageGet_getLookupTable(&length, &table), 11);

        m_page = fullPage();
        QCOMPARE(QuispPageGet_init(m_page.constData()), 0);
        QCOMPARE(QuispPageGet_getLookupTable(&length, &table), 0);
        // fullPage() adds five blocks, one adjust area and three keys, nine entries of six bytes.
        QCOMPARE(int(length), 9 * 6);
        QCOMPARE(table, static_cast<const void*>(m_page.constData() + 3));
        QCOMPARE(QuispPageGet_getLookupTable(nullptr, &table), 11);
        // A field reports the version of its block, and an adjust item that of the whole area.
        // Keys carry no version and report 0.
        QCOMPARE(QuispPageGet_getDataVersion(0x5F000030u, &version), 0);
        QCOMPARE(int(version), 0x0613);
        QCOMPARE(QuispPageGet_getDataVersion(0x80100002u, &version), 0);
        QCOMPARE(int(version), 2);
        QCOMPARE(QuispPageGet_getDataVersion(0xFFFFFF04u, &version), 0);
        QCOMPARE(int(version), 0);
        QCOMPARE(QuispPageGet_getDataVersion(16, &version), 1);
        // Block 16 is missing as well, yet the null output takes precedence over result 1.
        QCOMPARE(QuispPageGet_getDataVersion(16, nullptr), 11);

        // A null page clears the view but keeps the page for the plain reads.
        QCOMPARE(QuispPageGet_init(nullptr), 11);
        QCOMPARE(QuispPageGet_getDataVersion(62, &version), 3);
        QCOMPARE(QuispPageGet_getLookupTable(&length, &table), 11);
        QCOMPARE(QuispPageGet_getValue(0x5F000030u, 1555, &v), 0);
        QCOMPARE(v, 3u);

        // An invalid format: init says so and every read does too.
        m_page[0] = 2;
        QCOMPARE(QuispPageGet_init(m_page.constData()), 3);
        QCOMPARE(QuispPageGet_getValue(0x5F000030u, 1555, &v), 3);
        QCOMPARE(QuispPageGet_getValue(0xFFFFFF04u, 0, &v), 3);
        QCOMPARE(QuispPageGet_getDataVersion(62, &version), 3);

        // A page without entries has a good format, so init accepts it. It has no table to hand
        // out, and reads report a missing item (1) instead of a bad format (3).
        const QByteArray empty = PageBuilder().build();
        m_page = empty;
        QCOMPARE(QuispPageGet_init(m_page.constData()), 0);
        QCOMPARE(QuispPageGet_getLookupTable(&length, &table), 11);
        QCOMPARE(QuispPageGet_getValue(0xFFFFFF04u, 0, &v), 1);
        QCOMPARE(QuispPageGet_getValue(62, 1555, &v), 1);
    }

    void mappedReads()
    {
        // A generation-4 page: block 7 at version 0x0401, carrying the moved field's old place.
        QByteArray hmi = PageBuilder::defaultPayload(7);
        // The older place of the field that generation 6 keeps at byte 16, mask 0x01, with id
        // 0x43808008.
        const uint32_t oldPlace = 0x4382E010u; // byte 92, mask 0x02
        hmi[92] = char(0x02);
        // The newer place is cleared, so a read that skipped the translation would give 0 instead
        // of the 1 expected below.
        hmi[16] = 0;
        m_page = PageBuilder().block(7, 0x0401, hmi).defaultBlock(62).adjust(0x800007F4u, 2, QByteArray(20, 0)).build();
        QCOMPARE(QuispPageGet_init(m_page.constData()), 0);
        uint32_t v = 0;
        // The caller's 1555 is generation 6 and block 7 on the page is generation 4, so the id
        // becomes `oldPlace`; bit 1 of byte 92 shifts down to 1.
        QCOMPARE(QuispPageGet_getMappedCbValue(0x43808008u, 1555, &v), 0);
        QCOMPARE(v, 1u);
        QCOMPARE(QuispPageGet_getValue(oldPlace, 0x0401, &v), 0);
        QCOMPARE(v, 1u);
        v = 77;
        // Generation 4 has no such field: result 10 and an untouched output, as opposed to 1 for
        // an item that is just not on the page.
        QCOMPARE(QuispPageGet_getMappedCbValue(0x43800020u, 1555, &v), 10);
        QCOMPARE(v, 77u);
        // Block 16 is not on the page: the caller's own generation is assumed, the id stays.
        QCOMPARE(QuispPageGet_getMappedCbValue(0x48000008u, 1555, &v), 1);
        // Generation 5 takes no part in the mapping, so a caller with 0x0501 gets 10 for a field
        // and for a whole block alike.
        QCOMPARE(QuispPageGet_getMappedCbValue(0x43808008u, 0x0501, &v), 10);
        QCOMPARE(QuispPageGet_getMappedCbValue(7, 0x0501, &v), 10);
        // Same generation: read in place.
        QCOMPARE(QuispPageGet_getMappedCbValue(0x5F000030u, 1555, &v), 0);
        QCOMPARE(v, 3u);
        // Adjust and key ids are not translated; the caller's version is the expected one.
        QCOMPARE(QuispPageGet_getMappedCbValue(0x800C0002u, 2, &v), 0);
        // An adjust id needs the adjust version 2. Passing the block version 1555 here is a
        // mismatch, not a reason to translate.
        QCOMPARE(QuispPageGet_getMappedCbValue(0x800C0002u, 1555, &v), 4);
        QByteArray buffer(150, 0);
        uint32_t length = 0;
        // Mapping a whole block changes its id at most. The bytes arrive in the page's layout,
        // with the field still at its old place.
        QCOMPARE(QuispPageGet_getMappedCbBuffer(7, 1555, buffer.data(), 150, &length), 0);
        QCOMPARE(buffer, hmi);
        QCOMPARE(QuispPageGet_getMappedCbBuffer(0x43800020u, 1555, buffer.data(), 150, &length), 10);
    }

    // Columns are the caller's generation, the page's generation, the id as the caller knows it,
    // and the id to use on the page.
    void mapCbId_data()
    {
        QTest::addColumn<uint32_t>("caller");
        QTest::addColumn<uint32_t>("page");
        QTest::addColumn<uint32_t>("id");
        QTest::addColumn<uint32_t>("mapped");
        // Equal generations return the id as it is, without judging whether it names anything.
        QTest::newRow("3 3 any") << 3u << 3u << 0x12345678u << 0x12345678u;
        QTest::newRow("3 3 all ones") << 3u << 3u << 0xFFFFFFFFu << 0xFFFFFFFFu;
        // Generation 5 is refused even when both sides agree, so equality alone is not enough to
        // pass an id through.
        QTest::newRow("5 5") << 5u << 5u << 7u << Absent;
        QTest::newRow("6 5") << 6u << 5u << 7u << Absent;
        // A rename within block 5: byte 65, mask 0x01 in generation 3 is byte 64, mask 0x40 in
        // generation 4. The later rows check that the way back gives the first id again.
        QTest::newRow("rename 3 4") << 3u << 4u << 0x42820808u << 0x42820200u;
        QTest::newRow("rename 3 6 a") << 3u << 6u << 0x42820808u << 0x42820200u;
        QTest::newRow("rename 3 6 b") << 3u << 6u << 0x4382E010u << 0x43808008u;
        QTest::newRow("rename 4 3") << 4u << 3u << 0x42820200u << 0x42820808u;
        QTest::newRow("rename 4 6") << 4u << 6u << 0x4382E010u << 0x43808008u;
        QTest::newRow("rename 6 3 a") << 6u << 3u << 0x42820200u << 0x42820808u;
        QTest::newRow("rename 6 3 b") << 6u << 3u << 0x43808008u << 0x4382E010u;
        QTest::newRow("rename 6 4") << 6u << 4u << 0x43808008u << 0x4382E010u;
        QTest::newRow("6 4 block 16") << 6u << 4u << 16u << Absent;
        // Byte 11, mask 0x80 of block 13 has no counterpart in generation 4, but keeps its id
        // between 3 and 6 in both directions.
        QTest::newRow("6 4 moved across") << 6u << 4u << 0x46805C00u << Absent;
        QTest::newRow("6 3 moved across") << 6u << 3u << 0x46805C00u << 0x46805C00u;
        QTest::newRow("3 4 moved across") << 3u << 4u << 0x46805C00u << Absent;
        QTest::newRow("3 6 moved across") << 3u << 6u << 0x46805C00u << 0x46805C00u;
        QTest::newRow("6 4 unchanged") << 6u << 4u << 0x5F000030u << 0x5F000030u;
    }

    void mapCbId()
    {
        QFETCH(uint32_t, caller);
        QFETCH(uint32_t, page);
        QFETCH(uint32_t, id);
        QFETCH(uint32_t, mapped);
        QCOMPARE(QuispPageGet_mapCbId(caller, page, id), mapped);
    }

    // Counts every block and field id that a generation pair lacks, over all ids of blocks 1..17
    // (bit fields with any contiguous mask, multi-byte fields up to 8 bytes).
    void mappingCounts()
    {
        // Caller first, page second: the ordered pairs of different generations among 3, 4 and 6.
        const std::array<std::pair<uint32_t, uint32_t>, 6> pairs{
            {{3, 4}, {3, 6}, {4, 3}, {4, 6}, {6, 3}, {6, 4}}};
        const std::array<int, 6> totals{14, 55, 20, 42, 369, 350};
        // Absent ids by block for the pair order above.
        const std::map<uint32_t, std::array<int, 6>> byBlock{
            {1, {0, 0, 3, 0, 16, 13}},   {3, {0, 2, 2, 2, 10, 8}},    {4, {0, 0, 0, 0, 17, 17}},
            {5, {0, 8, 1, 8, 19, 18}},   {6, {0, 1, 1, 1, 9, 8}},     {7, {2, 19, 10, 17, 139, 129}},
            {8, {0, 0, 0, 0, 3, 3}},     {9, {5, 14, 1, 9, 9, 8}},    {10, {0, 2, 0, 2, 9, 9}},
            {12, {5, 8, 1, 3, 16, 15}},  {13, {2, 1, 1, 0, 9, 9}},    {15, {0, 0, 0, 0, 36, 36}},
            {16, {0, 0, 0, 0, 36, 36}},  {17, {0, 0, 0, 0, 41, 41}}};
        for (size_t p = 0; p < pairs.size(); ++p) {
            std::map<uint32_t, int> counted;
            int total = 0;
            // A failed QVERIFY in here returns from the lambda only. The test is marked as failed,
            // but the loops go on.
            auto check = [&](uint32_t block, uint32_t id) {
                const uint32_t mapped = QuispPageGet_mapCbId(pairs[p].first, pairs[p].second, id);
                if (mapped == Absent) {
                    ++counted[block];
                    ++total;
                } else if (mapped != id) {
                    // A renamed id must still be a field id, with 01 in its top two bits.
                    QVERIFY(mapped >> 30 == 1);
                }
            };
            for (uint32_t block = 1; block <= 17; ++block) {
                // A block number is itself the id of the whole block.
                check(block, block);
                // Goes past 150 bytes, the longest default of these blocks, so offsets behind the
                // end of a block are tried too.
                for (uint32_t offset = 0; offset < 160; ++offset) {
                    // Lowest bit and width together give the 36 contiguous masks of a byte. Low 1
                    // and width 2 make mask 0x06, which sits in the id as 0x30.
                    for (uint32_t low = 0; low < 8; ++low)
                        for (uint32_t width = 1; low + width <= 8; ++width)
                            check(block, 0x40000000u | block << 23 | offset << 11 | (((1u << width) - 1) << low) << 3);
                    for (uint32_t length = 1; length <= 8; ++length)
                        check(block, 0x60000000u | block << 23 | offset << 11 | length);
                }
            }
            // The per-block numbers add up to this total: 2 + 5 + 5 + 2 = 14 for the first pair.
            // Blocks 2, 11 and 14 are not in the map, so they must have no absent ids.
            QCOMPARE(total, totals[p]);
            // A block without absent ids has no entry in `counted`; operator[] then adds one with
            // 0, which is the value to compare.
            for (const auto& b : byBlock)
                QCOMPARE(counted[b.first], b.second[p]);
        }
    }

    // Pages written by another process are not trusted: every length and size is bounded by the
    // page. Each page sits in a heap buffer of exactly 8192 bytes.
    void malformedPages_data()
    {
        // Except for the bad format byte, each defect has to look like a missing item, result 1.
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<uint32_t>("id");
        QTest::addColumn<int>("result");
        const int end = PageBuilder::PageSize - 3; // bytes after the lookup table's start

        QTest::newRow("lookup length beyond page")
            << PageBuilder().defaultBlock(62).lookupLength(0xFFFF).build() << 62u << 1;
        QTest::newRow("table fills page, key")
            << PageBuilder().lookupLength(uint16_t(end)).build() << 0xFFFFFF04u << 1;
        QTest::newRow("entry size beyond page")
            << PageBuilder().entry(62, le16(0x0613) + "\x06", 0xFFFF).build() << 0x5F000030u << 1;
        // Entry 1 claims 8180 bytes, so block 62 would start at 3 + 12 + 8180 = 8195, past the
        // 8192 bytes of the page, although its own size is small.
        QTest::newRow("later entry beyond page")
            << PageBuilder().entry(1, QByteArray(), 8180).defaultBlock(62).build() << 62u << 1;
        // The first entry takes 8189 - 13 = 8176 bytes, so the key starts at 3 + 12 + 8176 = 8191.
        // One byte is left and the entry claims two.
        QTest::newRow("key at page end too long")
            << PageBuilder().entry(5, QByteArray(), end - 12 - 1).entry(0xFFFFFF04u, QByteArray(), 2).build()
            << 0xFFFFFF04u << 1;
        // The data of a block begin with a two-byte version, so an entry of one byte cannot hold a
        // block.
        QTest::newRow("block without version") << PageBuilder().entry(62, "\x13", 1).build() << 62u << 1;
        QTest::newRow("empty block") << PageBuilder().entry(62, QByteArray(), 0).build() << 0x5F000030u << 1;
        // The field is at byte 55, but this block carries only 10.
        QTest::newRow("field beyond block")
            << PageBuilder().block(1, 0x0613, QByteArray(10, 0)).build() << 0x4081B980u << 1;
        QTest::newRow("field just past block")
            << PageBuilder().block(62, 0x0613, QByteArray()).build() << 0x5F000030u << 1;
        // The field covers bytes 1 to 3 and needs a payload of four bytes; there are three.
        QTest::newRow("multi-byte beyond block")
            << PageBuilder().block(63, 0x0613, QByteArray(3, 0)).build() << 0x7F800803u << 1;
        QTest::newRow("adjust shorter than header")
            << PageBuilder().entry(0x800007F4u, QByteArray(5, char(2))).build() << 0x800C0002u << 1;
        // The entry has 12 + 20 = 32 bytes, while the item runs to 12 + 2024 = 2036. The limit is
        // the entry, even though the page itself has room.
        QTest::newRow("adjust item beyond entry")
            << PageBuilder().adjust(0x800007F4u, 2, QByteArray(20, 0)).build() << 0x800C07E8u << 1;
        QTest::newRow("format byte 7") << PageBuilder().defaultBlock(62).format(7).build() << 62u << 3;
    }

    void malformedPages()
    {
        QFETCH(QByteArray, page);
        QFETCH(uint32_t, id);
        QFETCH(int, result);
        // The heap copy has exactly the size of the page, so a read past the end leaves the
        // allocation, where a memory checker can see it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[PageBuilder::PageSize]);
        memcpy(exact.get(), page.constData(), PageBuilder::PageSize);

        uint32_t v = 0xEEEEEEEEu;
        // 1555 is the wrong version for the adjust rows, and one of their items is longer than
        // four bytes. They still have to give 1, so missing data takes precedence over results 4
        // and 2.
        QCOMPARE(QuispPageGet_getValue_internal(exact.get(), id, 1555, &v), result);
        QCOMPARE(v, 0xEEEEEEEEu);
        const void* data = nullptr;
        uint32_t length = 0;
        // Each kind gets its matching version here, so that a mismatch cannot hide the result
        // under test.
        const uint32_t version = (id >> 30) == 2 ? 2 : 1555;
        QCOMPARE(QuispPageGet_getBuffer_internal(exact.get(), id, version, &data, &length), result);
        QCOMPARE(data, static_cast<const void*>(nullptr));

        QuispPageGet_init(exact.get());
        uint16_t stored = 0;
        // The version of a block that is present is refused too if the field asked for lies
        // outside it.
        QCOMPARE(QuispPageGet_getDataVersion(id, &stored), result);
        // Larger than the longest item asked for, 2024 bytes, so result 9 for a small buffer
        // cannot occur.
        QByteArray buffer(4096, 0);
        QCOMPARE(QuispPageGet_getMappedCbBuffer(id, version, buffer.data(), 4096, &length), result);
        uint16_t tableLength = 0;
        const void* table = nullptr;
        const int tableResult = QuispPageGet_getLookupTable(&tableLength, &table);
        // The table may be refused or handed out, depending on the row. If it is handed out, it
        // must end within the page.
        if (tableResult == 0)
            QVERIFY(3u + tableLength <= uint32_t(PageBuilder::PageSize));
        // Drops the view before `exact` is freed at the end of the slot.
        QuispPageGet_init(nullptr);
    }

    // The last byte of the page is readable.
    void itemEndingAtPageEnd()
    {
        const int end = PageBuilder::PageSize - 3;
        // Same layout as the row "key at page end too long", but the key has one byte and so ends
        // exactly with the page, at index 8191.
        QByteArray page = PageBuilder().entry(5, QByteArray(), end - 12 - 1).entry(0xFFFFFF02u, QByteArray(), 1).build();
        // The entry was added without payload, so its byte is filled in afterwards.
        page[PageBuilder::PageSize - 1] = char(0x5A);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[PageBuilder::PageSize]);
        memcpy(exact.get(), page.constData(), PageBuilder::PageSize);
        uint32_t v = 0;
        QCOMPARE(QuispPageGet_getValue_internal(exact.get(), 0xFFFFFF02u, 0, &v), 0);
        QCOMPARE(v, 0x5Au);
    }
};

// The guiless main sets up a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestQuispPageGet)
#include "tst_quisppageget.moc"
