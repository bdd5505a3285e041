// Context database: storing an address book with call statistics, a durable batch of a phone's
// sync, counting and finding one contact's calls, and removing contacts through the cascades,
// against the same work through SQLite's C API with prepared statements and the same settings.
#include "benchsupport.h"

#include "contextdatabase/contact.h"
#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/statistic.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace {

constexpr int Contacts = 5000;
constexpr int CallsPerNumber = 10; // 50,000 statistics

const QDateTime FirstCall(QDate(2024, 3, 4), QTime(5, 6, 7));

QString firstName(int i) { return QStringLiteral("Anna%1").arg(i); }
QString lastName(int i) { return QStringLiteral("Berg%1").arg(i % 701); }
QString number(int i) { return QStringLiteral("+4930%1").arg(1000000 + i); }
const QString Addresses = QStringLiteral("a1b2c3d4e5f6");

// A new, empty database file with the schema, made by the database itself.
QString freshDatabase(const QString& name)
{
    const QString path = KovBench::tempPath(name);
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    ContextDatabase db(path);
    return path;
}

// Contact `i` with its number, their link and `calls` calls of that number, the first at minute
// `firstCall`: the rows a phone's sync writes for one contact.
bool storeContact(ContextDatabase& db, int i, int calls, int firstCall)
{
    Contact contact;
    contact.setFirstName(firstName(i));
    contact.setLastName(lastName(i));
    contact.setSourceDevicesBluetoothAddresses(Addresses);
    PhoneNumber phone(number(i));
    phone.setPhoneType(4);
    phone.setSourceDevicesBluetoothAddresses(Addresses);
    bool ok = db.insert(contact, &Contact::staticMetaObject);
    ok &= db.insert(phone, &PhoneNumber::staticMetaObject);
    EntityRelationship link;
    link.setId(contact.id());
    link.setChildId(phone.id());
    ok &= db.insert(link, &EntityRelationship::staticMetaObject);
    for (int c = 0; c < calls; ++c) {
        Statistic call;
        call.setId(phone.id());
        call.setLastAccess(FirstCall.addSecs(60 * (firstCall + c)));
        ok &= db.insert(call, &Statistic::staticMetaObject);
    }
    return ok;
}

bool storeOurs(ContextDatabase& db)
{
    bool ok = true;
    db.transaction();
    for (int i = 0; i < Contacts; ++i)
        ok &= storeContact(db, i, CallsPerNumber, i * CallsPerNumber);
    return db.commit() && ok;
}

struct Sqlite
{
    explicit Sqlite(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // The connection settings the database object uses.
        exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; PRAGMA defer_foreign_keys=true;"
             "PRAGMA temp_store=MEMORY; PRAGMA cache_size=2000;");
    }
    ~Sqlite() { sqlite3_close(db); }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        return statement;
    }
    static bool step(sqlite3_stmt* statement)
    {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }
    static void text(sqlite3_stmt* statement, int column, const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(statement, column, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    }

    sqlite3* db = nullptr;
};

// The plain writer of both baselines: the statements prepared once, and one contact with its
// number, link and calls written per call, in the caller's transaction.
struct BaselineWriter
{
    explicit BaselineWriter(Sqlite& sql)
        : sql(sql)
        , entity(sql.prepare("INSERT INTO Entities (Type) VALUES (?)"))
        , contact(sql.prepare(
              "INSERT INTO Contacts (Id, SourceDevicesBluetoothAddresses, FirstName, LastName) VALUES (?, ?, ?, ?)"))
        , phone(sql.prepare(
              "INSERT INTO PhoneNumbers (Id, SourceDevicesBluetoothAddresses, PhoneNumber, PhoneType) VALUES (?, ?, ?, ?)"))
        , link(sql.prepare("INSERT INTO EntitiesRelationships (Id, ChildId) VALUES (?, ?)"))
        , call(sql.prepare("INSERT INTO Statistics (Id, Rejected, LastAccess) VALUES (?, ?, ?)"))
    {
    }
    ~BaselineWriter()
    {
        for (sqlite3_stmt* statement : {entity, contact, phone, link, call})
            sqlite3_finalize(statement);
    }
    BaselineWriter(const BaselineWriter&) = delete;
    BaselineWriter& operator=(const BaselineWriter&) = delete;

