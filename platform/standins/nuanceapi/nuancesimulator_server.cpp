/*
 * Keeps a queue of activities, each a series of answers for one client handle, and hands the
 * answers one at a time to the client's handlers. The loop in run() picks the earliest activity
 * that may speak, takes off its front answer, releases the mutex and calls the handler with
 * buffers that live only for that call. A real-mode recognition enters the same queue with a
 * placeholder as its last answer; the engine inserts steps before it and finally replaces it. The
 * mutex guards all of this: wake tells the loop to choose again, and changed tells waiters that
 * the queue or the running handler is different.
 */
#include "nuanceapi/private/nuancesimulator_p.h"
#include "nuanceapi/private/nuancesimulator_realengine_p.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <pthread.h>
#endif

// The simulated server: the activities that hold the answers until they are due (the real
// engine's recognitions among them) and the thread that delivers them. What each function block
// answers is its entry of the call table (nuancesimulator_entrypoints.cpp).

namespace NuanceSim {

namespace {

// Vocabulary kinds of the recognition's dynamic vocabularies that the patterns use.
std::string pickListClassOf(long long dynamicType)
{
    // An empty class makes startRealJob() leave the vocabulary file out of the job. That matters
    // because readEcoVocabulary() refuses a pick list that has no class.
    switch (dynamicType) {
    case nuance_natp_DYN_VOCAB_NAV_CITY: return "city";
    case nuance_natp_DYN_VOCAB_NAV_STREET: return "street";
    case nuance_natp_DYN_VOCAB_TUNER_STATION: return "station";
    default: return std::string();
    }
}


// Handler buffers: every string and array a handler sees is allocated here and scrubbed and
// freed as soon as the handler returns.
class HandlerBuffers {
public:
    HandlerBuffers() = default;
    // The destructor frees the blocks, so a copy would free each of them a second time.
    HandlerBuffers(const HandlerBuffers&) = delete;
    HandlerBuffers& operator=(const HandlerBuffers&) = delete;
    ~HandlerBuffers()
    {
        for (const auto& block : blocks) {
            std::memset(block.first, 0xA5, block.second);
            std::free(block.first);
        }
    }

    // The copy includes the terminating zero, so "abc" takes four bytes. An empty string still
    // gets a block of one byte: the handler sees "", not null.
    char* text(const std::string& value)
    {
        char* copy = static_cast<char*>(allocate(value.size() + 1));
        std::memcpy(copy, value.c_str(), value.size() + 1);
        return copy;
    }

    // An empty list becomes a null pointer, which goes with a count of 0. Otherwise the array and
    // each string are blocks of their own, so three strings make four blocks.
    char* const* texts(const std::vector<std::string>& values)
    {
        if (values.empty())
            return nullptr;
        char** array = static_cast<char**>(allocate(values.size() * sizeof(char*)));
        for (std::size_t i = 0; i < values.size(); ++i)
            array[i] = text(values[i]);
        return array;
    }

    // The elements are copied into raw memory and no destructor is run for them, so E has to be a
    // plain, trivially copyable type.
    template <typename E>
    const E* numbers(const std::vector<E>& values)
    {
        if (values.empty())
            return nullptr;
        E* array = static_cast<E*>(allocate(values.size() * sizeof(E)));
        std::copy(values.begin(), values.end(), array);
        return array;
    }

private:
    void* allocate(std::size_t size)
    {
        // malloc(0) may return null, which would look like exhausted memory here and abort; hence
        // at least one byte.
        void* block = std::malloc(size == 0 ? 1 : size);
        if (!block)
            std::abort();
        blocks.emplace_back(block, size == 0 ? 1 : size);
        return block;
    }

