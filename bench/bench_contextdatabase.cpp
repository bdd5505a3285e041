// Context database: storing an address book with call statistics, and counting one contact's
// calls, against the same work through SQLite's C API with prepared statements.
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

bool storeOurs(ContextDatabase& db)
{
    bool ok = true;
    db.transaction();
    for (int i = 0; i < Contacts; ++i) {
        Contact contact;
        contact.setFirstName(firstName(i));
        contact.setLastName(lastName(i));
        contact.setSourceDevicesBluetoothAddresses(Addresses);
        PhoneNumber phone(number(i));
        phone.setPhoneType(4);
        phone.setSourceDevicesBluetoothAddresses(Addresses);
        ok &= db.insert(contact, &Contact::staticMetaObject);
        ok &= db.insert(phone, &PhoneNumber::staticMetaObject);
        EntityRelationship link;
        link.setId(contact.id());
        link.setChildId(phone.id());
        ok &= db.insert(link, &EntityRelationship::staticMetaObject);
        for (int c = 0; c < CallsPerNumber; ++c) {
            Statistic call;
            call.setId(phone.id());
            call.setLastAccess(FirstCall.addSecs(60 * (i * CallsPerNumber + c)));
            ok &= db.insert(call, &Statistic::staticMetaObject);
        }
    }
    return db.commit() && ok;
}

struct Sqlite
{
    explicit Sqlite(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // The connection settings the database object uses.
        exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=0; PRAGMA defer_foreign_keys=true;"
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

bool storeBaseline(Sqlite& sql)
{
    bool ok = sql.exec("BEGIN");
    sqlite3_stmt* entity = sql.prepare("INSERT INTO Entities (Type) VALUES (?)");
    sqlite3_stmt* contact = sql.prepare(
        "INSERT INTO Contacts (Id, SourceDevicesBluetoothAddresses, FirstName, LastName) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* phone = sql.prepare(
        "INSERT INTO PhoneNumbers (Id, SourceDevicesBluetoothAddresses, PhoneNumber, PhoneType) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* link = sql.prepare("INSERT INTO EntitiesRelationships (Id, ChildId) VALUES (?, ?)");
    sqlite3_stmt* call = sql.prepare("INSERT INTO Statistics (Id, Rejected, LastAccess) VALUES (?, ?, ?)");
    for (int i = 0; i < Contacts; ++i) {
        sqlite3_bind_int(entity, 1, 2);
        ok &= Sqlite::step(entity);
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

        for (int c = 0; c < CallsPerNumber; ++c) {
            sqlite3_bind_int64(call, 1, phoneId);
            sqlite3_bind_int(call, 2, 0);
            Sqlite::text(call, 3, FirstCall.addSecs(60 * (i * CallsPerNumber + c))
                                      .toString(Qt::ISODateWithMs));
            ok &= Sqlite::step(call);
        }
    }
    for (sqlite3_stmt* statement : {entity, contact, phone, link, call})
        sqlite3_finalize(statement);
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
        const int count = db.find(calls, &Statistic::staticMetaObject, false).size();
        if (count != CallsPerNumber)
            state.SkipWithError("wrong count");
    }
}

void countBaseline(benchmark::State& state)
{
    Sqlite sql(filledDatabase());
    sqlite3_stmt* count = sql.prepare("SELECT COUNT(*) FROM Statistics WHERE Id = ?");
    for (auto _ : state) {
        sqlite3_bind_int64(count, 1, CountedNumber);
        if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int(count, 0) != CallsPerNumber)
            state.SkipWithError("wrong count");
        sqlite3_reset(count);
    }
    sqlite3_finalize(count);
}

const bool registered = [] {
    KovBench::registerPair("contextdb_store_5000_contacts_50000_calls", 3.0, storeOursBench,
                           storeBaselineBench);
    KovBench::registerPair("contextdb_count_calls_of_one_contact", 2.0, countOurs, countBaseline);
    return true;
}();

} // namespace
