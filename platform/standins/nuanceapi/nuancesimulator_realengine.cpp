#include "nuanceapi/private/nuancesimulator_realengine_p.h"
#include "nuanceapi/private/nuancesimulator_realenrol_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>

// The real engine: listens to one job's audio while sending the server's signals, decodes it
// with PocketSphinx against the grammar of the job's groups and vocabularies, matches the words
// to an intent and answers. Jobs run one after another on the engine's own thread.

namespace NuanceSim {

namespace {

// Past the vocabulary reader's limit a file is refused: its key needs no more of it.
constexpr unsigned long long MaxVocabularyKeyBytes = 64ULL * 1024 * 1024;

// The level the SoundLevel signal carries: 0 (-60 dBFS and below) to 100 (full scale).
int soundLevelOf(double dbfs) { return int(std::lround(std::max(0.0, std::min(100.0, (dbfs + 60.0) * 100.0 / 60.0)))); }

// A file's content as a 64-bit FNV-1a checksum with its length, or "-" when it cannot be read. The
// content, not the file's size and time: a copy that keeps its times, or a file system whose times
// are coarse, brings new contacts under an unchanged size and time. A file past the vocabulary
// limit is not read through (its reading refuses it anyway).
std::string contentKeyOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "-";
    std::uint64_t hash = 14695981039346656037ULL;
    unsigned long long length = 0;
    char buffer[64 * 1024];
    while (length <= MaxVocabularyKeyBytes && file.read(buffer, sizeof buffer).gcount() > 0) {
        const std::streamsize got = file.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 1099511628211ULL;
        }
        length += static_cast<unsigned long long>(got);
    }
    return std::to_string(length) + ":" + std::to_string(hash);
}

// What changes the grammar: the groups and each file with its content.
std::string grammarInputsOf(const std::vector<long long>& groups,
                            const std::vector<std::pair<std::string, std::string>>& vocabularyFiles)
{
    std::string key;
    for (long long group : groups)
        key += std::to_string(group) + ",";
    for (const auto& file : vocabularyFiles)
        key += "\n" + file.first + "|" + file.second + "|" + contentKeyOf(file.first);
    return key;
}

std::string grammarInputsOf(const RealJob& job) { return grammarInputsOf(job.groups, job.vocabularyFiles); }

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

constexpr const char* RecognitionFunction = "NuanceSim::realRecognition()";

// The answer of a recognition that could not hear: no result, and why, for the client to show.
std::string failureAnswer(const std::string& reason)
{
    return "{\"results\":[],\"error\":" + Real::jsonString(reason) + "}";
}

} // namespace

RealEngine::RealEngine(Host host)
    : m_host(std::move(host))
{
}

RealEngine::~RealEngine()
{
    cancelAll();
    if (m_worker.joinable())
        m_worker.join();
    if (m_preparer.joinable())
        m_preparer.join();
}

void RealEngine::prepare(std::vector<std::pair<std::string, std::string>> vocabularyFiles)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uploaded = vocabularyFiles;
    m_prepareFiles = std::move(vocabularyFiles);
    m_prepareWanted = true;
    if (m_preparing) {
        // The running preparation gives way to the newer files at its next entry.
        if (m_prepareCancel)
            m_prepareCancel->store(true);
        return;
    }
    // The previous preparer has left for good: joining it cannot wait for us.
    if (m_preparer.joinable())
        m_preparer.join();
    m_preparing = true;
    m_preparer = std::thread([this] { prepareWork(); });
}

void RealEngine::stopPreparing()
{
    m_prepareWanted = false;
    m_prepareFiles.clear();
    if (m_prepareCancel)
        m_prepareCancel->store(true);
}

