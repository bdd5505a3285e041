#include "speech/nuance/nlu/private/recognizeranswerreader_p.h"

#include "speech/dialogspec.h"

#include "core/private/neverdestroyed_p.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <atomic>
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
    std::vector<std::string> intentNames;
    std::unordered_map<std::string_view, int> intentIds;
};

Names::Names()
{
    for (int id = DialogSpec::firstId(DialogSpec::SlotIds); id <= DialogSpec::lastId(DialogSpec::SlotIds); ++id) {
        DialogSpec::Slot slot = DialogSpec::slotById(id);
        if (slot.name.empty())
            continue;
        HintMember member;
        member.id = slot.id;
        member.name = std::move(slot.name);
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
    for (HintMember& member : hintMembers)
        byName.push_back(&member);
    std::stable_sort(byName.begin(), byName.end(),
                     [](const HintMember* a, const HintMember* b) { return a->name < b->name; });
    for (size_t i = 0; i < byName.size(); ++i)
        byName[i]->rank = i > 0 && byName[i]->name == byName[i - 1]->name ? byName[i - 1]->rank : int(i);

    // A later entry of a name replaces an earlier one.
    for (HintMember& member : hintMembers) {
        for (const std::string& value : member.memberNames)
            member.memberTexts[value] = QString::number(DialogSpec::enumByName(value));
        hintMembersByName[member.name] = &member;
    }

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
    static const Kov::NeverDestroyed<Names> table;
    return *table;
}

std::atomic<bool> readerEnabled{true};

// A scalar value of the answer as rapidjson hands it over.
struct Scalar
{
    enum Type { Text, Number, Other };
    Type type = Other;
    std::string_view text; // the decoded UTF-8 of a text
    qint64 number = 0;
};

// A member of a hint object as read; the hint is built once all its members are known, in the
// order Qt would give them.
struct ReadMember
{
    const HintMember* member = nullptr;
    QString text;
    quint16 confidence = 0;
};

// Follows rapidjson's events through the answer's shape: an object of one member whose value is
// the array of intent objects, each with an "entrylist" array of hint objects. Any event it is
// not certain about returns false, which stops the parse and leaves the answer to the walk.
class AnswerHandler
{
public:
    // Complete once finished() is true.
    std::vector<RecognizerIntent> intents;

    bool finished() const { return m_place == Place::End; }

    bool Null() { return scalar(Scalar()); }
    bool Bool(bool) { return scalar(Scalar()); }
    bool String(const char* text, rapidjson::SizeType size, bool)
    {
        Scalar value;
        value.type = Scalar::Text;
        value.text = std::string_view(text, size);
        return scalar(value);
    }
    // Integers within 64 bits: Qt keeps these exactly too. Larger ones Qt keeps as a double,
    // fractions and exponents it converts with its own rounding and refuses some that rapidjson
    // takes (1e-400): all left to the walk.
    bool Int(int number) { return integer(number); }
    bool Uint(unsigned number) { return integer(number); }
    bool Int64(int64_t number) { return integer(number); }
    bool Uint64(uint64_t number)
    {
        return number <= uint64_t(std::numeric_limits<qint64>::max()) && integer(qint64(number));
    }
    bool Double(double) { return false; }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; } // not asked for

    bool Key(const char* text, rapidjson::SizeType size, bool);
    bool StartObject() { return open(false); }
    bool StartArray() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    enum class Place { Start, Answer, Intents, Intent, Hints, Hint, Ignored, End };
    // The member of an intent object whose value comes next; flags of those seen.
    enum IntentField { Name = 1, Confidence = 2, Orthography = 4, Entries = 8, Other = 0 };

    bool scalar(const Scalar& value);
    bool integer(qint64 number)
    {
        Scalar value;
        value.type = Scalar::Number;
        value.number = number;
        return scalar(value);
    }
    bool intentScalar(const Scalar& value);
    bool hintScalar(const Scalar& value);
    bool finishHint();
    bool hintText(std::string_view utf8, QString& text);
    bool open(bool array);
    bool close();

    Place m_place = Place::Start;
    int m_depth = 0;
    int m_ignoredDepth = 0; // inside the value of an intent member that is not read
    bool m_answerMember = false;

    RecognizerIntent m_intent;
    IntentField m_field = Other;
    int m_fieldsSeen = 0;

    int m_hintCount = 0;
    bool m_emptyHint = false;
    const HintMember* m_member = nullptr;
    std::vector<ReadMember> m_members;
    // The hint members of the previous hint, in the answer's order: hints of one answer mostly
    // repeat them, and comparing a name costs less than looking it up.
    std::vector<const HintMember*> m_previousMembers;
    // The previous hint's texts in the same places, shared while they repeat (origins, values
    // common to all hints).
    struct LastText
    {
        const HintMember* member = nullptr;
        std::string utf8;
        QString text;
    };
    std::vector<LastText> m_lastTexts;
};

