// The simulated server's real engine: one recognition (or dictation, or recording) at a time is
// listened to, decoded, matched and answered on a thread of the engine's own, which ends with the
// last queued job. Not part of the installed interface.
#ifndef NUANCESIMULATOR_REALENGINE_P_H
#define NUANCESIMULATOR_REALENGINE_P_H

#include "nuanceapi/private/nuancesimulator_real_p.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace NuanceSim {

// Everything one job needs, copied from the simulator when the request came.
struct RealJob {
    std::uint64_t activityId = 0;
    Fb fb = Fb::Recog;
    Answer result;
    std::vector<long long> groups;
    std::vector<std::pair<std::string, std::string>> vocabularyFiles; // path → pick-list class
    AudioInput input = AudioInput::None;
    std::string audioFile; // AudioInput::File: the file, or what was given in its place
    std::string refusal;   // AudioInput::File: why audioFile names no file ("" for a file)
    bool paced = false;
    bool signalStates = true;
    bool languageHasModel = true;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

class RealEngine {
public:
    // How the engine reaches the simulator. Called on the engine's thread, never under its lock.
    struct Host {
        // Adds a step before the activity's result; false once the activity is gone (aborted).
        std::function<bool(std::uint64_t activityId, Answer step)> step;
        // Replaces the activity's placeholder result and lets it go.
        std::function<void(std::uint64_t activityId, Answer result)> finish;
        // A failure: on stderr and as the engines' last error.
        std::function<void(const char* function, const std::string& message)> warn;
        // What the last recognition heard ("" when rejected).
        std::function<void(const std::string& words)> heard;
    };

    explicit RealEngine(Host host);
    ~RealEngine();
    RealEngine(const RealEngine&) = delete;
    RealEngine& operator=(const RealEngine&) = delete;

    // Queues the job behind any running one; every job gets its answer, in order.
    void start(RealJob job);
    // Stops the job of that activity (queued or running): nothing of it follows.
    void cancel(std::uint64_t activityId);
    // Stops every job (a reset).
    void cancelAll();
    // Works out the pronunciations of the vocabulary files (path → pick-list class) on a thread of
    // its own, which ends when done: called when the client uploads one, so that the recognition
    // after it finds them ready. Once a recognition has named its intent groups, the grammar of
    // those groups over the files is built and loaded into a decoder of its own there too, which
    // the next recognition with the same inputs takes in place of its own. A newer call takes the
    // place of a pending one; an abort (cancel) stops it, and what was done stays cached.
    void prepare(std::vector<std::pair<std::string, std::string>> vocabularyFiles);

private:
    void work();
    void run(const RealJob& job);
    // Sends a chunk's signals (sound level, speech detected); false once the activity is gone.
    bool signalChunk(const RealJob& job, const Real::SpeechDetector::Step& step);
    // False with *error saying why the decoder cannot be made.
    bool ensureDecoder(std::string* error);
    // The job's grammar, built and loaded into the decoder; null with `error` saying why not.
    struct Prepared {
        std::shared_ptr<const Real::Grammar> grammar;
        std::string error;
    };
    Prepared prepareGrammar(const RealJob& job);
    void recognise(const RealJob& job, const Real::Grammar& grammar, const Real::Samples& samples, Answer answer);
    void dictate(const RealJob& job, const Real::Samples& samples, Answer answer);
    std::shared_ptr<const Real::Grammar> grammarFor(const RealJob& job, std::string* error);
    void finish(const RealJob& job, Answer answer, nuance_natp_Recog_Result_enum_ outcome, std::string text);
    // Ends the job in RECOG_RESULT_FAILED with the reason in the answer's JSON ("error"), on
    // stderr and as the engines' last error.
    void fail(const RealJob& job, Answer answer, const char* function, const std::string& reason);
    void prepareWork();
    void stopPreparing(); // under m_mutex

    Host m_host;

    // The queue and the worker, guarded by m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_cancelled; // wakes a paced job's wait at once
    std::deque<RealJob> m_queue;
    std::shared_ptr<std::atomic<bool>> m_runningCancel;
    std::uint64_t m_running = 0;
    std::thread m_worker;
    bool m_working = false;

    // The preparation after an upload, guarded by m_mutex.
    std::thread m_preparer;
    bool m_preparing = false;
    bool m_prepareWanted = false;
    std::vector<std::pair<std::string, std::string>> m_prepareFiles;
    std::shared_ptr<std::atomic<bool>> m_prepareCancel;
    // What the last recognition named beside the uploaded files: its groups and the pick lists it
    // handed over itself (behind the uploaded files, which the last prepare() call named).
    std::vector<std::pair<std::string, std::string>> m_uploaded;
    std::vector<long long> m_lastGroups;
    std::vector<std::pair<std::string, std::string>> m_lastOwnFiles;
    bool m_groupsKnown = false;

    // The pronouncer, used by the preparation and by the worker's grammar builds in turn: a
    // recognition that arrives during a preparation waits for it here.
    std::mutex m_pronouncing;
    std::unique_ptr<Real::Pronouncer> m_pronouncer;
    // The grammar the preparation built and loaded, with what it was built from, until the worker
    // takes it or a newer preparation replaces it; guarded by m_pronouncing.
    struct Ready {
        std::string inputs;
        std::string adaptation;
        std::shared_ptr<const Real::Grammar> grammar;
        std::unique_ptr<Real::Decoder> decoder;
    } m_ready;

    // Used by the worker alone (and, while it listens, by the grammar's build in its place).
    std::unique_ptr<Real::Decoder> m_decoder;
    std::shared_ptr<const Real::Grammar> m_grammar; // the last one built, reused while its inputs hold
    std::string m_grammarInputs;
    std::string m_adaptation; // the stamp of the speaker's adaptation the decoder applies ("" for none)
};

// The simulator's real mode: what the next recognition listens to and which vocabularies it may
// name, set through the Simulator and read when the recognition's job is made. Guarded by the
// simulator's mutex.
struct RealMode {
    std::deque<QueuedAudio> audioFiles;
    bool microphone = false;
    bool paced = false;
    std::map<std::string, std::string> vocabularyFiles; // path → pick-list class ("" for contacts, media)
    std::string lastHeard;
    std::unique_ptr<RealEngine> engine; // made with the first job
};

} // namespace NuanceSim

#endif // NUANCESIMULATOR_REALENGINE_P_H
