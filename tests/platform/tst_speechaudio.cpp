// The simulated speech server's audio: WAV files in and out, resampling, the espeak-ng voice and the
// tests' own spoken audio.
#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/speechaudio_p.h"
#include "spokenaudio.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace NuanceSim;

namespace {

// Appends the low 16 bits with the low byte first, the byte order of WAV fields. 8192 (0x2000)
// becomes the bytes 00 20. A negative sample keeps its two's complement bits, and a value above
// 0xffff loses its upper bits without notice.
void put16(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// The 32-bit counterpart of put16(), again low byte first: 16000 (0x3E80) becomes 80 3E 00 00. The
// value is unsigned, so that the shifts bring in zeros from the top.
void put32(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A "fmt " chunk body.
QByteArray fmtBody(int format, int channels, quint32 rate, int bits, int blockAlign = -1)
{
    // A negative block size means "work it out": two 16-bit channels give 2 * 16 / 8 = 4 bytes a
    // frame. The division drops remainders, so 12-bit mono would give 1 and 4-bit mono 0; rows
    // with such widths pass their own block size.
    if (blockAlign < 0)
        blockAlign = channels * bits / 8;
    QByteArray body;
    put16(body, format);
    put16(body, channels);
    put32(body, rate);
    // The byte rate follows the block size as given, so a row with a false block size carries a
    // byte rate that agrees with it.
    put32(body, rate * quint32(blockAlign));
    put16(body, blockAlign);
    put16(body, bits);
    return body;
}

// Wraps a body in its four-byte id and its length. A claimed length of zero or more replaces the
// true one, which lets a test write a header that promises more bytes than follow.
QByteArray chunk(const char* id, const QByteArray& body, qint64 claimed = -1)
{
    QByteArray out(id, 4);
    // The length leaves out the padding byte: a three-byte body says 3, though four bytes follow
    // the header. Padding is added when the length is the true one, so a chunk with a claimed
    // length ends right after its body.
    put32(out, quint32(claimed < 0 ? body.size() : claimed));
    out += body;
    if (body.size() % 2 && claimed < 0)
        out.append('\0');
    return out;
}

// Puts the outer header before the finished chunks. The form type can be changed to build a RIFF
// file that is not audio.
QByteArray riff(const QByteArray& chunks, const char* form = "WAVE")
{
    QByteArray out("RIFF");
    // The RIFF length counts the four form bytes and the chunks, not the eight bytes of "RIFF" and
    // the length itself. Bytes a caller appends to the result later are outside this length.
    put32(out, quint32(4 + chunks.size()));
    out.append(form, 4);
    return out + chunks;
}

QByteArray samples16(const std::vector<int>& values)
{
    QByteArray out;
    for (int v : values)
        put16(out, v);
    return out;
}

// Zero crossings per second: the frequency of a pure tone, twice over.
double crossingsPerSecond(const Pcm& pcm)
{
    // A zero sample counts as positive, so a wave that touches zero and goes back up adds no
    // crossing. A 1000 Hz tone changes sign twice a period and so gives about 2000 a second. Empty
    // audio divides zero by zero; the resulting NaN fails the caller's comparison.
    int crossings = 0;
    for (std::size_t i = 1; i < pcm.samples.size(); ++i) {
        if ((pcm.samples[i - 1] < 0) != (pcm.samples[i] < 0))
            ++crossings;
    }
    return crossings * double(pcm.sampleRate) / double(pcm.samples.size());
}

// A pure sine that starts at zero. The number of samples is cut to a whole one: 48000 Hz for 0.5 s
// gives 24000. The amplitude is in 16-bit units and has to stay within 32767, as the cast to
// int16_t does not clip.
Pcm tone(int rate, double hz, double seconds, double amplitude = 10000.0)
{
    Pcm pcm;
    pcm.sampleRate = rate;
    const int count = int(rate * seconds);
    for (int i = 0; i < count; ++i)
        pcm.samples.push_back(std::int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate))));
    return pcm;
}

} // namespace

// QtTest runs the private slots in the order they are declared here. A slot with a partner ending
// in _data runs once for each row the partner adds and reads its columns with QFETCH, by name and
// exact type. All of them share one temporary folder, so a file name used by two rows is
// overwritten by the later one.
class TestSpeechAudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // The peak the kernel reports for a process does not go down again. A test run earlier with a
    // higher peak would hide what this one allocates, and the check would pass whatever the reader
    // did, so new tests belong after it.
    void readsNoMoreThanIsHeard(); // first: it measures the process's peak memory
    void refusesBrokenWav_data();
    void refusesBrokenWav();
    void refusesMissingAndHugeFiles();
    void convertsFormats_data();
    void convertsFormats();
    void writesWholeFilesOnly();
    void resamplingKeepsPitchAndLength_data();
    void resamplingKeepsPitchAndLength();
    void voiceForLanguage_data();
    void voiceForLanguage();
    void speaksAndRefuses();
    void speaksFromManyThreads();
    void phonemes();
    void spokenTestAudio();
    void utteranceEndsSoonAfterTheSpeech_data();
    void utteranceEndsSoonAfterTheSpeech();
    void listensFromOpenToUtterance_data();
    void listensFromOpenToUtterance();

private:
    // Removed with its contents when the test object is destroyed, so the tests need not delete
    // the files they leave in it.
    QTemporaryDir m_dir;
    QString write(const QString& name, const QByteArray& bytes);
};

// QtTest calls this before the other slots. If it fails, the rest do not run, which is why they
// use m_dir without checking it again.
void TestSpeechAudio::initTestCase() { QVERIFY(m_dir.isValid()); }

