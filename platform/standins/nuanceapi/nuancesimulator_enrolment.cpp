// The simulator's enrolment: one at a time, read, recorded and adapted on a thread of its own.
#include "nuanceapi/private/nuancesimulator_realenrol_p.h"
#include "nuanceapi/private/nuancesimulator_realenrolfiles_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace NuanceSim {
namespace Real {
namespace enrol {

// The sentences cover the command grammar's words and sounds (calling, numbers and phone types,
// radio, music, destinations, polite openings) without being its test sentences: a speaker reads
// each command word in other company than the tests say it.
const std::vector<std::string>& sentences()
{
    // The order is part of the protocol: recording n belongs to entry n, and next() and add()
    // index the list by the number of sentences read. The length, 24, is also the upper limit that
    // start() accepts.
    static const std::vector<std::string> list = {
        "please call my sister on her mobile phone",
        "could you dial the office number for me",
        "i would like to hear the radio station now",
        "navigate to seven main street in the city",
        "play the next song of this album",
        "skip the track and play the one after",
        "take me home by the shortest road",
        "turn the radio on and find the news",
        "set a new destination at twelve river road",
        "i want to listen to music by my favourite artist",
        "call work and then call home thank you",
        "would you play the title i heard yesterday",
        "drive to three hundred park avenue please",
        "switch to another station with some jazz",
        "dial the number of the hotel near the station",
        "can you please go to the airport",
        "i need to call my brother at his office",
        "let's go to the centre of town",
        "play the album from start to finish",
        "find the street with the best coffee",
        "eight nine ten eleven thirteen fourteen",
        "fifteen sixteen seventeen eighteen nineteen twenty",
        "one two four five six on the cell",
        "thanks that was the right number",
    };
    return list;
}

} // namespace enrol

namespace {

constexpr int ReadRate = 16000;
// A tenth of a second, 1600 samples, is the unit in which loudness and length of speech are
// measured below.
constexpr int ReadChunk = ReadRate / 10;

// Root mean square level of one chunk in decibels below full scale: an RMS of 3277 gives about
// -20. A short last chunk is averaged over its own length. Silence gives -200, as the logarithm of
// zero has no usable value.
double chunkDbfs(const Samples& samples, std::size_t from)
{
    const std::size_t to = std::min(samples.size(), from + ReadChunk);
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = to > from ? std::sqrt(sum / double(to - from)) : 0;
    return rms > 0 ? 20 * std::log10(rms / 32768.0) : -200;
}

} // namespace

// Tests for speech at all, then for enough of it, then for an end that is not cut. The first
// failure decides, and kind and why are written only then. Empty samples leave loudest at -200 and
// count as no speech.
bool checkEnrolmentAudio(const Samples& samples, const std::string& sentence, EnrolmentError* kind,
                         std::string* why)
{
    double loudest = -200;
    for (std::size_t at = 0; at < samples.size(); at += ReadChunk)
        loudest = std::max(loudest, chunkDbfs(samples, at));
    // -50 dB is an RMS of about 104 out of 32768.
    if (loudest < -50) {
        *kind = EnrolmentError::NoSpeech;
        *why = "the recording holds no speech";
        return false;
    }
    // Speech: the tenths within 25 dB of the loudest.
    int speechChunks = 0;
    // Relative to the loudest chunk, so a quiet and a loud speaker are measured alike: with a
    // loudest chunk at -20 dB, every chunk above -45 dB counts as speech.
    for (std::size_t at = 0; at < samples.size(); at += ReadChunk)
        speechChunks += chunkDbfs(samples, at) > loudest - 25 ? 1 : 0;
    // A word takes a speaker a fifth of a second at the least.
    const std::size_t words = enrol::wordsOf(sentence).size();
    // For a sentence of eight words the limit is 9.6 chunks, so nine tenths of a second of speech
    // are refused and ten pass.
    if (double(speechChunks) < 1.2 * double(words)) {
        *kind = EnrolmentError::CutOff;
        *why = "the recording is too short for the sentence \"" + sentence + "\"";
        return false;
    }
    // The last 30 ms still as loud as speech: the recording stopped while the speaker spoke (a
    // sentence's last sound dies away faster, even where a synthesiser cuts the quiet after it).
    constexpr std::size_t Tail = ReadRate * 3 / 100;
    // The size check keeps the unsigned subtraction below from wrapping round on a recording
    // shorter than the 480 samples of the tail.
    if (samples.size() >= Tail) {
        double sum = 0;
        for (std::size_t i = samples.size() - Tail; i < samples.size(); ++i)
            sum += double(samples[i]) * samples[i];
        const double rms = std::sqrt(sum / double(Tail));
        const double last = rms > 0 ? 20 * std::log10(rms / 32768.0) : -200;
        // With the loudest chunk at -20 dB, a tail at -30 dB is taken as cut off and one at -35 dB
        // passes.
        if (last > loudest - 12) {
            *kind = EnrolmentError::CutOff;
            *why = "the recording stops while the speaker still speaks";
            return false;
        }
    }
    return true;
}

} // namespace Real

