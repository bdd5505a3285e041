/*
 * Turns the speech server's JSON into results, intents and hints, and maps the names used there to
 * the dialog catalogue's ids. AnswerReading::read() does the parsing for readAnswer(),
 * readIntent() and readHint(), which choose its mode and check what came back. failureReason()
 * needs a single member and runs its own small parse with ReasonReading as the handler. The name
 * tables are built once, at the first lookup, and are only read afterwards.
 */
#include "speech/nuance/nlu/private/recognizeranswerreader_p.h"

#include "speech/nuance/nlu/private/answerreading_p.h"

#include "speech/dialogspec.h"
#include "speech/nuance/nlu/recognizerresultparser.h"
#include "speech/private/logging_p.h"

#include "core/private/neverdestroyed_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using HintMember = RecognizerAnswerReader::HintMember;

// The catalogue's names as the answer spells them. Built once: the catalogue's own lookups return
// copies of whole slots and intents, member names included, which cost more than reading a hint.
struct Names
{
    Names();

    // Complete before the lookups below are built, which point into it.
    std::vector<HintMember> hintMembers;
    std::unordered_map<std::string_view, const HintMember*> hintMembersByName;
    // Owns the characters that the keys of intentIds view. It must not grow once those keys exist,
    // since moving a short string moves its characters.
    std::vector<std::string> intentNames;
    std::unordered_map<std::string_view, int> intentIds;
};

Names::Names()
{
    // The id range is inclusive and may have gaps, which show up as slots without a name.
    for (int id = DialogSpec::firstId(DialogSpec::SlotIds); id <= DialogSpec::lastId(DialogSpec::SlotIds); ++id) {
        DialogSpec::Slot slot = DialogSpec::slotById(id);
        if (slot.name.empty())
            continue;
        HintMember member;
        member.id = slot.id;
        member.name = std::move(slot.name);
        // True for types that begin with "ENUM_"; a type shorter than five characters simply
        // compares unequal.
        member.enumeration = slot.type.compare(0, 5, "ENUM_") == 0;
        if (member.enumeration)
            member.memberNames = std::move(slot.values);
        hintMembers.push_back(std::move(member));
    }
    // The three members of a hint object that name no slot.
    for (const auto& special : {std::make_pair("origin", HintMember::Origin),
                                std::make_pair("slot_conf", HintMember::Confidence),
                                std::make_pair("amountMoreEntrys", HintMember::Ignored)}) {
        HintMember member;
        member.kind = special.second;
        member.name = special.first;
        hintMembers.push_back(std::move(member));
    }

    // Catalogue names are identifiers (ASCII), so byte order is Qt's order of the same keys.
    std::vector<HintMember*> byName;
    // Pointers are sorted, not the members, so that hintMembers keeps the catalogue's order, on
    // which the replacing of earlier entries below relies.
    for (HintMember& member : hintMembers)
        byName.push_back(&member);
    std::stable_sort(byName.begin(), byName.end(),
                     [](const HintMember* a, const HintMember* b) { return a->name < b->name; });
    // Equal names share the rank of their first entry: a, b, b, c get 0, 1, 1, 3.
    for (size_t i = 0; i < byName.size(); ++i)
        byName[i]->rank = i > 0 && byName[i]->name == byName[i - 1]->name ? byName[i - 1]->rank : int(i);

    // A later entry of a name replaces an earlier one.
    for (HintMember& member : hintMembers) {
        for (const std::string& value : member.memberNames)
            member.memberTexts[value] = QString::number(DialogSpec::enumByName(value));
        // The key views the name inside hintMembers. The three special members were added last, so
        // they win over a slot of the same name.
        hintMembersByName[member.name] = &member;
    }

    // Ids are collected beside the names, index for index, because the map can be filled only when
    // intentNames has stopped growing.
    std::vector<int> ids;
    for (int id = DialogSpec::firstId(DialogSpec::IntentIds); id <= DialogSpec::lastId(DialogSpec::IntentIds); ++id) {
        DialogSpec::Intent intent = DialogSpec::intentById(id);
        if (intent.name.empty())
            continue;
        intentNames.push_back(std::move(intent.name));
        ids.push_back(intent.id);
    }
    for (size_t i = 0; i < intentNames.size(); ++i)
        intentIds[intentNames[i]] = ids[i];
}

const Names& names()
{
    // A local static is initialized at the first call, by one thread alone even when several
    // arrive together.
    static const Kov::NeverDestroyed<Names> table;
    return *table;
}

// Follows the failed recognition's answer to its top-level member "error".
class ReasonReading : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ReasonReading>
{
public:
    QString reason;

