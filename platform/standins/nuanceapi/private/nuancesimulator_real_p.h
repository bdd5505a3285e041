// The simulated server's real mode: a grammar built from sentence patterns and the uploaded
// vocabularies, decoded by PocketSphinx. Not part of the installed interface.
#ifndef NUANCESIMULATOR_REAL_P_H
#define NUANCESIMULATOR_REAL_P_H

#include "nuanceapi/nuancesimulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace NuanceSim {
namespace Real {

// ---- vocabularies ------------------------------------------------------------------------------

// One entry of an uploaded vocabulary: what the grammar says for it and what the result names.
struct Entry {
    std::string id;
    std::string ortho;                    // the text the result carries (e.g. "Hanna Kurz")
    std::vector<std::string> phrases;     // what a speaker may say for it ("hanna kurz", "hanna")
    std::vector<std::string> phonetics;   // pronunciations the file carried (SAMPA), if any
};

// The vocabulary classes the sentence patterns name ($contact, $station, ...).
using Vocabularies = std::map<std::string, std::vector<Entry>>;

// Reads one ECO file the client wrote; the kind comes from its columns (contacts, media) or is
// given (stations, cities, streets: Entry_ID, Entry_Ortho and an optional Entry_Pho). Files are
// bounded in size and line length. False with a reason naming the file on failure.
KOVNUANCEAPI_AUTOTEST_EXPORT bool readEcoVocabulary(const std::string& path, const std::string& pickListClass, Vocabularies* into,
                       std::string* error);

// ---- sentence patterns -------------------------------------------------------------------------

struct Node;
using NodePtr = std::shared_ptr<const Node>;

// One node of a sentence pattern.
struct Node {
    enum Kind { Word, Class, Sequence, Choice, Optional } kind = Word;
    std::string text; // a word, or a class name without "$"
    std::vector<NodePtr> children;
    bool fills = true; // a class that gives its slots their values; "~$artist" is said and fills none
};

// The blank-separated words of a text.
std::vector<std::string> splitWords(const std::string& text);
// Every class ($name) a pattern names, and every word it says.
void collectClasses(const Node& node, std::set<std::string>* classes);
void collectWords(const Node& node, std::set<std::string>* words);

// One alternative of an enumeration class: the words and the enumeration member it stands for.
struct EnumItem {
    std::vector<std::string> words;
    std::string value;
};

struct EnumClass {
    std::string slot;
    std::vector<EnumItem> items;
};

// A vocabulary class: which slots an entry fills (its id and its text).
struct VocabClass {
    std::string idSlot;
    std::string nameSlot;
};

struct Intent {
    std::string name;
    NodePtr pattern;
    bool refused = false; // a sentence that holds a command's words but does not ask for it
    // A refusal that stands only while this vocabulary class has no entries ("navigate to Main
    // Street" where no street list was handed over); empty for any other.
    std::string unlessClass;
};

// The data file of sentence patterns, parsed.
class KOVNUANCEAPI_AUTOTEST_EXPORT Patterns {
public:
    // Parses the text; false with the line number and the reason on the first fault.
    bool parse(const std::string& text, std::string* error);
    // The built-in data file.
    static const Patterns& builtIn();

