// The C interface: every entry point records its call, its arguments copied, and hands the record
// to the simulated server.
#include "nuanceapi/nuance_natp_api.h"
#include "nuanceapi/private/nuancesimulator_p.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

using NuanceSim::Callback;
using NuanceSim::CallRecord;
using NuanceSim::Fb;
using NuanceSim::FbRequest;
using NuanceSim::SimulatorPrivate;

namespace {

SimulatorPrivate& sim() { return SimulatorPrivate::get(); }

// Argument copies: never dereference what cannot be valid.

// The int a C client stored where an enumeration is, read without loading it as the enum (a
// value outside the enum's range is undefined as one).
template <typename E>
long long enumValue(const E& value)
{
    // The memcpy below reads exactly four bytes, so an enumeration of another size would be read
    // in part or past its end; this stops the build instead.
    static_assert(std::is_enum<E>::value && sizeof(E) == sizeof(std::int32_t), "a C enumeration of the interface");
    std::int32_t raw = 0;
    // The signed 32-bit value is widened on return, so a client's -1 stays -1 and is caught by
    // inEnumRange().
    std::memcpy(&raw, &value, sizeof raw);
    return raw;
}

// Every enumeration of the interface runs from 0 to its FORCE_32BIT member (0x7fffffff): the
// values it can hold; a value outside is refused before it is ever converted to the enum.
bool inEnumRange(long long value) { return value >= 0 && value <= 0x7fffffff; }
// Shared ending of the violation texts for single enumeration arguments and for array elements.
std::string enumRangeText() { return "outside the enumeration's range (0 to 2147483647)"; }

// Tells the copy functions whether they may read the array. A negative count, or a null array with
// a positive count, is noted as a violation and refused. A null array with count 0 is a valid
// empty array and leaves no violation.
bool checkArray(CallRecord& record, const char* name, const void* array, int count)
{
    if (count < 0) {
        record.violations.push_back(std::string("negative count for ") + name);
        return false;
    }
    if (count > 0 && !array) {
        record.violations.push_back(std::string("null array with a count for ") + name);
        return false;
    }
    return true;
}

void copyText(CallRecord& record, const char* name, const char* text)
{
    // Null is stored as an empty string, and the name also goes into nullTexts; that set is what
    // tells a null argument from an empty text.
    record.texts[name] = text ? std::string(text) : std::string();
    if (!text)
        record.nullTexts.insert(name);
}

void copyStrings(CallRecord& record, const char* name, const char* countName, char* const* strings, int count)
{
    // The count is stored before the check, so the record shows what the client passed even when
    // the array is refused.
    record.numbers[countName] = count;
    // Indexing the map creates the entry, so a refused array still appears in the record, as an
    // empty list.
    std::vector<std::string>& list = record.stringArrays[name];
    if (!checkArray(record, name, strings, count))
        return;
    for (int i = 0; i < count; ++i) {
        if (!strings[i]) {
            // A null element is noted but keeps its place as an empty string, so later elements
            // keep their index: {"a", null, "c"} with count 3 is recorded as "a", "", "c" with one
            // violation.
            record.violations.push_back(std::string("null string in ") + name);
            list.emplace_back();
        } else {
            list.emplace_back(strings[i]);
        }
    }
}

// The counterpart of copyStrings() for enumeration arrays, with the same treatment of the count
// and of refused arrays. A value out of range is both listed and reported with its index: types
// {2, -1} gives the list 2, -1 and a violation that starts "types[1] is -1".
template <typename E>
void copyNumbers(CallRecord& record, const char* name, const char* countName, const E* values, int count)
{
    record.numbers[countName] = count;
    std::vector<long long>& list = record.numberArrays[name];
    if (!checkArray(record, name, values, count))
        return;
    for (int i = 0; i < count; ++i) {
        const long long value = enumValue(values[i]);
        list.push_back(value);
        if (!inEnumRange(value))
            record.violations.push_back(std::string(name) + "[" + std::to_string(i) + "] is "
                                        + std::to_string(value) + ": " + enumRangeText());
    }
}

// A C enumeration argument, recorded as the int the client passed (it may be any int).
template <typename E>
void copyEnum(CallRecord& record, const char* name, const E& value)
{
    // The number is recorded whether or not it is in range; the range check only adds a violation.
    const long long number = enumValue(value);
    record.numbers[name] = number;
    if (!inEnumRange(number))
        record.violations.push_back(std::string(name) + " is " + std::to_string(number) + ": " + enumRangeText());
}

// For plain int arguments, which have no range check: negative values and flags other than 0 or 1
// are recorded as they come.
void number(CallRecord& record, const char* name, long long value) { record.numbers[name] = value; }

// Arrays are recorded under their parameter names, their counts under the count's name.
#define recordStrings(record, array, count) copyStrings(record, #array, #count, array, count)
// The # operator turns the argument's spelling into the record key, so recordNumbers(r, types,
// typeCount) stores under "types" and "typeCount". Renaming a parameter in an entry point that
// uses these macros therefore also renames the key that readers of the record look up.
#define recordNumbers(record, array, count) copyNumbers(record, #array, #count, array, count)

// A function block's call: its record (the caller, the status it left, then the arguments that
// fill copies in) is made here, whole, and handed to the server, which decides the status and
// answers.
template <typename Fill>
void callFb(Fb fb, nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_* status, Fill&& fill)
{
    // Made first, so that the violations found below have a record to go into.
    CallRecord record = SimulatorPrivate::beginRecord(NuanceSim::functionName(fb).c_str(), handle);
    if (status) {
        // Marks statusOnEntry as really read from the caller. It is read before the request
        // reaches the simulator, which is handed the same pointer.
        record.hasStatus = true;
        // Whatever the caller left there (often nothing set: any int), not loaded as the enum.
        record.statusOnEntry = static_cast<int>(enumValue(*status));
    } else {
        // A null status does not end the call: the arguments are still copied and the request goes
        // on with the null pointer in it.
        record.violations.push_back("null status pointer");
    }
    // Runs inside this call, so the entry points' lambdas may capture their parameters by
    // reference. It has to come before the record is moved away in the next statement.
    fill(record);
    sim().callFb(FbRequest{fb, handle, status}, std::move(record));
}

} // namespace

