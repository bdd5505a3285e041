#include "speech/nuance/nlu/ecofileparser.h"

#include "speech/nuance/nlu/nluservicemanager.h"

#include "core/jsonfile.h"
#include "core/platformpath.h"
#include "core/radiostation.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const EcoDirectory = "/dev/shmem";
const char* const CorrectionFileName = "MessageDictationCorrection.json";

QHash<int, QString> fileTypeNames;
QHash<int, QString> contactGroupNames;

// Both name tables are filled once at library load and only read afterwards.
bool initEcoFileNameTables()
{
    fileTypeNames.insert(EcoFileParser::PickList, QStringLiteral("PICKLIST"));
    fileTypeNames.insert(EcoFileParser::StaticVocabulary, QStringLiteral("STATIC_VOCABULARY"));
    fileTypeNames.insert(EcoFileParser::RadioStations, QStringLiteral("RADIO_STATIONS"));
    fileTypeNames.insert(EcoFileParser::Contacts, QString());
    fileTypeNames.insert(EcoFileParser::RadioGenres, QStringLiteral("RADIO_GENRES"));
    fileTypeNames.insert(EcoFileParser::TvStations, QStringLiteral("TV_STATIONS"));
    fileTypeNames.insert(EcoFileParser::Playlist, QStringLiteral("PLAYLIST"));
    fileTypeNames.insert(EcoFileParser::AppNames, QStringLiteral("APPNAMES"));
    fileTypeNames.insert(EcoFileParser::MediaDeviceNames, QStringLiteral("MEDIA_DEVICE_NAMES"));
    fileTypeNames.insert(EcoFileParser::Media, QStringLiteral("MEDIA"));
    fileTypeNames.insert(EcoFileParser::Sdars, QStringLiteral("SDARS"));
    fileTypeNames.insert(EcoFileParser::MessageCorrection, QStringLiteral("MES_CORRECTION"));

    contactGroupNames.insert(EcoFileParser::Contact::HeadUnit, QStringLiteral("headunit"));
    contactGroupNames.insert(EcoFileParser::Contact::Online, QStringLiteral("online"));
    contactGroupNames.insert(EcoFileParser::Contact::Phone1, QStringLiteral("phone_1"));
    contactGroupNames.insert(EcoFileParser::Contact::Phone2, QStringLiteral("phone_2"));
    contactGroupNames.insert(EcoFileParser::Contact::Phone3, QStringLiteral("phone_3"));
    contactGroupNames.insert(EcoFileParser::Contact::Phone4, QStringLiteral("phone_4"));
    return true;
}

const bool ecoFileNameTablesReady = initEcoFileNameTables();

QString fileTypeName(EcoFileParser::FileType type)
{
    return fileTypeNames.value(type);
}

// The fixed headers, byte for byte as the speech server expects them.
#define ECO_PICKLIST_HEAD(database)                                                                \
    "#ECO V1.2 UTF-8;\n"                                                                           \
    "#ECOScheme COP1 V1.6\n"                                                                       \
    "#EDBDatabaseID " database "\n"                                                                \
    "#EDBTableUpdateType FullUpdate\n"                                                             \
    "#EDBTableUpdateMode GivenInColumn\n"                                                          \
    "#Column1 EDBTableUpdateMode\n"                                                                \
    "#Column2 Entry_ID\n"                                                                          \
    "#Column3 Entry_Ortho\n"

#define ECO_PICKLIST_TAIL                                                                          \
    "#Format(Entry_ID) Ident\n"                                                                    \
    "#NumIDFormat(Entry_ID) Decimal\n"                                                             \
    "#NumIDBinLength(Entry_ID) 64\n"                                                               \
    "#Format(EDBTableUpdateMode) Ident\n"                                                          \
    "#Values(EDBTableUpdateMode) a\n"

const char PickList3Header[] = ECO_PICKLIST_HEAD("72kt_picklist") ECO_PICKLIST_TAIL;
const char PickList4Header[] = ECO_PICKLIST_HEAD("72kt_picklist") "#Column4 Entry_Pho\n" ECO_PICKLIST_TAIL;
const char MenuVocabularyHeader[] =
    ECO_PICKLIST_HEAD("72kt_Car_ShowCarInfoAndSettings") "#Column4 Entry_Pho\n" ECO_PICKLIST_TAIL;
