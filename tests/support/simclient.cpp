/*
 * Turns the C interface's callbacks into SimEvent records that a test can wait for and inspect.
 * Each handler gets its client back from the user pointer, copies its arguments and passes them to
 * record(), which filters, runs the hook, appends under m_mutex and wakes the waiters. Tests
 * address events by index: count() gives a position, waitFor() and since() start from one, and
 * takeEvents() makes the numbering begin at 0 again.
 */
#include "simclient.h"

#include <algorithm>

namespace {

// A null entry becomes an empty string, so the list keeps `count` elements and its positions match
// the array's.
std::vector<std::string> copyStrings(char* const* strings, int count)
{
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        list.emplace_back(strings[i] ? strings[i] : "");
    return list;
}

// Widens the values of any of the interface's enums to long long; a null array gives an empty list
// whatever the count.
template <typename E>
std::vector<long long> copyNumbers(const E* values, int count)
{
    return values ? std::vector<long long>(values, values + count) : std::vector<long long>();
}

// A std::string can't be built from a null pointer, so null becomes an empty text; an event
// doesn't tell the two apart.
std::string text(const char* value) { return value ? value : ""; }

} // namespace

SimClient::SimClient(std::set<std::string> recorded)
    : m_recorded(std::move(recorded))
{
    handle = nuance_natp_HMI_create();
    // The handlers get this address back as `user`, so the client must stay where it is while the
    // handle lives; the deleted copy operations keep it there.
    nuance_natp_HMI_set_user_data(handle, this);
    nuance_natp_HMI_set_signal_HMI_InitStart_handler(handle, [](char* languages, void* user) {
        self(user)->record({"InitStart", 0, 0, text(languages)});
    });
    nuance_natp_HMI_set_signal_HMI_InitResult_handler(
        handle,
        [](nuance_natp_FB_Status_enum_ status, char* const* recognizer, int recognizerCount, char* const* prompter,
           int prompterCount, char* const* files, int fileCount, const nuance_natp_Nav_Data_Type_enum_* navTypes,
           int navCount, const nuance_natp_Static_Vocab_Type_enum_* staticTypes, int staticCount,
           nuance_natp_Vocon_State_enum_ vocon, nuance_natp_Vocalizer_State_enum_ vocalizer, char* recognizerLanguage,
           char* prompterLanguage, void* user) {
            // Two engine states share `b`, the recognizer's in the tens: states 2 and 1 would give
            // 21.
            SimEvent e{"InitResult", status, vocon * 10 + vocalizer, text(recognizerLanguage) + "|" + text(prompterLanguage)};
            e.strings = copyStrings(recognizer, recognizerCount);
            // The prefixes keep three lists apart in one: recognizer entries stay bare, prompter
            // entries get "tts:" and files "file:".
            for (const std::string& s : copyStrings(prompter, prompterCount))
                e.strings.push_back("tts:" + s);
            for (const std::string& s : copyStrings(files, fileCount))
                e.strings.push_back("file:" + s);
            e.numbers = copyNumbers(navTypes, navCount);
            // Static vocabulary types are moved up by 100 to tell them from the navigation types
            // before them: a type 3 is kept as 103.
            for (long long t : copyNumbers(staticTypes, staticCount))
                e.numbers.push_back(100 + t);
            self(user)->record(e);
        });
    nuance_natp_HMI_set_signal_HMI_PromptPlaying_handler(handle, [](int count, int current, void* user) {
        self(user)->record({"PromptPlaying", count, current});
    });
    nuance_natp_HMI_set_signal_HMI_PromptResult_handler(
        handle, [](nuance_natp_FB_Status_enum_ status, nuance_natp_Prompt_Status_enum_ result, void* user) {
            self(user)->record({"PromptResult", status, result});
        });
    nuance_natp_HMI_set_signal_HMI_RecogResult_handler(
        handle, [](nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result, char* json, void* user) {
            self(user)->record({"RecogResult", status, result, text(json)});
        });
    nuance_natp_HMI_set_signal_HMI_DictationResult_handler(
        handle, [](nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result, char* json, void* user) {
            self(user)->record({"DictationResult", status, result, text(json)});
        });
    nuance_natp_HMI_set_signal_HMI_StateSet_handler(handle, [](nuance_natp_Signal_State_enum_ state, void* user) {
        self(user)->record({"StateSet", state});
    });
    nuance_natp_HMI_set_signal_HMI_PromptLanguageResult_handler(
        handle, [](nuance_natp_FB_Status_enum_ status, nuance_natp_Vocalizer_State_enum_ state, void* user) {
            self(user)->record({"PromptLanguageResult", status, state});
        });
    // The lists of this answer are not kept; the event holds only the status and the engine state.
    nuance_natp_HMI_set_signal_HMI_RecogLanguageResult_handler(
        handle,
        [](nuance_natp_FB_Status_enum_ status, char* const*, int, char* const*, int, char* const*, int,
           const nuance_natp_Nav_Data_Type_enum_*, int, const nuance_natp_Static_Vocab_Type_enum_*, int,
           nuance_natp_Vocon_State_enum_ vocon, void* user) { self(user)->record({"RecogLanguageResult", status, vocon}); });
    nuance_natp_HMI_set_signal_HMI_AbortResult_handler(handle, [](nuance_natp_FB_Status_enum_ status, void* user) {
        self(user)->record({"AbortResult", status});
    });
    nuance_natp_HMI_set_signal_HMI_StaticVocabResult_handler(
        handle, [](nuance_natp_FB_Status_enum_ status, const nuance_natp_Static_Vocab_Type_enum_* types, int typeCount,
                   const nuance_natp_Update_Action_enum_* actions, int actionCount, void* user) {
            SimEvent e{"StaticVocabResult", status};
            e.numbers = copyNumbers(types, typeCount);
            // The actions follow the types, moved up by 100: types 1 and 2 with action 1 give 1,
            // 2, 101.
            for (long long action : copyNumbers(actions, actionCount))
                e.numbers.push_back(100 + action);
            self(user)->record(e);
        });
    nuance_natp_HMI_set_signal_HMI_NaviContextResult_handler(
        handle, [](nuance_natp_FB_Status_enum_ status, char* const* files, int fileCount,
                   const nuance_natp_Nav_Data_Type_enum_* types, int typeCount, void* user) {
            SimEvent e{"NaviContextResult", status};
            e.strings = copyStrings(files, fileCount);
            e.numbers = copyNumbers(types, typeCount);
            self(user)->record(e);
        });
    // This handler is given no text, so the message is fetched from the handle while the handler
    // runs.
    nuance_natp_HMI_set_fatal_error_handler(handle, [](void* user) {
        SimClient* client = self(user);
        client->record({"FatalError", 0, 0, text(nuance_natp_HMI_get_error_message(client->handle))});
    });
    nuance_natp_HMI_set_signal_HMI_ADBResult_handler(
        handle, [](nuance_natp_FB_Status_enum_ status, char* file, nuance_natp_Update_Action_enum_ action, void* user) {
            self(user)->record({"ADBResult", status, action, text(file)});
        });
    nuance_natp_HMI_set_signal_HMI_MediaResult_handler(
        handle, [](nuance_natp_FB_Status_enum_ status, char* file, nuance_natp_Update_Action_enum_ action, void* user) {
            self(user)->record({"MediaResult", status, action, text(file)});
        });
    // Here the file comes before the status, the reverse of the ADB and media handlers; the event
    // still has the status in `a`.
    nuance_natp_HMI_set_signal_HMI_RecordAudioResult_handler(handle, [](char* file, nuance_natp_FB_Status_enum_ status,
                                                                        void* user) {
        self(user)->record({"RecordAudioResult", status, 0, text(file)});
    });
    nuance_natp_HMI_set_signal_HMI_SoundLevel_handler(handle, [](int level, void* user) {
        self(user)->record({"SoundLevel", level});
    });
    nuance_natp_HMI_set_signal_HMI_ForceUpload_handler(handle, [](char* const* ids, int count, void* user) {
        SimEvent e{"ForceUpload"};
        e.strings = copyStrings(ids, count);
        self(user)->record(e);
    });
}