// Gives back the full path, or a null string when the file could not be opened or took fewer bytes
// than given. The file is closed on return, so the reader finds the complete contents; truncating
// it first keeps the tail of an earlier, longer row out.
QString TestSpeechAudio::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Every refusal names the file and what is wrong with it, and leaves the caller's audio alone.
void TestSpeechAudio::refusesBrokenWav_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // The good parts that most rows combine with one bad part. A row proves its refusal only while
    // everything the reader checks earlier in the file is valid.
    const QByteArray fmt16 = chunk("fmt ", fmtBody(1, 1, 16000, 16));
    const QByteArray data = chunk("data", samples16({1, 2, 3, 4}));
    // An extensible format needs an extension that names the real sample format. This one ends
    // with an extension length of 0, 18 bytes in all, so there is no sub-format to read.
    QByteArray extensibleShort = fmtBody(0xFFFE, 1, 16000, 16);
    put16(extensibleShort, 0);

    QTest::newRow("empty") << QByteArray() << "no RIFF/WAVE header";
    QTest::newRow("text file") << QByteArray("hello, this is not audio at all") << "no RIFF/WAVE header";
    QTest::newRow("other RIFF form") << riff(fmt16 + data, "AVI ") << "no RIFF/WAVE header";
    QTest::newRow("no fmt") << riff(data) << "no \"fmt \" chunk";
    QTest::newRow("short fmt") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16).left(12)) + data) << "at least 16";
    QTest::newRow("no data") << riff(fmt16) << "no \"data\" chunk";
    // Four bytes of samples follow a header that promises 4000.
    QTest::newRow("data longer than the file") << riff(fmt16 + chunk("data", samples16({1, 2}), 4000))
                                               << "truncated";
    // Two bytes of a next chunk's id are left after the format, too few for an eight-byte chunk
    // header. The reader has to treat this as the end of the chunks and not read past it.
    QTest::newRow("chunk header cut") << riff(fmt16).append("da", 2) << "no \"data\" chunk";
    // The block size is given because 4 bits in one channel would come out as 0 bytes; the sample
    // format should be what the reader objects to.
    QTest::newRow("ADPCM") << riff(chunk("fmt ", fmtBody(2, 1, 16000, 4, 256)) + data) << "not PCM";
    QTest::newRow("12-bit") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 12, 2)) + data) << "12-bit";
    QTest::newRow("64-bit float") << riff(chunk("fmt ", fmtBody(3, 1, 16000, 64)) + data) << "64-bit";
    QTest::newRow("no channels") << riff(chunk("fmt ", fmtBody(1, 0, 16000, 16, 2)) + data) << "0 channels";
    // The block size is worked out as 9 * 16 / 8 = 18 and agrees with the channels, which leaves
    // their number as the fault in the format.
    QTest::newRow("nine channels") << riff(chunk("fmt ", fmtBody(1, 9, 16000, 16)) + data) << "9 channels";
    QTest::newRow("rate too low") << riff(chunk("fmt ", fmtBody(1, 1, 4000, 16)) + data) << "4000 Hz";
    QTest::newRow("rate zero") << riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + data) << "0 Hz";
    QTest::newRow("rate too high") << riff(chunk("fmt ", fmtBody(1, 1, 400000, 16)) + data) << "400000 Hz";
    // Two 16-bit channels need 4 bytes a frame, and the header says 2.
    QTest::newRow("wrong block size") << riff(chunk("fmt ", fmtBody(1, 2, 16000, 16, 2)) + data) << "block size";
    // Three bytes are one and a half 16-bit frames. The chunk states its true length of 3, so this
    // is not the truncated case above.
    QTest::newRow("half a frame") << riff(fmt16 + chunk("data", QByteArray("\x01\x02\x03", 3))) << "inside a frame";
    QTest::newRow("short extensible") << riff(chunk("fmt ", extensibleShort) + data) << "extensible";
}

void TestSpeechAudio::refusesBrokenWav()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = write(QStringLiteral("broken.wav"), bytes);
    QVERIFY(!path.isEmpty());

    // Values no reading would produce by chance. Finding them unchanged after the refusal shows
    // that the reader fills the caller's audio only once it has succeeded.
    Pcm kept;
    kept.sampleRate = 12345;
    kept.samples = {7, 8, 9};
    std::string error;
    QVERIFY(!readWav(path.toStdString(), &kept, &error));
    const QString message = QString::fromStdString(error);
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(kept.sampleRate, 12345);
    QCOMPARE(kept.samples, (std::vector<std::int16_t>{7, 8, 9}));
}

// One Pcm serves all three refusals and is never reset, so the checks that it is empty also cover
// the calls before them.
void TestSpeechAudio::refusesMissingAndHugeFiles()
{
    std::string error;
    Pcm out;
    const std::string missing = m_dir.filePath(QStringLiteral("absent.wav")).toStdString();
    QVERIFY(!readWav(missing, &out, &error));
    QVERIFY(error.find(missing) != std::string::npos);
    QVERIFY(error.find("cannot be opened") != std::string::npos);

    // A valid header before more data than any command: refused by its size, before it is read.
    const QString huge = m_dir.filePath(QStringLiteral("huge.wav"));
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // These 36 bytes hold the RIFF header and the format but no data chunk. A reader that
        // parsed first would complain about the missing data, so the "larger than" message shows
        // that the size was checked before.
        const QByteArray header = riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)));
        QCOMPARE(file.write(header), qint64(header.size()));
        QVERIFY(file.resize(qint64(MaxWavBytes) + 2)); // sparse: no disk is used
    }
    QVERIFY(!readWav(huge.toStdString(), &out, &error));
    QVERIFY2(error.find("larger than") != std::string::npos, error.c_str());
    QVERIFY(out.samples.empty());

    // A FIFO nobody writes to: refused at once, not waited on.
    const std::string fifo = m_dir.filePath(QStringLiteral("fifo.wav")).toStdString();
    // Opening a FIFO for reading normally blocks until a writer opens it. A reader that simply
    // opened the path would hang the test here instead of failing it.
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    QVERIFY(!readWav(fifo, &out, &error));
    QVERIFY2(error.find(fifo) != std::string::npos && error.find("FIFO") != std::string::npos, error.c_str());
    QVERIFY(out.samples.empty());
}