    // Each block with its size, which the destructor needs for the fill before it frees the block.
    std::vector<std::pair<void*, std::size_t>> blocks;
};

int count(const std::vector<std::string>& list) { return static_cast<int>(list.size()); }
template <typename E>
int count(const std::vector<E>& list) { return static_cast<int>(list.size()); }

// The init and recognizer language results begin alike: the status, the installed languages, the
// loaded navigation files and types, the static types and the recognizer's state; `rest` follows.
template <typename Handler, typename... Rest>
void deliverLanguageLists(nuance_natp_HMI_client_::AnyHandler handler, const Answer& a, HandlerBuffers& buffers,
                          Rest... rest)
{
    // Calling through a function type other than the handler's own is undefined, so Handler must
    // be the type that belongs to a.callback. The strings in `rest` were already allocated from
    // the same buffers by the caller and live as long as the lists.
    reinterpret_cast<Handler>(handler)(
        a.status, buffers.texts(a.installedRecognizerLanguages), count(a.installedRecognizerLanguages),
        buffers.texts(a.installedPrompterLanguages), count(a.installedPrompterLanguages), buffers.texts(a.files),
        count(a.files), buffers.numbers(a.navigationTypes), count(a.navigationTypes),
        buffers.numbers(a.staticTypes), count(a.staticTypes), a.voconState, rest...);
}

} // namespace


// ---- the activities: what the server still has to answer, in the order it answers -----------

SimulatorPrivate::Activity& SimulatorPrivate::addActivity(Handle handle, Reply reply, std::deque<Answer> steps)
{
    Activity activity;
    activity.id = nextActivityId++;
    activity.handle = handle;
    activity.reply = reply;
    activity.steps = std::move(steps);
    // Only a delayed reply waits. One that is never to be answered is due now as well, but
    // nextDeliverable() passes over it.
    activity.due = Clock::now() + (reply == Reply::Delayed ? delay : Milliseconds(0));
    activities.push_back(std::move(activity));
    // The loop may be asleep until a later deadline, or without any; it has to compare the new
    // activity too. The caller must hold the mutex, since nothing here locks it.
    wake.notify_all();
    return activities.back();
}

// The function block's script decides how the activity replies. The block is filled in after the
// activity is queued, so the mutex must stay held until this returns.
SimulatorPrivate::Activity& SimulatorPrivate::addFbActivity(Fb fb, Handle handle, std::deque<Answer> steps)
{
    Activity& activity = addActivity(handle, scripts[fbIndex(fb)].reply, std::move(steps));
    activity.hasFb = true;
    activity.fb = fb;
    return activity;
}

// An answer already taken off the queue is still delivered. An engine job whose activity goes here
// runs on, but postEngineStep() then returns false and finishEngineJob() discards the result.
void SimulatorPrivate::dropActivities(Handle handle)
{
    activities.remove_if([handle](const Activity& activity) { return activity.handle == handle; });
    changed.notify_all();
}

SimulatorPrivate::Activity* SimulatorPrivate::findFbActivity(Handle handle, Fb fb)
{
    // hasFb is tested because activities made by addActivity() alone belong to no function block.
    // An activity with no steps left does not count as found.
    for (Activity& activity : activities) {
        if (activity.handle == handle && activity.hasFb && activity.fb == fb && !activity.steps.empty())
            return &activity;
    }
    return nullptr;
}

// The pointer is good only while the mutex is held: the loop erases an activity once its last step
// is taken.
SimulatorPrivate::Activity* SimulatorPrivate::activityById(std::uint64_t id)
{
    for (Activity& activity : activities) {
        if (activity.id == id)
            return &activity;
    }
    return nullptr;
}

// The result may be due in the future; run() does the waiting. Null means that nothing can be
// delivered until the queue changes.
SimulatorPrivate::Activity* SimulatorPrivate::nextDeliverable()
{
    Activity* best = nullptr;
    for (Activity& activity : activities) {
        // A gate of 0 holds an activity back. While the engine runs, the last step is only a
        // placeholder, so two steps are needed: with a start state and the placeholder queued, the
        // state may go out and the placeholder stays.
        if (activity.steps.empty() || activity.paused || activity.reply == Reply::Never || activity.gate == 0
            || (activity.engineRunning && activity.steps.size() < 2))
            continue;
        // Equal deadlines go by id, which grows with each activity: of ids 4 and 7 due at the same
        // instant, 4 answers first.
        if (!best || activity.due < best->due || (activity.due == best->due && activity.id < best->id))
            best = &activity;
    }
    return best;
}

// Paused activities and those never to be answered do not count as work, unless the engine is
// still running for them. One held back by a gate of 0 does count.
bool SimulatorPrivate::isIdle() const
{
    if (inHandler || busyPlayers > 0)
        return false;
    for (const Activity& activity : activities) {
        if (activity.engineRunning)
            return false;
        if (!activity.steps.empty() && !activity.paused && activity.reply != Reply::Never)
            return false;
    }
    return true;
}

// ---- the real mode's recognitions --------------------------------------------------------------

// A recognition in the real mode is a job for the real engine, made here from the call and the
// real mode's settings; the engine's steps and its result come back here as the activity's.

RealEngine& SimulatorPrivate::realEngine()
{
    if (!real)
        real.reset(new RealMode);
    if (!real->engine) {
        RealEngine::Host host;
        // These callbacks lock the mutex, which is not recursive, so the engine must not call them
        // on a thread that already holds it.
        host.step = [this](std::uint64_t id, Answer step) { return postEngineStep(id, std::move(step)); };
        host.finish = [this](std::uint64_t id, Answer result) { finishEngineJob(id, std::move(result)); };
        host.warn = [this](const char* function, const std::string& message) {
            std::lock_guard<std::mutex> lock(mutex);
            engineWarning(function, message);
        };
        host.heard = [this](const std::string& words) {
            std::lock_guard<std::mutex> lock(mutex);
            real->lastHeard = words;
            notify(StateChange::LastHeard);
        };
        real->engine.reset(new RealEngine(std::move(host)));
    }
    return *real->engine;
}

void SimulatorPrivate::startRealJob(const FbCall& call, Answer result)
{
    // Comes first because it also creates `real`, which the lines below dereference.
    RealEngine& engine = realEngine();
    RealJob job;
    job.fb = call.fb;
    job.result = result;
    job.signalStates = signalStates;
    job.groups = call.record.numberList("intentGroups");
    for (const auto& file : real->vocabularyFiles)
        job.vocabularyFiles.emplace_back(file.first, file.second);
    const std::vector<std::string> paths = call.record.strings("dynamicVocabularyPaths");
    const std::vector<long long> types = call.record.numberList("dynamicVocabularyTypes");
    // Ends with the shorter list: three paths with two types give two files at most.
    for (std::size_t i = 0; i < paths.size() && i < types.size(); ++i) {
        const std::string kind = pickListClassOf(types[i]);
        if (!kind.empty())
            job.vocabularyFiles.emplace_back(paths[i], kind);
    }
    // Recording audio needs no model. Dictation is judged by the call's own language, any other
    // recognition by the recognizer language set on the server.
    job.languageHasModel = call.fb == Fb::RecordAudio
        || (call.fb == Fb::DictationRecog ? call.record.text("isoCode") : serverRecognizer)
            == Real::Decoder::modelLanguage();
    // The microphone only when it was chosen: a queued entry, even one that names no file, is
    // that recognition's audio.
    if (!real->audioFiles.empty()) {
        // A queued file wins over the microphone and serves one recognition: its fields are moved
        // out before the entry is popped.
        job.input = AudioInput::File;
        job.audioFile = std::move(real->audioFiles.front().path);
        job.refusal = std::move(real->audioFiles.front().refusal);
        real->audioFiles.pop_front();
    } else if (real->microphone) {
        job.input = AudioInput::Microphone;
    }
    job.paced = real->paced;

    // The recognition starts at once; the engine adds the rest before the placeholder result.
    std::deque<Answer> steps;
    if (signalStates)
        steps.push_back(Answer::stateSet(nuance_natp_SIGNAL_STATE_RECOG_START));
    // The placeholder must stay last, as postEngineStep() inserts before it and finishEngineJob()
    // overwrites it. Without signal states it is the only step, so nothing is delivered until the
    // engine adds a step or finishes.
    steps.push_back(result);
    Activity& activity = addFbActivity(call.fb, call.handle, std::move(steps));
    // Has to be set before the loop can look at the queue, or the placeholder could go out as the
    // real result.
    activity.engineRunning = true;
    job.activityId = activity.id;
    engine.start(std::move(job));
}

bool SimulatorPrivate::postEngineStep(std::uint64_t activityId, Answer step)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (Activity& activity : activities) {
        if (activity.id == activityId && activity.engineRunning && !activity.steps.empty()) {
            // Inserting before the last step keeps the engine's order: start and placeholder, then
            // A and B posted, give start, A, B, placeholder.
            activity.steps.insert(activity.steps.end() - 1, std::move(step));
            wake.notify_all();
            return true;
        }
    }
    // The activity is gone or already finished, and the step was not queued.
    return false;
}

