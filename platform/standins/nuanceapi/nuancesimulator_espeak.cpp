#include "nuanceapi/private/speechaudio_p.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>

#if KOV_SIM_HAS_ESPEAK
#include <espeak-ng/speak_lib.h>
#endif

// The real mode's voice: espeak-ng, one instance per process, every call under one lock.

namespace NuanceSim {

namespace {

struct LanguageVoice {
    const char* iso;
    const char* iso3;
    const char* voice;
};

// The vendor API's languages by ISO and ISO3 code, and the espeak-ng voice that speaks each.
constexpr LanguageVoice languageVoices[] = {
    {"de_DE", "deu-DEU", "de"},      {"en_GB", "eng-GBR", "en-gb"},   {"en_US", "eng-USA", "en-us"},
    {"es_ES", "spa-ESP", "es"},      {"it_IT", "ita-ITA", "it"},      {"fr_FR", "fra-FRA", "fr"},
    {"nl_NL", "nld-NLD", "nl"},      {"ar_AE", "ara-WWW", "ar"},      {"cmn_TW", "cmn-TWN", "cmn"},
    {"cmn_CN", "cmn-CHN", "cmn"},    {"ko_KR", "kor-KOR", "ko"},      {"ja_JP", "jpn-JPN", "ja"},
    {"ru_RU", "rus-RUS", "ru"},      {"fr_CA", "", "fr"},          {"es_US", "", "es-419"},
    {"pt_PT", "por-POR", "pt"},      {"pl_PL", "pol-POL", "pl"},      {"el_GR", "ell-GRC", "el"},
    {"tr_TR", "tur-TUR", "tr"},      {"hu_HU", "hun-HUN", "hu"},      {"ro_RO", "", "ro"},
    {"sv_SE", "swe-SWE", "sv"},      {"pt_BR", "por-BRA", "pt-br"},   {"yue_HK", "yue-HKG", "yue"},
    {"yue_CN", "", "yue"},           {"sk_SK", "slk-SVL", "sk"},      {"cs_CZ", "ces-CZE", "cs"},
    {"sl_SL", "", "sl"},             {"da_DK", "dan-DNK", "da"},      {"no_NO", "nor-NOR", "nb"},
    {"fi_FI", "fin-FIN", "fi"},      {"id_ID", "ind-IDN", "id"},      {"th_TH", "tha-THA", "th"},
};

#if KOV_SIM_HAS_ESPEAK

// espeak-ng keeps its voice, parameters and translator in globals: one lock for all of it.
struct EspeakState {
    std::mutex mutex;
    bool tried = false;
    int sampleRate = -1;
    std::string error;
    std::string voice;
};

EspeakState& state()
{
    // Never destroyed: a thread may still speak while the process exits.
    static EspeakState* instance = new EspeakState;
    return *instance;
}

struct Collected {
    std::vector<std::int16_t> samples;
    std::size_t limit = 0;
    bool overflow = false;
};

int collect(short* wav, int count, espeak_EVENT* events)
{
    auto* into = static_cast<Collected*>(events ? events->user_data : nullptr);
    if (!into || !wav || count <= 0)
        return 0;
    if (into->samples.size() + std::size_t(count) > into->limit) {
        into->overflow = true;
        return 1; // stops the synthesis
    }
    into->samples.insert(into->samples.end(), wav, wav + count);
    return 0;
}

// With the lock held.
bool initialise(EspeakState& s)
{
    if (!s.tried) {
        s.tried = true;
        s.sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (s.sampleRate <= 0)
            s.error = "espeak-ng could not load its data (is the espeak-ng-data package installed?)";
        else
            espeak_SetSynthCallback(collect);
        // Its voices are found by listing its data folder, which fails where the folder cannot be
        // read (a 32-bit library under an emulator on a file system of 64-bit inode numbers):
        // then it can speak nothing, and says so.
        const espeak_VOICE** voices = s.sampleRate > 0 ? espeak_ListVoices(nullptr) : nullptr;
        if (s.sampleRate > 0 && (!voices || !voices[0])) {
            const char* path = nullptr;
            espeak_Info(&path);
            s.error = std::string("espeak-ng finds no voices in ") + (path ? path : "its data folder")
                + " (the folder cannot be listed here)";
            s.sampleRate = 0;
        }
    }
    return s.sampleRate > 0;
}

// With the lock held.
bool selectVoice(EspeakState& s, const std::string& name, std::string* error)
{
    if (s.voice == name)
        return true;
    // A voice's name or file ("en-us", "en-us+f3") or, failing that, exactly one of the languages
    // a voice lists ("en-gb"), with the variant kept.
    bool found = !name.empty() && espeak_SetVoiceByName(name.c_str()) == EE_OK;
    if (!found && !name.empty()) {
        const std::size_t plus = name.find('+');
        const std::string language = name.substr(0, plus);
        const std::string variant = plus == std::string::npos ? std::string() : name.substr(plus);
        const espeak_VOICE** voices = espeak_ListVoices(nullptr);
        for (std::size_t i = 0; voices && voices[i] && !found; ++i) {
            // Each entry: a priority byte, then the language's text; a zero byte ends the list.
            for (const char* entry = voices[i]->languages; entry && *entry && !found;
                 entry += std::strlen(entry + 1) + 2) {
                if (language == entry + 1 && voices[i]->identifier)
                    found = espeak_SetVoiceByName((std::string(voices[i]->identifier) + variant).c_str()) == EE_OK;
            }
        }
    }
    if (!found) {
        if (error)
            *error = "espeak-ng has no voice \"" + name + "\"";
        s.voice.clear();
        return false;
    }
    s.voice = name;
    return true;
}

#endif

} // namespace

bool Espeak::available(std::string* error)
{
#if KOV_SIM_HAS_ESPEAK
    EspeakState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (initialise(s))
        return true;
    if (error)
        *error = s.error;
    return false;
#else
    if (error)
        *error = "this build of the simulated speech server has no espeak-ng";
    return false;
#endif
}

std::string Espeak::voiceForLanguage(const std::string& simulatorLanguage)
{
    for (const LanguageVoice& entry : languageVoices) {
        if (simulatorLanguage == entry.iso || (*entry.iso3 && simulatorLanguage == entry.iso3))
            return entry.voice;
    }
    return {};
}

bool Espeak::synthesize(const std::string& text, const Voice& voice, Pcm* out, std::string* error)
{
    if (text.size() > MaxTextBytes) {
        if (error)
            *error = "a text of " + std::to_string(text.size()) + " bytes is longer than espeak-ng is given ("
                + std::to_string(MaxTextBytes) + ")";
        return false;
    }
#if KOV_SIM_HAS_ESPEAK
    EspeakState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!initialise(s)) {
        if (error)
            *error = s.error;
        return false;
    }
    if (!selectVoice(s, voice.name, error))
        return false;
    espeak_SetParameter(espeakRATE, std::clamp(voice.rate, espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
    espeak_SetParameter(espeakPITCH, std::clamp(voice.pitch, 0, 100), 0);
    Collected collected;
    // Ten seconds of audio per hundred bytes of text is far more than any voice needs.
    collected.limit = std::max<std::size_t>(std::size_t(s.sampleRate) * 10, text.size() * std::size_t(s.sampleRate) / 10);
    const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                             nullptr, &collected);
    if (result != EE_OK || collected.overflow) {
        if (error)
            *error = collected.overflow ? "espeak-ng produced more audio than the text can need"
                                        : "espeak-ng failed to speak the text (error " + std::to_string(int(result)) + ")";
        return false;
    }
    Pcm pcm;
    pcm.sampleRate = s.sampleRate;
    pcm.samples = std::move(collected.samples);
    if (out)
        *out = resampled(pcm, 16000);
    return true;
#else
    (void)voice;
    (void)out;
    return available(error);
#endif
}

std::string Espeak::phonemes(const std::string& word, const std::string& voiceName)
{
#if KOV_SIM_HAS_ESPEAK
    if (word.size() > MaxTextBytes)
        return {};
    EspeakState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!initialise(s) || !selectVoice(s, voiceName, nullptr))
        return {};
    std::string result;
    const void* cursor = word.c_str();
    // A space between phonemes; each call translates one clause.
    const int mode = int(' ') << 8;
    while (cursor) {
        const char* clause = espeak_TextToPhonemes(&cursor, espeakCHARS_UTF8, mode);
        std::string text = clause ? clause : "";
        const auto first = text.find_first_not_of(' ');
        const auto last = text.find_last_not_of(' ');
        if (first == std::string::npos)
            continue;
        if (!result.empty())
            result += "  ";
        result += text.substr(first, last - first + 1);
    }
    return result;
#else
    (void)word;
    (void)voiceName;
    return {};
#endif
}

} // namespace NuanceSim
