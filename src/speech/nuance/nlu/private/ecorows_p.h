#pragma once

#include "speech/nuance/nlu/ecofileparser.h"
#include "speech/nuance/nlu/private/ecoheaders_p.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

struct RadioStation;

// The rows of each kind of ECO file, each writer given the file's path and writing it whole: the
// path written, or empty when it could not be.
namespace EcoRows {

// The entries of a hash table, every text of a key included, keys ascending and the texts of one
// key in ascending QString order: the order the files are written in, whatever the hash's.
using KeyedTexts = std::vector<std::pair<quint16, QString>>;

template <typename Table>
KeyedTexts sortedEntries(const Table& table)
{
    KeyedTexts entries;
    entries.reserve(size_t(table.size()));
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        entries.emplace_back(it.key(), it.value());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Rows of every hash-table writer, in the order of sortedEntries(), empty texts left out.
QString writeKeyedTextEcoFile(const QString& target, const EcoHeaders::KeyedHeader& header, const KeyedTexts& entries);
// The stations of both lists, one after the other, those of no band left out.
QString writeStationListEcoFile(const QString& target, const QList<RadioStation>& first,
                                const QList<RadioStation>& second);
// One row per medium in list order, those of no kind left out.
QString writeMediumListEcoFile(const QString& target, const QList<EcoFileParser::Medium>& media);
// One row per genre, entry ids 1, 2, ... in list order.
QString writeGenreListEcoFile(const QString& target, const std::vector<std::string>& genres);
// One row per contact in list order, those that name nobody left out.
QString writeContactListEcoFile(const QString& target, const QList<EcoFileParser::Contact>& contacts);

} // namespace EcoRows