// ---- the Simulator's enrolment ------------------------------------------------------------------

namespace {

// Carries one enrolment from Reading, through Recording and back for each microphone sentence, to
// Adapting and then Done or Failed. Recording and adapting run on threads made by launch(), each
// with a cancel flag of its own. State changes are made under m_mutex and announced by notify()
// after it is released, since notify() locks it again.
class Enroller {
public:
    static Enroller& get()
    {
        static Enroller enroller;
        return enroller;
    }

    // A std::thread destroyed while still joinable ends the program, so the threads must be gone
    // first. Cancelling before joining spares the wait for a whole adaptation. cancel() may call
    // the listeners here, so what they use must outlive this object or they must be removed
    // before.
    ~Enroller()
    {
        cancel();
        joinAll();
    }

    // Replaces an enrolment under way. The arguments are checked before anything is cancelled, so
    // a refused start leaves the running enrolment going and changes only its error and reason.
    bool start(const std::string& speaker, int count, std::string* error)
    {
        if (!Real::enrol::validName(speaker))
            return refuse(EnrolmentError::BadName, "the speaker's name \"" + speaker + "\" is not one", error);
        const int all = int(Real::enrol::sentences().size());
        if (count < Simulator::MinEnrolmentSentences || count > all)
            return refuse(EnrolmentError::TooFew,
                          "an enrolment reads " + std::to_string(Simulator::MinEnrolmentSentences) + " to "
                              + std::to_string(all) + " sentences, not " + std::to_string(count),
                          error);
        // The old job has to be over before the status is reset; otherwise a recording past its
        // last look at the cancel flag could add its sentence to the new enrolment.
        cancel();
        joinAll();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_status = EnrolmentStatus();
            m_status.state = EnrolmentState::Reading;
            m_status.speaker = speaker;
            m_status.sentencesWanted = count;
            m_recordings.clear();
        }
        notify();
        return true;
    }

