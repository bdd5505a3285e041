/*
 * Keeps the settings a real recognition draws on in one RealMode object, which the first setter or
 * noted vocabulary creates; until then getters report nothing queued, no microphone and nothing
 * heard. The Simulator methods that touch this state do so under d->mutex, while the
 * SimulatorPrivate methods here take no lock themselves. Changes to the queue and the microphone
 * are announced through notify with the mutex still held.
 */
#include "nuanceapi/private/nuancesimulator_p.h"
#include "nuanceapi/private/nuancesimulator_realengine_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <cstdio>

// The simulated server's real mode, as the simulator sets it: what a recognition listens to (a
// WAV file, a queue of them, or the default capture device) and which vocabularies it may name.
// The server makes each recognition's job of them (nuancesimulator_server.cpp).

namespace NuanceSim {

namespace {

// A file named as the client names radio station files lists stations.
std::string pickListClassOfFile(const std::string& path)
{
    // Only the last path component counts: "/data/RADIO_STATIONS_1" gives "RADIO_STATIONS_1" and
    // so "station", while a directory of that name classifies nothing.
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.compare(0, 14, "RADIO_STATIONS") == 0 || name.compare(0, 5, "SDARS") == 0)
        return "station";
    return std::string();
}

} // namespace

// Code that holds the pointer needs only this operator's declaration, since the delete is compiled
// here, where RealMode is complete.
void RealModeDeleter::operator()(RealMode* mode) const { delete mode; }

void SimulatorPrivate::restoreRealDefaults()
{
    if (real) {
        // Running jobs are cancelled before their settings are cleared; the engine itself is kept.
        if (real->engine)
            real->engine->cancelAll();
        real->audioFiles.clear();
        real->microphone = false;
        real->paced = false;
        real->vocabularyFiles.clear();
        real->lastHeard.clear();
    }
    // Sent even when no RealMode exists or nothing changed.
    for (StateChange change : {StateChange::AudioQueue, StateChange::Microphone, StateChange::LastHeard})
        notify(change);
}

bool SimulatorPrivate::recognizerModelFor(const std::string& iso) const
{
    // Outside the real mode every language passes; in it, only the exact code of the decoder's one
    // model.
    return !realMode() || iso == Real::Decoder::modelLanguage();
}

void SimulatorPrivate::noteVocabularyFile(const std::string& path, const std::string& kind, bool unload)
{
    if (path.empty())
        return;
    if (!real)
        real.reset(new RealMode);
    // Keyed by path, so loading a file again replaces its kind instead of adding an entry. The set
    // is kept up outside the real mode too.
    if (unload)
        real->vocabularyFiles.erase(path);
    else
        real->vocabularyFiles[path] = kind.empty() ? pickListClassOfFile(path) : kind;
    // The pronunciations are worked out now, off the road of the next recognition.
    if (realMode() && !unload) {
        // The engine gets the whole set as a copy of its own, not just the new file.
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

// ---- Simulator: the real mode's control --------------------------------------------------------

bool Simulator::realEngineAvailable(std::string* why)
{
    // The decoder is asked first, and if it is missing its reason is the one reported.
    return Real::Decoder::available(why) && Espeak::available(why);
}

bool Simulator::isAudioPath(const std::string& path, std::string* why)
{
    // Checks the text of the path only; a missing or malformed file shows when it is opened. The
    // fault is worded to follow "the audio file path".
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
    // Called without the mutex, which setAudioQueue locks itself.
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
        // A refusal the caller already set is kept and the path is not checked again.
        if (entry.refusal.empty() && !isAudioPath(entry.path, &fault))
            entry.refusal = "the audio file path " + fault;
        if (!entry.refusal.empty()) {
            // Named as given, a NUL byte shown: it names no file anyway.
            std::string shown;
            // The three characters a, NUL, b become the four characters a\0b, so the warning
            // prints whole.
            for (char c : entry.path)
                shown += c == '\0' ? std::string("\\0") : std::string(1, c);
            entry.path = std::move(shown);
            d->engineWarning(__PRETTY_FUNCTION__, "\"" + entry.path + "\" refused: " + entry.refusal
                                 + "; the recognition that takes it fails");
        }
        // Refused entries keep their place in the queue, so later files are not taken a
        // recognition early.
        d->real->audioFiles.push_back(std::move(entry));
    }
    d->notify(StateChange::AudioQueue);
}

AudioInput Simulator::nextAudioInput() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->real)
        return AudioInput::None;
    // Files go before the microphone, and a refused entry still counts as a file.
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
    // Parsed into a throwaway before locking: a bad file changes nothing, and reading it holds up
    // no other caller.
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