extern "C" {

// The functions for the handle's lifetime and user data pass their arguments straight to the
// simulator; no CallRecord is built at this level.
nuance_natp_HMI_handle nuance_natp_HMI_create(void) { return sim().create(); }

void nuance_natp_HMI_set_user_data(nuance_natp_HMI_handle handle, void* userData)
{
    sim().setUserData(handle, userData);
}

int nuance_natp_HMI_connect(nuance_natp_HMI_handle handle, const char* address)
{
    CallRecord record = SimulatorPrivate::beginRecord("nuance_natp_HMI_connect", handle);
    copyText(record, "address", address);
    // The address travels twice: as a copy in the record, where null has become an empty string,
    // and as the caller's own pointer, which can still be null.
    return sim().connect(handle, address, std::move(record));
}

int nuance_natp_HMI_gdm_start(nuance_natp_HMI_handle handle, bool* option1, bool* option2, int startIndex)
{
    // Both option pointers are passed on as they are; nothing here reads or writes through them.
    return sim().gdmStart(handle, option1, option2, startIndex);
}

const char* nuance_natp_HMI_get_error_message(nuance_natp_HMI_handle handle)
{
    // Hands out the simulator's own pointer without copying the text, so how long it stays valid
    // is decided there.
    return sim().errorMessage(handle);
}

void nuance_natp_HMI_destroy(nuance_natp_HMI_handle handle) { sim().destroy(handle); }

// Defines one setter per signal. Name is pasted into the function name and the handler type and
// also selects the Callback enumerator, so all three have to exist under the same spelling.
// Handlers of different signatures are stored as one AnyHandler type; such a pointer must be cast
// back to its real type before it is called.
#define NUANCE_NATP_HANDLER_SETTER(Name)                                                                    \
    void nuance_natp_HMI_set_signal_HMI_##Name##_handler(nuance_natp_HMI_handle handle,                    \
                                                         nuance_natp_HMI_##Name##_handler handler)         \
    {                                                                                                       \
        sim().setHandler(handle, Callback::Name,                                                            \
                         reinterpret_cast<nuance_natp_HMI_client_::AnyHandler>(handler));                   \
    }

// Expands the macro for the interface's list of signals, so a signal added to that list gets its
// setter here, provided Callback has an enumerator of that name.
NUANCE_NATP_HMI_SIGNALS(NUANCE_NATP_HANDLER_SETTER)

#undef NUANCE_NATP_HANDLER_SETTER

void nuance_natp_HMI_set_fatal_error_handler(nuance_natp_HMI_handle handle,
                                             nuance_natp_HMI_fatal_error_handler handler)
{
    // Written out by hand because the macro would put signal_HMI_ into the function's name; the
    // cast follows the same rule as there.
    sim().setHandler(handle, Callback::FatalError, reinterpret_cast<nuance_natp_HMI_client_::AnyHandler>(handler));
}

void nuance_natp_HMI_call_HMI_FB_Init(nuance_natp_HMI_handle handle, int mode,
                                      nuance_natp_Microphone_Setup_enum_ microphoneSetup,
                                      const char* offboardAddress, const char* soundPath, int radioCountry,
                                      nuance_natp_FB_Status_enum_* status)
{
    // The keys are typed by hand here, so they must be kept equal to the parameter names. Only
    // microphoneSetup is range-checked; mode and radioCountry are plain ints.
    callFb(Fb::Init, handle, status, [&](CallRecord& r) {
        number(r, "mode", mode);
        copyEnum(r, "microphoneSetup", microphoneSetup);
        copyText(r, "offboardAddress", offboardAddress);
        copyText(r, "soundPath", soundPath);
        number(r, "radioCountry", radioCountry);
    });
}

void nuance_natp_HMI_call_HMI_FB_Exit(nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_* status)
{
    // The empty fill leaves a record without arguments; the caller's status is still read and a
    // null status pointer still noted.
    callFb(Fb::Exit, handle, status, [](CallRecord&) {});
}

void nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged(nuance_natp_HMI_handle handle, const char* isoCode,
                                                      nuance_natp_FB_Status_enum_* status)
{
    // A null isoCode is recorded through nullTexts and is not a violation.
    callFb(Fb::RecogLanguageChanged, handle, status,
           [&](CallRecord& r) { copyText(r, "isoCode", isoCode); });
}

void nuance_natp_HMI_call_HMI_FB_PromptLanguageChanged(nuance_natp_HMI_handle handle, const char* isoCode,
                                                       nuance_natp_FB_Status_enum_* status)
{
    // Uses the same key as the recognition language, so the two calls are told apart by the
    // function name in the record.
    callFb(Fb::PromptLanguageChanged, handle, status,
           [&](CallRecord& r) { copyText(r, "isoCode", isoCode); });
}

void nuance_natp_HMI_call_HMI_FB_Recog(
    nuance_natp_HMI_handle handle, nuance_natp_Dialog_Type_enum_ dialogType, int nluEnabled,
    const char* currentCity, char* const* dynamicVocabularyPaths, int dynamicVocabularyPathCount,
    const nuance_natp_Dyn_Vocab_Type_enum_* dynamicVocabularyTypes, int dynamicVocabularyTypeCount,
    const nuance_natp_File_Type_enum_* dynamicVocabularyFileTypes, int dynamicVocabularyFileTypeCount,
    const char* promptText, nuance_natp_Prompt_Type_enum_ promptType, int hybridEnabled,
    const nuance_natp_Intent_Group_enum_* intentGroups, int intentGroupCount, const char* gpsCoordinates,
    const nuance_natp_Media_Filter_ID_Type_enum_* mediaFilterIds, int mediaFilterIdCount,
    char* const* mediaFilterValues, int mediaFilterValueCount, const char* offboardUserId, int mode,
    int bargeInEnabled, const nuance_natp_Navi_Filter_ID_Type_enum_* naviFilterIds, int naviFilterIdCount,
    char* const* naviFilterValues, int naviFilterValueCount, nuance_natp_FB_Status_enum_* status)
{
    // Each array is checked against its own count only. Two paths with one type are recorded with
    // counts 2 and 1 and no violation, so a mismatch shows only to a reader who compares the
    // counts.
    callFb(Fb::Recog, handle, status, [&](CallRecord& r) {
        copyEnum(r, "dialogType", dialogType);
        number(r, "nluEnabled", nluEnabled);
        copyText(r, "currentCity", currentCity);
        // The macro takes the parameters themselves, not strings: array first, then its count,
        // since both spellings become keys.
        recordStrings(r, dynamicVocabularyPaths, dynamicVocabularyPathCount);
        recordNumbers(r, dynamicVocabularyTypes, dynamicVocabularyTypeCount);
        recordNumbers(r, dynamicVocabularyFileTypes, dynamicVocabularyFileTypeCount);
        copyText(r, "promptText", promptText);
        copyEnum(r, "promptType", promptType);
        number(r, "hybridEnabled", hybridEnabled);
        recordNumbers(r, intentGroups, intentGroupCount);
        copyText(r, "gpsCoordinates", gpsCoordinates);
        recordNumbers(r, mediaFilterIds, mediaFilterIdCount);
        recordStrings(r, mediaFilterValues, mediaFilterValueCount);
        copyText(r, "offboardUserId", offboardUserId);
        number(r, "mode", mode);
        number(r, "bargeInEnabled", bargeInEnabled);
        recordNumbers(r, naviFilterIds, naviFilterIdCount);
        recordStrings(r, naviFilterValues, naviFilterValueCount);
        // Null is a violation for this text, on top of the nullTexts entry copyText() has made.
        // The other texts of this call, such as currentCity or promptText, may be null without
        // one.
        if (!gpsCoordinates)
            r.violations.push_back("null gpsCoordinates");
    });
}

void nuance_natp_HMI_call_HMI_FB_DictationRecog(nuance_natp_HMI_handle handle, const char* isoCode,
                                                const char* promptText, nuance_natp_Prompt_Type_enum_ promptType,
                                                const char* offboardUserId, int mode, int bargeInEnabled,
                                                nuance_natp_FB_Status_enum_* status)
{
    // The arguments shared with Recog have the same keys, so both records can be read the same
    // way; isoCode is the one that Recog does not have.
    callFb(Fb::DictationRecog, handle, status, [&](CallRecord& r) {
        copyText(r, "isoCode", isoCode);
        copyText(r, "promptText", promptText);
        copyEnum(r, "promptType", promptType);
        copyText(r, "offboardUserId", offboardUserId);
        number(r, "mode", mode);
        number(r, "bargeInEnabled", bargeInEnabled);
    });
}

void nuance_natp_HMI_call_HMI_FB_DictationStop(nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::DictationStop, handle, status, [](CallRecord&) {});
}

