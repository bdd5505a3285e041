#include "speech/nuance/nlu/recognizerresultparser.h"

#include "speech/nuance/nlu/private/recognizeranswerreader_p.h"
#include "speech/private/logging_p.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cstring>

namespace {

using HintMember = RecognizerAnswerReader::HintMember;

// An integral JSON number kept in 16 bits (its low 16 bits); anything else is 0.
quint16 slotConfidence(const QJsonValue& value)
{
    return value.isDouble() ? RecognizerAnswerReader::slotConfidence(value.toDouble()) : 0;
}

const int MaxNesting = RecognizerAnswerReader::MaxNesting;

bool nestedTooDeeply(const QByteArray& json)
{
    int depth = 0;
    const char* p = json.constData();
    const char* const end = p + json.size();
    while (p != end) {
        switch (*p++) {
        case '"':
            // Texts make up most of an answer: jump to the closing quote, one that an odd number
            // of backslashes does not escape.
            for (;;) {
                const char* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
                if (!quote)
                    return false;
                const char* q = quote;
                while (q != p && q[-1] == '\\')
                    --q;
                p = quote + 1;
                if ((quote - q) % 2 == 0)
                    break;
            }
            break;
        case '[':
        case '{':
            if (++depth > MaxNesting)
                return true;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

// Names are looked up by their UTF-8 form, as the answer spells them. Catalogue names are
// identifiers: a text that differs from one (a lone surrogate becomes '?') never matches it.
std::string_view utf8View(const QByteArray& utf8)
{
    return std::string_view(utf8.constData(), size_t(utf8.size()));
}

// How much array slot text one answer may still produce.
struct SlotTextBudget
{
    qint64 left = RecognizerResultParser::MaxSlotTextTotal;
    bool exceeded = false;
};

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

// One intent or reading object; `budget` is that of the answer it belongs to, or null for an
// object parsed on its own, which only the limit of one text bounds.
bool fillIntent(const QJsonObject& object, RecognizerIntent& intent, SlotTextBudget* budget);
bool fillHint(const QJsonObject& object, RecognizerHint& hint, SlotTextBudget* budget);

} // namespace

bool RecognizerResultParser::convertRecognitionOutcome(int outcome, const QByteArray& json,
                                                       RecognizerResult::ResultType& type, RecognizerResult& result)
{
    switch (outcome) {
    case OutcomeOk:
    case OutcomeOkNoOffboard:
        type = RecognizerResult::Recognized;
        result = parseRecognizerResults(json);
        return true;
    case OutcomeInitialTimeout:
    case OutcomeUtteranceTimeout:
        type = RecognizerResult::TimedOut;
        result = RecognizerResult();
        return true;
    case OutcomeAborted:
    case OutcomeFailed:
    case OutcomeRejected:
        type = RecognizerResult::NotRecognized;
        result = RecognizerResult();
        return true;
    default:
        return false;
    }
}

QString RecognizerResultParser::failureReason(const QByteArray& json)
{
    if (json.isEmpty() || json.size() > MaxAnswerSize)
        return QString();
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QString reason = document.object().value(QLatin1String("error")).toString().trimmed();
    return reason.left(MaxFailureReasonSize);
}

RecognizerResult::ResultType RecognizerResultParser::createRecordingResult(int status, const QByteArray& data,
                                                                           bool thirdPartyRecording,
                                                                           RecognizerResult& result)
{
    result = RecognizerResult();
    if (status != StatusOk)
        return RecognizerResult::NotRecognized;

    const int end = data.indexOf('\0');
    RecognizerHint hint;
    hint.values.insert(thirdPartyRecording ? PayloadSlot : RecordedFileSlot,
                       QString::fromUtf8(end < 0 ? data : data.left(end)));
    RecognizerIntent intent;
    intent.id = thirdPartyRecording ? ThirdPartySubdialogIntent : OnlineSearchIntent;
    intent.hints.append(hint);
    result.append(intent);
    return RecognizerResult::Recognized;
}

RecognizerResult RecognizerResultParser::parseRecognizerResults(const QByteArray& json)
{
    RecognizerResult result;
    if (json.size() > MaxAnswerSize) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Unexpected results" << "answer of" << json.size() << "bytes, more than"
                   << MaxAnswerSize;
        return result;
    }
    // Most answers are read without building a document; the reader declines the others.
    if (RecognizerAnswerReader::read(json, result))
        return result;
    if (nestedTooDeeply(json)) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Unexpected results" << "nested deeper than" << MaxNesting << "levels";
        return result;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (document.isNull() || !document.isObject() || document.object().size() != 1) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Unexpected results" << error.errorString();
        return result;
    }

    // The single member's name carries no meaning.
    const QJsonArray list = document.object().begin().value().toArray();
    result.order.reserve(list.size());
    result.intents.reserve(list.size());
    SlotTextBudget budget;
    for (const QJsonValue& element : list) {
        const QJsonObject object = element.toObject();
        RecognizerIntent intent;
        const bool known = fillIntent(object, intent, &budget);
        if (budget.exceeded)
            return RecognizerResult(); // logged where the budget ran out
        if (known)
            result.append(intent);
        else
            qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Skipping unknown intent" << object;
    }
    return result;
}

bool RecognizerResultParser::parseIntent(const QJsonObject& object, RecognizerIntent& intent)
{
    return fillIntent(object, intent, nullptr);
}

bool RecognizerResultParser::parseHint(const QJsonObject& object, RecognizerHint& hint)
{
    return fillHint(object, hint, nullptr);
}

namespace {

bool fillIntent(const QJsonObject& object, RecognizerIntent& intent, SlotTextBudget* budget)
{
    const QString name = object.value(QLatin1String("intent")).toString();
    const int id = RecognizerAnswerReader::intentId(utf8View(name.toUtf8()));
    if (id == 0) {
        qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Unknown intent:" << name;
        return false;
    }

    intent.id = id;
    // Sent as decimal text; anything else counts as 0.
    intent.confidence = object.value(QLatin1String("tconf")).toString().toInt(nullptr, 10);
    intent.orthography = object.value(QLatin1String("intent_ortho")).toString();

    const QJsonArray entries = object.value(QLatin1String("entrylist")).toArray();
    intent.hints.reserve(intent.hints.size() + entries.size());
    for (const QJsonValue& entry : entries) {
        const QJsonObject hintObject = entry.toObject();
        if (entries.size() > 1 && hintObject.isEmpty()) {
            qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Removing empty slot object.";
            continue;
        }
        RecognizerHint hint;
        hint.origin = QStringLiteral("onboard");
        const bool valid = fillHint(hintObject, hint, budget);
        if (budget && budget->exceeded)
            return true; // the whole answer is refused
        if (valid)
            intent.hints.append(hint);
        else
            qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Skipping unknown hint" << hintObject;
    }
    return true;
}

bool fillHint(const QJsonObject& object, RecognizerHint& hint, SlotTextBudget* budget)
{
    // A missing "origin" or "slot_conf" gives an empty origin and 0.
    hint.origin = QString();
    hint.confidence = 0;
    hint.values.reserve(object.size());

    // Every member but "origin", "slot_conf" and "amountMoreEntrys" names a slot; they come in
    // ascending order of their names. One pass, one lookup a member.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        const HintMember* const slot = RecognizerAnswerReader::hintMember(utf8View(key.toUtf8()));
        if (!slot) {
            qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Unknown slot:" << key;
            continue;
        }
        const QJsonValue value = it.value();
        switch (slot->kind) {
        case HintMember::Origin:
            hint.origin = value.toString();
            continue;
        case HintMember::Confidence:
            hint.confidence = slotConfidence(value);
            continue;
        case HintMember::Ignored:
            continue;
        case HintMember::Slot:
            break;
        }

        QString text;
        if (slot->enumeration) {
            const QString member = value.toString();
            const auto position = slot->memberTexts.find(utf8View(member.toUtf8()));
            if (position == slot->memberTexts.end()) {
                qCCritical(lcKovSpeech).noquote() << Q_FUNC_INFO << "Unknown enum:" << member;
                return false;
            }
            text = position->second;
        } else if (value.isArray()) {
            const QJsonArray array = value.toArray();
            const qint64 size = indentedTextSize(array);
            const qint64 limit = budget ? qMin<qint64>(RecognizerResultParser::MaxSlotTextSize, budget->left)
                                       : RecognizerResultParser::MaxSlotTextSize;
            if (size > limit) {
                qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Unexpected results" << "slot value of" << size
                           << "bytes of text, more than" << limit;
                if (budget)
                    budget->exceeded = true;
                return false;
            }
            if (budget)
                budget->left -= size;
            text = QString::fromUtf8(QJsonDocument(array).toJson());
        } else {
            text = value.toString();
        }
        hint.values.insert(slot->id, text);
    }
    return true;
}

} // namespace
