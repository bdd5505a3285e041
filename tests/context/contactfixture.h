#pragma once

// Small helpers shared by the tests of the contact strategies and the call-history harvester.

#include "speech/recognizerresult.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>

using SlotValues = QHash<int, QString>;

inline RecognizerHint makeHint(const SlotValues& values, quint16 confidence = 0,
                               const QString& origin = QStringLiteral("onboard"))
{
    RecognizerHint hint;
    hint.origin = origin;
    hint.confidence = confidence;
    hint.values = values;
    return hint;
}

inline RecognizerIntent intentWith(int id, const QList<RecognizerHint>& hints)
{
    RecognizerIntent intent;
    intent.id = id;
    intent.hints = hints;
    return intent;
}

// A result holding `intents` under their ids, with that order.
inline RecognizerResult makeResult(const QList<RecognizerIntent>& intents, const QList<int>& order)
{
    RecognizerResult out;
    for (const RecognizerIntent& intent : intents)
        out.intents.insert(intent.id, intent);
    out.order = order;
    return out;
}

// A readable form of hints for comparisons: "origin/confidence slot=value ..." with the slots
// in ascending order.
inline QStringList describeHints(const QList<RecognizerHint>& hints)
{
    QStringList lines;
    for (const RecognizerHint& hint : hints) {
        QList<int> slotIds = hint.values.keys();
        std::sort(slotIds.begin(), slotIds.end());
        QStringList parts{QStringLiteral("%1/%2").arg(hint.origin).arg(hint.confidence)};
        for (int slot : slotIds)
            parts.append(QStringLiteral("%1=%2").arg(slot).arg(hint.values.value(slot)));
        lines.append(parts.join(QLatin1Char(' ')));
    }
    return lines;
}

// "id:hints" for every intent of the order, in order.
inline QStringList describeResult(const RecognizerResult& result)
{
    QStringList lines;
    for (int id : result.order) {
        const RecognizerIntent intent = result.intents.value(id);
        lines.append(QStringLiteral("%1 [%2] %3").arg(id).arg(intent.id).arg(describeHints(intent.hints).join(QStringLiteral(" | "))));
    }
    return lines;
}

// Delivers the queued subscription calls that ServiceFactory posted to this thread.
inline void deliverSubscriptions()
{
    QCoreApplication::sendPostedEvents();
}

#include "contextdatabase/contact.h"
#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/statistic.h"

#include <QDateTime>

struct StoredNumber
{
    QString number;
    int type;  // id of table PhoneTypes
    int calls; // statistics rows
};

// Stores a contact with its numbers and their calls, as the call-history harvester would;
// returns the contact's id (0 on failure).
inline qint64 storeContact(ContextDatabase* database, const QString& firstName, const QString& lastName,
                           const QList<StoredNumber>& numbers)
{
    static QDateTime next(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    Contact contact;
    contact.setFirstName(firstName);
    contact.setLastName(lastName);
    contact.setBluetoothAddresses({QByteArray::fromHex("a1a2a3a4a5a6")});
    if (!database->insert(contact, &Contact::staticMetaObject))
        return 0;
    for (const StoredNumber& stored : numbers) {
        PhoneNumber number(stored.number);
        number.setPhoneType(stored.type);
        number.setBluetoothAddresses({QByteArray::fromHex("a1a2a3a4a5a6")});
        if (!database->insert(number, &PhoneNumber::staticMetaObject))
            return 0;
        EntityRelationship link;
        link.setId(contact.id());
        link.setChildId(number.id());
        if (!database->insert(link, &EntityRelationship::staticMetaObject))
            return 0;
        for (int i = 0; i < stored.calls; ++i) {
            Statistic call;
            call.setId(number.id());
            next = next.addSecs(1);
            call.setLastAccess(next);
            if (!database->insert(call, &Statistic::staticMetaObject))
                return 0;
        }
    }
    return contact.id();
}