void nuance_natp_HMI_call_HMI_FB_RecordAudio(nuance_natp_HMI_handle handle, const char* filePath,
                                             const char* promptText, nuance_natp_Prompt_Type_enum_ promptType,
                                             int bargeInEnabled, nuance_natp_FB_Status_enum_* status)
{
    // The path is recorded as text only; no file is opened or created at this level.
    callFb(Fb::RecordAudio, handle, status, [&](CallRecord& r) {
        copyText(r, "filePath", filePath);
        copyText(r, "promptText", promptText);
        copyEnum(r, "promptType", promptType);
        number(r, "bargeInEnabled", bargeInEnabled);
    });
}

void nuance_natp_HMI_call_HMI_FB_PromptPlay(nuance_natp_HMI_handle handle, const char* text,
                                            nuance_natp_Prompt_Type_enum_ type, nuance_natp_Prompt_Domain_enum_ domain,
                                            nuance_natp_FB_Status_enum_* status)
{
    // The keys follow this function's parameters, so the prompt is found under "text" and "type",
    // not under "promptText" and "promptType" as in the recognition calls.
    callFb(Fb::PromptPlay, handle, status, [&](CallRecord& r) {
        copyText(r, "text", text);
        copyEnum(r, "type", type);
        copyEnum(r, "domain", domain);
    });
}