void RealEngine::prepareWork()
{
    for (;;) {
        std::vector<std::pair<std::string, std::string>> files;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::vector<long long> groups;
        std::vector<std::pair<std::string, std::string>> ownFiles;
        bool groupsKnown = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            groups = m_lastGroups;
            ownFiles = m_lastOwnFiles;
            groupsKnown = m_groupsKnown;
            if (!m_prepareWanted) {
                // No thread outlives the preparation.
                m_preparing = false;
                m_prepareCancel.reset();
                m_cancelled.notify_all(); // a recognition waits for it
                return;
            }
            files = std::move(m_prepareFiles);
            m_prepareFiles.clear();
            m_prepareWanted = false;
            cancel = m_prepareCancel = std::make_shared<std::atomic<bool>>(false);
        }
        // A file that cannot be read is named by the recognition that needs it.
        files.insert(files.end(), ownFiles.begin(), ownFiles.end());
        const std::string inputs = grammarInputsOf(groups, files);
        Real::Vocabularies vocabularies;
        bool read = true;
        for (const auto& file : files) {
            if (cancel->load())
                break;
            std::string unread;
            read = Real::readEcoVocabulary(file.first, file.second, &vocabularies, &unread) && read;
        }
        // A recognition that comes meanwhile waits here for what is being prepared, and takes it.
        std::lock_guard<std::mutex> lock(m_pronouncing);
        m_ready = Ready(); // what it was built from has changed
        if (!m_pronouncer)
            m_pronouncer.reset(new Real::Pronouncer(Real::Decoder::dictionaryPath()));
        // Without the groups no grammar can be built yet: the readings are what can be done ahead.
        // With them the build reads every entry once itself.
        if (!groupsKnown || !read) {
            Real::Grammar::pronounceEntries(vocabularies, *m_pronouncer, cancel.get());
            continue;
        }
        // The grammar and a decoder that has it, ready before the next recognition asks: after an
        // upload of thousands of names, building and loading take seconds of their own.
        std::string error;
        std::shared_ptr<const Real::Grammar> grammar = Real::Grammar::build(
            Real::Patterns::builtIn(), groups, vocabularies, *m_pronouncer, &error, cancel.get());
        if (!grammar || cancel->load() || !Real::Decoder::available(&error))
            continue;
        const std::string adaptation = Real::adaptationStamp();
        std::unique_ptr<Real::Decoder> decoder(new Real::Decoder);
        if (!decoder->setGrammar(*grammar, &error) || cancel->load())
            continue;
        m_ready.inputs = inputs;
        m_ready.adaptation = adaptation;
        m_ready.grammar = std::move(grammar);
        m_ready.decoder = std::move(decoder);
    }
}

void RealEngine::start(RealJob job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(job));
    if (m_working)
        return;
    // The previous worker has left the queue for good: joining it cannot wait for us.
    if (m_worker.joinable())
        m_worker.join();
    m_working = true;
    m_worker = std::thread([this] { work(); });
}

void RealEngine::cancel(std::uint64_t activityId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [&](const RealJob& job) { return job.activityId == activityId; }),
                  m_queue.end());
    if (m_running == activityId && m_runningCancel) {
        m_runningCancel->store(true);
        m_cancelled.notify_all();
        // The abort stops the grammar's preparation too: nothing goes on for the aborted request.
        stopPreparing();
    }
}

void RealEngine::cancelAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
    if (m_runningCancel)
        m_runningCancel->store(true);
    stopPreparing();
    m_cancelled.notify_all();
}

void RealEngine::work()
{
    for (;;) {
        RealJob job;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty()) {
                // No thread outlives the last job.
                m_working = false;
                m_running = 0;
                m_runningCancel.reset();
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = job.activityId;
            m_runningCancel = job.cancel;
        }
        run(job);
    }
}

void RealEngine::fail(const RealJob& job, Answer answer, const char* function, const std::string& reason)
{
    m_host.warn(function, reason);
    finish(job, std::move(answer), nuance_natp_RECOG_RESULT_FAILED, failureAnswer(reason));
}

void RealEngine::finish(const RealJob& job, Answer answer, nuance_natp_Recog_Result_enum_ outcome, std::string text)
{
    answer.recogResult = outcome;
    if (answer.callback == Callback::RecordAudioResult) {
        if (outcome != nuance_natp_RECOG_RESULT_OK)
            answer.status = nuance_natp_FB_STATUS_FAILED;
    } else {
        answer.text = std::move(text);
    }
    m_host.finish(job.activityId, std::move(answer));
}