    // The base handler sends null, booleans and numbers here, so an "error" that is no string
    // leaves the reason empty.
    bool Default()
    {
        m_reasonNext = false;
        return true;
    }
    bool String(const char* text, rapidjson::SizeType size, bool)
    {
        if (m_reasonNext)
            reason = QString::fromUtf8(text, int(size));
        return Default();
    }
    bool Key(const char* text, rapidjson::SizeType size, bool)
    {
        // Depth 1 is the top-level object, so the "error" in {"a":{"error":"x"}} is passed over.
        m_reasonNext = m_depth == 1 && std::string_view(text, size) == "error";
        return true;
    }
    bool StartObject() { return open(); }
    // Returning false stops the parse: an answer whose outermost value is an array is refused.
    bool StartArray() { return m_depth > 0 && open(); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    bool open()
    {
        // Without this, the first string inside an array or object given as "error" would be taken
        // for the reason.
        m_reasonNext = false;
        // Ends the parse at too deep a nesting; the parser recurses per level, so this also bounds
        // its stack use.
        return ++m_depth <= RecognizerAnswerReader::MaxNesting;
    }
    bool close()
    {
        --m_depth;
        return true;
    }

    int m_depth = 0;
    bool m_reasonNext = false;
};

} // namespace

const RecognizerAnswerReader::HintMember* RecognizerAnswerReader::hintMember(std::string_view name)
{
    const auto& table = names().hintMembersByName;
    const auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

// Gives 0 for an unknown name, the id readIntent() rejects.
int RecognizerAnswerReader::intentId(std::string_view name)
{
    const auto& table = names().intentIds;
    const auto found = table.find(name);
    return found == table.end() ? 0 : found->second;
}

// Keeps the low 16 bits of a whole number: 65537 gives 1 and -1 gives 65535, while 0.5 gives 0.
quint16 RecognizerAnswerReader::slotConfidence(double number)
{
    // 2^63: the range a 64-bit integer holds; NaN fails both comparisons.
    const double limit = 9223372036854775808.0;
    // Has to precede the cast, because converting a double outside the integer's range is
    // undefined. -2^63 itself still fits, 2^63 does not.
    if (!(number >= -limit && number < limit) || std::trunc(number) != number)
        return 0;
    return quint16(quint64(qint64(number)) & 0xffffu);
}

RecognizerResult RecognizerAnswerReader::readAnswer(const QByteArray& json)
{
    RecognizerResult result;
    std::vector<RecognizerIntent> intents;
    QString why;
    // On failure the intents read so far are dropped and the caller gets an empty result.
    if (!AnswerReading::read(AnswerReading::Mode::Answer, json, AnswerReading::SlotTextBudget(), intents, nullptr, why)) {
        qCWarning(lcKovSpeech).noquote() << Q_FUNC_INFO << "Unexpected results" << why;
        return result;
    }
    result.order.reserve(int(intents.size()));
    result.intents.reserve(int(intents.size()));
    for (const RecognizerIntent& intent : intents)
        result.append(intent);
    return result;
}

// Reads into a local list first, so `intent` stays untouched when false is returned.
bool RecognizerAnswerReader::readIntent(const QByteArray& json, RecognizerIntent& intent)
{
    std::vector<RecognizerIntent> read;
    QString why;
    AnswerReading::SlotTextBudget budget;
    budget.whole = false;
    if (!AnswerReading::read(AnswerReading::Mode::Intent, json, budget, read, nullptr, why)) {
        qCWarning(lcKovSpeech).noquote() << Q_FUNC_INFO << "Unexpected results" << why;
        return false;
    }
    if (read.size() != 1 || read.front().id == 0)
        return false;
    const RecognizerIntent& found = read.front();
    intent.id = found.id;
    intent.confidence = found.confidence;
    intent.orthography = found.orthography;
    // Hints are added to those `intent` already holds, whereas the id, confidence and orthography
    // are replaced.
    intent.hints.append(found.hints);
    return true;
}

bool RecognizerAnswerReader::readHint(const QByteArray& json, RecognizerHint& hint)
{
    std::vector<RecognizerIntent> read;
    bool valid = false;
    QString why;
    AnswerReading::SlotTextBudget budget;
    budget.whole = false;
    if (!AnswerReading::read(AnswerReading::Mode::Hint, json, budget, read, &valid, why)) {
        qCWarning(lcKovSpeech).noquote() << Q_FUNC_INFO << "Unexpected results" << why;
        return false;
    }
    // The read can succeed without yielding a valid hint, hence the separate flag. The hint
    // arrives wrapped in one intent that holds nothing else.
    if (!valid || read.size() != 1 || read.front().hints.size() != 1)
        return false;
    hint = read.front().hints.front();
    return true;
}

QString RecognizerAnswerReader::failureReason(const QByteArray& json)
{
    // Parsing in place overwrites its input, so it works on a copy; the added zero bytes end the
    // stream.
    QByteArray text(json.size() + 4, '\0');
    std::memcpy(text.data(), json.constData(), size_t(json.size()));
    rapidjson::InsituStringStream stream(text.data());
    ReasonReading reading;
    rapidjson::Reader reader;
    constexpr unsigned flags =
        rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag;
    // Text after the first complete value is ignored, but broken JSON or invalid UTF-8 before its
    // end yields an empty reason, even if "error" was already read.
    if (reader.Parse<flags>(stream, reading).IsError())
        return QString();
    return reading.reason.trimmed();
}
