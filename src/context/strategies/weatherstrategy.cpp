/*
 * Resolves spoken date expressions such as "weekday=friday" against the instrument cluster's
 * current date and writes the result back into the intent's hints. run() filters the intent,
 * processValue() fetches the cluster date once, and resolveDate() and toSlotText() do the pure
 * calculation and formatting for each hint. resolveDate() works in two stages: it collects day,
 * month and year with a flag for each, then fills in the missing parts from the cluster date.
 * Expressions it cannot use end as the cluster date rather than as an error.
 */
#include "context/strategies/weatherstrategy.h"

#include "context/indexof.h"
#include "context/strategies/private/weatherstrategy_p.h"

#include "services/kombiinterfacecontroller.h"
#include "services/servicefactory.h"
#include "speech/dialogspecgen.h"
#include "core/private/neverdestroyed_p.h"
#include "context/private/logging_p.h"

#include <QHash>
#include <QSet>
#include <QVector>
#include <QtDebug>

#include <limits>
#include <string>
#include <vector>

namespace {

// Position matters: the index plus one is the month number, so "may" at index 4 gives 5.
const Kov::NeverDestroyed<std::vector<QString>> monthNames(std::vector<QString>{
    QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"), QStringLiteral("april"),
    QStringLiteral("may"), QStringLiteral("june"), QStringLiteral("july"), QStringLiteral("august"),
    QStringLiteral("september"), QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december")});

// Monday comes first to match QDate::dayOfWeek(), which counts from 1 for Monday to 7 for Sunday;
// the weekday sum in resolveDate() relies on this.
const Kov::NeverDestroyed<std::vector<QString>> weekdayNames(std::vector<QString>{
    QStringLiteral("monday"), QStringLiteral("tuesday"), QStringLiteral("wednesday"), QStringLiteral("thursday"),
    QStringLiteral("friday"), QStringLiteral("saturday"), QStringLiteral("sunday")});

// Parts of a date as an expression sets them; wide, so that sums with spoken numbers never
// overflow.
struct DateParts
{
    // The flags are kept apart from the values so that a spoken 0 still counts as set and fails
    // the range check, instead of passing for a missing part.
    bool daySet = false;
    bool monthSet = false;
    bool yearSet = false;
    qint64 day = 0;
    qint64 month = 0;
    qint64 year = 0;

    void setWhole(const QDate& date)
    {
        // An offset that leaves the calendar's range gives an invalid date, whose parts fail
        // the range check below.
        daySet = monthSet = yearSet = true;
        day = date.isValid() ? date.day() : 0;
        month = date.isValid() ? date.month() : 0;
        year = date.isValid() ? date.year() : 0;
    }
};

// Leaves number untouched on failure, including text beyond the range of int. Callers share one
// variable and read it only after a true result.
bool toNumber(const QString& text, qint64& number)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok)
        number = value;
    return ok;
}

} // namespace

WeatherStrategy::WeatherStrategy()
    : AbstractStrategy(*new WeatherStrategyPrivate(this))
    , d(static_cast<WeatherStrategyPrivate*>(AbstractStrategyPrivate::get(this)))
{
}

WeatherStrategy::~WeatherStrategy() = default;

ContextManager::StrategyType WeatherStrategy::id() const
{
    return ContextManager::StrategyWeather;
}

bool WeatherStrategy::run(RecognizerIntent& intent)
{
    if (intent.id != gen::INTENT_UloWeather_InquireWeather || intent.hints.isEmpty())
        return false;
    return processValue(intent);
}

