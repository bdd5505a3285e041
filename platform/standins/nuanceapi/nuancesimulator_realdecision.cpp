// The real mode's answer after a decode: what the decoded words say (the intent and its slots),
// whether it is a command to act on, and the server's JSON for it.
#include "nuanceapi/private/nuancesimulator_real_p.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <vector>

namespace NuanceSim {
namespace Real {

// ---- what the words say -------------------------------------------------------------------------

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

namespace {

// A text as the grammar says it: lower-case words of letters and digits, one blank between them.
std::string spokenText(const std::string& text)
{
    std::string words;
    std::string word;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || byte >= 0x80 || c == '\'') {
            word += byte < 0x80 ? char(std::tolower(byte)) : c;
        } else if (!word.empty()) {
            words += (words.empty() ? "" : " ") + word;
            word.clear();
        }
    }
    if (!word.empty())
        words += (words.empty() ? "" : " ") + word;
    return words;
}

using Slots = std::vector<std::pair<std::string, std::string>>;
using Continuation = std::function<bool(std::size_t, Slots&, std::vector<std::string>&)>;

// Walks the pattern over the words from `pos`; `next` is called for every way the node can end.
// `asked` counts the words said from classes that fill no slot (a polite opening or close).
bool walk(const Grammar& grammar, const Node& node, const std::vector<std::string>& words, std::size_t pos,
          Slots& slots, std::vector<std::string>& ortho, std::size_t& asked, const Continuation& next)
{
    switch (node.kind) {
    case Node::Word:
        if (pos < words.size() && words[pos] == node.text) {
            ortho.push_back(node.text);
            if (next(pos + 1, slots, ortho))
                return true;
            ortho.pop_back();
        }
        return false;
    case Node::Class: {
        auto enumClass = grammar.patterns->enums().find(node.text);
        if (enumClass != grammar.patterns->enums().end()) {
            for (const EnumItem& item : enumClass->second.items) {
                if (pos + item.words.size() > words.size()
                    || !std::equal(item.words.begin(), item.words.end(), words.begin() + long(pos)))
                    continue;
                const bool fills = !enumClass->second.slot.empty() && node.fills;
                if (fills)
                    slots.emplace_back(enumClass->second.slot, item.value);
                else
                    asked += item.words.size();
                ortho.insert(ortho.end(), item.words.begin(), item.words.end());
                if (next(pos + item.words.size(), slots, ortho))
                    return true;
                ortho.resize(ortho.size() - item.words.size());
                if (fills)
                    slots.pop_back();
                else
                    asked -= item.words.size();
            }
            return false;
        }
        if (pos >= words.size())
            return false;
        auto token = grammar.tokens.find(words[pos]);
        auto tokenClass = grammar.tokenClass.find(words[pos]);
        if (token == grammar.tokens.end() || tokenClass == grammar.tokenClass.end()
            || tokenClass->second != node.text)
            return false;
        const VocabClass& vocab = grammar.patterns->vocabClasses().at(node.text);
        const std::size_t filled = slots.size();
        if (node.fills) {
            slots.emplace_back(vocab.idSlot, token->second->id);
            slots.emplace_back(vocab.nameSlot, token->second->ortho);
        }
        ortho.push_back(spokenText(token->second->ortho));
        if (next(pos + 1, slots, ortho))
            return true;
        ortho.pop_back();
        slots.resize(filled);
        return false;
    }
    case Node::Optional:
        if (walk(grammar, *node.children.front(), words, pos, slots, ortho, asked, next))
            return true;
        return next(pos, slots, ortho);
    case Node::Choice:
        for (const NodePtr& child : node.children) {
            if (walk(grammar, *child, words, pos, slots, ortho, asked, next))
                return true;
        }
        return false;
    case Node::Sequence: {
        // Each child hands over to the rest of the sequence.
        std::function<bool(std::size_t, std::size_t, Slots&, std::vector<std::string>&)> from;
        from = [&](std::size_t index, std::size_t at, Slots& s, std::vector<std::string>& o) -> bool {
            if (index == node.children.size())
                return next(at, s, o);
            return walk(grammar, *node.children[index], words, at, s, o, asked,
                        [&](std::size_t after, Slots& s2, std::vector<std::string>& o2) {
                            return from(index + 1, after, s2, o2);
                        });
        };
        return from(0, pos, slots, ortho);
    }
    }
    return false;
}

} // namespace

