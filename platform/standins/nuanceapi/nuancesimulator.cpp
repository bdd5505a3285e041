/*
 * Turns enumerators into their C names, builds scripted answers, looks up recorded call arguments
 * and puts the simulator into its starting state. An Answer starts from its member defaults, and a
 * factory sets just the handler and the field that handler uses. A CallRecord is read by parameter
 * name, with a neutral value for a name it lacks. Constructing SimulatorPrivate fills in the
 * defaults first and then starts the server thread that works on them.
 */
#include "nuanceapi/private/nuancesimulator_p.h"

// The simulator's value types and its set-up. The rest lives beside it: the journal of calls
// (_journal), the C entry points (_entrypoints), the server thread with one handler per function
// block (_server) and the control interface for tests (_control).

namespace NuanceSim {

namespace {

const char* const defaultLanguages[] = {"de_DE", "en_GB", "en_US", "es_ES", "fr_FR", "it_IT", "nl_NL"};
const char* const defaultRecognitionJson = "{\"results\":[]}";

} // namespace

// ---- names -------------------------------------------------------------------------------------

std::string functionName(Fb fb)
{
// The block list that declares Fb is expanded again here, so names and enumerators keep the same
// order; for Recog the adjacent literals join to "nuance_natp_HMI_call_HMI_FB_Recog".
#define NUANCESIM_FB_NAME(Name) "nuance_natp_HMI_call_HMI_FB_" #Name,
    static const char* const names[] = {NUANCE_NATP_HMI_FUNCTION_BLOCKS(NUANCESIM_FB_NAME)};
#undef NUANCESIM_FB_NAME
    return names[fbIndex(fb)];
}

std::string callbackName(Callback callback)
{
    // Kept by hand in the order of Callback: StateSet is the seventh enumerator and the seventh
    // entry. An enumerator added without its entry at the same place shifts the later names or
    // leaves the last index past the end.
    static const char* const names[] = {
        "InitStart", "InitResult", "PromptPlaying", "PromptResult", "RecogResult",
        "DictationResult", "StateSet", "PromptLanguageResult", "RecogLanguageResult",
        "AbortResult", "StaticVocabResult", "NaviContextResult", "FatalError", "ADBResult",
        "MediaResult", "RecordAudioResult", "SoundLevel", "ForceUpload"};
    return names[callbackIndex(callback)];
}

// ---- value types -------------------------------------------------------------------------------

Answer Answer::initStart(const std::string& text)
{
    Answer answer;
    answer.callback = Callback::InitStart;
    answer.text = text;
    return answer;
}

Answer Answer::stateSet(nuance_natp_Signal_State_enum_ state)
{
    Answer answer;
    answer.callback = Callback::StateSet;
    answer.signalState = state;
    return answer;
}

Answer Answer::soundLevelChanged(int level)
{
    Answer answer;
    answer.callback = Callback::SoundLevel;
    answer.soundLevel = level;
    return answer;
}

Answer Answer::forceUpload(const std::vector<std::string>& ids)
{
    Answer answer;
    answer.callback = Callback::ForceUpload;
    answer.files = ids;
    return answer;
}

Answer Answer::fatalError(const std::string& message)
{
    Answer answer;
    answer.callback = Callback::FatalError;
    answer.text = message;
    return answer;
}

long long CallRecord::number(const std::string& name) const
{
    // find() instead of operator[], which would insert the missing name and cannot be used on a
    // const map. A result of 0 may thus mean a recorded zero or a misspelt name.
    auto it = numbers.find(name);
    return it == numbers.end() ? 0 : it->second;
}

std::string CallRecord::text(const std::string& name) const
{
    // A text passed as null also reads as ""; isNull() tells the two apart.
    auto it = texts.find(name);
    return it == texts.end() ? std::string() : it->second;
}

bool CallRecord::isNull(const std::string& name) const { return nullTexts.count(name) != 0; }

std::vector<std::string> CallRecord::strings(const std::string& name) const
{
    auto it = stringArrays.find(name);
    return it == stringArrays.end() ? std::vector<std::string>() : it->second;
}

std::vector<long long> CallRecord::numberList(const std::string& name) const
{
    auto it = numberArrays.find(name);
    return it == numberArrays.end() ? std::vector<long long>() : it->second;
}

// ---- simulator: set-up -------------------------------------------------------------------------

SimulatorPrivate& SimulatorPrivate::get() { return *Simulator::instance().d; }

SimulatorPrivate::SimulatorPrivate()
{
    // Must come before the thread starts, so that run() never meets half-set state.
    restoreDefaults();
    thread = std::thread([this] { run(); });
    threadId = thread.get_id();
}

void SimulatorPrivate::restoreDefaults()
{
    activities.clear();
    journal.clear();
    deliveredCallbacks.clear();
    violations.clear();
    scripts.fill(Script());
    createFails = false;
    connectResult = 1;
    initStartReply = Reply::Immediate;
    initStartText.clear();
    delay = Milliseconds(50);
    recognitionOutcome = nuance_natp_RECOG_RESULT_OK;
    recognitionJson = defaultRecognitionJson;
    dictationOutcome = nuance_natp_RECOG_RESULT_OK;
    dictationJson = defaultRecognitionJson;
    signalStates = true;
    abortOrder = AbortOrder::ConfirmationFirst;
    // Asks for the default again instead of assuming Scripted, so KOV_SIM_ENGINE=real still holds
    // after a reset.
    engine = Simulator::defaultEngine();
    promptFolder.clear();
    promptFiles.clear();
    // Numbering restarts together with the emptied list, so the next prompt file is prompt-1.wav
    // again.
    nextPromptFile = 1;
    lastEngineError.clear();
    // Sent after the fields are assigned, and even when their values did not change.
    notify(StateChange::Engine);
    notify(StateChange::LastEngineError);
    installedRecognizer.assign(std::begin(defaultLanguages), std::end(defaultLanguages));
    installedPrompter = installedRecognizer;
    // Installed is not the same as running: both lists hold seven languages, yet the server runs
    // with none until one is chosen.
    serverRecognizer.clear();
    serverPrompter.clear();
    loadedNavFiles.clear();
    loadedNavTypes.clear();
    loadedStatic.clear();
    restoreRealDefaults();
}

} // namespace NuanceSim
