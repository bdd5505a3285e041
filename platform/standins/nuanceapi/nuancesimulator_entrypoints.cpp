#include "nuanceapi/private/nuancesimulator_p.h"

#include <iterator>

// What the C entry points do with the simulator, on the caller's thread: the handle's calls, and
// each function block's call through its entry of the call table, which answers it.

namespace NuanceSim {

// ---- simulator: the C entry points -------------------------------------------------------------

Handle SimulatorPrivate::create()
{
    std::lock_guard<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_create", nullptr);
    Handle handle = nullptr;
    if (!createFails) {
        handle = new nuance_natp_HMI_client_;
        handle->id = nextHandleId++;
        live.insert(handle);
    }
    record.handle = handle;
    record.result = handle ? 1 : 0;
    finishRecord(std::move(record));
    return handle;
}

void SimulatorPrivate::setUserData(Handle handle, void* userData)
{
    std::lock_guard<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_set_user_data", handle);
    record.numbers["userData"] = static_cast<long long>(reinterpret_cast<std::uintptr_t>(userData));
    if (!isLive(handle))
        record.violations.push_back("invalid handle");
    else
        handle->userData = userData;
    finishRecord(std::move(record));
}

void SimulatorPrivate::setHandler(Handle handle, Callback callback, nuance_natp_HMI_client_::AnyHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string function = callback == Callback::FatalError
        ? std::string("nuance_natp_HMI_set_fatal_error_handler")
        : "nuance_natp_HMI_set_signal_HMI_" + callbackName(callback) + "_handler";
    CallRecord record = beginRecord(function.c_str(), handle);
    record.numbers["handler"] = static_cast<long long>(reinterpret_cast<std::uintptr_t>(handler));
    if (!isLive(handle))
        record.violations.push_back("invalid handle");
    else
        handle->handlers[callbackIndex(callback)] = handler;
    finishRecord(std::move(record));
}

int SimulatorPrivate::connect(Handle handle, const char* address, CallRecord record)
{
    std::lock_guard<std::mutex> lock(mutex);
    int result = 0;
    if (!isLive(handle)) {
        record.violations.push_back("invalid handle");
    } else {
        result = connectResult;
        if (result != 0) {
            handle->connected = true;
            handle->lost = false;
            handle->address = address ? address : "";
            current = handle;
            addActivity(handle, initStartReply, {Answer::initStart(initStartText)});
        }
    }
    record.result = result;
    finishRecord(std::move(record));
    return result;
}

int SimulatorPrivate::gdmStart(Handle handle, bool* option1, bool* option2, int startIndex)
{
    std::lock_guard<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_gdm_start", handle);
    // A C client's flag may hold any byte: read as one, not loaded as a bool.
    const auto flag = [](const bool* option) -> long long {
        if (!option)
            return -1;
        unsigned char byte = 0;
        std::memcpy(&byte, option, 1);
        return byte != 0 ? 1 : 0;
    };
    record.numbers["option1"] = flag(option1);
    record.numbers["option2"] = flag(option2);
    record.numbers["startIndex"] = startIndex;
    int result = 0;
    if (!isLive(handle))
        record.violations.push_back("invalid handle");
    else
        result = handle->connected && !handle->lost ? 1 : 0;
    record.result = result;
    finishRecord(std::move(record));
    return result;
}

const char* SimulatorPrivate::errorMessage(Handle handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_get_error_message", handle);
    const char* message = "";
    if (!isLive(handle))
        record.violations.push_back("invalid handle");
    else
        message = handle->errorMessage.c_str();
    record.texts["message"] = message;
    finishRecord(std::move(record));
    return message;
}

void SimulatorPrivate::destroy(Handle handle)
{
    std::unique_lock<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_destroy", handle);
    const bool valid = isLive(handle);
    if (!valid) {
        record.violations.push_back("invalid handle");
    } else {
        live.erase(handle);
        dropActivities(handle);
        if (current == handle)
            current = nullptr;
    }
    finishRecord(std::move(record));
    if (!valid)
        return;
    // A handler of this handle may be running right now; its user data must stay usable until
    // it returns. From inside that handler there is nothing to wait for.
    if (!onServerThread())
        waitForHandlerEnd(lock, handle);
    delete handle;
}

void SimulatorPrivate::callFb(const FbRequest& request, CallRecord record)
{
    std::lock_guard<std::mutex> lock(mutex);
    nuance_natp_FB_Status_enum_ status;
    if (!request.handle) {
        record.violations.push_back("null handle");
        status = nuance_natp_FB_STATUS_INVALID;
    } else if (!isLive(request.handle)) {
        record.violations.push_back("invalid handle");
        status = nuance_natp_FB_STATUS_INVALID;
    } else if (!record.violations.empty()) {
        status = nuance_natp_FB_STATUS_INVALID;
    } else if (!request.handle->connected || request.handle->lost) {
        status = nuance_natp_FB_STATUS_FAILED;
    } else {
        status = scripts[fbIndex(request.fb)].callStatus;
    }
    if (status == nuance_natp_FB_STATUS_OK)
        respond(request.fb, request.handle, record);
    if (request.status)
        *request.status = status;
    record.status = status;
    finishRecord(std::move(record));
}

// ---- the call table ----------------------------------------------------------------------------

// One entry per function block of the interface, holding what the server does with an accepted
// call of it (its handler) and whether an abort reaches its activity. The entry point of the C
// interface records the call's arguments (nuance_natp_api.cpp); the status the call gets, the
// answer's scripted status and reply are every block's alike (Simulator::setFbScript). A new
// function block is its declaration in nuance_natp_api.h (with its name in
// NUANCE_NATP_HMI_FUNCTION_BLOCKS), its entry point in nuance_natp_api.cpp and its entry here.
namespace {

using FbCall = SimulatorPrivate::FbCall;

struct FbEntry {
    Fb fb;
    // The kind (nuance_natp_FB_enum_) by which an abort names the block's activities; 0 for a
    // block whose activity no abort ends.
    int abortKind;
    void (*answer)(SimulatorPrivate& server, const FbCall& call);
};

// An entry's handler that is a member of the server.
template <void (SimulatorPrivate::*member)(const FbCall&)>
void by(SimulatorPrivate& server, const FbCall& call)
{
    (server.*member)(call);
}

// Accepted, answered through the status only.
void nothing(SimulatorPrivate&, const FbCall&) {}

constexpr FbEntry calls[] = {
    {Fb::Init, 0, by<&SimulatorPrivate::answerInit>},
    {Fb::Exit, 0, by<&SimulatorPrivate::answerExit>},
    {Fb::RecogLanguageChanged, 0, by<&SimulatorPrivate::answerRecogLanguage>},
    {Fb::PromptLanguageChanged, 0, by<&SimulatorPrivate::answerPromptLanguage>},
    {Fb::Recog, nuance_natp_FB_RECOG, by<&SimulatorPrivate::answerRecognition>},
    {Fb::DictationRecog, nuance_natp_FB_DICTATION_RECOG, by<&SimulatorPrivate::answerRecognition>},
    {Fb::DictationStop, 0, by<&SimulatorPrivate::answerDictationStop>},
    {Fb::RecordAudio, nuance_natp_FB_RECORD_AUDIO, by<&SimulatorPrivate::answerRecordAudio>},
    {Fb::PromptPlay, nuance_natp_FB_PROMPT_PLAY, by<&SimulatorPrivate::answerPromptPlay>},
    {Fb::PromptPause, 0, by<&SimulatorPrivate::answerPromptPause>},
    {Fb::PromptResume, 0, by<&SimulatorPrivate::answerPromptResume>},
    {Fb::Abort, 0, by<&SimulatorPrivate::answerAbort>},
    {Fb::ADBChanged, nuance_natp_FB_ADB_CHANGED, by<&SimulatorPrivate::answerPhonetization>},
    {Fb::MediaChanged, nuance_natp_FB_MEDIA_CHANGED, by<&SimulatorPrivate::answerPhonetization>},
    {Fb::StaticVocabChanged, nuance_natp_FB_STATIC_VOCAB_CHANGED, by<&SimulatorPrivate::answerStaticVocab>},
    {Fb::NaviContextChanged, nuance_natp_FB_NAVI_CONTEXT_CHANGED, by<&SimulatorPrivate::answerNaviContext>},
    {Fb::ServerVocabChanged, 0, nothing},
    {Fb::PersistenceWrite, 0, nothing},
};

// Every function block has exactly one entry, at its own place, with a handler: a block added to
// the interface without its entry (or an entry twice) does not compile.
constexpr bool oneEntryEach()
{
    if (std::size(calls) != FbCount)
        return false;
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        if (fbIndex(calls[i].fb) != i || calls[i].answer == nullptr)
            return false;
    }
    return true;
}
static_assert(oneEntryEach(), "one entry of the call table per function block, in the order of Fb");

const FbEntry& entryOf(Fb fb) { return calls[fbIndex(fb)]; }

int sentenceCount(const std::string& text) { return static_cast<int>(promptSentences(text).size()); }

} // namespace

