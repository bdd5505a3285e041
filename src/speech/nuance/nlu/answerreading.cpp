#include "speech/nuance/nlu/private/answerreading_p.h"

#include "speech/private/logging_p.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <rapidjson/error/en.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// What one reading may log, so that a hostile answer of a million unknown elements cannot flood
// the system log; the rest is counted in one last line.
constexpr int MaxMessages = 100;
// How much of an element a message quotes, in bytes.
constexpr int MaxQuoted = 200;

// What the indented JSON text of a value adds to its compact text: a line break after each
// opening bracket and after each element, four spaces a level before each element and before
// each closing bracket, one space after each member name's colon.
qint64 indentationSize(const QJsonValue& value, int indent)
{
    qint64 size = 0;
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        size = 1 + 4 * indent + array.size() * (4 * (indent + 1) + 1);
        for (const QJsonValue& element : array)
            size += indentationSize(element, indent + 1);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        size = 1 + 4 * indent + object.size() * (4 * (indent + 1) + 2);
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            size += indentationSize(it.value(), indent + 1);
    }
    return size;
}

// The size of QJsonDocument(array).toJson(), found from the compact text (no larger than the
// array's part of the answer, give or take the spelling of numbers) without building the indented one.
qint64 indentedTextSize(const QJsonArray& array)
{
    const qint64 compact = QJsonDocument(array).toJson(QJsonDocument::Compact).size();
    return compact + indentationSize(array, 0) + 1; // and the final line break
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool AnswerReading::String(const char* utf8, rapidjson::SizeType size, bool)
{
    const std::string_view view(utf8, size);
    if (!m_capture.empty()) {
        QString value;
        return text(view, value) && add(QJsonValue(value));
    }
    Scalar value;
    value.type = Scalar::Text;
    value.text = view;
    return scalar(value);
}

// A captured value keeps an integer exact; a member's value is a number either way.
bool AnswerReading::integer(qint64 number)
{
    return m_capture.empty() ? numberValue(double(number)) : add(QJsonValue(number));
}

bool AnswerReading::Double(double number)
{
    return m_capture.empty() ? numberValue(number) : add(QJsonValue(number));
}

bool AnswerReading::numberValue(double number)
{
    Scalar value;
    value.type = Scalar::Number;
    value.number = number;
    return scalar(value);
}

bool AnswerReading::RawNumber(const char* text, rapidjson::SizeType size, bool)
{
    const char* const end = text + size;
    const bool integral = std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end;
    if (integral) {
        qint64 whole = 0;
        const std::from_chars_result read = std::from_chars(text, end, whole);
        if (read.ec == std::errc() && read.ptr == end)
            return integer(whole);
    }
    double number = 0;
    const std::from_chars_result read = std::from_chars(text, end, number);
    if (read.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is no number a double holds.
        const char* const exponent = std::find_if(text, end, [](char c) { return c == 'e' || c == 'E'; });
        if (exponent + 1 >= end || exponent[1] != '-')
            return fail(QStringLiteral("a number is too large for a double"));
        number = *text == '-' ? -0.0 : 0.0;
    } else if (read.ec != std::errc() || read.ptr != end) {
        return fail(QStringLiteral("a number cannot be read"));
    }
    return Double(number);
}

// Converts a text as Qt's reader would. A lone surrogate escape ("\uDC00"), which rapidjson
// writes as the UTF-8 form of a surrogate, is no Unicode text: the answer is refused (rapidjson
// refuses a lone high surrogate itself). A leading byte order mark is kept, as Qt keeps it.
bool AnswerReading::text(std::string_view utf8, QString& out)
{
    for (size_t i = utf8.find('\xED'); i != std::string_view::npos; i = utf8.find('\xED', i + 1)) {
        if (i + 1 < utf8.size() && uchar(utf8[i + 1]) >= 0xA0)
            return fail(QStringLiteral("a text holds a lone surrogate escape"));
    }
    if (utf8.size() >= 3 && utf8.compare(0, 3, "\xEF\xBB\xBF") == 0)
        out = QChar(0xFEFF) + QString::fromUtf8(utf8.data() + 3, int(utf8.size() - 3));
    else
        out = QString::fromUtf8(utf8.data(), int(utf8.size()));
    return true;
}

bool AnswerReading::scalar(const Scalar& value)
{
    bool ok = true;
    if (m_skipDepth == 0) {
        switch (m_place) {
        case Place::Start:
            return fail(QStringLiteral("the answer is not an object"));
        case Place::Answer:
            ok = answerScalar(value);
            break;
        case Place::Intents:
            unknownElement(QStringLiteral("QJsonObject()"));
            break;
        case Place::Intent:
            ok = intentScalar(value);
            break;
        case Place::Hints:
            ++m_emptyHints; // Qt's walk reads it as an empty object
            break;
        case Place::Hint:
            ok = hintScalar(value);
            break;
        case Place::End:
            return false;
        }
    }
    return ok;
}

bool AnswerReading::answerScalar(const Scalar&)
{
    // Not a list: no intents (an earlier value of the same name is replaced).
    intents.clear();
    return true;
}

bool AnswerReading::intentScalar(const Scalar& value)
{
    const bool isText = value.type == Scalar::Text;
    switch (m_field) {
    case Field::Name:
        m_intentName.clear();
        if (isText && !text(value.text, m_intentName))
            return false;
        if (!isText)
            m_intentName = QString();
        m_intent.id = isText ? RecognizerAnswerReader::intentId(value.text) : 0;
        return true;
    case Field::Confidence: {
        // Sent as decimal text; anything else counts as 0.
        QString decimal;
        if (isText && !text(value.text, decimal))
            return false;
        m_intent.confidence = decimal.toInt(nullptr, 10);
        return true;
    }
    case Field::Orthography:
        m_intent.orthography = QString();
        return !isText || text(value.text, m_intent.orthography);
    case Field::Entries: // not a list: no hints
        m_intent.hints.clear();
        m_hintMessages.clear();
        return true;
    case Field::Other:
        return true;
    }
    return false;
}

bool AnswerReading::hintScalar(const Scalar& value)
{
    ReadMember& read = m_members.back();
    const HintMember* const member = read.member;
    if (!member)
        return true;
    switch (member->kind) {
    case HintMember::Origin:
        return value.type != Scalar::Text || cachedText(value.text, read.text);
    case HintMember::Confidence:
        read.confidence = value.type == Scalar::Number ? RecognizerAnswerReader::slotConfidence(value.number) : 0;
        return true;
    case HintMember::Ignored:
        return true;
    case HintMember::Slot:
        break;
    }
    if (!member->enumeration)
        return value.type != Scalar::Text || cachedText(value.text, read.text);
    const std::string_view name = value.type == Scalar::Text ? value.text : std::string_view();
    const auto position = member->memberTexts.find(name);
    if (position != member->memberTexts.end()) {
        read.text = position->second;
        return true;
    }
    read.refusal = "Unknown enum:";
    return value.type != Scalar::Text || text(name, read.refused);
}

bool AnswerReading::cachedText(std::string_view utf8, QString& out)
{
    const size_t place = m_members.size() - 1;
    if (place >= m_lastTexts.size())
        m_lastTexts.resize(place + 1);
    LastText& last = m_lastTexts[place];
    if (last.member == m_members.back().member && last.utf8 == utf8) {
        out = last.text;
        return true;
    }
    if (!text(utf8, out))
        return false;
    last.member = m_members.back().member;
    last.utf8.assign(utf8);
    last.text = out;
    return true;
}

bool AnswerReading::Key(const char* utf8, rapidjson::SizeType size, bool)
{
    const std::string_view key(utf8, size);
    if (!m_capture.empty())
        return text(key, m_capture.back().key);
    if (m_skipDepth > 0)
        return true;
    switch (m_place) {
    case Place::Answer:
        // Qt merges two members of one name into the later one.
        if (m_answerMember && key != m_answerName)
            return fail(QStringLiteral("the answer has more than one member"));
        m_answerMember = true;
        m_answerName.assign(key);
        return true;
    case Place::Intent:
        m_field = key == "intent"       ? Field::Name
            : key == "tconf"            ? Field::Confidence
            : key == "intent_ortho"     ? Field::Orthography
            : key == "entrylist"        ? Field::Entries
                                        : Field::Other;
        return true;
    case Place::Hint: {
        const size_t place = m_members.size();
        m_members.emplace_back();
        ReadMember& read = m_members.back();
        // A place an unknown member held in an earlier hint has no member to compare with.
        if (place < m_previousMembers.size() && m_previousMembers[place] && m_previousMembers[place]->name == key) {
            read.member = m_previousMembers[place];
            return true;
        }
        read.member = RecognizerAnswerReader::hintMember(key);
        if (!read.member)
            return text(key, read.name);
        if (place >= m_previousMembers.size())
            m_previousMembers.resize(place + 1);
        m_previousMembers[place] = read.member;
        return true;
    }
    default:
        return false;
    }
}

bool AnswerReading::open(bool array)
{
    if (++m_depth > RecognizerAnswerReader::MaxNesting)
        return fail(QStringLiteral("nested deeper than %1 levels").arg(RecognizerAnswerReader::MaxNesting));
    if (!m_capture.empty()) {
        Frame frame;
        frame.array = array;
        m_capture.push_back(std::move(frame));
        return true;
    }
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return true;
    }
    return openContainer(array);
}