// The largest file the reader takes, 8-bit at 8 kHz (more than two hours): asked for 15 seconds,
// it reads 15 seconds, and the memory it takes follows them, not the file.
void TestSpeechAudio::readsNoMoreThanIsHeard()
{
    const QString path = m_dir.filePath(QStringLiteral("long.wav"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The headers take 44 bytes: 12 for RIFF and the form, 24 for the format chunk, 8 for the
        // data chunk's header. With them the file is exactly MaxWavBytes long, the last size that
        // is accepted.
        const quint32 dataBytes = quint32(MaxWavBytes) - 44;
        QByteArray header = chunk("fmt ", fmtBody(1, 1, 8000, 8));
        // The data header is written by hand because chunk() would need the whole body in memory,
        // and that would raise the very peak this test measures.
        header.append("data", 4);
        put32(header, dataBytes);
        QByteArray riffHeader("RIFF", 4);
        // The length covers "WAVE" (4), the 32 bytes in header and the data, which is the file's
        // size less 8.
        put32(riffHeader, quint32(4 + header.size()) + dataBytes);
        riffHeader.append("WAVE", 4);
        QVERIFY(file.write(riffHeader + header) == 44);
        // 8-bit WAV samples are unsigned with silence at 128. One block of 1 MiB is written again
        // and again, so making the file costs little memory.
        QByteArray block(1 << 20, char(128));
        for (int i = 0; i < 64; ++i)
            block[i * 97] = char(128 + (i % 2 ? 60 : -60)); // not silence
        // The last block is cut to what is left, so the file does not grow past the limit when the
        // data is no multiple of 1 MiB.
        for (quint32 written = 0; written < dataBytes;) {
            const qint64 n = qMin<qint64>(block.size(), dataBytes - written);
            QCOMPARE(file.write(block.constData(), n), n);
            written += quint32(n);
        }
    }
    // Taken after the file is written, so the block above is already part of this peak and is not
    // counted as the reader's.
    rusage before{};
    QCOMPARE(::getrusage(RUSAGE_SELF, &before), 0);
    Pcm pcm;
    std::string error;
    QVERIFY2(readWav(path.toStdString(), &pcm, &error, 15.0), error.c_str());
    rusage after{};
    QCOMPARE(::getrusage(RUSAGE_SELF, &after), 0);
    QCOMPARE(pcm.sampleRate, 16000);
    // 15 s at 8 kHz are 120000 samples, doubled to 240000 at 16 kHz. The 32 samples allowed either
    // way are 2 ms, room for the resampler's edges.
    QVERIFY2(std::abs(long(pcm.samples.size()) - 15L * 16000) <= 32, qPrintable(QString::number(pcm.samples.size())));
    // Linux reports ru_maxrss in KiB. The 15 seconds need about 480000 bytes of output, so the 48
    // MiB bound leaves wide room for the allocator and still catches a reader that loads and
    // converts the whole file.
    const long grownKib = after.ru_maxrss - before.ru_maxrss;
    QVERIFY2(grownKib < 48 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(grownKib)));
}

// Everything the reader takes comes out as 16 kHz mono 16-bit with the same sound.
void TestSpeechAudio::convertsFormats_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("first"); // the first samples' value (all equal)

    // Each format below stores the same level, a quarter of full scale, which is 8192 of 32768 in
    // 16 bits. One expected value then serves all rows.
    const int count = 160;
    QByteArray mono16, mono8, mono24, mono32, float32, stereo, extensible;
    for (int i = 0; i < count; ++i) {
        put16(mono16, 8192);
        // 8-bit samples lie around 128, so 160 is 32 above the middle, and 32 * 256 = 8192.
        mono8.append(char(128 + 32));
        // The lowest byte comes first: 00 00 20 is 0x200000, and dropping its low 8 bits gives
        // 8192. The 32-bit sample does the same with two zero bytes below the value.
        mono24.append('\0');
        put16(mono24, 8192);
        put16(mono32, 0);
        put16(mono32, 8192);
        const float quarter = 0.25f;
        quint32 raw;
        // Copies the float's bit pattern so that put32() can write it byte by byte; a cast would
        // convert 0.25 to the integer 0.
        std::memcpy(&raw, &quarter, 4);
        put32(float32, raw);
        // One channel at 16384 and the other silent average to 8192. A reader that took just one
        // channel would give 16384 or 0, and one that summed them 16384.
        put16(stereo, 16384);
        put16(stereo, 0);
    }
    QByteArray extensibleFmt = fmtBody(0xFFFE, 1, 16000, 16);
    // 22 is the size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and
    // 16 of sub-format. The body is then 40 bytes long.
    put16(extensibleFmt, 22);
    put16(extensibleFmt, 16);
    put32(extensibleFmt, 0x4); // channel mask
    put16(extensibleFmt, 1);   // sub-format: PCM
    // Filler for the rest of the 16-byte sub-format. The row passes when the reader takes the
    // format from the first two bytes, as it does not carry the usual tail.
    extensibleFmt.append(QByteArray(14, '\x11'));

    QTest::newRow("16-bit mono") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", mono16)) << count
                                 << 8192;
    QTest::newRow("8-bit") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 8)) + chunk("data", mono8)) << count << 8192;
    QTest::newRow("24-bit") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 24)) + chunk("data", mono24)) << count
                            << 8192;
    QTest::newRow("32-bit") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 32)) + chunk("data", mono32)) << count
                            << 8192;
    QTest::newRow("float") << riff(chunk("fmt ", fmtBody(3, 1, 16000, 32)) + chunk("data", float32)) << count
                           << 8192;
    QTest::newRow("stereo mixed down") << riff(chunk("fmt ", fmtBody(1, 2, 16000, 16)) + chunk("data", stereo))
                                       << count << 8192;
    QTest::newRow("extensible") << riff(chunk("fmt ", extensibleFmt) + chunk("data", mono16)) << count << 8192;
    // The three-byte LIST body is followed by a padding byte. A reader that skipped 3 bytes
    // instead of 4 would look for the next id one byte too early and miss the data.
    QTest::newRow("odd chunk before data")
        << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("LIST", QByteArray("abc")) + chunk("data", mono16))
        << count << 8192;
}

