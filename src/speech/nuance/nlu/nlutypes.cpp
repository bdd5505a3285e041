/*
 * Connects the platform's speech types with the engine's vendor enums. Containers collect paths or
 * filter values in parallel vectors, one of which holds raw char pointers into the byte arrays
 * beside it. Lookup tables filled during static initialization translate the type numbers, while
 * two functions translate prompt modes and contexts with a fallback for unlisted input. The debug
 * operators for vendor values find a name by array position, so the order of each name list has to
 * follow the vendor's numbering.
 */
#include "speech/nuance/nlu/nlutypes.h"

#include "core/private/neverdestroyed_p.h"

#include <QDebugStateSaver>

#include <array>
#include <initializer_list>

QDebug operator<<(QDebug debug, const VocabularyData& data)
{
    QDebugStateSaver saver(debug);
    // The saver restores the stream's spacing on return. constData() prints the path as a C
    // string, so its text ends at the first null byte.
    debug.nospace() << '"' << data.filePath.constData() << '"' << ' ' << data.type << ' ' << data.fileType;
    return debug;
}

void VocabularyDataFile::append(int type, const QByteArray& path, FileType fileType, UpdateAction action)
{
    VocabularyData data;
    data.filePath = path;
    data.type = type;
    data.fileType = fileType;
    data.updateAction = action;
    entries.append(data);
}

void VocabularyDataFile::clear()
{
    state = 0;
    entries.clear();
}

void NluVocabulariesData::add(const QByteArray& path, nuance_natp_File_Type_enum_ fileType,
                              nuance_natp_Update_Action_enum_ action)
{
    // Path first, then pointer, because the pointer is taken from the element just stored. The
    // four vectors grow together, so one index describes one file in all of them.
    paths.append(path);
    fileTypes.append(fileType);
    // data() detaches both the vector and the byte array, so the pointer refers to bytes that
    // only this object holds; it stays valid when the vector later grows.
    pathPointers.append(paths.last().data());
    updateActions.append(action);
}

bool NluVocabulariesData::contains(const QByteArray& path) const
{
    return paths.contains(path);
}

// Takes the same index out of all four vectors to keep them aligned, the pointer before the bytes
// it refers to. The index must be in range.
void NluVocabulariesData::remove(int index)
{
    pathPointers.remove(index);
    fileTypes.remove(index);
    paths.remove(index);
    updateActions.remove(index);
}

void NluVocabulariesData::clear()
{
    paths.clear();
    pathPointers.clear();
    fileTypes.clear();
    updateActions.clear();
}

// A member-wise copy shares the path bytes with its source, and the copied pointers still lead to
// the source's buffers. Non-const indexing and data() detach, giving this object its own bytes,
// and the pointers are taken anew in the order of paths.
void NluVocabulariesData::rebuildPathPointers()
{
    QVector<char*> pointers;
    pointers.reserve(paths.size());
    for (int index = 0; index < paths.size(); ++index)
        pointers.append(paths[index].data());
    pathPointers = pointers;
}

// Keeps value, pointer and id at the same index. The pointer is taken from the stored element, not
// from the caller's array, so it does not depend on that array living on.
void NluNavigationFilter::append(const QByteArray& value, const nuance_natp_Navi_Filter_ID_Type_enum_& id)
{
    values.append(value);
    valuePointers.append(values.last().data());
    ids.append(id);
}

void NluNavigationFilter::clear()
{
    values.clear();
    valuePointers.clear();
    ids.clear();
}

// Follows the same pointer rule as the navigation filter, with media ids.
void NluMediaFilter::append(const QByteArray& value, const nuance_natp_Media_Filter_ID_Type_enum_& id)
{
    values.append(value);
    valuePointers.append(values.last().data());
    ids.append(id);
}

void NluMediaFilter::clear()
{
    values.clear();
    valuePointers.clear();
    ids.clear();
}