    // Does not advance: the same sentence comes back until add() has accepted a recording of it.
    // After three accepted recordings it gives index 3, the fourth sentence. An empty string means
    // that nothing is to be read now.
    std::string next() const
    {
        reap();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_status.state != EnrolmentState::Reading || m_status.sentencesRead >= m_status.sentencesWanted)
            return std::string();
        return Real::enrol::sentences()[std::size_t(m_status.sentencesRead)];
    }

    bool addFile(const std::string& path, std::string* error)
    {
        // The sentence is fixed before the file is read without the lock; add() checks later that
        // it is still the one wanted.
        const std::string sentence = next();
        if (sentence.empty())
            return refuse(EnrolmentError::NotReading, "no enrolment sentence is to be read", error);
        Pcm pcm;
        std::string why;
        if (!readWav(path, &pcm, &why, 30))
            return refuse(EnrolmentError::Unreadable, why, error);
        return add(sentence, std::move(pcm.samples), error);
    }

    // True means only that the recording has begun. How it went shows in status() once the state
    // has left Recording, with the error and reason set there.
    bool record(std::string* error)
    {
        const std::string sentence = next();
        if (sentence.empty())
            return refuse(EnrolmentError::NotReading, "no enrolment sentence is to be read", error);
        // The previous recording sets the state back to Reading before it has finished adding its
        // sentence and telling the listeners, so its thread may still be at work here.
        joinAll();
        // A fresh flag for each job: setting an old one cannot stop the new job. The thread shares
        // ownership, so the flag lives on when m_cancel moves to the next job.
        auto cancelFlag = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // In this state next() returns nothing, so a second record() or an addFile() is
            // refused while the microphone is in use.
            m_status.state = EnrolmentState::Recording;
            m_cancel = cancelFlag;
        }
        notify();
        launch([this, sentence, cancelFlag] {
            Real::ListenRequest request;
            request.input = AudioInput::Microphone;
            Real::ListenHooks hooks;
            hooks.opened = [] {};
            hooks.chunk = [](const Real::SpeechDetector::Step&) { return true; };
            hooks.waitUntil = [](std::chrono::steady_clock::time_point) {};
            Real::Heard heard = Real::listen(request, *cancelFlag, hooks);
            // cancel() has already put the status back to its default; going on would turn it into
            // Reading again.
            if (cancelFlag->load())
                return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Has to come before add(), which accepts a sentence only in the Reading state.
                // After a failed recording the count has not moved, so the same sentence can be
                // tried again.
                m_status.state = EnrolmentState::Reading;
            }
            // record() has returned by now, so the caller's error string must not be touched from
            // this thread; the reason reaches the caller through the status.
            std::string ignored;
            if (heard.outcome == Real::Heard::Speech)
                add(sentence, std::move(heard.utterance), &ignored);
            else
                refuse(heard.outcome == Real::Heard::Silence ? EnrolmentError::NoSpeech : EnrolmentError::Unreadable,
                       heard.outcome == Real::Heard::Silence ? "the recording holds no speech" : heard.error,
                       &ignored);
        });
        return true;
    }

    // May come before all wanted sentences are read, as long as the minimum is reached. Returns
    // true once the adaptation has started; its outcome is told by status() or wait().
    bool finish(std::string* error)
    {
        std::vector<Real::EnrolmentRecording> recordings;
        std::string speaker;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_status.state != EnrolmentState::Reading) {
                m_status.error = EnrolmentError::NotReading;
                m_status.reason = "no enrolment is being read";
            } else if (m_status.sentencesRead < Simulator::MinEnrolmentSentences) {
                m_status.error = EnrolmentError::TooFew;
                m_status.reason = "an adaptation needs " + std::to_string(Simulator::MinEnrolmentSentences)
                    + " sentences, " + std::to_string(m_status.sentencesRead) + " were read";
            } else {
                m_status.error = EnrolmentError::None;
                m_status.reason.clear();
            }
            // Refused: the state stays (too few: the sentences read are kept, the speaker may read on).
            if (m_status.error != EnrolmentError::None && error)
                *error = m_status.reason;
            if (m_status.error == EnrolmentError::None) {
                // Set under the same lock that copies the recordings, so add() can put in no
                // further sentence that the copy would lack. The job works on the copy because
                // cancel() empties m_recordings at once.
                m_status.state = EnrolmentState::Adapting;
                m_status.progress = 0;
                recordings = m_recordings;
                speaker = m_status.speaker;
            }
        }
        notify();
        // Filled only when the request was accepted, so an empty list stands for a refusal here.
        if (recordings.empty())
            return false;
        joinAll();
        auto cancelFlag = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cancel = cancelFlag;
        }
        launch([this, recordings, speaker, cancelFlag] {
            const Real::AdaptationResult result
                = Real::adapt(recordings, *cancelFlag, Simulator::MaxAdaptationSeconds, [this, cancelFlag](int percent) {
                      {
                          std::lock_guard<std::mutex> lock(m_mutex);
                          // Looked at under m_mutex, where cancel() also sets it: progress can
                          // then not be written into a status that cancel() has just reset.
                          if (cancelFlag->load())
                              return;
                          m_status.progress = percent;
                      }
                      notify();
                  });
            // A cancelled adaptation is neither stored nor reported, even if its result was ready.
            if (cancelFlag->load())
                return;
            EnrolmentError error = result.error;
            std::string reason = result.reason;
            // Only a successful result is stored. If that fails, the enrolment ends as Failed with
            // Storage and the reason that store() wrote.
            if (error == EnrolmentError::None && !store(speaker, result, &reason))
                error = EnrolmentError::Storage;

            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_status.state = error == EnrolmentError::None ? EnrolmentState::Done : EnrolmentState::Failed;
                // Done with result.adapted false leaves this false, and so does a failure. start()
                // and cancel() do not touch it, so it tells of the last enrolment that ran to its
                // end.
                m_adapted = error == EnrolmentError::None && result.adapted;
                m_status.error = error;
                m_status.reason = reason;
                m_status.progress = error == EnrolmentError::None ? 100 : m_status.progress;
                m_recordings.clear();
            }
            notify();
        });
        return true;
    }

    // Sets the flag and resets the status but does not wait for the thread; start() and the
    // destructor join afterwards. A Done or Failed status is kept, so a late cancel does not wipe
    // out the result, and the listeners are then not called.
    void cancel()
    {
        reap();
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_cancel)
                m_cancel->store(true);
            if (m_status.state == EnrolmentState::Reading || m_status.state == EnrolmentState::Recording
                || m_status.state == EnrolmentState::Adapting) {
                m_status = EnrolmentStatus();
                changed = true;
            }
            m_recordings.clear();
        }
        if (changed)
            notify();
    }

    bool adapted() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_adapted;
    }

    EnrolmentStatus status() const
    {
        // Threads that have ended are joined here too, so a caller that only polls the status
        // leaves none behind.
        reap();
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_status;
    }

    // Over once the state says so and every thread but the caller's has told its listeners and
    // ended; that thread is then joined here, so that none is left after the job.
    bool wait(Milliseconds timeout) const
    {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool over = m_changed.wait_for(lock, timeout, [this, self] {
            // Reading counts as over: after record() the wait ends with that sentence, not with
            // the enrolment.
            if (m_status.state == EnrolmentState::Recording || m_status.state == EnrolmentState::Adapting)
                return false;
            for (const std::thread& thread : m_threads) {
                // The caller's own thread is left out, as a listener waiting on it would otherwise
                // wait for itself until the timeout.
                if (thread.get_id() != self
                    && std::find(m_ended.begin(), m_ended.end(), thread.get_id()) == m_ended.end())
                    return false;
            }
            return true;
        });
        // reap() locks m_mutex itself, so it has to be free by then.
        lock.unlock();
        if (over)
            reap();
        return over;
    }

    std::uint64_t addListener(std::function<void()> listener)
    {
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        // Ids start at 1, so 0 can stand for no listener.
        m_listeners.emplace(++m_nextListener, std::move(listener));
        return m_nextListener;
    }

    // Waits for a round of notifications on another thread to end, so once this returns the
    // listener is no longer called and what it uses may be destroyed.
    void removeListener(std::uint64_t id)
    {
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        m_listeners.erase(id);
    }

    static bool store(const std::string& speaker, const Real::AdaptationResult& result, std::string* why)
    {
        const std::string folder = Real::speakersFolder() + "/" + speaker;
        const std::string means = folder + "/" + Real::enrol::MeansFile;
        const std::string variances = folder + "/" + Real::enrol::VariancesFile;
        // The means go first and come back last: a power cut in between leaves a speaker without
        // means (not listed, not applied), never new variances under old means.
        const bool cleared = (::unlink(means.c_str()) == 0 || errno == ENOENT)
            && (::unlink(variances.c_str()) == 0 || errno == ENOENT);
        // The chain stops at the first failure, which keeps the order: variances, means, then the
        // choice file that makes this speaker the chosen one. A result without variances writes
        // none, and those of an earlier enrolment are already removed. For a new speaker the files
        // to clear do not exist, which ENOENT lets pass.
        if (!Real::enrol::makeFolders(folder) || !cleared
            || (!result.variances.empty() && !Real::enrol::writeFileAtomically(variances, result.variances))
            || !Real::enrol::writeFileAtomically(means, result.means)
            || !Real::enrol::writeFileAtomically(Real::speakersFolder() + "/" + Real::enrol::ChoiceFile, speaker + "\n")) {
            *why = "cannot store the transform in " + folder;
            return false;
        }
        return true;
    }

