#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QObject>

#include <memory>

class HotlineDetailsStrategyPrivate;

/// Turns a request to call a contact that names one of the car maker's service hotlines into a
/// request to dial the hotline's number, put in front of the result.
///
/// Made by the manager only for navigation variant 4. Created and owned by the ContextManager, it
/// lives in the manager's thread, where its slots run; run() executes in the manager's worker. The
/// hotline service is not owned.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT HotlineDetailsStrategy final : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    /// Creates the strategy and asks the service registry for the hotline service.
    HotlineDetailsStrategy();
    /// Disconnects from the hotline service.
    ~HotlineDetailsStrategy() override;

    using AbstractStrategy::run;
    /// Moves the hotline hints of a request to call a contact (gen::INTENT_Phone_DialByContact) into a new
    /// dial-number intent (gen::INTENT_Phone_DialNumber) at the front of `result`.
    ///
    /// Only a hint with exactly a contact id and a first name that the hotline service knows is a
    /// hotline; it becomes a hint with the hotline's first number and name. The call-contact intent
    /// goes when no hint is left in it. False without the hotline service or the call-contact
    /// intent, and, logged as critical, when that intent has no hints. The type is not looked at.
    bool run(RecognizerResult& result, RecognizerResult::ResultType type) override;
    ContextManager::StrategyType id() const override;

private:
    Q_DISABLE_COPY(HotlineDetailsStrategy)
    friend class HotlineDetailsStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    HotlineDetailsStrategyPrivate* const d;
};
