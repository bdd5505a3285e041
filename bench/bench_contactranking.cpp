// Contact ranking: one request to call a contact with five candidates, ordered by their calls
// among 5,000 stored contacts and 50,000 call statistics, against the same lookups as prepared
// SQLite statements. Also the first harvest of a phone's call list (1,000 calls of 500 contacts,
// and 16,000 calls of 8,000 with its time against the 1,000 calls'), reported as time and rows
// per second. And the whole context road for one such result: the
// manager's worker running every strategy, against a task on the global pool making every lookup
// those strategies make for it (ranking, then each hint's phone type) as prepared statements, its
// result taken in this thread's event loop as the road's is.
#include "benchsupport.h"

#include "context/contextmanager.h"
#include "context/private/contextrun_p.h"
#include "context/strategies/private/abstractstrategy_p.h"
#include "context/strategies/favoritecontactstrategy.h"

#include "contextdatabase/contact.h"
#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/statistic.h"

#include "services/mobileofficecontroller.h"
#include "services/pimservice.h"
#include "services/servicefactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

constexpr int Contacts = 5000;
const QDateTime FirstCall(QDate(2024, 3, 4), QTime(5, 6, 7), Qt::UTC);

QString firstName(int i) { return QStringLiteral("Anna%1").arg(i); }
QString lastName(int i) { return QStringLiteral("Berg%1").arg(i % 701); }
QString number(int i) { return QStringLiteral("+4930%1").arg(1000000 + i); }
// 1 to 19 calls, 50,000 in all over the 5,000 contacts.
int callsOf(int i) { return i % 19 + 1 + (i < 2 ? 1 : 0); }

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The platform root of this process: the manager's database lives below it.
void usePlatformRoot()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qInstallMessageHandler(quiet);
    const QString root = KovBench::tempPath(QStringLiteral("platform"));
    qputenv("KOV_PLATFORM_ROOT", QFile::encodeName(root));
    QDir().mkpath(QFileInfo(ContextDatabase::defaultPath()).path());
}

void removeDatabase()
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(ContextDatabase::defaultPath() + QLatin1String(suffix));
}

// The ranking of one intent's candidates, under a run of the manager's database lent to the
// strategy as the manager's worker lends its run.
bool rankInRun(const ContextManager& manager, AbstractStrategy* strategy, RecognizerIntent& intent)
{
    static const std::atomic<bool> notCancelled{false};
    ContextRun run(manager.database(), manager.currentLanguage(), manager.speechManager(), notCancelled);
    const AbstractStrategyPrivate::RunLend lend(strategy, &run);
    return strategy->run(intent);
}

PimContact pimContact(int i)
{
    return PimContact(quint16(i + 1), firstName(i), lastName(i), {PimPhoneNumber(number(i), PimPhoneNumber::Mobile)});
}

// The manager, its address book and 5,000 contacts with 50,000 calls, built once.
struct RankingFixture
{
    RankingFixture()
    {
        usePlatformRoot();
        ServiceFactory::reset();
        removeDatabase();
        QList<PimContact> book;
        for (int i = 0; i < Contacts; ++i)
            book.append(pimContact(i));
        pim.setContacts(book);
        pim.registerService();
        manager.reset(new ContextManager);
        QCoreApplication::sendPostedEvents();
        strategy = dynamic_cast<FavoriteContactStrategy*>(manager->strategy(ContextManager::StrategyFavoriteContact));

        ContextDatabase* db = manager->database();
        db->transaction();
        int statistics = 0;
        for (int i = 0; i < Contacts; ++i) {
            Contact contact;
            contact.setFirstName(firstName(i));
            contact.setLastName(lastName(i));
            contact.setSourceDevicesBluetoothAddresses(QStringLiteral("a1b2c3d4e5f6"));
            PhoneNumber phone(number(i));
            phone.setPhoneType(4);
            phone.setSourceDevicesBluetoothAddresses(QStringLiteral("a1b2c3d4e5f6"));
            db->insert(contact, &Contact::staticMetaObject);
            db->insert(phone, &PhoneNumber::staticMetaObject);
            EntityRelationship link;
            link.setId(contact.id());
            link.setChildId(phone.id());
            db->insert(link, &EntityRelationship::staticMetaObject);
            for (int c = 0; c < callsOf(i) && statistics < 50000; ++c, ++statistics) {
                Statistic call;
                call.setId(phone.id());
                call.setLastAccess(FirstCall.addSecs(60 * statistics));
                db->insert(call, &Statistic::staticMetaObject);
            }
        }
        db->commit();

        intent.id = 4180;
        for (int i : {17, 1018, 2019, 3020, 4021}) {
            RecognizerHint hint;
            hint.origin = QStringLiteral("onboard");
            hint.values.insert(8193, QString::number(i + 1));
            hint.values.insert(8259, firstName(i));
            hint.values.insert(8260, lastName(i));
            intent.hints.append(hint);
        }
        // Most calls first: 4021 (12), 2019 (6), 1018 (13) ... computed by the strategy itself.
        RecognizerIntent ranked = intent;
        rankInRun(*manager, strategy, ranked);
        for (const RecognizerHint& hint : ranked.hints)
            expected.append(hint.values.value(8193));
    }

