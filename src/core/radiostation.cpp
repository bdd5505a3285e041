/*
 * Brings three kinds of tuner data, WaveBand, DabService and ExtendedSatelliteRadioChannel, into
 * the common form RadioStation. Each has its own assignment operator, which copies the fields that
 * apply, sets the numeric fields of the other kinds to zero and translates the programme type or
 * category names into genres. The translation uses three constant tables, built once during static
 * initialisation and also published as references. The equality operators differ in how strictly
 * they compare names and lists, so a change to one does not carry over to the others.
 */
#include "core/radiostation.h"
#include "core/private/neverdestroyed_p.h"
#include "core/private/qtcompat_p.h"

#include <algorithm>

namespace {

// The parameter is a reference to an array of exactly 32 elements, so an array of another size
// does not compile. The position in the array becomes the key, which is why the rows of the two
// tables below must keep their order.
QHash<int, RadioStation::Genre> buildProgramTypeTable(const RadioStation::Genre (&genres)[32])
{
    QHash<int, RadioStation::Genre> table;
    table.reserve(32);
    for (int code = 0; code < 32; ++code)
        table.insert(code, genres[code]);
    return table;
}

// Used for a WaveBand whose rdsStandard is not 0. The same code can mean something else in the
// other table: 10 is Genre_Country here and Genre_Pop in buildRdsTable().
QHash<int, RadioStation::Genre> buildRbdsTable()
{
    using G = RadioStation;
    static const RadioStation::Genre genres[32] = {
        G::Genre_NotSet, G::Genre_News, G::Genre_News, G::Genre_Sport,                  //  0- 3
        G::Genre_Talk, G::Genre_Rock, G::Genre_Rock, G::Genre_AdultHits,                //  4- 7
        G::Genre_Rock, G::Genre_Charts, G::Genre_Country, G::Genre_Oldies,              //  8-11
        G::Genre_Soft, G::Genre_Oldies, G::Genre_Jazz, G::Genre_Classical,              // 12-15
        G::Genre_RhythmNBlues, G::Genre_RhythmNBlues, G::Genre_Education, G::Genre_Religion, // 16-19
        G::Genre_Religion, G::Genre_Social, G::Genre_Information, G::Genre_Education,   // 20-23
        G::Genre_Latino, G::Genre_Latino, G::Genre_HipHop, G::Genre_NotSet,             // 24-27
        G::Genre_NotSet, G::Genre_Weather, G::Genre_NotSet, G::Genre_NotSet,            // 28-31
    };
    return buildProgramTypeTable(genres);
}

// Used for a WaveBand whose rdsStandard is 0 and for every DabService.
QHash<int, RadioStation::Genre> buildRdsTable()
{
    using G = RadioStation;
    static const RadioStation::Genre genres[32] = {
        G::Genre_NotSet, G::Genre_News, G::Genre_News, G::Genre_News,                   //  0- 3
        G::Genre_Sport, G::Genre_Education, G::Genre_Drama, G::Genre_Culture,           //  4- 7
        G::Genre_Science, G::Genre_NotSet, G::Genre_Pop, G::Genre_Rock,                 //  8-11
        G::Genre_EasyListening, G::Genre_Classical, G::Genre_Classical, G::Genre_NotSet, // 12-15
        G::Genre_Weather, G::Genre_Finance, G::Genre_Children, G::Genre_Social,         // 16-19
        G::Genre_Religion, G::Genre_NotSet, G::Genre_Travel, G::Genre_Leisure,          // 20-23
        G::Genre_Jazz, G::Genre_Country, G::Genre_National, G::Genre_Oldies,            // 24-27
        G::Genre_Folk, G::Genre_Documentary, G::Genre_NotSet, G::Genre_NotSet,          // 28-31
    };
    return buildProgramTypeTable(genres);
}

// A multi-hash, because one category may stand for two genres: "News/Politics" has a row for
// Genre_News and one for Genre_Politics. A plain hash would keep only the later row.
QMultiHash<QString, RadioStation::Genre> buildSatelliteTable()
{
    using G = RadioStation;
    static const struct { const char* category; RadioStation::Genre genre; } rows[] = {
        {"Pop", G::Genre_Pop},
        {"More", G::Genre_NotSet},
        {"Rock", G::Genre_Rock},
        {"Hip-Hop", G::Genre_HipHop},
        {"R&B", G::Genre_RhythmNBlues},
        {"Dance/Electronic", G::Genre_Electronic},
        {"Country", G::Genre_Country},
        {"Christian", G::Genre_Religion},
        {"Jazz/Standards", G::Genre_Jazz},
        {"Classical", G::Genre_Classical},
        {"Jzz/Stndrd/Clscl", G::Genre_Jazz},
        {"Jzz/Stndrd/Clscl", G::Genre_Classical},
        {"Kids", G::Genre_Children},
        {"Family/Health", G::Genre_Social},
        {"Sports", G::Genre_Sport},
        {"Comedy", G::Genre_Comedy},
        {"Ilan Morvask", G::Genre_IlanMorvask},
        {"Entertainment", G::Genre_Entertainment},
        {"News/PublicRadio", G::Genre_News},
        {"News/Politics", G::Genre_News},
        {"News/Politics", G::Genre_Politics},
        {"Politics/Issues", G::Genre_Politics},
        {"Religion", G::Genre_Religion},
        {"Traffic/Weather", G::Genre_Weather},
        {"Latino", G::Genre_Latino},
        {"Canadian", G::Genre_Canadian},
        {"Holiday", G::Genre_Leisure},
        {"Party", G::Genre_Party},
        {"NFL Play-by-Play", G::Genre_NFL},
        {"NFL PxP", G::Genre_NFL},
        {"MLB Play-by-Play", G::Genre_MLB},
        {"MLB PxP", G::Genre_MLB},
        {"NBA Play-by-Play", G::Genre_NBA},
        {"NBA PxP", G::Genre_NBA},
        {"NHL Play-by-Play", G::Genre_NHL},
        {"NHL PxP", G::Genre_NHL},
        {"Sports Play-by-Play", G::Genre_Sport},
        {"Sports PxP", G::Genre_Sport},
        {"Deportes en Vivo", G::Genre_Latino},
    };
    QMultiHash<QString, RadioStation::Genre> table;
    // Keys are stored in lower case, so a lookup must lower its category name too, as the
    // satellite assignment does.
    for (const auto& row : rows)
        table.insert(QString::fromUtf8(row.category).toLower(), row.genre);
    return table;
}

// Codes outside 0 to 31 are not in the tables and give Genre_NotSet, so callers need no range
// check.
RadioStation::Genre lookupProgramType(const QHash<int, RadioStation::Genre>& table, int code)
{
    return table.value(code, RadioStation::Genre_NotSet);
}

// Compares without regard to the locale; a null and an empty string count as equal.
bool equalIgnoringCase(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Objects in one source file are initialised from top to bottom, so these three must stay above
// the references that are bound to them further down. Between source files that order is not
// fixed, so static initialisers elsewhere must not count on the tables being filled.
const Kov::NeverDestroyed<QHash<int, RadioStation::Genre>> rbdsTable(buildRbdsTable());
const Kov::NeverDestroyed<QHash<int, RadioStation::Genre>> rdsTable(buildRdsTable());
const Kov::NeverDestroyed<QMultiHash<QString, RadioStation::Genre>> satelliteTable(buildSatelliteTable());

// Runs at load time through Q_CONSTRUCTOR_FUNCTION, so the types can be found by name without a
// call from the host. The nested enum is registered under its qualified name.
void registerRadioMetaTypes()
{
    qRegisterMetaType<RadioStation>("RadioStation");
    qRegisterMetaType<RadioType>("RadioType");
    qRegisterMetaType<RadioStation::Genre>("RadioStation::Genre");
}

} // namespace

// The references are const, so other code can read the tables but not change them; all three stay
// bound to the objects above.
const QHash<int, RadioStation::Genre>& rbdsGenreToZokGenreHash = *rbdsTable;
const QHash<int, RadioStation::Genre>& rdsGenreToZokGenreHash = *rdsTable;
const QMultiHash<QString, RadioStation::Genre>& sdarsGenreToZokGenreHash = *satelliteTable;

Q_CONSTRUCTOR_FUNCTION(registerRadioMetaTypes)

WaveBand::WaveBand()
    : listIndex(0), stationKey(0), frequency(0), programIdentification(0), rdsStandard(0),
      programType(0), trafficProgram(0), trafficAnnouncement(0), linkKey(0), receptionQuality(0),
      reserved1(0), reserved2(0), hdChannel(0), hdStatus(0), band(0)
{
}

// Changing values such as receptionQuality and trafficAnnouncement count as well, so the same
// station with a different reception compares unequal. The name is compared with regard to case.
bool WaveBand::operator==(const WaveBand& other) const
{
    return listIndex == other.listIndex && name == other.name && stationKey == other.stationKey
        && frequency == other.frequency && programIdentification == other.programIdentification
        && rdsStandard == other.rdsStandard && programType == other.programType
        && trafficProgram == other.trafficProgram
        && trafficAnnouncement == other.trafficAnnouncement && linkKey == other.linkKey
        && receptionQuality == other.receptionQuality && reserved1 == other.reserved1
        && reserved2 == other.reserved2 && hdChannel == other.hdChannel
        && hdStatus == other.hdStatus && band == other.band;
}

DabService::DabService()
    : ensembleId(0), ensembleEcc(0), frequencyIndex(0), serviceFlags(0), serviceId(0),
      serviceKey(0), programType(0), componentId(0), reserved(0)
{
}

// Labels and names are compared with regard to case, unlike those of the satellite types below.
bool DabService::operator==(const DabService& other) const
{
    return ensembleId == other.ensembleId && ensembleEcc == other.ensembleEcc
        && ensembleLabel == other.ensembleLabel && ensembleShortLabel == other.ensembleShortLabel
        && frequencyIndex == other.frequencyIndex && serviceFlags == other.serviceFlags
        && shortName == other.shortName && name == other.name && serviceId == other.serviceId
        && serviceKey == other.serviceKey && programType == other.programType
        && componentId == other.componentId && reserved == other.reserved;
}

SatelliteRadioCategory::SatelliteRadioCategory() : categoryId(0) {}

// Names differing only in case are equal here, so "ROCK" and "Rock" with the same categoryId are
// one category. A hash function for this type would have to ignore case too.
bool SatelliteRadioCategory::operator==(const SatelliteRadioCategory& other) const
{
    return categoryId == other.categoryId && equalIgnoringCase(shortName, other.shortName)
        && equalIgnoringCase(longName, other.longName);
}

SatelliteRadioChannel::SatelliteRadioChannel()
    : serviceId(0), channelNumber(0), flags(0), status(0), subscription(0)
{
}

bool SatelliteRadioChannel::operator==(const SatelliteRadioChannel& other) const
{
    return serviceId == other.serviceId && channelNumber == other.channelNumber
        && equalIgnoringCase(shortName, other.shortName) && equalIgnoringCase(name, other.name)
        && categoryIds == other.categoryIds && flags == other.flags && status == other.status
        && subscription == other.subscription;
}

// The order of the category names does not matter but their number does: "Pop, Rock" equals "Rock,
// Pop", while "Pop, Pop" differs from "Pop". Case matters for them, although the base class
// ignores it for the channel's names.
bool ExtendedSatelliteRadioChannel::operator==(const ExtendedSatelliteRadioChannel& other) const
{
    // The qualified call compares the base part; an unqualified == would call this operator again
    // without end. Doing it first also saves the sorting when the channels differ anyway.
    if (!SatelliteRadioChannel::operator==(other))
        return false;
    // Both objects are const, so copies are sorted.
    QStringList mine = categoryNames;
    QStringList theirs = other.categoryNames;
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    return mine == theirs;
}

RadioStation::RadioStation()
    : type(RadioType_NotSet), band(0), frequency(0), programIdentification(0), hdChannel(0),
      serviceId(0), componentId(0), channelNumber(0)
{
}

// The result has exactly one genre, which may be Genre_NotSet. As in the other two assignments,
// pronunciation and readOut keep the values the station had.
RadioStation& RadioStation::operator=(const WaveBand& station)
{
    type = RadioType_WaveBand;
    name = station.name;
    frequency = station.frequency;
    programIdentification = station.programIdentification;
    band = station.band;
    hdChannel = station.hdChannel;
    genres.clear();
    // The standard picks the table before the code is looked up: programType 10 gives Genre_Pop
    // when rdsStandard is 0 and Genre_Country otherwise.
    genres.append(lookupProgramType(
        station.rdsStandard == 0 ? rdsGenreToZokGenreHash : rbdsGenreToZokGenreHash,
        station.programType));
    // A station object may be assigned to repeatedly. Without these resets, values from an earlier
    // DAB or satellite station would remain and make operator== fail for equal stations.
    serviceId = 0;
    componentId = 0;
    channelNumber = 0;
    return *this;
}

RadioStation& RadioStation::operator=(const DabService& service)
{
    type = RadioType_Dab;
    name = service.name;
    serviceId = service.serviceId;
    componentId = service.componentId;
    genres.clear();
    // DAB has no choice of standard here, so programType 10 is Genre_Pop in each case.
    genres.append(lookupProgramType(rdsGenreToZokGenreHash, service.programType));
    channelNumber = 0;
    band = 0;
    hdChannel = 0;
    frequency = 0;
    programIdentification = 0;
    return *this;
}

// Unlike the other assignments this one can yield several genres, or none when the channel has no
// category names. Each genre appears once, in ascending order of its enum value.
RadioStation& RadioStation::operator=(const ExtendedSatelliteRadioChannel& channel)
{
    type = RadioType_Satellite;
    name = channel.name;
    channelNumber = channel.channelNumber;
    genres.clear();
    // Only a first estimate, since one category can add two genres; the list grows when needed.
    genres.reserve(channel.categoryNames.size());
    for (const QString& category : channel.categoryNames) {
        const QList<Genre> found = sdarsGenreToZokGenreHash.values(category.toLower());
        if (found.isEmpty()) {
            // Categories the table lacks count once, as "no genre".
            if (!genres.contains(Genre_NotSet))
                genres.append(Genre_NotSet);
            continue;
        }
        // Different categories can share a genre: "News/PublicRadio" followed by "News/Politics"
        // yields Genre_News once, plus Genre_Politics.
        for (Genre genre : found) {
            if (!genres.contains(genre))
                genres.append(genre);
        }
    }
    // Since operator== compares genres element by element, sorting makes the result independent of
    // the order of the categories and of the order in which values() returns its matches.
    std::sort(genres.begin(), genres.end());
    // The channel's own serviceId is not taken over; channelNumber is the number that a satellite
    // station carries.
    serviceId = 0;
    band = 0;
    hdChannel = 0;
    frequency = 0;
    programIdentification = 0;
    componentId = 0;
    return *this;
}

// Stricter than the satellite channel's comparison: the name is compared with regard to case, so
// two channels that are equal there can give unequal stations here.
bool RadioStation::operator==(const RadioStation& other) const
{
    return name == other.name && genres == other.genres && type == other.type
        && band == other.band && frequency == other.frequency
        && programIdentification == other.programIdentification
        && pronunciation == other.pronunciation && readOut == other.readOut
        && hdChannel == other.hdChannel && serviceId == other.serviceId
        && componentId == other.componentId && channelNumber == other.channelNumber;
}

QDebug& operator<<(QDebug& debug, const RadioStation& station)
{
    // Restores the stream's settings on return, so nospace() below does not affect what the caller
    // writes next.
    QDebugStateSaver saver(debug);
    // Genres are converted to int so that they print as plain numbers; debugList() then gives the
    // same text under Qt 5 and Qt 6, for example "QVector(1, 4)".
    QVector<int> genreNumbers;
    for (RadioStation::Genre genre : station.genres)
        genreNumbers.append(int(genre));
    debug.nospace() << "Radio {"
                    << " type: " << int(station.type)
                    << " name: " << station.name
                    << " genres: " << Kov::QtCompat::debugList(genreNumbers, "QVector")
                    << " band: " << station.band
                    << " frequency: " << station.frequency
                    << " programIdentification: " << station.programIdentification
                    << " pronunciation: " << station.pronunciation
                    << " readOut " << station.readOut
                    << " hdChannel " << station.hdChannel
                    << " serviceId: " << station.serviceId
                    << " componentId: " << station.componentId
                    << " channelNumber: " << station.channelNumber
                    << " }";
    return debug;
}
