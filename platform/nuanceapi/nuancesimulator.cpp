/*
 * Plays the part of a speech server behind its C client interface, inside the client's process.
 * The C entry points lock one mutex, journal their arguments and any misuse, and queue activities,
 * which are lists of answers still to come. One server thread takes the next due answer, releases
 * the mutex, calls the client's handler and logs the delivery. The Simulator methods script the
 * replies, read the journal and wait for calls, callbacks or quiet. Because handlers run without
 * the mutex, they may call back in, while destroy() and reset() from other threads wait for a
 * running handler to end.
 */
#include "nuanceapi/private/nuancesimulator_p.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <pthread.h>
#endif

namespace NuanceSim {

namespace {

// The enum values index the script, handler and name arrays directly, so their order and the order
// of those arrays have to change together.
constexpr std::size_t fbIndex(Fb fb) { return static_cast<std::size_t>(fb); }
constexpr std::size_t callbackIndex(Callback callback) { return static_cast<std::size_t>(callback); }

const char* const defaultLanguages[] = {"de_DE", "en_GB", "en_US", "es_ES", "fr_FR", "it_IT", "nl_NL"};
const char* const defaultRecognitionJson = "{\"results\":[]}";

// The abort kind (nuance_natp_FB_enum_) of each abortable function block; 0 for the others.
int abortKind(Fb fb)
{
    switch (fb) {
    case Fb::ADBChanged: return nuance_natp_FB_ADB_CHANGED;
    case Fb::DictationRecog: return nuance_natp_FB_DICTATION_RECOG;
    case Fb::MediaChanged: return nuance_natp_FB_MEDIA_CHANGED;
    case Fb::NaviContextChanged: return nuance_natp_FB_NAVI_CONTEXT_CHANGED;
    case Fb::PromptPlay: return nuance_natp_FB_PROMPT_PLAY;
    case Fb::Recog: return nuance_natp_FB_RECOG;
    case Fb::RecordAudio: return nuance_natp_FB_RECORD_AUDIO;
    case Fb::StaticVocabChanged: return nuance_natp_FB_STATIC_VOCAB_CHANGED;
    // Calls that end here, such as Init and the language changes, keep their queued answers even
    // when everything is aborted.
    default: return 0;
    }
}

// Sentences of a prompt text: runs of text ended by '.', '!' or '?'; at least one.
int sentenceCount(const std::string& text)
{
    int count = 0;
    bool content = false;
    for (char c : text) {
        if (c == '.' || c == '!' || c == '?') {
            // An end mark counts only after some text, so "Wait... Go!" gives 2. The mark need not
            // be followed by a space: "3.5 km" gives 2 as well.
            if (content)
                ++count;
            content = false;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            content = true;
        }
    }
    if (content)
        ++count;
    return std::max(count, 1);
}

template <typename T>
void removeAll(std::vector<T>& list, const T& value)
{
    // The value must not refer to an element of the same list, because std::remove overwrites
    // elements while it is still comparing.
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

template <typename T>
void addOnce(std::vector<T>& list, const T& value)
{
    // Loading something twice changes nothing: the entry keeps the place it got first.
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// Handler buffers: every string and array a handler sees is allocated here and scrubbed and
// freed as soon as the handler returns.
class HandlerBuffers {
public:
    HandlerBuffers() = default;
    // A copy would own the same blocks, and its destructor would free them a second time.
    HandlerBuffers(const HandlerBuffers&) = delete;
    HandlerBuffers& operator=(const HandlerBuffers&) = delete;
    ~HandlerBuffers()
    {
        for (const auto& block : blocks) {
            // A client that keeps a pointer beyond its handler is then unlikely to find the old
            // text still there, so the mistake shows early.
            std::memset(block.first, 0xA5, block.second);
            std::free(block.first);
        }
    }

    char* text(const std::string& value)
    {
        // The extra byte is the terminating zero, which c_str() supplies. An empty string still
        // gets its own block and never a null pointer.
        char* copy = static_cast<char*>(allocate(value.size() + 1));
        std::memcpy(copy, value.c_str(), value.size() + 1);
        return copy;
    }

    char* const* texts(const std::vector<std::string>& values)
    {
        // An empty list is passed as a null array with count 0.
        if (values.empty())
            return nullptr;
        // The pointer array and each string are separate blocks; the destructor releases them
        // together, so the order of allocation does not matter.
        char** array = static_cast<char**>(allocate(values.size() * sizeof(char*)));
        for (std::size_t i = 0; i < values.size(); ++i)
            array[i] = text(values[i]);
        return array;
    }

    template <typename E>
    const E* numbers(const std::vector<E>& values)
    {
        if (values.empty())
            return nullptr;
        // The values are copied into raw memory without constructing anything, so E has to be a
        // trivial type like the C enums used here.
        E* array = static_cast<E*>(allocate(values.size() * sizeof(E)));
        std::copy(values.begin(), values.end(), array);
        return array;
    }

private:
    void* allocate(std::size_t size)
    {
        // malloc(0) may return null, so at least one byte is requested and null can only mean that
        // memory ran out. The same size is stored, which keeps the later scrubbing inside the
        // block.
        void* block = std::malloc(size == 0 ? 1 : size);
        if (!block)
            std::abort();
        blocks.emplace_back(block, size == 0 ? 1 : size);
        return block;
    }

    std::vector<std::pair<void*, std::size_t>> blocks;
};

int count(const std::vector<std::string>& list) { return static_cast<int>(list.size()); }
template <typename E>
int count(const std::vector<E>& list) { return static_cast<int>(list.size()); }

} // namespace

// ---- names -------------------------------------------------------------------------------------

std::string functionName(Fb fb)
{
    // Each name must stand at the position of its enumerator: value 4 gives
    // "nuance_natp_HMI_call_HMI_FB_Recog". An enumerator added without a name here would read past
    // the end of the table.
    static const char* const names[] = {
        "Init", "Exit", "RecogLanguageChanged", "PromptLanguageChanged", "Recog",
        "DictationRecog", "DictationStop", "RecordAudio", "PromptPlay", "PromptPause",
        "PromptResume", "Abort", "ADBChanged", "MediaChanged", "StaticVocabChanged",
        "NaviContextChanged", "ServerVocabChanged", "PersistenceWrite"};
    return std::string("nuance_natp_HMI_call_HMI_FB_") + names[fbIndex(fb)];
}

std::string callbackName(Callback callback)
{
    // setHandler() builds journal names from these, so they have to match the C functions:
    // "StateSet" becomes "nuance_natp_HMI_set_signal_HMI_StateSet_handler".
    static const char* const names[] = {
        "InitStart", "InitResult", "PromptPlaying", "PromptResult", "RecogResult",
        "DictationResult", "StateSet", "PromptLanguageResult", "RecogLanguageResult",
        "AbortResult", "StaticVocabResult", "NaviContextResult", "FatalError", "ADBResult",
        "MediaResult", "RecordAudioResult", "SoundLevel", "ForceUpload"};
    return names[callbackIndex(callback)];
}

// ---- value types -------------------------------------------------------------------------------

Answer Answer::initStart(const std::string& text)
{
    Answer answer;
    answer.callback = Callback::InitStart;
    answer.text = text;
    return answer;
}

Answer Answer::stateSet(nuance_natp_Signal_State_enum_ state)
{
    Answer answer;
    answer.callback = Callback::StateSet;
    answer.signalState = state;
    return answer;
}

Answer Answer::soundLevelChanged(int level)
{
    Answer answer;
    answer.callback = Callback::SoundLevel;
    answer.soundLevel = level;
    return answer;
}

Answer Answer::forceUpload(const std::vector<std::string>& ids)
{
    Answer answer;
    answer.callback = Callback::ForceUpload;
    // The ids travel in the field that other answers use for navigation files; deliver() reads it
    // according to the callback.
    answer.files = ids;
    return answer;
}

Answer Answer::fatalError(const std::string& message)
{
    Answer answer;
    answer.callback = Callback::FatalError;
    // The fatal error handler is not given this text. fire() stores it in the handle, where
    // errorMessage() finds it.
    answer.text = message;
    return answer;
}

long long CallRecord::number(const std::string& name) const
{
    // A name that was not recorded reads as 0, the same as a recorded 0.
    auto it = numbers.find(name);
    return it == numbers.end() ? 0 : it->second;
}

std::string CallRecord::text(const std::string& name) const
{
    // A missing name and a null argument both read as an empty string; isNull() tells the null
    // argument apart.
    auto it = texts.find(name);
    return it == texts.end() ? std::string() : it->second;
}

bool CallRecord::isNull(const std::string& name) const { return nullTexts.count(name) != 0; }

std::vector<std::string> CallRecord::strings(const std::string& name) const
{
    auto it = stringArrays.find(name);
    return it == stringArrays.end() ? std::vector<std::string>() : it->second;
}

std::vector<long long> CallRecord::numberList(const std::string& name) const
{
    auto it = numberArrays.find(name);
    return it == numberArrays.end() ? std::vector<long long>() : it->second;
}

// ---- simulator: set-up -------------------------------------------------------------------------

SimulatorPrivate& SimulatorPrivate::get() { return *Simulator::instance().d; }

SimulatorPrivate::SimulatorPrivate()
{
    // The defaults must be in place before the thread starts, since run() begins to look at the
    // queue at once.
    restoreDefaults();
    thread = std::thread([this] { run(); });
    threadId = thread.get_id();
}

// Expects the mutex to be held, except in the constructor, where no other thread exists yet.
// Handles, their handlers and the counters are left alone, so a client created before a reset
// stays usable and later sequence numbers still sort after earlier ones.
void SimulatorPrivate::restoreDefaults()
{
    activities.clear();
    journal.clear();
    deliveredCallbacks.clear();
    violations.clear();
    scripts.fill(Script());
    createFails = false;
    connectResult = 1;
    initStartReply = Reply::Immediate;
    initStartText.clear();
    delay = Milliseconds(50);
    recognitionOutcome = nuance_natp_RECOG_RESULT_OK;
    recognitionJson = defaultRecognitionJson;
    dictationOutcome = nuance_natp_RECOG_RESULT_OK;
    dictationJson = defaultRecognitionJson;
    signalStates = true;
    installedRecognizer.assign(std::begin(defaultLanguages), std::end(defaultLanguages));
    // Both sides start with the same seven languages.
    installedPrompter = installedRecognizer;
    serverRecognizer.clear();
    serverPrompter.clear();
    loadedNavFiles.clear();
    loadedNavTypes.clear();
    loadedStatic.clear();
}

// ---- simulator: journal ------------------------------------------------------------------------

CallRecord SimulatorPrivate::beginRecord(const char* function, Handle handle)
{
    CallRecord record;
    record.function = function;
    // The caller's thread is noted, so that calls made from inside a handler can be told from
    // those of the client's other threads.
    record.thread = std::this_thread::get_id();
    record.handle = handle;
    return record;
}

void SimulatorPrivate::finishRecord(CallRecord&& record)
{
    // Deliveries draw from the same counter, so calls and callbacks can be put into one order. The
    // number is given here, under the mutex, and thus follows the order of the journal.
    record.sequence = nextSequence++;
    // A violation is kept in its record and in the overall list, there with the function in front:
    // "nuance_natp_HMI_connect: invalid handle".
    for (const std::string& violation : record.violations)
        violations.push_back(record.function + ": " + violation);
    journal.push_back(std::move(record));
    // The first wakes tests that wait for a call, the second lets the server thread look at its
    // queue again.
    changed.notify_all();
    wake.notify_all();
}

bool SimulatorPrivate::checkArray(CallRecord& record, const char* name, const void* array, int count)
{
    // False means the array must not be read. A count of 0 passes with or without a pointer.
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

void SimulatorPrivate::copyText(CallRecord& record, const char* name, const char* text)
{
    // Null is stored as an empty text plus a mark in nullTexts, so reading the text needs no
    // special case.
    record.texts[name] = text ? std::string(text) : std::string();
    if (!text)
        record.nullTexts.insert(name);
}

void SimulatorPrivate::copyStrings(CallRecord& record, const char* name, const char* countName,
                                   char* const* strings, int count)
{
    // The count is recorded as it was passed, even when it is negative, and the list exists but
    // stays empty if the array is refused.
    record.numbers[countName] = count;
    std::vector<std::string>& list = record.stringArrays[name];
    if (!checkArray(record, name, strings, count))
        return;
    for (int i = 0; i < count; ++i) {
        if (!strings[i]) {
            record.violations.push_back(std::string("null string in ") + name);
            // The empty entry keeps the later strings at their positions, which respond() needs to
            // pair paths with types and actions.
            list.emplace_back();
        } else {
            list.emplace_back(strings[i]);
        }
    }
}

// ---- simulator: the C entry points -------------------------------------------------------------

Handle SimulatorPrivate::create()
{
    std::lock_guard<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_create", nullptr);
    Handle handle = nullptr;
    // A scripted failure still leaves a record, with result 0 and a null handle.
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
    // The pointer is kept as a plain number to compare with; the simulator itself does not follow
    // it.
    record.numbers["userData"] = static_cast<long long>(reinterpret_cast<std::uintptr_t>(userData));
    // The handle is written to only after isLive() has accepted it, so a destroyed one gives a
    // violation and not a write to freed memory.
    if (!isLive(handle))
        record.violations.push_back("invalid handle");
    else
        handle->userData = userData;
    finishRecord(std::move(record));
}

void SimulatorPrivate::setHandler(Handle handle, Callback callback, nuance_natp_HMI_client_::AnyHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The fatal error handler has a name pattern of its own; the others are built from the
    // callback's name.
    const std::string function = callback == Callback::FatalError
        ? std::string("nuance_natp_HMI_set_fatal_error_handler")
        : "nuance_natp_HMI_set_signal_HMI_" + callbackName(callback) + "_handler";
    CallRecord record = beginRecord(function.c_str(), handle);
    // A null handler is stored like any other. run() then calls nothing but still logs the
    // delivery, with handlerSet false.
    record.numbers["handler"] = static_cast<long long>(reinterpret_cast<std::uintptr_t>(handler));
    if (!isLive(handle))
        record.violations.push_back("invalid handle");
    else
        handle->handlers[callbackIndex(callback)] = handler;
    finishRecord(std::move(record));
}

int SimulatorPrivate::connect(Handle handle, const char* address)
{
    std::lock_guard<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_connect", handle);
    copyText(record, "address", address);
    int result = 0;
    if (!isLive(handle)) {
        record.violations.push_back("invalid handle");
    } else {
        result = connectResult;
        // Any value but 0 counts as a connection and goes back to the caller unchanged.
        if (result != 0) {
            handle->connected = true;
            // Connecting again revives a handle that a fatal error had marked as lost.
            handle->lost = false;
            handle->address = address ? address : "";
            // The handle connected last becomes the target of fire() calls that name none.
            current = handle;
            // InitStart is only queued here. The server thread can deliver it as soon as the mutex
            // is free, perhaps before the caller has looked at the result.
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
    // Three states are recorded: -1 for a null pointer, otherwise 0 or 1 for the value it points
    // to.
    record.numbers["option1"] = option1 ? (*option1 ? 1 : 0) : -1;
    record.numbers["option2"] = option2 ? (*option2 ? 1 : 0) : -1;
    record.numbers["startIndex"] = startIndex;
    int result = 0;
    // The result just tells whether the connection stands; no answer is queued.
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
    // For a live handle this points into the handle's own string, so it holds until the handle is
    // destroyed or another fatal error replaces the text.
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
        // The handle leaves the live set and the queue before the wait below. While the mutex is
        // released there, no new answer can be queued or started for it.
        live.erase(handle);
        dropActivities(handle);
        if (current == handle)
            current = nullptr;
    }
    finishRecord(std::move(record));
    // An unknown handle is only reported. Deleting it could free the same memory twice.
    if (!valid)
        return;
    // A handler of this handle may be running right now; its user data must stay usable until
    // it returns. From inside that handler there is nothing to wait for.
    if (!onServerThread())
        waitForHandlerEnd(lock, handle);
    // run() does not use the handle's content after the handler has returned, so a handler may
    // destroy its own handle.
    delete handle;
}

void SimulatorPrivate::waitForHandlerEnd(std::unique_lock<std::mutex>& lock, Handle handle)
{
    // A null handle waits for any handler, another one only for its own. On the server thread this
    // would never end, because inHandler is cleared only after the handler returns; callers must
    // check first.
    changed.wait(lock, [&] { return !inHandler || (handle && handlerHandle != handle); });
}

void SimulatorPrivate::callFb(const FbRequest& request, const std::function<void(CallRecord&)>& fill)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string function = functionName(request.fb);
    CallRecord record = beginRecord(function.c_str(), request.handle);
    // The value found on entry is recorded before it is overwritten. A null pointer does not end
    // the call here, it makes the status below invalid.
    if (request.status) {
        record.hasStatus = true;
        record.statusOnEntry = *request.status;
    } else {
        record.violations.push_back("null status pointer");
    }
    // Runs under the mutex and before the status is chosen, so that violations found while copying
    // the arguments make the call invalid.
    fill(record);

    nuance_natp_FB_Status_enum_ status;
    // The first reason that fits decides. A null array on a lost connection gives INVALID, a
    // correct call on it FAILED, and the scripted status counts only when handle, arguments and
    // connection are all in order.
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
    // Only an accepted call changes the server's state or queues answers; the others leave nothing
    // but their record.
    if (status == nuance_natp_FB_STATUS_OK)
        respond(request.fb, request.handle, record);
    // Written while the mutex is still held, so the caller's status is set before the server
    // thread can deliver an answer to this call.
    if (request.status)
        *request.status = status;
    record.status = status;
    finishRecord(std::move(record));
}

// ---- simulator: the server ---------------------------------------------------------------------

SimulatorPrivate::Activity& SimulatorPrivate::addActivity(Handle handle, Reply reply, std::deque<Answer> steps)
{
    Activity activity;
    activity.id = nextActivityId++;
    activity.handle = handle;
    activity.reply = reply;
    activity.steps = std::move(steps);
    // An activity with Reply::Never also gets a due time, but nextDeliverable() passes over it
    // until its reply is changed. With the default delay of 50 ms, a delayed one is first due 50
    // ms from now.
    activity.due = Clock::now() + (reply == Reply::Delayed ? delay : Milliseconds(0));
    activities.push_back(std::move(activity));
    wake.notify_all();
    // The reference stays good until this activity is removed, since adding others does not move
    // it.
    return activities.back();
}

SimulatorPrivate::Activity& SimulatorPrivate::addFbActivity(Fb fb, Handle handle, std::deque<Answer> steps)
{
    // The server thread cannot see the activity before the two fields below are set, because the
    // caller holds the mutex. Activities without hasFb, such as InitStart, are skipped by aborts
    // and by pendingCount().
    Activity& activity = addActivity(handle, scripts[fbIndex(fb)].reply, std::move(steps));
    activity.hasFb = true;
    activity.fb = fb;
    return activity;
}

void SimulatorPrivate::dropActivities(Handle handle)
{
    activities.remove_if([handle](const Activity& activity) { return activity.handle == handle; });
    // An emptied queue may be what waitForIdle() is waiting for.
    changed.notify_all();
}

Answer SimulatorPrivate::languageLists(Callback callback) const
{
    Answer answer;
    answer.callback = callback;
    // The lists are copied when the call is made, so a later load or unload does not alter an
    // answer that is already queued.
    answer.installedRecognizerLanguages = installedRecognizer;
    answer.installedPrompterLanguages = installedPrompter;
    answer.files = loadedNavFiles;
    answer.navigationTypes = loadedNavTypes;
    answer.staticTypes = loadedStatic;
    return answer;
}

std::deque<Answer> SimulatorPrivate::recognitionSteps(Answer result, bool speech) const
{
    std::deque<Answer> steps;
    // With signals on, a normal recognition has four steps: start, speech detected, end, result.
    // Without speech there are three, and with signals off only the result.
    if (signalStates) {
        steps.push_back(Answer::stateSet(nuance_natp_SIGNAL_STATE_RECOG_START));
        if (speech)
            steps.push_back(Answer::stateSet(nuance_natp_SIGNAL_STATE_SPEECH_DETECTED));
        steps.push_back(Answer::stateSet(nuance_natp_SIGNAL_STATE_RECOG_END));
    }
    // The result has to come last: abortActivities() takes the last step as the one to report.
    steps.push_back(std::move(result));
    return steps;
}

void SimulatorPrivate::abortActivities(Handle handle, int kind, std::deque<Answer>& answers)
{
    for (auto it = activities.begin(); it != activities.end();) {
        const int activityKind = it->hasFb ? abortKind(it->fb) : 0;
        // Left alone are other handles, calls that cannot be aborted and kinds that were not asked
        // for. Held, paused and delayed activities are all aborted.
        if (it->handle != handle || activityKind == 0 || it->steps.empty()
            || (kind != nuance_natp_FB_ALL && kind != activityKind)) {
            ++it;
            continue;
        }
        // Only the final result is reported. A prompt of three sentences aborted after the first
        // sends no more PromptPlaying, just one PromptResult marked as aborted.
        Answer aborted = it->steps.back();
        aborted.status = nuance_natp_FB_STATUS_ABORTED;
        aborted.recogResult = nuance_natp_RECOG_RESULT_ABORTED;
        aborted.promptStatus = nuance_natp_PROMPT_RESULT_ABORTED;
        // An aborted recognition has no result to show, so its JSON is dropped. Other texts, such
        // as the path of a recording, stay.
        if (aborted.callback == Callback::RecogResult || aborted.callback == Callback::DictationResult)
            aborted.text.clear();
        answers.push_back(std::move(aborted));
        // erase() returns the next element; the old iterator must not be used after it.
        it = activities.erase(it);
    }
}

void SimulatorPrivate::respond(Fb fb, Handle handle, const CallRecord& record)
{
    // callStatus has already decided whether the call was accepted. This one is what the later
    // answer reports, so a call can succeed and its result still fail.
    const nuance_natp_FB_Status_enum_ resultStatus = scripts[fbIndex(fb)].resultStatus;
    const bool ok = resultStatus == nuance_natp_FB_STATUS_OK;
    // Finds the oldest activity of that kind on this handle that still has answers to send.
    auto findActivity = [this, handle](Fb wanted) -> Activity* {
        for (Activity& activity : activities) {
            if (activity.handle == handle && activity.hasFb && activity.fb == wanted && !activity.steps.empty())
                return &activity;
        }
        return nullptr;
    };

    switch (fb) {
    case Fb::Init: {
        // Init loads nothing itself; it reports the languages and vocabularies that are in effect
        // now.
        Answer answer = languageLists(Callback::InitResult);
        answer.status = resultStatus;
        answer.recognizerLanguage = serverRecognizer;
        answer.prompterLanguage = serverPrompter;
        addFbActivity(fb, handle, {answer});
        break;
    }
    case Fb::Exit:
        // Exit has no answer, and it drops those still queued for this handle. The handle itself
        // stays alive and can connect again.
        handle->connected = false;
        dropActivities(handle);
        if (current == handle)
            current = nullptr;
        break;
    case Fb::RecogLanguageChanged: {
        const std::string iso = record.text("isoCode");
        const bool installed = std::find(installedRecognizer.begin(), installedRecognizer.end(), iso)
            != installedRecognizer.end();
        const bool accepted = ok && installed;
        // Only a real change of language unloads the vocabularies; setting the same one again
        // keeps them. This has to happen before the answer is built, so that it lists what is
        // left.
        if (accepted && iso != serverRecognizer) {
            serverRecognizer = iso;
            loadedNavFiles.clear();
            loadedNavTypes.clear();
            loadedStatic.clear();
        }
        Answer answer = languageLists(Callback::RecogLanguageResult);
        // With a scripted OK, a language that is not installed turns into FAILED. A scripted
        // failure is passed on as it is.
        answer.status = accepted ? resultStatus : (ok ? nuance_natp_FB_STATUS_FAILED : resultStatus);
        answer.voconState = accepted ? nuance_natp_VOCON_OK : nuance_natp_VOCON_FAILED;
        addFbActivity(fb, handle, {answer});
        break;
    }
    case Fb::PromptLanguageChanged: {
        const std::string iso = record.text("isoCode");
        const bool installed = std::find(installedPrompter.begin(), installedPrompter.end(), iso)
            != installedPrompter.end();
        const bool accepted = ok && installed;
        // Unlike the recognizer's language, this one leaves the loaded vocabularies alone.
        if (accepted)
            serverPrompter = iso;
        Answer answer;
        answer.callback = Callback::PromptLanguageResult;
        answer.status = accepted ? resultStatus : (ok ? nuance_natp_FB_STATUS_FAILED : resultStatus);
        answer.vocalizerState = accepted ? nuance_natp_VOCALIZER_OK : nuance_natp_VOCALIZER_FAILED;
        addFbActivity(fb, handle, {answer});
        break;
    }
    case Fb::Recog:
    case Fb::DictationRecog: {
        Answer answer;
        answer.callback = fb == Fb::Recog ? Callback::RecogResult : Callback::DictationResult;
        answer.status = resultStatus;
        // Outcome and JSON are fixed when the call is made; setting another result afterwards
        // affects only later calls.
        answer.recogResult = fb == Fb::Recog ? recognitionOutcome : dictationOutcome;
        answer.text = fb == Fb::Recog ? recognitionJson : dictationJson;
        // Only a timeout before anything was said leaves out the "speech detected" signal; the
        // other outcomes include it.
        const bool speech = answer.recogResult != nuance_natp_RECOG_RESULT_INITIAL_TIMEOUT;
        addFbActivity(fb, handle, recognitionSteps(answer, speech));
        break;
    }
    case Fb::DictationStop:
        // The user stopped talking: the dictation's answers come now.
        if (Activity* dictation = findActivity(Fb::DictationRecog)) {
            // Both fields are needed: a held dictation would stay held without the new reply, and
            // a delayed one would still wait for its old due time. Without an open dictation
            // nothing happens, and the stop has no answer of its own.
            dictation->reply = Reply::Immediate;
            dictation->due = Clock::now();
            wake.notify_all();
        }
        break;
    case Fb::RecordAudio: {
        Answer answer;
        answer.callback = Callback::RecordAudioResult;
        answer.status = resultStatus;
        // The path is only handed back; nothing is recorded to it.
        answer.text = record.text("filePath");
        addFbActivity(fb, handle, recognitionSteps(answer, true));
        break;
    }
    case Fb::PromptPlay: {
        // "Hi. Bye." gives PromptPlaying 1 of 2, 2 of 2 and then PromptResult. With a delayed
        // reply, each of the three waits its own delay.
        const int sentences = sentenceCount(record.text("text"));
        std::deque<Answer> steps;
        for (int i = 1; i <= sentences; ++i) {
            Answer playing;
            playing.callback = Callback::PromptPlaying;
            playing.sentenceCount = sentences;
            playing.currentSentence = i;
            steps.push_back(playing);
        }
        Answer result;
        result.callback = Callback::PromptResult;
        result.status = resultStatus;
        // A scripted failure shows only here: the sentences before it are announced all the same.
        result.promptStatus = ok ? nuance_natp_PROMPT_RESULT_OK : nuance_natp_PROMPT_RESULT_FAILED;
        steps.push_back(result);
        addFbActivity(fb, handle, std::move(steps));
        break;
    }
    case Fb::PromptPause:
        // The remaining steps stay queued and are passed over until the prompt is resumed or
        // aborted. The pause itself has no answer.
        if (Activity* prompt = findActivity(Fb::PromptPlay))
            prompt->paused = true;
        break;
    case Fb::PromptResume:
        if (Activity* prompt = findActivity(Fb::PromptPlay)) {
            // Skipping removes announcements still to come but stops at the result. If the first
            // of three sentences was announced, skipping 1 makes sentence 3 the next, and skipping
            // 9 leaves just the result. Zero or a negative count skips nothing.
            for (long long skip = record.number("skipSentenceCount");
                 skip > 0 && prompt->steps.size() > 1 && prompt->steps.front().callback == Callback::PromptPlaying;
                 --skip) {
                prompt->steps.pop_front();
            }
            prompt->paused = false;
            // The next step is due at once, even if the reply is a delayed one.
            prompt->due = Clock::now();
            wake.notify_all();
        }
        break;
    case Fb::Abort: {
        Answer answer;
        answer.callback = Callback::AbortResult;
        answer.status = resultStatus;
        // The abort's own answer comes first and the aborted results follow in the same activity,
        // so the reply mode set for Abort governs them all.
        std::deque<Answer> steps{answer};
        if (ok)
            abortActivities(handle, static_cast<int>(record.number("fb")), steps);
        addFbActivity(fb, handle, std::move(steps));
        break;
    }
    case Fb::ADBChanged:
    case Fb::MediaChanged: {
        Answer answer;
        answer.callback = fb == Fb::ADBChanged ? Callback::ADBResult : Callback::MediaResult;
        answer.status = resultStatus;
        answer.text = record.text("filePath");
        // The journal keeps enum arguments as numbers, so the action is cast back for the answer.
        answer.action = static_cast<nuance_natp_Update_Action_enum_>(record.number("action"));
        addFbActivity(fb, handle, {answer});
        break;
    }
    case Fb::StaticVocabChanged: {
        Answer answer;
        answer.callback = Callback::StaticVocabResult;
        answer.status = resultStatus;
        const std::vector<long long> types = record.numberList("types");
        const std::vector<long long> actions = record.numberList("actions");
        for (std::size_t i = 0; i < types.size(); ++i) {
            const auto type = static_cast<nuance_natp_Static_Vocab_Type_enum_>(types[i]);
            answer.staticTypes.push_back(type);
            // After a scripted failure the types are still echoed, but what is loaded does not
            // change.
            if (!ok)
                continue;
            // A type without a matching action counts as loaded: two types with the single action
            // UNLOAD unload the first and load the second.
            if (i < actions.size() && actions[i] == nuance_natp_UPDATE_ACTION_UNLOAD)
                removeAll(loadedStatic, type);
            else
                addOnce(loadedStatic, type);
        }
        for (long long action : actions)
            answer.actions.push_back(static_cast<nuance_natp_Update_Action_enum_>(action));
        addFbActivity(fb, handle, {answer});
        break;
    }
    case Fb::NaviContextChanged: {
        Answer answer;
        answer.callback = Callback::NaviContextResult;
        answer.status = resultStatus;
        answer.files = record.strings("paths");
        const std::vector<long long> types = record.numberList("types");
        const std::vector<long long> actions = record.numberList("actions");
        for (std::size_t i = 0; i < types.size(); ++i) {
            const auto type = static_cast<nuance_natp_Nav_Data_Type_enum_>(types[i]);
            answer.navigationTypes.push_back(type);
            // A type needs a path to change anything: with two types and one path, both types are
            // echoed but only the first is loaded or unloaded.
            if (!ok || i >= answer.files.size())
                continue;
            if (i < actions.size() && actions[i] == nuance_natp_UPDATE_ACTION_UNLOAD) {
                removeAll(loadedNavFiles, answer.files[i]);
                removeAll(loadedNavTypes, type);
            } else {
                addOnce(loadedNavFiles, answer.files[i]);
                addOnce(loadedNavTypes, type);
            }
        }
        addFbActivity(fb, handle, {answer});
        break;
    }
    // These calls leave only their journal record; no callback answers them.
    case Fb::ServerVocabChanged:
    case Fb::PersistenceWrite:
        break;
    }
}

SimulatorPrivate::Activity* SimulatorPrivate::nextDeliverable()
{
    Activity* best = nullptr;
    for (Activity& activity : activities) {
        // Held and paused activities cannot be delivered until a call or a test changes them, so
        // they must not block the others.
        if (activity.steps.empty() || activity.paused || activity.reply == Reply::Never)
            continue;
        // The earliest due time wins; at equal times the lower id does, which keeps the order of
        // queueing.
        if (!best || activity.due < best->due || (activity.due == best->due && activity.id < best->id))
            best = &activity;
    }
    return best;
}

bool SimulatorPrivate::isIdle() const
{
    // A running handler may still make calls that queue new answers.
    if (inHandler)
        return false;
    for (const Activity& activity : activities) {
        // Held and paused activities do not count, as they would not finish by themselves. Delayed
        // ones do.
        if (!activity.steps.empty() && !activity.paused && activity.reply != Reply::Never)
            return false;
    }
    return true;
}

void SimulatorPrivate::run()
{
#ifdef __linux__
    pthread_setname_np(pthread_self(), "NuanceSim");
#endif
    // The mutex is held throughout the loop, except while waiting and while a handler runs.
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        Activity* activity = nextDeliverable();
        if (!activity) {
            // After any wake-up the choice is made afresh, so one without a cause does no harm.
            wake.wait(lock);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (activity->due > now) {
            // The wait ends early when something is queued, so an answer that is due sooner is not
            // held up by this one.
            wake.wait_until(lock, activity->due);
            continue;
        }
        // The step leaves the queue before the mutex is released, so an abort during the handler
        // cannot report or resend it.
        Answer answer = std::move(activity->steps.front());
        activity->steps.pop_front();
        // The delay applies between steps too: four steps at 50 ms arrive after about 50, 100, 150
        // and 200 ms.
        if (activity->reply == Reply::Delayed)
            activity->due = now + delay;
        const Handle handle = activity->handle;
        // A finished activity goes before its last handler runs, so pendingCount() no longer
        // counts it there. From here on the pointer may be dangling, which is why the handle was
        // copied first.
        if (activity->steps.empty()) {
            const std::uint64_t id = activity->id;
            activities.remove_if([id](const Activity& a) { return a.id == id; });
        }
        // Read under the mutex. A handler or user data replaced while this one runs takes effect
        // with the next delivery.
        const auto handler = handle->handlers[callbackIndex(answer.callback)];
        void* const userData = handle->userData;

        DeliveredCallback delivered;
        delivered.callback = answer.callback;
        delivered.handle = handle;
        delivered.thread = std::this_thread::get_id();
        delivered.handlerSet = handler != nullptr;
        // Set before the mutex is released, so that destroy() and reset() cannot miss a handler
        // that is about to start.
        inHandler = true;
        handlerHandle = handle;
        // Handlers may call the C functions, which lock this same mutex; keeping it would
        // deadlock.
        lock.unlock();
        if (handler)
            deliver(handler, answer, userData);
        lock.lock();
        inHandler = false;
        handlerHandle = nullptr;
        // Numbered after the handler has returned, so the calls it made sort before its own
        // delivery, and waitForCallback() succeeds only once the handler is done.
        delivered.sequence = nextSequence++;
        deliveredCallbacks.push_back(delivered);
        changed.notify_all();
    }
}

void SimulatorPrivate::deliver(nuance_natp_HMI_client_::AnyHandler handler, const Answer& a, void* userData)
{
    // Lives until this function returns, and so beyond the handler call in whichever case is
    // taken.
    HandlerBuffers buffers;
    // The stored pointer has a general type. Each case casts it back to the signature its slot was
    // registered with, so case and slot must agree.
    switch (a.callback) {
    case Callback::InitStart:
        reinterpret_cast<nuance_natp_HMI_InitStart_handler>(handler)(buffers.text(a.text), userData);
        break;
    case Callback::InitResult:
        reinterpret_cast<nuance_natp_HMI_InitResult_handler>(handler)(
            a.status, buffers.texts(a.installedRecognizerLanguages), count(a.installedRecognizerLanguages),
            buffers.texts(a.installedPrompterLanguages), count(a.installedPrompterLanguages),
            buffers.texts(a.files), count(a.files), buffers.numbers(a.navigationTypes),
            count(a.navigationTypes), buffers.numbers(a.staticTypes), count(a.staticTypes), a.voconState,
            a.vocalizerState, buffers.text(a.recognizerLanguage), buffers.text(a.prompterLanguage), userData);
        break;
    case Callback::PromptPlaying:
        reinterpret_cast<nuance_natp_HMI_PromptPlaying_handler>(handler)(a.sentenceCount, a.currentSentence,
                                                                         userData);
        break;
    case Callback::PromptResult:
        reinterpret_cast<nuance_natp_HMI_PromptResult_handler>(handler)(a.status, a.promptStatus, userData);
        break;
    case Callback::RecogResult:
        reinterpret_cast<nuance_natp_HMI_RecogResult_handler>(handler)(a.status, a.recogResult,
                                                                       buffers.text(a.text), userData);
        break;
    case Callback::DictationResult:
        reinterpret_cast<nuance_natp_HMI_DictationResult_handler>(handler)(a.status, a.recogResult,
                                                                           buffers.text(a.text), userData);
        break;
    case Callback::StateSet:
        reinterpret_cast<nuance_natp_HMI_StateSet_handler>(handler)(a.signalState, userData);
        break;
    case Callback::PromptLanguageResult:
        reinterpret_cast<nuance_natp_HMI_PromptLanguageResult_handler>(handler)(a.status, a.vocalizerState,
                                                                                userData);
        break;
    case Callback::RecogLanguageResult:
        reinterpret_cast<nuance_natp_HMI_RecogLanguageResult_handler>(handler)(
            a.status, buffers.texts(a.installedRecognizerLanguages), count(a.installedRecognizerLanguages),
            buffers.texts(a.installedPrompterLanguages), count(a.installedPrompterLanguages),
            buffers.texts(a.files), count(a.files), buffers.numbers(a.navigationTypes),
            count(a.navigationTypes), buffers.numbers(a.staticTypes), count(a.staticTypes), a.voconState,
            userData);
        break;
    case Callback::AbortResult:
        reinterpret_cast<nuance_natp_HMI_AbortResult_handler>(handler)(a.status, userData);
        break;
    case Callback::StaticVocabResult:
        reinterpret_cast<nuance_natp_HMI_StaticVocabResult_handler>(handler)(
            a.status, buffers.numbers(a.staticTypes), count(a.staticTypes), buffers.numbers(a.actions),
            count(a.actions), userData);
        break;
    case Callback::NaviContextResult:
        reinterpret_cast<nuance_natp_HMI_NaviContextResult_handler>(handler)(
            a.status, buffers.texts(a.files), count(a.files), buffers.numbers(a.navigationTypes),
            count(a.navigationTypes), userData);
        break;
    case Callback::FatalError:
        // No message is passed; the client asks for it with the error message call.
        reinterpret_cast<nuance_natp_HMI_fatal_error_handler>(handler)(userData);
        break;
    case Callback::ADBResult:
        reinterpret_cast<nuance_natp_HMI_ADBResult_handler>(handler)(a.status, buffers.text(a.text), a.action,
                                                                     userData);
        break;
    case Callback::MediaResult:
        reinterpret_cast<nuance_natp_HMI_MediaResult_handler>(handler)(a.status, buffers.text(a.text), a.action,
                                                                       userData);
        break;
    case Callback::RecordAudioResult:
        // The path comes before the status here, the other way round from the ADB and media
        // results.
        reinterpret_cast<nuance_natp_HMI_RecordAudioResult_handler>(handler)(buffers.text(a.text), a.status,
                                                                             userData);
        break;
    case Callback::SoundLevel:
        reinterpret_cast<nuance_natp_HMI_SoundLevel_handler>(handler)(a.soundLevel, userData);
        break;
    case Callback::ForceUpload:
        reinterpret_cast<nuance_natp_HMI_ForceUpload_handler>(handler)(buffers.texts(a.files), count(a.files),
                                                                       userData);
        break;
    }
}

// ---- Simulator: the control interface ----------------------------------------------------------

Simulator& Simulator::instance()
{
    // Never destroyed: clients tear their handles down from static destructors at exit, in an
    // order we do not control.
    static Simulator* simulator = new Simulator;
    return *simulator;
}

Simulator::Simulator()
    : d(new SimulatorPrivate)
{
}

Simulator::~Simulator() = default;

std::thread::id Simulator::threadId() const { return d->threadId; }

void Simulator::reset()
{
    std::unique_lock<std::mutex> lock(d->mutex);
    // Emptied before the wait, so that the server thread does not start further queued answers
    // meanwhile.
    d->activities.clear();
    // Inside a handler the wait would be for the caller itself and never end.
    if (!d->onServerThread())
        d->waitForHandlerEnd(lock, nullptr);
    // Clears the queue again, which also drops what the last handler added during the wait.
    d->restoreDefaults();
    d->changed.notify_all();
    d->wake.notify_all();
}

std::vector<CallRecord> Simulator::journal() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Returns a copy, so the caller can read it while other threads go on adding records.
    return d->journal;
}

std::vector<CallRecord> Simulator::calls(const std::string& function) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<CallRecord> result;
    for (const CallRecord& record : d->journal) {
        if (record.function == function)
            result.push_back(record);
    }
    return result;
}

std::vector<CallRecord> Simulator::calls(Fb fb) const { return calls(functionName(fb)); }

std::optional<CallRecord> Simulator::waitForCall(const std::string& function, Milliseconds timeout,
                                                 int occurrence) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    std::optional<CallRecord> found;
    // Calls made before the wait count too, so an earlier one satisfies it at once. The first call
    // is occurrence 1; after the timeout the result is empty.
    d->changed.wait_for(lock, timeout, [&] {
        // Counted from the start at each wake-up, because a reset may have emptied the journal in
        // between.
        int seen = 0;
        for (const CallRecord& record : d->journal) {
            if (record.function == function && ++seen == occurrence) {
                found = record;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<CallRecord> Simulator::waitForCall(Fb fb, Milliseconds timeout, int occurrence) const
{
    return waitForCall(functionName(fb), timeout, occurrence);
}

std::vector<DeliveredCallback> Simulator::delivered() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->deliveredCallbacks;
}

bool Simulator::waitForCallback(Callback callback, Milliseconds timeout, int occurrence) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    // Here it is enough to have at least that many, so 0 succeeds at once. Deliveries without a
    // registered handler count as well.
    return d->changed.wait_for(lock, timeout, [&] {
        return std::count_if(d->deliveredCallbacks.begin(), d->deliveredCallbacks.end(),
                             [callback](const DeliveredCallback& c) { return c.callback == callback; })
            >= occurrence;
    });
}

bool Simulator::waitForIdle(Milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    // An empty queue is idle from the start, so the call to wait for has to be made first. Inside
    // a handler this can only time out.
    return d->changed.wait_for(lock, timeout, [&] { return d->isIdle(); });
}

std::vector<std::string> Simulator::violations() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->violations;
}

void Simulator::setCreateFails(bool fails)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->createFails = fails;
}

void Simulator::setConnectResult(int result)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->connectResult = result;
}

void Simulator::setInitStartReply(Reply reply)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->initStartReply = reply;
}

