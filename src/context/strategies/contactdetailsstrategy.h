#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <memory>

class ContactDetailsStrategyPrivate;
class PimContact;

// Resolves the contacts named in the phone and message intents against the phone's address
// book: each hint gets the contact's id and names, relation hints ("my mother") become the
// contacts the host assigned to the relation, and each contact keeps one hint only, the one
// with the most slots.
class KOVCONTEXT_EXPORT ContactDetailsStrategy : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    ContactDetailsStrategy();
    ~ContactDetailsStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    // The contacts the host assigned to each relation kind; replaces the earlier table. Safe
    // while a run is in progress: a run uses the table as it was when the run reached the intent.
    void setAssignedRelations(QHash<unsigned char, QList<PimContact>> const& relations);

public Q_SLOTS:
    void subscribeToPimService();
    void unsubscribeFromPimService();

private:
    Q_DISABLE_COPY(ContactDetailsStrategy)
    friend class ContactDetailsStrategyPrivate;
    std::unique_ptr<ContactDetailsStrategyPrivate> const d;
};