namespace NluTypes {

namespace {

// Both bounds are included: 0 to 4 makes five entries, each number mapped to the equal vendor
// number. It fits types that are numbered alike on both sides.
template <typename Key, typename Value>
QHash<Key, Value> identityTable(int first, int last)
{
    QHash<Key, Value> table;
    for (int value = first; value <= last; ++value)
        table.insert(static_cast<Key>(value), static_cast<Value>(value));
    return table;
}

// The platform type at each index, the vendor's type as its value.
template <typename Key, typename Value>
QHash<Key, Value> vendorTable(std::initializer_list<int> vendor)
{
    QHash<Key, Value> table;
    int platform = 0;
    // The key is counted up, so the list order carries the meaning: {0, 2, 3, 4, 1} maps 1 to 2
    // and 4 to 1. Inserting or dropping a number shifts the entries after it.
    for (int value : vendor)
        table.insert(static_cast<Key>(platform++), static_cast<Value>(value));
    return table;
}

QMultiHash<quint16, nuance_natp_Navi_Filter_ID_Type_enum_> naviFilterTable()
{
    QMultiHash<quint16, nuance_natp_Navi_Filter_ID_Type_enum_> table;
    // Key 329 has two rows, which is why this is a multi-hash: values(329) lists 2 before 4, the
    // latest insert first, and value(329) returns 2.
    const std::array<std::pair<quint16, int>, 8> rows = {{
        {9, 4}, {329, 4}, {329, 2}, {2, 2}, {10, 3}, {257, 4}, {258, 2}, {259, 3}}};
    for (const auto& row : rows)
        table.insert(row.first, static_cast<nuance_natp_Navi_Filter_ID_Type_enum_>(row.second));
    return table;
}

QHash<DynamicVocabularyType, QString> dynamicVocabularyNameTable()
{
    QHash<DynamicVocabularyType, QString> table;
    const std::array<const char*, 19> names = {{
        "DYN_VOCAB_APP_COMMAND", "DYN_VOCAB_APP_NEWS_ARTICLE", "DYN_VOCAB_BUSINESSPARTNER",
        "DYN_VOCAB_CAL_MEETING_SUBJECT", "DYN_VOCAB_DRIVER", "DYN_VOCAB_JOURNEYTYPE",
        "DYN_VOCAB_MES_CORRECTION", "DYN_VOCAB_MES_MESSAGE", "DYN_VOCAB_NAV_CITY",
        "DYN_VOCAB_NAV_DISTRICT", "DYN_VOCAB_NAV_INTERSECTION", "DYN_VOCAB_NAV_ONESHOT",
        "DYN_VOCAB_NAV_POI_SUBCATEGORY", "DYN_VOCAB_NAV_STREET", "DYN_VOCAB_NAV_ZIP",
        "DYN_VOCAB_NAV_LEVEL", "DYN_VOCAB_PICKLIST", "DYN_VOCAB_TUNER_STATION",
        "DYN_VOCAB_TV_STATION"}};
    // The position in names is the platform's number, not the vendor's: 15 is DYN_VOCAB_NAV_LEVEL,
    // which dynamicVocabularyTable maps to vendor value 11.
    for (int platform = 0; platform < int(names.size()); ++platform)
        table.insert(static_cast<DynamicVocabularyType>(platform), QString::fromLatin1(names[platform]));
    return table;
}

const Kov::NeverDestroyed<QHash<int, nuance_natp_Media_Filter_ID_Type_enum_>> mediaFilterTable(
    identityTable<int, nuance_natp_Media_Filter_ID_Type_enum_>(0, 4));
const Kov::NeverDestroyed<QMultiHash<quint16, nuance_natp_Navi_Filter_ID_Type_enum_>> naviFilterTypeTable(
    naviFilterTable());
const Kov::NeverDestroyed<QHash<FileType, nuance_natp_File_Type_enum_>> fileTypeTable(
    identityTable<FileType, nuance_natp_File_Type_enum_>(0, 7));
const Kov::NeverDestroyed<QHash<UpdateAction, nuance_natp_Update_Action_enum_>> updateActionTable(
    identityTable<UpdateAction, nuance_natp_Update_Action_enum_>(0, 3));
// Platform type 0 becomes 1, 2 becomes 0 and 3 becomes 7. Each number from 0 to 22 occurs once, so
// no two platform types share a vendor type.
const Kov::NeverDestroyed<QHash<StaticVocabularyType, nuance_natp_Static_Vocab_Type_enum_>> staticVocabularyTable(
    vendorTable<StaticVocabularyType, nuance_natp_Static_Vocab_Type_enum_>(
        {1, 2, 0, 7, 3, 4, 5, 6, 8, 9, 10, 12, 11, 13, 14, 15, 16, 17, 18, 19, 20, 22, 21}));
const Kov::NeverDestroyed<QHash<NavigationVocabularyType, nuance_natp_Nav_Data_Type_enum_>> navigationVocabularyTable(
    vendorTable<NavigationVocabularyType, nuance_natp_Nav_Data_Type_enum_>({0, 2, 3, 4, 1}));
const Kov::NeverDestroyed<QHash<DynamicVocabularyType, nuance_natp_Dyn_Vocab_Type_enum_>> dynamicVocabularyTable(
    vendorTable<DynamicVocabularyType, nuance_natp_Dyn_Vocab_Type_enum_>(
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 11, 16, 17, 18}));
const Kov::NeverDestroyed<QHash<DynamicVocabularyType, QString>> dynamicVocabularyNames(
    dynamicVocabularyNameTable());

} // namespace