private:
    Enroller() = default;

    // Records the error without changing the state, so the speaker can go on from where the
    // enrolment stood. It locks m_mutex and calls the listeners, so it must not be called with the
    // lock held. It returns false so that callers can return its result directly.
    bool refuse(EnrolmentError kind, const std::string& why, std::string* error)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_status.error = kind;
            m_status.reason = why;
        }
        if (error)
            *error = why;
        notify();
        return false;
    }

    bool add(const std::string& sentence, Real::Samples samples, std::string* error)
    {
        EnrolmentError kind = EnrolmentError::None;
        std::string why;
        if (!Real::checkEnrolmentAudio(samples, sentence, &kind, &why))
            return refuse(kind, why, error);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The audio was checked without the lock, so the enrolment may have moved on. If two
            // threads bring sentence 3, the first makes the size 4 and the second no longer
            // matches. The size is compared with the wanted count first, which keeps the index
            // inside the list.
            if (m_status.state != EnrolmentState::Reading || m_recordings.size() >= std::size_t(m_status.sentencesWanted)
                || Real::enrol::sentences()[m_recordings.size()] != sentence) {
                m_status.error = EnrolmentError::NotReading;
                m_status.reason = "the enrolment changed while the sentence was read";
            } else {
                m_recordings.push_back({sentence, std::move(samples)});
                m_status.sentencesRead = int(m_recordings.size());
                m_status.error = EnrolmentError::None;
                m_status.reason.clear();
            }
            // Copied while the lock is held, because another thread may change the status before
            // the lines below use it.
            kind = m_status.error;
            why = m_status.reason;
        }
        notify();
        if (kind != EnrolmentError::None && error)
            *error = why;
        return kind == EnrolmentError::None;
    }

    // Runs the job on a thread of its own. Its last step marks it ended, after the job's news has
    // reached the listeners; a listener may call back in from that thread.
    void launch(std::function<void()> job)
    {
        // Held until the thread is in m_threads. The new thread needs the same lock to mark itself
        // ended, so it cannot do so before it is listed.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.emplace_back([this, job]() mutable {
            job();
            job = nullptr; // what it holds (the recordings) goes before the thread is taken as ended
            std::lock_guard<std::mutex> ended(m_mutex);
            m_ended.push_back(std::this_thread::get_id());
            m_changed.notify_all();
        });
    }

    // Joins the threads that ended, outside the lock (joining waits for no listener then) and never
    // the caller's own: a listener on a thread of the enrolment may call any function here.
    void reap() const { join(true); }

    // Joins every thread but the caller's, also one still at work (cancelled before, or the
    // recording the next call waits for).
    void joinAll() { join(false); }

    // Threads are moved out of the list under the lock, so two callers cannot join the same one,
    // and are joined after it is released: a job needs m_mutex to finish, and joining with it held
    // would block both.
    void join(bool endedOnly) const
    {
        std::vector<std::thread> taken;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_threads.begin(); it != m_threads.end();) {
                const auto mark = std::find(m_ended.begin(), m_ended.end(), it->get_id());
                const bool ended = mark != m_ended.end();
                // A thread cannot join itself; its entry stays in the list for a later call from
                // another thread.
                if (it->get_id() == std::this_thread::get_id() || (endedOnly && !ended)) {
                    ++it;
                    continue;
                }
                if (ended)
                    m_ended.erase(mark);
                taken.push_back(std::move(*it));
                it = m_threads.erase(it);
            }
        }
        for (std::thread& thread : taken)
            thread.join();
    }

    // Must be called without m_mutex. The listeners run on the calling thread, which is either the
    // caller of a public function or a thread of the enrolment, so they cannot count on a
    // particular one.
    void notify()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_changed.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        for (auto& listener : m_listeners)
            listener.second();
    }

    // Guards the status, the recordings, m_adapted, m_cancel and both thread lists. Mutable
    // because const functions such as status() and wait() lock it and join threads.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    EnrolmentStatus m_status;
    bool m_adapted = false; // the last enrolment that ended Done made the speaker an adaptation
    std::vector<Real::EnrolmentRecording> m_recordings;
    // The flag of the latest job, null until the first recording or adaptation. It stays after the
    // job has ended, when setting it has no effect.
    std::shared_ptr<std::atomic<bool>> m_cancel;
    // The enrolment's threads not joined yet (at most one at work), and those of them that ended.
    mutable std::vector<std::thread> m_threads;
    mutable std::vector<std::thread::id> m_ended;
    // Apart from m_mutex so that a listener can read status() while this one is held. The order is
    // therefore this one first: never take it with m_mutex held.
    std::mutex m_listenersMutex;
    std::map<std::uint64_t, std::function<void()>> m_listeners;
    std::uint64_t m_nextListener = 0;
};

} // namespace