void SimulatorPrivate::respond(Fb fb, Handle handle, const CallRecord& record)
{
    const FbCall call{fb, handle, record, scripts[fbIndex(fb)].resultStatus};
    entryOf(fb).answer(*this, call);
}

std::deque<Answer> SimulatorPrivate::recognitionSteps(Answer result, bool speech) const
{
    std::deque<Answer> steps;
    if (signalStates) {
        steps.push_back(Answer::stateSet(nuance_natp_SIGNAL_STATE_RECOG_START));
        if (speech)
            steps.push_back(Answer::stateSet(nuance_natp_SIGNAL_STATE_SPEECH_DETECTED));
        steps.push_back(Answer::stateSet(nuance_natp_SIGNAL_STATE_RECOG_END));
    }
    steps.push_back(std::move(result));
    return steps;
}

void SimulatorPrivate::abortActivities(Handle handle, int kind, std::deque<Answer>& answers)
{
    for (auto it = activities.begin(); it != activities.end();) {
        const int activityKind = it->hasFb ? entryOf(it->fb).abortKind : 0;
        if (it->handle != handle || activityKind == 0 || it->steps.empty()
            || (kind != nuance_natp_FB_ALL && kind != activityKind)) {
            ++it;
            continue;
        }
        if (it->engineRunning)
            cancelRealJob(it->id);
        Answer aborted = it->steps.back();
        aborted.status = nuance_natp_FB_STATUS_ABORTED;
        aborted.recogResult = nuance_natp_RECOG_RESULT_ABORTED;
        aborted.promptStatus = nuance_natp_PROMPT_RESULT_ABORTED;
        if (aborted.callback == Callback::RecogResult || aborted.callback == Callback::DictationResult)
            aborted.text.clear();
        answers.push_back(std::move(aborted));
        it = activities.erase(it);
    }
}

