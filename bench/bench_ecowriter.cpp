// ECO writers against the plain way of the same job: the rows formatted by a plain loop into one
// byte array, written with one write to a temporary file and renamed. Also the floor of the job,
// writing and renaming the finished bytes alone.
#include "benchsupport.h"
#include "ecowritersupport.h"

#include "speech/nuance/nlu/ecofileparser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

namespace {

using namespace EcoWriterSupport;

// The writers write below "/dev/shmem" of the platform root.
const bool platformRoot = [] {
    const QString root = KovBench::tempPath(QStringLiteral("root"));
    QDir().mkpath(root + QStringLiteral("/dev/shmem"));
    qputenv("KOV_PLATFORM_ROOT", root.toLocal8Bit());
    return true;
}();

QByteArray baselineTarget()
{
    return QFile::encodeName(KovBench::tempPath(QStringLiteral("root/dev/shmem/baseline.eco")));
}

// False in a run that measures one side's peak memory (scripts/bench.sh sets KOV_BENCH_PEAK): the
// baseline then leaves out checking its bytes against the writer's file, which would add the
// writer's memory to its own.
bool checkAgainstWriter()
{
    return qEnvironmentVariableIsEmpty("KOV_BENCH_PEAK");
}

// The baseline of a writer: format `records` the plain way and write the file, each iteration.
// Before timing, its bytes must equal the file the writer writes of the same records.
template <typename Record>
void plainWrite(benchmark::State& state, const QList<Record>& records, const QByteArray& header,
                QByteArray (*format)(const QByteArray&, const QList<Record>&), const std::function<QString()>& writer)
{
    if (checkAgainstWriter() && format(header, records) != contentOf(writer())) {
        state.SkipWithError("the baseline's bytes differ from the writer's file");
        return;
    }
    const QByteArray target = baselineTarget();
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray bytes = format(header, records);
        if (!writeAndRename(target, bytes))
            state.SkipWithError("write failed");
        size = bytes.size();
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// The floor of the job: only writing finished bytes and renaming, as the plain way does.
void writeRenameFloor(benchmark::State& state, const QByteArray& bytes)
{
    const QByteArray target = baselineTarget();
    for (auto _ : state) {
        if (!writeAndRename(target, bytes))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void contactsOurs(benchmark::State& state)
{
    const QList<EcoFileParser::Contact> list = contacts();
    QString path;
    for (auto _ : state) {
        path = EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Phone1, list);
        if (path.isEmpty())
            state.SkipWithError("write failed");
    }
    // Measured once, outside the timed loop: the baseline does not look at its file either.
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

// The header a writer gives an empty list, taken from its file once (a fixed text).
QByteArray contactsHeader()
{
    return contentOf(EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Phone2, {}));
}

void contactsBaseline(benchmark::State& state)
{
    const QList<EcoFileParser::Contact> list = contacts();
    plainWrite<EcoFileParser::Contact>(state, list, contactsHeader(), plainContactsFile, [&list] {
        return EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Phone1, list);
    });
}

void contactsFloor(benchmark::State& state)
{
    writeRenameFloor(state, plainContactsFile(contactsHeader(), contacts()));
}

void mediaOurs(benchmark::State& state)
{
    const QList<EcoFileParser::Medium> list = media();
    QString path;
    for (auto _ : state) {
        path = EcoFileParser::writeMediaEcoFile(1, list);
        if (path.isEmpty())
            state.SkipWithError("write failed");
    }
    // Measured once, outside the timed loop: the baseline does not look at its file either.
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

QByteArray mediaHeader()
{
    return contentOf(EcoFileParser::writeMediaEcoFile(2, {}));
}

void mediaBaseline(benchmark::State& state)
{
    const QList<EcoFileParser::Medium> list = media();
    plainWrite<EcoFileParser::Medium>(state, list, mediaHeader(), plainMediaFile,
                                      [&list] { return EcoFileParser::writeMediaEcoFile(1, list); });
}

void mediaFloor(benchmark::State& state)
{
    writeRenameFloor(state, plainMediaFile(mediaHeader(), media()));
}

// The two sides of a writer's row as turns: the same jobs as above, the baseline's bytes checked
// against the writer's file once, untimed.
template <typename Record>
KovBench::Turn writerTurn(const QList<Record>& list, const std::function<QString(const QList<Record>&)>& write)
{
    auto records = std::make_shared<const QList<Record>>(list);
    return {[records, write] { return !write(*records).isEmpty(); }, {}, {}};
}

template <typename Record>
KovBench::Turn plainTurn(const QList<Record>& list, const QByteArray& header,
                         QByteArray (*format)(const QByteArray&, const QList<Record>&),
                         const std::function<QString(const QList<Record>&)>& write)
{
    auto records = std::make_shared<const QList<Record>>(list);
    if (format(header, *records) != contentOf(write(*records)))
        return {[] { return false; }, {}, {}};
    const QByteArray target = baselineTarget();
    return {[records, header, format, target] { return writeAndRename(target, format(header, *records)); }, {}, {}};
}

QString writeContacts(const QList<EcoFileParser::Contact>& list)
{
    return EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Phone1, list);
}

QString writeMedia(const QList<EcoFileParser::Medium>& list)
{
    return EcoFileParser::writeMediaEcoFile(1, list);
}

const bool registered = [] {
    // Both sides wait for the disk's sync of the new file, which on a busy machine takes anything
    // from one to three times its quiet cost: fifteen repetitions a side, shuffled together, give
    // each side the same chances of a quiet moment (five let one lucky one of the baseline's judge
    // the row).
    KovBench::registerShortPair("eco_contacts_10000", 1.0, contactsOurs, contactsBaseline, 15, 0.2);
    KovBench::registerShortPair("eco_media_100000", 1.0, mediaOurs, mediaBaseline, 15, 0.2);
    // Judged by runs of both sides in turns: a sync of the shared disk takes one to five times its
    // quiet cost from one moment to the next, and two runs in turns meet the same moment.
    KovBench::timeInTurns(
        "eco_contacts_10000",
        [] { return writerTurn<EcoFileParser::Contact>(contacts(), writeContacts); },
        [] { return plainTurn<EcoFileParser::Contact>(contacts(), contactsHeader(), plainContactsFile, writeContacts); },
        15, 6);
    KovBench::timeInTurns(
        "eco_media_100000", [] { return writerTurn<EcoFileParser::Medium>(media(), writeMedia); },
        [] { return plainTurn<EcoFileParser::Medium>(media(), mediaHeader(), plainMediaFile, writeMedia); }, 15, 6);
    // No target: what the job costs with the rows already formatted.
    for (const auto& floor : {std::make_pair("eco_contacts_10000_write_rename_only", contactsFloor),
                              std::make_pair("eco_media_100000_write_rename_only", mediaFloor)})
        benchmark::RegisterBenchmark(floor.first, floor.second)->UseRealTime()->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
