// ECO writers against the plain way of the same job: the rows formatted by a plain loop into one
// byte array, written with one write to a temporary file and renamed. Also the floor of the job,
// writing and renaming the finished bytes alone.
#include "benchsupport.h"

#include "speech/nuance/nlu/ecofileparser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <functional>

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

// The plain way of the whole job: the rows formatted by a plain loop that appends each field to
// one byte array, reserved once for the most the rows can take, then written with one write to a
// temporary name and renamed over the target, as the writers must so that the server never reads
// a half-written file. Like the writers it first clears what an interrupted write may have left
// under the temporary name.

// Appends a number in decimal, formatted on the stack.
void appendNumber(QByteArray& out, quint32 value)
{
    char digits[10];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, int(end.ptr - digits));
}

// Appends the quoted field form of a text: nothing for an empty text, otherwise the bytes in
// double quotes with tab, line feed, carriage return, double quote and backslash escaped and other
// control bytes left out. Runs of bytes that need nothing are appended whole.
void appendQuoted(QByteArray& out, const QByteArray& text)
{
    if (text.isEmpty())
        return;
    out.append('"');
    const char* run = text.constData();
    const char* const end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 32 && c != '"' && c != '\\')
            continue;
        out.append(run, int(p - run));
        run = p + 1;
        switch (c) {
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        default: break; // other control bytes are left out
        }
    }
    out.append(run, int(end - run));
    out.append('"');
}

// Most bytes a text takes in quoted form.
int quotedBound(const QByteArray& text)
{
    return 2 * text.size() + 2;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray plainContactsFile(const QByteArray& header, const QList<EcoFileParser::Contact>& list)
{
    int bound = header.size();
    for (const EcoFileParser::Contact& contact : list)
        bound += 40 + quotedBound(contact.firstName) + quotedBound(contact.lastName) + quotedBound(contact.city)
            + quotedBound(contact.relation);
    QByteArray out;
    out.reserve(bound);
    out.append(header.constData(), header.size()); // append(header) would share it and drop the room
    for (const EcoFileParser::Contact& contact : list) {
        if (contact.firstName.isEmpty() && contact.lastName.isEmpty() && contact.relation.isEmpty())
            continue; // the city alone names nobody
        out.append("a;", 2);
        appendNumber(out, contact.id);
        out.append(';');
        appendQuoted(out, contact.firstName);
        out.append(';');
        appendQuoted(out, contact.lastName);
        out.append(';');
        appendQuoted(out, contact.city);
        out.append(';');
        appendQuoted(out, contact.relation);
        out.append(";\"PHONE\"\n", 9);
    }
    return out;
}

void appendDomain(QByteArray& out, int type)
{
    switch (type) {
    case EcoFileParser::Medium::Song: out.append("\"SONG\"", 6); break;
    case EcoFileParser::Medium::Podcast: out.append("\"PODCAST\"", 9); break;
    case EcoFileParser::Medium::PlaylistEntry: out.append("\"PLAYLIST\"", 10); break;
    default: out.append("\"AUDIOBOOK\"", 11); break;
    }
}

QByteArray plainMediaFile(const QByteArray& header, const QList<EcoFileParser::Medium>& list)
{
    int bound = header.size();
    for (const EcoFileParser::Medium& medium : list)
        bound += 100 + quotedBound(medium.artist) + quotedBound(medium.title) + quotedBound(medium.album)
            + quotedBound(medium.genre) + quotedBound(medium.composer) + quotedBound(medium.playlist);
    QByteArray out;
    out.reserve(bound);
    out.append(header.constData(), header.size()); // append(header) would share it and drop the room
    for (const EcoFileParser::Medium& medium : list) {
        if (medium.type == EcoFileParser::Medium::None)
            continue;
        out.append("a;", 2);
        appendNumber(out, medium.entryId);
        if (medium.type == EcoFileParser::Medium::PlaylistEntry) {
            out.append(";;;;;;;;;;;", 11);
            appendNumber(out, medium.playlistId);
            out.append(';');
            appendQuoted(out, medium.playlist);
        } else {
            out.append(';');
            appendNumber(out, medium.artistId);
            out.append(';');
            appendQuoted(out, medium.artist);
            out.append(';');
            appendNumber(out, medium.titleId);
            out.append(';');
            appendQuoted(out, medium.title);
            out.append(';');
            appendNumber(out, medium.albumId);
            out.append(';');
            appendQuoted(out, medium.album);
            out.append(';');
            appendNumber(out, medium.genreId);
            out.append(';');
            appendQuoted(out, medium.genre);
            out.append(';');
            appendNumber(out, medium.composerId);
            out.append(';');
            appendQuoted(out, medium.composer);
            out.append(";;", 2); // playlist id and text stay empty
        }
        out.append(';');
        appendDomain(out, medium.type);
        out.append('\n');
    }
    return out;
}

// Writes `bytes` to `target` through a temporary name and a rename; false when a step failed.
bool writeAndRename(const QByteArray& target, const QByteArray& bytes)
{
    const QByteArray temporary = target + ".tmp";
    if (::unlink(temporary.constData()) != 0 && errno != ENOENT)
        return false;
    QFile file(QString::fromLocal8Bit(temporary));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.error() == QFileDevice::NoError && std::rename(temporary.constData(), target.constData()) == 0;
}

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

const bool registered = [] {
    KovBench::registerPair("eco_contacts_10000", 1.0, contactsOurs, contactsBaseline);
    KovBench::registerPair("eco_media_100000", 1.0, mediaOurs, mediaBaseline);
    // No target: what the job costs with the rows already formatted.
    for (const auto& floor : {std::make_pair("eco_contacts_10000_write_rename_only", contactsFloor),
                              std::make_pair("eco_media_100000_write_rename_only", mediaFloor)})
        benchmark::RegisterBenchmark(floor.first, floor.second)->UseRealTime()->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
