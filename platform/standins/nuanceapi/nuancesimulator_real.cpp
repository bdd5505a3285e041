#include "nuanceapi/private/nuancesimulator_p.h"
#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#if KOV_SIM_HAS_PULSE
#include <pulse/error.h>
#include <pulse/simple.h>
#endif

// The simulated server's real mode: a recognition listens to a WAV file (or a queue of them, or
// the default capture device), sends the server's signals as the audio goes by and answers with
// what PocketSphinx decoded against a grammar of the active intent groups and the uploaded
// vocabularies.

namespace NuanceSim {

namespace {

// 0.1 s of audio: the step of the signals (sound level, speech detection) and of an abort's check.
constexpr std::size_t ChunkSamples = 1600;
// Without speech for this long the recognition ends in its initial time-out.
constexpr std::size_t InitialTimeoutChunks = 50;
// A command is never longer; the capture device is read no longer than this.
constexpr std::size_t MaxUtteranceChunks = 150;
// After speech, this much quiet ends the utterance on the capture device.
constexpr std::size_t TrailingSilenceChunks = 8;
// Speech is a chunk this far above the quietest one so far, and at least this loud.
constexpr double SpeechAboveFloorDb = 9.0;
constexpr double SpeechMinimumDbfs = -45.0;

double chunkDbfs(const int16_t* samples, std::size_t count)
{
    if (count == 0)
        return -200.0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    const double rms = std::sqrt(sum / double(count)) / 32768.0;
    return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
}

// The level the SoundLevel signal carries: 0 (-60 dBFS and below) to 100 (full scale).
int soundLevelOf(double dbfs) { return int(std::lround(std::max(0.0, std::min(100.0, (dbfs + 60.0) * 100.0 / 60.0)))); }

void warn(const char* function, const std::string& message)
{
    std::fprintf(stderr, "kov.platform: %s: %s\n", function, message.c_str());
}

} // namespace

namespace Real {

// ---- audio in ----------------------------------------------------------------------------------

namespace {

class WavSource : public AudioSource {
public:
    bool open(const std::string& path, std::string* error)
    {
        Pcm pcm;
        if (!readWav(path, &pcm, error))
            return false;
        m_samples = std::move(pcm.samples);
        return true;
    }
    bool read(std::size_t count, Samples* out) override
    {
        if (m_at >= m_samples.size())
            return false;
        const std::size_t n = std::min(count, m_samples.size() - m_at);
        out->assign(m_samples.begin() + long(m_at), m_samples.begin() + long(m_at + n));
        m_at += n;
        return true;
    }
    std::string error() const override { return std::string(); }

private:
    Samples m_samples;
    std::size_t m_at = 0;
};

#if KOV_SIM_HAS_PULSE
class CaptureSource : public AudioSource {
public:
    ~CaptureSource() override
    {
        if (m_stream)
            pa_simple_free(m_stream);
    }
    bool open(std::string* error)
    {
        pa_sample_spec format{};
        format.format = PA_SAMPLE_S16LE;
        format.rate = 16000;
        format.channels = 1;
        int code = 0;
        m_stream = pa_simple_new(nullptr, "Kov simulated speech server", PA_STREAM_RECORD, nullptr, "command", &format,
                                 nullptr, nullptr, &code);
        if (!m_stream) {
            *error = std::string("cannot open the default capture device (is a PulseAudio or PipeWire server "
                                 "running?): ")
                + pa_strerror(code);
            return false;
        }
        return true;
    }
    bool read(std::size_t count, Samples* out) override
    {
        out->resize(count);
        int code = 0;
        if (pa_simple_read(m_stream, out->data(), count * sizeof(int16_t), &code) < 0) {
            m_error = std::string("the capture device failed: ") + pa_strerror(code);
            return false;
        }
        return true;
    }
    std::string error() const override { return m_error; }

private:
    pa_simple* m_stream = nullptr;
    std::string m_error;
};
#endif

} // namespace

std::unique_ptr<AudioSource> openWavSource(const std::string& path, bool, std::string* error)
{
    auto source = std::make_unique<WavSource>();
    if (!source->open(path, error))
        return nullptr;
    return source;
}

std::unique_ptr<AudioSource> openCaptureSource(std::string* error)
{
#if KOV_SIM_HAS_PULSE
    auto source = std::make_unique<CaptureSource>();
    if (!source->open(error))
        return nullptr;
    return source;
#else
    *error = "built without PulseAudio (libpulse-dev): no capture device";
    return nullptr;
#endif
}

} // namespace Real

// ---- the real mode's state ---------------------------------------------------------------------

struct RealMode {
    // Guarded by the simulator's mutex.
    std::deque<std::string> audioFiles;
    bool microphone = false;
    bool paced = false;
    std::map<std::string, std::string> vocabularyFiles; // path → pick-list class ("" for contacts, media)
    std::string lastHeard;
    std::uint64_t runningJob = 0;                       // its activity id; 0 when none
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<std::condition_variable> cancelled; // wakes a paced job's wait at once
    std::vector<std::thread> threads;                   // jobs, joined once they have ended
    std::vector<std::thread::id> ended;

