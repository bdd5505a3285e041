// ECO writers against writing the same bytes with one write to a temporary file and a rename.
#include "benchsupport.h"

#include "speech/nuance/nlu/ecofileparser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace {

// The writers write below "/dev/shmem" of the platform root.
const bool platformRoot = [] {
    const QString root = KovBench::tempPath(QStringLiteral("root"));
    QDir().mkpath(root + QStringLiteral("/dev/shmem"));
    qputenv("KOV_PLATFORM_ROOT", root.toLocal8Bit());
    return true;
}();

QList<EcoFileParser::Contact> contacts()
{
    static const char* const first[] = {"Anna", "J\xc3\xbcrgen", "Marie", "Ole", "Fran\xc3\xa7oise"};
    static const char* const last[] = {"M\xc3\xbcller", "Schmidt", "O\"Neil", "Weber", "Dubois"};
    QList<EcoFileParser::Contact> list;
    for (int i = 0; i < 10000; ++i)
        list.append(EcoFileParser::Contact(uint(i + 1), QByteArray(first[i % 5]) + QByteArray::number(i),
                                           last[i / 5 % 5], "Berlin", i % 7 ? "" : "Mother"));
    return list;
}

QList<EcoFileParser::Medium> media()
{
    QList<EcoFileParser::Medium> list;
    for (int i = 0; i < 100000; ++i) {
        EcoFileParser::Medium medium;
        medium.entryId = quint32(i + 1);
        medium.artistId = quint32(i / 100 + 1);
        medium.artist = "Artist " + QByteArray::number(i / 100);
        medium.titleId = quint32(i + 1);
        medium.title = "Title number " + QByteArray::number(i) + " (Live)";
        medium.albumId = quint32(i / 12 + 1);
        medium.album = "Album " + QByteArray::number(i / 12);
        medium.genreId = quint32(i % 20 + 1);
        medium.genre = "Rock";
        medium.type = EcoFileParser::Medium::Song;
        list.append(medium);
    }
    return list;
}

// Replaces a file by `bytes` the plain way: one write to a temporary name, then a rename over the
// target, as the writers must so that the server never reads a half-written file. Like the writers
// it first clears what an interrupted write may have left under the temporary name.
void writeOnce(benchmark::State& state, const QByteArray& bytes)
{
    const QString path = KovBench::tempPath(QStringLiteral("root/dev/shmem/baseline.eco"));
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    for (auto _ : state) {
        if (::unlink(temporary.constData()) != 0 && errno != ENOENT)
            state.SkipWithError("stale temporary file");
        QFile file(QString::fromLocal8Bit(temporary));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            state.SkipWithError("write failed");
        file.close();
        if (std::rename(temporary.constData(), target.constData()) != 0)
            state.SkipWithError("rename failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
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

void contactsBaseline(benchmark::State& state)
{
    writeOnce(state, contentOf(EcoFileParser::writeContactsEcoFile(EcoFileParser::Contact::Phone1, contacts())));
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

void mediaBaseline(benchmark::State& state)
{
    writeOnce(state, contentOf(EcoFileParser::writeMediaEcoFile(1, media())));
}

const bool registered = [] {
    KovBench::registerPair("eco_contacts_10000", 1.5, contactsOurs, contactsBaseline);
    KovBench::registerPair("eco_media_100000", 1.5, mediaOurs, mediaBaseline);
    return true;
}();

} // namespace