void RealEngine::run(const RealJob& job)
{
    Answer answer = job.result;
    if (!job.languageHasModel) {
        answer.status = nuance_natp_FB_STATUS_FAILED;
        fail(job, answer, RecognitionFunction,
             "no recognition model for the language; only " + Real::Decoder::modelLanguage() + " has one");
        return;
    }
    // The grammar is built and loaded while the person speaks: the first recognition of a process
    // (or the first after the vocabularies changed) does not wait for it after the speech ended.
    // The thread starts once the audio is open and ends with the listening: joined on every way
    // out of here.
    if (job.fb != Fb::DictationRecog && job.fb != Fb::RecordAudio) {
        // The groups the next upload's grammar is prepared for.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastGroups = job.groups;
        // The uploaded files come first; the rest the recognition named itself. A job that does
        // not begin with them (one unloaded since) leaves the next upload nothing to build.
        m_groupsKnown = job.vocabularyFiles.size() >= m_uploaded.size()
            && std::equal(m_uploaded.begin(), m_uploaded.end(), job.vocabularyFiles.begin());
        m_lastOwnFiles.assign(job.vocabularyFiles.begin() + std::ptrdiff_t(m_groupsKnown ? m_uploaded.size() : 0),
                              job.vocabularyFiles.end());
    }
    Prepared prepared;
    std::thread grammarBuild;
    struct Joined {
        std::thread& thread;
        ~Joined()
        {
            if (thread.joinable())
                thread.join();
        }
    } joined{grammarBuild};
    Real::ListenHooks hooks;
    if (job.fb != Fb::DictationRecog && job.fb != Fb::RecordAudio)
        hooks.opened = [&] { grammarBuild = std::thread([this, &job, &prepared] { prepared = prepareGrammar(job); }); };
    hooks.chunk = [this, &job](const Real::SpeechDetector::Step& step) { return signalChunk(job, step); };
    hooks.waitUntil = [this, &job](std::chrono::steady_clock::time_point until) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cancelled.wait_until(lock, until, [&] { return job.cancel->load(); });
    };
    const Real::ListenRequest request{job.input, job.audioFile, job.refusal, job.paced};

    const Real::Heard heard = Real::listen(request, *job.cancel, hooks);
    switch (heard.outcome) {
    case Real::Heard::Gone:
        return; // the abort has answered
    case Real::Heard::Failed:
        fail(job, answer, RecognitionFunction, heard.error);
        return;
    case Real::Heard::Speech:
    case Real::Heard::Silence:
        break;
    }
    if (job.signalStates && !m_host.step(job.activityId, Answer::stateSet(nuance_natp_SIGNAL_STATE_RECOG_END)))
        return;
    if (job.fb == Fb::RecordAudio) {
        std::string error;
        if (!writeRecording(answer.text, heard.utterance, &error)) {
            m_host.warn("NuanceSim::realRecording()", error);
            finish(job, answer, nuance_natp_RECOG_RESULT_FAILED, std::string());
        } else {
            finish(job, answer, nuance_natp_RECOG_RESULT_OK, std::string());
        }
        return;
    }
    if (heard.outcome == Real::Heard::Silence) {
        finish(job, answer, nuance_natp_RECOG_RESULT_INITIAL_TIMEOUT, "{\"results\":[]}");
        return;
    }
    if (job.fb == Fb::DictationRecog) {
        std::string error;
        if (!ensureDecoder(&error)) {
            fail(job, answer, RecognitionFunction, error);
            return;
        }
        dictate(job, heard.utterance, answer);
        return;
    }
    if (grammarBuild.joinable())
        grammarBuild.join();
    if (job.cancel->load())
        return;
    if (!prepared.grammar) {
        fail(job, answer, RecognitionFunction, prepared.error);
        return;
    }
    recognise(job, *prepared.grammar, heard.utterance, answer);
}

RealEngine::Prepared RealEngine::prepareGrammar(const RealJob& job)
{
    Prepared prepared;
    if (!ensureDecoder(&prepared.error))
        return prepared;
    std::shared_ptr<const Real::Grammar> grammar = grammarFor(job, &prepared.error);
    if (job.cancel->load())
        return prepared;
    if (!grammar || !m_decoder->setGrammar(*grammar, &prepared.error)) {
        m_grammar.reset();
        return prepared;
    }
    prepared.grammar = std::move(grammar);
    return prepared;
}

bool RealEngine::signalChunk(const RealJob& job, const Real::SpeechDetector::Step& step)
{
    if (!job.signalStates)
        return true;
    if (!m_host.step(job.activityId, Answer::soundLevelChanged(soundLevelOf(step.dbfs))))
        return false;
    return !step.speechBegan || m_host.step(job.activityId, Answer::stateSet(nuance_natp_SIGNAL_STATE_SPEECH_DETECTED));
}

