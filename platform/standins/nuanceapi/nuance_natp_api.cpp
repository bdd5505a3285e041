// The C interface: every entry point records its call, its arguments copied, and hands the record
// to the simulated server.
#include "nuanceapi/nuance_natp_api.h"
#include "nuanceapi/private/nuancesimulator_p.h"

using NuanceSim::Callback;
using NuanceSim::CallRecord;
using NuanceSim::Fb;
using NuanceSim::FbRequest;
using NuanceSim::SimulatorPrivate;

namespace {

SimulatorPrivate& sim() { return SimulatorPrivate::get(); }

void number(CallRecord& record, const char* name, long long value) { record.numbers[name] = value; }

// Arrays are recorded under their parameter names, their counts under the count's name.
#define recordStrings(record, array, count) SimulatorPrivate::copyStrings(record, #array, #count, array, count)
#define recordNumbers(record, array, count) SimulatorPrivate::copyNumbers(record, #array, #count, array, count)

// A function block's call: its record (the caller, the status it left, then the arguments that
// fill copies in) is made here, whole, and handed to the server, which decides the status and
// answers.
template <typename Fill>
void callFb(Fb fb, nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_* status, Fill&& fill)
{
    CallRecord record = SimulatorPrivate::beginRecord(NuanceSim::functionName(fb).c_str(), handle);
    if (status) {
        record.hasStatus = true;
        // Whatever the caller left there (often nothing set: any int), not loaded as the enum.
        record.statusOnEntry = static_cast<int>(SimulatorPrivate::enumValue(*status));
    } else {
        record.violations.push_back("null status pointer");
    }
    fill(record);
    sim().callFb(FbRequest{fb, handle, status}, std::move(record));
}

} // namespace

extern "C" {

nuance_natp_HMI_handle nuance_natp_HMI_create(void) { return sim().create(); }

void nuance_natp_HMI_set_user_data(nuance_natp_HMI_handle handle, void* userData)
{
    sim().setUserData(handle, userData);
}

int nuance_natp_HMI_connect(nuance_natp_HMI_handle handle, const char* address)
{
    return sim().connect(handle, address);
}

int nuance_natp_HMI_gdm_start(nuance_natp_HMI_handle handle, bool* option1, bool* option2, int startIndex)
{
    return sim().gdmStart(handle, option1, option2, startIndex);
}

const char* nuance_natp_HMI_get_error_message(nuance_natp_HMI_handle handle)
{
    return sim().errorMessage(handle);
}

void nuance_natp_HMI_destroy(nuance_natp_HMI_handle handle) { sim().destroy(handle); }

#define NUANCE_NATP_HANDLER_SETTER(Name)                                                                    \
    void nuance_natp_HMI_set_signal_HMI_##Name##_handler(nuance_natp_HMI_handle handle,                    \
                                                         nuance_natp_HMI_##Name##_handler handler)         \
    {                                                                                                       \
        sim().setHandler(handle, Callback::Name,                                                            \
                         reinterpret_cast<nuance_natp_HMI_client_::AnyHandler>(handler));                   \
    }

NUANCE_NATP_HMI_SIGNALS(NUANCE_NATP_HANDLER_SETTER)

#undef NUANCE_NATP_HANDLER_SETTER

void nuance_natp_HMI_set_fatal_error_handler(nuance_natp_HMI_handle handle,
                                             nuance_natp_HMI_fatal_error_handler handler)
{
    sim().setHandler(handle, Callback::FatalError, reinterpret_cast<nuance_natp_HMI_client_::AnyHandler>(handler));
}

void nuance_natp_HMI_call_HMI_FB_Init(nuance_natp_HMI_handle handle, int mode,
                                      nuance_natp_Microphone_Setup_enum_ microphoneSetup,
                                      const char* offboardAddress, const char* soundPath, int radioCountry,
                                      nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::Init, handle, status, [&](CallRecord& r) {
        number(r, "mode", mode);
        SimulatorPrivate::copyEnum(r, "microphoneSetup", microphoneSetup);
        SimulatorPrivate::copyText(r, "offboardAddress", offboardAddress);
        SimulatorPrivate::copyText(r, "soundPath", soundPath);
        number(r, "radioCountry", radioCountry);
    });
}

void nuance_natp_HMI_call_HMI_FB_Exit(nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::Exit, handle, status, [](CallRecord&) {});
}

void nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged(nuance_natp_HMI_handle handle, const char* isoCode,
                                                      nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::RecogLanguageChanged, handle, status,
           [&](CallRecord& r) { SimulatorPrivate::copyText(r, "isoCode", isoCode); });
}

