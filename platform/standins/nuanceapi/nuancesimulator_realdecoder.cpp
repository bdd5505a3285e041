#include "nuanceapi/private/nuancesimulator_real_p.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#if KOV_SIM_HAS_POCKETSPHINX
#include <pocketsphinx.h>
#endif

// The real mode's decoder: PocketSphinx with Debian's US English model.

namespace NuanceSim {
namespace Real {

namespace {

#ifndef KOV_SIM_MODEL_DIR
#define KOV_SIM_MODEL_DIR "/usr/share/pocketsphinx/model/en-us"
#endif

// KOV_SIM_MODEL_DIR moves the model (acoustic model, dictionary, language models) for tests.
std::string modelDir()
{
    const char* moved = std::getenv("KOV_SIM_MODEL_DIR");
    return moved && *moved ? moved : KOV_SIM_MODEL_DIR;
}

bool fileExists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// The words of a hypothesis, which the decoder separates by single blanks.
std::vector<std::string> words(const std::string& hypothesis)
{
    std::vector<std::string> found;
    std::string word;
    for (char c : hypothesis + " ") {
        if (c == ' ') {
            if (!word.empty())
                found.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return found;
}

// Digital silence has no spectrum to take the logarithm of: the lowest bit is made to vary, the
// same way for every utterance (the decoder's own dither would go on where the last decode left
// it, so that the same audio scored differently on each hearing).
Samples dither(const Samples& samples)
{
    Samples out(samples);
    std::uint32_t state = 1;
    for (int16_t& sample : out) {
        state = state * 1664525u + 1013904223u;
        const int value = int(sample) + ((state >> 31) ? 1 : -1);
        sample = int16_t(std::max(-32768, std::min(32767, value)));
    }
    return out;
}

} // namespace

std::string Decoder::dictionaryPath() { return modelDir() + "/cmudict-en-us.dict"; }

bool Decoder::available(std::string* why)
{
#if KOV_SIM_HAS_POCKETSPHINX
    const std::string dir = modelDir();
    for (const std::string& part : {dir + "/en-us/mdef", dictionaryPath(), dir + "/en-us-phone.lm.bin"}) {
        if (!fileExists(part)) {
            if (why)
                *why = "the US English recognition model is missing (" + part + "; Debian's pocketsphinx-en-us)";
            return false;
        }
    }
    return true;
#else
    if (why)
        *why = "built without PocketSphinx (libpocketsphinx-dev)";
    return false;
#endif
}

#if KOV_SIM_HAS_POCKETSPHINX

struct Decoder::Private {
    ps_decoder_t* grammar = nullptr;   // grammar and phone-loop searches
    ps_decoder_t* dictation = nullptr; // the general language model, made on first use
    std::string grammarKey;

    static ps_decoder_t* create(const std::string& dictionary, bool phones)
    {
        const std::string dir = modelDir();
        const std::string hmm = dir + "/en-us";
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dictionary.c_str(),
                                       "-logfn", "/dev/null", "-allphone_ci", phones ? "yes" : "no", "-dither", "no",
                                       nullptr);
        if (!config)
            return nullptr;
        ps_decoder_t* decoder = ps_init(config);
        cmd_ln_free_r(config);
        return decoder;
    }

    // Decodes the whole utterance at once (the model normalises over the utterance, which live
    // feeding cannot); false when cancelled before it starts.
    static bool run(ps_decoder_t* decoder, const Samples& samples, const std::atomic<bool>& cancel, DecodeResult* out)
    {
        // A new stream for every utterance: the front end's noise estimate starts afresh, so that an
        // utterance decodes the same whatever the decoder heard before (a new grammar's first one too).
        if (cancel.load() || ps_start_stream(decoder) < 0 || ps_start_utt(decoder) < 0)
            return false;
        const Samples dithered = dither(samples);
        ps_process_raw(decoder, dithered.data(), dithered.size(), FALSE, TRUE);
        ps_end_utt(decoder);
        int32 score = 0;
        const char* hypothesis = ps_get_hyp(decoder, &score);
        out->hypothesis = hypothesis ? hypothesis : "";
        out->frames = ps_get_n_frames(decoder);
        out->grammarScore = score;
        return true;
    }
};

Decoder::Decoder()
    : d(new Private)
{
}

Decoder::~Decoder()
{
    if (d->grammar)
        ps_free(d->grammar);
    if (d->dictation)
        ps_free(d->dictation);
}

bool Decoder::setGrammar(const Grammar& grammar, std::string* error)
{
    if (d->grammar && d->grammarKey == grammar.key)
        return true;
    // The grammar's own dictionary, through a private file the decoder reads once.
    char path[] = "/tmp/kov-simrec-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        if (error)
            *error = "cannot write the grammar's dictionary to /tmp";
        return false;
    }
    const bool written = ::write(fd, grammar.dictionary.data(), grammar.dictionary.size())
        == static_cast<ssize_t>(grammar.dictionary.size());
    ::close(fd);
    // A new decoder for a new grammar: PocketSphinx cannot swap the dictionary under a grammar search.
    if (d->grammar) {
        ps_free(d->grammar);
        d->grammar = nullptr;
    }
    bool ok = written;
    if (ok) {
        d->grammar = Private::create(path, true);
        ok = d->grammar && ps_set_allphone_file(d->grammar, "phones", (modelDir() + "/en-us-phone.lm.bin").c_str()) >= 0;
    }
    ::unlink(path);
    if (ok)
        ok = ps_set_jsgf_string(d->grammar, "commands", grammar.jsgf.c_str()) >= 0;
    if (!ok) {
        if (error)
            *error = "PocketSphinx did not take the grammar or its dictionary";
        d->grammarKey.clear();
        return false;
    }
    d->grammarKey = grammar.key;
    return true;
}

DecodeResult Decoder::decode(const Samples& samples, const std::atomic<bool>& cancel, bool rejectionPass)
{
    DecodeResult result;
    if (!d->grammar || ps_set_search(d->grammar, "commands") < 0)
        return result;
    if (!Private::run(d->grammar, samples, cancel, &result))
        return result;
    result.words = words(result.hypothesis);
    if (rejectionPass && !result.words.empty()) {
        DecodeResult phones;
        if (ps_set_search(d->grammar, "phones") < 0 || !Private::run(d->grammar, samples, cancel, &phones))
            return DecodeResult();
        result.phoneScore = phones.grammarScore;
    } else {
        result.phoneScore = result.grammarScore;
    }
    result.ok = true;
    return result;
}

DecodeResult Decoder::dictate(const Samples& samples, const std::atomic<bool>& cancel)
{
    DecodeResult result;
    if (!d->dictation) {
        d->dictation = Private::create(dictionaryPath(), false);
        if (!d->dictation || ps_set_lm_file(d->dictation, "general", (modelDir() + "/en-us.lm.bin").c_str()) < 0
            || ps_set_search(d->dictation, "general") < 0)
            return result;
    }
    if (!Private::run(d->dictation, samples, cancel, &result))
        return result;
    result.phoneScore = result.grammarScore;
    result.ok = true;
    result.words = words(result.hypothesis);
    return result;
}

#else

struct Decoder::Private {
};

Decoder::Decoder()
    : d(new Private)
{
}

Decoder::~Decoder() = default;

bool Decoder::setGrammar(const Grammar&, std::string* error)
{
    available(error);
    return false;
}

DecodeResult Decoder::decode(const Samples&, const std::atomic<bool>&, bool) { return DecodeResult(); }

DecodeResult Decoder::dictate(const Samples&, const std::atomic<bool>&) { return DecodeResult(); }

#endif

// The grammar path must not fall far below the free phone loop: speech outside the grammar
// fits the phone loop much better than any sentence the grammar can force onto it.
namespace {
constexpr double RejectionMargin = -3.5; // score per frame, tuned on the recognition test set
}

bool acceptDecode(const DecodeResult& result)
{
    if (!result.ok || result.words.empty() || result.frames <= 0)
        return false;
    const double perFrame = double(result.grammarScore - result.phoneScore) / result.frames;
    return perFrame >= RejectionMargin;
}

int confidenceOf(const DecodeResult& result)
{
    if (result.frames <= 0)
        return 0;
    const double perFrame = double(result.grammarScore - result.phoneScore) / result.frames;
    const double confidence = 500.0 + perFrame * 50.0;
    return int(std::max(0.0, std::min(1000.0, confidence)));
}

} // namespace Real
} // namespace NuanceSim
