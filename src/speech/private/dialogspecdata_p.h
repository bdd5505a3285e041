#pragma once

// Constant rows of the dialog catalogue, generated into dialogspectables.cpp from the tables in
// src/speech/data by tools/gendialogspec.py. Plain arrays keep the generated source quick to
// compile; the lookup tables are filled from them at load.
namespace DialogSpec {
namespace Data {

struct IntentRow
{
    int id;
    const char* name;
    int firstSlot; // index into intentSlotIds
    int slotCount;
};

struct SlotRow
{
    int id;
    const char* name;
    const char* type;
};

struct EnumTypeRow
{
    const char* type; // "ENUM_..."
    int firstMember; // index into enumMemberNames
    int memberCount;
};

struct IntentGroupRow
{
    int nluValue;
    int id;
    const char* name;
};

struct DynamicVocabularyRow
{
    int type;
    int firstGroup; // index into dynamicVocabularyGroupIds
    int groupCount;
};

extern const int intentSlotIds[];
extern const IntentRow intentRows[];
extern const int intentRowCount;
extern const SlotRow slotRows[];
extern const int slotRowCount;
extern const char* const enumMemberNames[];
extern const EnumTypeRow enumTypeRows[];
extern const int enumTypeRowCount;
extern const IntentGroupRow intentGroupRows[];
extern const int intentGroupRowCount;
extern const int dynamicVocabularyGroupIds[];
extern const DynamicVocabularyRow dynamicVocabularyRows[];
extern const int dynamicVocabularyRowCount;

} // namespace Data
} // namespace DialogSpec