void SimulatorPrivate::finishEngineJob(std::uint64_t activityId, Answer result)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (Activity& activity : activities) {
        if (activity.id == activityId && activity.engineRunning && !activity.steps.empty()) {
            // Clearing engineRunning lets nextDeliverable() accept a single remaining step, so the
            // result must be in place by then. Steps still queued before it go out first.
            activity.steps.back() = std::move(result);
            activity.engineRunning = false;
            break;
        }
    }
    wake.notify_all();
    changed.notify_all();
}

// ---- the server's thread ----------------------------------------------------------------------

void SimulatorPrivate::run()
{
#ifdef __linux__
    // Linux allows 15 characters for a thread's name; a longer one is refused, not shortened.
    pthread_setname_np(pthread_self(), "NuanceSim");
#endif
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // Chosen anew on every turn, since the queue may have changed whenever the mutex was
        // released, in a wait or during a handler.
        Activity* activity = nextDeliverable();
        if (!activity) {
            wake.wait(lock);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (activity->due > now) {
            // A copy: an abort, a fatal error, Exit or reset() may erase the activity during the
            // wait, and the wait reads its deadline again when it wakes.
            const Clock::time_point due = activity->due;
            wake.wait_until(lock, due);
            continue;
        }
        // Taken off before the mutex is released, because the handler or another thread may erase
        // the activity meanwhile.
        Answer answer = std::move(activity->steps.front());
        activity->steps.pop_front();
        // A gate of 2 lets two more answers out and then holds the activity at 0. A negative gate
        // is never counted down and so does not limit it.
        if (activity->gate > 0)
            --activity->gate;
        // The delay applies between steps too: with 100 ms, each further step is due 100 ms after
        // the previous one was taken. Other replies keep their old deadline, so their steps go
        // ahead of activities that became due later.
        if (activity->reply == Reply::Delayed)
            activity->due = now + delay;
        // Copied because the activity may be erased just below, and is not touched after that.
        const Handle handle = activity->handle;
        if (activity->steps.empty()) {
            const std::uint64_t id = activity->id;
            activities.remove_if([id](const Activity& a) { return a.id == id; });
        }
        const auto handler = handle->handlers[callbackIndex(answer.callback)];
        void* const userData = handle->userData;

        DeliveredCallback delivered;
        delivered.callback = answer.callback;
        delivered.handle = handle;
        delivered.thread = std::this_thread::get_id();
        delivered.handlerSet = handler != nullptr;
        // Numbered as the handler is called: whatever the library does in answer, on this thread
        // or another, comes after it in the journal.
        delivered.sequence = nextSequence++;
        // Set before the mutex is released, so that isIdle() and waitForHandlerEnd() see the
        // handler as running although its answer has left the queue.
        inHandler = true;
        handlerHandle = handle;
        // The handler runs unlocked, so that it can call back into the library and the engine can
        // go on posting steps.
        lock.unlock();
        if (handler)
            deliver(handler, answer, userData);
        lock.lock();
        inHandler = false;
        handlerHandle = nullptr;
        // Recorded even when no handler was set, and only after the handler has returned; the
        // sequence number still tells when it began.
        keepLatest(deliveredCallbacks, std::move(delivered));
        changed.notify_all();
    }
}