    PimService pim;
    std::unique_ptr<ContextManager> manager;
    FavoriteContactStrategy* strategy = nullptr;
    RecognizerIntent intent;
    QStringList expected;
};

RankingFixture& ranking()
{
    static RankingFixture* fixture = new RankingFixture; // lives until exit
    return *fixture;
}

QStringList contactIds(const RecognizerIntent& intent)
{
    QStringList ids;
    for (const RecognizerHint& hint : intent.hints)
        ids.append(hint.values.value(8193));
    return ids;
}

void rankOurs(benchmark::State& state)
{
    RankingFixture& fixture = ranking();
    if (!fixture.strategy) {
        state.SkipWithError("no strategy");
        return;
    }
    for (auto _ : state) {
        RecognizerIntent intent = fixture.intent;
        rankInRun(*fixture.manager, fixture.strategy, intent);
        if (contactIds(intent) != fixture.expected)
            state.SkipWithError("wrong order");
    }
}

struct Statements
{
    explicit Statements(const QString& path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(db, "SELECT Id FROM Contacts WHERE FirstName = ?1 AND LastName = ?2", -1, &contacts, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT p.Id FROM PhoneNumbers p, EntitiesRelationships er "
                           "WHERE (er.Id = ?1 AND er.ChildId = p.Id) OR (er.ChildId = ?1 AND er.Id = p.Id)",
                           -1, &numbers, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT p.Id, p.PhoneType FROM PhoneNumbers p, EntitiesRelationships er "
                           "WHERE (er.Id = ?1 AND er.ChildId = p.Id) OR (er.ChildId = ?1 AND er.Id = p.Id)",
                           -1, &typedNumbers, nullptr);
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Statistics WHERE Id = ?1 AND Rejected = 0", -1, &calls, nullptr);
    }
    ~Statements()
    {
        for (sqlite3_stmt* statement : {contacts, numbers, typedNumbers, calls})
            sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    static void text(sqlite3_stmt* statement, int column, const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(statement, column, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    }

    int score(const PimContact& contact)
    {
        int total = 0;
        text(contacts, 1, contact.firstName());
        text(contacts, 2, contact.lastName());
        while (sqlite3_step(contacts) == SQLITE_ROW) {
            sqlite3_bind_int64(numbers, 1, sqlite3_column_int64(contacts, 0));
            while (sqlite3_step(numbers) == SQLITE_ROW) {
                sqlite3_bind_int64(calls, 1, sqlite3_column_int64(numbers, 0));
                if (sqlite3_step(calls) == SQLITE_ROW)
                    total += sqlite3_column_int(calls, 0);
                sqlite3_reset(calls);
            }
            sqlite3_reset(numbers);
        }
        sqlite3_reset(contacts);
        return total;
    }

    int callCount(sqlite3_int64 phoneId)
    {
        int count = 0;
        sqlite3_bind_int64(calls, 1, phoneId);
        if (sqlite3_step(calls) == SQLITE_ROW)
            count = sqlite3_column_int(calls, 0);
        sqlite3_reset(calls);
        return count;
    }

    // The stored type of the contact's phone: the only one, or the most called of several.
    // 0 when the contact or its numbers are not stored.
    int phoneType(const PimContact& contact)
    {
        QVector<QPair<sqlite3_int64, int>> found;
        text(contacts, 1, contact.firstName());
        text(contacts, 2, contact.lastName());
        while (found.isEmpty() && sqlite3_step(contacts) == SQLITE_ROW) {
            sqlite3_bind_int64(typedNumbers, 1, sqlite3_column_int64(contacts, 0));
            while (sqlite3_step(typedNumbers) == SQLITE_ROW)
                found.append(qMakePair(sqlite3_column_int64(typedNumbers, 0), sqlite3_column_int(typedNumbers, 1)));
            sqlite3_reset(typedNumbers);
        }
        sqlite3_reset(contacts);
        if (found.size() == 1)
            return found.constFirst().second;
        int best = -1;
        int type = 0;
        for (const auto& number : qAsConst(found)) {
            const int count = callCount(number.first);
            if (count > best) {
                best = count;
                type = number.second;
            }
        }
        return type;
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* contacts = nullptr;
    sqlite3_stmt* numbers = nullptr;
    sqlite3_stmt* typedNumbers = nullptr;
    sqlite3_stmt* calls = nullptr;
};

// The hints ordered by their contacts' calls, most called first, equal counts keeping their order.
QList<RecognizerHint> rankedByCalls(Statements& sql, const PimService& book, const QList<RecognizerHint>& hints)
{
    QVector<QPair<int, RecognizerHint>> scored;
    for (const RecognizerHint& hint : hints) {
        const PimContact contact = book.contactById(quint16(hint.values.value(8193).toInt()));
        scored.append(qMakePair(sql.score(contact), hint));
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const QPair<int, RecognizerHint>& a, const QPair<int, RecognizerHint>& b) {
                         return a.first > b.first;
                     });
    QList<RecognizerHint> ranked;
    for (const auto& entry : qAsConst(scored))
        ranked.append(entry.second);
    return ranked;
}

void rankBaseline(benchmark::State& state)
{
    RankingFixture& fixture = ranking();
    Statements sql(ContextDatabase::defaultPath());
    for (auto _ : state) {
        RecognizerIntent intent = fixture.intent;
        intent.hints = rankedByCalls(sql, fixture.pim, intent.hints);
        if (contactIds(intent) != fixture.expected)
            state.SkipWithError("wrong order");
    }
}

// The whole road: the result handed to the manager, every strategy run in its worker, the
// rewritten result back in this thread.
void roadOurs(benchmark::State& state)
{
    RankingFixture& fixture = ranking();
    RecognizerResult result;
    result.append(fixture.intent);
    RecognizerResult rewritten;
    bool done = false;
    QEventLoop loop;
    const QMetaObject::Connection connection = QObject::connect(
        fixture.manager.get(), &ContextManager::finished, &loop,
        [&](const RecognizerResult::ResultType&, const RecognizerResult& r) {
            rewritten = r;
            done = true;
            loop.quit();
        });
    for (auto _ : state) {
        done = false;
        fixture.manager->analyze(RecognizerResult::Recognized, result);
        if (!done)
            loop.exec();
        if (contactIds(rewritten.intents.value(fixture.intent.id)) != fixture.expected)
            state.SkipWithError("wrong order");
    }
    QObject::disconnect(connection);
}

// The phone-type slot's value of a stored phone type (none, other, work, home, mobile, ...).
int speechPhoneType(int stored)
{
    static const int values[] = {0, 4, 1, 2, 3, 4, 4};
    return stored >= 0 && stored < 7 ? values[stored] : 0;
}

// What the road makes of the result, to check the plain way against.
RecognizerResult roadResult(RankingFixture& fixture, const RecognizerResult& result)
{
    RecognizerResult rewritten;
    QEventLoop loop;
    const QMetaObject::Connection connection = QObject::connect(
        fixture.manager.get(), &ContextManager::finished, &loop,
        [&](const RecognizerResult::ResultType&, const RecognizerResult& r) {
            rewritten = r;
            loop.quit();
        });
    fixture.manager->analyze(RecognizerResult::Recognized, result);
    loop.exec();
    QObject::disconnect(connection);
    return rewritten;
}

// The same job the plain way, as a Qt host that keeps its own thread free does it: the result
// handed to a task on the global pool, which ranks the hints by their calls and looks up each
// hint's phone type with the same lookups, and the rewritten result taken in this thread's event
// loop when the task's watcher reports it finished (waiting on the future instead could run a
// task that has not started on this thread, handing nothing over).
void roadBaseline(benchmark::State& state)
{
    RankingFixture& fixture = ranking();
    Statements sql(ContextDatabase::defaultPath());
    RecognizerResult result;
    result.append(fixture.intent);
    const int intentId = fixture.intent.id;
    auto job = [&sql, &fixture, result, intentId] {
        RecognizerResult rewritten = result;
        RecognizerIntent& intent = rewritten.intents[intentId];
        const QList<RecognizerHint> ranked = rankedByCalls(sql, fixture.pim, intent.hints);
        intent.hints.clear();
        for (RecognizerHint hint : ranked) {
            const PimContact contact = fixture.pim.contactById(quint16(hint.values.value(8193).toInt()));
            hint.values.insert(8194, QString::number(speechPhoneType(sql.phoneType(contact))));
            hint.values.insert(8286, QStringLiteral("1"));
            hint.values.insert(8350, QStringLiteral("true")); // a recognized result
            intent.hints.append(hint);
        }
        return rewritten;
    };
    QFutureWatcher<RecognizerResult> watcher;
    QEventLoop loop;
    bool done = false;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    auto runJob = [&] {
        done = false;
        watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), job));
        if (!done)
            loop.exec();
        return watcher.result();
    };
    // The whole rewritten result must be the road's, once before timing; each timed run is then
    // checked as the road's are.
    if (runJob().intents.value(intentId).hints != roadResult(fixture, result).intents.value(intentId).hints) {
        state.SkipWithError("not the road's result");
        return;
    }
    for (auto _ : state) {
        if (contactIds(runJob().intents.value(intentId)) != fixture.expected)
            state.SkipWithError("wrong order");
    }
}

