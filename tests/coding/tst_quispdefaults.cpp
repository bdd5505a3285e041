/*
 * Checks the built-in table of default values record by record, then the functions that look
 * values up in it. The top two bits of an id give its kind: 0 for a block, 1 for a field inside a
 * block, 2 for an adjust item and 3 for a key. One slot walks the whole table and holds fields and
 * adjust items against the bytes of the larger record they lie in. The others ask for chosen ids
 * and compare result codes, values, versions and sizes, in several places through both the
 * jex-prefixed function and its plain twin.
 */
#include "coding/quispdefaults.h"
#include "coding/quispdefaultsgetters.h"

#include <QtTest>

#include <cstring>
#include <set>

namespace {

const QuispDefaultsRecord* records() { return jexQuispDefaultsCatalogue; }
constexpr int RecordCount = int(QUISP_DEFAULTS_RECORD_COUNT);

// Copies `defaultLength` bytes, not `maxLength`: for a key whose default is shorter than its
// limit, only the default counts as content.
QByteArray bytesOf(const QuispDefaultsRecord& r)
{
    return QByteArray(reinterpret_cast<const char*>(r.data), r.defaultLength);
}

// An unknown id ends the whole run through qFatal, so callers may use the reference unchecked. It
// refers to the catalogue's own entry, which lets tests compare addresses as well as bytes.
const QuispDefaultsRecord& record(uint32_t id)
{
    const QuispDefaultsRecord* r = jexQuispDefaults_findRecord(id);
    if (!r)
        qFatal("no record for %08x", id);
    return *r;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the rows for the slot of
// the same name, which then runs once per row and picks up the columns with QFETCH.
class TestQuispDefaults : public QObject
{
    Q_OBJECT

private slots:
    // Every record against the layout rules that readers and writers of the page rely on.
    void catalogueInvariants()
    {
        // Payload length of each block by id: 1 to 17, then 62 and 63, which makes the 19 records
        // counted at the end. A block that is added or resized has to be changed here too.
        const QMap<uint32_t, int> blockLength{{1, 150}, {2, 8},   {3, 150}, {4, 76},  {5, 150}, {6, 80},  {7, 150},
                                              {8, 50},  {9, 100}, {10, 50}, {11, 132}, {12, 50}, {13, 149}, {14, 5},
                                              {15, 30}, {16, 80}, {17, 79}, {62, 1},  {63, 4}};
        int perKind[4] = {};
        int bitFields = 0, multiByte = 0, variableKeys = 0;
        std::set<const uint8_t*> storage;
        // This record spans the whole adjust area, offset 0 and length 0x7F4 = 2036. The other
        // adjust items are compared with slices of it.
        const QuispDefaultsRecord& adjust = record(0x800007F4);
        QCOMPARE(int(adjust.defaultLength), 2036);

        for (int i = 0; i < RecordCount; ++i) {
            const QuispDefaultsRecord& r = records()[i];
            const uint32_t id = r.id;
            // Strictly rising ids also rule out duplicates.
            if (i > 0)
                QVERIFY2(records()[i - 1].id < id, qPrintable(QString::number(id, 16)));
            QVERIFY(r.data != nullptr && r.defaultLength > 0);
            QVERIFY2(storage.insert(r.data).second, "two records share their bytes");
            // Compares addresses: the lookup must return this very entry, not an equal one
            // elsewhere.
            QCOMPARE(jexQuispDefaults_findRecord(id), &r);
            ++perKind[id >> 30];

            switch (id >> 30) {
            case 0:
                QVERIFY(blockLength.contains(id));
                QCOMPARE(int(r.defaultLength), blockLength.value(id));
                QCOMPARE(r.maxLength, r.defaultLength);
                break;
            // A field has no content of its own: its default must equal the bytes at its offset in
            // the default of its block. For 0x7F800803 that is block 63, offset 1, length 3, so it
            // ends exactly at that block's 4 bytes.
            case 1: {
                const QuispDefaultsRecord& block = record(quispId_fieldBlock(id));
                const uint32_t offset = quispId_fieldOffset(id);
                // A bit field lies within one byte, and its record stores that whole byte rather
                // than the masked value.
                const uint32_t length = quispId_isMultiByte(id) ? quispId_fieldLength(id) : 1;
                QVERIFY2(offset + length <= block.defaultLength, qPrintable(QString::number(id, 16)));
                QCOMPARE(int(r.defaultLength), int(length));
                QCOMPARE(int(r.maxLength), int(length));
                QCOMPARE(bytesOf(r), bytesOf(block).mid(int(offset), int(length)));
                if (quispId_isMultiByte(id)) {
                    ++multiByte;
                } else {
                    ++bitFields;
                    // The mask of a bit field sits above the three lowest id bits, which stay
                    // zero.
                    QCOMPARE(id & 7u, 0u);
                    const uint32_t mask = quispId_fieldMask(id);
                    // With the mask shifted down to bit 0, a run of ones plus one is a power of
                    // two and shares no bit with the run. Mask 0x06 gives 3, and 3 & 4 is 0; a
                    // mask with a gap such as 0x05 gives 5 & 6 = 4 and fails.
                    const uint32_t run = mask >> quispId_maskShift(mask);
                    QVERIFY2(mask != 0 && (run & (run + 1)) == 0, "mask is not a run of ones");
                }
                break;
            }
            case 2: {
                // Offset and length come from the id alone. 0x84F30301 starts at 0x4F3 = 1267 and
                // is 0x301 = 769 bytes long, so it ends exactly at 2036.
                const uint32_t offset = quispId_adjOffset(id), length = quispId_adjLength(id);
                QVERIFY(offset + length <= 2036);
                QCOMPARE(int(r.defaultLength), int(length));
                QCOMPARE(r.maxLength, r.defaultLength);
                QCOMPARE(bytesOf(r), bytesOf(adjust).mid(int(offset), int(length)));
                break;
            }
            default:
                // Only keys may have a default shorter than their limit; the other kinds were held
                // to equal lengths above.
                QVERIFY(r.defaultLength <= r.maxLength);
                if (r.defaultLength < r.maxLength)
                    ++variableKeys;
                break;
            }
        }
        // Exact totals, so that a record lost or added is noticed even if it obeys every rule
        // above. The 1252 bit fields and 34 multi-byte fields make up the 1286 fields.
        QCOMPARE(perKind[0], 19);
        QCOMPARE(perKind[1], 1286);
        QCOMPARE(bitFields, 1252);
        QCOMPARE(multiByte, 34);
        QCOMPARE(perKind[2], 168);
        QCOMPARE(perKind[3], 79);
        QCOMPARE(variableKeys, 14);

        // The adjust area begins with a 12-byte header. Its byte 8 holds 2, the same number that
        // the version functions give for adjust ids.
        const QByteArray header = bytesOf(adjust).left(12);
        QCOMPARE(header, QByteArray::fromHex("FFFFFFFFFFFFFFFF02FFFFFF"));
        QCOMPARE(bytesOf(record(6)), QByteArray(80, 0));
        QCOMPARE(bytesOf(record(11)), QByteArray(132, 0));
        QCOMPARE(bytesOf(record(14)), QByteArray(5, 0));
    }

    // Result 0 means a value was read, 1 that the id is unknown, and 2 that the item is longer
    // than the four bytes a value can hold. In the last two cases the output keeps its former
    // content, hence 0xA5A5A5A5 in those rows.
    void getValue_data()
    {
        QTest::addColumn<uint32_t>("id");
        QTest::addColumn<int>("result");
        QTest::addColumn<uint32_t>("value");
        // Block 62 is the single byte 0x06. Mask 0x06 of this id picks bits 1 and 2, and shifting
        // them down gives 3.
        QTest::newRow("test field bits 1..2") << 0x5F000030u << 0 << 3u;
        QTest::newRow("test field bit 0") << 0x5F000008u << 0 << 0u;
        QTest::newRow("test field bits 3..7") << 0x5F0007C0u << 0 << 0u;
        QTest::newRow("test block byte") << 0x5F8007F8u << 0 << 0u;
        QTest::newRow("multi-byte field") << 0x7F800803u << 0 << 0x111111u;
        QTest::newRow("test block 62") << 62u << 0 << 6u;
        QTest::newRow("facade flag 7") << 0x448137F0u << 0 << 2u;
        QTest::newRow("facade flag 6") << 0x40800078u << 0 << 0u;
        QTest::newRow("block longer than 4") << 1u << 2 << 0xA5A5A5A5u;
        QTest::newRow("identification number") << 0xF0001002u << 0 << 0u;
        QTest::newRow("8-byte key") << 0xFFFFFF08u << 2 << 0xA5A5A5A5u;
        QTest::newRow("2-byte key") << 0xFFFFFF04u << 0 << 0xBEEFu;
        QTest::newRow("unknown block 18") << 18u << 1 << 0xA5A5A5A5u;
        QTest::newRow("unknown key") << 0xF0009999u << 1 << 0xA5A5A5A5u;
    }

    void getValue()
    {
        QFETCH(uint32_t, id);
        QFETCH(int, result);
        QFETCH(uint32_t, value);
        // Short items must clear the upper bytes: the 2-byte key has to give 0x0000BEEF, not
        // 0xA5A5BEEF.
        uint32_t v = 0xA5A5A5A5u; // bits from before must not survive
        QCOMPARE(jexQuispDefaults_getValue(id, &v), result);
        QCOMPARE(v, value);
        // A fresh variable, so that the second function cannot pass on what the first one wrote.
        uint32_t w = 0xA5A5A5A5u;
        QCOMPARE(quispDefaults_getValue(id, &w), result);
        QCOMPARE(w, value);
    }

    void nullArgumentsComeBeforeUnknownIds()
    {
        const void* data = nullptr;
        uint32_t length = 0;
        // An unknown id with a null argument gives 11, not 1, so the arguments are judged before
        // the lookup.
        QCOMPARE(jexQuispDefaults_getValue(0xF0009999u, nullptr), 11);
        QCOMPARE(jexQuispDefaults_getValue(62, nullptr), 11);
        QCOMPARE(jexQuispDefaults_getBuffer(0xF0009999u, nullptr, &length), 11);
        QCOMPARE(jexQuispDefaults_getBuffer(0xF0009999u, &data, nullptr), 11);
        // With both pointers present the same id gives 1.
        QCOMPARE(quispDefaults_getBuffer(0xF0009999u, &data, &length), 1);
        QCOMPARE(jexQuispDefaults_getBuffer(0xF0001002u, &data, &length), 0);
        // The length handed out is that of the default, one byte here, although this key may hold
        // up to 17.
        QCOMPARE(length, 1u);
        QCOMPARE(data, static_cast<const void*>(record(0xF0001002u).data));
    }

    // Keys accept sizes from 1 up to their limit. Blocks, adjust items and multi-byte fields need
    // their exact size. A bit field needs size 1 and a value that fits the width of its mask.
    void validateItemSize_data()
    {
        QTest::addColumn<uint32_t>("id");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("valid");
        // `big` has 2036 bytes, as many as the largest size passed with it, so the stated size
        // never exceeds the data behind the pointer.
        const QByteArray three("\x03", 1), four("\x04", 1), big(2036, 0);
        QTest::newRow("vin 17") << 0xF0001002u << big << 17 << true;
        QTest::newRow("vin 1") << 0xF0001002u << big << 1 << true;
        QTest::newRow("vin 18") << 0xF0001002u << big << 18 << false;
        QTest::newRow("vin 0") << 0xF0001002u << big << 0 << false;
        QTest::newRow("unknown key") << 0xF0009999u << big << 1 << false;
        QTest::newRow("field 2 bits, 3") << 0x5F000030u << three << 1 << true;
        // Mask 0x06 is two bits wide and holds 0 to 3; the value 4 would need a third bit.
        QTest::newRow("field 2 bits, 4") << 0x5F000030u << four << 1 << false;
        QTest::newRow("field size 2") << 0x5F000030u << three << 2 << false;
        QTest::newRow("field null data") << 0x5F000030u << QByteArray() << 1 << false;
        QTest::newRow("field 5 bits, 31") << 0x5F0007C0u << QByteArray("\x1F", 1) << 1 << true;
        QTest::newRow("field 5 bits, 32") << 0x5F0007C0u << QByteArray("\x20", 1) << 1 << false;
        // Block 1 has 150 bytes and this id names its byte 4095, yet the value is accepted. For
        // bit fields the mask in the id decides, not a catalogue record.
        QTest::newRow("field outside catalogue fits") << 0x40FFF8F8u << QByteArray("\x1F", 1) << 1 << true;
        // A mask without bits can hold nothing, so even the value 0 is refused.
        QTest::newRow("zero mask") << 0x40800000u << QByteArray("\x00", 1) << 1 << false;
        QTest::newRow("adjust block 2036") << 0x800007F4u << big << 2036 << true;
        QTest::newRow("adjust block 2035") << 0x800007F4u << big << 2035 << false;
        QTest::newRow("block exact") << 2u << big << 8 << true;
        QTest::newRow("block short") << 2u << big << 7 << false;
        QTest::newRow("multi-byte exact") << 0x7F800803u << big << 3 << true;
        QTest::newRow("multi-byte long") << 0x7F800803u << big << 4 << false;
        QTest::newRow("unknown block") << 18u << big << 1 << false;
    }

    void validateItemSize()
    {
        QFETCH(uint32_t, id);
        QFETCH(QByteArray, data);
        QFETCH(int, size);
        QFETCH(bool, valid);
        // constData() of a null QByteArray is still a valid pointer, so the null case has to be
        // passed on explicitly.
        const uint8_t* p = data.isNull() ? nullptr : reinterpret_cast<const uint8_t*>(data.constData());
        QCOMPARE(quispDefaults_validateItemSize(id, p, uint32_t(size)) != 0, valid);
    }

    // Fields share the version of the blocks, 1555 = 0x0613. An unknown id gives version 0xFFFF
    // and size 0.
    void versions_data()
    {
        QTest::addColumn<uint32_t>("id");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("size");
        QTest::newRow("block") << 1u << 1555 << 150;
        QTest::newRow("field") << 0x5F000030u << 1555 << 1;
        QTest::newRow("adjust") << 0x800007F4u << 2 << 2036;
        // The size is the limit of 17 bytes, not the single byte of the default.
        QTest::newRow("vin") << 0xF0001002u << 0 << 17;
        QTest::newRow("unknown block 18") << 18u << 0xFFFF << 0;
        QTest::newRow("unknown key") << 0xFFFFFFFFu << 0xFFFF << 0;
    }

    void versions()
    {
        QFETCH(uint32_t, id);
        QFETCH(int, version);
        QFETCH(int, size);
        QCOMPARE(int(jexQuispDefaults_getDataVersionById(id)), version);
        QCOMPARE(int(quispDefaults_getDataVersionById(id)), version);
        QCOMPARE(int(quispDefaults_getSizeById(id)), size);
        // Version 0xFFFF doubles as the mark of an unknown id, so validity is derived from that
        // column.
        QCOMPARE(quispDefaults_isValidId(id), version != 0xFFFF ? 1 : 0);
        QCOMPARE(quispDefaults_isMirrorId(id), 0);
    }

    void constants()
    {
        QCOMPARE(quispDefaults_getCBVersion(), 1555u);
        QCOMPARE(quispDefaults_getAdjVersion(), 2u);
        QCOMPARE(quispDefaults_getKeysVersion(), 0u);
        QCOMPARE(quispDefaults_getHBSDVersion(), 4u);
        QCOMPARE(quispDefaults_getEarlyVersion(), 1u);
        QCOMPARE(quispDefaults_getAdjBlockId(), 0x800007F4u);
        // Indexed by the top two bits of an id, in the order block, field, adjust, key.
        QCOMPARE(int(jexQuispDefaultsVersionByKind[0]), 1555);
        QCOMPARE(int(jexQuispDefaultsVersionByKind[1]), 1555);
        QCOMPARE(int(jexQuispDefaultsVersionByKind[2]), 2);
        QCOMPARE(int(jexQuispDefaultsVersionByKind[3]), 0);
        // Ids compare as unsigned numbers. Taken as signed, 0x80000000 would be negative and sort
        // before 1.
        QCOMPARE(quispDefaults_compareId(0x80000000u, 1u), 1);
        QCOMPARE(quispDefaults_compareId(1u, 0x80000000u), -1);
        QCOMPARE(quispDefaults_compareId(7u, 7u), 0);
    }

    // Buffer getters hand out the catalogue's own bytes; value getters agree with getValue.
    void getters()
    {
        using BufferGetter = const void** (*)(const void**, uint32_t*);
        // Each getter is paired with the id of the record whose bytes it must hand out.
        const QVector<QPair<BufferGetter, uint32_t>> buffers{
            {jexQuispDefaults_getCbTEST_CB_0_CB, 62u},
            {jexQuispDefaults_getCbTEST_CB_1_CB, 63u},
            {jexQuispDefaults_getCbfTEST_CB_1_CB_FBYTES001_003, 0x7F800803u},
            {jexQuispDefaults_getKeyVEHICLE_IDENT_NUMBER_CHBBUFFER_KEY, 0xF0001002u},
            {jexQuispDefaults_getKeyONLINE_SERVICE_KEY_CHBBUFFER_KEY, 0xF000303Fu},
            {jexQuispDefaults_getKeyONLINE_SERVICE_CERT_CHBBUFFER_KEY, 0xF0003040u},
            {jexQuispDefaults_getKeyTEST_STRING_CHBSTRING_KEY, 0xFFFFFF0Au},
            {jexQuispDefaults_getAdjE2P_PRODUCTION_SPARE_AREA_ADJ, 0x84F30301u},
        };
        for (const auto& b : buffers) {
            const QuispDefaultsRecord& r = record(b.second);
            const void* data = nullptr;
            uint32_t length = 0;
            // The getter returns its first argument, the address of the caller's pointer, and not
            // the data itself.
            QCOMPARE(b.first(&data, &length), &data);
            QCOMPARE(data, static_cast<const void*>(r.data));
            QCOMPARE(length, uint32_t(r.defaultLength));
            // With a null argument nothing is set, and the first argument comes back.
            const void* untouched = &length;
            QCOMPARE(b.first(&untouched, nullptr), &untouched);
            QCOMPARE(untouched, static_cast<const void*>(&length));
            QCOMPARE(b.first(nullptr, &length), static_cast<const void**>(nullptr));
            QCOMPARE(length, uint32_t(r.defaultLength));
        }
        const void* data = nullptr;
        uint32_t length = 0;
        // The getter is called for its outputs here; `data` and `length` are reused by the calls
        // that follow.
        jexQuispDefaults_getCbTEST_CB_0_CB(&data, &length);
        QCOMPARE(QByteArray(static_cast<const char*>(data), int(length)), QByteArray("\x06", 1));
        jexQuispDefaults_getKeyONLINE_SERVICE_KEY_CHBBUFFER_KEY(&data, &length);
        QCOMPARE(length, 17u);
        jexQuispDefaults_getKeyONLINE_SERVICE_CERT_CHBBUFFER_KEY(&data, &length);
        QCOMPARE(length, 48u);

        // Three fields that split the byte 0x06 of block 62: bit 0 is 0, bits 1 and 2 give 3, bits
        // 3 to 7 give 0.
        QCOMPARE(jexQuispDefaults_getCbfTEST_CB_0_CB_FBYTE000_BIT0(), 0u);
        QCOMPARE(jexQuispDefaults_getCbfTEST_CB_0_CB_FBYTE000_BITS1_2(), 3u);
        QCOMPARE(jexQuispDefaults_getCbfTEST_CB_0_CB_FBYTE000_BITS3_7(), 0u);
        QCOMPARE(jexQuispDefaults_getCbfNAVIGATION_CB_FNAV_MAP_COUNTRY_SET(), 2u);
        // The top bit of both unsigned values is set, so a getter that went through a signed type
        // of the same width would show.
        QCOMPARE(jexQuispDefaults_getKeyTEST_UINT16_UINT16_KEY(), 0xBEEFu);
        QCOMPARE(jexQuispDefaults_getKeyTEST_UINT32_UINT32_KEY(), 0xDEADBEEFu);
        // The signed getters must extend the sign from the key's own width. A single byte 0xFE has
        // to come back as -2, not as 254.
        QCOMPARE(jexQuispDefaults_getKeyTEST_INT8_INT8_KEY(), -2);
        QCOMPARE(jexQuispDefaults_getKeyTEST_INT16_INT16_KEY(), -300);
        QCOMPARE(jexQuispDefaults_getKeyTEST_INT32_INT32_KEY(), -70000);
        // 8-byte keys have no 32-bit value, but their getters give all 64 bits.
        QCOMPARE(jexQuispDefaults_getKeyTEST_UINT64_UINT64_KEY(), Q_UINT64_C(0x0123456789ABCDEF));
        // Below the 32-bit range, so a getter that cut the value to 32 bits would fail.
        QCOMPARE(jexQuispDefaults_getKeyTEST_INT64_INT64_KEY(), Q_INT64_C(-5000000000));
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_GUILESS_MAIN(TestQuispDefaults)
#include "tst_quispdefaults.moc"