// A list or object where the answer's shape has a place for it: entered, captured (an array
// slot value) or skipped, the value it stands for set as Qt's conversions give it.
bool AnswerReading::openContainer(bool array)
{
    switch (m_place) {
    case Place::Start:
        if (array)
            return fail(QStringLiteral("the answer is not an object"));
        m_place = m_mode == Mode::Answer ? Place::Answer : m_mode == Mode::Intent ? Place::Intent : Place::Hint;
        if (m_place == Place::Intent)
            startIntent();
        return true;
    case Place::Answer:
        intents.clear(); // an earlier value of the same name is replaced
        if (array)
            m_place = Place::Intents;
        else
            m_skipDepth = 1; // not a list: no intents
        return true;
    case Place::Intents:
        if (array) {
            m_skipDepth = 1; // read as an empty object: an intent without a name
            m_intentStart = position() - 1;
            return true;
        }
        m_place = Place::Intent;
        startIntent();
        return true;
    case Place::Intent:
        if (m_field == Field::Entries) {
            m_intent.hints.clear();
            m_hintMessages.clear();
            m_emptyHints = 0;
        }
        if (array && m_field == Field::Entries) {
            m_place = Place::Hints;
            return true;
        }
        intentScalar(Scalar()); // the value as a JSON object or array reads
        m_skipDepth = 1;
        return true;
    case Place::Hints:
        if (array) {
            m_skipDepth = 1; // read as an empty object
            return true;
        }
        m_place = Place::Hint;
        m_hintStart = position() - 1;
        m_members.clear();
        return true;
    case Place::Hint: {
        const HintMember* const member = m_members.back().member;
        if (array && member && member->kind == HintMember::Slot && !member->enumeration) {
            m_capture.emplace_back();
            return true;
        }
        if (member && (member->kind != HintMember::Slot || member->enumeration))
            hintScalar(Scalar());
        m_skipDepth = 1;
        return true;
    }
    case Place::End:
        break;
    }
    return false;
}

