/*
 * Turns the flat rows of the compiled-in catalogue into hash maps and lists, and answers lookups
 * by name and by id from them. The first call to any lookup that needs the tables builds them all
 * in one constructor, and they stay constant from then on. Names and ids lead to the same Intent
 * and Slot objects: the name maps own them and the id maps point into those. A lookup that finds
 * nothing returns a default object, 0 or false.
 */
#include "speech/dialogspec.h"

#include "core/private/neverdestroyed_p.h"
#include "speech/private/dialogspecdata_p.h"

#include <algorithm>
#include <cstring>

namespace DialogSpec {

namespace {

const char StationGenreType[] = "ENUM_SpeechStationGenre";

// Must not be copied: the id maps of a copy would still point into the name maps of the original.
struct Tables
{
    Tables();

    std::unordered_map<int, int> intentGroupToNluIntentGroup;
    std::vector<std::string> stationGenreNames;
    std::unordered_map<std::string, Intent> intents;
    std::unordered_map<std::string, Slot> slotTable; // "slots" is a Qt keyword
    // By id, into the two tables above (their elements never move once built).
    std::unordered_map<int, const Intent*> intentsById;
    std::unordered_map<int, const Slot*> slotsById;
    std::unordered_map<std::string, int> enumValues;
    std::unordered_map<int, std::string> intentGroupNames;
    std::unordered_map<std::string, int> intentGroupIds; // by name
    std::map<int, std::vector<int>> dynamicVocabularyIntentGroups;
};

// Each type row marks a slice of one shared name array: firstMember 10 and memberCount 3 give the
// names at 10, 11 and 12. An unknown type yields an empty list.
std::vector<std::string> enumMembers(const char* type)
{
    for (int i = 0; i < Data::enumTypeRowCount; ++i) {
        const Data::EnumTypeRow& row = Data::enumTypeRows[i];
        if (std::strcmp(row.type, type) == 0)
            return std::vector<std::string>(Data::enumMemberNames + row.firstMember,
                                            Data::enumMemberNames + row.firstMember + row.memberCount);
    }
    return {};
}

bool isEnumType(const char* type)
{
    // Compares just the five characters of the prefix, so any type name that starts with it counts
    // as an enumeration.
    return std::strncmp(type, "ENUM_", 5) == 0;
}

Tables::Tables()
{
    intentGroupToNluIntentGroup.reserve(Data::intentGroupRowCount);
    for (int i = 0; i < Data::intentGroupRowCount; ++i)
        intentGroupToNluIntentGroup.emplace(Data::intentGroupRows[i].id, Data::intentGroupRows[i].nluValue);

    stationGenreNames = enumMembers(StationGenreType);

    intents.reserve(Data::intentRowCount);
    for (int i = 0; i < Data::intentRowCount; ++i) {
        const Data::IntentRow& row = Data::intentRows[i];
        // The slot ids of all intents lie in one array, and a row holds its start and length
        // there. A slotCount of 0 gives an empty range and so an intent without slots.
        const int* first = Data::intentSlotIds + row.firstSlot;
        intents.emplace(row.name, Intent(row.id, row.name, std::vector<int>(first, first + row.slotCount)));
    }

    slotTable.reserve(Data::slotRowCount);
    for (int i = 0; i < Data::slotRowCount; ++i) {
        const Data::SlotRow& row = Data::slotRows[i];
        const std::vector<std::string> values = isEnumType(row.type) ? enumMembers(row.type)
                                                                     : std::vector<std::string>();
        slotTable.emplace(row.name, Slot(row.id, row.name, row.type, values));
    }

    // Ids are unique in the catalogue (the generator checks them).
    intentsById.reserve(intents.size());
    // Runs only after the intents map is complete and takes addresses of its elements, not copies.
    // Iterating by reference matters here, as a copied entry would leave a dangling pointer.
    for (const auto& entry : intents)
        intentsById.emplace(entry.second.id, &entry.second);
    slotsById.reserve(slotTable.size());
    for (const auto& entry : slotTable)
        slotsById.emplace(entry.second.id, &entry.second);

    // Enumeration slots in catalogue order; a type serving two slots is met twice and the first
    // insertion stays (the values are equal anyway).
    for (int i = 0; i < Data::slotRowCount; ++i) {
        const Data::SlotRow& row = Data::slotRows[i];
        if (!isEnumType(row.type))
            continue;
        const std::vector<std::string> members = enumMembers(row.type);
        // A member's value is its position in its type's list, so the third name gets 2. All
        // enumeration types share this one map, which is why a name met again keeps its first
        // value.
        for (std::size_t value = 0; value < members.size(); ++value)
            enumValues.emplace(members[value], int(value));
    }

    intentGroupNames.reserve(Data::intentGroupRowCount);
    for (int i = 0; i < Data::intentGroupRowCount; ++i)
        intentGroupNames.emplace(Data::intentGroupRows[i].id, Data::intentGroupRows[i].name);
    intentGroupIds.reserve(Data::intentGroupRowCount);
    for (int i = 0; i < Data::intentGroupRowCount; ++i)
        intentGroupIds.emplace(Data::intentGroupRows[i].name, Data::intentGroupRows[i].id);

    for (int i = 0; i < Data::dynamicVocabularyRowCount; ++i) {
        const Data::DynamicVocabularyRow& row = Data::dynamicVocabularyRows[i];
        const int* first = Data::dynamicVocabularyGroupIds + row.firstGroup;
        // The map is ordered by type, whatever the order of the rows. A row with a groupCount of 0
        // still gets an entry, with an empty list.
        dynamicVocabularyIntentGroups.emplace(row.type, std::vector<int>(first, first + row.groupCount));
    }
}

// Built on first use, so that other static initialisers of this library can use the lookups too.
const Tables& tables()
{
    // The language makes the initialisation of a local static run once even when several threads
    // arrive together. Because the object is never destroyed, references handed out by the
    // accessors stay valid during program exit too.
    static const Kov::NeverDestroyed<Tables> t;
    return *t;
}

} // namespace

Intent intentByName(const std::string& name)
{
    const auto& intents = tables().intents;
    const auto it = intents.find(name);
    return it == intents.end() ? Intent() : it->second;
}

Slot slotByName(const std::string& name)
{
    const auto& slotTable = tables().slotTable;
    const auto it = slotTable.find(name);
    return it == slotTable.end() ? Slot() : it->second;
}

Intent intentById(int id)
{
    const auto& byId = tables().intentsById;
    const auto it = byId.find(id);
    return it == byId.end() ? Intent() : *it->second;
}

Slot slotById(int id)
{
    const auto& byId = tables().slotsById;
    const auto it = byId.find(id);
    return it == byId.end() ? Slot() : *it->second;
}

bool intentHasSlot(int intentId, int slotId)
{
    const auto& byId = tables().intentsById;
    const auto it = byId.find(intentId);
    // The test against end() must come first, since an unknown id has no intent to dereference.
    // The intent is examined in place, which saves copying its name and slot list.
    return it != byId.end() && contains(*it->second, slotId);
}

int intentGroupByName(const std::string& name)
{
    const auto& ids = tables().intentGroupIds;
    const auto it = ids.find(name);
    return it == ids.end() ? 0 : it->second;
}

int enumByName(const std::string& name)
{
    const auto& enumValues = tables().enumValues;
    const auto it = enumValues.find(name);
    // The 0 for an unknown name is also the value of the first member of every enumeration.
    return it == enumValues.end() ? 0 : it->second;
}

bool contains(const Intent& intent, int slotId)
{
    return std::find(intent.slotIds.begin(), intent.slotIds.end(), slotId) != intent.slotIds.end();
}

bool contains(const Slot& slot, const std::string& value)
{
    return std::find(slot.values.begin(), slot.values.end(), value) != slot.values.end();
}

const std::unordered_map<int, int>& intentGroupToNluIntentGroup()
{
    // Returns a reference into the tables, as the accessors below do, so callers share the one map
    // and nothing is copied.
    return tables().intentGroupToNluIntentGroup;
}

const std::map<int, std::vector<int>>& dynamicVocabularyIntentGroups()
{
    return tables().dynamicVocabularyIntentGroups;
}

const std::unordered_map<int, std::string>& intentGroupNames()
{
    return tables().intentGroupNames;
}

const std::vector<std::string>& stationGenreNames()
{
    return tables().stationGenreNames;
}

} // namespace DialogSpec