void TestSpeechAudio::convertsFormats()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(int, first);
    const QString path = write(QStringLiteral("good.wav"), bytes);
    Pcm out;
    std::string error;
    QVERIFY2(readWav(path.toStdString(), &out, &error), error.c_str());
    QCOMPARE(out.sampleRate, 16000);
    // The rows are at 16 kHz already, so nothing is resampled and the count has to match exactly.
    // The values may differ by 1, which allows for rounding in the scaling and mixing.
    QCOMPARE(int(out.samples.size()), count);
    for (std::int16_t sample : out.samples)
        QVERIFY2(std::abs(sample - first) <= 1, qPrintable(QString::number(sample)));
}

// Written, read back the same; a write that cannot happen leaves nothing behind.
void TestSpeechAudio::writesWholeFilesOnly()
{
    Pcm pcm = tone(16000, 440.0, 0.5);
    const std::string path = m_dir.filePath(QStringLiteral("written.wav")).toStdString();
    std::string error;
    QVERIFY2(writeWav(path, pcm, &error), error.c_str());
    Pcm back;
    QVERIFY2(readWav(path, &back, &error), error.c_str());
    QCOMPARE(back.sampleRate, 16000);
    // At 16 kHz mono the way out and back involves no conversion, so the samples have to be
    // identical and not merely close.
    QVERIFY(back.samples == pcm.samples);
    QVERIFY(!QFile::exists(QString::fromStdString(path + ".part")));

    // Another rate is written as it is and read back converted.
    const Pcm fast = tone(48000, 440.0, 0.5);
    // Writes over the file from before, so this also covers replacing an existing target. 24000
    // samples at 48 kHz come back as about 8000.
    QVERIFY(writeWav(path, fast, &error));
    QVERIFY(readWav(path, &back, &error));
    QCOMPARE(back.sampleRate, 16000);
    QVERIFY(std::abs(int(back.samples.size()) - 8000) <= 2);

    const std::string nowhere = m_dir.filePath(QStringLiteral("no/such/folder/x.wav")).toStdString();
    QVERIFY(!writeWav(nowhere, pcm, &error));
    QVERIFY(error.find(nowhere) != std::string::npos);

    // Over a folder: the old target stays, no partial file is left.
    const QString folder = m_dir.filePath(QStringLiteral("a-folder.wav"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!writeWav(folder.toStdString(), pcm, &error));
    QVERIFY(error.find(folder.toStdString()) != std::string::npos);
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!QFile::exists(folder + QStringLiteral(".part")));

    // A rate of 0 has to be refused by the writer itself; the path is one that was written to
    // without trouble above.
    Pcm badRate;
    badRate.sampleRate = 0;
    QVERIFY(!writeWav(path, badRate, &error));
    QVERIFY(error.find("0 Hz") != std::string::npos);
}

void TestSpeechAudio::resamplingKeepsPitchAndLength_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("48k to 16k") << 48000 << 16000;
    QTest::newRow("44.1k to 16k") << 44100 << 16000;
    QTest::newRow("22.05k to 16k") << 22050 << 16000;
    QTest::newRow("8k to 16k") << 8000 << 16000;
    QTest::newRow("16k to 16k") << 16000 << 16000;
}

void TestSpeechAudio::resamplingKeepsPitchAndLength()
{
    QFETCH(int, from);
    QFETCH(int, to);
    // One second of sound, so the expected number of samples equals the target rate. The 1000 Hz
    // tone lies far below half of every rate in the table (the lowest is 4000 Hz), so the
    // resampler has no reason to weaken it.
    const Pcm in = tone(from, 1000.0, 1.0);
    const Pcm out = resampled(in, to);
    QCOMPARE(out.sampleRate, to);
    // One percent of the rate, 160 samples at 16 kHz. The next check allows 40 crossings of 2000,
    // or 2 percent; a rate set without converting the samples would miss both by far, except in
    // the row where the rates are equal.
    QVERIFY2(std::abs(int(out.samples.size()) - to) <= to / 100, qPrintable(QString::number(out.samples.size())));
    QVERIFY(std::abs(crossingsPerSecond(out) - 2000.0) < 40.0);
    // The level stays (a tone well below the new Nyquist frequency passes unchanged).
    QVERIFY(std::abs(rmsDbfs(out) - rmsDbfs(in)) < 1.0);
}

void TestSpeechAudio::voiceForLanguage_data()
{
    // A language comes in two spellings, such as en_US and eng-GBR, and both lead to a voice. The
    // region survives where the voices differ by it (en-gb, pt-br) and is dropped for de_DE and
    // fr_FR.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("voice");
    QTest::newRow("en_US") << "en_US" << "en-us";
    QTest::newRow("eng-GBR") << "eng-GBR" << "en-gb";
    QTest::newRow("de_DE") << "de_DE" << "de";
    QTest::newRow("fr_FR") << "fr_FR" << "fr";
    QTest::newRow("pt_BR") << "pt_BR" << "pt-br";
    QTest::newRow("yue-HKG") << "yue-HKG" << "yue";
    QTest::newRow("unknown") << "xx_XX" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("placeholder") << "00_00" << "";
}

