// Checksum of a 64 MB speech data file against the MD5 of the same bytes in one pass.
#include "benchsupport.h"

#include "core/speechchecksummanager.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

namespace {

constexpr qint64 FileSize = 64 * 1024 * 1024;

const QString& dataFile()
{
    static const QString path = [] {
        const QString path = KovBench::tempPath(QStringLiteral("speechdata.bin"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QRandomGenerator random(7);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < FileSize; written += block.size()) {
            random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            file.write(block);
        }
        return path;
    }();
    return path;
}

void ours(benchmark::State& state)
{
    const QString& path = dataFile();
    for (auto _ : state)
        KovBench::keep(SpeechChecksumManager::generateChecksum(path));
    state.SetBytesProcessed(state.iterations() * FileSize);
}

// MD5 of the same bytes, already in memory, in one call: the hashing alone, no file reading.
void baseline(benchmark::State& state)
{
    // Read once and hashed once before timing: the first pass over freshly read memory is
    // several times slower here and would flatter the ratio.
    static const QByteArray bytes = [] {
        QFile file(dataFile());
        file.open(QIODevice::ReadOnly);
        const QByteArray all = file.readAll();
        KovBench::keep(QCryptographicHash::hash(all, QCryptographicHash::Md5));
        return all;
    }();
    for (auto _ : state)
        KovBench::keep(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    state.SetBytesProcessed(state.iterations() * FileSize);
}

const bool registered = [] {
    // A tight target on a job of a third of a second: fifteen single runs a side, shuffled
    // together, so that both fastest runs come from the machine's quiet moments (of five, one
    // quiet run of the baseline's judged the row).
    KovBench::registerLongPair("checksum_64MB", 1.1, ours, baseline, 15);
    return true;
}();

} // namespace