// The first harvest of `callCount` calls of half as many address-book contacts (each called
// twice) into an empty database, harvested at once when the phone's list arrives. Gives the
// harvest's time in milliseconds and the rows it wrote; a negative time when the rows are not
// those expected.
double harvestOnce(int callCount, int* rows)
{
    const int contactCount = callCount / 2;
    ServiceFactory::reset();
    auto pim = std::make_unique<PimService>();
    auto office = std::make_unique<MobileOfficeController>();
    QList<PimContact> book;
    for (int i = 0; i < contactCount; ++i)
        book.append(pimContact(i));
    pim->setContacts(book);
    QList<Call> calls;
    for (int c = 0; c < callCount; ++c) {
        Call call;
        call.phoneNumber = number(c % contactCount);
        call.contactId = quint16(c % contactCount + 1);
        call.dateTime = FirstCall.addSecs(60 * c);
        call.deviceAddress = QByteArray::fromHex("a1b2c3d4e5f6");
        calls.append(call);
    }
    const QString path = KovBench::tempPath(QStringLiteral("harvest-root"));
    qputenv("KOV_PLATFORM_ROOT", QFile::encodeName(path));
    QDir().mkpath(QFileInfo(ContextDatabase::defaultPath()).path());
    removeDatabase();
    pim->registerService();
    office->registerService();
    double ms = 0;
    *rows = 0;
    {
        ContextManager manager;
        QCoreApplication::sendPostedEvents(); // subscribed; nothing to harvest yet
        QElapsedTimer timer;
        timer.start();
        office->setCalls(calls); // harvested at once
        ms = timer.nsecsElapsed() / 1e6;
        ContextDatabase* db = manager.database();
        for (const char* table : {"Entities", "Contacts", "PhoneNumbers", "EntitiesRelationships", "Statistics"})
            *rows += db->count(QLatin1String(table));
    }
    office.reset();
    pim.reset();
    ServiceFactory::reset();
    qputenv("KOV_PLATFORM_ROOT", QFile::encodeName(KovBench::tempPath(QStringLiteral("platform"))));
    // Per contact: its entity and contact rows, its number's entity and number rows and the
    // link; per call: its statistic.
    const int expected = 5 * contactCount + callCount;
    return *rows == expected ? ms : -1;
}