bool Grammar::match(const std::vector<std::string>& words, Match* out) const
{
    // The commands first, then the sentences that only hold their words.
    std::vector<const Intent*> patternsToTry = intents;
    patternsToTry.insert(patternsToTry.end(), refusals.begin(), refusals.end());
    for (const Intent* intent : patternsToTry) {
        Slots slots;
        std::vector<std::string> ortho;
        Slots found;
        std::vector<std::string> foundOrtho;
        std::size_t asked = 0;
        const bool matched = walk(*this, *intent->pattern, words, 0, slots, ortho, asked,
                                  [&](std::size_t end, Slots& s, std::vector<std::string>& o) {
                                      if (end != words.size())
                                          return false;
                                      found = s;
                                      foundOrtho = o;
                                      return true;
                                  });
        if (matched) {
            out->intent = intent;
            out->slotValues = found;
            out->askedWords = asked;
            // An ending said as a word of its own ("'s") is written with the word before it.
            out->ortho.clear();
            for (const std::string& word : foundOrtho)
                out->ortho += (out->ortho.empty() || word[0] == '\'' ? "" : " ") + word;
            return true;
        }
    }
    return false;
}

std::string Grammar::resultJson(const Match& match, int confidence)
{
    std::string json = "{\"results\":[{\"intent\":" + jsonString(match.intent->name) + ",\"tconf\":\""
        + std::to_string(confidence) + "\",\"intent_ortho\":" + jsonString(match.ortho) + ",\"entrylist\":[";
    if (!match.slotValues.empty()) {
        json += "{\"origin\":\"onboard\",\"slot_conf\":" + std::to_string(confidence) + ",\"amountMoreEntrys\":0";
        for (const auto& slot : match.slotValues)
            json += "," + jsonString(slot.first) + ":" + jsonString(slot.second);
        json += "}";
    }
    return json + "]}]}";
}

// ---- whether to act on it -----------------------------------------------------------------------


