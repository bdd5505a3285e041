// Inner working of the simulated speech server; not part of the installed interface.
#ifndef NUANCESIMULATOR_P_H
#define NUANCESIMULATOR_P_H

#include "nuanceapi/nuancesimulator.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

// The handle's storage. Only the simulator touches it, under its mutex.
struct nuance_natp_HMI_client_ {
    using AnyHandler = void (*)();
    static constexpr int HandlerCount = 18;

    std::uint64_t id = 0;
    void* userData = nullptr;
    std::array<AnyHandler, HandlerCount> handlers{};
    bool connected = false;
    bool lost = false; // after a fatal error
    std::string address;
    std::string errorMessage;
};

namespace NuanceSim {

struct RealMode;
class RealEngine;
// Defined beside the real mode, whose state stays out of this header.
struct RealModeDeleter {
    void operator()(RealMode* mode) const;
};

using Clock = std::chrono::steady_clock;
using Handle = nuance_natp_HMI_client_*;

// How many function blocks the interface has: one entry of the call table each.
#define NUANCESIM_FB_ONE(Name) +1
constexpr std::size_t FbCount = 0 NUANCE_NATP_HMI_FUNCTION_BLOCKS(NUANCESIM_FB_ONE);
#undef NUANCESIM_FB_ONE

// The sentences of a prompt text as the server splits them: runs of text each ended by '.', '!'
// or '?' (kept with it), runs of nothing but blanks dropped; at least one (maybe empty).
std::vector<std::string> promptSentences(const std::string& text);
// A prompt's answers: PromptPlaying for each of its sentences, then its PromptResult.
std::deque<Answer> promptSteps(int sentenceCount, Answer result);
constexpr std::size_t fbIndex(Fb fb) { return static_cast<std::size_t>(fb); }
constexpr std::size_t callbackIndex(Callback callback) { return static_cast<std::size_t>(callback); }

// Everything one function block's entry point hands to the simulator.
struct FbRequest {
    Fb fb;
    Handle handle;
    nuance_natp_FB_Status_enum_* status;
};

class SimulatorPrivate {
public:
    static SimulatorPrivate& get();

    SimulatorPrivate();

    // --- entry points of the C interface ---
    Handle create();
    void setUserData(Handle handle, void* userData);
    void setHandler(Handle handle, Callback callback, nuance_natp_HMI_client_::AnyHandler handler);
    // record: the call's record, its address copied.
    int connect(Handle handle, const char* address, CallRecord record);
    int gdmStart(Handle handle, bool* option1, bool* option2, int startIndex);
    const char* errorMessage(Handle handle);
    void destroy(Handle handle);
    // Decides the status of a recorded call (its arguments copied into the record) and, when it
    // is OK, lets the server react; the record goes into the journal.
    void callFb(const FbRequest& request, CallRecord record);


    struct Script {
        nuance_natp_FB_Status_enum_ callStatus = nuance_natp_FB_STATUS_OK;
        Reply reply = Reply::Immediate;
        nuance_natp_FB_Status_enum_ resultStatus = nuance_natp_FB_STATUS_OK;
    };

    struct Activity {
        std::uint64_t id = 0;
        bool hasFb = false;
        Fb fb = Fb::Init;
        Handle handle = nullptr;
        std::deque<Answer> steps;
        Reply reply = Reply::Immediate;
        bool paused = false;
        Clock::time_point due;
        // Real mode: the engine still adds steps before the last one (the result it replaces).
        bool engineRunning = false;
        // An activity that an engine drives (a spoken prompt): only this many of its steps may be
        // delivered now; the engine opens the gate as what it reports happens. -1: no gate.
        int gate = -1;
    };

