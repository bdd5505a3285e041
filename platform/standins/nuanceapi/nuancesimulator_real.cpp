#include "nuanceapi/private/nuancesimulator_p.h"
#include "nuanceapi/private/nuancesimulator_realengine_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <cstdio>

// The simulated server's real mode, as the simulator sees it: what a recognition listens to (a
// WAV file, a queue of them, or the default capture device) and which vocabularies it may name,
// handed to the real engine as one job; the engine's steps and answer come back as the
// activity's.

namespace NuanceSim {

// ---- the real mode's state ---------------------------------------------------------------------

struct RealMode {
    // Guarded by the simulator's mutex.
    std::deque<QueuedAudio> audioFiles;
    bool microphone = false;
    bool paced = false;
    std::map<std::string, std::string> vocabularyFiles; // path → pick-list class ("" for contacts, media)
    std::string lastHeard;
    std::unique_ptr<RealEngine> engine; // made with the first job
};

namespace {

// Vocabulary kinds of the recognition's dynamic vocabularies that the patterns use.
std::string pickListClassOf(long long dynamicType)
{
    switch (dynamicType) {
    case nuance_natp_DYN_VOCAB_NAV_CITY: return "city";
    case nuance_natp_DYN_VOCAB_NAV_STREET: return "street";
    case nuance_natp_DYN_VOCAB_TUNER_STATION: return "station";
    default: return std::string();
    }
}

// A file named as the client names radio station files lists stations.
std::string pickListClassOfFile(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.compare(0, 14, "RADIO_STATIONS") == 0 || name.compare(0, 5, "SDARS") == 0)
        return "station";
    return std::string();
}

} // namespace

void RealModeDeleter::operator()(RealMode* mode) const { delete mode; }

void SimulatorPrivate::restoreRealDefaults()
{
    if (real) {
        if (real->engine)
            real->engine->cancelAll();
        real->audioFiles.clear();
        real->microphone = false;
        real->paced = false;
        real->vocabularyFiles.clear();
        real->lastHeard.clear();
    }
    for (StateChange change : {StateChange::AudioQueue, StateChange::Microphone, StateChange::LastHeard})
        notify(change);
}

bool SimulatorPrivate::recognizerModelFor(const std::string& iso) const
{
    return !realMode() || iso == Real::Decoder::modelLanguage();
}

void SimulatorPrivate::noteVocabularyFile(const std::string& path, const std::string& kind, bool unload)
{
    if (path.empty())
        return;
    if (!real)
        real.reset(new RealMode);
    if (unload)
        real->vocabularyFiles.erase(path);
    else
        real->vocabularyFiles[path] = kind.empty() ? pickListClassOfFile(path) : kind;
    // The pronunciations are worked out now, off the road of the next recognition.
    if (realMode() && !unload) {
        std::vector<std::pair<std::string, std::string>> files(real->vocabularyFiles.begin(),
                                                               real->vocabularyFiles.end());
        realEngine().prepare(std::move(files));
    }
}

void SimulatorPrivate::cancelRealJob(std::uint64_t activityId)
{
    if (real && real->engine)
        real->engine->cancel(activityId);
}

bool SimulatorPrivate::postEngineStep(std::uint64_t activityId, Answer step)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (Activity& activity : activities) {
        if (activity.id == activityId && activity.engineRunning && !activity.steps.empty()) {
            activity.steps.insert(activity.steps.end() - 1, std::move(step));
            wake.notify_all();
            return true;
        }
    }
    return false;
}

void SimulatorPrivate::finishEngineJob(std::uint64_t activityId, Answer result)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (Activity& activity : activities) {
        if (activity.id == activityId && activity.engineRunning && !activity.steps.empty()) {
            activity.steps.back() = std::move(result);
            activity.engineRunning = false;
            break;
        }
    }
    wake.notify_all();
    changed.notify_all();
}