    // Used by one job at a time (engineMutex), never under the simulator's mutex.
    std::mutex engineMutex;
    std::unique_ptr<Real::Decoder> decoder;
    std::unique_ptr<Real::Pronouncer> pronouncer;
    std::shared_ptr<const Real::Grammar> grammar; // the last one built, reused while the key holds
    std::string grammarInputs;

    void joinEnded()
    {
        for (auto it = threads.begin(); it != threads.end();) {
            if (std::find(ended.begin(), ended.end(), it->get_id()) != ended.end()) {
                ended.erase(std::find(ended.begin(), ended.end(), it->get_id()));
                it->join(); // it has left the mutex behind for good
                it = threads.erase(it);
            } else {
                ++it;
            }
        }
    }
};

struct RealJob {
    std::uint64_t activityId = 0;
    Fb fb = Fb::Recog;
    Answer result;
    std::vector<long long> groups;
    std::vector<std::pair<std::string, std::string>> vocabularyFiles;
    std::string audioFile; // "" → the capture device
    bool paced = false;
    bool signalStates = true;
    bool languageHasModel = true;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<std::condition_variable> cancelled;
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

// What changes the grammar: the groups and each file with its size and time.
std::string grammarInputsOf(const RealJob& job)
{
    std::string key;
    for (long long group : job.groups)
        key += std::to_string(group) + ",";
    for (const auto& file : job.vocabularyFiles) {
        struct stat info{};
        const bool exists = ::stat(file.first.c_str(), &info) == 0;
        key += "\n" + file.first + "|" + file.second + "|"
            + (exists ? std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "."
                       + std::to_string(info.st_mtim.tv_nsec)
                      : std::string("-"));
    }
    return key;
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

std::string dictationAnswer(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        std::string clean = word;
        const auto variant = clean.find('(');
        if (variant != std::string::npos)
            clean.resize(variant);
        if (clean.empty() || clean[0] == '<' || clean[0] == '[')
            continue;
        text += (text.empty() ? "" : " ") + clean;
    }
    const std::string quoted = Real::jsonString(text);
    return "{\"results\":[{\"intent\":\"INTENT_Mes_DictateMessageTextSlot\",\"tconf\":\"700\",\"intent_ortho\":" + quoted
        + ",\"entrylist\":[{\"origin\":\"onboard\",\"slot_conf\":700,\"RECOG_SLOT_Com_MessageBody\":" + quoted + "}]}]}";
}

bool writeRecording(const std::string& path, const Real::Samples& samples, std::string* error)
{
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".wav") == 0) {
        Pcm pcm;
        pcm.samples = samples;
        return writeWav(path, pcm, error);
    }
    // Anything else gets the raw samples (16 kHz mono 16-bit little-endian), as the client expects.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(int16_t)));
    if (!file) {
        *error = path + ": cannot write the recording";
        return false;
    }
    return true;
}

} // namespace

void RealModeDeleter::operator()(RealMode* mode) const { delete mode; }

void SimulatorPrivate::restoreRealDefaults()
{
    if (real) {
        if (real->cancel)
            real->cancel->store(true);
        if (real->cancelled)
            real->cancelled->notify_all();
        real->runningJob = 0;
        real->audioFiles.clear();
        real->microphone = false;
        real->paced = false;
        real->vocabularyFiles.clear();
        real->lastHeard.clear();
    }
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
}