    // The intents that the given engine intent-group values take (every intent once, in file order).
    std::vector<const Intent*> intentsFor(const std::vector<long long>& groups) const;
    const std::map<std::string, EnumClass>& enums() const { return m_enums; }
    const std::map<std::string, VocabClass>& vocabClasses() const { return m_vocab; }
    const std::vector<Intent>& intents() const { return m_intents; }
    // Sentences that hold a command's words but ask for nothing ("do not call ...", "remind me to
    // ...", "turn on the wipers"): taken into every grammar, so that the decoder hears them as what
    // they are, and rejected when heard.
    const std::vector<Intent>& refusals() const { return m_refusals; }
    // Pattern words whose sound the data file gives, in place of the dictionary's: their
    // pronunciations in the model's phones.
    const std::map<std::string, std::vector<std::string>>& sounds() const { return m_sounds; }
    // Every slot the intent's patterns can fill, with the values a fixed class gives it (a
    // vocabulary's slots get the entry's, shown as "").
    std::map<std::string, std::set<std::string>> slotsOf(const Intent& intent) const;

private:
    std::map<long long, std::vector<std::string>> m_groups;
    std::map<std::string, EnumClass> m_enums;
    std::map<std::string, VocabClass> m_vocab;
    std::map<std::string, std::vector<std::string>> m_sounds;
    std::vector<Intent> m_intents;
    std::vector<Intent> m_refusals;
};

// ---- pronunciations ----------------------------------------------------------------------------

// Pronunciations in the acoustic model's phone set: the model's dictionary first, then espeak-ng's
// phonemes mapped onto the model's phones (with a German reading added for names, and espeak-ng's
// English one where the dictionary says a name otherwise).
class KOVNUANCEAPI_AUTOTEST_EXPORT Pronouncer {
public:
    explicit Pronouncer(std::string dictionaryPath);
    // Every pronunciation of a phrase (words joined); empty when a word has none.
    std::vector<std::string> pronounce(const std::string& phrase, bool secondReading);
    // Every pronunciation of a word of the patterns: each of the dictionary's, or espeak-ng's US
    // English reading where it lacks the word; empty when it has none.
    std::vector<std::string> pronounceWord(const std::string& word);
    // Looks the words up in the dictionary in one pass and asks the synthesiser for the readings
    // names need, voice after voice (each change of voice makes it load one), for pronounce() and
    // dictionary() to find; false when *cancel became true on the way (what was done stays).
    bool prepare(const std::set<std::string>& words, const std::atomic<bool>* cancel = nullptr);
    // Every pronunciation of a word in the dictionary; empty when absent. A word not looked up
    // before costs a pass over the dictionary: lookUp() the words a build needs first.
    std::vector<std::string> dictionary(const std::string& word);
    // Looks the words not yet looked up in the dictionary in one pass over it, for dictionary(),
    // pronounce() and pronounceWord() to find.
    void lookUp(const std::set<std::string>& words);
    // How many passes over the dictionary this pronouncer made.
    int dictionaryPasses() const { return m_passes; }
    // espeak-ng mnemonics → model phones ("h'an@" → "HH AE N AH").
    static std::string mapEspeak(const std::string& mnemonics);
    // SAMPA as vocabulary files carry it → model phones.
    static std::string mapSampa(const std::string& sampa);

    // How many synthesiser readings (word and voice), and as many dictionary look-ups, are kept at most.
    static constexpr std::size_t MaxCachedPhonemes = 200000;

private:
    void load(const std::set<std::string>& words);
    // espeak-ng's reading of one word in a voice, mapped onto the model's phones; asked once.
    std::string phonemes(const std::string& word, const char* voice);
    std::string m_path;
    std::map<std::string, std::vector<std::string>> m_cache; // word → pronunciations (may be empty)
    std::map<std::string, std::unordered_map<std::string, std::string>> m_phonemes; // voice → word → model phones
    std::size_t m_phonemeCount = 0;
    int m_passes = 0;
};

// ---- the grammar -------------------------------------------------------------------------------

// A grammar as a finite-state network of words with its dictionary, for one set of active intents
// and vocabularies; decoded words are turned back into the server's JSON result. The network is
// linear in the vocabularies' size: a class of 20,000 contacts is built and loaded in seconds.
class KOVNUANCEAPI_AUTOTEST_EXPORT Grammar {
public:
    // Null with *error when nothing can be spoken, or when *cancel became true on the way.
    static std::shared_ptr<const Grammar> build(const Patterns& patterns, const std::vector<long long>& groups,
                                                const Vocabularies& vocabularies, Pronouncer& pronouncer,
                                                std::string* error, const std::atomic<bool>* cancel = nullptr);
    // Works out every entry's pronunciations into the pronouncer's caches, so that a build after it
    // only looks them up; false when *cancel became true on the way (what was done stays cached).
    static bool pronounceEntries(const Vocabularies& vocabularies, Pronouncer& pronouncer,
                                 const std::atomic<bool>* cancel);
    // How many grammars this process has built.
    static int builds();
    // Every word the patterns can say (every intent's and every fixed class's), for one look-up
    // of them all.
    static std::set<std::string> patternWords(const Patterns& patterns);
    // The entries the decoder cannot take (a pronunciation too long for its dictionary), left
    // out: one line each, naming the entry.
    std::vector<std::string> leftOut;