std::string enrolmentErrorName(EnrolmentError error)
{
    // Without a default label the compiler can warn when a new enumerator has no text; the return
    // after the switch serves values outside the enumeration.
    switch (error) {
    case EnrolmentError::None: return "no error";
    case EnrolmentError::BadName: return "bad speaker name";
    case EnrolmentError::NotReading: return "not reading";
    case EnrolmentError::Unreadable: return "unreadable audio";
    case EnrolmentError::NoSpeech: return "no speech";
    case EnrolmentError::CutOff: return "cut off";
    case EnrolmentError::TooFew: return "too few sentences";
    case EnrolmentError::Mismatch: return "not the sentences";
    case EnrolmentError::ToolsMissing: return "tools missing";
    case EnrolmentError::TimedOut: return "timed out";
    case EnrolmentError::Cancelled: return "cancelled";
    case EnrolmentError::Storage: return "storage";
    case EnrolmentError::BadAdaptation: return "bad adaptation";
    case EnrolmentError::UnknownSpeaker: return "unknown speaker";
    }
    return "unknown";
}

std::vector<std::string> Simulator::enrolmentSentences() { return Real::enrol::sentences(); }

bool Simulator::startEnrolment(const std::string& speaker, int sentences, std::string* error)
{
    return Enroller::get().start(speaker, sentences, error);
}