// The widths are minimums: 5 March 2016 gives "2016-03-05T00:00:00", while a five-digit year keeps
// all its digits.
QString WeatherStrategy::toSlotText(const QDate& date)
{
    // Formatted by hand: Qt's ISO form is empty for years beyond 9999.
    return QStringLiteral("%1-%2-%3T00:00:00")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QDate WeatherStrategy::resolveDate(const QString& expression, const QDate& clusterDate)
{
    const QDate& c = clusterDate;
    QHash<QString, QString> keys;
    const QStringList parts = expression.split(QLatin1Char(' '));
    for (const QString& part : parts) {
        // Pieces without exactly one "=" are dropped, among them the empty ones that double spaces
        // produce. When a key occurs twice, the later value wins.
        const QStringList pair = part.split(QLatin1Char('='));
        if (pair.size() == 2)
            keys.insert(pair.at(0), pair.at(1));
    }

    // Keys that set the whole date go first, so that dayNum, month and year refine it.
    DateParts date;
    const qint64 dow = c.dayOfWeek();
    qint64 n = 0;
    if (keys.contains(QStringLiteral("d")) && toNumber(keys.value(QStringLiteral("d")), n))
        date.setWhole(c.addDays(n));
    // Steps back to the day before this week's Monday, then n days on. On a Wednesday (dow 3), w=1
    // gives -2, the Monday just past.
    if (keys.contains(QStringLiteral("w")) && toNumber(keys.value(QStringLiteral("w")), n))
        date.setWhole(c.addDays(n - dow));
    if (keys.contains(QStringLiteral("weekday"))) {
        const std::size_t p = Kov::index_of(*weekdayNames, keys.value(QStringLiteral("weekday")));
        // An unknown name leaves the date unset rather than reading as some weekday.
        if (p != Kov::npos)
            date.setWhole(c.addDays((qint64(p) + 8 - dow) % 7));
    }
    if (keys.contains(QStringLiteral("weekend")) && toNumber(keys.value(QStringLiteral("weekend")), n))
        date.setWhole(c.addDays(7 * n + 6 - dow));
    if (keys.contains(QStringLiteral("dayNum")) && toNumber(keys.value(QStringLiteral("dayNum")), n)) {
        date.daySet = true;
        date.day = n;
    }
    if (keys.contains(QStringLiteral("month"))) {
        const std::size_t p = Kov::index_of(*monthNames, keys.value(QStringLiteral("month")));
        if (p != Kov::npos) {
            date.monthSet = true;
            date.month = qint64(p) + 1;
        }
    }
    if (keys.contains(QStringLiteral("year")) && toNumber(keys.value(QStringLiteral("year")), n)) {
        date.yearSet = true;
        date.year = n;
    }

    const qint64 cd = c.day();
    const qint64 cm = c.month();
    const qint64 cy = c.year();
    qint64 day = date.day;
    qint64 month = date.month;
    qint64 year = date.year;
    // One bit for each part: 1 day, 2 month, 4 year. Any key that set the whole date gives 7, so a
    // dayNum beside it replaces only the day and nothing moves to a later month or year.
    const int set = (date.daySet ? 1 : 0) | (date.monthSet ? 2 : 0) | (date.yearSet ? 4 : 0);
    switch (set) {
    case 0: // nothing
    case 5: // day and year
        return c;
    case 1: // day: this month, or the next when that day has passed
        month = cm;
        year = cy;
        // With a cluster date of 20 December, dayNum=5 gives 5 January of the next year, while
        // dayNum=20 stays today.
        if (day < cd) {
            month = cm == 12 ? 1 : cm + 1;
            year = cm == 12 ? cy + 1 : cy;
        }
        break;
    case 2: // month: its first, this year or next
        day = 1;
        // The current month counts as not yet passed, so "may" spoken on 10 May gives 1 May of the
        // same year.
        year = month < cm ? cy + 1 : cy;
        break;
    case 3: // day and month: this year, or next when passed
        year = (month < cm || (month == cm && day < cd)) ? cy + 1 : cy;
        break;
    case 4: // year
        day = 1;
        month = 1;
        break;
    case 6: // month and year
        day = 1;
        break;
    default: // all three
        break;
    }

    // Checked while the values are still 64 bits wide, so the casts to int below cannot truncate.
    // Parts left at 0 by an invalid whole date are caught here too.
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 2000 || year > std::numeric_limits<int>::max())
        return c;
    // Cuts a day that the month lacks, for example 31 April to 30 or 29 February to 28 outside
    // leap years. Each month has 28 days, so the loop takes three steps at most.
    while (!QDate::isValid(int(year), int(month), int(day)) && day > 27)
        --day;
    const QDate result{int(year), int(month), int(day)};
    return result.isValid() ? result : c;
}

bool WeatherStrategy::processValue(RecognizerIntent& intent)
{
    // The cast gives null both for a missing service and for an object of another type, so one
    // check covers both.
    auto* kombi = qobject_cast<KombiInterfaceController*>(
        ServiceFactory::instanceOf(KombiInterfaceController::staticMetaObject.className()));
    if (!kombi) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Kombi interface controller is not running! Strategy cannot continue.";
        return false;
    }
    // Read once before the loop, so that all hints of an intent are counted from the same day even
    // if midnight passes meanwhile.
    const QDate clusterDate = kombi->currentDate();
    qCDebug(lcKovContext) << Q_FUNC_INFO << "Current kombi date is" << clusterDate;
    if (!clusterDate.isValid()) {
        // Nothing to count from: leave the spoken date to the dialog.
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Kombi date is not valid! Strategy cannot continue.";
        return false;
    }
    for (RecognizerHint& hint : intent.hints) {
        const QString expression = hint.values.value(gen::RECOG_SLOT_Main_Date);
        if (expression.isEmpty())
            continue;
        // The expression is overwritten by its result, so an intent must pass through here only
        // once: "2016-03-05T00:00:00" holds no key=value pair and would resolve to the cluster
        // date the second time.
        hint.values.insert(gen::RECOG_SLOT_Main_Date, toSlotText(resolveDate(expression, clusterDate)));
    }
    // True means the cluster date was available, even if no hint carried a date.
    return true;
}
