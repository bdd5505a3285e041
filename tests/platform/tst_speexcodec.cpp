/*
 * Checks SpeexCodec's file-to-file encoding and decoding with real files in a temporary directory.
 * Input is a generated tone written as PCM; the encoded file is read back as bytes and walked
 * record by record, so its layout is checked without the decoder. A round trip then compares size
 * and loudness, and the last tests feed in bad paths, a null mode and damaged files.
 */
#include "logcapture.h"

#include "services/speex/speexcodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <speex/speex.h>

#include <cmath>
#include <memory>

namespace {

// `samples` of a 440 Hz tone at 16 kHz, 16-bit little endian.
QByteArray tone(int samples)
{
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const qint16 value = qint16(8000 * std::sin(2 * M_PI * 440 * i / 16000.0));
        pcm.append(char(quint16(value) & 0xff));
        pcm.append(char(quint16(value) >> 8));
    }
    return pcm;
}

// Mean square of the samples: the tone's amplitude of 8000 gives about 8000 * 8000 / 2 = 32
// million. An odd last byte is skipped, and empty input gives 0 because the divisor is at least 1.
double energy(const QByteArray& pcm)
{
    double sum = 0;
    for (int i = 0; i + 1 < pcm.size(); i += 2) {
        // Without the uchar casts a low byte of 0x80 or more could sign-extend and overwrite the
        // high byte.
        const qint16 value = qint16(quint16(uchar(pcm.at(i)) | (uchar(pcm.at(i + 1)) << 8)));
        sum += double(value) * value;
    }
    return sum / qMax(1, pcm.size() / 2);
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const SpeexCodec::EncoderConfig Wideband{0, 10, &speex_wb_mode};

} // namespace

class TestSpeexCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row, so the exact file count below never sees
    // files of an earlier row.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void encodesFrames_data();
    void encodesFrames();
    void roundTripKeepsTheSound();
    void failuresLeaveNoPartialFile_data();
    void failuresLeaveNoPartialFile();
    void rejectsMalformedEncodedFiles();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSpeexCodec::encodesFrames_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("frames");

    QTest::newRow("one second") << 32000 << 50;
    QTest::newRow("partial last frame") << 960 << 2; // 1.5 frames of 320 samples
    // 641 bytes are 320 whole samples and one byte over; the extra byte must not start a second
    // frame.
    QTest::newRow("trailing odd byte") << 641 << 1;
    QTest::newRow("empty") << 0 << 0;
}

void TestSpeexCodec::encodesFrames()
{
    QFETCH(int, bytes);
    QFETCH(int, frames);

    QByteArray pcm = tone(bytes / 2);
    if (bytes % 2)
        pcm.append('\x7f');
    QVERIFY(writeFile(path("in.pcm"), pcm));
    QVERIFY(SpeexCodec::encodeFile(path("in.pcm"), path("out.spx"), Wideband));
    const QByteArray encoded = readFile(path("out.spx"));
    int count = 0;
    int pos = 0;
    // Each record is one length byte followed by that many bytes. Landing exactly on the end shows
    // that the last record is complete.
    while (pos < encoded.size()) {
        const int length = uchar(encoded.at(pos));
        QVERIFY(length > 0);
        pos += 1 + length;
        ++count;
    }
    QCOMPARE(pos, encoded.size());
    QCOMPARE(count, frames);
}

// The codec is lossy, so size and energy are compared, not samples. 16000 samples fill exactly 50
// frames of 320, which is why the decoded size can equal the input; the 32000 bytes must encode to
// fewer than 4000.
void TestSpeexCodec::roundTripKeepsTheSound()
{
    const QByteArray pcm = tone(16000);
    QVERIFY(writeFile(path("in.pcm"), pcm));
    QVERIFY(SpeexCodec::encodeFile(path("in.pcm"), path("out.spx"), Wideband));
    QVERIFY(readFile(path("out.spx")).size() < pcm.size() / 8);
    QVERIFY(SpeexCodec::decodeFile(path("out.spx"), path("back.pcm"), &speex_wb_mode));
    const QByteArray back = readFile(path("back.pcm"));
    QCOMPARE(back.size(), pcm.size());
    const double ratio = energy(back) / energy(pcm);
    QVERIFY2(ratio > 0.5 && ratio < 2.0, qPrintable(QString::number(ratio)));
}

void TestSpeexCodec::failuresLeaveNoPartialFile_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("withMode");

    QTest::newRow("input missing") << QStringLiteral("missing.pcm") << QStringLiteral("out.spx") << true;
    QTest::newRow("output folder missing") << QStringLiteral("in.pcm") << QStringLiteral("no/such/out.spx") << true;
    QTest::newRow("no mode") << QStringLiteral("in.pcm") << QStringLiteral("out.spx") << false;
}

void TestSpeexCodec::failuresLeaveNoPartialFile()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, withMode);

    QVERIFY(writeFile(path("in.pcm"), tone(1000)));
    QVERIFY(writeFile(path("out.spx"), "earlier"));
    LogCapture log;
    const SpeexCodec::EncoderConfig config{0, 10, withMode ? &speex_wb_mode : nullptr};
    QVERIFY(!SpeexCodec::encodeFile(path(input), path(output), config));
    QCOMPARE(log.count(QtWarningMsg), 1);
    // The earlier output must survive in every row, including the one that writes elsewhere. The
    // two files are in.pcm and out.spx; a leftover temporary file would make three.
    QCOMPARE(readFile(path("out.spx")), QByteArray("earlier"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2);
}

void TestSpeexCodec::rejectsMalformedEncodedFiles()
{
    QVERIFY(writeFile(path("in.pcm"), tone(3200)));
    QVERIFY(SpeexCodec::encodeFile(path("in.pcm"), path("out.spx"), Wideband));
    const QByteArray encoded = readFile(path("out.spx"));
    LogCapture log;
    // The last record now has fewer bytes than its length byte announces.
    QVERIFY(writeFile(path("cut.spx"), encoded.left(encoded.size() - 3)));
    QVERIFY(!SpeexCodec::decodeFile(path("cut.spx"), path("cut.pcm"), &speex_wb_mode));
    QVERIFY(!QFile::exists(path("cut.pcm")));
    // Read as records, these are four lengths of zero, which encodesFrames() also rules out.
    QVERIFY(writeFile(path("zero.spx"), QByteArray(4, '\0')));
    QVERIFY(!SpeexCodec::decodeFile(path("zero.spx"), path("zero.pcm"), &speex_wb_mode));
}

QTEST_GUILESS_MAIN(TestSpeexCodec)
#include "tst_speexcodec.moc"
