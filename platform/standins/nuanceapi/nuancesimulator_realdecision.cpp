// The real mode's decision after a decode: whether what the decoder heard is a command to act on.
#include "nuanceapi/private/nuancesimulator_real_p.h"

#include <algorithm>
#include <vector>

namespace NuanceSim {
namespace Real {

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

} // namespace Real
} // namespace NuanceSim