    // Contact i, its number and link, and `calls` calls a minute apart from minute `firstMinute`.
    bool store(int i, int calls, int firstMinute)
    {
        sqlite3_bind_int(entity, 1, 2);
        bool ok = Sqlite::step(entity);
        const sqlite3_int64 contactId = sqlite3_last_insert_rowid(sql.db);
        sqlite3_bind_int64(contact, 1, contactId);
        Sqlite::text(contact, 2, Addresses);
        Sqlite::text(contact, 3, firstName(i));
        Sqlite::text(contact, 4, lastName(i));
        ok &= Sqlite::step(contact);

        sqlite3_bind_int(entity, 1, 4);
        ok &= Sqlite::step(entity);
        const sqlite3_int64 phoneId = sqlite3_last_insert_rowid(sql.db);
        sqlite3_bind_int64(phone, 1, phoneId);
        Sqlite::text(phone, 2, Addresses);
        Sqlite::text(phone, 3, number(i));
        sqlite3_bind_int(phone, 4, 4);
        ok &= Sqlite::step(phone);

        sqlite3_bind_int64(link, 1, contactId);
        sqlite3_bind_int64(link, 2, phoneId);
        ok &= Sqlite::step(link);

        for (int c = 0; c < calls; ++c) {
            sqlite3_bind_int64(call, 1, phoneId);
            sqlite3_bind_int(call, 2, 0);
            Sqlite::text(call, 3, FirstCall.addSecs(60 * (firstMinute + c)).toString(Qt::ISODateWithMs));
            ok &= Sqlite::step(call);
        }
        return ok;
    }

    Sqlite& sql;
    sqlite3_stmt* const entity;
    sqlite3_stmt* const contact;
    sqlite3_stmt* const phone;
    sqlite3_stmt* const link;
    sqlite3_stmt* const call;
};

bool storeBaseline(Sqlite& sql)
{
    bool ok = sql.exec("BEGIN");
    {
        BaselineWriter writer(sql);
        for (int i = 0; i < Contacts; ++i)
            ok &= writer.store(i, CallsPerNumber, i * CallsPerNumber);
    }
    return sql.exec("COMMIT") && ok;
}