// These references bind to the tables above and have to follow them, since such objects in one
// source file are initialized in order of definition. Static initializers in other source files
// cannot count on them being ready.
const QHash<int, nuance_natp_Media_Filter_ID_Type_enum_>& mediaFilterTypes = *mediaFilterTable;
const QMultiHash<quint16, nuance_natp_Navi_Filter_ID_Type_enum_>& naviFilterTypes = *naviFilterTypeTable;
const QHash<FileType, nuance_natp_File_Type_enum_>& fileTypes = *fileTypeTable;
const QHash<UpdateAction, nuance_natp_Update_Action_enum_>& updateActions = *updateActionTable;
const QHash<StaticVocabularyType, nuance_natp_Static_Vocab_Type_enum_>& staticVocabularyTypes =
    *staticVocabularyTable;
const QHash<NavigationVocabularyType, nuance_natp_Nav_Data_Type_enum_>& navigationVocabularyTpes =
    *navigationVocabularyTable;
const QHash<DynamicVocabularyType, nuance_natp_Dyn_Vocab_Type_enum_>& dynamicVocabularyTypes =
    *dynamicVocabularyTable;
const QHash<DynamicVocabularyType, QString>& stringToDynamicVocabularyTypes = *dynamicVocabularyNames;

} // namespace NluTypes

NluPrompterType promptModeToNluType(const PromptMode& mode)
{
    // Audio and text are swapped on the engine's side.
    static constexpr std::pair<PromptMode, int> types[] = {{FilePrompt, 0}, {AudioPrompt, 2}, {TextPrompt, 1}};
    for (const auto& type : types) {
        if (type.first == mode)
            return static_cast<NluPrompterType>(type.second);
    }
    // A mode without a row is treated like TextPrompt.
    return static_cast<NluPrompterType>(1);
}

NluPrompterDomain promptContextToNluDomain(const PromptContext& context)
{
    static const std::array<int, 17> domains = {{5, 4, 4, 4, 3, 4, 6, 9, 2, 1, 4, 4, 4, 4, 4, 4, 0}};
    // The table covers contexts 3 to 19. Unsigned subtraction wraps smaller values to huge ones,
    // so a single upper test catches both ends: 3 gives index 0 and domain 5, 7 gives index 4 and
    // domain 3, while 2 wraps to 4294967295 and falls back to domain 4.
    const unsigned index = static_cast<unsigned>(static_cast<int>(context)) - 3u;
    if (index > 16u)
        return static_cast<NluPrompterDomain>(4);
    return static_cast<NluPrompterDomain>(domains[index]);
}

namespace {

template <std::size_t N>
const char* nameOf(const std::array<const char*, N>& names, int value)
{
    // Three cases end as Unknown: a negative value, one past the list, and a null entry standing
    // for a number without a name. The range is tested before the entry is read.
    if (value < 0 || value >= int(N) || !names[value])
        return "Unknown";
    return names[value];
}

// The first six printers end with one space and keep automatic spacing; the vocabulary ones
// leave spacing off and end right after the brace.
QDebug printSpaced(QDebug debug, const char* typeName, const char* name)
{
    debug.nospace() << typeName << " { " << name << " }";
    // space() writes the trailing space and turns automatic spacing back on, which nospace() had
    // switched off.
    debug.space();
    return debug;
}

QDebug printTight(QDebug debug, const char* typeName, const char* name)
{
    debug.nospace() << typeName << " { " << name << " }";
    return debug;
}

} // namespace

QDebug operator<<(QDebug debug, NluStatus value)
{
    // The position is the vendor value: 4 prints FB_STATUS_OK.
    static const std::array<const char*, 6> names = {{"FB_STATUS_ABORTED", "FB_STATUS_FAILED",
        "FB_STATUS_IGNORED", "FB_STATUS_INVALID", "FB_STATUS_OK", "FB_STATUS_PARTIAL"}};
    return printSpaced(debug, "NluStatus", nameOf(names, int(value)));
}