bool RealEngine::ensureDecoder(std::string* error)
{
    // A speaker chosen, forgotten or enrolled anew since the decoder was made: a new one applies it
    // (a damaged adaptation is warned about and the general model used).
    const std::string stamp = Real::adaptationStamp();
    if (m_decoder && stamp != m_adaptation)
        m_decoder.reset();
    if (!m_decoder || stamp != m_adaptation) {
        std::string problem;
        Real::activeAdaptation(&problem);
        if (!problem.empty())
            m_host.warn(RecognitionFunction, problem);
    }
    m_adaptation = stamp;
    if (m_decoder)
        return true;
    if (!Real::Decoder::available(error))
        return false;
    m_decoder.reset(new Real::Decoder);
    return true;
}

void RealEngine::dictate(const RealJob& job, const Real::Samples& samples, Answer answer)
{
    const Real::DecodeResult decoded = m_decoder->dictate(samples, *job.cancel);
    if (job.cancel->load())
        return;
    m_host.heard(decoded.hypothesis);
    if (!decoded.ok || decoded.words.empty())
        finish(job, answer, nuance_natp_RECOG_RESULT_REJECTED, "{\"results\":[]}");
    else
        finish(job, answer, nuance_natp_RECOG_RESULT_OK, dictationAnswer(decoded.words));
}

std::shared_ptr<const Real::Grammar> RealEngine::grammarFor(const RealJob& job, std::string* error)
{
    const std::string inputs = grammarInputsOf(job);
    if (m_grammar && m_grammarInputs == inputs)
        return m_grammar;
    {
        // An upload's preparation at work builds what this recognition needs: waited for, not
        // done twice beside it (an abort ends both).
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cancelled.wait(lock, [&] { return !m_preparing || job.cancel->load(); });
    }
    if (job.cancel->load())
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pronouncing);
        if (m_ready.grammar && m_ready.inputs == inputs && m_ready.adaptation == m_adaptation) {
            // Built and loaded after the upload: taken as it is, the decoder with it.
            m_decoder = std::move(m_ready.decoder);
            m_grammar = std::move(m_ready.grammar);
            m_grammarInputs = inputs;
            m_ready = Ready();
            for (const std::string& left : m_grammar->leftOut)
                m_host.warn(RecognitionFunction, left);
            return m_grammar;
        }
        m_ready = Ready(); // built from what is no longer asked for
    }
    Real::Vocabularies vocabularies;
    for (const auto& file : job.vocabularyFiles) {
        // An abort ends the build between files too: a large address book takes a while to read.
        if (job.cancel->load())
            return nullptr;
        std::string unread;
        if (!Real::readEcoVocabulary(file.first, file.second, &vocabularies, &unread))
            m_host.warn(RecognitionFunction, unread);
    }
    {
        // Waits for a preparation still at work (an abort ends both).
        std::lock_guard<std::mutex> lock(m_pronouncing);
        if (!m_pronouncer)
            m_pronouncer.reset(new Real::Pronouncer(Real::Decoder::dictionaryPath()));
        m_grammar = Real::Grammar::build(Real::Patterns::builtIn(), job.groups, vocabularies, *m_pronouncer, error,
                                         job.cancel.get());
    }
    m_grammarInputs = m_grammar ? inputs : std::string();
    if (m_grammar) {
        for (const std::string& left : m_grammar->leftOut)
            m_host.warn(RecognitionFunction, left);
    }
    return m_grammar;
}

void RealEngine::recognise(const RealJob& job, const Real::Grammar& grammar, const Real::Samples& samples,
                           Answer answer)
{
    const Real::DecodeResult decoded = m_decoder->decode(samples, *job.cancel, true);
    if (job.cancel->load())
        return;
    // The grammar's one answer: what the words say, whether to act on it, and its JSON.
    const Real::Decision decision = Real::judge(grammar, decoded);
    // KOV_SIM_TRACE=1 shows what the decoder made of each utterance, for tuning.
    if (std::getenv("KOV_SIM_TRACE")) {
        std::fprintf(stderr,
                     "kov.platform: NuanceSim::realRecognition(): decoded \"%s\" grammar %d phones %d frames %d: %s "
                     "(measures %s)\n",
                     decoded.hypothesis.c_str(), decoded.grammarScore, decoded.phoneScore, decoded.frames,
                     decision.accepted ? "accepted" : "rejected", Real::rejectionMeasures(decoded).c_str());
    }
    m_host.heard(decision.heard);
    finish(job, answer, decision.accepted ? nuance_natp_RECOG_RESULT_OK : nuance_natp_RECOG_RESULT_REJECTED,
           decision.json);
}

} // namespace NuanceSim