void storeOursBench(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshDatabase(QStringLiteral("store-ours.sqlite"));
        {
            ContextDatabase db(path);
            state.ResumeTiming();
            if (!storeOurs(db))
                state.SkipWithError("store failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void storeBaselineBench(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshDatabase(QStringLiteral("store-baseline.sqlite"));
        {
            Sqlite sql(path);
            state.ResumeTiming();
            if (!storeBaseline(sql))
                state.SkipWithError("store failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

// One committed batch of a phone's sync: five contacts, each with a number, a link and a call,
// made durable by its commit (the write-ahead log synced), the way the database commits.
constexpr int BatchContacts = 5;

// One batch from contact `serial` on, committed.
bool commitBatch(ContextDatabase& db, int& serial)
{
    bool ok = true;
    db.transaction();
    for (int i = 0; i < BatchContacts; ++i, ++serial)
        ok &= storeContact(db, serial, 1, serial);
    return db.commit() && ok;
}

bool commitBatch(Sqlite& sql, BaselineWriter& writer, int& serial)
{
    bool ok = sql.exec("BEGIN IMMEDIATE");
    for (int i = 0; i < BatchContacts; ++i, ++serial)
        ok &= writer.store(serial, 1, serial);
    return sql.exec("COMMIT") && ok;
}

void commitBatchOurs(benchmark::State& state)
{
    const QString path = freshDatabase(QStringLiteral("batch-ours.sqlite"));
    ContextDatabase db(path);
    int serial = 0;
    for (auto _ : state) {
        if (!commitBatch(db, serial))
            state.SkipWithError("batch failed");
    }
}

void commitBatchBaseline(benchmark::State& state)
{
    const QString path = freshDatabase(QStringLiteral("batch-baseline.sqlite"));
    Sqlite sql(path);
    BaselineWriter writer(sql);
    int serial = 0;
    for (auto _ : state) {
        if (!commitBatch(sql, writer, serial))
            state.SkipWithError("batch failed");
    }
}

// The filled database, shared by both counting benchmarks; contact i has number id 2 * i + 2.
const QString& filledDatabase()
{
    static const QString path = [] {
        const QString path = freshDatabase(QStringLiteral("filled.sqlite"));
        ContextDatabase db(path);
        storeOurs(db);
        return path;
    }();
    return path;
}

constexpr qint64 CountedNumber = 2 * 2500 + 2;

void countOurs(benchmark::State& state)
{
    ContextDatabase db(filledDatabase());
    Statistic calls;
    calls.setId(CountedNumber);
    for (auto _ : state) {
        if (db.count<Statistic>(calls) != CallsPerNumber)
            state.SkipWithError("wrong count");
    }
}

// The same rows counted: the example's calls are those not marked rejected (its `rejected` is
// false, and a flag always counts as a value), so the plain statement asks for that too. Without
// the condition SQLite answers from the primary key's index alone and reads no call's row.
void countBaseline(benchmark::State& state)
{
    Sqlite sql(filledDatabase());
    sqlite3_stmt* count = sql.prepare("SELECT COUNT(*) FROM Statistics WHERE Id = ? AND Rejected = 0");
    for (auto _ : state) {
        sqlite3_bind_int64(count, 1, CountedNumber);
        if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int(count, 0) != CallsPerNumber)
            state.SkipWithError("wrong count");
        sqlite3_reset(count);
    }
    sqlite3_finalize(count);
}

void findOurs(benchmark::State& state)
{
    ContextDatabase db(filledDatabase());
    Statistic calls;
    calls.setId(CountedNumber);
    for (auto _ : state) {
        const QList<QMap<QString, QVariant>> rows = db.find(calls, &Statistic::staticMetaObject, false);
        if (rows.size() != CallsPerNumber)
            state.SkipWithError("wrong rows");
        KovBench::keep(rows);
    }
}

// The same rows into the same maps: lower-case column keys, values as the SQL driver gives them.
// The calls not marked rejected, as in the count.
void findBaseline(benchmark::State& state)
{
    Sqlite sql(filledDatabase());
    sqlite3_stmt* find = sql.prepare("SELECT r.Id AS Id, r.LastAccess AS LastAccess, r.Rejected AS Rejected "
                                     "FROM Statistics AS r WHERE Id = ? AND Rejected = 0");
    const QString keys[] = {QStringLiteral("id"), QStringLiteral("lastaccess"), QStringLiteral("rejected")};
    for (auto _ : state) {
        QList<QMap<QString, QVariant>> rows;
        sqlite3_bind_int64(find, 1, CountedNumber);
        while (sqlite3_step(find) == SQLITE_ROW) {
            QMap<QString, QVariant> row;
            row.insert(keys[0], QVariant(qlonglong(sqlite3_column_int64(find, 0))));
            row.insert(keys[1], QVariant(QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(find, 1)),
                                                 sqlite3_column_bytes16(find, 1) / 2)));
            row.insert(keys[2], QVariant(qlonglong(sqlite3_column_int64(find, 2))));
            rows.append(row);
        }
        sqlite3_reset(find);
        if (rows.size() != CallsPerNumber)
            state.SkipWithError("wrong rows");
        KovBench::keep(rows);
    }
    sqlite3_finalize(find);
}

// Removing one contact with its phone number, link and calls from the filled database (5,000
// contacts, 50,000 calls), through the schema's cascades. Each round works on a fresh copy.
constexpr int Removals = 200;

QString removalCopy()
{
    const QString path = KovBench::tempPath(QStringLiteral("removal.sqlite"));
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    { ContextDatabase db(filledDatabase()); } // checkpointed and closed
    QFile::copy(filledDatabase(), path);
    return path;
}

bool removeContacts(ContextDatabase& db)
{
    bool ok = true;
    for (int i = 0; i < Removals; ++i) {
        Contact contact;
        contact.setId(2 * i + 1);
        contact.setType(EntityType_Contact);
        PhoneNumber number;
        number.setId(2 * i + 2);
        number.setType(EntityType_PhoneNumber);
        ok &= db.remove(contact, &Contact::staticMetaObject) && db.remove(number, &PhoneNumber::staticMetaObject);
    }
    return ok;
}

void removeOurs(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = removalCopy();
        {
            ContextDatabase db(path);
            state.ResumeTiming();
            if (!removeContacts(db))
                state.SkipWithError("remove failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Removals);
}

// The same rows deleted table by table by id, through prepared statements, without cascades, one
// transaction per entity.
struct PlainRemoval
{
    explicit PlainRemoval(const QString& path)
        : sql(path)
    {
        sql.exec("PRAGMA foreign_keys=OFF");
        const char* const statements[] = {
            "DELETE FROM Statistics WHERE Id = ?1",        "DELETE FROM PhoneNumbers WHERE Id = ?1",
            "DELETE FROM Contacts WHERE Id = ?1",          "DELETE FROM Relationships WHERE Id = ?1",
            "DELETE FROM Addresses WHERE Id = ?1",         "DELETE FROM Emails WHERE Id = ?1",
            "DELETE FROM EntitiesRelationships WHERE Id = ?1 OR ChildId = ?1", "DELETE FROM Entities WHERE Id = ?1",
        };
        for (const char* text : statements)
            prepared.push_back(sql.prepare(text));
    }
    ~PlainRemoval()
    {
        for (sqlite3_stmt* statement : prepared)
            sqlite3_finalize(statement);
    }
    PlainRemoval(const PlainRemoval&) = delete;
    PlainRemoval& operator=(const PlainRemoval&) = delete;

    bool run()
    {
        bool ok = true;
        for (int i = 0; i < Removals; ++i) {
            for (qint64 id : {qint64(2 * i + 1), qint64(2 * i + 2)}) {
                // One commit per entity, as one cascading delete commits once.
                sql.exec("BEGIN");
                for (sqlite3_stmt* statement : prepared) {
                    sqlite3_bind_int64(statement, 1, id);
                    ok &= Sqlite::step(statement);
                }
                sql.exec("COMMIT");
            }
        }
        return ok;
    }

    Sqlite sql;
    std::vector<sqlite3_stmt*> prepared;
};

void removeBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = removalCopy();
        {
            PlainRemoval removal(path);
            state.ResumeTiming();
            if (!removal.run())
                state.SkipWithError("remove failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Removals);
}

const bool registered = [] {
    // A job of about a second, each repetition one run: nine of each side shuffled together (see
    // registerLongPair()).
    KovBench::registerLongPair("contextdb_store_5000_contacts_50000_calls", 1.5, storeOursBench,
                               storeBaselineBench, 9);
    // Jobs of a few hundredths of a millisecond, whose time follows the load from one moment to
    // the next: twenty short repetitions of each side, shuffled together.
    KovBench::registerShortPair("contextdb_count_calls_of_one_contact", 1.5, countOurs, countBaseline, 20, 0.1);
    KovBench::registerShortPair("contextdb_find_calls_of_one_contact", 1.5, findOurs, findBaseline, 20, 0.1);
    KovBench::registerPair("contextdb_remove_200_contacts_with_numbers", 1.5, removeOurs, removeBaseline);
    // Bound by the sync of the log at each commit, whose time follows the disk's other work from
    // one moment to the next: many short repetitions of both sides, shuffled together.
    KovBench::registerShortPair("contextdb_commit_batch_of_5_contacts_durable", 1.5, commitBatchOurs,
                                commitBatchBaseline, 15, 0.2);
    // Both rows wait for the disk's sync at every commit: judged by runs of both sides in turns,
    // which meet the same moment of the disk. Each removal works on a fresh copy, made untimed.
    KovBench::timeInTurns(
        "contextdb_remove_200_contacts_with_numbers",
        [] {
            auto db = std::make_shared<std::unique_ptr<ContextDatabase>>();
            return KovBench::Turn{[db] { return removeContacts(**db); },
                                  [db] { *db = std::make_unique<ContextDatabase>(removalCopy()); },
                                  [db] { db->reset(); }};
        },
        [] {
            auto removal = std::make_shared<std::unique_ptr<PlainRemoval>>();
            return KovBench::Turn{[removal] { return (*removal)->run(); },
                                  [removal] { *removal = std::make_unique<PlainRemoval>(removalCopy()); },
                                  [removal] { removal->reset(); }};
        },
        5, 2);
    KovBench::timeInTurns(
        "contextdb_commit_batch_of_5_contacts_durable",
        [] {
            auto db = std::make_shared<ContextDatabase>(freshDatabase(QStringLiteral("batch-ours-turns.sqlite")));
            auto serial = std::make_shared<int>(0);
            return KovBench::Turn{[db, serial] { return commitBatch(*db, *serial); }, {}, {}};
        },
        [] {
            // The writer's statements are finalized before the connection closes.
            struct Plain
            {
                Sqlite sql{freshDatabase(QStringLiteral("batch-baseline-turns.sqlite"))};
                BaselineWriter writer{sql};
                int serial = 0;
            };
            auto plain = std::make_shared<Plain>();
            return KovBench::Turn{[plain] { return commitBatch(plain->sql, plain->writer, plain->serial); }, {}, {}};
        },
        15, 10);
    return true;
}();

} // namespace
