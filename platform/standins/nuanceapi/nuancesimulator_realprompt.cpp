#include "nuanceapi/private/nuancesimulator_p.h"
#include "nuanceapi/private/pulsestream_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <cstdio>
#include <filesystem>
#include <system_error>


// The real mode's prompts: each sentence spoken by espeak-ng in the prompter's language, to the
// default playback device or into one WAV file per prompt, at the pace of the audio.

namespace NuanceSim {

std::vector<std::string> promptSentences(const std::string& text)
{
    std::vector<std::string> sentences;
    std::string current;
    bool content = false;
    for (char c : text) {
        current += c;
        if (c == '.' || c == '!' || c == '?') {
            if (content)
                sentences.push_back(current);
            current.clear();
            content = false;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            content = true;
        }
    }
    if (content)
        sentences.push_back(current);
    if (sentences.empty())
        sentences.emplace_back();
    return sentences;
}

std::deque<Answer> promptSteps(int sentenceCount, Answer result)
{
    std::deque<Answer> steps;
    for (int i = 1; i <= sentenceCount; ++i) {
        Answer playing;
        playing.callback = Callback::PromptPlaying;
        playing.sentenceCount = sentenceCount;
        playing.currentSentence = i;
        steps.push_back(playing);
    }
    steps.push_back(std::move(result));
    return steps;
}

namespace {

// Audio is handed out in slices this long, so that an abort stops a sentence within one.
constexpr int SliceMs = 100;

// Where a prompt's audio goes.
class PromptSink {
public:
    virtual ~PromptSink() = default;
    // Plays one slice; returns when it is (nearly) heard. False with *error when the device fails
    // (or "" when the prompt was stopped).
    virtual bool write(const std::int16_t* samples, std::size_t count, std::string* error) = 0;
    // The sentence is over: wait until it has been heard. False as write().
    virtual bool drain(std::string*) { return true; }
    // Aborted: drop what is still queued.
    virtual void flush() {}
};

// The default playback device: every wait on the sound server is bounded and ends at an abort.
class PulseSink : public PromptSink {
public:
    static std::unique_ptr<PromptSink> open(PulseStream::Cancelled stopped, std::string* error)
    {
        // A short queue, so that each PromptPlaying comes as its sentence is heard.
        constexpr auto queueBytes = static_cast<std::uint32_t>(16000 / 1000 * 2 * 2 * SliceMs);
        std::unique_ptr<PulseStream> stream = PulseStream::open(PulseStream::Direction::Playback, "prompt", 0,
                                                                queueBytes, std::move(stopped), error);
        if (!stream) {
            if (!error->empty())
                *error = "the default playback device cannot be used: " + *error
                    + "; write the prompts into a folder instead (setPromptFolder)";
            return nullptr;
        }
        return std::unique_ptr<PromptSink>(new PulseSink(std::move(stream)));
    }

    bool write(const std::int16_t* samples, std::size_t count, std::string* error) override
    {
        if (m_stream->write(samples, count, error))
            return true;
        if (!error->empty())
            *error = "the default playback device failed: " + *error;
        return false;
    }