void TestSpeechAudio::voiceForLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, voice);
    QCOMPARE(QString::fromStdString(Espeak::voiceForLanguage(language.toStdString())), voice);
}

void TestSpeechAudio::speaksAndRefuses()
{
    std::string why;
    if (!Espeak::available(&why))
        QSKIP(why.c_str());
    Pcm out;
    std::string error;
    QVERIFY2(Espeak::synthesize("Navigate to Berlin.", Espeak::Voice(), &out, &error), error.c_str());
    QCOMPARE(out.sampleRate, 16000);
    // More than half a second of sound, with a level that rules out silence: a call that reported
    // success but gave no real speech fails here.
    QVERIFY(out.samples.size() > 16000 / 2);
    QVERIFY(rmsDbfs(out) > -40.0);

    // Every language of the vendor API has a voice that espeak-ng takes, by either code.
    const char* const languages[][2] = {
        {"de_DE", "deu-DEU"}, {"en_GB", "eng-GBR"}, {"en_US", "eng-USA"}, {"es_ES", "spa-ESP"}, {"it_IT", "ita-ITA"},
        {"fr_FR", "fra-FRA"}, {"nl_NL", "nld-NLD"}, {"ar_AE", "ara-WWW"}, {"cmn_TW", "cmn-TWN"},
        {"cmn_CN", "cmn-CHN"}, {"ko_KR", "kor-KOR"}, {"ja_JP", "jpn-JPN"}, {"ru_RU", "rus-RUS"}, {"fr_CA", ""},
        {"es_US", ""}, {"pt_PT", "por-POR"}, {"pl_PL", "pol-POL"}, {"el_GR", "ell-GRC"}, {"tr_TR", "tur-TUR"},
        {"hu_HU", "hun-HUN"}, {"ro_RO", ""}, {"sv_SE", "swe-SWE"}, {"pt_BR", "por-BRA"}, {"yue_HK", "yue-HKG"},
        {"yue_CN", ""}, {"sk_SK", "slk-SVL"}, {"cs_CZ", "ces-CZE"}, {"sl_SL", ""}, {"da_DK", "dan-DNK"},
        {"no_NO", "nor-NOR"}, {"fi_FI", "fin-FIN"}, {"id_ID", "ind-IDN"}, {"th_TH", "tha-THA"}};
    // The second column may be left blank for languages without another code. Where there is one,
    // both codes have to give the same voice name, so the speech itself is tried just once per
    // language.
    for (const auto& language : languages) {
        Espeak::Voice voice;
        voice.name = Espeak::voiceForLanguage(language[0]);
        if (*language[1])
            QCOMPARE(Espeak::voiceForLanguage(language[1]), voice.name);
        Pcm spoken;
        // Digits can be read aloud in each of these languages, so one text does for the whole
        // table without needing any of their scripts.
        QVERIFY2(Espeak::synthesize("1 2 3.", voice, &spoken, &error), language[0]);
        QVERIFY2(rmsDbfs(spoken) > -40.0, language[0]);
    }

    // Handed to both failing calls below and checked once after them: the three samples have to
    // survive an unknown voice as well as a text one byte over the limit.
    Pcm kept;
    kept.samples = {1, 2, 3};
    Espeak::Voice unknown;
    unknown.name = "no-such-voice";
    QVERIFY(!Espeak::synthesize("Hello.", unknown, &kept, &error));
    QVERIFY(error.find("no-such-voice") != std::string::npos);
    QVERIFY(!Espeak::synthesize(std::string(Espeak::MaxTextBytes + 1, 'a'), Espeak::Voice(), &kept, &error));
    QVERIFY(error.find("longer") != std::string::npos);
    QCOMPARE(kept.samples.size(), std::size_t(3));

    // A failed voice does not stick: the next call with a good one speaks.
    QVERIFY(Espeak::synthesize("Hello.", Espeak::Voice(), &kept, &error));
    QVERIFY(kept.samples.size() > 3);
}

// The one espeak-ng instance serves threads one at a time: each gets its own audio, whole. (espeak-ng
// carries a little state from one text to the next, so the audio is compared by its length.)
void TestSpeechAudio::speaksFromManyThreads()
{
    std::string why;
    if (!Espeak::available(&why))
        QSKIP(why.c_str());
    const std::vector<std::string> texts = {"Hi.", "Turn on the radio.",
                                            "Navigate to the main station in Berlin and avoid the motorway.",
                                            "Play the album by the band from Hamburg."};
    // The reference, spoken one after the other on this thread before any other thread exists.
    std::vector<Pcm> alone(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        QVERIFY(Espeak::synthesize(texts[i], Espeak::Voice(), &alone[i], &why));

    // Three copies of each of the four texts, 12 threads in all. Both vectors get their full size
    // before the first thread starts, so no element moves while a thread writes to it.
    std::vector<Pcm> together(texts.size() * 3);
    // Integers and not bool: vector<bool> packs several flags into one byte, and threads setting
    // neighbouring flags would race.
    std::vector<int> ok(together.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < together.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds as the threads are joined before any of it goes out
        // of scope.
        threads.emplace_back([&, i] {
            std::string error;
            Espeak::Voice voice;
            // The reference runs use the voice's own default rate, so the lengths can agree only
            // while that default is close to 175.
            voice.rate = 175;
            ok[i] = Espeak::synthesize(texts[i % texts.size()], voice, &together[i], &error);
        });
    }
    // Joined before anything is checked. A failing QVERIFY returns from the function, and
    // destroying a thread that was not joined would end the whole process.
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < together.size(); ++i) {
        QVERIFY(ok[i]);
        const double expected = double(alone[i % texts.size()].samples.size());
        const double got = double(together[i].samples.size());
        // A tenth either way. A thread that received another text's audio, or lost part of its
        // own, would show up as a length well off its reference.
        QVERIFY2(std::abs(got - expected) < expected * 0.1, texts[i % texts.size()].c_str());
    }
}

