/*
 * Looks up the contacts behind recognised hints in the address book and merges hints that lead to
 * the same contact. run() lets through only contact intents that have hints and passes them to
 * processValue(), which collects the results in a new list and puts it into the intent at the end
 * if anything changed. The service pointer and the relation table are copied under the mutex that
 * setAssignedRelations() also takes, and the rest of the run works on those copies.
 */
#include "context/strategies/contactdetailsstrategy.h"

#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include "context/private/contactlookup_p.h"
#include "context/private/servicesubscription_p.h"

#include "context/strategies/private/contactdetailsstrategy_p.h"
#include "context/strategies/private/hintslot_p.h"
#include "context/strategies/private/intentset_p.h"

#include "services/pimservice.h"
#include "services/servicefactory.h"
#include "context/private/hostneeds_p.h"
#include "speech/dialogspecgen.h"
#include "context/private/logging_p.h"
#include "context/strategies/private/standalonerun_p.h"

#include <QtDebug>

namespace {

// Writes the slot's text unless the hint holds that very text already, so that a hint the
// address book confirms keeps sharing its values with the result it came from.
void setSlot(RecognizerHint& hint, int slot, const QString& text)
{
    // QString compares null and empty texts as equal, so the isNull() test is needed to replace an
    // empty text by a null one or the reverse.
    const auto it = hint.values.constFind(slot);
    if (it == hint.values.constEnd() || *it != text || it->isNull() != text.isNull())
        hint.values.insert(slot, text);
}

} // namespace

int ContactDetailsStrategyPrivate::indexOfHintByContactId(const QList<RecognizerHint>& hints,
                                                          unsigned short contactId)
{
    for (int i = 0; i < hints.size(); ++i) {
        if (Kov::slotNumber(hints.at(i), gen::RECOG_SLOT_Com_ContactID) == contactId)
            return i;
    }
    return -1;
}

// Keeps the hint with more slots for a contact: against a held hint with 3 slots, one with 4 wins
// and one with 3 is refused, so the earlier hint wins a tie. Callers pass a non-zero id. True
// means the hint was added or took the other's place.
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
    // The richer hint takes over the old one's position, so the contact does not move in the list.
    found.origin = hint.origin;
    found.confidence = hint.confidence;
    found.values = hint.values;
    return true;
}

bool ContactDetailsStrategyPrivate::isRelationshipAssigned(
    const QHash<unsigned char, QList<PimContact>>& relations, unsigned char kind)
{
    // An empty list counts as unassigned; otherwise processValue() would expand the relation to no
    // hints at all and lose it.
    const auto it = relations.constFind(kind);
    return it != relations.constEnd() && !it->isEmpty();
}

