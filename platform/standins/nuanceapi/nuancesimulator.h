#ifndef NUANCESIMULATOR_H
#define NUANCESIMULATOR_H

/// \file
/// Control of the simulated speech server behind the libNuanceApi stand-in.
/// \ingroup kov_standins

#include "nuanceapi/kovnuanceapi_export.h"
#include "nuanceapi/nuance_natp_api.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

/// Control of the simulated speech server behind our libNuanceApi stand-in, for tests and the
/// demo host. Include as "nuanceapi/nuancesimulator.h".
///
/// The server runs on one thread of its own (NuanceSim::Simulator::threadId()); every handler of
/// the C interface is called there, one at a time, in the order the server produced the
/// answers, and never from inside the caller's function-block call. Strings and arrays handed to
/// a handler are overwritten and freed right after the handler returns, so a client that keeps a
/// pointer instead of a copy reads freed memory at once (AddressSanitizer reports it).
///
/// Default behaviour (after construction and after reset()):
/// - create succeeds, connect returns 1 and the server sends InitStart right after connecting;
/// - every function block writes OK into its status and answers at once (Reply::Immediate)
///   with status OK;
/// - Init → InitResult with the installed languages, the loaded navigation files and vocabulary
///   types of the current recognizer language, VOCON_OK, VOCALIZER_OK and the languages the
///   server runs with (none at first: "" and "");
/// - RecogLanguageChanged / PromptLanguageChanged → the language result; an installed language
///   becomes the server's language (a new recognizer language starts with no vocabularies
///   loaded); any other language is answered with FAILED and VOCON_FAILED / VOCALIZER_FAILED;
/// - Recog, DictationRecog, RecordAudio → StateSet RECOG_START, SPEECH_DETECTED, RECOG_END, then
///   the result (recognitions: the outcome and JSON set with setRecognitionResult, by default
///   RECOG_RESULT_OK and {"results":[]}; recordings: the requested path). An initial time-out
///   leaves out SPEECH_DETECTED;
/// - PromptPlay → PromptPlaying(n, i) for each sentence i = 1..n, then PromptResult(OK,
///   PROMPT_RESULT_OK); PromptPause holds a prompt that is still playing, PromptResume continues
///   it, skipping the given number of sentences;
/// - StaticVocabChanged, NaviContextChanged, ADBChanged, MediaChanged → their result echoing
///   the request; the server remembers what is loaded;
/// - Abort(kind) → AbortResult, then the result of each aborted activity of that kind (all kinds
///   for nuance_natp_FB_ALL) with status ABORTED (and RECOG_RESULT_ABORTED, empty JSON, or
///   PROMPT_RESULT_ABORTED); setAbortOrder() puts the aborted results first instead. Only
///   activities whose answer has not been delivered yet are aborted;
/// - Exit closes the connection and drops its pending answers; Exit, DictationStop, PromptPause,
///   PromptResume, ServerVocabChanged and PersistenceWrite answer through their status only.
/// Answers are sent only for calls whose status is OK.
///
/// Misuse that a real library would crash on or corrupt (a null or destroyed handle, a null
/// array with a non-zero count, a negative count, an enumeration argument or array element outside
/// the enumeration's range 0 to 0x7fffffff, which a C client may pass) is never dereferenced or
/// converted: the call gets status INVALID and the problem is listed in the call's record (the
/// value as the int passed) and in violations().
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
namespace NuanceSim {

/// The unit of every time-out and delay of the simulator.
using Milliseconds = std::chrono::milliseconds;

/// How long the waits below give up by default. They return as soon as what they wait for holds,
/// so this only bounds a hang; a sanitizer build on a loaded machine needs a generous margin.
constexpr Milliseconds DefaultWaitTimeout{30000};

/// The function blocks, named as in nuance_natp_HMI_call_HMI_FB_<name>, in the order of
/// NUANCE_NATP_HMI_FUNCTION_BLOCKS: Init, Exit, RecogLanguageChanged, PromptLanguageChanged,
/// Recog, DictationRecog, DictationStop, RecordAudio, PromptPlay, PromptPause, PromptResume, Abort,
/// ADBChanged, MediaChanged, StaticVocabChanged, NaviContextChanged, ServerVocabChanged,
/// PersistenceWrite.
enum class Fb {
/// \cond
#define NUANCESIM_FB_ENUMERATOR(Name) Name,
/// \endcond
    NUANCE_NATP_HMI_FUNCTION_BLOCKS(NUANCESIM_FB_ENUMERATOR)
#undef NUANCESIM_FB_ENUMERATOR
};

/// The handlers, named as in nuance_natp_HMI_set_signal_HMI_<name>_handler; FatalError is the
/// one of nuance_natp_HMI_set_fatal_error_handler.
enum class Callback {
    InitStart,
    InitResult,
    PromptPlaying,
    PromptResult,
    RecogResult,
    DictationResult,
    StateSet,
    PromptLanguageResult,
    RecogLanguageResult,
    AbortResult,
    StaticVocabResult,
    NaviContextResult,
    FatalError,
    ADBResult,
    MediaResult,
    RecordAudioResult,
    SoundLevel,
    ForceUpload
};

/// "nuance_natp_HMI_call_HMI_FB_Recog" and so on.
KOVNUANCEAPI_EXPORT std::string functionName(Fb fb);
/// "RecogResult" and so on.
KOVNUANCEAPI_EXPORT std::string callbackName(Callback callback);

/// Which engines answer recognitions and prompts.
enum class Engine {
    Scripted, ///< scripted recognition results, prompts not spoken (the default)
    Real ///< speech recognised from audio and prompts spoken, by engines of the PC (see setEngine())
};

/// When a function block's answer comes.
enum class Reply {
    Immediate, ///< as soon as the server thread gets to it
    Delayed, ///< each answer (each callback of it) after replyDelay()
    Never ///< held until releaseHeld() or an abort; Exit and destroy drop it
};

/// In which order an abort's two answers come: its own AbortResult and the end of each activity
/// it aborted.
enum class AbortOrder {
    ConfirmationFirst, ///< AbortResult, then the aborted results (the default)
    OutcomeFirst       ///< the aborted results, then AbortResult
};

/// What a real-mode recognition listens to.
enum class AudioInput {
    None, ///< nothing: the recognition fails and says so
    File, ///< the next queued WAV file (or an entry that names none: the recognition fails with why)
    Microphone ///< the default capture device, only after Simulator::setMicrophoneInput(true)
};

/// A part of the simulator's state that a view shows (Simulator::addStateListener()).
enum class StateChange {
    Engine, ///< engine()
    Microphone, ///< microphoneInput()
    AudioQueue, ///< nextAudioInput(): the queue of audio files was set or an entry was taken
    LastHeard, ///< lastHeard()
    LastEngineError ///< lastEngineError()
};

/// Where a speaker's enrolment stands (Simulator::enrolmentStatus()).
enum class EnrolmentState {
    Idle, ///< none started, or the last one was cancelled
    Reading, ///< the speaker reads the sentences (Simulator::nextEnrolmentSentence())
    Recording, ///< a sentence is being recorded from the microphone
    Adapting, ///< the speaker's adaptation is being computed in the background
    Done, ///< the adaptation is stored and chosen
    Failed ///< refused: EnrolmentStatus::error and reason say why
};

/// Why an enrolment, a recording of it or a speaker's adaptation was refused.
enum class EnrolmentError {
    None, ///< no error
    BadName, ///< the speaker's name is empty, too long or holds other than letters, digits, '-', '_', '.'
    NotReading, ///< no enrolment is being read, or every sentence is read
    Unreadable, ///< the audio cannot be read (a file that is not WAV, a microphone that fails)
    NoSpeech, ///< a recording holds no speech
    CutOff, ///< a recording stops while the speaker still speaks, or is too short for its sentence
    TooFew, ///< fewer sentences read than an adaptation needs
    Mismatch, ///< the recordings are not the sentences read (another text, another talk)
    ToolsMissing, ///< the adaptation's tools or the model's files are missing
    TimedOut, ///< the adaptation took longer than its bound
    Cancelled, ///< cancelEnrolment() stopped it
    Storage, ///< the adaptation cannot be stored or removed under the platform root
    BadAdaptation, ///< an adaptation came out, or was found on disk, damaged or out of shape
    UnknownSpeaker ///< no adaptation is stored for that speaker
};

/// The text of an error kind ("no speech", "cut off", ...).
KOVNUANCEAPI_EXPORT std::string enrolmentErrorName(EnrolmentError error);

/// What an enrolment has reached.
struct KOVNUANCEAPI_EXPORT EnrolmentStatus {
    EnrolmentState state = EnrolmentState::Idle; ///< where it stands
    std::string speaker; ///< whose voice
    int sentencesRead = 0; ///< recordings taken
    int sentencesWanted = 0; ///< how many are asked for
    int progress = 0; ///< 0..100 of the adaptation
    EnrolmentError error = EnrolmentError::None; ///< the last refusal (a recording's or the whole's)
    std::string reason; ///< what was wrong, for the speaker ("" without error)
};

/// One entry of the queue of audio files (Simulator::setAudioQueue()).
struct KOVNUANCEAPI_EXPORT QueuedAudio {
    /// The file's path; for a refused entry, what was given in its place.
    std::string path;
    /// Why what was given names no file ("" for a file); the recognition that takes the entry
    /// fails with it, and never listens to the microphone instead.
    std::string refusal;
};

/// One handler call with its arguments. Each field is used by the callbacks named beside it.
struct KOVNUANCEAPI_EXPORT Answer {
    Callback callback = Callback::InitStart; ///< the handler to call
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_OK; ///< every result
    nuance_natp_Recog_Result_enum_ recogResult = nuance_natp_RECOG_RESULT_OK; ///< Recog/Dictation
    nuance_natp_Prompt_Status_enum_ promptStatus = nuance_natp_PROMPT_RESULT_OK; ///< PromptResult
    nuance_natp_Signal_State_enum_ signalState = nuance_natp_SIGNAL_STATE_RECOG_START; ///< StateSet
    nuance_natp_Vocon_State_enum_ voconState = nuance_natp_VOCON_OK; ///< Init/RecogLanguageResult
    nuance_natp_Vocalizer_State_enum_ vocalizerState = nuance_natp_VOCALIZER_OK; ///< Init/PromptLang.
    nuance_natp_Update_Action_enum_ action = nuance_natp_UPDATE_ACTION_FULLUPDATE; ///< ADB/Media
    int sentenceCount = 0; ///< PromptPlaying
    int currentSentence = 0; ///< PromptPlaying
    int soundLevel = 0; ///< SoundLevel
    /// InitStart text, Recog/DictationResult JSON, ADB/Media/RecordAudioResult file name,
    /// FatalError message (what nuance_natp_HMI_get_error_message returns).
    std::string text;
    std::string recognizerLanguage; ///< InitResult
    std::string prompterLanguage; ///< InitResult
    std::vector<std::string> installedRecognizerLanguages; ///< Init/RecogLanguageResult
    std::vector<std::string> installedPrompterLanguages; ///< Init/RecogLanguageResult
    /// Init/RecogLanguageResult: loaded navigation files; NaviContextResult: files; ForceUpload: ids.
    std::vector<std::string> files;
    std::vector<nuance_natp_Nav_Data_Type_enum_> navigationTypes; ///< Init/RecogLang./NaviContext
    std::vector<nuance_natp_Static_Vocab_Type_enum_> staticTypes; ///< Init/RecogLang./StaticVocab
    std::vector<nuance_natp_Update_Action_enum_> actions; ///< StaticVocabResult