void TestSpeechAudio::phonemes()
{
    std::string why;
    if (!Espeak::available(&why))
        QSKIP(why.c_str());
    const std::string hanna = Espeak::phonemes("Hanna", "en-us");
    // The text starts with the sound of its first letter, and the phonemes are set apart by
    // spaces.
    QVERIFY2(hanna.find('h') == 0 && hanna.find(' ') != std::string::npos, hanna.c_str());
    // Two words, two clauses: all there, in order.
    const std::string two = Espeak::phonemes("Hanna Kurz, Berlin", "de");
    // "Hanna" has neither sound, so the k stands for "Kurz" and the b for "Berlin". Finding b
    // behind k shows that the clause after the comma was kept and comes second.
    QVERIFY2(two.find("k") != std::string::npos && two.find("b") > two.find("k"), two.c_str());
    QCOMPARE(Espeak::phonemes("Hanna", "no-such-voice"), std::string());
    QCOMPARE(Espeak::phonemes("", "en-us"), std::string());
}

// The tests' spoken commands: the same seed gives the same noise, the noise floor is where it was
// asked for, and every voice of the set speaks.
void TestSpeechAudio::spokenTestAudio()
{
    std::string why;
    if (!Espeak::available(&why))
        QSKIP(why.c_str());
    std::string error;
    const SpokenAudio::Voice voice;
    // The numbers are the distance from speech to noise in dB and the seed of the noise. The next
    // call changes just the seed, so a difference between the two recordings shows that the seed
    // reaches the noise.
    const Pcm a = SpokenAudio::speak("Call Hanna Kurz on mobile.", voice, 20.0, 7, &error);
    QVERIFY2(!a.samples.empty(), error.c_str());
    const Pcm b = SpokenAudio::speak("Call Hanna Kurz on mobile.", voice, 20.0, 8, &error);
    QVERIFY(a.samples != b.samples);
    QVERIFY(SpokenAudio::noise(500, -30.0, 7).samples == SpokenAudio::noise(500, -30.0, 7).samples);
    QVERIFY(SpokenAudio::noise(500, -30.0, 7).samples != SpokenAudio::noise(500, -30.0, 8).samples);

    // The lead-in is noise alone, 20 dB (give or take) below the speech.
    const Pcm clean = SpokenAudio::speak("Call Hanna Kurz on mobile.", voice, 1000.0, 7, &error);
    Pcm lead;
    // 16 samples a millisecond times 250: the first quarter of a second, before the voice starts.
    lead.samples.assign(a.samples.begin(), a.samples.begin() + 16 * 250);
    Pcm cleanLead;
    cleanLead.samples.assign(clean.samples.begin(), clean.samples.begin() + 16 * 250);
    // -200 is the level rmsDbfs() gives for samples that are all zero. It proves that no speech
    // reaches into the lead-in, so the noisy copy's lead holds noise alone.
    QCOMPARE(rmsDbfs(cleanLead), -200.0);
    // The speech level is taken over the whole clean recording, its silences included, so it comes
    // out somewhat below the voice itself. That is why the asked 20 dB is allowed to be off by 8.
    const double gap = rmsDbfs(clean) - rmsDbfs(lead);
    QVERIFY2(gap > 12.0 && gap < 28.0, qPrintable(QString::number(gap)));

    const Pcm quiet = SpokenAudio::noise(1000, -40.0, 3);
    QCOMPARE(quiet.samples.size(), std::size_t(16000));
    // Adding 40 measures the distance from the requested -40 dB. Noise on its own has no speech or
    // pauses to blur its level, so half a dB is enough.
    QVERIFY(std::abs(rmsDbfs(quiet) + 40.0) < 0.5);

    const std::vector<SpokenAudio::Voice> voices = SpokenAudio::voices();
    QVERIFY(voices.size() >= 5);
    for (const SpokenAudio::Voice& speaker : voices) {
        const Pcm spoken = SpokenAudio::speak("Next track.", speaker, 20.0, 1, &error);
        QVERIFY2(!spoken.samples.empty(), error.c_str());
        QVERIFY2(rmsDbfs(spoken) > -45.0, SpokenAudio::describe(speaker).c_str());
    }
    // An unknown voice comes back as empty audio with the reason in error, since speak() returns
    // the audio itself and has no separate success value.
    SpokenAudio::Voice missing;
    missing.name = "no-such-voice";
    QVERIFY(SpokenAudio::speak("Next track.", missing, 20.0, 1, &error).samples.empty());
    QVERIFY(error.find("no-such-voice") != std::string::npos);
}

namespace {

// The samples from the first to the last one a listener hears.
Real::Samples audiblePart(const Pcm& pcm)
{
    // 300 of 32768 is about one percent of full scale. Quieter samples between two audible ones
    // are kept; just the ends are trimmed.
    const auto audible = [](std::int16_t sample) { return std::abs(int(sample)) > 300; };
    const auto first = std::find_if(pcm.samples.begin(), pcm.samples.end(), audible);
    // Searching backwards and taking base() gives the position just past the last audible sample,
    // the end the range needs. With nothing audible, first is the end and last the beginning, so
    // the comparison below picks the empty result.
    const auto last = std::find_if(pcm.samples.rbegin(), pcm.samples.rend(), audible).base();
    return first < last ? Real::Samples(first, last) : Real::Samples();
}

} // namespace

void TestSpeechAudio::utteranceEndsSoonAfterTheSpeech_data()
{
    // The pause is inserted as 16 samples a millisecond, so 350 ms are 5600 samples. The room
    // level is that of the noise laid over the whole recording.
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<double>("roomDbfs");
    QTest::newRow("no pause, quiet room") << 0 << -60.0;
    QTest::newRow("a pause between words, quiet room") << 350 << -60.0;
    QTest::newRow("a pause between words, cabin noise") << 350 << -40.0;
}

