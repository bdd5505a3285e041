#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QDate>
#include <QString>

#include <memory>

class WeatherStrategyPrivate;

/// Turns the spoken relative date of a weather inquiry ("d=1", "weekday=friday", "dayNum=5
/// month=may", ...) into a calendar date at midnight, computed from the instrument cluster's
/// current date.
///
/// Created and owned by the ContextManager; not a QObject. run() executes in the manager's worker,
/// and reads the cluster's date from the instrument cluster service each time.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT WeatherStrategy final : public AbstractStrategy
{
public:
    /// Creates the strategy without a manager.
    WeatherStrategy();
    /// Destroys the strategy.
    ~WeatherStrategy() override;

    using AbstractStrategy::run;
    /// Rewrites the date slot (gen::RECOG_SLOT_Main_Date) of every hint of a weather inquiry
    /// (gen::INTENT_UloWeather_InquireWeather) that has one.
    ///
    /// False for other intents or an intent without hints, and, logged as a warning and with
    /// nothing changed, when the instrument cluster service is missing or its date is not valid.
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    /// The date a date expression stands for, seen from the cluster's (valid) date; the cluster's
    /// date when the expression yields nothing usable.
    ///
    /// The expression is space-separated key=value pairs. "d" (days on from the cluster's date),
    /// "w" (a day of the cluster's week, 1 for its Monday), "weekday" (an English day name in lower
    /// case: the next such day, today included) and "weekend" (the Saturday that many weeks on) set
    /// the whole date; "dayNum", "month" (an English month name in lower case) and "year" then
    /// refine it. A day, a day and month, or a month without a year that has passed this year moves
    /// on to the next month or year; a day past the month's end is cut to its last day. An
    /// expression that sets nothing (unknown names are ignored), a day and a year without a month,
    /// or a year before 2000 gives the cluster's date. Pure; any thread.
    static QDate resolveDate(const QString& expression, const QDate& clusterDate);
    /// The slot's form of a date: "2016-03-05T00:00:00"; the year has four digits or more. Pure;
    /// any thread.
    static QString toSlotText(const QDate& date);

protected:
    /// The work of run() for a weather inquiry with hints.
    bool processValue(RecognizerIntent& intent);

private:
    Q_DISABLE_COPY(WeatherStrategy)
    friend class WeatherStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    WeatherStrategyPrivate* const d;
};