const char MessageCorrectionHeader[] = ECO_PICKLIST_HEAD("MES_CORRECTION") ECO_PICKLIST_TAIL;

const char ContactsHeader[] =
    "#ECO V1.3 UTF-8;\n"
    "#ECOScheme COP1 V1.6\n"
    "#EDBDatabaseID CONTACT\n"
    "#EDBTableID CONTACTS\n"
    "#EDBTableUpdateType FullUpdate\n"
    "#EDBTableUpdateMode GivenInColumn\n"
    "#EDBTableUpdateID SYNC_TAG_CD\n"
    "#Column1 EDBTableUpdateMode\n"
    "#Column2 Entry_ID\n"
    "#Column3 Firstname_Ortho\n"
    "#Column4 Lastname_Ortho\n"
    "#Column5 City_Ortho\n"
    "#Column6 Relation_Ortho\n"
    "#Column7 Domain_Ortho\n"
    "#Format(EDBTableUpdateMode) Ident\n"
    "#Cardin(EDBTableUpdateMode) 1\n"
    "#CardinEDBUpdate(AddEntryMode)(Entry_ID) 1\n"
    "#Format(Entry_ID) Ident\n"
    "#NumIDFormat(Entry_ID) Decimal\n"
    "#NumIDBinLength(Entry_ID) 64\n"
    "#Format(Firstname_Ortho) Quoted\n"
    "#Format(Lastname_Ortho) Quoted\n"
    "#Format(City_Ortho) Quoted\n"
    "#Format(Relation_Ortho) Quoted\n"
    "#Format(Domain_Ortho) Quoted\n";

#define ECO_MEDIA_FIELD(word)                                                                      \
    "#Format(" word "_ID) Ident\n"                                                                 \
    "#NumIDFormat(" word "_ID) Decimal\n"                                                          \
    "#NumIDBinLength(" word "_ID) 32\n"                                                            \
    "#Format(" word "_Ortho) Quoted\n"

const char MediaHeader[] =
    "#ECO V1.3 UTF-8;\n"
    "#ECOScheme COP1 V1.6\n"
    "#EDBDatabaseID MEDIA_1\n"
    "#EDBTableID MEDIA\n"
    "#EDBTableUpdateType FullUpdate\n"
    "#EDBTableUpdateMode GivenInColumn\n"
    "#EDBTableUpdateID SYNC_TAG_CD\n"
    "#Column1 EDBTableUpdateMode\n"
    "#Column2 Entry_ID\n"
    "#Column3 Artist_ID\n"
    "#Column4 Artist_Ortho\n"
    "#Column5 Title_ID\n"
    "#Column6 Title_Ortho\n"
    "#Column7 Album_ID\n"
    "#Column8 Album_Ortho\n"
    "#Column9 Genre_ID\n"
    "#Column10 Genre_Ortho\n"
    "#Column11 Composer_ID\n"
    "#Column12 Composer_Ortho\n"
    "#Column13 Playlist_ID\n"
    "#Column14 Playlist_Ortho\n"
    "#Column15 Domain_Ortho\n"
    "#Format(EDBTableUpdateMode) Ident\n"
    "#Cardin(EDBTableUpdateMode) 1\n"
    "#CardinEDBUpdate(AddEntryMode)(Entry_ID) 1\n"
    "#Format(Entry_ID) Ident\n"
    "#NumIDFormat(Entry_ID) Decimal\n"
    "#NumIDBinLength(Entry_ID) 32\n"
    ECO_MEDIA_FIELD("Artist")
    ECO_MEDIA_FIELD("Title")
    ECO_MEDIA_FIELD("Album")
    ECO_MEDIA_FIELD("Genre")
    ECO_MEDIA_FIELD("Composer")
    ECO_MEDIA_FIELD("Playlist")
    "#Format(Domain_Ortho) Quoted\n";

#undef ECO_PICKLIST_HEAD
#undef ECO_PICKLIST_TAIL
#undef ECO_MEDIA_FIELD