std::string Simulator::nextEnrolmentSentence() const { return Enroller::get().next(); }

bool Simulator::addEnrolmentAudio(const std::string& wavPath, std::string* error)
{
    return Enroller::get().addFile(wavPath, error);
}

bool Simulator::recordEnrolmentSentence(std::string* error) { return Enroller::get().record(error); }

bool Simulator::finishEnrolment(std::string* error) { return Enroller::get().finish(error); }

void Simulator::cancelEnrolment() { Enroller::get().cancel(); }

EnrolmentStatus Simulator::enrolmentStatus() const { return Enroller::get().status(); }

bool Simulator::enrolmentAdapted() const { return Enroller::get().adapted(); }

bool Simulator::waitForEnrolment(Milliseconds timeout) const { return Enroller::get().wait(timeout); }

std::uint64_t Simulator::addEnrolmentListener(std::function<void()> listener)
{
    return Enroller::get().addListener(std::move(listener));
}

void Simulator::removeEnrolmentListener(std::uint64_t id) { Enroller::get().removeListener(id); }

// Lists only speakers whose means file can be read, so one whose storing broke off before the
// means were written does not appear. A folder that cannot be opened gives an empty list. The
// names are sorted because readdir promises no order.
std::vector<std::string> Simulator::speakers() const
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(Real::speakersFolder().c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (Real::enrol::validName(name) && ::access(Real::enrol::meansPath(name).c_str(), R_OK) == 0)
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An empty name clears the choice, and clearing it when none is set succeeds. For a name, all
// checks come before the choice file is written, so a refused speaker leaves the earlier choice in
// place. Refusals go to stderr as well, and error may be null.
bool Simulator::setSpeaker(const std::string& speaker, std::string* error)
{
    const auto refuse = [error](const std::string& why) {
        if (error)
            *error = why;
        std::fprintf(stderr, "NuanceSim: %s\n", why.c_str());
        return false;
    };
    const std::string folder = Real::speakersFolder();
    if (speaker.empty()) {
        if (::unlink((folder + "/" + Real::enrol::ChoiceFile).c_str()) != 0 && errno != ENOENT)
            return refuse("cannot clear the chosen speaker in " + folder);
        return true;
    }
    if (!Real::enrol::validName(speaker))
        return refuse("the speaker's name \"" + speaker + "\" is not one");
    std::string why;
    // Asked separately so that a speaker never enrolled gets another message than one whose files
    // are damaged.
    if (::access(Real::enrol::meansPath(speaker).c_str(), F_OK) != 0)
        return refuse("no adaptation is stored for speaker " + speaker + " (" + Real::enrol::speakerFolder(speaker) + ")");
    if (!Real::checkAdaptation(Real::enrol::speakerFolder(speaker), &why))
        return refuse("the adaptation of speaker " + speaker + " (" + Real::enrol::speakerFolder(speaker)
                      + ") is damaged: " + why);
    if (!Real::enrol::makeFolders(folder) || !Real::enrol::writeFileAtomically(folder + "/" + Real::enrol::ChoiceFile, speaker + "\n"))
        return refuse("cannot store the chosen speaker in " + folder);
    return true;
}

// Gives the chosen name only while activeAdaptation() returns a path for it; otherwise the result
// is empty even if a choice is stored, and the problem text is dropped.
std::string Simulator::speaker() const
{
    std::string problem;
    const std::string path = Real::activeAdaptation(&problem);
    return path.empty() ? std::string() : Real::enrol::chosenName();
}

bool Simulator::forgetSpeaker(const std::string& speaker, std::string* error)
{
    // The name becomes part of the path that removeTree() deletes, so validName() has to be asked
    // before anything else.
    if (!Real::enrol::validName(speaker) || ::access(Real::enrol::meansPath(speaker).c_str(), F_OK) != 0) {
        if (error)
            *error = "no transform is stored for speaker " + speaker;
        return false;
    }
    // The choice goes first, so that it does not name a speaker whose folder is already removed.
    if (Real::enrol::chosenName() == speaker)
        ::unlink((Real::speakersFolder() + "/" + Real::enrol::ChoiceFile).c_str());
    Real::enrol::removeTree(Real::speakersFolder() + "/" + speaker);
    // Success is judged by the means file being gone, as a speaker without it is neither listed
    // nor accepted by setSpeaker(). Other files left in the folder do not make this fail.
    if (::access(Real::enrol::meansPath(speaker).c_str(), F_OK) == 0) {
        if (error)
            *error = "cannot remove the transform of speaker " + speaker;
        return false;
    }
    return true;
}

} // namespace NuanceSim
