/*
 * Builds the paths of the ECO vocabulary files from a file type or contact group. Both enums index
 * their word tables directly, so a table's order must follow its enum.
 */
#include "speech/nuance/nlu/ecofileparser.h"

#include "core/platformpath.h"

#include <iterator>

namespace {

const char* const EcoDirectory = "/dev/shmem";

// The leading word of each file type, in the order of EcoFileParser::FileType; an address book has
// none.
constexpr const char* FileTypeWords[] = {
    "PICKLIST", "STATIC_VOCABULARY", "RADIO_STATIONS", nullptr, "RADIO_GENRES", "TV_STATIONS",
    "PLAYLIST", "APPNAMES", "MEDIA_DEVICE_NAMES", "MEDIA", "SDARS", "MES_CORRECTION",
};
// Checks only the number of words; two swapped entries would still compile.
static_assert(std::size(FileTypeWords) == EcoFileParser::MessageCorrection + 1, "one word a file type");

// The address-book file of each group, in the order of EcoFileParser::Contact::Group.
constexpr const char* ContactGroupNames[] = {
    "headunit", "online", "phone_1", "phone_2", "phone_3", "phone_4",
};
static_assert(std::size(ContactGroupNames) == EcoFileParser::Contact::Phone4 + 1, "one name a group");

QString fileTypeName(EcoFileParser::FileType type)
{
    // The cast turns a negative value into a huge one, so one comparison covers both ends of the
    // range.
    if (size_t(type) >= std::size(FileTypeWords))
        return QString();
    // The null entry for Contacts gives an empty string, which createEcoFileName() treats as
    // having no word.
    return QString::fromLatin1(FileTypeWords[type]);
}

QString contactGroupName(EcoFileParser::Contact::Group group)
{
    if (size_t(group) >= std::size(ContactGroupNames))
        return QStringLiteral("unknown");
    return QString::fromLatin1(ContactGroupNames[group]);
}

} // namespace

QString EcoFileParser::createEcoFileName(FileType type, const QString& suffix)
{
    const QString word = fileTypeName(type);
    QString name = word;
    // Playlist with "1" gives "PLAYLIST_1", PickList without a suffix "PICKLIST", Contacts with
    // "phone_1" just "phone_1".
    if (!word.isEmpty() && !suffix.isEmpty())
        name += QLatin1Char('_');
    else if (word.isEmpty() && suffix.isEmpty())
        name += QLatin1String("unknown");
    name += suffix;
    return Kov::platformPath(QLatin1String(EcoDirectory)) + QLatin1Char('/') + name + QLatin1String(".eco");
}

QString EcoFileParser::createContactsEcoFileName(Contact::Group group)
{
    return createEcoFileName(Contacts, contactGroupName(group));
}