void Simulator::setInitStartText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->initStartText = text;
}

void Simulator::setCallStatus(Fb fb, nuance_natp_FB_Status_enum_ status)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Anything but OK is returned by the call itself and keeps it from queueing an answer.
    d->scripts[fbIndex(fb)].callStatus = status;
}

void Simulator::setReply(Fb fb, Reply reply)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Applies to later calls; activities already queued keep their reply. releaseHeld() frees
    // those held with Reply::Never.
    d->scripts[fbIndex(fb)].reply = reply;
}

void Simulator::setReplyDelay(Milliseconds delay)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Also changes the gaps between steps of delayed activities already queued, since run() reads
    // the delay after each step.
    d->delay = delay;
}

Milliseconds Simulator::replyDelay() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->delay;
}

void Simulator::setResultStatus(Fb fb, nuance_natp_FB_Status_enum_ status)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->scripts[fbIndex(fb)].resultStatus = status;
}

void Simulator::setRecognitionResult(nuance_natp_Recog_Result_enum_ result, const std::string& json)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->recognitionOutcome = result;
    d->recognitionJson = json;
}

void Simulator::setDictationResult(nuance_natp_Recog_Result_enum_ result, const std::string& json)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->dictationOutcome = result;
    d->dictationJson = json;
}

void Simulator::setSignalStatesEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->signalStates = enabled;
}