bool ContactDetailsStrategyPrivate::processValue(RecognizerIntent& intent)
{
    PimService* service;
    QHash<unsigned char, QList<PimContact>> relations;
    {
        // The lock covers the copying only, so the lookups below do not hold up
        // setAssignedRelations(). Copying the hash is cheap because Qt shares its data until one
        // side changes.
        QMutexLocker locker(&mutex);
        service = pim;
        relations = assignedRelations;
    }
    if (!service) {
        Kov::warnMissing(Kov::HostNeed::AddressBook, Q_FUNC_INFO);
        return false;
    }

    QList<RecognizerHint> hints;
    // Each hint is taken by value because its slots are edited, while intent.hints must stay as it
    // was for the comparison at the end.
    for (RecognizerHint hint : qAsConst(intent.hints)) {
        if (!hint.values.contains(gen::RECOG_SLOT_Com_ContactID)) {
            if (!hint.values.contains(gen::RECOG_SLOT_Com_ContactRelation))
                hints.append(hint);
            else
                qCWarning(lcKovContext) << Q_FUNC_INFO << "Filtering out hint with ContactRelation but no ContactID:"
                           << hint.values;
            continue;
        }
        const quint16 recognisedId = quint16(Kov::slotNumber(hint, gen::RECOG_SLOT_Com_ContactID));
        if (recognisedId == 0)
            continue;

        const quint16 validatedId = service->validateId(recognisedId);
        const PimContact contact = ContextRun::addressBookContact(AbstractStrategyPrivate::runOf(q), service, validatedId);
        // The id written is that of the contact found, not the recognised one. A contact with id 0
        // thus leaves the text "0" in the slot, which the placing of unassigned relations below
        // relies on.
        setSlot(hint, gen::RECOG_SLOT_Com_ContactID, QString::number(contact.id()));
        setSlot(hint, gen::RECOG_SLOT_Com_Contact_FirstName, contact.firstName());
        setSlot(hint, gen::RECOG_SLOT_Com_Contact_LastName, contact.lastName());
        // Compared after the slots are filled, since two hints may become equal only then. For an
        // unassigned relation this is the one check against a second copy.
        if (hints.contains(hint))
            continue;

        if (contact.id() != 0) {
            if (!insertUniqueHint(contact.id(), hint, hints))
                qCDebug(lcKovContext) << Q_FUNC_INFO << "Discarding similar entry with less slots.";
            continue;
        }

        if (!hint.values.contains(gen::RECOG_SLOT_Com_ContactRelation)) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Invalid contact with id" << validatedId;
            continue;
        }
        const unsigned char kind
            = static_cast<unsigned char>(Kov::slotNumber(hint, gen::RECOG_SLOT_Com_ContactRelation));
        if (kind == 0) {
            qCWarning(lcKovContext) << Q_FUNC_INFO << "Invalid contact with id" << validatedId;
            continue;
        }
        if (isRelationshipAssigned(relations, kind)) {
            for (const PimContact& assigned : relations.value(kind)) {
                RecognizerHint expanded = hint;
                // An id the service turns into 0 drops this contact only; the relation's other
                // contacts still get their hints.
                const quint16 assignedId = service->validateId(assigned.id());
                if (assignedId == 0)
                    continue;
                expanded.values.insert(gen::RECOG_SLOT_Com_ContactID, QString::number(assignedId));
                expanded.values.insert(gen::RECOG_SLOT_Com_Contact_FirstName, assigned.firstName());
                expanded.values.insert(gen::RECOG_SLOT_Com_Contact_LastName, assigned.lastName());
                // Goes through the same merge as directly named contacts, so someone reached by
                // name and by relation ends up with one hint.
                insertUniqueHint(assignedId, expanded, hints);
            }
            continue;
        }
        // An unassigned relation stays as it is, ahead of every contact hint.
        int at = 0;
        // Skips the relations already placed in front, so they keep their order: with one "0" hint
        // ahead of two contacts, the next goes to index 1. The contains() test comes on top of the
        // text comparison.
        while (at < hints.size() && hints.at(at).values.value(gen::RECOG_SLOT_Com_ContactID) == QLatin1String("0")
               && hints.at(at).values.contains(gen::RECOG_SLOT_Com_ContactID))
            ++at;
        hints.insert(at, hint);
    }
    // An unchanged list is not assigned, so the intent goes on sharing its data with the result.
    if (hints != intent.hints)
        intent.hints = hints;
    return true;
}

ContactDetailsStrategy::ContactDetailsStrategy()
    : QObject(nullptr)
    , AbstractStrategy(*new ContactDetailsStrategyPrivate(this))
    , d(static_cast<ContactDetailsStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
    // Needs d, which is set by now because members are initialised after the bases.
    Kov::followService(this, d->mutex, d->pim);
}

ContactDetailsStrategy::~ContactDetailsStrategy()
{
    // The base still holds the private object here, so the mutex and the pointer passed are valid.
    Kov::unsubscribeService(d->mutex, d->pim, this);
}

ContextManager::StrategyType ContactDetailsStrategy::id() const
{
    return ContextManager::StrategyContactDetails;
}

bool ContactDetailsStrategy::run(RecognizerIntent& intent)
{
    const StandaloneRun standalone(this);
    // Intents turned away here never reach the service, so a missing address book is reported only
    // for intents that need it.
    if (!Kov::isIntentIn(Kov::ContactIntents, intent.id) || intent.hints.isEmpty())
        return false;
    return d->processValue(intent);
}

void ContactDetailsStrategy::setAssignedRelations(QHash<unsigned char, QList<PimContact>> const& relations)
{
    QMutexLocker locker(&d->mutex);
    d->assignedRelations = relations;
}