void nuance_natp_HMI_call_HMI_FB_PromptPause(nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::PromptPause, handle, status, [](CallRecord&) {});
}

void nuance_natp_HMI_call_HMI_FB_PromptResume(nuance_natp_HMI_handle handle, int skipSentenceCount,
                                              nuance_natp_FB_Status_enum_* status)
{
    // The count is not range-checked, so a negative one reaches the record unchanged and without a
    // violation.
    callFb(Fb::PromptResume, handle, status, [&](CallRecord& r) { number(r, "skipSentenceCount", skipSentenceCount); });
}

void nuance_natp_HMI_call_HMI_FB_Abort(nuance_natp_HMI_handle handle, nuance_natp_FB_enum_ fb,
                                       nuance_natp_FB_Status_enum_* status)
{
    // Two different enumerations meet here: Fb::Abort selects the function block being called,
    // while the parameter fb is the client's argument and is only recorded and range-checked.
    callFb(Fb::Abort, handle, status, [&](CallRecord& r) { copyEnum(r, "fb", fb); });
}

void nuance_natp_HMI_call_HMI_FB_ADBChanged(nuance_natp_HMI_handle handle, const char* name, const char* filePath,
                                            nuance_natp_Update_Action_enum_ action,
                                            nuance_natp_FB_Status_enum_* status)
{
    // The action is the only argument that can add a violation here; a null name or path ends up
    // in nullTexts.
    callFb(Fb::ADBChanged, handle, status, [&](CallRecord& r) {
        copyText(r, "name", name);
        copyText(r, "filePath", filePath);
        copyEnum(r, "action", action);
    });
}