void Simulator::setInstalledLanguages(const std::vector<std::string>& recognizer,
                                      const std::vector<std::string>& prompter)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->installedRecognizer = recognizer;
    d->installedPrompter = prompter;
}

void Simulator::setServerLanguages(const std::string& recognizer, const std::string& prompter)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Sets the state directly: no check that the languages are installed, no unloading and no
    // callback.
    d->serverRecognizer = recognizer;
    d->serverPrompter = prompter;
}

std::string Simulator::serverRecognizerLanguage() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->serverRecognizer;
}

std::string Simulator::serverPrompterLanguage() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->serverPrompter;
}

void Simulator::setLoadedVocabularies(const std::vector<std::string>& navigationFiles,
                                      const std::vector<nuance_natp_Nav_Data_Type_enum_>& navigationTypes,
                                      const std::vector<nuance_natp_Static_Vocab_Type_enum_>& staticTypes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Taken over as given, without the check for duplicates that loading through a call makes.
    d->loadedNavFiles = navigationFiles;
    d->loadedNavTypes = navigationTypes;
    d->loadedStatic = staticTypes;
}

std::vector<nuance_natp_Static_Vocab_Type_enum_> Simulator::loadedStaticTypes() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->loadedStatic;
}

std::vector<nuance_natp_Nav_Data_Type_enum_> Simulator::loadedNavigationTypes() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->loadedNavTypes;
}

