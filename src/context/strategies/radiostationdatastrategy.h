#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include "core/radiostation.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class RadioStationDataStrategyPrivate;

// Completes requests for a station by name or by satellite channel name with the tuning data of
// the radio service's stations of the recognized band, so that the host can tune at once. Each
// hint gets the band code; a hint that matched a DAB or satellite station moves to the front.
class KOVCONTEXT_EXPORT RadioStationDataStrategy : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    RadioStationDataStrategy();
    ~RadioStationDataStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    // The radio service's stations of that name; empty without a service or for an empty name.
    QList<RadioStation> findByName(const QString& name) const;

public Q_SLOTS:
    void subscribeToService();
    void unsubscribeFromService();

protected:
    bool processValue(RecognizerIntent& intent);

private:
    Q_DISABLE_COPY(RadioStationDataStrategy)
    friend class RadioStationDataStrategyPrivate;
    std::unique_ptr<RadioStationDataStrategyPrivate> const d;
};
