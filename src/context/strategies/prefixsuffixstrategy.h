#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QObject>

#include <memory>

class PrefixSuffixStrategyPrivate;

// For Mandarin Chinese: a title or form of address spoken with a contact's name is matched
// against the stored contacts' name prefixes or suffixes, and the hint of the contact that has
// it is put first.
class KOVCONTEXT_EXPORT PrefixSuffixStrategy : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    PrefixSuffixStrategy();
    ~PrefixSuffixStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

public Q_SLOTS:
    void subscribeToPimService();
    void unsubscribeFromPimService();

private:
    bool processValue(RecognizerIntent& intent);

    Q_DISABLE_COPY(PrefixSuffixStrategy)
    friend class PrefixSuffixStrategyPrivate;
    std::unique_ptr<PrefixSuffixStrategyPrivate> const d;
};