// Converts a text as Qt's reader would, when certain to: two texts differ and are declined. A
// lone "\uDC00"-style escape, which rapidjson turns into invalid UTF-8 and Qt keeps as a lone
// surrogate; and a leading byte order mark, which QString::fromUtf8 drops but Qt keeps in a text
// with escapes.
bool toQString(std::string_view text, QString& out)
{
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return false;
    for (size_t i = text.find('\xED'); i != std::string_view::npos; i = text.find('\xED', i + 1)) {
        if (i + 1 < text.size() && uchar(text[i + 1]) >= 0xA0)
            return false;
    }
    out = QString::fromUtf8(text.data(), int(text.size()));
    return true;
}

bool AnswerHandler::scalar(const Scalar& value)
{
    switch (m_place) {
    case Place::Intent:
        return intentScalar(value);
    case Place::Hint:
        return hintScalar(value);
    case Place::Ignored:
        return true;
    default:
        // The answer's member or an element of a list that is no object: Qt's walk logs it or
        // gives an empty result.
        return false;
    }
}

bool AnswerHandler::intentScalar(const Scalar& value)
{
    switch (m_field) {
    case Name:
        if (value.type != Scalar::Text)
            return false;
        m_intent.id = RecognizerAnswerReader::intentId(value.text);
        return m_intent.id != 0;
    case Confidence: {
        // Sent as decimal text; anything else counts as 0.
        QString text;
        if (value.type == Scalar::Text && !toQString(value.text, text))
            return false;
        m_intent.confidence = text.toInt(nullptr, 10);
        return true;
    }
    case Orthography:
        return value.type != Scalar::Text || toQString(value.text, m_intent.orthography);
    case Entries: // not an array: no hints
    case Other:
        return true;
    }
    return false;
}

bool AnswerHandler::hintScalar(const Scalar& value)
{
    ReadMember read;
    read.member = m_member;
    switch (m_member->kind) {
    case HintMember::Origin:
        if (value.type == Scalar::Text && !hintText(value.text, read.text))
            return false;
        break;
    case HintMember::Confidence:
        if (value.type == Scalar::Number)
            read.confidence = RecognizerAnswerReader::slotConfidence(double(value.number));
        break;
    case HintMember::Ignored:
        break;
    case HintMember::Slot:
        if (m_member->enumeration) {
            if (value.type != Scalar::Text)
                return false;
            const auto position = m_member->memberTexts.find(value.text);
            if (position == m_member->memberTexts.end())
                return false;
            read.text = position->second;
        } else if (value.type == Scalar::Text && !hintText(value.text, read.text)) {
            return false;
        }
        break;
    }
    m_members.push_back(std::move(read));
    return true;
}

bool AnswerHandler::hintText(std::string_view utf8, QString& text)
{
    const size_t place = m_members.size();
    if (place >= m_lastTexts.size())
        m_lastTexts.resize(place + 1);
    LastText& last = m_lastTexts[place];
    if (last.member == m_member && last.utf8 == utf8) {
        text = last.text;
        return true;
    }
    if (!toQString(utf8, text))
        return false;
    last.member = m_member;
    last.utf8.assign(utf8);
    last.text = text;
    return true;
}

bool AnswerHandler::Key(const char* text, rapidjson::SizeType size, bool)
{
    const std::string_view key(text, size);
    switch (m_place) {
    case Place::Answer:
        // A second member may repeat the first one's name, which Qt would merge.
        if (m_answerMember)
            return false;
        m_answerMember = true;
        return true;
    case Place::Intent: {
        // Names beyond ASCII may compare and sort differently in Qt's object.
        if (std::any_of(key.begin(), key.end(), [](char c) { return uchar(c) >= 0x80; }))
            return false;
        m_field = key == "intent"       ? Name
            : key == "tconf"            ? Confidence
            : key == "intent_ortho"     ? Orthography
            : key == "entrylist"        ? Entries
                                        : Other;
        // Qt keeps the last of two members of one name; the walk reads that one.
        if (m_fieldsSeen & m_field)
            return false;
        m_fieldsSeen |= m_field;
        return true;
    }
    case Place::Hint: {
        const size_t place = m_members.size();
        if (place < m_previousMembers.size() && m_previousMembers[place]->name == key) {
            m_member = m_previousMembers[place];
            return true;
        }
        m_member = RecognizerAnswerReader::hintMember(key);
        if (!m_member)
            return false;
        if (place >= m_previousMembers.size())
            m_previousMembers.resize(place + 1);
        m_previousMembers[place] = m_member;
        return true;
    }
    case Place::Ignored:
        return true;
    default:
        return false;
    }
}