// The destructor's body runs before the members go, so the mutex, the events and the hook still
// exist while the handle is destroyed.
SimClient::~SimClient() { nuance_natp_HMI_destroy(handle); }

void SimClient::connect(const char* device) { nuance_natp_HMI_connect(handle, device); }

nuance_natp_FB_Status_enum_ SimClient::exit()
{
    // Starts as failed, so a call that leaves the status unwritten counts as a failure; play(),
    // abort() and recognize() do the same.
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_Exit(handle, &status);
    return status;
}

nuance_natp_FB_Status_enum_ SimClient::play(const std::string& text, nuance_natp_Prompt_Type_enum_ type)
{
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_PromptPlay(handle, text.c_str(), type, nuance_natp_PROMPT_DOMAIN_DEFAULT, &status);
    return status;
}

nuance_natp_FB_Status_enum_ SimClient::abort(nuance_natp_FB_enum_ fb)
{
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_Abort(handle, fb, &status);
    return status;
}

nuance_natp_FB_Status_enum_ SimClient::recognize(const std::vector<long long>& groups,
                                                 nuance_natp_Dialog_Type_enum_ dialogType, bool bargeIn)
{
    std::vector<nuance_natp_Intent_Group_enum_> list;
    for (long long group : groups)
        list.push_back(nuance_natp_Intent_Group_enum_(group));
    std::vector<char*> paths;
    // The interface wants writable char pointers. The loop takes each path by reference, since a
    // pointer into a copy would dangle after its turn.
    for (std::string& path : m_dynamicPaths)
        paths.push_back(&path[0]);
    // One file type per vocabulary: entry i of the paths, the types and the file types describes
    // the same file.
    const std::vector<nuance_natp_File_Type_enum_> fileTypes(m_dynamicTypes.size(), nuance_natp_FILE_TYPE_ECO);
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_Recog(handle, dialogType, 1, "", paths.data(), int(paths.size()), m_dynamicTypes.data(),
                                      int(m_dynamicTypes.size()), fileTypes.data(), int(fileTypes.size()), "",
                                      nuance_natp_PROMPT_TYPE_TEXT, 0, list.data(), int(list.size()), "", nullptr, 0,
                                      nullptr, 0, "", 1, bargeIn ? 1 : 0, nullptr, 0, nullptr, 0, &status);
    return status;
}