    // The network: states 0 .. states-1, from StartState to FinalState; each arc says one of
    // `words` (a dictionary word), or nothing (-1). A word's second pronunciation is a dictionary
    // word of its own, named with VariantMark ("the~2"), which the decoder reports as the word.
    static constexpr int StartState = 0;
    static constexpr int FinalState = 1;
    static constexpr char VariantMark = '~';
    // A word of a large class may be laid out in two parts, "contact_7^" (all of its sounds but
    // the last) and "^N" (the last sound); the decoder reports them as the one word.
    static constexpr char PartMark = '^';
    struct Arc {
        int from;
        int to;
        int word;
    };
    int states = 0;
    std::vector<std::string> words;
    std::vector<Arc> arcs;
    // The commands' arcs come first, the refusals' after them: arcs[0 .. commandArcs) alone are the
    // network without the sentences that only hold a command's words.
    std::size_t commandArcs = 0;
    std::string dictionary; // "word PH ON ES" lines, one per entry of `words`
    std::string key;        // what the cache compares
    // The network in PocketSphinx's FSG text form.
    std::string fsgText() const;
    // The word a dictionary word stands for ("the~2" → "the").
    static std::string baseWord(const std::string& word);

    struct Match {
        const Intent* intent = nullptr;
        std::vector<std::pair<std::string, std::string>> slotValues; // slot name → value, in order
        std::string ortho;
        std::size_t askedWords = 0; // said from classes that fill no slot ("please", "could you", "now")
    };
    // The intent and slots the decoded words say; false when no pattern takes them.
    bool match(const std::vector<std::string>& words, Match* out) const;
    // The server's JSON answer for a match.
    static std::string resultJson(const Match& match, int confidence);

    std::vector<const Intent*> intents;
    std::vector<const Intent*> refusals; // matched as an Intent whose `refused` is set
    std::map<std::string, const Entry*> tokens; // dictionary token → entry
    std::map<std::string, std::string> tokenClass;
    const Patterns* patterns = nullptr;
    Vocabularies vocabularies;
};

// A grammar's network without the refusals' lines, kept beside a decoder for a second look at a
// refusal that names a value: the words only the refusals say, and the commands' arcs with no
// values but those a path named.
class CommandNetwork {
public:
    // `givesValue` tells a dictionary word that gives a slot its value (Decoder::slotWordsOf()).
    void keep(const Grammar& grammar, const std::function<bool(const std::string&)>& givesValue);
    // Whether the decoded words hold one that only the refusals say.
    bool saysRefusal(const std::vector<std::string>& words) const;
    // The commands' arcs with every value's word left out but those among `named` (dictionary
    // words as decoded); empty when none of them gives a value.
    std::vector<Grammar::Arc> around(const std::vector<std::string>& named) const;
    const std::vector<std::string>& words() const { return m_words; }
    int states() const { return m_states; }

private:
    std::vector<Grammar::Arc> m_arcs;
    std::vector<int> m_arcValue;          // each arc's value (an index into m_values), -1 for none
    std::map<std::string, int> m_values;  // a value's word (as Grammar::baseWord() has it) → index
    std::vector<std::string> m_words;
    int m_states = 0;
    std::set<std::string> m_refusalWords;
};

// A JSON string literal of the text, quotes and escapes included.
std::string jsonString(const std::string& text);

// ---- audio in ----------------------------------------------------------------------------------

using Samples = std::vector<int16_t>;

// Finds the speech in audio heard chunk by chunk and keeps the utterance for the decoder. From a
// file everything heard is kept and the file's end ends it. Live, the speech is found by the
// decoder's own voice activity detector, the utterance is kept from a pre-roll before its start,
// and enough quiet after it ends it.
class KOVNUANCEAPI_AUTOTEST_EXPORT SpeechDetector {
public:
    explicit SpeechDetector(bool live);
    ~SpeechDetector();
    SpeechDetector(const SpeechDetector&) = delete;
    SpeechDetector& operator=(const SpeechDetector&) = delete;