// Live, a pause between the words of a command does not end the utterance, and the quiet after
// the last word ends it soon enough that the driver's whole wait for the answer (this, the decode
// and the sound server's buffers) stays under a second.
void TestSpeechAudio::utteranceEndsSoonAfterTheSpeech()
{
    QFETCH(int, pauseMs);
    QFETCH(double, roomDbfs);
    std::string error;
    // The check stops at the first part that is not available, so error holds that part's reason
    // for the skip.
    if (!Real::Decoder::available(&error) || !Espeak::available(&error))
        QSKIP(error.c_str());
    const SpokenAudio::Voice voice;
    // Spoken practically without noise and trimmed to what can be heard, so the pause between the
    // two parts is the one the row asks for and not longer by the voice's own silences.
    const Real::Samples first = audiblePart(SpokenAudio::speak("Call Anna Berg", voice, 1000.0, 1, &error));
    const Real::Samples second = audiblePart(SpokenAudio::speak("on mobile", voice, 1000.0, 2, &error));
    QVERIFY2(!first.empty() && !second.empty(), error.c_str());

    // A second of the room, the words with the pause between them, then the room for three seconds.
    Pcm stream;
    stream.samples.assign(16000, 0);
    stream.samples.insert(stream.samples.end(), first.begin(), first.end());
    stream.samples.insert(stream.samples.end(), std::size_t(16 * pauseMs), 0);
    stream.samples.insert(stream.samples.end(), second.begin(), second.end());
    // Noted right after the last word goes in, before the closing quiet is added; the wait is
    // measured from here.
    const std::size_t speechEnd = stream.samples.size();
    stream.samples.insert(stream.samples.end(), 48000, 0);
    // Added last and over everything, so the lead-in, the pause and the closing quiet all carry
    // the same room noise. Noise mixed into the words alone would make their edges far too easy to
    // find.
    SpokenAudio::addNoise(&stream, roomDbfs, 3);

    Real::SpeechDetector detector(true);
    // 0.1 s at 16 kHz. Inside this function the name hides the chunk() helper above.
    const std::size_t chunk = 1600; // what the capture device delivers at a time
    // Zero stands for "not ended yet" and also ends the loop's condition. It cannot be mistaken
    // for a real end, as the first possible one is 1600.
    std::size_t endedAt = 0;
    bool began = false;
    for (std::size_t at = 0; at + chunk <= stream.samples.size() && !endedAt; at += chunk) {
        const Real::SpeechDetector::Step step
            = detector.add(Real::Samples(stream.samples.begin() + long(at), stream.samples.begin() + long(at + chunk)));
        began = began || step.speechBegan;
        if (step.speechEnded)
            endedAt = at + chunk;
    }
    QVERIFY(began);
    // Has to come before the subtraction below: the positions are unsigned, and an early end would
    // wrap to a huge wait. An utterance that never ended leaves 0 and fails here too.
    QVERIFY2(endedAt > speechEnd, "the utterance ended before the last word");
    const double wait = double(endedAt - speechEnd) / 16000.0;
    // 0.7 s is seven chunks. An end is seen at a chunk's last sample, so up to 0.1 s of the wait
    // comes from the chunk size and not from the detector.
    QVERIFY2(wait <= 0.7, qPrintable(QStringLiteral("the utterance ended %1 s after the speech").arg(wait)));
    // What is decoded holds all of the speech.
    QVERIFY(detector.takeUtterance().size() >= first.size() + second.size());
}

// One recognition's listening in one call, from the source's opening to the utterance: each way it
// ends (speech, silence, the initial time-out, an abort or a hook's stop between chunks, a source
// that cannot be opened) comes back as such, with the reason where it failed, and a paced file
// waits for each chunk's time.
void TestSpeechAudio::listensFromOpenToUtterance_data()
{
    QTest::addColumn<QString>("source"); // "speech", "silence", "long silence", "missing", "broken", "refused", "none"
    QTest::addColumn<bool>("paced");
    QTest::addColumn<int>("stopAt");   // the chunk after which the hook says stop (0: never)
    QTest::addColumn<int>("cancelAt"); // the chunk after which an abort comes (0: never, -1: before)
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("chunks");   // chunks heard
    QTest::addColumn<QString>("error");

    // The table holds plain integers, so the outcomes are converted here and the result is cast to
    // int for the comparison.
    const int speech = Real::Heard::Speech, silence = Real::Heard::Silence;
    const int gone = Real::Heard::Gone, failed = Real::Heard::Failed;
    // The file holds 2 s, or 32000 samples, which make 20 chunks of 1600.
    QTest::newRow("speech") << "speech" << false << 0 << 0 << speech << 20 << "";
    QTest::newRow("speech, paced") << "speech" << true << 0 << 0 << speech << 20 << "";
    // One second is 10 chunks, and the file ends before the time-out can. The next row has 6 s, or
    // 60 chunks, and is given up after 50: 5 s without speech.
    QTest::newRow("silence to the file's end") << "silence" << false << 0 << 0 << silence << 10 << "";
    QTest::newRow("the initial time-out") << "long silence" << false << 0 << 0 << silence << 50 << "";
    // The hook refuses to go on at the third chunk, while the abort two rows down the same road
    // sets the shared flag instead. Both have to end as gone with three chunks heard and no
    // fourth.
    QTest::newRow("the activity gone between chunks") << "speech" << false << 3 << 0 << gone << 3 << "";
    QTest::newRow("an abort between chunks") << "speech" << true << 0 << 3 << gone << 3 << "";
    QTest::newRow("an abort before the first chunk") << "speech" << false << 0 << -1 << gone << 0 << "";
    QTest::newRow("a missing file") << "missing" << false << 0 << 0 << failed << 0 << "cannot be opened";
    QTest::newRow("not a WAV file") << "broken" << false << 0 << 0 << failed << 0 << "is not a WAV file";
    QTest::newRow("a refused path")
        << "refused" << false << 0 << 0 << failed << 0 << "no audio file to listen to: \"bad\" was refused: holds a NUL byte";
    QTest::newRow("nothing to listen to") << "none" << false << 0 << 0 << failed << 0 << "no audio to listen to";
}