void SimClient::addDynamic(const std::string& path, nuance_natp_Dyn_Vocab_Type_enum_ type)
{
    // Path and type are added together to keep their indexes equal. Nothing removes them, so each
    // later recognize() passes them all again.
    m_dynamicPaths.push_back(path);
    m_dynamicTypes.push_back(type);
}

void SimClient::record(SimEvent event)
{
    // An event left out here doesn't reach the hook, takes no index and wakes no waiter.
    if (!m_recorded.empty() && !m_recorded.count(event.name))
        return;
    // record() runs inside the handler, so this is the thread the answer came on.
    event.thread = std::this_thread::get_id();
    // Runs before the lock is taken, so a hook may call count(), since() or takeEvents() without
    // blocking on m_mutex; the event itself is not in the list yet.
    if (hook)
        hook(event);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(std::move(event));
    // Wakes every waiter, as each may be looking for a different name.
    m_changed.notify_all();
}

std::vector<SimEvent> SimClient::takeEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<SimEvent> taken;
    // Indexes obtained before this no longer fit: the next event recorded gets index 0.
    taken.swap(m_events);
    return taken;
}

std::vector<SimEvent> SimClient::since(std::size_t from)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A start past the end is cut to the end and gives an empty list: with 3 events, `from` = 5
    // becomes 3.
    return std::vector<SimEvent>(m_events.begin() + long(std::min(from, m_events.size())), m_events.end());
}

std::size_t SimClient::count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.size();
}

int SimClient::waitFor(const std::string& name, std::size_t from, std::chrono::milliseconds patience)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    int found = -1;
    // The condition is checked before the first sleep, so an event already recorded is found at
    // once. Each wake-up scans again from `from`; on a timeout `found` is still -1.
    m_changed.wait_for(lock, patience, [&] {
        for (std::size_t i = from; i < m_events.size(); ++i) {
            if (m_events[i].name == name) {
                found = int(i);
                return true;
            }
        }
        return false;
    });
    return found;
}

// Steps from one StateSet event to the next. With other states at 4 and 7 and the wanted one at 9,
// a start at 4 searches from 4, 5 and 8 and returns 9. Each step has waitFor()'s full patience, so
// the total wait can be longer.
int SimClient::waitForState(long long state, std::size_t from)
{
    for (std::size_t at = from;;) {
        const int found = waitFor("StateSet", at);
        // The lock is released between waitFor() and since(), so no takeEvents() may come between
        // them: front() needs the event to be there still.
        if (found < 0 || since(std::size_t(found)).front().a == state)
            return found;
        at = std::size_t(found) + 1;
    }
}
