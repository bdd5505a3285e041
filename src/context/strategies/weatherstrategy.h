#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QDate>
#include <QString>

#include <memory>

class WeatherStrategyPrivate;

// Turns the spoken relative date of a weather inquiry ("d=1", "weekday=friday",
// "dayNum=5 month=may", ...) into a calendar date at midnight, computed from the instrument
// cluster's current date.
class KOVCONTEXT_EXPORT WeatherStrategy : public AbstractStrategy
{
public:
    WeatherStrategy();
    ~WeatherStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    // The date a date expression stands for, seen from the cluster's (valid) date; the cluster's
    // date when the expression yields nothing usable.
    static QDate resolveDate(const QString& expression, const QDate& clusterDate);
    // The slot's form of a date: "2016-03-05T00:00:00".
    static QString toSlotText(const QDate& date);

protected:
    bool processValue(RecognizerIntent& intent);

private:
    Q_DISABLE_COPY(WeatherStrategy)
    friend class WeatherStrategyPrivate;
    std::unique_ptr<WeatherStrategyPrivate> const d;
};