RealEngine& SimulatorPrivate::realEngine()
{
    if (!real)
        real.reset(new RealMode);
    if (!real->engine) {
        RealEngine::Host host;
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
    for (std::size_t i = 0; i < paths.size() && i < types.size(); ++i) {
        const std::string kind = pickListClassOf(types[i]);
        if (!kind.empty())
            job.vocabularyFiles.emplace_back(paths[i], kind);
    }
    job.languageHasModel = call.fb == Fb::RecordAudio
        || (call.fb == Fb::DictationRecog ? call.record.text("isoCode") : serverRecognizer)
            == Real::Decoder::modelLanguage();
    // The microphone only when it was chosen: a queued entry, even one that names no file, is
    // that recognition's audio.
    if (!real->audioFiles.empty()) {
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
    steps.push_back(result);
    Activity& activity = addFbActivity(call.fb, call.handle, std::move(steps));
    activity.engineRunning = true;
    job.activityId = activity.id;
    engine.start(std::move(job));
}

// ---- Simulator: the real mode's control --------------------------------------------------------

bool Simulator::realEngineAvailable(std::string* why)
{
    return Real::Decoder::available(why) && Espeak::available(why);
}

bool Simulator::isAudioPath(const std::string& path, std::string* why)
{
    std::string fault;
    if (path.empty())
        fault = "is empty: it names no file (the microphone is chosen with setMicrophoneInput, not with a path)";
    else if (path.find('\0') != std::string::npos)
        fault = "holds a NUL byte";
    if (fault.empty())
        return true;
    if (why)
        *why = fault;
    return false;
}

void Simulator::setAudioFiles(const std::vector<std::string>& paths)
{
    std::vector<QueuedAudio> entries;
    entries.reserve(paths.size());
    for (const std::string& path : paths)
        entries.push_back(QueuedAudio{path, std::string()});
    setAudioQueue(entries);
}

void Simulator::setAudioQueue(const std::vector<QueuedAudio>& entries)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->real)
        d->real.reset(new RealMode);
    d->real->audioFiles.clear();
    for (QueuedAudio entry : entries) {
        std::string fault;
        if (entry.refusal.empty() && !isAudioPath(entry.path, &fault))
            entry.refusal = "the audio file path " + fault;
        if (!entry.refusal.empty()) {
            // Named as given, a NUL byte shown: it names no file anyway.
            std::string shown;
            for (char c : entry.path)
                shown += c == '\0' ? std::string("\\0") : std::string(1, c);
            entry.path = std::move(shown);
            d->engineWarning(__PRETTY_FUNCTION__, "\"" + entry.path + "\" refused: " + entry.refusal
                                 + "; the recognition that takes it fails");
        }
        d->real->audioFiles.push_back(std::move(entry));
    }
    d->notify(StateChange::AudioQueue);
}

AudioInput Simulator::nextAudioInput() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->real)
        return AudioInput::None;
    if (!d->real->audioFiles.empty())
        return AudioInput::File;
    return d->real->microphone ? AudioInput::Microphone : AudioInput::None;
}

bool Simulator::microphoneInput() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->real && d->real->microphone;
}

void Simulator::setMicrophoneInput(bool enabled)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->real)
        d->real.reset(new RealMode);
    if (d->real->microphone == enabled)
        return;
    d->real->microphone = enabled;
    d->notify(StateChange::Microphone);
}

void Simulator::setPacedAudio(bool paced)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->real)
        d->real.reset(new RealMode);
    d->real->paced = paced;
}

bool Simulator::loadVocabularyFile(const std::string& path, const std::string& kind, std::string* error)
{
    Real::Vocabularies check;
    if (!Real::readEcoVocabulary(path, kind, &check, error))
        return false;
    std::lock_guard<std::mutex> lock(d->mutex);
    d->noteVocabularyFile(path, kind, false);
    return true;
}

std::string Simulator::lastHeard() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->real ? d->real->lastHeard : std::string();
}

} // namespace NuanceSim