    bool drain(std::string* error) override
    {
        if (m_stream->drain(error))
            return true;
        if (!error->empty())
            *error = "the default playback device failed: " + *error;
        return false;
    }
    void flush() override { m_stream->flush(); }

private:
    explicit PulseSink(std::unique_ptr<PulseStream> stream)
        : m_stream(std::move(stream))
    {
    }
    std::unique_ptr<PulseStream> m_stream;
};

// Speaks into memory for a WAV file; the pace of the audio is kept by the player.
class FileSink : public PromptSink {
public:
    bool write(const std::int16_t* samples, std::size_t count, std::string*) override
    {
        audio.samples.insert(audio.samples.end(), samples, samples + count);
        return true;
    }
    Pcm audio;
};

} // namespace

void SimulatorPrivate::failPrompt(std::uint64_t activityId, const std::string& why, const char* function)
{
    engineWarning(function, "a prompt cannot be played: " + why);
    Activity* prompt = activityById(activityId);
    if (!prompt || prompt->steps.empty())
        return;
    // No sentence is heard: only the end, as failed.
    Answer result = prompt->steps.back();
    result.status = nuance_natp_FB_STATUS_FAILED;
    result.promptStatus = nuance_natp_PROMPT_RESULT_FAILED;
    prompt->steps.clear();
    prompt->steps.push_back(std::move(result));
    prompt->gate = 1;
    wake.notify_all();
}

void SimulatorPrivate::startSpokenPrompt(const FbCall& call)
{
    const bool audioFile = call.record.number("type") == static_cast<long long>(nuance_natp_PROMPT_TYPE_AUDIO);
    const std::string text = call.record.text("text");
    // An audio prompt is one sentence, whatever dots its file name has.
    std::vector<std::string> sentences = audioFile ? std::vector<std::string>{text} : promptSentences(text);
    const int count = static_cast<int>(sentences.size());
    Answer result = call.result(Callback::PromptResult);
    result.promptStatus = nuance_natp_PROMPT_RESULT_OK;
    std::deque<Answer> steps = promptSteps(count, result);
    Activity& activity = addFbActivity(call.fb, call.handle, std::move(steps));
    activity.gate = 0;
    ++runningPlayers;
    ++busyPlayers;
    // The player ends with its prompt; nothing waits for it but reset().
    std::thread(&SimulatorPrivate::playPrompt, this, activity.id, std::move(sentences), audioFile, serverPrompter,
                promptFolder)
        .detach();
}

namespace {

// Where a prompt goes (a folder of WAV files, or the default playback device) and the voice that
// says it; error says why it cannot be played.
struct PromptOutput {
    std::unique_ptr<PromptSink> sink;
    FileSink* file = nullptr;
    Espeak::Voice voice;
    std::string error;
};

PromptOutput openPromptOutput(bool audioFile, const std::string& language, const std::string& folder,
                              PulseStream::Cancelled stopped)
{
    PromptOutput output;
    std::error_code folderError;
    if (!folder.empty() && !std::filesystem::is_directory(folder, folderError)) {
        output.error = "the prompt folder \"" + folder + "\" is not a folder";
    } else if (!folder.empty()) {
        auto fileSink = std::make_unique<FileSink>();
        output.file = fileSink.get();
        output.sink = std::move(fileSink);
    } else {
#if KOV_SIM_HAS_PULSE
        output.sink = PulseSink::open(std::move(stopped), &output.error);
#else
        output.error = "this build of the simulated speech server has no playback (libpulse); write the "
                       "prompts into a folder instead (setPromptFolder)";
#endif
    }
    if (output.error.empty() && !audioFile) {
        output.voice.name = Espeak::voiceForLanguage(language);
        if (language.empty())
            output.error = "no prompter language is set (PromptLanguageChanged)";
        else if (output.voice.name.empty())
            output.error = "espeak-ng has no voice for the prompter language \"" + language + "\"";
        else
            Espeak::available(&output.error);
    }
    return output;
}

} // namespace

bool SimulatorPrivate::promptGone(std::uint64_t activityId)
{
    std::lock_guard<std::mutex> lock(mutex);
    return activityById(activityId) == nullptr;
}

void SimulatorPrivate::playPrompt(std::uint64_t activityId, std::vector<std::string> sentences, bool audioFile,
                                  std::string language, std::string folder)
{
    // The sound server's waits end when the prompt does (an abort, a reset).
    PromptOutput output =
        openPromptOutput(audioFile, language, folder, [this, activityId] { return promptGone(activityId); });
    std::string error = output.error;
    std::unique_ptr<PromptSink> sink = std::move(output.sink);
    FileSink* const file = output.file;
    const Espeak::Voice voice = output.voice;

    std::unique_lock<std::mutex> lock(mutex);
    bool finished = false;
    // No sink and no reason: the prompt ended while the device was opening.
    while (error.empty() && sink) {
        // Wait until the previous step has been delivered and the prompt is not paused or held.
        bool waiting = false;
        for (;;) {
            Activity* prompt = activityById(activityId);
            if (!prompt || (prompt->gate == 0 && !prompt->paused && prompt->reply != Reply::Never))
                break;
            // A paused or held prompt leaves the server idle, as a scripted one does.
            if (!waiting && (prompt->paused || prompt->reply == Reply::Never)) {
                waiting = true;
                --busyPlayers;
                changed.notify_all();
            }
            changed.wait(lock);
        }
        if (waiting)
            ++busyPlayers;
        Activity* prompt = activityById(activityId);
        if (!prompt || prompt->steps.empty())
            break;
        const Answer& next = prompt->steps.front();
        if (next.callback != Callback::PromptPlaying) {
            // The end of the prompt: its file first, so that whoever gets the end finds it.
            if (file) {
                // The number is taken and counted in one step: two prompts that end together
                // write two files.
                const std::string path = folder + "/prompt-" + std::to_string(nextPromptFile++) + ".wav";
                lock.unlock();
                const bool written = writeWav(path, file->audio, &error);
                lock.lock();
                if (!written)
                    break;
                promptFiles.push_back(path);
                prompt = activityById(activityId);
                if (!prompt)
                    break;
            }
            prompt->gate = 1;
            wake.notify_all();
            finished = true;
            break;
        }
        const int sentence = next.currentSentence;
        lock.unlock();

        Pcm audio;
        const std::string& text = sentences[static_cast<std::size_t>(sentence - 1)];
        const bool spoken = audioFile ? readWav(text, &audio, &error) : Espeak::synthesize(text, voice, &audio, &error);

        lock.lock();
        if (!spoken)
            break;
        prompt = activityById(activityId);
        // A resume while speaking may have skipped this sentence, a pause holds it: look again.
        if (!prompt || prompt->steps.empty() || prompt->paused || prompt->gate != 0
            || prompt->steps.front().callback != Callback::PromptPlaying
            || prompt->steps.front().currentSentence != sentence) {
            continue;
        }
        prompt->gate = 1; // the sentence starts: its PromptPlaying goes out
        wake.notify_all();

        std::size_t at = 0;
        const std::size_t slice = static_cast<std::size_t>(audio.sampleRate / 1000 * SliceMs);
        Clock::time_point heard = Clock::now();
        bool stopped = false;
        while (at < audio.samples.size()) {
            const std::size_t count = std::min(slice, audio.samples.size() - at);
            lock.unlock();
            const bool played = sink->write(audio.samples.data() + at, count, &error);
            lock.lock();
            if (!played) {
                stopped = error.empty();
                break;
            }
            at += count;
            heard += std::chrono::milliseconds(static_cast<long long>(count) * 1000 / audio.sampleRate);
            // Into a file the audio goes at once: keep its pace here, as a listener would hear it.
            if (file)
                changed.wait_until(lock, heard, [&] { return activityById(activityId) == nullptr; });
            if (!activityById(activityId)) {
                stopped = true;
                break;
            }
        }
        if (!error.empty())
            break;
        if (stopped) {
            lock.unlock();
            sink->flush();
            lock.lock();
            break;
        }
        lock.unlock();
        sink->drain(&error);
        lock.lock();
    }
    if (!finished && !error.empty())
        failPrompt(activityId, error, __PRETTY_FUNCTION__);
    --runningPlayers;
    --busyPlayers;
    changed.notify_all();
    lock.unlock();
    sink.reset();
}

} // namespace NuanceSim