void SimulatorPrivate::cancelRealJob(std::uint64_t activityId)
{
    if (real && real->runningJob == activityId && real->cancel) {
        real->cancel->store(true);
        real->cancelled->notify_all();
    }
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

void SimulatorPrivate::startRealJob(const FbCall& call, Answer result)
{
    if (!real)
        real.reset(new RealMode);
    real->joinEnded();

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
    if (!real->audioFiles.empty()) {
        job.audioFile = real->audioFiles.front();
        real->audioFiles.pop_front();
    } else if (!real->microphone) {
        job.audioFile = "-"; // nothing to listen to: said in the answer
    }
    job.paced = real->paced;
    job.cancel = std::make_shared<std::atomic<bool>>(false);
    job.cancelled = std::make_shared<std::condition_variable>();

    // The recognition starts at once; the engine adds the rest before the placeholder result.
    std::deque<Answer> steps;
    if (signalStates)
        steps.push_back(Answer::stateSet(nuance_natp_SIGNAL_STATE_RECOG_START));
    steps.push_back(result);
    Activity& activity = addFbActivity(call.fb, call.handle, std::move(steps));
    activity.engineRunning = true;
    job.activityId = activity.id;
    if (real->cancel)
        real->cancel->store(true); // a job still running belongs to a recognition already answered
    real->runningJob = activity.id;
    real->cancel = job.cancel;
    real->cancelled = job.cancelled;

    RealMode* const mode = real.get();
    real->threads.emplace_back([this, mode, job] {
        runRealJob(mode, job);
        // The last the job does with the mutex: from here on joining it cannot wait for us.
        std::lock_guard<std::mutex> lock(mutex);
        if (mode->runningJob == job.activityId)
            mode->runningJob = 0;
        mode->ended.push_back(std::this_thread::get_id());
        changed.notify_all();
    });
}

void SimulatorPrivate::runRealJob(RealMode* mode, const RealJob& job)
{
    {
        Answer answer = job.result;
        // A failure says why: on stderr and as the engines' last error.
        const auto warn = [this](const char* function, const std::string& message) {
            NuanceSim::warn(function, message);
            std::lock_guard<std::mutex> lock(mutex);
            lastEngineError = message;
        };
        const auto step = [&](Answer a) { return postEngineStep(job.activityId, std::move(a)); };
        const auto finish = [&](nuance_natp_Recog_Result_enum_ outcome, std::string text) {
            answer.recogResult = outcome;
            if (answer.callback == Callback::RecordAudioResult) {
                if (outcome != nuance_natp_RECOG_RESULT_OK)
                    answer.status = nuance_natp_FB_STATUS_FAILED;
            } else {
                answer.text = std::move(text);
            }
            finishEngineJob(job.activityId, answer);
        };
        if (!job.languageHasModel) {
            warn("NuanceSim::realRecognition()", "no recognition model for the language; only "
                                                    + Real::Decoder::modelLanguage() + " has one");
            answer.status = nuance_natp_FB_STATUS_FAILED;
            finish(nuance_natp_RECOG_RESULT_FAILED, std::string());
            return;
        }
        std::string error;
        std::unique_ptr<Real::AudioSource> source;
        if (job.audioFile == "-")
            error = "no audio to listen to: queue a WAV file (Simulator::setAudioFiles) or listen to the capture "
                    "device (Simulator::setMicrophoneInput)";
        else if (job.audioFile.empty())
            source = Real::openCaptureSource(&error);
        else
            source = Real::openWavSource(job.audioFile, job.paced, &error);
        if (!source) {
            warn("NuanceSim::realRecognition()", error);
            finish(nuance_natp_RECOG_RESULT_FAILED, std::string());
            return;
        }

        // Listen: the signals as the audio goes by.
        const bool live = job.audioFile.empty();
        Real::Samples heard;
        Real::Samples chunk;
        double floorDb = 0;
        bool speech = false;
        std::size_t chunks = 0;
        std::size_t quiet = 0;
        const Clock::time_point start = Clock::now();
        std::mutex waitMutex;
        while (!job.cancel->load() && chunks < MaxUtteranceChunks && source->read(ChunkSamples, &chunk)) {
            ++chunks;
            heard.insert(heard.end(), chunk.begin(), chunk.end());
            const double level = chunkDbfs(chunk.data(), chunk.size());
            floorDb = chunks == 1 ? std::min(level, -50.0) : std::min(floorDb, level);
            const bool loud = level >= SpeechMinimumDbfs && level >= floorDb + SpeechAboveFloorDb;
            if (job.signalStates && !step(Answer::soundLevelChanged(soundLevelOf(level))))
                return;
            if (loud && !speech) {
                speech = true;
                if (job.signalStates && !step(Answer::stateSet(nuance_natp_SIGNAL_STATE_SPEECH_DETECTED)))
                    return;
            }
            quiet = loud ? 0 : quiet + 1;
            if (!speech && chunks >= InitialTimeoutChunks)
                break;
            if (live && speech && quiet >= TrailingSilenceChunks)
                break;
            if (job.paced) {
                // The file speaks at its own pace; an abort cuts the wait short.
                std::unique_lock<std::mutex> lock(waitMutex);
                job.cancelled->wait_until(lock, start + Milliseconds(100 * chunks),
                                          [&] { return job.cancel->load(); });
            }
        }
        if (job.cancel->load())
            return; // the abort has answered
        if (!source->error().empty()) {
            warn("NuanceSim::realRecognition()", source->error());
            finish(nuance_natp_RECOG_RESULT_FAILED, std::string());
            return;
        }
        if (job.signalStates && !step(Answer::stateSet(nuance_natp_SIGNAL_STATE_RECOG_END)))
            return;
        if (job.fb == Fb::RecordAudio) {
            if (!writeRecording(answer.text, heard, &error)) {
                warn("NuanceSim::realRecording()", error);
                finish(nuance_natp_RECOG_RESULT_FAILED, std::string());
            } else {
                finish(nuance_natp_RECOG_RESULT_OK, std::string());
            }
            return;
        }
        if (!speech) {
            finish(nuance_natp_RECOG_RESULT_INITIAL_TIMEOUT, "{\"results\":[]}");
            return;
        }

        // Decode: one engine at a time.
        std::lock_guard<std::mutex> engineLock(mode->engineMutex);
        if (!mode->decoder) {
            if (!Real::Decoder::available(&error)) {
                warn("NuanceSim::realRecognition()", error);
                finish(nuance_natp_RECOG_RESULT_FAILED, std::string());
                return;
            }
            mode->decoder.reset(new Real::Decoder);
            mode->pronouncer.reset(new Real::Pronouncer(Real::Decoder::dictionaryPath()));
        }
        std::string heardText;
        if (job.fb == Fb::DictationRecog) {
            const Real::DecodeResult decoded = mode->decoder->dictate(heard, *job.cancel);
            if (job.cancel->load())
                return;
            heardText = decoded.hypothesis;
            {
                std::lock_guard<std::mutex> lock(mutex);
                mode->lastHeard = heardText;
            }
            if (!decoded.ok || decoded.words.empty())
                finish(nuance_natp_RECOG_RESULT_REJECTED, "{\"results\":[]}");
            else
                finish(nuance_natp_RECOG_RESULT_OK, dictationAnswer(decoded.words));
            return;
        }

        const std::string inputs = grammarInputsOf(job);
        if (!mode->grammar || mode->grammarInputs != inputs) {
            Real::Vocabularies vocabularies;
            for (const auto& file : job.vocabularyFiles) {
                if (!Real::readEcoVocabulary(file.first, file.second, &vocabularies, &error))
                    warn("NuanceSim::realRecognition()", error);
            }
            mode->grammar = Real::Grammar::build(Real::Patterns::builtIn(), job.groups, vocabularies,
                                                 *mode->pronouncer, &error);
            mode->grammarInputs = mode->grammar ? inputs : std::string();
        }
        if (!mode->grammar || !mode->decoder->setGrammar(*mode->grammar, &error)) {
            warn("NuanceSim::realRecognition()", error);
            mode->grammar.reset();
            finish(nuance_natp_RECOG_RESULT_FAILED, std::string());
            return;
        }
        const Real::DecodeResult decoded = mode->decoder->decode(heard, *job.cancel, true);
        if (job.cancel->load())
            return;
        Real::Grammar::Match match;
        const bool accepted = Real::acceptDecode(decoded) && mode->grammar->match(decoded.words, &match);
        // KOV_SIM_TRACE=1 shows what the decoder made of each utterance, for tuning.
        if (std::getenv("KOV_SIM_TRACE")) {
            std::fprintf(stderr, "kov.platform: NuanceSim::realRecognition(): decoded \"%s\" grammar %d phones %d frames %d: %s\n",
                         decoded.hypothesis.c_str(), decoded.grammarScore, decoded.phoneScore, decoded.frames,
                         accepted ? "accepted" : "rejected");
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            mode->lastHeard = accepted ? match.ortho : std::string();
        }
        if (!accepted)
            finish(nuance_natp_RECOG_RESULT_REJECTED, "{\"results\":[]}");
        else
            finish(nuance_natp_RECOG_RESULT_OK, Real::Grammar::resultJson(match, Real::confidenceOf(decoded)));
    }
}

// ---- Simulator: the real mode's control --------------------------------------------------------

bool Simulator::realEngineAvailable(std::string* why)
{
    return Real::Decoder::available(why) && Espeak::available(why);
}

void Simulator::setAudioFiles(const std::vector<std::string>& paths)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->real)
        d->real.reset(new RealMode);
    d->real->audioFiles.assign(paths.begin(), paths.end());
}

void Simulator::setMicrophoneInput(bool enabled)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->real)
        d->real.reset(new RealMode);
    d->real->microphone = enabled;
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