bool AnswerReading::close(int count)
{
    --m_depth;
    if (!m_capture.empty()) {
        Frame frame = std::move(m_capture.back());
        m_capture.pop_back();
        const QJsonValue value = frame.array ? QJsonValue(frame.elements) : QJsonValue(frame.members);
        return m_capture.empty() ? captured(frame.elements) : add(value);
    }
    if (m_skipDepth > 0) {
        if (--m_skipDepth == 0)
            closed();
        return true;
    }
    switch (m_place) {
    case Place::Answer:
        if (!m_answerMember)
            return fail(QStringLiteral("the answer has no member"));
        m_place = Place::End;
        return true;
    case Place::Intents:
        m_place = Place::Answer;
        break;
    case Place::Intent:
        m_place = m_mode == Mode::Answer ? Place::Intents : Place::End;
        endIntent();
        break;
    case Place::Hints:
        m_place = Place::Intent;
        endHints(count);
        break;
    case Place::Hint:
        m_place = m_mode == Mode::Hint ? Place::End : Place::Hints;
        finishHint();
        if (m_mode == Mode::Hint)
            intents.push_back(std::move(m_intent));
        break;
    default:
        return false;
    }
    return true;
}

// The end of a value that was skipped: an element of a list that stands for an empty object
// counts as one.
void AnswerReading::closed()
{
    if (m_place == Place::Intents)
        unknownElement(QStringLiteral("QJsonObject()"));
    else if (m_place == Place::Hints)
        ++m_emptyHints;
}