void nuance_natp_HMI_call_HMI_FB_MediaChanged(nuance_natp_HMI_handle handle, const char* name, const char* filePath,
                                              nuance_natp_Update_Action_enum_ action,
                                              nuance_natp_FB_Status_enum_* status)
{
    // Same three keys as ADBChanged, so only the function name separates the two records.
    callFb(Fb::MediaChanged, handle, status, [&](CallRecord& r) {
        copyText(r, "name", name);
        copyText(r, "filePath", filePath);
        copyEnum(r, "action", action);
    });
}

void nuance_natp_HMI_call_HMI_FB_StaticVocabChanged(nuance_natp_HMI_handle handle, char* const* paths, int pathCount,
                                                    const nuance_natp_Static_Vocab_Type_enum_* types, int typeCount,
                                                    const nuance_natp_Update_Action_enum_* actions, int actionCount,
                                                    nuance_natp_FB_Status_enum_* status)
{
    // The three lists keep the client's indexes, as null paths and out-of-range values hold their
    // places. Null arrays with count 0 give three empty lists and no violation.
    callFb(Fb::StaticVocabChanged, handle, status, [&](CallRecord& r) {
        recordStrings(r, paths, pathCount);
        recordNumbers(r, types, typeCount);
        recordNumbers(r, actions, actionCount);
    });
}

void nuance_natp_HMI_call_HMI_FB_NaviContextChanged(nuance_natp_HMI_handle handle, int filterMode, const char* cityId,
                                                    const char* provinceId, char* const* paths, int pathCount,
                                                    const nuance_natp_Nav_Data_Type_enum_* types, int typeCount,
                                                    const nuance_natp_File_Type_enum_* fileTypes, int fileTypeCount,
                                                    const nuance_natp_Update_Action_enum_* actions, int actionCount,
                                                    nuance_natp_FB_Status_enum_* status)
{
    // A refused array does not stop the others: with typeCount -1 the record holds that count, an
    // empty "types" list and the violation "negative count for types", and fileTypes and actions
    // are still copied.
    callFb(Fb::NaviContextChanged, handle, status, [&](CallRecord& r) {
        number(r, "filterMode", filterMode);
        copyText(r, "cityId", cityId);
        copyText(r, "provinceId", provinceId);
        recordStrings(r, paths, pathCount);
        recordNumbers(r, types, typeCount);
        recordNumbers(r, fileTypes, fileTypeCount);
        recordNumbers(r, actions, actionCount);
    });
}

void nuance_natp_HMI_call_HMI_FB_ServerVocabChanged(nuance_natp_HMI_handle handle, char* const* ids, int idCount,
                                                    char* const* checksums, int checksumCount,
                                                    nuance_natp_FB_Status_enum_* status)
{
    // A null checksum is recorded as an empty string plus a violation, so checksums[i] still
    // stands at the index the client gave it.
    callFb(Fb::ServerVocabChanged, handle, status, [&](CallRecord& r) {
        recordStrings(r, ids, idCount);
        recordStrings(r, checksums, checksumCount);
    });
}

void nuance_natp_HMI_call_HMI_FB_PersistenceWrite(nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_* status)
{
    // Like the other blocks without arguments, it still goes through callFb(), so the simulator
    // receives a request and a record for it too.
    callFb(Fb::PersistenceWrite, handle, status, [](CallRecord&) {});
}

} // extern "C"
