/*
 * Lets a test script the simulated server, push answers to a client and wait for what happens. The
 * functions lock SimulatorPrivate's mutex around its state and hand lists out as copies, so a
 * result does not change under the caller. Settings are plain fields that later work reads; fire()
 * and releaseHeld() act on the activity table and wake the server's thread. The waits sleep on the
 * condition variable changed, which releases the mutex meanwhile, and test their condition afresh
 * at each wake-up.
 */
#include "nuanceapi/private/nuancesimulator_p.h"

#include <cstdlib>
#include <cstring>

// The control interface that tests and the demo host use.

namespace NuanceSim {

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
    // Emptied first, so that pending answers are not delivered while the waits below release the
    // mutex, and so that players see their prompts gone. On the server's own thread the wait for
    // the handler is left out, as it would wait for itself. The defaults come back last, once no
    // player runs.
    d->activities.clear();
    if (!d->onServerThread())
        d->waitForHandlerEnd(lock, nullptr);
    // Prompt players stop as soon as they see their prompt gone.
    d->changed.notify_all();
    d->changed.wait(lock, [this] { return d->runningPlayers == 0; });
    d->restoreDefaults();
    d->changed.notify_all();
    d->wake.notify_all();
}

std::vector<CallRecord> Simulator::journal() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return {d->journal.begin(), d->journal.end()};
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

// Searches the journal from its start at each wake-up, so a call recorded before the wait counts
// too. Occurrences are counted from 1: with the journal A, B, A, occurrence 2 of A gives the third
// record. An occurrence of 0 matches nothing and runs into the timeout, which returns an empty
// optional.
std::optional<CallRecord> Simulator::waitForCall(const std::string& function, Milliseconds timeout,
                                                 int occurrence) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    std::optional<CallRecord> found;
    d->changed.wait_for(lock, timeout, [&] {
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
    return {d->deliveredCallbacks.begin(), d->deliveredCallbacks.end()};
}

// Counts callbacks delivered before the wait as well. To wait for a further one, pass the number
// already seen plus one; an occurrence of 0 is met at once.
bool Simulator::waitForCallback(Callback callback, Milliseconds timeout, int occurrence) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    return d->changed.wait_for(lock, timeout, [&] {
        return std::count_if(d->deliveredCallbacks.begin(), d->deliveredCallbacks.end(),
                             [callback](const DeliveredCallback& c) { return c.callback == callback; })
            >= occurrence;
    });
}

// Idle does not mean an empty table: replies held with Reply::Never and paused activities are
// passed over by isIdle(), while a Delayed one keeps this waiting until it is gone.
bool Simulator::waitForIdle(Milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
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
    d->scripts[fbIndex(fb)].callStatus = status;
}

// Read by addFbActivity() when an activity is made, so it governs later calls only. A reply
// already held stays held until releaseHeld() lets it go.
void Simulator::setReply(Fb fb, Reply reply)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->scripts[fbIndex(fb)].reply = reply;
}

void Simulator::setReplyDelay(Milliseconds delay)
{
    std::lock_guard<std::mutex> lock(d->mutex);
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

// Outcome and JSON change under one lock, so no other holder of the mutex can pair a new outcome
// with the old text.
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

void Simulator::setAbortOrder(AbortOrder order)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->abortOrder = order;
}

void Simulator::setEngine(Engine engine)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Setting the same engine again raises no state change. The notification below is made with
    // the mutex still held.
    if (d->engine == engine)
        return;
    d->engine = engine;
    d->notify(StateChange::Engine);
}

Engine Simulator::engine() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->engine;
}

Engine Simulator::defaultEngine()
{
    // Only the exact value "real" selects the real engine; an unset variable or "Real" gives the
    // scripted one.
    const char* chosen = std::getenv("KOV_SIM_ENGINE");
    return chosen && std::strcmp(chosen, "real") == 0 ? Engine::Real : Engine::Scripted;
}

void Simulator::setPromptFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->promptFolder = folder;
}

std::string Simulator::promptFolder() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->promptFolder;
}

std::vector<std::string> Simulator::promptFiles() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->promptFiles;
}

std::string Simulator::lastEngineError() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->lastEngineError;
}

std::uint64_t Simulator::addStateListener(std::function<void(StateChange)> listener)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const std::uint64_t id = d->nextListenerId++;
    d->stateListeners.emplace(id, std::move(listener));
    return id;
}

void Simulator::removeStateListener(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->stateListeners.erase(id);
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
    // isLive() has to come before the fields of the handle are read, since the pointer kept or
    // passed in may belong to a handle that is gone. isConnected() relies on the same order.
    if (!handle || !d->isLive(handle) || !handle->connected || handle->lost)
        return nullptr;
    return handle;
}

bool Simulator::isConnected(nuance_natp_HMI_handle handle) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->isLive(handle) && handle->connected && !handle->lost;
}

// currentHandle() locks and unlocks before the other overload locks again; the mutex is not
// recursive, so the two cannot be nested. If the handle goes in between, the second isLive() check
// returns false.
bool Simulator::fire(const Answer& answer) { return fire(currentHandle(), answer); }

// Needs a live handle, not a connected one: after a fatal error fire(answer) finds no current
// handle, but an answer can still be sent to the handle by name.
bool Simulator::fire(nuance_natp_HMI_handle handle, const Answer& answer)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!handle || !d->isLive(handle))
        return false;
    if (answer.callback == Callback::FatalError) {
        // The connection is gone: answers already on their way still arrive (before the error),
        // work the server had not finished yet never does.
        const Clock::time_point now = Clock::now();
        // With a delay of 200 ms, an answer asked for 50 ms ago is still 150 ms away and is
        // removed. One that was due 10 ms ago stays and goes out before the error, because
        // nextDeliverable() prefers the earlier due time and then the lower id.
        d->activities.remove_if([handle, now](const SimulatorPrivate::Activity& activity) {
            return activity.handle == handle
                && (activity.reply == Reply::Never || activity.paused || activity.due > now);
        });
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

// Counts replies held with Reply::Never and paused ones too, so it can be above zero while
// waitForIdle() succeeds.
int Simulator::pendingCount(Fb fb) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return static_cast<int>(std::count_if(d->activities.begin(), d->activities.end(), [fb](const auto& activity) {
        return activity.hasFb && activity.fb == fb && !activity.steps.empty();
    }));
}

// Releases one reply per call, the first held one in order of creation, and returns false if none
// is held. With two held replies the second needs a second call. Only this activity's reply
// changes; the script keeps its setting, so the next call of the same kind is held again.
bool Simulator::releaseHeld(Fb fb)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (auto& activity : d->activities) {
        if (activity.hasFb && activity.fb == fb && activity.reply == Reply::Never && !activity.steps.empty()) {
            activity.reply = Reply::Immediate;
            activity.due = Clock::now();
            d->wake.notify_all();
            d->changed.notify_all();
            return true;
        }
    }
    return false;
}

} // namespace NuanceSim
