#include "context/strategies/contactdetailsstrategy.h"

#include "context/private/contactlookup_p.h"
#include "context/private/servicesubscription_p.h"

#include "context/strategies/private/contactdetailsstrategy_p.h"
#include "context/strategies/private/hintslot_p.h"

#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "context/private/hostneeds_p.h"
#include "context/private/logging_p.h"

#include <QSet>
#include <QtDebug>

namespace {

enum : int {
    SlotContactId = 8193,
    SlotContactRelation = 8198,
    SlotFirstName = 8259,
    SlotLastName = 8260
};

// The phone and message intents that name contacts. Never destroyed: strategies may still run
// while the process exits.
const QSet<int>& s_contactIntents = *new QSet<int>{4280, 4278, 4279, 4281, 4107, 4180, 4550};


// Writes the slot's text unless the hint holds that very text already, so that a hint the
// address book confirms keeps sharing its values with the result it came from.
void setSlot(RecognizerHint& hint, int slot, const QString& text)
{
    const auto it = hint.values.constFind(slot);
    if (it == hint.values.constEnd() || *it != text || it->isNull() != text.isNull())
        hint.values.insert(slot, text);
}

} // namespace

int ContactDetailsStrategyPrivate::indexOfHintByContactId(const QList<RecognizerHint>& hints,
                                                          unsigned short contactId)
{
    for (int i = 0; i < hints.size(); ++i) {
        if (Kov::slotNumber(hints.at(i), SlotContactId) == contactId)
            return i;
    }
    return -1;
}

bool ContactDetailsStrategyPrivate::insertUniqueHint(unsigned short contactId, const RecognizerHint& hint,
                                                     QList<RecognizerHint>& hints)
{
    const int index = indexOfHintByContactId(hints, contactId);
    if (index < 0) {
        hints.append(hint);
        return true;
    }
    RecognizerHint& found = hints[index];
    if (hint.values.size() <= found.values.size())
        return false;
    found.origin = hint.origin;
    found.confidence = hint.confidence;
    found.values = hint.values;
    return true;
}

bool ContactDetailsStrategyPrivate::isRelationshipAssigned(
    const QHash<unsigned char, QList<PimContact>>& relations, unsigned char kind)
{
    const auto it = relations.constFind(kind);
    return it != relations.constEnd() && !it->isEmpty();
}

bool ContactDetailsStrategyPrivate::processValue(RecognizerIntent& intent)
{
    PimService* service;
    QHash<unsigned char, QList<PimContact>> relations;
    {
        QMutexLocker locker(&mutex);
        service = pim;
        relations = assignedRelations;
    }
    if (!service) {
        Kov::warnMissing(Kov::HostNeed::AddressBook, Q_FUNC_INFO);
        return false;
    }

    QList<RecognizerHint> hints;
    for (RecognizerHint hint : qAsConst(intent.hints)) {
        if (!hint.values.contains(SlotContactId)) {
            if (!hint.values.contains(SlotContactRelation))
                hints.append(hint);
            else
                qCWarning(lcKovContext) << Q_FUNC_INFO << "Filtering out hint with ContactRelation but no ContactID:"
                           << hint.values;
            continue;
        }
        const quint16 recognisedId = quint16(Kov::slotNumber(hint, SlotContactId));
        if (recognisedId == 0)
            continue;

        const quint16 validatedId = service->validateId(recognisedId);
        const PimContact contact = ContactLookup::addressBookContact(service, validatedId);
        setSlot(hint, SlotContactId, QString::number(contact.id()));
        setSlot(hint, SlotFirstName, contact.firstName());
        setSlot(hint, SlotLastName, contact.lastName());
        if (hints.contains(hint))
            continue;

        if (contact.id() != 0) {
            if (!insertUniqueHint(contact.id(), hint, hints))
                qCDebug(lcKovContext) << Q_FUNC_INFO << "Discarding similar entry with less slots.";
            continue;
        }

        if (!hint.values.contains(SlotContactRelation)) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Invalid contact with id" << validatedId;
            continue;
        }
        const unsigned char kind = static_cast<unsigned char>(Kov::slotNumber(hint, SlotContactRelation));
        if (kind == 0) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Invalid contact with id" << validatedId;
            continue;
        }
        if (isRelationshipAssigned(relations, kind)) {
            for (const PimContact& assigned : relations.value(kind)) {
                RecognizerHint expanded = hint;
                const quint16 assignedId = service->validateId(assigned.id());
                if (assignedId == 0)
                    continue;
                expanded.values.insert(SlotContactId, QString::number(assignedId));
                expanded.values.insert(SlotFirstName, assigned.firstName());
                expanded.values.insert(SlotLastName, assigned.lastName());
                insertUniqueHint(assignedId, expanded, hints);
            }
            continue;
        }
        // An unassigned relation stays as it is, ahead of every contact hint.
        int at = 0;
        while (at < hints.size() && hints.at(at).values.value(SlotContactId) == QLatin1String("0")
               && hints.at(at).values.contains(SlotContactId))
            ++at;
        hints.insert(at, hint);
    }
    if (hints != intent.hints)
        intent.hints = hints;
    return true;
}

ContactDetailsStrategy::ContactDetailsStrategy()
    : QObject(nullptr)
    , AbstractStrategy(nullptr, false)
    , d(new ContactDetailsStrategyPrivate(this))
{
    ServiceFactory::watchForService(PimService::staticMetaObject.className(), this,
                                    SLOT(subscribeToPimService()));
}

ContactDetailsStrategy::~ContactDetailsStrategy()
{
    unsubscribeFromPimService();
}

ContextManager::StrategyType ContactDetailsStrategy::id() const
{
    return ContextManager::StrategyContactDetails;
}

bool ContactDetailsStrategy::run(RecognizerIntent& intent)
{
    if (!s_contactIntents.contains(intent.id) || intent.hints.isEmpty())
        return false;
    return d->processValue(intent);
}

void ContactDetailsStrategy::setAssignedRelations(QHash<unsigned char, QList<PimContact>> const& relations)
{
    QMutexLocker locker(&d->mutex);
    d->assignedRelations = relations;
}

void ContactDetailsStrategy::subscribeToPimService()
{
    Kov::subscribeService(d->mutex, d->pim, this, &ContactDetailsStrategy::unsubscribeFromPimService);
}

void ContactDetailsStrategy::unsubscribeFromPimService()
{
    Kov::unsubscribeService(d->mutex, d->pim, this);
}
