#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/strategies/contactdetailsstrategy.h"

#include "services/pimcontact.h"

#include <QHash>
#include <QList>
#include <QMutex>

class PimService;

class ContactDetailsStrategyPrivate : public AbstractStrategyPrivate
{
public:
    explicit ContactDetailsStrategyPrivate(ContactDetailsStrategy* strategy)
        : AbstractStrategyPrivate(strategy, nullptr, false)
        , q(strategy) {}

    static ContactDetailsStrategyPrivate* get(const ContactDetailsStrategy* strategy) { return strategy->d; }

    bool processValue(RecognizerIntent& intent);
    // Position of the first hint whose contact id (absent: 0) is `contactId`; -1 when none.
    static int indexOfHintByContactId(const QList<RecognizerHint>& hints, unsigned short contactId);
    // Appends the hint unless the list names its contact already; then the hint with more slots
    // wins (on a tie the earlier one stays). False when the list is left unchanged.
    static bool insertUniqueHint(unsigned short contactId, const RecognizerHint& hint,
                                 QList<RecognizerHint>& hints);
    static bool isRelationshipAssigned(const QHash<unsigned char, QList<PimContact>>& relations,
                                       unsigned char kind);

    ContactDetailsStrategy* const q;
    mutable QMutex mutex; // guards `pim` and `assignedRelations`
    PimService* pim = nullptr;
    QHash<unsigned char, QList<PimContact>> assignedRelations;
};
