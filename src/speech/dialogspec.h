#pragma once

#include "speech/kovspeech_export.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// The compiled-in dialog catalogue: intents, their slots, enumeration members and intent groups.
// Ids are kind * 4096 + n: intents from 4097, slots from 8193, intent groups from 12289.
// The tables are built once at library load and never change, so every lookup is safe from any
// thread without locking. Lookups never fail: an unknown name or id yields the default object
// (id 0, empty name) or 0, and the caller tests for it.
namespace DialogSpec {

struct Intent
{
    Intent() = default;
    Intent(int intentId, const std::string& intentName, const std::vector<int>& intentSlotIds)
        : id(intentId), name(intentName), slotIds(intentSlotIds)
    {
    }

    int id = 0;
    std::string name;
    std::vector<int> slotIds; // catalogue order, no repeats
};

struct Slot
{
    Slot() = default;
    Slot(int slotId, const std::string& slotName, const std::string& slotType,
         const std::vector<std::string>& members)
        : id(slotId), name(slotName), type(slotType), values(members)
    {
    }

    int id = 0;
    std::string name;
    std::string type; // "SDT_String", "SDT_Int", ..., or "ENUM_<type>" for an enumeration slot
    std::vector<std::string> values; // enumeration members; index == value
};

KOVSPEECH_EXPORT Intent intentByName(const std::string& name);
KOVSPEECH_EXPORT Slot slotByName(const std::string& name);
KOVSPEECH_EXPORT Intent intentById(int id);
KOVSPEECH_EXPORT Slot slotById(int id);

// Value of an enumeration member; 0 for "..._NotSet" members and for names that are no member.
KOVSPEECH_EXPORT int enumByName(const std::string& name);

KOVSPEECH_EXPORT bool contains(const Intent& intent, int slotId);
// contains(intentById(intentId), slotId), without copying the intent.
KOVSPEECH_EXPORT bool intentHasSlot(int intentId, int slotId);
KOVSPEECH_EXPORT bool contains(const Slot& slot, const std::string& value);

// Intent-group id -> the speech engine's intent-group value.
KOVSPEECH_EXPORT const std::unordered_map<int, int>& intentGroupToNluIntentGroup();
// Engine dynamic-vocabulary type -> ids of the intent groups using it. Ordered: users rely on
// walking the rows in ascending type.
KOVSPEECH_EXPORT const std::map<int, std::vector<int>>& dynamicVocabularyIntentGroups();
// Intent-group id -> intent-group name.
KOVSPEECH_EXPORT const std::unordered_map<int, std::string>& intentGroupNames();
// Station genre value (index) -> member name of ENUM_SpeechStationGenre.
KOVSPEECH_EXPORT const std::vector<std::string>& stationGenreNames();

} // namespace DialogSpec