// Appends the quoted field form of a text: nothing for an empty text, otherwise the bytes in
// double quotes with tab, line feed, carriage return, double quote and backslash escaped, other
// control bytes left out and every byte from 32 up (so all of UTF-8) kept as it is.
template <typename Buffer>
void appendQuoted(Buffer& out, const char* data, size_t size)
{
    if (size == 0)
        return;
    out.push_back('"');
    // Runs of bytes that stay as they are go in with one append each.
    size_t run = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 32 && c != '"' && c != '\\')
            continue;
        out.append(data + run, i - run);
        run = i + 1;
        switch (c) {
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        default: break; // other control bytes are left out
        }
    }
    out.append(data + run, size - run);
    out.push_back('"');
}

// A header and how many separators a keyed row needs after its text (its "#Column" lines - 3).
struct KeyedHeader
{
    const char* text;
    int trailingSeparators;
};

const KeyedHeader PickList3 = {PickList3Header, 0};
const KeyedHeader PickList4 = {PickList4Header, 1};
const KeyedHeader MenuVocabulary = {MenuVocabularyHeader, 1};
const KeyedHeader MessageCorrectionTable = {MessageCorrectionHeader, 0};

// Buffered output of one ECO file. Address books and media libraries run to many thousands of
// rows, so rows are formatted straight into one buffer that is written out in large blocks, and
// every write is checked: a full RAM file system must not yield a truncated file.
class EcoStream
{
public:
    explicit EcoStream(const QString& path)
        : m_file(path)
    {
        m_buffer.reserve(BlockSize + 4096);
        m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        if (!m_ok)
            m_error = m_file.errorString();
    }

    EcoStream(const EcoStream&) = delete;
    EcoStream& operator=(const EcoStream&) = delete;

    bool isOk() const { return m_ok; }
    QString errorString() const { return m_error; }