QDebug operator<<(QDebug debug, NluRecognizerError value)
{
    static const std::array<const char*, 7> names = {{"RECOG_RESULT_ABORTED", "RECOG_RESULT_FAILED",
        "RECOG_RESULT_INITIAL_TIMEOUT", "RECOG_RESULT_OK", "RECOG_RESULT_OK_NO_OFFBOARD",
        "RECOG_RESULT_REJECTED", "RECOG_RESULT_UTTERANCE_TIMEOUT"}};
    return printSpaced(debug, "NluRecognizerError", nameOf(names, int(value)));
}

QDebug operator<<(QDebug debug, NluState value)
{
    static const std::array<const char*, 3> names = {{"SIGNAL_STATE_RECOG_END",
        "SIGNAL_STATE_RECOG_START", "SIGNAL_STATE_SPEECH_DETECTED"}};
    return printSpaced(debug, "NluState", nameOf(names, int(value)));
}

QDebug operator<<(QDebug debug, NluPrompterStatus value)
{
    // The null entry keeps PROMPT_RESULT_OK at position 3; value 2 prints Unknown.
    static const std::array<const char*, 4> names = {{"PROMPT_RESULT_ABORTED", "PROMPT_RESULT_FAILED",
        nullptr, "PROMPT_RESULT_OK"}};
    return printSpaced(debug, "NluPrompterStatus", nameOf(names, int(value)));
}

QDebug operator<<(QDebug debug, NluVoconState value)
{
    static const std::array<const char*, 2> names = {{"VOCON_FAILED", "VOCON_OK"}};
    return printSpaced(debug, "NluVoconState", nameOf(names, int(value)));
}

QDebug operator<<(QDebug debug, NluVocalizerState value)
{
    static const std::array<const char*, 2> names = {{"VOCALIZER_FAILED", "VOCALIZER_OK"}};
    return printSpaced(debug, "NluVocalizerState", nameOf(names, int(value)));
}

QDebug operator<<(QDebug debug, NluUpdateAction value)
{
    // Value 3 prints UPDATE_ACTION_UNLOAD; values above it print Unknown.
    static const std::array<const char*, 4> names = {{"UPDATE_ACTION_FULLUPDATE",
        "UPDATE_ACTION_INCREMENTAL", "UPDATE_ACTION_LOAD", "UPDATE_ACTION_UNLOAD"}};
    return printTight(debug, "NluUpdateAction", nameOf(names, int(value)));
}

QDebug operator<<(QDebug debug, NluNavigationVocabularyType value)
{
    static const std::array<const char*, 5> names = {{"NAV_COUNTRIES", "NAV_LEVEL",
        "NAV_POI_CATEGORY", "NAV_STATES", "NAV_VDE"}};
    return printTight(debug, "NluNavigationVocabularyType", nameOf(names, int(value)));
}

QDebug operator<<(QDebug debug, NluStaticVocabularyType value)
{
    // Listed by vendor number, not by platform number: platform type 3 is vendor type 7 and prints
    // STATIC_VOCAB_ENT_MEDIA_DEVICES.
    static const std::array<const char*, 23> names = {{"STATIC_VOCAB_3RD_PARTY_KEYWORD",
        "STATIC_VOCAB_APP_MENU", "STATIC_VOCAB_APP_NAME", "STATIC_VOCAB_CAR_MANUAL_TOPIC",
        "STATIC_VOCAB_CAR_MENU", "STATIC_VOCAB_CAR_OUT_OF_ACTION", "STATIC_VOCAB_COM_MENU",
        "STATIC_VOCAB_ENT_MEDIA_DEVICES", "STATIC_VOCAB_ENT_MENU", "STATIC_VOCAB_ENT_PLAYLIST",
        "STATIC_VOCAB_ENT_VIDEO", "STATIC_VOCAB_NAV_FINESPEC", "STATIC_VOCAB_NAV_MAP_CONTENT",
        "STATIC_VOCAB_NAV_MAP_CONTROL_BAR", "STATIC_VOCAB_NAV_MAP_OPTION", "STATIC_VOCAB_NAV_MENU",
        "STATIC_VOCAB_NAV_ROUTE_CRITERIA", "STATIC_VOCAB_NAV_ROUTE_TYPE",
        "STATIC_VOCAB_NAV_SPLITSCREEN_CONTENT", "STATIC_VOCAB_NAV_SPLITSCREEN_MAP_OPTION",
        "STATIC_VOCAB_NAV_TRAFFIC_INFO", "STATIC_VOCAB_RADIO_CHANNEL", "STATIC_VOCAB_RADIO_GENRE"}};
    return printTight(debug, "NluStaticVocabularyType", nameOf(names, int(value)));
}