void SimulatorPrivate::waitForHandlerEnd(std::unique_lock<std::mutex>& lock, Handle handle)
{
    // A null handle waits until no handler runs at all, otherwise only until none runs for that
    // handle. It must not be called from the handler it waits for, since inHandler is cleared only
    // after that handler returns.
    changed.wait(lock, [&] { return !inHandler || (handle && handlerHandle != handle); });
}

// The callback decides both the signature to cast back to and which fields of the answer are read.
// It runs without the mutex, so it works only on the answer it is given and on no shared state.
void SimulatorPrivate::deliver(nuance_natp_HMI_client_::AnyHandler handler, const Answer& a, void* userData)
{
    // Freed when this function returns, so the pointers are valid during the handler only; a
    // handler that wants to keep a text must copy it.
    HandlerBuffers buffers;
    switch (a.callback) {
    case Callback::InitStart:
        reinterpret_cast<nuance_natp_HMI_InitStart_handler>(handler)(buffers.text(a.text), userData);
        break;
    case Callback::InitResult:
        deliverLanguageLists<nuance_natp_HMI_InitResult_handler>(handler, a, buffers, a.vocalizerState,
                                                                 buffers.text(a.recognizerLanguage),
                                                                 buffers.text(a.prompterLanguage), userData);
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
        deliverLanguageLists<nuance_natp_HMI_RecogLanguageResult_handler>(handler, a, buffers, userData);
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
        // Here the text comes before the status, the reverse of the other results that carry both.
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

} // namespace NuanceSim