    /// InitStart with the server's text.
    static Answer initStart(const std::string& text);
    /// StateSet with the signal state.
    static Answer stateSet(nuance_natp_Signal_State_enum_ state);
    /// SoundLevel with the level.
    static Answer soundLevelChanged(int level);
    /// ForceUpload with the ids to upload again.
    static Answer forceUpload(const std::vector<std::string>& ids);
    /// FatalError; the message becomes the handle's error message.
    static Answer fatalError(const std::string& message);
};

/// One call of the C interface, with deep copies of its arguments, recorded when it was made.
struct KOVNUANCEAPI_EXPORT CallRecord {
    std::uint64_t sequence = 0; ///< running number over all calls since the last reset()
    std::string function; ///< full C name, e.g. "nuance_natp_HMI_call_HMI_FB_Recog"
    std::thread::id thread; ///< the calling thread
    nuance_natp_HMI_handle handle = nullptr; ///< the handle the call named (null for create)
    bool hasStatus = false; ///< function blocks: the two values below are meaningful
    int statusOnEntry = -1; ///< what the caller had pre-set in *status
    int status = -1; ///< what the call wrote into *status
    long long result = 0; ///< create: 1 for a handle; connect, gdm_start: the result
    /// Arguments by their parameter names in nuance_natp_api.h. Numbers hold ints, enums and
    /// booleans (counts too, e.g. "intentGroupCount"); pointers to handlers or user data are
    /// numbers holding the address. A null text is recorded in nullTexts (and as "" in texts).
    std::map<std::string, long long> numbers;
    std::map<std::string, std::string> texts; ///< text arguments (UTF-8 bytes as passed)
    std::set<std::string> nullTexts; ///< names of text arguments passed as null
    std::map<std::string, std::vector<std::string>> stringArrays; ///< text array arguments
    std::map<std::string, std::vector<long long>> numberArrays; ///< number and enum array arguments
    std::vector<std::string> violations; ///< misuse found in this call

