// What the simulated speech server's real mode makes of recorded utterances: for each WAV file,
// the server's verdict over the demo host's sample data (top-level group) and what the decoder's
// two passes measured. bench/simaccuracy.py drives it over spoken commands and other speech and
// tallies the figures docs/speaking.md quotes.
//
//   kov-simaccuracy <vocabulary dir> <file.wav>...
//
// One tab-separated line per file: file, "accepted" or "rejected", the intent and slots the words
// read as (also when rejected; name=value, comma-separated), words heard, grammar score, phone-loop
// score, frames, phones the phone loop heard, phones of the command's words, confidence, frames of
// speech the phone loop heard outside the command's words, the rejection's measures of each word
// (Real::rejectionMeasures), and the least acoustic score per frame against the phone loop of the
// words that fill a slot (an entry, a phone type, a house number), and the least margin of the
// decode over its best rival with another entry in place of one it names, in all and per frame of
// that entry (1073741824 when it names none), and the words said around the command (a polite
// opening or close; Real::Grammar::Match::askedWords).
#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

using namespace NuanceSim;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <vocabulary dir> <file.wav>...\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!Real::Decoder::available(&error)) {
        std::fprintf(stderr, "kov-simaccuracy: %s\n", error.c_str());
        return 1;
    }
    const std::string dir = argv[1];
    Real::Vocabularies vocabularies;
    const std::pair<const char*, const char*> files[] = {{"contacts.eco", ""},
                                                         {"media.eco", ""},
                                                         {"stations.eco", "station"},
                                                         {"cities.eco", "city"},
                                                         {"streets.eco", "street"}};
    for (const auto& file : files) {
        if (!Real::readEcoVocabulary(dir + "/" + file.first, file.second, &vocabularies, &error)) {
            std::fprintf(stderr, "kov-simaccuracy: %s\n", error.c_str());
            return 1;
        }
    }
    Real::Pronouncer pronouncer(Real::Decoder::dictionaryPath());
    const std::shared_ptr<const Real::Grammar> grammar =
        Real::Grammar::build(Real::Patterns::builtIn(), {105}, vocabularies, pronouncer, &error);
    Real::Decoder decoder;
    if (!grammar || !decoder.setGrammar(*grammar, &error)) {
        std::fprintf(stderr, "kov-simaccuracy: %s\n", error.c_str());
        return 1;
    }
    // The words that fill a slot: the grammar's entry tokens, and the words of the fixed classes
    // that give a slot its value.
    std::set<std::string> slotWords;
    for (const auto& enumClass : Real::Patterns::builtIn().enums()) {
        if (enumClass.second.slot.empty())
            continue;
        for (const Real::EnumItem& item : enumClass.second.items)
            slotWords.insert(item.words.begin(), item.words.end());
    }
    const std::atomic<bool> cancel{false};
    for (int i = 2; i < argc; ++i) {
        Pcm pcm;
        if (!readWav(argv[i], &pcm, &error)) {
            std::fprintf(stderr, "kov-simaccuracy: %s\n", error.c_str());
            return 1;
        }
        const Real::DecodeResult decoded = decoder.decode(pcm.samples, cancel, true);
        Real::Grammar::Match match;
        // The words' reading is printed even when rejected: what acceptance would have given.
        const bool matched = grammar->match(decoded.words, &match);
        const bool accepted = matched && Real::acceptCommand(decoded, match);
        // The words that fill a slot (an entry, a phone type, a house number): the worst one's fit
        // against the phone loop, a measure of how sure the decode is of the action's values.
        double slotMargin = 0;
        for (const Real::DecodedWord& word : decoded.segments) {
            if (word.phones && (grammar->tokens.count(word.word) > 0 || slotWords.count(word.word) > 0))
                slotMargin = std::min(slotMargin, double(word.acousticScore - word.loopScore)
                                                      / std::max(1, word.lastFrame - word.firstFrame + 1));
        }
        // The entries named: the least margin of the path over the best with another entry of the
        // entry's class in its place, in all and per frame of the entry.
        int rivalMargin = Real::DecodedWord::NoRival;
        double rivalPerFrame = Real::DecodedWord::NoRival;
        for (const Real::DecodedWord& word : decoded.segments) {
            if (word.slotWord && word.rivalMargin != Real::DecodedWord::NoRival) {
                rivalMargin = std::min(rivalMargin, word.rivalMargin);
                rivalPerFrame = std::min(rivalPerFrame, double(word.rivalMargin) / std::max(1, word.lastFrame - word.firstFrame + 1));
            }
        }
        std::string slots;
        for (const auto& slot : match.slotValues)
            slots += (slots.empty() ? "" : ",") + slot.first + "=" + slot.second;
        std::printf("%s\t%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\t%.1f\t%d\t%.1f\t%zu\n", argv[i],
                    accepted ? "accepted" : "rejected", matched ? match.intent->name.c_str() : "", slots.c_str(),
                    decoded.hypothesis.c_str(), decoded.grammarScore, decoded.phoneScore, decoded.frames,
                    decoded.speechPhones, Real::commandPhones(decoded), accepted ? Real::confidenceOf(decoded) : 0,
                    decoded.uncoveredFrames, Real::rejectionMeasures(decoded).c_str(), slotMargin, rivalMargin, rivalPerFrame,
                    match.askedWords);
        std::fflush(stdout);
    }
    return 0;
}
