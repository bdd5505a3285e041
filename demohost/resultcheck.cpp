/*
 * Checks a recognition result from the outside in and stops at the first fault, which it returns
 * as text. The JSON shape comes first, then each intent's name, then the slots of each reading
 * through checkReading(), with DialogSpec as the catalogue of known names. Only a document that
 * passes all this is handed to RecognizerResultParser, whose empty result is taken as a refusal.
 */
#include "resultcheck.h"

#include "speech/dialogspec.h"
#include "speech/nuance/nlu/recognizerresultparser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

// Members of a reading that name no slot.
bool isReadingMember(const QString& key)
{
    // Without this exception these keys would be looked up as slots.
    return key == QLatin1String("origin") || key == QLatin1String("slot_conf")
        || key == QLatin1String("amountMoreEntrys");
}

QString checkReading(const QJsonObject& reading, int intent, int number)
{
    for (auto it = reading.constBegin(); it != reading.constEnd(); ++it) {
        if (isReadingMember(it.key()))
            continue;
        // Id 0 stands for a name the catalogue does not have.
        const DialogSpec::Slot slot = DialogSpec::slotByName(it.key().toStdString());
        if (slot.id == 0)
            return QStringLiteral("intent %1, reading %2: unknown slot \"%3\"").arg(intent).arg(number).arg(it.key());
        // Only types beginning with "ENUM_" have their value checked. A JSON value that is not a
        // string reads as empty text here and is looked up as such.
        if (slot.type.compare(0, 5, "ENUM_") == 0
            && !DialogSpec::contains(slot, it.value().toString().toStdString()))
            return QStringLiteral("intent %1, reading %2: \"%3\" is no value of %4")
                .arg(intent)
                .arg(number)
                .arg(it.value().toString(), it.key());
    }
    return QString();
}

} // namespace

QString checkRecognitionResult(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (document.isNull())
        return QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
    // The size is tested before begin() is used, since an empty object has no first member to
    // read. The member's name is not checked.
    if (!document.isObject() || document.object().size() != 1 || !document.object().begin().value().isArray())
        return QStringLiteral("expected an object with one member, the list of intents");
    const QJsonArray intents = document.object().begin().value().toArray();
    if (intents.isEmpty())
        return QStringLiteral("the list of intents is empty");
    // Messages count from one: the entry at i = 1 is reported as "intent 2".
    for (int i = 0; i < intents.size(); ++i) {
        if (!intents.at(i).isObject())
            return QStringLiteral("intent %1 is not an object").arg(i + 1);
        const QJsonObject intent = intents.at(i).toObject();
        // A missing or non-text name becomes an empty string and goes through the same lookup.
        const QString name = intent.value(QLatin1String("intent")).toString();
        if (DialogSpec::intentByName(name.toStdString()).id == 0)
            return QStringLiteral("intent %1: unknown intent \"%2\"").arg(i + 1).arg(name);
        const QJsonValue readings = intent.value(QLatin1String("entrylist"));
        // The list may be absent, which leaves an empty array and no readings to check. An
        // explicit null is not the same as absent and is refused.
        if (!readings.isUndefined() && !readings.isArray())
            return QStringLiteral("intent %1: \"entrylist\" is not a list").arg(i + 1);
        const QJsonArray list = readings.toArray();
        for (int r = 0; r < list.size(); ++r) {
            if (!list.at(r).isObject())
                return QStringLiteral("intent %1, reading %2 is not an object").arg(i + 1).arg(r + 1);
            const QString fault = checkReading(list.at(r).toObject(), i + 1, r + 1);
            if (!fault.isEmpty())
                return fault;
        }
    }
    // Known intents throughout, so only a refusal leaves none (the reader's warning says why).
    if (RecognizerResultParser::parseRecognizerResults(json).order.isEmpty())
        return QStringLiteral("the answer reader refuses it (nested too deeply or slot values too long)");
    return QString();
}
