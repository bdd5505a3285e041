#include "speech/nuance/nlu/ecofileparser.h"

#include "core/platformpath.h"

#include <QHash>

namespace {

const char* const EcoDirectory = "/dev/shmem";

// Both name tables are filled once at library load and only read afterwards. They are never
// destroyed: a host's thread may still be writing a file while the process exits.
QHash<int, QString>& fileTypeNames = *new QHash<int, QString>;
QHash<int, QString>& contactGroupNames = *new QHash<int, QString>;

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