void SimulatorPrivate::answerExit(const FbCall& call)
{
    call.handle->connected = false;
    dropActivities(call.handle);
    if (current == call.handle)
        current = nullptr;
}

// Recognition and dictation.
void SimulatorPrivate::answerRecognition(const FbCall& call)
{
    const bool recognition = call.fb == Fb::Recog;
    Answer answer = call.result(recognition ? Callback::RecogResult : Callback::DictationResult);
    answer.recogResult = recognition ? recognitionOutcome : dictationOutcome;
    answer.text = recognition ? recognitionJson : dictationJson;
    if (realMode()) {
        startRealJob(call, answer);
        return;
    }
    const bool speech = answer.recogResult != nuance_natp_RECOG_RESULT_INITIAL_TIMEOUT;
    addFbActivity(call.fb, call.handle, recognitionSteps(answer, speech));
}

void SimulatorPrivate::answerDictationStop(const FbCall& call)
{
    // The user stopped talking: the dictation's answers come now.
    if (Activity* dictation = findFbActivity(call.handle, Fb::DictationRecog)) {
        dictation->reply = Reply::Immediate;
        dictation->due = Clock::now();
        wake.notify_all();
    }
}

void SimulatorPrivate::answerRecordAudio(const FbCall& call)
{
    Answer answer = call.result(Callback::RecordAudioResult);
    answer.text = call.record.text("filePath");
    if (realMode()) {
        startRealJob(call, answer);
        return;
    }
    addFbActivity(call.fb, call.handle, recognitionSteps(answer, true));
}

void SimulatorPrivate::answerPromptPlay(const FbCall& call)
{
    // Spoken in the real mode, and wherever a host asked for the prompts' audio files. Prompt files
    // are the server's own data: there are none here, they play as scripted.
    if ((engine == Engine::Real || !promptFolder.empty()) && call.ok()
        && call.record.number("type") != static_cast<long long>(nuance_natp_PROMPT_TYPE_FILE)) {
        startSpokenPrompt(call);
        return;
    }
    const int sentences = sentenceCount(call.record.text("text"));
    Answer result = call.result(Callback::PromptResult);
    result.promptStatus = call.ok() ? nuance_natp_PROMPT_RESULT_OK : nuance_natp_PROMPT_RESULT_FAILED;
    std::deque<Answer> steps = promptSteps(sentences, result);
    addFbActivity(call.fb, call.handle, std::move(steps));
}

void SimulatorPrivate::answerPromptPause(const FbCall& call)
{
    if (Activity* prompt = findFbActivity(call.handle, Fb::PromptPlay))
        prompt->paused = true;
}

void SimulatorPrivate::answerPromptResume(const FbCall& call)
{
    Activity* prompt = findFbActivity(call.handle, Fb::PromptPlay);
    if (!prompt)
        return;
    for (long long skip = call.record.number("skipSentenceCount");
         skip > 0 && prompt->steps.size() > 1 && prompt->steps.front().callback == Callback::PromptPlaying; --skip) {
        prompt->steps.pop_front();
        if (prompt->gate > 0)
            --prompt->gate; // a spoken prompt's sentence that was let out is skipped unheard
    }
    prompt->paused = false;
    prompt->due = Clock::now();
    wake.notify_all();
    changed.notify_all(); // a spoken prompt's player waits for the resume
}

void SimulatorPrivate::answerAbort(const FbCall& call)
{
    Answer answer = call.result(Callback::AbortResult);
    std::deque<Answer> steps;
    if (call.ok())
        abortActivities(call.handle, static_cast<int>(call.record.number("fb")), steps);
    if (abortOrder == AbortOrder::ConfirmationFirst)
        steps.push_front(answer);
    else
        steps.push_back(answer);
    addFbActivity(call.fb, call.handle, std::move(steps));
}

} // namespace NuanceSim