    long long number(const std::string& name) const; ///< 0 when absent
    std::string text(const std::string& name) const; ///< "" when absent
    bool isNull(const std::string& name) const; ///< whether that text argument was null
    std::vector<std::string> strings(const std::string& name) const; ///< empty when absent
    std::vector<long long> numberList(const std::string& name) const; ///< empty when absent
};

/// One handler call the server thread made.
struct KOVNUANCEAPI_EXPORT DeliveredCallback {
    std::uint64_t sequence = 0; ///< taken as the handler was called, over calls and callbacks alike
    Callback callback = Callback::InitStart; ///< the handler
    nuance_natp_HMI_handle handle = nullptr; ///< the handle it was called for
    std::thread::id thread; ///< the thread it ran on (the server thread)
    bool handlerSet = false; ///< false when no handler was registered (nothing was called)
};

class SimulatorPrivate;

/// The process-wide simulated server. All members are thread-safe.
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVNUANCEAPI_EXPORT Simulator {
public:
    /// The one simulated server of the process, created on first use.
    static Simulator& instance();

    /// The server thread, where every handler runs.
    std::thread::id threadId() const;

    /// Back to the default behaviour and an empty journal: drops every pending answer (of all
    /// handles), waits for a running handler to return (unless called from one), restores every
    /// script, the installed and current languages and the loaded vocabularies, and empties the
    /// journal, the delivered callbacks and the violations. Live handles and their connection
    /// state stay.
    void reset();

    /// \name Journal
    /// The journal and the delivered callbacks keep the latest JournalLimit entries each, the
    /// oldest dropped first, so that a long demo or soak run stays flat. The lists, counts and
    /// waits below see the entries kept; sequence numbers go on counting past dropped ones.
    ///@{
    static constexpr std::size_t JournalLimit = 10000;
    /// Every call kept, oldest first.
    std::vector<CallRecord> journal() const;
    /// The calls kept of the function (its full C name).
    std::vector<CallRecord> calls(const std::string& function) const;
    /// The calls kept of the function block.
    std::vector<CallRecord> calls(Fb fb) const;
    /// Waits until the journal holds `occurrence` calls of the function (counted since the last
    /// reset(), among the entries kept) and returns that one; nothing after the timeout.
    std::optional<CallRecord> waitForCall(const std::string& function,
                                          Milliseconds timeout = DefaultWaitTimeout,
                                          int occurrence = 1) const;
    /// As waitForCall() by name, for a function block.
    std::optional<CallRecord> waitForCall(Fb fb, Milliseconds timeout = DefaultWaitTimeout,
                                          int occurrence = 1) const;

    /// Every handler call kept, oldest first.
    std::vector<DeliveredCallback> delivered() const;
    /// Waits until `occurrence` callbacks of that kind have been delivered (the handler has
    /// returned) since the last reset(), among the entries kept.
    bool waitForCallback(Callback callback, Milliseconds timeout = DefaultWaitTimeout,
                         int occurrence = 1) const;
    /// Waits until no answer is due or delayed (held answers do not count) and no handler runs.
    bool waitForIdle(Milliseconds timeout = DefaultWaitTimeout) const;

    /// The misuse found since the last reset(), one text each.
    std::vector<std::string> violations() const;

    ///@}
    /// \name Scripting
    ///@{
    void setCreateFails(bool fails); ///< nuance_natp_HMI_create returns null
    void setConnectResult(int result); ///< 0 fails the connect; default 1
    void setInitStartReply(Reply reply); ///< InitStart after a successful connect
    /// The text InitStart carries.
    void setInitStartText(const std::string& text);
    /// The status a function block writes into *status (default OK).
    void setCallStatus(Fb fb, nuance_natp_FB_Status_enum_ status);
    /// When its answer comes (default Immediate).
    void setReply(Fb fb, Reply reply);
    void setReplyDelay(Milliseconds delay); ///< for Reply::Delayed; default 50 ms
    /// The delay of Reply::Delayed answers.
    Milliseconds replyDelay() const;
    /// The status of its answer (default OK). A language result other than OK leaves the
    /// server's language unchanged.
    void setResultStatus(Fb fb, nuance_natp_FB_Status_enum_ status);
    /// Outcome and JSON of the next recognitions (every one, until set again): the JSON is the
    /// server's answer as RecogResult carries it, {"results":[...]} (see the bundled samples in
    /// share/kov/samples).
    void setRecognitionResult(nuance_natp_Recog_Result_enum_ result, const std::string& json);
    /// Outcome and JSON of the next dictations, as setRecognitionResult() for recognitions.
    void setDictationResult(nuance_natp_Recog_Result_enum_ result, const std::string& json);
    /// Whether recognitions, dictations and recordings report their signal states (default on).
    void setSignalStatesEnabled(bool enabled);
    /// The order of an abort's answers (default ConfirmationFirst).
    void setAbortOrder(AbortOrder order);

    ///@}
    /// \name Real mode
    /// The real mode recognises speech and speaks prompts with engines installed on the PC;
    /// everything the scripting above does not replace (statuses, replies, languages, aborts,
    /// the journal) works in both modes. A host chooses it here, any host through the
    /// environment: KOV_SIM_ENGINE=real.
    ///@{
    /// The mode of the next function blocks (an activity keeps the mode it started in).
    void setEngine(Engine engine);
    /// The current mode.
    Engine engine() const;
    /// The mode after construction and reset(): Engine::Real when the environment variable
    /// KOV_SIM_ENGINE is "real", else Engine::Scripted.
    static Engine defaultEngine();
    /// Where prompts are spoken. Text prompts are spoken by espeak-ng in the prompter's language,
    /// sentence by sentence as the scripted mode counts them; audio prompts play their WAV file;
    /// prompt files play as scripted. "" (the default): the real mode speaks to the default
    /// playback device through PulseAudio's simple API (which PipeWire serves too) and the scripted
    /// mode speaks nothing. A folder: both modes speak into it, one WAV file per prompt (16 kHz
    /// mono 16-bit), "prompt-1.wav", "prompt-2.wav", ... numbered since the last reset() and
    /// written before the prompt's PromptResult; an aborted or failed prompt writes none. A spoken
    /// prompt takes as long as its audio: PromptPlaying comes as each sentence starts, a pause
    /// holds the prompt after the sentence being spoken, an abort stops it within a tenth of a
    /// second.
    /// A prompt that cannot be spoken (no sound server, no voice for the prompter language, an
    /// unreadable audio prompt) ends at once with PromptResult FAILED, and the reason goes to
    /// standard error and lastEngineError().
    void setPromptFolder(const std::string& folder);
    /// The folder set with setPromptFolder().
    std::string promptFolder() const;
    /// The WAV files the real mode's prompts wrote since the last reset(), oldest first.
    std::vector<std::string> promptFiles() const;
    /// Why the real mode's engines last failed ("" when they have not since the last reset()).
    std::string lastEngineError() const;
    /// Calls the listener after each change of a part of the state that StateChange names (a
    /// reset() names each part), for a view to show it; the id is for removeStateListener(). The
    /// listener runs on the thread that made the change, with the simulator's lock held: it must
    /// not call the simulator, only hand the news on (a queued call to the view's thread).
    std::uint64_t addStateListener(std::function<void(StateChange)> listener);
    /// Removes the listener; once this returns it is called no more.
    void removeStateListener(std::uint64_t id);

    ///@}
    /// \name Server state
    /// ISO codes with installed data (defaults: de_DE en_GB en_US es_ES fr_FR it_IT nl_NL for both).
    ///@{
    void setInstalledLanguages(const std::vector<std::string>& recognizer,
                               const std::vector<std::string>& prompter);
    /// The languages the server runs with ("" for none, the default).
    void setServerLanguages(const std::string& recognizer, const std::string& prompter);
    /// The recognizer language the server runs with ("" for none).
    std::string serverRecognizerLanguage() const;
    /// The prompter language the server runs with ("" for none).
    std::string serverPrompterLanguage() const;
    /// What the server reports as loaded for its recognizer language.
    void setLoadedVocabularies(const std::vector<std::string>& navigationFiles,
                               const std::vector<nuance_natp_Nav_Data_Type_enum_>& navigationTypes,
                               const std::vector<nuance_natp_Static_Vocab_Type_enum_>& staticTypes);
    /// The static vocabulary types loaded for the recognizer language.
    std::vector<nuance_natp_Static_Vocab_Type_enum_> loadedStaticTypes() const;
    /// The navigation vocabulary types loaded for the recognizer language.
    std::vector<nuance_natp_Nav_Data_Type_enum_> loadedNavigationTypes() const;
    /// The navigation files loaded for the recognizer language.
    std::vector<std::string> loadedNavigationFiles() const;

    /// The handle of the last successful connect, while it is alive and connected; null else.
    nuance_natp_HMI_handle currentHandle() const;
    /// Whether the handle is alive and connected.
    bool isConnected(nuance_natp_HMI_handle handle) const;

    ///@}
    /// \name Firing by hand
    /// Queues the answer for the current connection (or the given handle); it is delivered on
    /// the server thread after the answers already due. False when there is no such connection.
    ///@{
    bool fire(const Answer& answer);
    /// As fire(), for the given handle.
    bool fire(nuance_natp_HMI_handle handle, const Answer& answer);
    bool fireInitStart(const std::string& text = std::string()); ///< a restarted server
    /// StateSet with the signal state.
    bool fireStateSet(nuance_natp_Signal_State_enum_ state);
    /// SoundLevel with the level.
    bool fireSoundLevel(int level);
    /// ForceUpload with the ids.
    bool fireForceUpload(const std::vector<std::string>& ids);
    /// A fatal error: the message becomes the handle's error message and the connection is
    /// lost: answers already due are still delivered first, held, paused and delayed ones are
    /// dropped, later function blocks get FAILED; then the fatal-error handler is called.
    bool fireFatalError(const std::string& message);

    /// Number of accepted activities of this function block whose final answer is still to
    /// come (held, delayed, paused or due).
    int pendingCount(Fb fb) const;
    /// Delivers the answers of the oldest held activity of this function block now. False when
    /// none is held.
    bool releaseHeld(Fb fb);

    /// Not copyable: there is one server.
    Simulator(const Simulator&) = delete;
    /// Not copyable: there is one server.
    Simulator& operator=(const Simulator&) = delete;

    ///@}
    /// \name Real mode: listening
    /// In the real mode the server listens instead of answering with scripted results: each recognition takes the
    /// next queued WAV file (16 kHz mono 16-bit; other rates and channel counts are converted) or,
    /// with setMicrophoneInput(), the default capture device. It sends RECOG_START, a SoundLevel
    /// for each tenth of a second, SPEECH_DETECTED when the audio gets loud enough (or ends in
    /// RECOG_RESULT_INITIAL_TIMEOUT without), RECOG_END and the result: the JSON the scripted mode
    /// returns for the intent and slots heard, or RECOG_RESULT_REJECTED for speech outside the
    /// grammar. The grammar takes the sentence patterns of the active intent groups over the
    /// contacts and media of the address books and media libraries the client phonetizes, the
    /// stations, cities and streets of the recognition's dynamic vocabularies and the files given
    /// to loadVocabularyFile(). Only US English has a recognition model: the server then lists only
    /// en_US as an installed recognizer language and answers any other as a language it lacks.
    /// reset() forgets the queued audio and the files.
    ///
    /// A recognition or dictation that cannot hear (no audio source chosen, a file that cannot be
    /// read, a microphone that does not open or fails, no model for the language, no decoder or
    /// grammar) ends in RECOG_RESULT_FAILED whose JSON says why in the member "error", beside an
    /// empty "results": {"results":[],"error":"cannot read /tmp/call.wav: cannot be opened: No such
    /// file or directory"}; the same text goes to standard error and lastEngineError().
    ///@{
    /// Whether this build and machine can run the real mode; *why says what is missing.
    static bool realEngineAvailable(std::string* why = nullptr);
    /// The WAV files the next recognitions listen to, one each, in order (replaces the queue). A
    /// path that names no file (isAudioPath()) is refused with a warning naming it: the recognition
    /// that takes it fails with the reason and listens to nothing, never to the microphone.
    void setAudioFiles(const std::vector<std::string>& paths);
    /// As setAudioFiles(), for entries a host has already judged (a view that turns a URL into a
    /// path refuses a URL that names no local file with its own reason); a path that names no
    /// file is refused here as well. Each refused entry is warned about, naming what was given.
    void setAudioQueue(const std::vector<QueuedAudio>& entries);
    /// Whether the text can be queued as an audio file's path: not empty and without a NUL byte.
    /// False with *why saying what is wrong. Does not look at the file (checkAudioFile() does).
    static bool isAudioPath(const std::string& path, std::string* why = nullptr);
    /// What the next recognition listens to: the next queued entry, else the microphone when it
    /// is switched on, else nothing.
    AudioInput nextAudioInput() const;
    /// Whether the microphone is switched on (setMicrophoneInput()).
    bool microphoneInput() const;
    /// Whether a recognition can listen to the file as setAudioFiles() queues it: a regular file
    /// that the WAV reader takes. False with *why naming the file and what is wrong ("is not a
    /// WAV file", "has 0 channels", "is larger than ... bytes", "is not a regular file"). Reads
    /// the whole file once; never opens a pipe or device.
    static bool checkAudioFile(const std::string& path, std::string* why = nullptr);
    /// Whether a recognition with no queued file listens to the default capture device
    /// (PulseAudio, which PipeWire serves too); without either it fails with a warning. The only
    /// way to the microphone: no path, empty or not, opens it. Every wait on the sound server is
    /// bounded: connecting and opening the device 8 s, no audio for 4 s while listening; a stopped
    /// or vanished server ends the recognition in RECOG_RESULT_FAILED with the reason, an abort
    /// ends it at once, and the next recognition is not held up by it.
    void setMicrophoneInput(bool enabled);
    /// Whether files are heard at the pace they were spoken (default: as fast as they decode).
    void setPacedAudio(bool paced);
    /// Adds an ECO vocabulary file as if the client had uploaded it: contacts and media by their
    /// columns; a pick list (Entry_ID, Entry_Ortho, optional Entry_Pho in SAMPA) lists what `kind`
    /// names: "contact", "station", "city", "street", "title", "artist" or "album". False with
    /// *error naming the file when it cannot be read.
    bool loadVocabularyFile(const std::string& path, const std::string& kind, std::string* error = nullptr);
    /// What the last real recognition heard ("call hanna kurz on mobile"); "" when it was rejected.
    std::string lastHeard() const;
    ///@}
    /// \name Real mode: a speaker's own voice
    /// An enrolment adapts the real mode's model to one speaker: the speaker reads the enrolment
    /// sentences (from WAV files or the microphone), then the speaker's adaptation (the model's
    /// Gaussians moved toward the speaker's voice: its adapted means, about 0.8 MB) is
    /// computed in the background with Debian's sphinxtrain tools (bw and map_adapt; seconds for
    /// 20 sentences, bounded by MaxAdaptationSeconds) and stored under the platform root
    /// (mnt/share/speech/speakers/, a folder per speaker), where it is chosen for the next recognitions and the
    /// next start. A refusal (no speech, a sentence cut off, too few sentences, recordings that are
    /// not the sentences, a damaged adaptation) says why in enrolmentStatus() and keeps the general
    /// model, or the speaker chosen before, in use. What the libraries see of the server does not
    /// change. The listener of addEnrolmentListener() hears of each change.
    ///@{
    /// The fewest sentences an adaptation takes.
    static constexpr int MinEnrolmentSentences = 10;
    /// The bound of an adaptation's time, in seconds.
    static constexpr int MaxAdaptationSeconds = 180;
    /// Every enrolment sentence, in the order they are asked for.
    static std::vector<std::string> enrolmentSentences();
    /// Starts an enrolment of `sentences` sentences (MinEnrolmentSentences up to all of them) for
    /// the speaker, replacing one being read. False with *error for a bad name or count.
    bool startEnrolment(const std::string& speaker, int sentences, std::string* error = nullptr);
    /// The sentence to read next ("" when none is to be read).
    std::string nextEnrolmentSentence() const;
    /// Takes the WAV file as the speaker reading the next sentence. A refused recording (not WAV,
    /// no speech, cut off) says why and leaves the sentences read so far as they were.
    bool addEnrolmentAudio(const std::string& wavPath, std::string* error = nullptr);
    /// Records the next sentence from the microphone (setMicrophoneInput() need not be on), in
    /// the background: the state is Recording until the speaker stops, then Reading again.
    bool recordEnrolmentSentence(std::string* error = nullptr);
    /// Computes the speaker's adaptation from the sentences read, in the background: the state
    /// is Adapting, then Done (the speaker is chosen) or Failed with the reason.
    bool finishEnrolment(std::string* error = nullptr);
    /// Stops the enrolment being read, recorded or adapted; nothing of it is stored.
    void cancelEnrolment();
    /// Where the enrolment stands.
    EnrolmentStatus enrolmentStatus() const;
    /// After an enrolment that ended Done: whether the speaker got an adaptation of their own. An
    /// adaptation is first made without some of the sentences read and judged on those; where it
    /// hears them worse than the general model does, it is not kept and the speaker is chosen with
    /// the general model (false). False before any enrolment has ended Done.
    bool enrolmentAdapted() const;
    /// Waits until the enrolment is neither Recording nor Adapting and its background thread has
    /// told the listeners and ended (it is joined here, so none is left after the job); false after
    /// the timeout. From a listener, the thread that calls it is not waited for.
    bool waitForEnrolment(Milliseconds timeout = DefaultWaitTimeout) const;
    /// Calls the listener after each change of enrolmentStatus(), on the thread that made it, with
    /// no lock held; the id is for removeEnrolmentListener().
    std::uint64_t addEnrolmentListener(std::function<void()> listener);
    /// Removes the listener; once this returns it is called no more.
    void removeEnrolmentListener(std::uint64_t id);
    /// The speakers with a stored adaptation, by name.
    std::vector<std::string> speakers() const;
    /// Chooses the speaker whose adaptation the next recognitions apply ("" for the general model).
    /// The choice is stored and holds at the next start. False with *error for a speaker with no
    /// adaptation, or a damaged one (then the choice is left as it was).
    bool setSpeaker(const std::string& speaker, std::string* error = nullptr);
    /// The chosen speaker ("" for the general model, also when the chosen one's adaptation was
    /// found damaged: then lastEngineError() says why).
    std::string speaker() const;
    /// Removes the speaker's adaptation; the general model is used if it was chosen.
    bool forgetSpeaker(const std::string& speaker, std::string* error = nullptr);
    ///@}
private:
    Simulator();
    ~Simulator();
    friend class SimulatorPrivate;
    std::unique_ptr<SimulatorPrivate> const d;
};

} // namespace NuanceSim

#endif // NUANCESIMULATOR_H
