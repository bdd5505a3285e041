#include "speech/nuance/nlu/ecofileparser.h"

#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/ecofield_p.h"
#include "speech/nuance/nlu/private/ecorows_p.h"

#include "core/jsonfile.h"
#include "core/radiostation.h"
#include "core/platformpath.h"
#include "speech/private/logging_p.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

// The public writers: each names its file and picks its header, and the row writers of
// ecorows.cpp write it.

namespace {

using EcoRows::KeyedTexts;
using EcoRows::sortedEntries;

const char* const CorrectionFileName = "MessageDictationCorrection.json";

// A table whose entry names the host's correction file stands for the sentence in that file.
KeyedTexts updateMessageFromCorrectionFile(const KeyedTexts& table)
{
    // The first entry written (smallest key, its smallest text) is taken as the table's first, so
    // the outcome does not depend on hash order.
    if (table.empty() || table.front().second != QLatin1String(CorrectionFileName))
        return table;
    const quint16 key = table.front().first;

    const QString path = Kov::platformPath(QLatin1String("/dev/shmem/") + QLatin1String(CorrectionFileName));
    const QJsonArray sentences = JsonFile::loadDocument(path).array();
    if (sentences.isEmpty()) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid format.";
        return table;
    }
    const QJsonObject first = sentences.at(0).toObject();
    if (!first.contains(QLatin1String("Sentence"))) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid format.";
        return table;
    }

    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "Read correction text from file" << path;
    QStringList words;
    const QJsonArray parts = first.value(QLatin1String("Sentence")).toArray();
    for (const QJsonValue& part : parts) {
        const QJsonValue value = part.toObject().value(QLatin1String("Value"));
        if (value.isString())
            words.append(value.toString());
        else
            qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid format";
    }
    return KeyedTexts{{key, words.join(QLatin1Char(' '))}};
}

QString writePlaylistEntries(int n, const KeyedTexts& playlists)
{
    QList<EcoFileParser::Medium> media;
    media.reserve(int(playlists.size()));
    for (const auto& entry : playlists) {
        EcoFileParser::Medium medium;
        medium.entryId = entry.first;
        medium.playlistId = entry.first;
        medium.playlist = entry.second.toUtf8();
        medium.type = EcoFileParser::Medium::PlaylistEntry;
        media.append(medium);
    }
    // Stable: the names of one id stay in the order sortedEntries() gave them.
    std::stable_sort(media.begin(), media.end(), EcoFileParser::Medium::sortById);
    return EcoRows::writeMediumListEcoFile(
        EcoFileParser::createEcoFileName(EcoFileParser::Playlist, QString::number(n)), media);
}

// The file of a writer of a hash table: its path and its header.
struct KeyedFile
{
    QString path;
    EcoHeaders::KeyedHeader header;
};

KeyedFile tvStationFile()
{
    return {EcoFileParser::createEcoFileName(EcoFileParser::TvStations, QString()), EcoHeaders::PickList4};
}

KeyedFile pickListFile()
{
    return {EcoFileParser::createEcoFileName(EcoFileParser::PickList, QString()), EcoHeaders::PickList3};
}

KeyedFile appNamesFile(int n)
{
    return {EcoFileParser::createEcoFileName(EcoFileParser::AppNames, QString::number(n)), EcoHeaders::MenuVocabulary};
}

KeyedFile mediaDeviceNamesFile(int n)
{
    return {EcoFileParser::createEcoFileName(EcoFileParser::MediaDeviceNames, QString::number(n)),
            EcoHeaders::MenuVocabulary};
}

KeyedFile staticVocabularyFile(Language recognizerLanguage, quint16 id)
{
    const QString suffix = QString::fromLatin1(convertLanguageIdToIso(recognizerLanguage)) + QLatin1Char('_')
        + QString::number(id);
    return {EcoFileParser::createEcoFileName(EcoFileParser::StaticVocabulary, suffix), EcoHeaders::MenuVocabulary};
}

// The one way every overload of a hash-table writer takes: a QHash, a QMultiHash or a braced
// list, which the overload has already read as its own table.
template <typename Table>
QString writeKeyed(const KeyedFile& file, const Table& table)
{
    return EcoRows::writeKeyedTextEcoFile(file.path, file.header, sortedEntries(table));
}

template <typename Table>
QString writeCorrections(const Table& table)
{
    return EcoRows::writeKeyedTextEcoFile(EcoFileParser::createEcoFileName(EcoFileParser::MessageCorrection, QString()),
                                          EcoHeaders::MessageCorrectionTable,
                                          updateMessageFromCorrectionFile(sortedEntries(table)));
}

// A braced list is read as a QHash (the last text of a key wins), or as a QMultiHash where the
// writer's own table is one.
using Pairs = std::initializer_list<std::pair<quint16, QString>>;

} // namespace

QByteArray EcoFileParser::quoteEcoField(const QByteArray& utf8)
{
    QByteArray field(2 * utf8.size() + 2, Qt::Uninitialized);
    char* const end = EcoField::writeQuoted(field.data(), utf8.constData(), size_t(utf8.size()));
    field.truncate(int(end - field.constData()));
    return field;
}

QByteArray EcoFileParser::quoteEcoText(const QString& text)
{
    return quoteEcoField(text.toUtf8());
}

QString EcoFileParser::writeContactsEcoFile(Contact::Group group, const QList<Contact>& contacts)
{
    return EcoRows::writeContactListEcoFile(createContactsEcoFileName(group), contacts);
}