void TestSpeechAudio::listensFromOpenToUtterance()
{
    QFETCH(QString, source);
    QFETCH(bool, paced);
    QFETCH(int, stopAt);
    QFETCH(int, cancelAt);
    QFETCH(int, outcome);
    QFETCH(int, chunks);
    QFETCH(QString, error);

    // Each branch below fills in just what its source needs. The file and the refusal stay empty
    // unless set, and the checks at the end use that to tell the cases apart.
    Real::ListenRequest request;
    request.input = AudioInput::File;
    request.paced = paced;
    std::string written;
    if (source == QLatin1String("speech")) {
        // Half a second of quiet, a second of a loud tone, half a second of quiet: 20 chunks.
        Pcm pcm = tone(16000, 440.0, 1.0, 8000.0);
        pcm.samples.insert(pcm.samples.begin(), 8000, 0);
        pcm.samples.insert(pcm.samples.end(), 8000, 0);
        request.file = m_dir.filePath(QStringLiteral("listen-speech.wav")).toStdString();
        QVERIFY2(writeWav(request.file, pcm, &written), written.c_str());
    } else if (source.endsWith(QLatin1String("silence"))) {
        Pcm pcm;
        pcm.samples.assign(source == QLatin1String("silence") ? 16000 : 6 * 16000, 0);
        request.file = m_dir.filePath(QStringLiteral("listen-silence.wav")).toStdString();
        QVERIFY2(writeWav(request.file, pcm, &written), written.c_str());
    } else if (source == QLatin1String("missing")) {
        request.file = m_dir.filePath(QStringLiteral("listen-missing.wav")).toStdString();
    } else if (source == QLatin1String("broken")) {
        request.file = write(QStringLiteral("listen-broken.wav"), QByteArray(100, 'x')).toStdString();
    } else if (source == QLatin1String("refused")) {
        // With a refusal set, its text has to be what is reported. The name "bad" is not a file
        // the test made, so an attempt to open it would give another message.
        request.file = "bad";
        request.refusal = "holds a NUL byte";
    } else {
        request.input = AudioInput::None;
    }

    // A negative cancelAt sets the flag before listening starts; 0 leaves it clear, and the hook,
    // which counts from 1, will not match it either.
    std::atomic<bool> cancel{cancelAt < 0};
    int opened = 0;
    int heardChunks = 0;
    std::vector<std::chrono::steady_clock::time_point> waits;
    Real::ListenHooks hooks;
    hooks.opened = [&] { ++opened; };
    // Called for each chunk heard, and a return of false ends the listening. The abort is set from
    // in here, so it falls at an exact chunk and needs no second thread or timing.
    hooks.chunk = [&](const Real::SpeechDetector::Step&) {
        ++heardChunks;
        if (heardChunks == cancelAt)
            cancel = true;
        return heardChunks != stopAt;
    };
    // Records the time it is asked to wait for and returns at once, so the paced rows check the
    // schedule without taking the real two seconds.
    hooks.waitUntil = [&](std::chrono::steady_clock::time_point until) { waits.push_back(until); };

    const Real::Heard heard = Real::listen(request, cancel, hooks);
    QCOMPARE(int(heard.outcome), outcome);
    QCOMPARE(heardChunks, chunks);
    QVERIFY2(QString::fromStdString(heard.error).contains(error), heard.error.c_str());
    // Rows that expect no error pass the contains() check above with any text; this is the line
    // that catches an unexpected error in them.
    QCOMPARE(heard.error.empty(), error.isEmpty());
    if (outcome == Real::Heard::Failed) {
        // The file named once, after "cannot read".
        if (!request.refusal.empty() || request.input == AudioInput::None)
            QVERIFY(heard.error.find("cannot read") == std::string::npos);
        else
            QVERIFY2(heard.error.rfind("cannot read " + request.file + ": ", 0) == 0, heard.error.c_str());
    }
    // The grammar's build starts when the audio is open, never when it is not.
    QCOMPARE(opened, outcome == Real::Heard::Failed ? 0 : 1);
    // What a file holds is heard whole: every chunk is in the utterance.
    if (outcome == Real::Heard::Speech || outcome == Real::Heard::Silence)
        QCOMPARE(heard.utterance.size(), std::size_t(chunks) * 1600);
    else
        QVERIFY(heard.utterance.empty());
    // Paced: a wait after each chunk heard on, for the next chunk's time, 0.1 s apart.
    if (!paced || outcome != Real::Heard::Speech) {
        // For a paced run that was aborted, the number of waits is only bounded, as whether one
        // follows the last chunk is left open here.
        QVERIFY(waits.size() <= std::size_t(chunks));
        if (!paced)
            QVERIFY(waits.empty());
        return;
    }
    // The last chunk is waited for as well, so 20 chunks give 20 waits.
    QCOMPARE(waits.size(), std::size_t(chunks));
    // The gaps have to be exactly 100 ms, which works when the times are counted on from one
    // starting point. Times read from the clock after each chunk would drift by the time spent on
    // it.
    for (std::size_t i = 1; i < waits.size(); ++i)
        QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(waits[i] - waits[i - 1]).count(), 100LL);
}

// Supplies a main() with a QCoreApplication, so the test needs no display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSpeechAudio)
#include "tst_speechaudio.moc"