// What tells a command from other speech, calibrated on recordings of real people talking about
// something else (half of them; the other half held out to check) against synthesized commands of
// several voices, paces, cabin noise and white noise (bench/simaccuracy.py). The grammar always
// finds some sentence; forced onto speech it was not made for, its words show it against the free
// phone loop over the same frames:
// - speech left over: the phone loop hears phones outside the command's words, the rest of a
//   longer sentence the command does not explain;
// - a word drawn out: the grammar stretched a word over several of the speaker's. Only the frames
//   where the phone loop hears speech count, so the quiet or noise at the utterance's edges, over
//   which the first and last words reach, do not make a short command look stretched. What is
//   drawn out follows the speaker's pace: a word's frames a phone against the median of the
//   utterance's words, within fixed limits (a slow speaker's last word is long, but so is a forced
//   one's);
// - words that fit badly: the words' score against the phone loop per frame, their mean with a
//   tenth of the worst word's (one forced name among fitting words shows in the worst), and the
//   worst of the words around the values alone: a sentence heard as another family's command
//   ("could you turn the radio on" as "could you please go to ...") fits one of those words
//   very badly, where the mean hides it;
// - evidence against the command in all: the words' score below the phone loop's, summed. A long
//   sentence forced onto the grammar loses a little on every word; a command, even a long one, does
//   not add up to as much. The sum is taken at a common pace: a slow speaker's frames are more for
//   the same words, each losing about as much, so it is scaled down to what a speaker at the
//   reference pace would lose.
// - unsure of a slot's value: the words decoded again with each word that gives a slot its value
//   (an entry, a phone type, a house number) swapped for the others of its class. When another
//   value's word scores better than the one heard (the grammar's wide search passed it by), or
//   nearly as well while the slot's words fit the phone loop badly, the sound does not tell the
//   values apart: calling the wrong contact or tuning to the wrong station is worse than asking
//   again. A slot's word that fits the phone loop very badly is unsure whatever its margin. A
//   name forced onto other speech fits its neighbours about as well as itself, so this also
//   rejects sentences that only sound like a command.
// - the whole path against the phone loop, per frame of the utterance: where the grammar's path
//   scores better than the free phone loop, the grammar explains the speech as a whole, and a
//   slot's word that fits less well is the speaker's, not a sign of other speech;
// - words the grammar lets a speaker add around a command (a polite opening, "now", "thank you")
//   are where it takes in the start or the rest of a sentence not meant for the car: a command
//   said with them needs the whole path within a little of the phone loop, and closer still
//   when they outnumber the command's own words (little of what was heard speaks for it).
// Acting on a passenger's words is worse than asking the driver again, so all err on rejecting.
namespace {
constexpr int MinRivalMargin = 0;               // below it the value is unsure whatever the fit
constexpr int SureRivalMargin = 800;            // below it, unsure when the slot's words fit badly:
constexpr double MinSlotWordScorePerFrame = -50.0; // the worst slot word's score per frame against the loop
constexpr double MinSureSlotWordScorePerFrame = -74.0; // the same, whatever the margin
constexpr double MinCarrierWordScorePerFrame = -100.0; // the worst of the other words, per frame
constexpr double MaxUncoveredShare = 0.11; // of the command's frames
// A word's frames with speech in them per phone: above DrawnOutShare times the median of the
// utterance's words, clamped to these limits.
constexpr double DrawnOutShare = 2.5;
constexpr double MinDrawnOutFramesPerPhone = 19.0;
constexpr double MaxDrawnOutFramesPerPhone = 21.0;
constexpr double MinWordScorePerFrame = -63.0; // mean plus a tenth of the worst word's
constexpr double WorstWordWeight = 0.1;
constexpr double MinWordScoreInAll = -9000.0; // at the reference pace:
constexpr double ReferenceFramesPerPhone = 8.0; // frames with speech per phone, over the words
constexpr double SurePathPerFrame = 0.0;        // the whole path against the phone loop: at or above
                                                // it, a slot's word that fits badly is not unsure
constexpr double MinAskedPathPerFrame = -8.0;   // the whole path at least, for a command said with
                                                // words added around it,
constexpr double MinMostlyAskedPathPerFrame = -4.0; // and when those are more than its own words

// The whole path's score against the phone loop's over the utterance, per frame.
double pathPerFrame(const DecodeResult& result)
{
    return double(result.grammarScore - result.phoneScore) / std::max(1, result.frames);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
} // namespace

int commandPhones(const DecodeResult& result)
{
    int phones = 0;
    for (const DecodedWord& word : result.segments)
        phones += word.phones;
    return phones;
}

bool acceptDecode(const DecodeResult& result)
{
    if (!result.ok || result.words.empty() || result.frames <= 0)
        return false;
    std::vector<double> framesPerPhone;
    int phones = 0;
    int speechFrames = 0;
    for (const DecodedWord& word : result.segments) {
        if (word.phones) {
            framesPerPhone.push_back(double(word.speechFrames) / word.phones);
            phones += word.phones;
            speechFrames += word.speechFrames;
        }
    }
    if (framesPerPhone.empty())
        return false;
    const double drawnOut = std::min(MaxDrawnOutFramesPerPhone,
                                     std::max(MinDrawnOutFramesPerPhone, DrawnOutShare * median(framesPerPhone)));
    int frames = 0;
    double belowLoop = 0;
    double worstPerFrame = 0;
    double worstCarrierPerFrame = 0;
    bool anyWord = false;
    int leastRivalMargin = DecodedWord::NoRival;
    double worstSlotWordPerFrame = 0;
    for (const DecodedWord& word : result.segments) {
        if (!word.phones)
            continue;
        const int wordFrames = std::max(1, word.lastFrame - word.firstFrame + 1);
        if (word.speechFrames > drawnOut * word.phones)
            return false;
        const double below = double(word.acousticScore) - word.loopScore;
        const double perFrame = below / wordFrames;
        if (word.slotWord) {
            leastRivalMargin = std::min(leastRivalMargin, word.rivalMargin);
            worstSlotWordPerFrame = std::min(worstSlotWordPerFrame, perFrame);
        } else {
            worstCarrierPerFrame = std::min(worstCarrierPerFrame, perFrame);
        }
        worstPerFrame = anyWord ? std::min(worstPerFrame, perFrame) : perFrame;
        anyWord = true;
        frames += wordFrames;
        belowLoop += below;
    }
    const double pace = double(speechFrames) / phones;
    const double belowLoopAtPace = pace > ReferenceFramesPerPhone ? belowLoop * ReferenceFramesPerPhone / pace : belowLoop;
    if (result.uncoveredFrames > MaxUncoveredShare * frames || belowLoopAtPace < MinWordScoreInAll
        || worstCarrierPerFrame < MinCarrierWordScorePerFrame)
        return false;
    if (leastRivalMargin < MinRivalMargin || worstSlotWordPerFrame < MinSureSlotWordScorePerFrame
        || (leastRivalMargin < SureRivalMargin && worstSlotWordPerFrame < MinSlotWordScorePerFrame
            && pathPerFrame(result) < SurePathPerFrame))
        return false;
    return belowLoop / frames + WorstWordWeight * worstPerFrame >= MinWordScorePerFrame;
}

bool acceptCommand(const DecodeResult& result, const Grammar::Match& match)
{
    // "do not call ...", "why did you call ...", "remind me to ...": the words of a command the
    // speaker did not ask for.
    if (match.intent && match.intent->refused)
        return false;
    if (!acceptDecode(result))
        return false;
    if (match.askedWords == 0)
        return true;
    const bool mostlyAsked = match.askedWords * 2 > result.words.size();
    return pathPerFrame(result) >= (mostlyAsked ? MinMostlyAskedPathPerFrame : MinAskedPathPerFrame);
}

std::string rejectionMeasures(const DecodeResult& result)
{
    std::string measures = std::to_string(result.speechPhones) + " " + std::to_string(result.uncoveredFrames);
    for (const DecodedWord& word : result.segments) {
        if (word.phones) {
            measures += " " + word.word + ":" + std::to_string(word.phones) + ":"
                + std::to_string(word.lastFrame - word.firstFrame + 1) + ":" + std::to_string(word.speechFrames) + ":"
                + std::to_string(word.acousticScore) + ":" + std::to_string(word.loopScore);
        }
    }
    return measures;
}

int confidenceOf(const DecodeResult& result)
{
    if (result.frames <= 0)
        return 0;
    const double confidence = 500.0 + pathPerFrame(result) * 50.0;
    return int(std::max(0.0, std::min(1000.0, confidence)));
}

Decision decide(const DecodeResult& result, const Grammar::Match& match)
{
    Decision decision;
    decision.accepted = acceptCommand(result, match);
    if (decision.accepted)
        decision.confidence = confidenceOf(result);
    return decision;
}

Decision judge(const Grammar& grammar, const DecodeResult& decoded)
{
    Grammar::Match match;
    Decision decision;
    if (grammar.match(decoded.words, &match))
        decision = decide(decoded, match);
    if (decision.accepted) {
        decision.heard = match.ortho;
        decision.json = Grammar::resultJson(match, decision.confidence);
    } else {
        decision.json = "{\"results\":[]}";
    }
    return decision;
}

} // namespace Real
} // namespace NuanceSim