QString EcoFileParser::writeMediaEcoFile(int n, const QList<Medium>& media)
{
    if (n < 0)
        return QString();
    return EcoRows::writeMediumListEcoFile(createEcoFileName(Media, QString::number(n)), media);
}

QString EcoFileParser::writePlaylistsEcoFile(int n, const QHash<quint16, QString>& playlists)
{
    return writePlaylistEntries(n, sortedEntries(playlists));
}

QString EcoFileParser::writePlaylistsEcoFile(int n, const QMultiHash<quint16, QString>& playlists)
{
    return writePlaylistEntries(n, sortedEntries(playlists));
}

QString EcoFileParser::writePlaylistsEcoFile(int n, Pairs playlists)
{
    return writePlaylistEntries(n, sortedEntries(QHash<quint16, QString>(playlists)));
}

QString EcoFileParser::writeRadioStationEcoFile(const QList<RadioStation>& first, const QList<RadioStation>& second)
{
    return EcoRows::writeStationListEcoFile(createEcoFileName(RadioStations, QString()), first, second);
}

QString EcoFileParser::writeSdarsChannelNamesEcoFile(const QList<RadioStation>& channels)
{
    return EcoRows::writeStationListEcoFile(createEcoFileName(Sdars, QString()), channels, QList<RadioStation>());
}

QString EcoFileParser::writeTvStationEcoFile(const QHash<quint16, QString>& stations)
{
    return writeKeyed(tvStationFile(), stations);
}

QString EcoFileParser::writeTvStationEcoFile(const QMultiHash<quint16, QString>& stations)
{
    return writeKeyed(tvStationFile(), stations);
}

QString EcoFileParser::writeTvStationEcoFile(Pairs stations)
{
    return writeKeyed(tvStationFile(), QHash<quint16, QString>(stations));
}

QString EcoFileParser::writePickListEcoFile(const QHash<quint16, QString>& entries)
{
    return writeKeyed(pickListFile(), entries);
}

QString EcoFileParser::writePickListEcoFile(const QMultiHash<quint16, QString>& entries)
{
    return writeKeyed(pickListFile(), entries);
}

QString EcoFileParser::writePickListEcoFile(Pairs entries)
{
    return writeKeyed(pickListFile(), QHash<quint16, QString>(entries));
}

QString EcoFileParser::writeAppNamesEcoFile(int n, const QHash<quint16, QString>& names)
{
    return writeKeyed(appNamesFile(n), names);
}

QString EcoFileParser::writeAppNamesEcoFile(int n, const QMultiHash<quint16, QString>& names)
{
    return writeKeyed(appNamesFile(n), names);
}

QString EcoFileParser::writeAppNamesEcoFile(int n, Pairs names)
{
    return writeKeyed(appNamesFile(n), QHash<quint16, QString>(names));
}

QString EcoFileParser::writeMediaDeviceNamesEcoFile(int n, const QHash<quint16, QString>& names)
{
    return writeKeyed(mediaDeviceNamesFile(n), names);
}

QString EcoFileParser::writeMediaDeviceNamesEcoFile(int n, const QMultiHash<quint16, QString>& names)
{
    return writeKeyed(mediaDeviceNamesFile(n), names);
}

QString EcoFileParser::writeMediaDeviceNamesEcoFile(int n, Pairs names)
{
    return writeKeyed(mediaDeviceNamesFile(n), QHash<quint16, QString>(names));
}

QString EcoFileParser::writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id,
                                                    const QMultiHash<quint16, QString>& texts)
{
    return writeKeyed(staticVocabularyFile(recognizerLanguage, id), texts);
}

QString EcoFileParser::writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id,
                                                    const QHash<quint16, QString>& texts)
{
    return writeKeyed(staticVocabularyFile(recognizerLanguage, id), texts);
}

QString EcoFileParser::writeStaticVocabularyEcoFile(Language recognizerLanguage, quint16 id, Pairs texts)
{
    return writeKeyed(staticVocabularyFile(recognizerLanguage, id), QMultiHash<quint16, QString>(texts));
}

QString EcoFileParser::writeStaticVocabularyEcoFile(quint16 id, const QMultiHash<quint16, QString>& texts)
{
    return writeStaticVocabularyEcoFile(NluServiceManager::instance()->recognizerLanguage(), id, texts);
}

QString EcoFileParser::writeStaticVocabularyEcoFile(quint16 id, const QHash<quint16, QString>& texts)
{
    return writeStaticVocabularyEcoFile(NluServiceManager::instance()->recognizerLanguage(), id, texts);
}

QString EcoFileParser::writeStaticVocabularyEcoFile(quint16 id, Pairs texts)
{
    return writeStaticVocabularyEcoFile(NluServiceManager::instance()->recognizerLanguage(), id, texts);
}

QString EcoFileParser::writeRadioGenreEcoFile(const std::vector<std::string>& genres)
{
    return EcoRows::writeGenreListEcoFile(createEcoFileName(RadioGenres, QString()), genres);
}

QString EcoFileParser::writeMessageCorrectionEcoFile(const QHash<quint16, QString>& corrections)
{
    return writeCorrections(corrections);
}

QString EcoFileParser::writeMessageCorrectionEcoFile(const QMultiHash<quint16, QString>& corrections)
{
    return writeCorrections(corrections);
}

QString EcoFileParser::writeMessageCorrectionEcoFile(Pairs corrections)
{
    return writeCorrections(QHash<quint16, QString>(corrections));
}
