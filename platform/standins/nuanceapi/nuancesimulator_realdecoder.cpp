#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/nuancesimulator_realenrol_p.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <unistd.h>

#if KOV_SIM_HAS_POCKETSPHINX
#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#endif

// The real mode's decoder: PocketSphinx with Debian's US English model.

namespace NuanceSim {
namespace Real {

// Beside the decoder, which reports the words it heard through it.
std::string Grammar::baseWord(const std::string& word)
{
    const auto mark = word.find(VariantMark);
    return mark == std::string::npos ? word : word.substr(0, mark);
}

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

// The beam (relative to the best path) within which a word's end still leads into the next word.
constexpr const char* WordExitBeam = "1e-40";

bool fileExists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// The words of a hypothesis, which the decoder separates by single blanks; a pronunciation's own
// dictionary word counts as the word it stands for.
std::vector<std::string> words(const std::string& hypothesis)
{
    std::vector<std::string> found;
    std::string word;
    for (char c : hypothesis + " ") {
        if (c == ' ') {
            if (!word.empty())
                found.push_back(Grammar::baseWord(word));
            word.clear();
        } else {
            word += c;
        }
    }
    return found;
}

// The audio over a faint, seeded noise floor (about -70 dBFS). Stretches of digital silence, as
// synthesized or edited audio has, give the model's features nothing to normalise against: the
// phone loop then fits them far better than any word, and rejection turns against clean commands.
// No microphone is that quiet, so the floor changes nothing a car would hear.
Samples withNoiseFloor(const Samples& samples)
{
    Samples floored(samples);
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 10.0);
    for (int16_t& sample : floored)
        sample = int16_t(std::max(-32768.0, std::min(32767.0, sample + noise(random))));
    return floored;
}

// Silence, breath and noise: what no command is made of; and the grammar's empty steps between
// its words, which the decoder lists as "(NULL)" segments of a frame and which are no word either.
bool isFiller(const std::string& word)
{
    return word.empty() || word == "SIL" || word == "<s>" || word == "</s>" || word == "<sil>" || word[0] == '+'
        || word[0] == '[' || word == "(NULL)";
}

#if KOV_SIM_HAS_POCKETSPHINX
// Adds to each word of `words` found in a grammar's dictionary ("word PH ON ES" lines) its
// pronunciation, each phone as one character (the model has fewer phones than a character has
// values). `Words` maps a word to a record with a `phones` text.
template <typename Words>
void addPhones(const std::string& dictionary, Words* words)
{
    std::map<std::string, char> codes;
    std::size_t at = 0;
    while (at < dictionary.size()) {
        std::size_t end = dictionary.find('\n', at);
        if (end == std::string::npos)
            end = dictionary.size();
        const std::vector<std::string> fields = splitWords(dictionary.substr(at, end - at));
        at = end + 1;
        const auto word = fields.empty() ? words->end() : words->find(fields.front());
        if (word == words->end())
            continue;
        for (std::size_t i = 1; i < fields.size(); ++i)
            word->second.phones += codes.emplace(fields[i], char(codes.size() + 1)).first->second;
    }
}

// The phone loop's acoustic score over a span of frames: each phone counts with the share of its
// frames that fall in the span.
int loopScoreOver(const std::vector<DecodedWord>& phones, int first, int last)
{
    double score = 0;
    for (const DecodedWord& phone : phones) {
        const int from = std::max(first, phone.firstFrame);
        const int to = std::min(last, phone.lastFrame);
        if (to >= from)
            score += double(phone.acousticScore) * (to - from + 1) / (phone.lastFrame - phone.firstFrame + 1);
    }
    return int(score);
}

// The frames of a span where the phone loop hears a phone rather than silence or noise: a word
// the grammar drew over the quiet or the noise at an utterance's edges is as long as its speech.
int speechFramesOver(const std::vector<DecodedWord>& phones, int first, int last)
{
    int frames = 0;
    for (const DecodedWord& phone : phones) {
        if (phone.phones)
            frames += std::max(0, std::min(last, phone.lastFrame) - std::max(first, phone.firstFrame) + 1);
    }
    return frames;
}

// The frames where the phone loop hears speech but the grammar path has none of the command's
// words: speech the command leaves unexplained.
int uncoveredFrames(const std::vector<DecodedWord>& phones, const std::vector<DecodedWord>& words)
{
    int frames = 0;
    for (const DecodedWord& phone : phones) {
        if (!phone.phones)
            continue;
        for (int frame = phone.firstFrame; frame <= phone.lastFrame; ++frame) {
            const bool covered = std::any_of(words.begin(), words.end(), [frame](const DecodedWord& word) {
                return word.phones && frame >= word.firstFrame && frame <= word.lastFrame;
            });
            frames += covered ? 0 : 1;
        }
    }
    return frames;
}
#endif

} // namespace

