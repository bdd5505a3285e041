#pragma once

#include "speech/kovspeech_export.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

/// \file
/// The compiled-in dialog catalogue and its lookups (namespace DialogSpec).
/// \ingroup kov_speech

/// The compiled-in dialog catalogue: intents, their slots, enumeration members and intent groups.
///
/// An intent is something the user can ask for ("INTENT_..."), a slot a typed parameter an intent
/// may carry ("RECOG_SLOT_..."), an enumeration slot one whose values are the members of a fixed
/// list, and an intent group a set of grammar rules the recognizer can activate
/// ("INTENTGROUP_..."). The speech server names them in its answers; the rest of the system uses
/// the ids.
/// Ids are kind * 4096 + n: intents from 4097, slots from 8193, intent groups from 12289.
/// The tables are built once, on the first lookup, and never change, so every lookup is safe from
/// any thread without locking. Lookups never fail: an unknown name or id yields the default object
/// (id 0, empty name) or 0, and the caller tests for it; nothing is logged. Lookups return
/// copies; the accessors return references to the tables, valid until the process ends.
/// The compile-time mirrors of intent, intent-group and slot ids are in the namespace gen
/// (dialogspecgen.h).
/// \ingroup kov_speech
namespace DialogSpec {

/// The kinds of catalogue id. An id is kind * IdsPerKind + n, with n from 1 to IdsPerKind - 1.
enum IdKind {
    IntentIds = 1,     ///< Intents: 4097 to 8191.
    SlotIds = 2,       ///< Slots: 8193 to 12287.
    IntentGroupIds = 3 ///< Intent groups: from 12289.
};

/// How many ids each kind of catalogue id spans.
constexpr int IdsPerKind = 4096;

/// The first id a kind of catalogue id can have.
constexpr int firstId(IdKind kind)
{
    return kind * IdsPerKind + 1;
}

/// The last id a kind of catalogue id can have.
constexpr int lastId(IdKind kind)
{
    return kind * IdsPerKind + IdsPerKind - 1;
}

/// One intent of the catalogue; a plain value.
/// \ingroup kov_speech
struct Intent
{
    /// The default intent: id 0, empty name, no slots (what a failed lookup returns).
    Intent() = default;
    /// An intent of the given id, name and slot ids (copied).
    Intent(int intentId, const std::string& intentName, const std::vector<int>& intentSlotIds)
        : id(intentId), name(intentName), slotIds(intentSlotIds)
    {
    }

    int id = 0; ///< The intent id (4097..8191); 0 in the default object.
    std::string name; ///< "INTENT_", the domain, "_" and the intent's own name; empty in the default object.
    std::vector<int> slotIds; ///< Ids of the slots it may carry: catalogue order, no repeats.
};

/// One slot of the catalogue; a plain value.
/// \ingroup kov_speech
struct Slot
{
    /// The default slot: id 0, empty name and type, no members (what a failed lookup returns).
    Slot() = default;
    /// A slot of the given id, name, type and enumeration members (copied).
    Slot(int slotId, const std::string& slotName, const std::string& slotType,
         const std::vector<std::string>& members)
        : id(slotId), name(slotName), type(slotType), values(members)
    {
    }

    int id = 0; ///< The slot id (8193..12287); 0 in the default object.
    std::string name; ///< "RECOG_SLOT_", the domain, "_" and the slot's own name; empty in the default object.
    std::string type; ///< "SDT_String", "SDT_Int", "SDT_Boolean", "SDT_JSONObjectList", "CommandList", or "ENUM_" and the type name for an enumeration slot.
    std::vector<std::string> values; ///< An enumeration slot's member names, index == value (the first ends in "_NotSet"); empty for other types.
};

/// The intent of that name; the default intent (id 0) when there is none.
KOVSPEECH_EXPORT Intent intentByName(const std::string& name);
/// The slot of that name; the default slot (id 0) when there is none.
KOVSPEECH_EXPORT Slot slotByName(const std::string& name);
/// The id of the intent group (recognizer rule) of that name, e.g. gen::INTENTGROUP_APPS for "INTENTGROUP_APPS";
/// 0 when there is none.
///
/// Names are compared exactly (case-sensitive); an intent's or a slot's name is no group's. The
/// result is what Recognizer::setRules() takes; gen::NluIntentGroup holds the same ids for code
/// that compiles them in.
KOVSPEECH_EXPORT int intentGroupByName(const std::string& name);
/// The intent of that id; the default intent (id 0) when there is none.
KOVSPEECH_EXPORT Intent intentById(int id);
/// The slot of that id; the default slot (id 0) when there is none.
KOVSPEECH_EXPORT Slot slotById(int id);

/// Value of an enumeration member; 0 for "..._NotSet" members and for names that are no member.
///
/// A caller that must tell the two apart tests contains() on the slot first.
KOVSPEECH_EXPORT int enumByName(const std::string& name);

/// Whether the intent may carry the slot of that id.
KOVSPEECH_EXPORT bool contains(const Intent& intent, int slotId);
/// contains(intentById(intentId), slotId), without copying the intent; false for an unknown intent.
KOVSPEECH_EXPORT bool intentHasSlot(int intentId, int slotId);
/// Whether the text is one of the slot's enumeration members (exact, case-sensitive); false for
/// every text on a slot that is no enumeration.
KOVSPEECH_EXPORT bool contains(const Slot& slot, const std::string& value);

/// Intent-group id -> the speech engine's intent-group value (0..107).
KOVSPEECH_EXPORT const std::unordered_map<int, int>& intentGroupToNluIntentGroup();
/// Engine dynamic-vocabulary type -> ids of the intent groups using it. Ordered: users rely on
/// walking the rows in ascending type.
///
/// Types run from 1 (type 0 has no row); a row may list no group.
KOVSPEECH_EXPORT const std::map<int, std::vector<int>>& dynamicVocabularyIntentGroups();
/// Intent-group id -> intent-group name.
KOVSPEECH_EXPORT const std::unordered_map<int, std::string>& intentGroupNames();
/// Station genre value (index) -> member name of ENUM_SpeechStationGenre.
///
/// The index is the radio station model's genre value (0..42); index 0 is "SpeechStationGenre_NotSet".
KOVSPEECH_EXPORT const std::vector<std::string>& stationGenreNames();

} // namespace DialogSpec
