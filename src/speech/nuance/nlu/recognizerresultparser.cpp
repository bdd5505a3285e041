#include "speech/nuance/nlu/recognizerresultparser.h"

#include "speech/dialogspec.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QHash>
#include <QJsonValue>
#include <QSet>

#include <cmath>

namespace {

// Members of a hint object that name no slot.
const QSet<QString>& nonSlotMembers()
{
    static const QSet<QString> members = {QStringLiteral("origin"), QStringLiteral("slot_conf"),
                                          QStringLiteral("amountMoreEntrys")};
    return members;
}

// An integral JSON number kept in 16 bits (its low 16 bits); anything else is 0.
quint16 slotConfidence(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // 2^63: the range a 64-bit integer holds; NaN fails both comparisons.
    const double limit = 9223372036854775808.0;
    if (!(number >= -limit && number < limit) || std::trunc(number) != number)
        return 0;
    return quint16(quint64(qint64(number)) & 0xffffu);
}

// Array slot values are kept as indented JSON text, whose size grows with the square of the
// nesting depth; a small, hostile answer nested a few hundred levels deep would expand to gigabytes.
// Real answers nest a handful of levels, so anything beyond this is refused as malformed.
const int MaxNesting = 32;

bool nestedTooDeeply(const QByteArray& json)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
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

bool isEnumerationSlot(const DialogSpec::Slot& slot)
{
    return slot.type.compare(0, 5, "ENUM_") == 0;
}

// What parsing needs of a slot: its id and, for an enumeration slot, the value of each member.
struct SlotEntry
{
    int id = 0;
    bool enumeration = false;
    QHash<QString, int> members;
};

// The catalogue's slots by name, built once and read-only afterwards. The catalogue's own lookups
// return copies of the whole slot, member names included, which cost more than the rest of
// parsing a hint.
const QHash<QString, SlotEntry>& slotTable()
{
    static const QHash<QString, SlotEntry> table = [] {
        QHash<QString, SlotEntry> slotsByName;
        for (int id = 2 * 4096 + 1; id < 3 * 4096; ++id) {
            const DialogSpec::Slot slot = DialogSpec::slotById(id);
            if (slot.name.empty())
                continue;
            SlotEntry entry;
            entry.id = slot.id;
            entry.enumeration = isEnumerationSlot(slot);
            if (entry.enumeration) {
                for (const std::string& member : slot.values)
                    entry.members.insert(QString::fromStdString(member), DialogSpec::enumByName(member));
            }
            slotsByName.insert(QString::fromStdString(slot.name), entry);
        }
        return slotsByName;
    }();
    return table;
}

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
    if (nestedTooDeeply(json)) {
        qWarning() << Q_FUNC_INFO << "Unexpected results" << "nested deeper than" << MaxNesting << "levels";
        return result;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (document.isNull() || !document.isObject() || document.object().size() != 1) {
        qWarning() << Q_FUNC_INFO << "Unexpected results" << error.errorString();
        return result;
    }

    // The single member's name carries no meaning.
    const QJsonArray list = document.object().begin().value().toArray();
    for (const QJsonValue& element : list) {
        const QJsonObject object = element.toObject();
        RecognizerIntent intent;
        if (parseIntent(object, intent))
            result.append(intent);
        else
            qCritical() << Q_FUNC_INFO << "Skipping unknown intent" << object;
    }
    return result;
}

bool RecognizerResultParser::parseIntent(const QJsonObject& object, RecognizerIntent& intent)
{
    const QString name = object.value(QLatin1String("intent")).toString();
    const DialogSpec::Intent known = DialogSpec::intentByName(name.toStdString());
    if (known.name.empty()) {
        qCritical() << Q_FUNC_INFO << "Unknown intent:" << name;
        return false;
    }

    intent.id = known.id;
    // Sent as decimal text; anything else counts as 0.
    intent.confidence = object.value(QLatin1String("tconf")).toString().toInt(nullptr, 10);
    intent.orthography = object.value(QLatin1String("intent_ortho")).toString();

    const QJsonArray entries = object.value(QLatin1String("entrylist")).toArray();
    for (const QJsonValue& entry : entries) {
        const QJsonObject hintObject = entry.toObject();
        if (entries.size() > 1 && hintObject.isEmpty()) {
            qWarning() << Q_FUNC_INFO << "Removing empty slot object.";
            continue;
        }
        RecognizerHint hint;
        hint.origin = QStringLiteral("onboard");
        if (parseHint(hintObject, hint))
            intent.hints.append(hint);
        else
            qCritical() << Q_FUNC_INFO << "Skipping unknown hint" << hintObject;
    }
    return true;
}

bool RecognizerResultParser::parseHint(const QJsonObject& object, RecognizerHint& hint)
{
    hint.origin = object.value(QLatin1String("origin")).toString();
    hint.confidence = slotConfidence(object.value(QLatin1String("slot_conf")));

    // Every other member names a slot; they come in ascending order of their names.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (nonSlotMembers().contains(it.key()))
            continue;
        const auto slot = slotTable().constFind(it.key());
        if (slot == slotTable().constEnd()) {
            qCritical() << Q_FUNC_INFO << "Unknown slot:" << it.key();
            continue;
        }

        QString text;
        if (slot->enumeration) {
            const QString member = it.value().toString();
            const auto value = slot->members.constFind(member);
            if (value == slot->members.constEnd()) {
                qCritical().noquote() << Q_FUNC_INFO << "Unknown enum:" << member;
                return false;
            }
            text = QString::number(*value);
        } else if (it.value().isArray()) {
            text = QString::fromUtf8(QJsonDocument(it.value().toArray()).toJson());
        } else {
            text = it.value().toString();
        }
        hint.values.insert(slot->id, text);
    }
    return true;
}