    // --- server side, all with the mutex held ---
    void restoreDefaults();
    static CallRecord beginRecord(const char* function, Handle handle);
    void finishRecord(CallRecord&& record);
    // Appends to the journal or the delivered callbacks, dropping the oldest entry past
    // Simulator::JournalLimit.
    template <typename Entry>
    static void keepLatest(std::deque<Entry>& entries, Entry&& entry)
    {
        entries.push_back(std::move(entry));
        if (entries.size() > Simulator::JournalLimit)
            entries.pop_front();
    }
    bool isLive(Handle handle) const { return live.count(handle) != 0; }
    Activity& addActivity(Handle handle, Reply reply, std::deque<Answer> steps);
    Activity& addFbActivity(Fb fb, Handle handle, std::deque<Answer> steps);
    void dropActivities(Handle handle);
    // Lets the server react to an accepted function block call: the handler of the block's entry
    // in the call table (nuancesimulator_entrypoints.cpp).
    void respond(Fb fb, Handle handle, const CallRecord& record);
    struct FbCall {
        Fb fb;
        Handle handle;
        const CallRecord& record;
        nuance_natp_FB_Status_enum_ resultStatus; // scripted status of the answer
        bool ok() const { return resultStatus == nuance_natp_FB_STATUS_OK; }
        // The block's result callback, with the scripted status.
        Answer result(Callback callback) const
        {
            Answer answer;
            answer.callback = callback;
            answer.status = resultStatus;
            return answer;
        }
    };
    Activity* findFbActivity(Handle handle, Fb fb);
    void answerInit(const FbCall& call);
    void answerExit(const FbCall& call);
    void answerRecogLanguage(const FbCall& call);
    void answerPromptLanguage(const FbCall& call);
    void answerRecognition(const FbCall& call);
    void answerDictationStop(const FbCall& call);
    void answerRecordAudio(const FbCall& call);
    void answerPromptPlay(const FbCall& call);
    // Real mode: speaks a text prompt (or plays an audio prompt) on a player thread of its own,
    // which opens the prompt's gate at each sentence's start and at its end.
    void startSpokenPrompt(const FbCall& call);
    void playPrompt(std::uint64_t activityId, std::vector<std::string> sentences, bool audioFile,
                    std::string language, std::string folder);
    // Without the mutex: whether the prompt's activity has ended (aborted, dropped, reset).
    bool promptGone(std::uint64_t activityId);
    // With the mutex held: the activity of that id, or null once it is gone (ended, aborted,
    // dropped by Exit or reset()).
    Activity* activityById(std::uint64_t id);
    // With the mutex held: a spoken prompt that cannot be played ends with FAILED at once; the
    // warning begins with the failing function's signature.
    void failPrompt(std::uint64_t activityId, const std::string& why, const char* function);
    // With the mutex held: the reason goes to stderr and lastEngineError.
    void engineWarning(const char* function, const std::string& message);
    // With the mutex held: tells the state listeners.
    void notify(StateChange change) const;
    void answerPromptPause(const FbCall& call);
    void answerPromptResume(const FbCall& call);
    void answerAbort(const FbCall& call);
    void answerPhonetization(const FbCall& call);
    void answerStaticVocab(const FbCall& call);
    void answerNaviContext(const FbCall& call);
    Answer languageLists(Callback callback) const;
    std::deque<Answer> recognitionSteps(Answer result, bool speech) const;
    void abortActivities(Handle handle, int kind, std::deque<Answer>& answers);
    // Real mode: the settings in nuancesimulator_real.cpp, the recognitions' jobs and their
    // activities in nuancesimulator_server.cpp.
    bool realMode() const { return engine == Engine::Real; }
    // Adds the recognition's activity and hands its job to the real engine.
    void startRealJob(const FbCall& call, Answer result);
    // The real engine, made on first use; its jobs report through the two calls below.
    RealEngine& realEngine();
    void cancelRealJob(std::uint64_t activityId);
    bool postEngineStep(std::uint64_t activityId, Answer step);
    void finishEngineJob(std::uint64_t activityId, Answer result);
    void noteVocabularyFile(const std::string& path, const std::string& kind, bool unload);
    void restoreRealDefaults();
    // Whether the recognizer has a model for the language (the real mode has US English only).
    bool recognizerModelFor(const std::string& iso) const;
    Activity* nextDeliverable();
    bool isIdle() const;
    void waitForHandlerEnd(std::unique_lock<std::mutex>& lock, Handle handle);
    bool onServerThread() const { return std::this_thread::get_id() == threadId; }

    void run();
    void deliver(nuance_natp_HMI_client_::AnyHandler handler, const Answer& answer, void* userData);

    mutable std::mutex mutex;
    mutable std::condition_variable changed; // journal, deliveries, handler ends
    std::condition_variable wake;            // the server thread
    std::thread thread;
    std::thread::id threadId;

    std::set<Handle> live;
    Handle current = nullptr;
    std::list<Activity> activities;
    std::uint64_t nextActivityId = 1;
    std::uint64_t nextSequence = 1;
    std::uint64_t nextHandleId = 1;
    bool inHandler = false;
    Handle handlerHandle = nullptr;

    std::deque<CallRecord> journal;
    std::deque<DeliveredCallback> deliveredCallbacks;
    std::vector<std::string> violations;

    std::array<Script, FbCount> scripts{};
    bool createFails = false;
    int connectResult = 1;
    Reply initStartReply = Reply::Immediate;
    std::string initStartText;
    Milliseconds delay{50};
    nuance_natp_Recog_Result_enum_ recognitionOutcome = nuance_natp_RECOG_RESULT_OK;
    std::string recognitionJson;
    nuance_natp_Recog_Result_enum_ dictationOutcome = nuance_natp_RECOG_RESULT_OK;
    std::string dictationJson;
    bool signalStates = true;
    AbortOrder abortOrder = AbortOrder::ConfirmationFirst;
    Engine engine = Engine::Scripted;
    std::string promptFolder; // "" for the default playback device
    std::vector<std::string> promptFiles;
    std::string lastEngineError;
    std::map<std::uint64_t, std::function<void(StateChange)>> stateListeners;
    std::uint64_t nextListenerId = 1;
    // Prompt files: the number the next one takes, taken and counted in one step.
    std::uint64_t nextPromptFile = 1;
    int runningPlayers = 0; // prompt player threads alive
    int busyPlayers = 0;    // of those, the ones not waiting for a resume or a held answer's release

    std::unique_ptr<RealMode, RealModeDeleter> real; // the real mode's state, made on first use

    std::vector<std::string> installedRecognizer;
    std::vector<std::string> installedPrompter;
    std::string serverRecognizer;
    std::string serverPrompter;
    std::vector<std::string> loadedNavFiles;
    std::vector<nuance_natp_Nav_Data_Type_enum_> loadedNavTypes;
    std::vector<nuance_natp_Static_Vocab_Type_enum_> loadedStatic;
};

} // namespace NuanceSim

#endif // NUANCESIMULATOR_P_H
