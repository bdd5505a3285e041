/*
 * Feeds zlib and gzip streams to Inflate in portions of different sizes and compares what reaches
 * the output device with the text that was compressed. The streams are built here from qCompress
 * output, so the expected result is known without stored sample files. RecordingDevice stands at
 * the far end, keeps the bytes and the size of each write and can refuse one. isOk() and
 * isFinished() are checked next to the data, because a stream can be intact so far and still
 * incomplete.
 */
#include "core/inflate.h"
#include "logcapture.h"

#include <QIODevice>
#include <QtTest>

namespace {

// Records every write; can be told to fail once it holds a given number of bytes.
class RecordingDevice : public QIODevice
{
public:
    // QIODevice rejects writes until it is open, so the device is made ready on construction.
    RecordingDevice() { open(QIODevice::WriteOnly); }

    QByteArray data;
    QList<qint64> writes;
    // Largest total the device accepts; a negative value turns the limit off.
    qint64 failFrom = -1;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* bytes, qint64 size) override
    {
        // A write that would pass the limit is refused whole, so data holds only complete earlier
        // writes.
        if (failFrom >= 0 && data.size() + size > failFrom) {
            setErrorString(QStringLiteral("disk full"));
            return -1;
        }
        data.append(bytes, int(size));
        writes << size;
        return size;
    }
};

// Varied but compressible text, several times the output chunk size.
QByteArray sampleData()
{
    QByteArray data;
    // The multiplier makes the numbers jump between lines: 0, 7919, 15838, and at i = 13 102947 %
    // 100003 = 2944. The last line may carry the size a little past 100000.
    for (int i = 0; data.size() < 100000; ++i)
        data += "line " + QByteArray::number(i * 7919 % 100003) + " of the sample text\n";
    return data;
}

QByteArray zlibStream(const QByteArray& data)
{
    return qCompress(data, 9).mid(4); // qCompress puts the length in front of a zlib stream
}

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The same deflate data as zlibStream, in a gzip wrapper.
QByteArray gzipStream(const QByteArray& data)
{
    const QByteArray zlib = zlibStream(data);
    // A zlib stream has a 2-byte header and a 4-byte checksum around the deflate data, hence 6
    // bytes less.
    const QByteArray deflate = zlib.mid(2, zlib.size() - 6);
    // The gzip trailer holds the CRC and the length of the uncompressed text, not of the deflate
    // data.
    return QByteArray::fromHex("1f8b0800000000000003") + deflate + littleEndian32(crc32(data))
        + littleEndian32(quint32(data.size()));
}

} // namespace

class TestInflate : public QObject
{
    Q_OBJECT

private slots:
    void byteByByte_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::newRow("zlib") << zlibStream(sampleData());
        QTest::newRow("gzip") << gzipStream(sampleData());
    }

    void byteByByte()
    {
        QFETCH(QByteArray, compressed);
        RecordingDevice device;
        Inflate inflate(device);
        QVERIFY(inflate.isOk());
        for (int i = 0; i < compressed.size(); ++i) {
            // Checked before each byte: the stream may count as finished only after the last
            // trailer byte, not at the end of the deflate data.
            QVERIFY(!inflate.isFinished());
            inflate.addData(compressed.constData() + i, 1);
        }
        QCOMPARE(device.data, sampleData());
        QVERIFY(inflate.isOk());
        QVERIFY(inflate.isFinished());
    }

    void largeChunkWrittenInPieces()
    {
        RecordingDevice device;
        Inflate inflate(device);
        inflate << gzipStream(sampleData());
        QCOMPARE(device.data, sampleData());
        // At least 100000 bytes in pieces of at most 16384 need seven writes or more.
        QVERIFY(device.writes.size() > 1);
        for (qint64 size : qAsConst(device.writes))
            QVERIFY(size <= 16384);
        QVERIFY(inflate.isFinished());
    }

    void emptyChunkChangesNothing()
    {
        RecordingDevice device;
        Inflate inflate(device);
        inflate.addData("", 0);
        inflate << QByteArray();
        QVERIFY(device.writes.isEmpty());
        QVERIFY(inflate.isOk());
        QVERIFY(!inflate.isFinished());
    }

    void corruptInput_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::newRow("not compressed") << QByteArray("plain text, not a compressed stream");
        QByteArray flipped = zlibStream(sampleData());
        // The deflate data stays valid, so the damage shows only at the very end of the stream.
        flipped[flipped.size() - 2] = char(flipped.at(flipped.size() - 2) ^ 0x55); // checksum
        QTest::newRow("bad checksum") << flipped;
        QByteArray badGzip = gzipStream(QByteArray("short"));
        badGzip[3] = char(0xE0); // reserved header flags
        QTest::newRow("bad gzip header") << badGzip;
    }

    void corruptInput()
    {
        QFETCH(QByteArray, compressed);
        LogCapture log;
        RecordingDevice device;
        Inflate inflate(device);
        inflate << compressed;
        QVERIFY(!inflate.isOk());
        QVERIFY(!inflate.isFinished());
        QCOMPARE(log.count(QtWarningMsg), 1);
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("inflate() failed with result code -3")));
        // Inert afterwards: a valid stream writes nothing more.
        const QByteArray before = device.data;
        inflate << zlibStream("more");
        QCOMPARE(device.data, before);
        QCOMPARE(log.count(QtWarningMsg), 1);
    }

    void truncatedStreamIsNotFinished()
    {
        const QByteArray compressed = gzipStream(sampleData());
        RecordingDevice device;
        Inflate inflate(device);
        // Cuts into the 8-byte gzip trailer: the deflate data is complete, but only two checksum
        // bytes have arrived.
        inflate << compressed.left(compressed.size() - 6);
        QVERIFY(inflate.isOk());
        QVERIFY(!inflate.isFinished());
        QVERIFY(sampleData().startsWith(device.data));
        inflate << compressed.right(6);
        QVERIFY(inflate.isFinished());
        QCOMPARE(device.data, sampleData());
    }

    void inputAfterStreamEndIgnored()
    {
        RecordingDevice device;
        Inflate inflate(device);
        // Gzip allows several members in a row; decoding ends with the first and drops the rest of
        // the same chunk.
        inflate << gzipStream("first member") + gzipStream("second member");
        QCOMPARE(device.data, QByteArray("first member"));
        QVERIFY(inflate.isFinished());
        inflate << gzipStream("third");
        QCOMPARE(device.data, QByteArray("first member"));
        QVERIFY(inflate.isOk());
    }

    void failedWriteReported()
    {
        LogCapture log;
        RecordingDevice device;
        // The first piece of 16384 bytes fits, the second would make 32768 and is refused.
        device.failFrom = 20000;
        Inflate inflate(device);
        inflate << zlibStream(sampleData());
        QVERIFY(!inflate.isOk());
        QVERIFY(!inflate.isFinished());
        QCOMPARE(device.data.size(), 16384);
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("disk full")));
    }
};

QTEST_GUILESS_MAIN(TestInflate)
#include "tst_inflate.moc"