std::vector<std::string> Simulator::loadedNavigationFiles() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->loadedNavFiles;
}

nuance_natp_HMI_handle Simulator::currentHandle() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Handle handle = d->current;
    // A fatal error leaves the current handle set, so a lost connection has to be ruled out here.
    // isLive() comes before the first access to the handle.
    if (!handle || !d->isLive(handle) || !handle->connected || handle->lost)
        return nullptr;
    return handle;
}

bool Simulator::isConnected(nuance_natp_HMI_handle handle) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->isLive(handle) && handle->connected && !handle->lost;
}

// The mutex is taken twice, one after the other. The handle may be destroyed in between, so the
// other overload checks it again.
bool Simulator::fire(const Answer& answer) { return fire(currentHandle(), answer); }

bool Simulator::fire(nuance_natp_HMI_handle handle, const Answer& answer)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Being alive is enough; the handle need not be connected. True means queued, not yet
    // delivered.
    if (!handle || !d->isLive(handle))
        return false;
    if (answer.callback == Callback::FatalError) {
        // The connection is gone: answers already on their way still arrive (before the error),
        // work the server had not finished yet never does.
        const Clock::time_point now = Clock::now();
        d->activities.remove_if([handle, now](const SimulatorPrivate::Activity& activity) {
            return activity.handle == handle
                && (activity.reply == Reply::Never || activity.paused || activity.due > now);
        });
        // Takes effect at once, before the error handler runs: from now on calls on this handle
        // return FAILED until it connects again.
        handle->lost = true;
        handle->errorMessage = answer.text;
    }
    d->addActivity(handle, Reply::Immediate, {answer});
    return true;
}