std::string Decoder::dictionaryPath() { return modelDir() + "/cmudict-en-us.dict"; }

std::map<std::string, Decoder::SlotValue> Decoder::slotWordsOf(const Grammar& grammar)
{
    std::map<std::string, SlotValue> fixed; // a fixed class's word → its class and value
    if (grammar.patterns) {
        for (const auto& enumClass : grammar.patterns->enums()) {
            for (const EnumItem& item : enumClass.second.items) {
                if (!enumClass.second.slot.empty() && item.words.size() == 1)
                    fixed[item.words.front()] = SlotValue{enumClass.first, item.value};
            }
        }
    }
    std::map<std::string, SlotValue> slotWords;
    for (const std::string& word : grammar.words) {
        if (word.find(Grammar::PartMark) != std::string::npos)
            continue; // a part of a word is no value
        const std::string base = Grammar::baseWord(word);
        const auto entry = grammar.tokenClass.find(base);
        const auto item = fixed.find(base);
        if (entry != grammar.tokenClass.end())
            slotWords[word] = SlotValue{entry->second, base};
        else if (item != fixed.end())
            slotWords[word] = item->second;
    }
    return slotWords;
}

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
    // The words that give a slot its value (slotWordsOf()), each with its pronunciation, and each
    // class's dictionary words, second pronunciations included.
    struct SlotWord : SlotValue {
        std::string phones; // its pronunciation, one character per phone
    };
    using SlotWords = std::map<std::string, SlotWord>;
    SlotWords slotWords;
    std::map<std::string, std::vector<const SlotWords::value_type*>> classWords;
    // The commands alone, for a second look at a refusal that names a value (commandsAround()).
    CommandNetwork commands;

    // The utterance decoded again through the commands alone, with the values the path named and
    // no others: the command the refusal's words might have taken the place of.
    bool commandsAround(const std::vector<DecodedWord>& path, const Samples& samples, const std::atomic<bool>& cancel,
                        DecodeResult* out)
    {
        std::vector<std::string> named;
        for (const DecodedWord& word : path)
            named.push_back(word.spoken);
        const std::vector<Grammar::Arc> arcs = commands.around(named);
        if (arcs.empty())
            return false;
        cmd_ln_t* config = ps_get_config(grammar);
        fsg_model_t* fsg =
            fsg_model_init("plain", ps_get_logmath(grammar), cmd_ln_float32_r(config, "-lw"), commands.states());
        if (!fsg)
            return false;
        fsg->start_state = Grammar::StartState;
        fsg->final_state = Grammar::FinalState;
        std::map<int, int> ids; // the network's word → the small network's
        for (const Grammar::Arc& arc : arcs) {
            if (arc.word < 0) {
                fsg_model_null_trans_add(fsg, arc.from, arc.to, 0);
                continue;
            }
            auto id = ids.find(arc.word);
            if (id == ids.end())
                id = ids.emplace(arc.word, fsg_model_word_add(fsg, commands.words()[std::size_t(arc.word)].c_str())).first;
            fsg_model_trans_add(fsg, arc.from, arc.to, 0, id->second);
        }
        glist_free(fsg_model_null_trans_closure(fsg, nullptr));
        const bool set = ps_set_fsg(grammar, "plain", fsg) >= 0;
        fsg_model_free(fsg);
        const bool decoded = set && ps_set_search(grammar, "plain") >= 0 && run(grammar, samples, cancel, out);
        ps_set_search(grammar, "commands");
        if (!decoded)
            return false;
        out->words = words(out->hypothesis);
        return !out->words.empty();
    }

    static ps_decoder_t* create(const std::string& dictionary, bool phones)
    {
        const std::string dir = modelDir();
        const std::string hmm = dir + "/en-us";
        // Each pronunciation is a word of its own in the grammar's network: PocketSphinx's own
        // alternates are added arc by arc over the whole network, which grows with the square of it.
        // The word exit beam is wider than PocketSphinx's (7e-29): with it, a fast speaker's short
        // first word ("dial" in a tenth of a second) lost every path that leads on to the grammar's
        // final state, and the decode ended with no words at all.
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dictionary.c_str(),
                                       "-logfn", "/dev/null", "-allphone_ci", phones ? "yes" : "no", "-dither", "no",
                                       "-fsgusealtpron", "no", "-wbeam", WordExitBeam, nullptr);
        if (!config)
            return nullptr;
        // The chosen speaker's adapted means, checked; the general model's without.
        std::string problem;
        const std::string adapted = activeAdaptation(&problem);
        useAdaptation(config, adapted);
        ps_decoder_t* decoder = ps_init(config);
        cmd_ln_free_r(config);
        return decoder;
    }

    // The grammar's network as the decoder's search, in time linear in its size. The words go into
    // the model's vocabulary at once: adding them one by one looks each up among all before it.
    static bool setNetwork(ps_decoder_t* decoder, const Grammar& grammar)
    {
        cmd_ln_t* config = ps_get_config(decoder);
        fsg_model_t* fsg = fsg_model_init("commands", ps_get_logmath(decoder), cmd_ln_float32_r(config, "-lw"),
                                          grammar.states);
        if (!fsg)
            return false;
        fsg->start_state = Grammar::StartState;
        fsg->final_state = Grammar::FinalState;
        fsg->n_word_alloc = int32(grammar.words.size()) + 1;
        fsg->vocab = static_cast<char**>(ckd_calloc(std::size_t(fsg->n_word_alloc), sizeof(char*)));
        for (const std::string& word : grammar.words)
            fsg->vocab[fsg->n_word++] = ckd_salloc(word.c_str());
        // Every sentence the patterns allow is as likely as any other, as the grammar's text form was.
        for (const Grammar::Arc& arc : grammar.arcs) {
            if (arc.word < 0)
                fsg_model_null_trans_add(fsg, arc.from, arc.to, 0);
            else
                fsg_model_trans_add(fsg, arc.from, arc.to, 0, arc.word);
        }
        glist_free(fsg_model_null_trans_closure(fsg, nullptr));
        const bool ok = ps_set_fsg(decoder, "commands", fsg) >= 0;
        fsg_model_free(fsg); // the search keeps its own reference
        return ok;
    }

    // Decodes the whole utterance at once (the model normalises over the utterance, which live
    // feeding cannot); false when cancelled before it starts.
    static bool run(ps_decoder_t* decoder, const Samples& samples, const std::atomic<bool>& cancel, DecodeResult* out)
    {
        // A new stream for every utterance: the front end's noise estimate starts afresh, so that an
        // utterance decodes the same whatever the decoder heard before (a new grammar's first one too).
        if (cancel.load() || ps_start_stream(decoder) < 0 || ps_start_utt(decoder) < 0)
            return false;
        const Samples floored = withNoiseFloor(samples);
        ps_process_raw(decoder, floored.data(), floored.size(), FALSE, TRUE);
        ps_end_utt(decoder);
        int32 score = 0;
        const char* hypothesis = ps_get_hyp(decoder, &score);
        for (const std::string& word : words(hypothesis ? hypothesis : ""))
            out->hypothesis += (out->hypothesis.empty() ? "" : " ") + word;
        out->frames = ps_get_n_frames(decoder);
        out->grammarScore = score;
        for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
            DecodedWord word;
            const std::string said = ps_seg_word(seg);
            word.word = Grammar::baseWord(said);
            ps_seg_frames(seg, &word.firstFrame, &word.lastFrame);
            int32 acoustic = 0;
            int32 language = 0;
            int32 backoff = 0;
            ps_seg_prob(seg, &acoustic, &language, &backoff);
            word.acousticScore = acoustic;
            word.spoken = said;
            if (!isFiller(said)) {
                // The phone loop's "words" are phones; a grammar word counts the phones it was heard with.
                char* pronunciation = ps_lookup_word(decoder, said.c_str());
                word.phones = pronunciation ? int(words(pronunciation).size()) : 1;
                std::free(pronunciation);
            }
            out->segments.push_back(word);
        }
        joinParts(decoder, out);
        return true;
    }

    // A word laid out in two parts (Grammar::PartMark) is reported as the word: its frames, its
    // score and its sounds all of both parts' (and of a pause the search put between them).
    static void joinParts(ps_decoder_t* decoder, DecodeResult* out)
    {
        std::vector<DecodedWord> joined;
        for (std::size_t i = 0; i < out->segments.size(); ++i) {
            DecodedWord word = out->segments[i];
            if (word.spoken.size() > 1 && word.spoken.back() == Grammar::PartMark) {
                std::size_t end = i + 1;
                while (end < out->segments.size() && isFiller(out->segments[end].spoken))
                    ++end;
                if (end < out->segments.size() && out->segments[end].spoken.front() == Grammar::PartMark) {
                    for (std::size_t j = i + 1; j <= end; ++j)
                        word.acousticScore += out->segments[j].acousticScore;
                    word.lastFrame = out->segments[end].lastFrame;
                    word.spoken.pop_back();
                    word.word = Grammar::baseWord(word.spoken);
                    char* pronunciation = ps_lookup_word(decoder, word.spoken.c_str());
                    word.phones = pronunciation ? int(words(pronunciation).size()) : word.phones + 1;
                    std::free(pronunciation);
                    i = end;
                } else {
                    // A path cut short after the first part (no path reached the end): named as the
                    // hypothesis names it.
                    word.spoken.pop_back();
                    word.word = Grammar::baseWord(word.spoken);
                }
            }
            joined.push_back(std::move(word));
        }
        out->segments = std::move(joined);
        std::string hypothesis;
        for (std::string word : words(out->hypothesis)) {
            if (word.front() == Grammar::PartMark)
                continue;
            if (word.back() == Grammar::PartMark)
                word.pop_back();
            hypothesis += (hypothesis.empty() ? "" : " ") + word;
        }
        out->hypothesis = std::move(hypothesis);
    }

    // The words of the dictionary word's class that give its slot another value, at most
    // Decoder::MaxRivals of them: those whose pronunciations are nearest to the decoded word's.
    // The words that sound most alike are the ones the grammar's search may have passed by; the
    // row they are decoded in stays small however large the class (an address book of thousands).
    std::vector<std::string> rivalsOf(const std::string& decoded) const
    {
        const SlotWord& slot = slotWords.at(decoded);
        const auto& members = classWords.at(slot.slotClass);
        // The nearest so far as (distance, position in the class), the farthest on top.
        std::vector<std::pair<int, std::size_t>> nearest;
        nearest.reserve(Decoder::MaxRivals + 1);
        for (std::size_t i = 0; i < members.size(); ++i) {
            const SlotWord& other = members[i]->second;
            if (other.value == slot.value)
                continue;
            const bool full = nearest.size() == Decoder::MaxRivals;
            // Only a word nearer than the farthest kept can get in: a later word at the same
            // distance stays out, so the choice follows the class's order.
            const int within
                = full ? nearest.front().first - 1 : int(std::max(slot.phones.size(), other.phones.size()));
            if (within < 0)
                continue;
            const int distance = phoneDistance(slot.phones, other.phones, within);
            if (distance > within)
                continue;
            if (full) {
                std::pop_heap(nearest.begin(), nearest.end());
                nearest.pop_back();
            }
            nearest.emplace_back(distance, i);
            std::push_heap(nearest.begin(), nearest.end());
        }
        // The row in the class's order.
        std::sort(nearest.begin(), nearest.end(),
                  [](const std::pair<int, std::size_t>& a, const std::pair<int, std::size_t>& b) {
                      return a.second < b.second;
                  });
        std::vector<std::string> rivals;
        rivals.reserve(nearest.size());
        for (const auto& kept : nearest)
            rivals.push_back(members[kept.second]->first);
        return rivals;
    }

    // The best score of the decoded words in a row, the one at `at` (if any) replaced by any of
    // `instead`: a tiny network, decoded in a fraction of the grammar's time. Only such scores
    // compare with each other: the grammar's own search, wide and pruned, scores the same words
    // differently. False when no path reaches the end.
    bool rowScore(const std::vector<DecodedWord>& path, std::size_t at, const std::vector<std::string>& instead,
                  const Samples& samples, const std::atomic<bool>& cancel, int* score)
    {
        int steps = 0;
        for (const DecodedWord& word : path)
            steps += word.phones ? 1 : 0;
        cmd_ln_t* config = ps_get_config(grammar);
        fsg_model_t* fsg = fsg_model_init("row", ps_get_logmath(grammar), cmd_ln_float32_r(config, "-lw"), steps + 1);
        if (!fsg)
            return false;
        fsg->start_state = 0;
        fsg->final_state = steps;
        int state = 0;
        const auto step = [&](const std::string& word) {
            fsg_model_trans_add(fsg, state, state + 1, 0, fsg_model_word_add(fsg, word.c_str()));
        };
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (!path[i].phones)
                continue;
            if (i == at)
                std::for_each(instead.begin(), instead.end(), step); // a class's rivals, not copied
            else
                step(path[i].spoken);
            ++state;
        }
        const bool set = ps_set_fsg(grammar, "row", fsg) >= 0;
        fsg_model_free(fsg);
        DecodeResult row;
        const bool decoded = set && ps_set_search(grammar, "row") >= 0 && run(grammar, samples, cancel, &row);
        // Back to the grammar: the next row's network replaces, and frees, this one.
        ps_set_search(grammar, "commands");
        if (!decoded)
            return false;
        // A path cut short does not count: the decoder reports the best partial one when none ends.
        if (int(words(row.hypothesis).size()) != steps)
            return false;
        *score = row.grammarScore;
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
        ok = Private::setNetwork(d->grammar, grammar);
    if (!ok) {
        if (error)
            *error = "PocketSphinx did not take the grammar or its dictionary";
        d->grammarKey.clear();
        return false;
    }
    d->grammarKey = grammar.key;
    d->slotWords.clear();
    d->classWords.clear();
    for (auto& slotWord : slotWordsOf(grammar))
        d->slotWords.emplace(slotWord.first, Private::SlotWord{std::move(slotWord.second), std::string()});
    addPhones(grammar.dictionary, &d->slotWords);
    // In the network's order, which the choice of the nearest rivals follows on a tie.
    for (const std::string& word : grammar.words) {
        const auto slotWord = d->slotWords.find(word);
        if (slotWord != d->slotWords.end())
            d->classWords[slotWord->second.slotClass].push_back(&*slotWord);
    }
    d->commands.keep(grammar, [this](const std::string& word) { return d->slotWords.count(word) > 0; });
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
    // A refusal's words ("don't", "never") may be the search's reading of a command's ("call" in
    // "call Dawn Nott"): the same sound through the commands alone, with the values the path named
    // and no others, and the refusal stands only where its own words explain the sound at least as
    // well. Measured over the refusal sets, a true negation's words scored 437 to 3,633 better than
    // the command's; "call Dawn Nott" heard as "don't go to Dawn" 227 to 446 worse.
    if (rejectionPass && d->commands.saysRefusal(result.words)) {
        DecodeResult plain;
        int refusal = 0;
        int command = 0;
        if (d->commandsAround(result.segments, samples, cancel, &plain)
            && d->rowScore(result.segments, std::string::npos, {}, samples, cancel, &refusal)
            && d->rowScore(plain.segments, std::string::npos, {}, samples, cancel, &command)) {
            if (command > refusal) {
                plain.grammarScore = std::min(plain.grammarScore, result.grammarScore);
                result = std::move(plain);
            }
        }
    }
    if (rejectionPass && !result.words.empty()) {
        DecodeResult phones;
        if (ps_set_search(d->grammar, "phones") < 0 || !Private::run(d->grammar, samples, cancel, &phones))
            return DecodeResult();
        result.phoneScore = phones.grammarScore;
        for (const DecodedWord& phone : phones.segments)
            result.speechPhones += phone.phones ? 1 : 0;
        for (DecodedWord& word : result.segments) {
            word.loopScore = loopScoreOver(phones.segments, word.firstFrame, word.lastFrame);
            word.speechFrames = speechFramesOver(phones.segments, word.firstFrame, word.lastFrame);
        }
        result.uncoveredFrames = uncoveredFrames(phones.segments, result.segments);
        // Each word that gives a slot its value against the others of its class, the rest kept.
        bool scored = false;
        int own = 0;
        for (std::size_t i = 0; i < result.segments.size(); ++i) {
            DecodedWord& word = result.segments[i];
            if (!word.phones || !d->slotWords.count(word.spoken))
                continue;
            word.slotWord = true;
            const std::vector<std::string> rivals = d->rivalsOf(word.spoken);
            word.rivals = int(rivals.size());
            if (!rivals.empty() && !scored)
                scored = d->rowScore(result.segments, std::string::npos, {}, samples, cancel, &own);
            int rival = 0;
            word.rivalMargin = scored && d->rowScore(result.segments, i, rivals, samples, cancel, &rival)
                ? own - rival
                : DecodedWord::NoRival;
            if (cancel.load())
                return DecodeResult();
        }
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

} // namespace Real
} // namespace NuanceSim