bool AnswerHandler::open(bool array)
{
    if (++m_depth > RecognizerAnswerReader::MaxNesting)
        return false;
    if (m_place == Place::Ignored || (m_place == Place::Intent && m_field == Other)) {
        ++m_ignoredDepth;
        m_place = Place::Ignored;
        return true;
    }
    // The answer's shape: its object, the list of intents, each intent object, its list of hints,
    // each hint object.
    if (!array && m_place == Place::Start) {
        m_place = Place::Answer;
    } else if (array && m_place == Place::Answer) {
        m_place = Place::Intents;
    } else if (!array && m_place == Place::Intents) {
        m_place = Place::Intent;
        m_intent = RecognizerIntent();
        m_fieldsSeen = 0;
    } else if (array && m_place == Place::Intent && m_field == Entries) {
        m_place = Place::Hints;
        m_hintCount = 0;
        m_emptyHint = false;
    } else if (!array && m_place == Place::Hints) {
        m_place = Place::Hint;
        m_members.clear();
    } else {
        return false;
    }
    return true;
}

bool AnswerHandler::close()
{
    --m_depth;
    switch (m_place) {
    case Place::Ignored:
        if (--m_ignoredDepth == 0)
            m_place = Place::Intent;
        return true;
    case Place::Answer:
        // Qt's walk logs an answer without members.
        m_place = Place::End;
        return m_answerMember;
    case Place::Intents:
        m_place = Place::Answer;
        return true;
    case Place::Intent:
        // An intent without a known name is logged by the walk.
        if (m_intent.id == 0)
            return false;
        intents.push_back(std::move(m_intent));
        m_place = Place::Intents;
        return true;
    case Place::Hints:
        // The walk logs an empty hint object among several and drops it.
        m_place = Place::Intent;
        return !(m_emptyHint && m_hintCount > 1);
    case Place::Hint:
        m_place = Place::Hints;
        return finishHint();
    default:
        return false;
    }
}

bool AnswerHandler::finishHint()
{
    ++m_hintCount;
    m_emptyHint = m_emptyHint || m_members.empty();
    // Qt's order of the members; a name given twice is left to the walk (Qt keeps the last).
    std::sort(m_members.begin(), m_members.end(),
              [](const ReadMember& a, const ReadMember& b) { return a.member->rank < b.member->rank; });
    const auto twice = std::adjacent_find(m_members.begin(), m_members.end(),
                                          [](const ReadMember& a, const ReadMember& b) {
                                              return a.member->rank == b.member->rank;
                                          });
    if (twice != m_members.end())
        return false;

    // As the walk fills it: values inserted in member order into a table sized for all members.
    RecognizerHint hint;
    hint.values.reserve(int(m_members.size()));
    for (const ReadMember& read : m_members) {
        switch (read.member->kind) {
        case HintMember::Origin:
            hint.origin = read.text;
            break;
        case HintMember::Confidence:
            hint.confidence = read.confidence;
            break;
        case HintMember::Ignored:
            break;
        case HintMember::Slot:
            hint.values.insert(read.member->id, read.text);
            break;
        }
    }
    m_intent.hints.append(hint);
    return true;
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

const RecognizerAnswerReader::HintMember* RecognizerAnswerReader::hintMember(std::string_view name)
{
    const auto& table = names().hintMembersByName;
    const auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

int RecognizerAnswerReader::intentId(std::string_view name)
{
    const auto& table = names().intentIds;
    const auto found = table.find(name);
    return found == table.end() ? 0 : found->second;
}

quint16 RecognizerAnswerReader::slotConfidence(double number)
{
    // 2^63: the range a 64-bit integer holds; NaN fails both comparisons.
    const double limit = 9223372036854775808.0;
    if (!(number >= -limit && number < limit) || std::trunc(number) != number)
        return 0;
    return quint16(quint64(qint64(number)) & 0xffffu);
}

bool RecognizerAnswerReader::read(const QByteArray& json, RecognizerResult& result)
{
    if (!readerEnabled.load(std::memory_order_relaxed))
        return false;

    // Texts are decoded in place, in a copy of the answer that ends in zero bytes: rapidjson
    // stops at the first, and its UTF-8 check takes a multi-byte character's continuation bytes
    // (up to three) before it looks at them. In place, rapidjson 1.1 also leaves its own stack
    // alone, whose first use does arithmetic on a null pointer.
    QByteArray text(json.size() + 4, '\0');
    std::memcpy(text.data(), json.constData(), size_t(json.size()));
    AnswerHandler handler;
    rapidjson::InsituStringStream stream(text.data());
    rapidjson::Reader reader;
    // Qt refuses invalid UTF-8 too.
    constexpr unsigned flags =
        rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag;
    if (reader.Parse<flags>(stream, handler).IsError() || !handler.finished())
        return false;
    // Qt allows white space only after the document; rapidjson stops at a zero byte.
    if (!std::all_of(json.constBegin() + stream.Tell(), json.constEnd(), isJsonSpace))
        return false;

    // As the walk fills it: sized for the whole list, then appended in order.
    result.order.reserve(int(handler.intents.size()));
    result.intents.reserve(int(handler.intents.size()));
    for (const RecognizerIntent& intent : handler.intents)
        result.append(intent);
    return true;
}

void RecognizerAnswerReader::setEnabled(bool enabled)
{
    readerEnabled.store(enabled, std::memory_order_relaxed);
}