void nuance_natp_HMI_call_HMI_FB_PromptLanguageChanged(nuance_natp_HMI_handle handle, const char* isoCode,
                                                       nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::PromptLanguageChanged, handle, status,
           [&](CallRecord& r) { SimulatorPrivate::copyText(r, "isoCode", isoCode); });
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
    callFb(Fb::Recog, handle, status, [&](CallRecord& r) {
        SimulatorPrivate::copyEnum(r, "dialogType", dialogType);
        number(r, "nluEnabled", nluEnabled);
        SimulatorPrivate::copyText(r, "currentCity", currentCity);
        recordStrings(r, dynamicVocabularyPaths, dynamicVocabularyPathCount);
        recordNumbers(r, dynamicVocabularyTypes, dynamicVocabularyTypeCount);
        recordNumbers(r, dynamicVocabularyFileTypes, dynamicVocabularyFileTypeCount);
        SimulatorPrivate::copyText(r, "promptText", promptText);
        SimulatorPrivate::copyEnum(r, "promptType", promptType);
        number(r, "hybridEnabled", hybridEnabled);
        recordNumbers(r, intentGroups, intentGroupCount);
        SimulatorPrivate::copyText(r, "gpsCoordinates", gpsCoordinates);
        recordNumbers(r, mediaFilterIds, mediaFilterIdCount);
        recordStrings(r, mediaFilterValues, mediaFilterValueCount);
        SimulatorPrivate::copyText(r, "offboardUserId", offboardUserId);
        number(r, "mode", mode);
        number(r, "bargeInEnabled", bargeInEnabled);
        recordNumbers(r, naviFilterIds, naviFilterIdCount);
        recordStrings(r, naviFilterValues, naviFilterValueCount);
        if (!gpsCoordinates)
            r.violations.push_back("null gpsCoordinates");
    });
}

void nuance_natp_HMI_call_HMI_FB_DictationRecog(nuance_natp_HMI_handle handle, const char* isoCode,
                                                const char* promptText, nuance_natp_Prompt_Type_enum_ promptType,
                                                const char* offboardUserId, int mode, int bargeInEnabled,
                                                nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::DictationRecog, handle, status, [&](CallRecord& r) {
        SimulatorPrivate::copyText(r, "isoCode", isoCode);
        SimulatorPrivate::copyText(r, "promptText", promptText);
        SimulatorPrivate::copyEnum(r, "promptType", promptType);
        SimulatorPrivate::copyText(r, "offboardUserId", offboardUserId);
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
    callFb(Fb::RecordAudio, handle, status, [&](CallRecord& r) {
        SimulatorPrivate::copyText(r, "filePath", filePath);
        SimulatorPrivate::copyText(r, "promptText", promptText);
        SimulatorPrivate::copyEnum(r, "promptType", promptType);
        number(r, "bargeInEnabled", bargeInEnabled);
    });
}

void nuance_natp_HMI_call_HMI_FB_PromptPlay(nuance_natp_HMI_handle handle, const char* text,
                                            nuance_natp_Prompt_Type_enum_ type, nuance_natp_Prompt_Domain_enum_ domain,
                                            nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::PromptPlay, handle, status, [&](CallRecord& r) {
        SimulatorPrivate::copyText(r, "text", text);
        SimulatorPrivate::copyEnum(r, "type", type);
        SimulatorPrivate::copyEnum(r, "domain", domain);
    });
}

void nuance_natp_HMI_call_HMI_FB_PromptPause(nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::PromptPause, handle, status, [](CallRecord&) {});
}

void nuance_natp_HMI_call_HMI_FB_PromptResume(nuance_natp_HMI_handle handle, int skipSentenceCount,
                                              nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::PromptResume, handle, status, [&](CallRecord& r) { number(r, "skipSentenceCount", skipSentenceCount); });
}

void nuance_natp_HMI_call_HMI_FB_Abort(nuance_natp_HMI_handle handle, nuance_natp_FB_enum_ fb,
                                       nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::Abort, handle, status, [&](CallRecord& r) { SimulatorPrivate::copyEnum(r, "fb", fb); });
}

void nuance_natp_HMI_call_HMI_FB_ADBChanged(nuance_natp_HMI_handle handle, const char* name, const char* filePath,
                                            nuance_natp_Update_Action_enum_ action,
                                            nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::ADBChanged, handle, status, [&](CallRecord& r) {
        SimulatorPrivate::copyText(r, "name", name);
        SimulatorPrivate::copyText(r, "filePath", filePath);
        SimulatorPrivate::copyEnum(r, "action", action);
    });
}

void nuance_natp_HMI_call_HMI_FB_MediaChanged(nuance_natp_HMI_handle handle, const char* name, const char* filePath,
                                              nuance_natp_Update_Action_enum_ action,
                                              nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::MediaChanged, handle, status, [&](CallRecord& r) {
        SimulatorPrivate::copyText(r, "name", name);
        SimulatorPrivate::copyText(r, "filePath", filePath);
        SimulatorPrivate::copyEnum(r, "action", action);
    });
}

void nuance_natp_HMI_call_HMI_FB_StaticVocabChanged(nuance_natp_HMI_handle handle, char* const* paths, int pathCount,
                                                    const nuance_natp_Static_Vocab_Type_enum_* types, int typeCount,
                                                    const nuance_natp_Update_Action_enum_* actions, int actionCount,
                                                    nuance_natp_FB_Status_enum_* status)
{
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
    callFb(Fb::NaviContextChanged, handle, status, [&](CallRecord& r) {
        number(r, "filterMode", filterMode);
        SimulatorPrivate::copyText(r, "cityId", cityId);
        SimulatorPrivate::copyText(r, "provinceId", provinceId);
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
    callFb(Fb::ServerVocabChanged, handle, status, [&](CallRecord& r) {
        recordStrings(r, ids, idCount);
        recordStrings(r, checksums, checksumCount);
    });
}

void nuance_natp_HMI_call_HMI_FB_PersistenceWrite(nuance_natp_HMI_handle handle, nuance_natp_FB_Status_enum_* status)
{
    callFb(Fb::PersistenceWrite, handle, status, [](CallRecord&) {});
}

} // extern "C"