    void append(const char* data, size_t size)
    {
        m_buffer.append(data, size);
        flushIfFull();
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    void append(const QByteArray& bytes) { append(bytes.constData(), size_t(bytes.size())); }

    void separator() { m_buffer.push_back(';'); }
    void endRow()
    {
        m_buffer.push_back('\n');
        flushIfFull();
    }
    // Starts a row with the update mode and the entry id: a;<id>
    void beginRow(quint64 id)
    {
        m_buffer.append("a;", 2);
        number(id);
    }

    void number(quint64 value)
    {
        char digits[24];
        char* end = digits + sizeof(digits);
        char* p = end;
        do {
            *--p = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        m_buffer.append(p, size_t(end - p));
    }

    // The quoted field form; an empty text writes nothing.
    void quoted(const char* data, size_t size) { appendQuoted(m_buffer, data, size); }
    void quoted(const QByteArray& utf8) { quoted(utf8.constData(), size_t(utf8.size())); }
    void quoted(const std::string& bytes) { quoted(bytes.data(), bytes.size()); }
    void quoted(const QString& text)
    {
        if (!text.isEmpty())
            quoted(text.toUtf8());
    }

    // Writes what is left and closes the file; true only when every byte reached the file.
    bool finish()
    {
        if (m_ok)
            writeBuffer();
        if (m_file.isOpen()) {
            m_file.close();
            if (m_ok && m_file.error() != QFileDevice::NoError) {
                m_ok = false;
                m_error = m_file.errorString();
            }
        }
        return m_ok;
    }

private:
    static constexpr size_t BlockSize = 64 * 1024;

    void flushIfFull()
    {
        if (m_buffer.size() >= BlockSize)
            writeBuffer();
    }

    void writeBuffer()
    {
        if (m_ok && !m_buffer.empty()) {
            errno = 0;
            const qint64 written = m_file.write(m_buffer.data(), qint64(m_buffer.size()));
            if (written != qint64(m_buffer.size())) {
                const int error = errno;
                m_ok = false;
                m_error = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : m_file.errorString();
            }
        }
        m_buffer.clear();
    }

    QFile m_file;
    std::string m_buffer;
    bool m_ok = false;
    QString m_error;
};

// True when no file is left at the path.
bool removeFileIfExist(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

// The temporary name the file is written under, after clearing what a former failed write may
// have left there; empty when it cannot be cleared.
QString prepareTemporaryFile(const QString& target)
{
    const QString temporary = QStringLiteral("%1.tmp").arg(target);
    if (!removeFileIfExist(temporary)) {
        qCritical().noquote() << Q_FUNC_INFO << "Could not remove temporary file: " + temporary;
        return QString();
    }
    return temporary;
}

// Moves the finished file into place in one step, so the server reads either the old or the new
// file and never a half-written one; the old file stays when this fails.
QString renameFileIfpossible(const QString& temporary, const QString& target)
{
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        qCritical().noquote() << Q_FUNC_INFO << "Could not rename file: " + temporary + "->" + target;
        QFile::remove(temporary);
        return QString();
    }
    return target;
}

bool finishEcoFile(EcoStream& stream, const QString& temporary)
{
    if (stream.finish())
        return true;
    qCritical().noquote() << Q_FUNC_INFO << "Could not write file: " + temporary << stream.errorString();
    QFile::remove(temporary);
    return false;
}

// Writes the header and the rows under the temporary name and moves the result into place.
template <typename RowWriter>
QString writeEcoFile(const QString& target, const char* header, RowWriter&& writeRows)
{
    const QString temporary = prepareTemporaryFile(target);
    if (temporary.isEmpty())
        return QString();
    {
        EcoStream stream(temporary);
        if (stream.isOk()) {
            stream.append(header);
            writeRows(stream);
        }
        if (!finishEcoFile(stream, temporary))
            return QString();
    }
    return renameFileIfpossible(temporary, target);
}

// Rows of every hash-table writer: keys ascending, the values of one key in ascending QString
// order, empty values left out.
QString writeKeyedTextEcoFile(const QString& target, const KeyedHeader& header,
                              const QMultiHash<quint16, QString>& table)
{
    return writeEcoFile(target, header.text, [&](EcoStream& stream) {
        QList<quint16> keys = table.uniqueKeys();
        std::sort(keys.begin(), keys.end());
        for (const quint16 key : qAsConst(keys)) {
            QList<QString> values = table.values(key);
            std::sort(values.begin(), values.end());
            for (const QString& value : qAsConst(values)) {
                if (value.isEmpty())
                    continue;
                stream.beginRow(key);
                stream.separator();
                stream.quoted(value);
                for (int i = 0; i < header.trailingSeparators; ++i)
                    stream.separator();
                stream.endRow();
            }
        }
    });
}

// Entry id base of a station, 0 when the station is not written.
quint64 stationIdBase(const RadioStation& station)
{
    if (station.type == RadioType_Dab)
        return 3;
    if (station.type == RadioType_Satellite)
        return 4;
    if (station.band == 2)
        return 6;
    if (station.band == 1)
        return 2;
    return 0;
}

QString writeStationListEcoFile(const QString& target, const QList<RadioStation>& first,
                                const QList<RadioStation>& second)
{
    return writeEcoFile(target, PickList4Header, [&](EcoStream& stream) {
        quint64 n = 0;
        for (const QList<RadioStation>* list : {&first, &second}) {
            for (const RadioStation& station : *list) {
                const quint64 base = stationIdBase(station);
                if (base == 0)
                    continue;
                stream.beginRow(base * 1000000u + n);
                stream.separator();
                stream.quoted(station.name);
                stream.separator();
                stream.quoted(station.pronunciation);
                stream.separator();
                stream.endRow();
                ++n;
            }
        }
    });
}

const char* mediumDomain(int type)
{
    switch (type) {
    case EcoFileParser::Medium::Song: return "\"SONG\"";
    case EcoFileParser::Medium::Podcast: return "\"PODCAST\"";
    case EcoFileParser::Medium::PlaylistEntry: return "\"PLAYLIST\"";
    default: return "\"AUDIOBOOK\"";
    }
}

QString writeMediumListEcoFile(const QString& target, const QList<EcoFileParser::Medium>& media)
{
    return writeEcoFile(target, MediaHeader, [&](EcoStream& stream) {
        for (const EcoFileParser::Medium& medium : media) {
            if (medium.type == EcoFileParser::Medium::None)
                continue;
            stream.beginRow(medium.entryId);
            stream.separator();
            if (medium.type == EcoFileParser::Medium::PlaylistEntry) {
                stream.append(";;;;;;;;;;", 10); // ten empty fields
                stream.number(medium.playlistId);
                stream.separator();
                stream.quoted(medium.playlist);
            } else {
                stream.number(medium.artistId);
                stream.separator();
                stream.quoted(medium.artist);
                stream.separator();
                stream.number(medium.titleId);
                stream.separator();
                stream.quoted(medium.title);
                stream.separator();
                stream.number(medium.albumId);
                stream.separator();
                stream.quoted(medium.album);
                stream.separator();
                stream.number(medium.genreId);
                stream.separator();
                stream.quoted(medium.genre);
                stream.separator();
                stream.number(medium.composerId);
                stream.separator();
                stream.quoted(medium.composer);
                stream.append(";;", 2); // playlist id and text stay empty
            }
            stream.separator();
            stream.append(mediumDomain(medium.type));
            stream.endRow();
        }
    });
}

QString writeGenreListEcoFile(const QString& target, const std::vector<std::string>& genres)
{
    return writeEcoFile(target, MenuVocabularyHeader, [&](EcoStream& stream) {
        quint64 position = 0;
        for (const std::string& genre : genres) {
            stream.beginRow(++position);
            stream.separator();
            stream.quoted(genre);
            stream.separator();
            stream.endRow();
        }
    });
}

QString writeContactListEcoFile(const QString& target, const QList<EcoFileParser::Contact>& contacts)
{
    return writeEcoFile(target, ContactsHeader, [&](EcoStream& stream) {
        for (const EcoFileParser::Contact& contact : contacts) {
            // The city alone names nobody.
            if (contact.firstName.isEmpty() && contact.lastName.isEmpty() && contact.relation.isEmpty())
                continue;
            stream.beginRow(contact.id);
            stream.separator();
            stream.quoted(contact.firstName);
            stream.separator();
            stream.quoted(contact.lastName);
            stream.separator();
            stream.quoted(contact.city);
            stream.separator();
            stream.quoted(contact.relation);
            stream.append(";\"PHONE\"", 8);
            stream.endRow();
        }
    });
}

// A table whose entry names the host's correction file stands for the sentence in that file.
QHash<quint16, QString> updateMessageFromCorrectionFile(const QHash<quint16, QString>& table)
{
    if (table.isEmpty())
        return table;
    // The smallest key is taken as the first entry, so the outcome does not depend on hash order.
    QList<quint16> keys = table.keys();
    const quint16 key = *std::min_element(keys.cbegin(), keys.cend());
    if (table.value(key) != QLatin1String(CorrectionFileName))
        return table;

    const QString path = Kov::platformPath(QStringLiteral("%1/%2").arg(QLatin1String(EcoDirectory),
                                                                        QLatin1String(CorrectionFileName)));
    const QJsonArray sentences = JsonFile::loadDocument(path).array();
    if (sentences.isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Invalid format.";
        return table;
    }
    const QJsonObject first = sentences.at(0).toObject();
    if (!first.contains(QLatin1String("Sentence"))) {
        qWarning() << Q_FUNC_INFO << "Invalid format.";
        return table;
    }

    qDebug() << Q_FUNC_INFO << "Read correction text from file" << path;
    QStringList words;
    const QJsonArray parts = first.value(QLatin1String("Sentence")).toArray();
    for (const QJsonValue& part : parts) {
        const QJsonValue value = part.toObject().value(QLatin1String("Value"));
        if (value.isString())
            words.append(value.toString());
        else
            qWarning() << Q_FUNC_INFO << "Invalid format";
    }
    QHash<quint16, QString> corrected;
    corrected.insert(key, words.join(QLatin1Char(' ')));
    return corrected;
}

} // namespace

QString EcoFileParser::createEcoFileName(FileType type, const QString& suffix)
{
    Q_UNUSED(ecoFileNameTablesReady);
    const QString word = fileTypeName(type);
    QString name = word;
    if (!word.isEmpty() && !suffix.isEmpty())
        name += QLatin1Char('_');
    else if (word.isEmpty() && suffix.isEmpty())
        name += QLatin1String("unknown");
    name += suffix;
    return Kov::platformPath(QLatin1String(EcoDirectory)) + QLatin1Char('/') + name + QLatin1String(".eco");
}

QString EcoFileParser::createContactsEcoFileName(Contact::Group group)
{
    return createEcoFileName(Contacts, contactGroupNames.value(group, QStringLiteral("unknown")));
}

QByteArray EcoFileParser::quoteEcoField(const QByteArray& utf8)
{
    QByteArray field;
    field.reserve(utf8.size() + 2);
    appendQuoted(field, utf8.constData(), size_t(utf8.size()));
    return field;
}

QByteArray EcoFileParser::quoteEcoText(const QString& text)
{
    return quoteEcoField(text.toUtf8());
}

QString EcoFileParser::writeContactsEcoFile(Contact::Group group, const QList<Contact>& contacts)
{
    return writeContactListEcoFile(createContactsEcoFileName(group), contacts);
}

QString EcoFileParser::writeMediaEcoFile(int n, const QList<Medium>& media)
{
    if (n < 0)
        return QString();
    return writeMediumListEcoFile(createEcoFileName(Media, QString::number(n)), media);
}

QString EcoFileParser::writePlaylistsEcoFile(int n, const QHash<quint16, QString>& playlists)
{
    QList<Medium> media;
    media.reserve(playlists.size());
    for (auto it = playlists.cbegin(); it != playlists.cend(); ++it) {
        Medium medium;
        medium.entryId = it.key();
        medium.playlistId = it.key();
        medium.playlist = it.value().toUtf8();
        medium.type = Medium::PlaylistEntry;
        media.append(medium);
    }
    std::sort(media.begin(), media.end(), Medium::sortById);
    return writeMediumListEcoFile(createEcoFileName(Playlist, QString::number(n)), media);
}

QString EcoFileParser::writeRadioStationEcoFile(const QList<RadioStation>& first, const QList<RadioStation>& second)
{
    return writeStationListEcoFile(createEcoFileName(RadioStations, QString()), first, second);
}

QString EcoFileParser::writeSdarsChannelNamesEcoFile(const QList<RadioStation>& channels)
{
    return writeStationListEcoFile(createEcoFileName(Sdars, QString()), channels, QList<RadioStation>());
}

QString EcoFileParser::writeTvStationEcoFile(const QHash<quint16, QString>& stations)
{
    return writeKeyedTextEcoFile(createEcoFileName(TvStations, QString()), PickList4, stations);
}

QString EcoFileParser::writePickListEcoFile(const QHash<quint16, QString>& entries)
{
    return writeKeyedTextEcoFile(createEcoFileName(PickList, QString()), PickList3, entries);
}

QString EcoFileParser::writeAppNamesEcoFile(int n, const QHash<quint16, QString>& names)
{
    return writeKeyedTextEcoFile(createEcoFileName(AppNames, QString::number(n)), MenuVocabulary, names);
}

QString EcoFileParser::writeMediaDeviceNamesEcoFile(int n, const QHash<quint16, QString>& names)
{
    return writeKeyedTextEcoFile(createEcoFileName(MediaDeviceNames, QString::number(n)), MenuVocabulary, names);
}

QString EcoFileParser::writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id,
                                                    const QMultiHash<quint16, QString>& texts)
{
    const QString suffix = QString::fromLatin1(convertLanguageIdToIso(recognizerLanguage)) + QLatin1Char('_')
        + QString::number(id);
    return writeKeyedTextEcoFile(createEcoFileName(StaticVocabulary, suffix), MenuVocabulary, texts);
}

QString EcoFileParser::writeStaticVocabularyEcoFile(quint16 id, const QMultiHash<quint16, QString>& texts)
{
    return writeStaticVocabularyEcoFile(NluServiceManager::instance()->recognizerLanguage(), id, texts);
}

QString EcoFileParser::writeRadioGenreEcoFile(const std::vector<std::string>& genres)
{
    return writeGenreListEcoFile(createEcoFileName(RadioGenres, QString()), genres);
}

QString EcoFileParser::writeMessageCorrectionEcoFile(const QHash<quint16, QString>& corrections)
{
    return writeKeyedTextEcoFile(createEcoFileName(MessageCorrection, QString()), MessageCorrectionTable,
                                 updateMessageFromCorrectionFile(corrections));
}