bool Simulator::fireInitStart(const std::string& text) { return fire(Answer::initStart(text)); }

bool Simulator::fireStateSet(nuance_natp_Signal_State_enum_ state) { return fire(Answer::stateSet(state)); }

bool Simulator::fireSoundLevel(int level) { return fire(Answer::soundLevelChanged(level)); }

bool Simulator::fireForceUpload(const std::vector<std::string>& ids) { return fire(Answer::forceUpload(ids)); }

bool Simulator::fireFatalError(const std::string& message) { return fire(Answer::fatalError(message)); }

int Simulator::pendingCount(Fb fb) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Counts calls and not steps: a prompt with five answers left is one. A call whose last answer
    // is being delivered no longer counts.
    return static_cast<int>(std::count_if(d->activities.begin(), d->activities.end(), [fb](const auto& activity) {
        return activity.hasFb && activity.fb == fb && !activity.steps.empty();
    }));
}

bool Simulator::releaseHeld(Fb fb)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (auto& activity : d->activities) {
        // Frees only the oldest held call, on whichever handle, so two held calls need two
        // releases. Its steps then follow each other without delay.
        if (activity.hasFb && activity.fb == fb && activity.reply == Reply::Never && !activity.steps.empty()) {
            activity.reply = Reply::Immediate;
            activity.due = Clock::now();
            d->wake.notify_all();
            return true;
        }
    }
    return false;
}

} // namespace NuanceSim