    struct Step {
        double dbfs = -200.0;    // the chunk's level
        bool speechBegan = false; // the first chunk of speech
        bool speechEnded = false; // live only: the utterance is over
    };
    Step add(const Samples& chunk);
    bool speech() const;
    // The audio to decode; the detector is empty afterwards.
    Samples takeUtterance();

    // How much audio before the detected start a live utterance keeps (seconds).
    static constexpr double PreRollSeconds = 0.5;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// ---- listening ---------------------------------------------------------------------------------

// Where one recognition's audio comes from.
struct ListenRequest {
    AudioInput input = AudioInput::None;
    std::string file;    // AudioInput::File: the file, or what was given in its place
    std::string refusal; // AudioInput::File: why `file` names no file ("" for a file)
    bool paced = false;  // a file spoken at its own pace, a chunk every 0.1 s
};

// What the listening tells its caller as it goes, on the listening thread.
struct ListenHooks {
    // Once the source is open, before its first chunk.
    std::function<void()> opened;
    // After each chunk (0.1 s) with what the detector made of it; false ends the listening at once.
    std::function<bool(const SpeechDetector::Step& step)> chunk;
    // A paced file: waits until the next chunk's time (an abort cuts the wait short).
    std::function<void(std::chrono::steady_clock::time_point until)> waitUntil;
};

// How one recognition's listening ended.
struct Heard {
    enum Outcome {
        Speech,  // the utterance holds speech
        Silence, // no speech before the initial time-out or the file's end
        Gone,    // aborted (or a hook said stop): nothing is to be answered
        Failed,  // `error` says why, for the answer
    } outcome = Failed;
    Samples utterance;
    std::string error;
};

// The listening of one recognition, in one call: opens the source (a WAV file, at most the
// longest command of it read, or the default capture device through PulseAudio, or PipeWire's
// PulseAudio server, in small fragments so that speech reaches the detector as it is said), reads
// it chunk by chunk through the SpeechDetector until the speech ends (live), the file ends, the
// initial time-out or the longest command, and hands over the utterance. Every wait on the sound
// server is bounded (SoundServerBounds): a stopped or vanished server fails the listening with the
// reason; *cancel becoming true ends it at once (Gone). The source is closed on return.
KOVNUANCEAPI_AUTOTEST_EXPORT Heard listen(const ListenRequest& request, const std::atomic<bool>& cancel,
                                          const ListenHooks& hooks);
// The samples the microphone's listenings of this process lost (dropped by the sound server, or
// handed over faster than the listening took them for longer than its buffer holds); each
// listening that lost any says so on standard error.
KOVNUANCEAPI_AUTOTEST_EXPORT std::uint64_t capturedSamplesLost();

// ---- the decoder -------------------------------------------------------------------------------

// One word of a decode and the frames it spans.
struct DecodedWord {
    std::string word;
    int firstFrame = 0;
    int lastFrame = 0;
    int phones = 0; // of the pronunciation the decoder chose; 0 for silence and noise
    int acousticScore = 0; // the acoustic model's score of the word over its frames
    int loopScore = 0;     // the free phone loop's acoustic score over the same frames (rejection pass)
    int speechFrames = 0;  // of its frames, those where the phone loop hears a phone, not quiet (rejection pass)
    std::string spoken;    // the dictionary word the decoder heard (a second pronunciation's own name)
    // A word that gives a slot its value, an entry or a fixed class's word (rejection pass): how much
    // better the words scored than the best of them with another value's word of the class in its
    // place (NoRival when the class has no other value).
    bool slotWord = false;
    int rivalMargin = 0;
    int rivals = 0; // how many other values' words the margin was taken against
    static constexpr int NoRival = 1 << 30;
};

struct DecodeResult {
    bool ok = false;
    std::vector<std::string> words;
    int grammarScore = 0;
    int phoneScore = 0;
    int frames = 0;
    std::string hypothesis;
    std::vector<DecodedWord> segments; // the grammar path, silences included
    int speechPhones = 0;              // phones (not silence) the free phone loop heard
    int uncoveredFrames = 0;           // frames of those phones that fall outside the command's words
};

// PocketSphinx with the US English model: a grammar search, an all-phone search for rejection and,
// when asked for, the general language model for dictation. One thread at a time.
class KOVNUANCEAPI_AUTOTEST_EXPORT Decoder {
public:
    static bool available(std::string* why);
    static std::string modelLanguage() { return "en_US"; }
    // How many words of other values a slot's word is held against at most (the nearest in sound),
    // so that the check costs the same for a class of ten entries or of an address book's
    // thousands: the fewest at which the decisions on spoken commands over 20,000 contacts no
    // longer changed (with 32 or 64 one wrong contact more was acted on).
    static constexpr std::size_t MaxRivals = 128;
    static std::string dictionaryPath();
    // A dictionary word that gives a slot its value: its class and the value it gives.
    struct SlotValue {
        std::string slotClass;
        std::string value;
    };
    // The grammar's words that give a slot its value: the entries of the vocabulary classes and the
    // one-word items of the fixed classes (a phone type, a house number), each pronunciation's
    // dictionary word on its own.
    static std::map<std::string, SlotValue> slotWordsOf(const Grammar& grammar);

    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    bool setGrammar(const Grammar& grammar, std::string* error);
    // Decodes the whole utterance with the grammar, then with the phone loop.
    DecodeResult decode(const Samples& samples, const std::atomic<bool>& cancel, bool rejectionPass);
    // Decodes with the general language model (dictation).
    DecodeResult dictate(const Samples& samples, const std::atomic<bool>& cancel);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The phones of the words the grammar path heard.
KOVNUANCEAPI_AUTOTEST_EXPORT int commandPhones(const DecodeResult& result);
// Whether a decode counts as heard: the command's words against the free phone loop over the same
// frames (speech outside them, a word drawn out, the words' fit per frame and in all).
KOVNUANCEAPI_AUTOTEST_EXPORT bool acceptDecode(const DecodeResult& result);
// Whether the grammar's reading of a decode is a command to act on: acceptDecode(), and a reading
// with words added around the command (match.askedWords) held to a closer whole path.
KOVNUANCEAPI_AUTOTEST_EXPORT bool acceptCommand(const DecodeResult& result, const Grammar::Match& match);
// What the rejection measured, for tuning: the phone loop's speech phones and the frames of them
// outside the command, then each word as word:phones:frames:speech frames:score:phone loop's score.
KOVNUANCEAPI_AUTOTEST_EXPORT std::string rejectionMeasures(const DecodeResult& result);
// The confidence (0..1000) the JSON carries for an accepted decode.
KOVNUANCEAPI_AUTOTEST_EXPORT int confidenceOf(const DecodeResult& result);
// The decision on a grammar's reading of a decode, taken at once: acceptCommand(), and for a
// command to act on, its confidence (confidenceOf(); 0 otherwise).
struct Decision
{
    bool accepted = false;
    int confidence = 0;
    std::string heard; // judge(), accepted: what the result says was heard (the match's ortho)
    std::string json;  // judge(): the server's JSON, the match's or no results when rejected
};
KOVNUANCEAPI_AUTOTEST_EXPORT Decision decide(const DecodeResult& result, const Grammar::Match& match);
// The grammar's answer to a decode, in one call: the words matched to an intent and its slots
// (Grammar::match), the decision on that reading (decide()) and the server's JSON for it
// (Grammar::resultJson(), or no results when nothing matched or it is not acted on).
KOVNUANCEAPI_AUTOTEST_EXPORT Decision judge(const Grammar& grammar, const DecodeResult& decoded);

// The edit distance between two pronunciations, as texts of one character a phone or as lists of
// phones (a phone left out, added or changed counts one); anything beyond `within` as within + 1,
// found without filling the whole table.
template <typename Phones>
int phoneDistance(const Phones& a, const Phones& b, int within)
{
    const int lengths = int(a.size()) - int(b.size());
    if (lengths > within || -lengths > within)
        return within + 1;
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        int least = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
            least = std::min(least, row[j]);
        }
        if (least > within)
            return within + 1;
    }
    return std::min(row[b.size()], within + 1);
}

} // namespace Real
} // namespace NuanceSim

#endif // NUANCESIMULATOR_REAL_P_H
