/*
 * Stores recognised intents and turns them into text for debug output and into variant maps for
 * QML. append() fills a hash by intent id and a separate ranking list; the printers and
 * resultToVariantMap() walk the list and look the ids up in the hash, so both follow the ranking.
 * Slot ids and enumeration positions become readable names through DialogSpec only on output,
 * while the stored model keeps the raw ids and text.
 */
#include "speech/recognizerresult.h"

#include "speech/dialogspec.h"

#include <algorithm>

namespace {

// Results cross threads by name in queued signals and concurrent tasks.
void registerResultMetaTypes()
{
    qRegisterMetaType<RecognizerHint>("RecognizerHint");
    qRegisterMetaType<RecognizerIntent>("RecognizerIntent");
    qRegisterMetaType<RecognizerResult>("RecognizerResult");
    qRegisterMetaType<RecognizerResult::ResultType>("RecognizerResult::ResultType");
}

// What a slot value means to a reader: the member name for an enumeration position, else the text.
QString readableValue(const DialogSpec::Slot& slot, const QString& value)
{
    const uint position = uint(value.toInt());
    // The unsigned cast lets one comparison cover both ends: "-1" becomes 4294967295 and falls
    // through to the text. A slot without enumeration members has size 0, so its value comes back
    // unchanged; with three members, "2" gives the third.
    if (position < slot.values.size())
        return QString::fromStdString(slot.values[position]);
    return value;
}

} // namespace

// Runs when the library is loaded, so no caller has to register the types before connecting a
// queued signal.
Q_CONSTRUCTOR_FUNCTION(registerResultMetaTypes)

RecognizerResult& RecognizerResult::append(const RecognizerIntent& intent)
{
    intents.insert(intent.id, intent);
    // Appending id 7 twice leaves the order as 7, 7 but one entry in the hash, so the printer and
    // the map both show the later intent two times.
    order.append(intent.id);
    return *this;
}

QDebug& operator<<(QDebug& debug, const RecognizerHint& hint)
{
    // nospace() changes the caller's stream and is not undone here, so later output on it gets no
    // automatic spaces either.
    debug.nospace() << "\n\tRecognizerHint"
                    << "\n\t\torigin: " << hint.origin
                    << "\n\t\tconfidence: " << uint(hint.confidence)
                    << "\n\t\tvalues:";
    // Ascending slot ids: the text does not depend on the hash's order.
    QList<int> ids = hint.values.keys();
    std::sort(ids.begin(), ids.end());
    for (const int id : qAsConst(ids)) {
        const DialogSpec::Slot slot = DialogSpec::slotById(id);
        debug << "\n\t\t\t" << QString::fromStdString(slot.name) << ": " << readableValue(slot, hint.values.value(id));
    }
    return debug;
}

QDebug& operator<<(QDebug& debug, const RecognizerIntent& intent)
{
    debug.nospace() << "\nRecognizerIntent"
                    << "\n\torthography: " << intent.orthography
                    << "\n\tid: " << QString::fromStdString(DialogSpec::intentById(intent.id).name)
                    << "\n\tconfidence: " << intent.confidence;
    for (const RecognizerHint& hint : intent.hints)
        debug << hint;
    return debug;
}

QDebug& operator<<(QDebug& debug, const RecognizerResult& result)
{
    debug.nospace() << "RecognizerResult {";
    // value() gives a default intent for an id without an entry, so one is printed where
    // resultToVariantMap() leaves the id out.
    for (const int id : result.order)
        debug << result.intents.value(id);
    debug << "\n}";
    return debug;
}

QVariantMap resultToVariantMap(RecognizerResult::ResultType type, const RecognizerResult& result)
{
    QVariantList intents;
    for (const int id : result.order) {
        const auto found = result.intents.constFind(id);
        // Both containers are public, so the order can name an id the hash lacks; constFind() does
        // not create an entry, unlike at().
        if (found == result.intents.constEnd())
            continue;
        const RecognizerIntent& intent = found.value();
        QVariantList readings;
        for (const RecognizerHint& hint : intent.hints) {
            QVariantMap slotValues;
            for (auto value = hint.values.constBegin(); value != hint.values.constEnd(); ++value) {
                const DialogSpec::Slot slot = DialogSpec::slotById(value.key());
                // A slot that comes back with id 0 is listed under its number, so 4711 gets the
                // key "4711" and two such slots do not overwrite each other.
                const QString name = slot.id ? QString::fromStdString(slot.name) : QString::number(value.key());
                slotValues.insert(name, readableValue(slot, value.value()));
            }
            readings.append(QVariantMap{{QStringLiteral("confidence"), int(hint.confidence)},
                                        {QStringLiteral("origin"), hint.origin},
                                        {QStringLiteral("slots"), slotValues}});
        }
        intents.append(QVariantMap{{QStringLiteral("id"), intent.id},
                                   {QStringLiteral("name"), QString::fromStdString(DialogSpec::intentById(intent.id).name)},
                                   {QStringLiteral("confidence"), intent.confidence},
                                   {QStringLiteral("orthography"), intent.orthography},
                                   {QStringLiteral("readings"), readings}});
    }
    return QVariantMap{{QStringLiteral("type"), int(type)}, {QStringLiteral("intents"), intents}};
}

QVariantList RecognizerResult::intentList() const
{
    // The type passed here does not matter: only the "intents" list is taken out of the map.
    return resultToVariantMap(Recognized, *this).value(QStringLiteral("intents")).toList();
}