// The first harvest, timed alone; with `calls` above 1,000 each iteration also harvests 1,000
// calls (untimed) and reports how many times longer the large harvest took ("x_1000_calls").
void firstHarvest(benchmark::State& state, int callCount)
{
    usePlatformRoot();
    double totalMs = 0;
    double totalRows = 0;
    double smallMs = 0;
    for (auto _ : state) {
        ranking(); // built before, so that it does not replace this database later
        int rows = 0;
        // The harvest times itself, without its set-up.
        const double ms = harvestOnce(callCount, &rows);
        if (ms < 0) {
            state.SkipWithError("unexpected rows");
            break;
        }
        totalMs += ms;
        totalRows += rows;
        if (callCount > 1000) {
            int smallRows = 0;
            const double small = harvestOnce(1000, &smallRows);
            if (small < 0) {
                state.SkipWithError("unexpected rows");
                break;
            }
            smallMs += small;
        }
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["rows"] = totalRows / double(state.iterations());
    state.counters["rows_per_s"] = totalMs > 0 ? totalRows / (totalMs / 1e3) : 0;
    if (smallMs > 0)
        state.counters["x_1000_calls"] = totalMs / smallMs;
}

const bool registered = [] {
    // Jobs of 0.05 to 0.3 ms: twenty repetitions of a tenth of a second for each side, shuffled
    // together, settle the ratio where five of half a second swung across the line.
    KovBench::registerShortPair("contact_ranking_5_hints_5000_contacts", 1.5, rankOurs, rankBaseline, 20, 0.1);
    KovBench::registerShortPair("context_road_contact_result_5000_contacts", 1.3, roadOurs, roadBaseline, 20, 0.1);
    benchmark::RegisterBenchmark("contact_first_harvest_1000_calls_500_contacts",
                                 [](benchmark::State& state) { firstHarvest(state, 1000); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("contact_first_harvest_16000_calls_8000_contacts",
                                 [](benchmark::State& state) { firstHarvest(state, 16000); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return true;
}();

} // namespace
