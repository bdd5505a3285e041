// What an ECO writer keeps after it returns: the resident memory and the threads a process holds
// after a 100,000-title media file was written, from the host's thread and from five threads at
// once, ours against the plain way of the same job (the rows formatted into one byte array
// reserved once, written and renamed). Each case runs twice in a row, in a fresh process of its
// own, so that no case inherits what another left with the allocator; nothing is handed back to
// the system by hand (no malloc_trim) on either side.
//
//     ecowriter_kept                      every case, then a Markdown table; exit code 1 when a
//                                         bound is missed
//     ecowriter_kept <ours|plain> <threads>   one case: "<KiB> <threads>" kept after each write
//
// Bounds: after any write, at most 1 MiB more resident memory than before it (from five threads
// at once: than the plain way keeps, which is the allocator's per-thread arenas) and no thread more.
#include "ecowritersupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace EcoWriterSupport;

constexpr qint64 BoundKiB = 1024;

struct Status
{
    qint64 residentKiB = -1;
    int threads = -1;
};

// VmRSS and Threads of /proc/self/status.
Status currentStatus()
{
    Status status;
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return status;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "VmRSS:")
            status.residentKiB = fields[1].toLongLong();
        else if (fields[0] == "Threads:")
            status.threads = fields[1].toInt();
    }
    return status;
}

// One case, in this process: `threads` writers at once (1: this thread alone), twice, printing
// what the process kept after each round.
int runCase(bool ours, int threads)
{
    QTemporaryDir root;
    if (!root.isValid() || !QDir().mkpath(root.filePath(QStringLiteral("dev/shmem"))))
        return 2;
    qputenv("KOV_PLATFORM_ROOT", QFile::encodeName(root.path()));
    const QList<EcoFileParser::Medium> list = media();
    const QByteArray header = contentOf(EcoFileParser::writeMediaEcoFile(0, {}));

    const auto write = [&](int n) {
        if (ours)
            return !EcoFileParser::writeMediaEcoFile(n, list).isEmpty();
        const QByteArray target = QFile::encodeName(root.filePath(QStringLiteral("plain_%1.eco").arg(n)));
        return writeAndRename(target, plainMediaFile(header, list));
    };
    for (int round = 0; round < 2; ++round) {
        const Status before = currentStatus();
        std::vector<char> written(size_t(threads), 0);
        if (threads == 1) {
            written[0] = write(0);
        } else {
            std::vector<std::thread> writers;
            for (int n = 0; n < threads; ++n)
                writers.emplace_back([&, n] { written[size_t(n)] = write(n); });
            for (std::thread& writer : writers)
                writer.join();
        }
        const Status after = currentStatus();
        if (std::count(written.cbegin(), written.cend(), 1) != threads || before.residentKiB < 0 || after.threads < 0)
            return 2;
        std::printf("%lld %d\n", static_cast<long long>(after.residentKiB - before.residentKiB),
                    after.threads - before.threads);
    }
    return 0;
}

struct Kept
{
    qint64 kiB[2] = {-1, -1};
    int threads[2] = {-1, -1};
    bool ok = false;
};

// Runs one case in a process of its own.
Kept measure(const QString& side, int threads)
{
    Kept kept;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {side, QString::number(threads)});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return kept;
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() != 2)
        return kept;
    for (int round = 0; round < 2; ++round) {
        const QList<QByteArray> fields = lines[round].split(' ');
        if (fields.size() != 2)
            return kept;
        kept.kiB[round] = fields[0].toLongLong();
        kept.threads[round] = fields[1].toInt();
    }
    kept.ok = true;
    return kept;
}

int runAll()
{
    bool allMet = true;
    std::printf("| writes of 100,000 titles | ours: KiB kept after the 1st / 2nd write | plain way: KiB kept "
                "| ours: threads kept | plain way: threads kept | bound | |\n|---|---|---|---|---|---|---|\n");
    for (const int threads : {1, 5}) {
        const Kept ours = measure(QStringLiteral("ours"), threads);
        const Kept plain = measure(QStringLiteral("plain"), threads);
        if (!ours.ok || !plain.ok) {
            std::printf("| %d at once | failed | | | | | MISSED |\n", threads);
            allMet = false;
            continue;
        }
        bool met = true;
        for (int round = 0; round < 2; ++round) {
            // From one thread the bound is absolute; from several, over what the plain way keeps.
            const qint64 allowed = threads == 1 ? BoundKiB : std::max<qint64>(0, plain.kiB[round]) + BoundKiB;
            met = met && ours.kiB[round] <= allowed && ours.threads[round] <= 0;
        }
        allMet = allMet && met;
        std::printf("| %s | %lld / %lld | %lld / %lld | %d / %d | %d / %d | %s | %s |\n",
                    threads == 1 ? "1, the host's thread" : "5 threads at once", static_cast<long long>(ours.kiB[0]),
                    static_cast<long long>(ours.kiB[1]), static_cast<long long>(plain.kiB[0]),
                    static_cast<long long>(plain.kiB[1]), ours.threads[0], ours.threads[1], plain.threads[0],
                    plain.threads[1], threads == 1 ? "1024 KiB, no thread" : "plain + 1024 KiB, no thread",
                    met ? "ok" : "MISSED");
    }
    return allMet ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3)
        return runCase(arguments[1] == QLatin1String("ours"), std::max(1, arguments[2].toInt()));
    return runAll();
}