bool AnswerReading::add(const QJsonValue& value)
{
    Frame& frame = m_capture.back();
    if (frame.array)
        frame.elements.append(value);
    else
        frame.members.insert(frame.key, value); // a name given twice keeps the later value
    return true;
}

// An array slot value, kept as its indented JSON text within the limits of one text and of the
// whole answer.
bool AnswerReading::captured(const QJsonArray& array)
{
    ReadMember& read = m_members.back();
    const qint64 size = indentedTextSize(array);
    const qint64 limit = qMin<qint64>(RecognizerResultParser::MaxSlotTextSize, m_budget.left);
    if (size > limit) {
        const QString why = QStringLiteral("slot value of %1 bytes of text, more than %2").arg(size).arg(limit);
        if (m_budget.whole)
            return fail(why);
        read.refusal = "Unexpected results";
        read.refused = why;
        return true;
    }
    m_budget.left -= size;
    read.text = QString::fromUtf8(QJsonDocument(array).toJson());
    return true;
}

void AnswerReading::startIntent()
{
    m_intentStart = position() - 1;
    m_intent = RecognizerIntent();
    m_intentName = QString();
    m_field = Field::Other;
    m_emptyHints = 0;
    m_hintMessages.clear();
}

void AnswerReading::endIntent()
{
    if (m_intent.id == 0) {
        // Nothing else of an unknown intent is read.
        log({QtCriticalMsg, "Unknown intent:", QLatin1Char('"') + m_intentName + QLatin1Char('"')});
        if (m_mode == Mode::Answer)
            log({QtCriticalMsg, "Skipping unknown intent", element(m_intentStart)});
        else
            intents.push_back(RecognizerIntent());
        return;
    }
    for (const Message& message : m_hintMessages)
        log(message);
    m_hintMessages.clear();
    if (m_mode == Mode::Answer) {
        // The result holds the last intent of an id; an earlier one keeps only its place in the
        // order, and its hints are freed now for the rest of the answer to reuse.
        const auto place = m_intentPlaces.emplace(m_intent.id, intents.size());
        if (!place.second) {
            RecognizerIntent& earlier = intents[place.first->second];
            earlier = RecognizerIntent();
            earlier.id = m_intent.id;
            place.first->second = intents.size();
        }
    }
    intents.push_back(std::move(m_intent));
}

// An element of the list of intents that is no object: an intent without a name.
void AnswerReading::unknownElement(const QString& shown)
{
    log({QtCriticalMsg, "Unknown intent:", QStringLiteral("\"\"")});
    log({QtCriticalMsg, "Skipping unknown intent", shown});
}

// The end of "entrylist": an empty object (or an element that is no object) is a hint without
// values when it is the only element, else left out.
void AnswerReading::endHints(int count)
{
    if (count == 1 && m_emptyHints == 1) {
        m_intent.hints.append(RecognizerHint());
        m_intent.hints.last().origin = QString();
    } else {
        for (int i = 0; i < m_emptyHints; ++i)
            defer(QtWarningMsg, "Removing empty slot object.", QString());
    }
    m_emptyHints = 0;
}

