#pragma once
// A client of the simulated speech server's C interface, for the stand-in's suites: it records
// the answers it is asked to (every kind by default) in the order they came, with the thread each
// came on, lets a test wait for one, and runs a test's hook inside each recorded handler.
#include "nuanceapi/nuance_natp_api.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// One handler call as the client saw it, copied while the handler ran.
struct SimEvent {
    SimEvent(std::string name = {}, long long a = 0, long long b = 0, std::string text = {})
        : name(std::move(name)), a(a), b(b), text(std::move(text))
    {
    }

    std::string name;  // the handler: "RecogResult", "PromptPlaying", "StateSet", ...
    long long a = 0;   // its first value: the status, a state, a count or a level
    long long b = 0;   // its second: the result, the action, the current sentence, the engine state
    std::string text;  // its text: the JSON answer, a file, "<recognizer>|<prompter>" languages
    std::vector<std::string> strings; // its lists of names and files
    std::vector<long long> numbers;   // its lists of types and actions
    std::thread::id thread;
};

class SimClient {
public:
    // Records the handlers named in `recorded`, every one when it is empty; not yet connected.
    explicit SimClient(std::set<std::string> recorded = {});
    ~SimClient();
    SimClient(const SimClient&) = delete;
    SimClient& operator=(const SimClient&) = delete;

    void connect(const char* device = "/dev/scp_natp");
    nuance_natp_FB_Status_enum_ exit();
    nuance_natp_FB_Status_enum_ play(const std::string& text,
                                     nuance_natp_Prompt_Type_enum_ type = nuance_natp_PROMPT_TYPE_TEXT);
    nuance_natp_FB_Status_enum_ abort(nuance_natp_FB_enum_ fb);
    // A recognition of those intent groups, with the dynamic vocabularies added so far.
    nuance_natp_FB_Status_enum_ recognize(const std::vector<long long>& groups,
                                          nuance_natp_Dialog_Type_enum_ dialogType = nuance_natp_DIALOG_TYPE_COMMAND,
                                          bool bargeIn = true);
    // A dynamic vocabulary (an ECO file) for the recognitions that follow.
    void addDynamic(const std::string& path, nuance_natp_Dyn_Vocab_Type_enum_ type);

    // The events recorded so far, which are then forgotten.
    std::vector<SimEvent> takeEvents();
    // The events from index `from` on, and how many were recorded, forgetting none.
    std::vector<SimEvent> since(std::size_t from);
    std::size_t count();
    // Waits for the next event of that name at index `from` or later: its index, or -1.
    int waitFor(const std::string& name, std::size_t from = 0,
                std::chrono::milliseconds patience = std::chrono::milliseconds(120000));
    // The first StateSet event at or after `from` that announces `state`; -1 if none comes.
    int waitForState(long long state, std::size_t from);

    nuance_natp_HMI_handle handle = nullptr;
    // Runs inside each recorded handler, before the event is kept.
    std::function<void(const SimEvent&)> hook;

private:
    static SimClient* self(void* user) { return static_cast<SimClient*>(user); }
    void record(SimEvent event);

    std::set<std::string> m_recorded;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SimEvent> m_events;
    std::vector<std::string> m_dynamicPaths;
    std::vector<nuance_natp_Dyn_Vocab_Type_enum_> m_dynamicTypes;
};
