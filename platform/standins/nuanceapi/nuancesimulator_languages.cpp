/*
 * Answers calls about languages and vocabularies from lists that act as the server's memory: the
 * current recognizer and prompter language and the loaded static and navigation vocabularies. Each
 * answer method takes one recorded call, reads its arguments back by name, decides whether it
 * succeeds, brings the lists up to date where the call changes them, and passes one Answer to
 * addFbActivity for the same handle. The lists must be changed before languageLists() reads them,
 * or the answer would report the old state.
 */
#include "nuanceapi/private/nuancesimulator_p.h"

#include <algorithm>

// The simulated server's answers about its languages and vocabularies: the init, the language
// changes, the uploaded address book and media library, the static and navigation vocabularies.

namespace NuanceSim {

namespace {

// Removes every copy of the value. The value must not be a reference into the list itself, because
// std::remove shifts elements while it is still comparing with it.
template <typename T>
void removeAll(std::vector<T>& list, const T& value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// Keeps the list free of duplicates and in order of first loading, so loading something twice
// still takes a single unload to remove it.
template <typename T>
void addOnce(std::vector<T>& list, const T& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

} // namespace

// Reports the lists as they stand at this moment. A recognizer language without a model is left
// out, while prompter languages are reported unfiltered.
Answer SimulatorPrivate::languageLists(Callback callback) const
{
    Answer answer;
    answer.callback = callback;
    for (const std::string& iso : installedRecognizer) {
        if (recognizerModelFor(iso))
            answer.installedRecognizerLanguages.push_back(iso);
    }
    answer.installedPrompterLanguages = installedPrompter;
    answer.files = loadedNavFiles;
    answer.navigationTypes = loadedNavTypes;
    answer.staticTypes = loadedStatic;
    return answer;
}

// Changes no state, and sends the lists and current languages even when the call's status is a
// failure.
void SimulatorPrivate::answerInit(const FbCall& call)
{
    Answer answer = languageLists(Callback::InitResult);
    answer.status = call.resultStatus;
    answer.recognizerLanguage = serverRecognizer;
    answer.prompterLanguage = serverPrompter;
    addFbActivity(call.fb, call.handle, {answer});
}

void SimulatorPrivate::answerRecogLanguage(const FbCall& call)
{
    const std::string iso = call.record.text("isoCode");
    const bool installed = std::find(installedRecognizer.begin(), installedRecognizer.end(), iso)
        != installedRecognizer.end();
    // The same model test as in languageLists(), so a language left out of the reported list
    // cannot be selected either.
    const bool accepted = call.ok() && installed && recognizerModelFor(iso);
    // A real change of language empties the loaded vocabularies; selecting the current language
    // again keeps them.
    if (accepted && iso != serverRecognizer) {
        serverRecognizer = iso;
        loadedNavFiles.clear();
        loadedNavTypes.clear();
        loadedStatic.clear();
    }
    Answer answer = languageLists(Callback::RecogLanguageResult);
    // A call that was otherwise fine but names an unusable language becomes FAILED; a call that
    // already carries a failure keeps its own status.
    answer.status = accepted ? call.resultStatus : (call.ok() ? nuance_natp_FB_STATUS_FAILED : call.resultStatus);
    answer.voconState = accepted ? nuance_natp_VOCON_OK : nuance_natp_VOCON_FAILED;
    addFbActivity(call.fb, call.handle, {answer});
}

// Unlike the recognizer change, this needs no model, leaves the loaded vocabularies alone and
// sends no lists.
void SimulatorPrivate::answerPromptLanguage(const FbCall& call)
{
    const std::string iso = call.record.text("isoCode");
    const bool installed = std::find(installedPrompter.begin(), installedPrompter.end(), iso)
        != installedPrompter.end();
    const bool accepted = call.ok() && installed;
    if (accepted)
        serverPrompter = iso;
    Answer answer;
    answer.callback = Callback::PromptLanguageResult;
    answer.status = accepted ? call.resultStatus : (call.ok() ? nuance_natp_FB_STATUS_FAILED : call.resultStatus);
    answer.vocalizerState = accepted ? nuance_natp_VOCALIZER_OK : nuance_natp_VOCALIZER_FAILED;
    addFbActivity(call.fb, call.handle, {answer});
}

// Address book and media library.
void SimulatorPrivate::answerPhonetization(const FbCall& call)
{
    noteVocabularyFile(call.record.text("filePath"), std::string(),
                       call.record.number("action") == nuance_natp_UPDATE_ACTION_UNLOAD);
    // Anything but ADBChanged is answered as the media library, so only those two calls may be
    // routed here.
    Answer answer = call.result(call.fb == Fb::ADBChanged ? Callback::ADBResult : Callback::MediaResult);
    answer.text = call.record.text("filePath");
    answer.action = static_cast<nuance_natp_Update_Action_enum_>(call.record.number("action"));
    addFbActivity(call.fb, call.handle, {answer});
}

void SimulatorPrivate::answerStaticVocab(const FbCall& call)
{
    Answer answer = call.result(Callback::StaticVocabResult);
    const std::vector<long long> types = call.record.numberList("types");
    const std::vector<long long> actions = call.record.numberList("actions");
    for (std::size_t i = 0; i < types.size(); ++i) {
        const auto type = static_cast<nuance_natp_Static_Vocab_Type_enum_>(types[i]);
        // The type is echoed even for a failed call; only the loaded list depends on success.
        answer.staticTypes.push_back(type);
        if (!call.ok())
            continue;
        // Types and actions pair up by index, and a type without an action counts as a load: two
        // types with the single action UNLOAD unload the first and load the second.
        if (i < actions.size() && actions[i] == nuance_natp_UPDATE_ACTION_UNLOAD)
            removeAll(loadedStatic, type);
        else
            addOnce(loadedStatic, type);
    }
    for (long long action : actions)
        answer.actions.push_back(static_cast<nuance_natp_Update_Action_enum_>(action));
    addFbActivity(call.fb, call.handle, {answer});
}

void SimulatorPrivate::answerNaviContext(const FbCall& call)
{
    Answer answer = call.result(Callback::NaviContextResult);
    answer.files = call.record.strings("paths");
    const std::vector<long long> types = call.record.numberList("types");
    const std::vector<long long> actions = call.record.numberList("actions");
    for (std::size_t i = 0; i < types.size(); ++i) {
        const auto type = static_cast<nuance_natp_Nav_Data_Type_enum_>(types[i]);
        answer.navigationTypes.push_back(type);
        // A type without a path at its index is echoed but changes nothing: with three types and
        // two paths, the third appears only in the answer.
        if (!call.ok() || i >= answer.files.size())
            continue;
        if (i < actions.size() && actions[i] == nuance_natp_UPDATE_ACTION_UNLOAD) {
            removeAll(loadedNavFiles, answer.files[i]);
            removeAll(loadedNavTypes, type);
        } else {
            addOnce(loadedNavFiles, answer.files[i]);
            addOnce(loadedNavTypes, type);
        }
    }
    addFbActivity(call.fb, call.handle, {answer});
}

} // namespace NuanceSim