void AnswerReading::finishHint()
{
    if (m_members.empty() && m_mode != Mode::Hint) {
        ++m_emptyHints;
        return;
    }
    // Qt's order of the members; of a name given twice, the later value.
    std::stable_sort(m_members.begin(), m_members.end(), [](const ReadMember& a, const ReadMember& b) {
        return (a.member ? a.member->rank : -1) < (b.member ? b.member->rank : -1);
    });
    RecognizerHint hint;
    hintValid = true;
    const char* refusal = nullptr;
    QString refused;
    for (size_t i = 0; i < m_members.size(); ++i) {
        const ReadMember& read = m_members[i];
        if (!read.member) {
            defer(QtCriticalMsg, "Unknown slot:", QLatin1Char('"') + read.name + QLatin1Char('"'));
            continue;
        }
        if ((i + 1 < m_members.size() && m_members[i + 1].member == read.member) || refusal)
            continue;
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
            refusal = read.refusal;
            refused = read.refused;
            if (!refusal)
                hint.values.insert(read.member->id, read.text);
            break;
        }
    }
    if (refusal) {
        hintValid = false;
        defer(refusal == std::string_view("Unknown enum:") ? QtCriticalMsg : QtWarningMsg, refusal, refused);
        if (m_mode != Mode::Hint)
            defer(QtCriticalMsg, "Skipping unknown hint", element(m_hintStart));
    } else {
        m_intent.hints.append(hint);
    }
    if (m_mode == Mode::Hint) {
        for (const Message& message : m_hintMessages)
            log(message);
        m_hintMessages.clear();
    }
}

// A hint's message waits for its intent: an unknown intent's hints are not read.
void AnswerReading::defer(QtMsgType type, const char* fixed, const QString& detail)
{
    if (m_hintMessages.size() < size_t(MaxMessages))
        m_hintMessages.push_back({type, fixed, detail});
    else
        ++m_dropped;
}

void AnswerReading::log(const Message& message)
{
    if (m_logged++ >= MaxMessages) {
        ++m_dropped;
        return;
    }
    if (message.type == QtWarningMsg)
        qCWarning(lcKovSpeech).noquote() << Q_FUNC_INFO << message.fixed << message.detail;
    else
        qCCritical(lcKovSpeech).noquote() << Q_FUNC_INFO << message.fixed << message.detail;
}

void AnswerReading::logDropped()
{
    if (m_dropped > 0)
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << m_dropped << "more messages about the same answer left out";
}

// The object that began at `from` and has just ended, in the form Qt's debug stream gives a JSON
// object, with its text as the answer spells it, shortened.
QString AnswerReading::element(size_t from) const
{
    const size_t end = qMin(position(), size_t(m_json.size()));
    QByteArray text = m_json.mid(int(from), int(end - qMin(from, end)));
    if (text.size() > MaxQuoted)
        text = text.left(MaxQuoted) + "...";
    return QStringLiteral("QJsonObject(%1)").arg(QString::fromUtf8(text));
}

bool AnswerReading::read(Mode mode, const QByteArray& json, SlotTextBudget budget, std::vector<RecognizerIntent>& intents,
                         bool* hintValid, QString& why)
{
    // Qt skips a byte order mark before the document.
    const int start = json.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Texts are decoded in place, in a copy of the answer that ends in zero bytes: rapidjson
    // stops at the first, and its UTF-8 check takes a multi-byte character's continuation bytes
    // (up to three) before it looks at them. In place, rapidjson 1.1 also leaves its own stack
    // alone, whose first use does arithmetic on a null pointer.
    const QByteArray source = json.mid(start);
    QByteArray text(source.size() + 4, '\0');
    std::memcpy(text.data(), source.constData(), size_t(source.size()));
    rapidjson::InsituStringStream stream(text.data());
    AnswerReading reading(mode, source, stream, budget);
    rapidjson::Reader reader;
    // Qt refuses invalid UTF-8 too; numbers are rounded as Qt rounds them.
    constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag
        | rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult parsed = reader.Parse<flags>(stream, reading);
    if (parsed.IsError()) {
        why = !reading.error().isEmpty() ? reading.error()
                                         : QStringLiteral("%1 (at byte %2)")
                                               .arg(QString::fromUtf8(rapidjson::GetParseError_En(parsed.Code())))
                                               .arg(parsed.Offset() + size_t(start));
        return false;
    }
    // Qt allows white space only after the document; rapidjson stops at a zero byte.
    const auto rest = std::find_if_not(source.constBegin() + stream.Tell(), source.constEnd(), isJsonSpace);
    if (rest != source.constEnd()) {
        why = QStringLiteral("text after the answer (at byte %1)").arg(rest - source.constBegin() + start);
        return false;
    }
    intents = std::move(reading.intents);
    if (hintValid)
        *hintValid = reading.hintValid;
    return true;
}
