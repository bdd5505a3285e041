// What the context database's suites share: a file's reader of its own, entities, and helpers
// for threads and descriptors.
#pragma once

#include "contextdatabase/contact.h"
#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/relationship.h"
#include "contextdatabase/sqlquerybuilder.h"
#include "contextdatabase/statistic.h"
#include "contextdatabase/private/contextdatabase_p.h"
#include "contextdatabase/private/backends_p.h"
#include "contextdatabase/private/contextstatements_p.h"
#include "contextdatabase/private/statementrunner_sqlite_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include <QtTest>

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using Rows = QList<QMap<QString, QVariant>>;

inline constexpr const char* RecreateMessage = "Failed to open context database. Re-creating the database...";

// Whether the process's statements run through SQLite itself (decided once per process), which
// tells the extended result codes where Qt's SQL layer may give the primary ones only.
inline bool runsOnSqlite()
{
    static const bool direct = [] {
        bool sqlite = false;
        {
            QSqlDatabase own = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("runs-on-sqlite"));
            own.setDatabaseName(QStringLiteral(":memory:"));
            sqlite = own.open() && Kov::Backends::createStatementRunner(own)->name() == QLatin1String("SQLite");
            own.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("runs-on-sqlite"));
        return sqlite;
    }();
    return direct;
}

// Reads a file with a connection of its own, as another program would.
class Inspector
{
public:
    explicit Inspector(const QString& path)
        : m_name(QStringLiteral("inspector-%1").arg(++s_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~Inspector()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QVariant value(const QString& sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (!query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }
    // The first value of a statement with one value bound, as Qt's driver binds it.
    QVariant value(const QString& sql, const QVariant& bound) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.prepare(sql);
        query.addBindValue(bound);
        if (!query.exec() || !query.next())
            return QVariant();
        return query.value(0);
    }
    QStringList column(const QString& sql, int index = 0) const
    {
        QStringList values;
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (query.exec(sql)) {
            while (query.next())
                values.append(query.value(index).toString());
        }
        return values;
    }
    bool exec(const QString& sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        return query.exec(sql);
    }

private:
    static inline int s_serial = 0;
    QString m_name;
};

inline PhoneNumber phone(const QString& number, int type = 4, const QString& addresses = "a1b2c3d4e5f6")
{
    PhoneNumber entity(number);
    entity.setPhoneType(type);
    entity.setSourceDevicesBluetoothAddresses(addresses);
    return entity;
}

inline Contact contact(const QString& first, const QString& last, const QString& addresses = "a1b2c3d4e5f6")
{
    Contact entity;
    entity.setFirstName(first);
    entity.setLastName(last);
    entity.setSourceDevicesBluetoothAddresses(addresses);
    return entity;
}

inline bool link(ContextDatabase& db, qint64 parent, qint64 child)
{
    EntityRelationship relation;
    relation.setId(parent);
    relation.setChildId(child);
    return db.insert(relation, &EntityRelationship::staticMetaObject);
}

inline bool addCall(ContextDatabase& db, qint64 numberId, const QDateTime& when)
{
    Statistic statistic;
    statistic.setId(numberId);
    statistic.setLastAccess(when);
    return db.insert(statistic, &Statistic::staticMetaObject);
}

inline QByteArray validDatabaseWithData(const QString& path)
{
    {
        ContextDatabase db(path);
        Contact c = contact("Ann", "Berg");
        db.insert(c, &Contact::staticMetaObject);
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// SQLite's open of a file while the process has no free descriptor.
inline int openWithoutDescriptor(const char*, int, ...)
{
    errno = EMFILE;
    return -1;
}

inline void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Keeps every core busy with spinning threads while it lives, as a loaded machine would.
class CpuHogs
{
public:
    CpuHogs()
    {
        for (int i = 0; i < std::max(2, QThread::idealThreadCount()); ++i) {
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~CpuHogs()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Tests of the writers' order let a writer wait for its turn as long as a loaded machine may need
// to hand turns on; a writer that waits for a turn that never comes is still refused, only later.
inline void waitForTurnsPatiently(ContextDatabase& db)
{
    ContextDatabasePrivate::get(&db)->turnTimeoutMs = 60000;
}

// An application object of the test's own, for a test of what happens as it goes.
inline std::unique_ptr<QCoreApplication> ownApplication()
{
    static int argc = 1;
    static char name[] = "tst_contextdatabase";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

// Rows of one column "where": a database file, and a memory database.
inline void fileAndMemoryRows()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("file") << "file";
    QTest::newRow("memory") << "memory";
}

inline int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

// Runs `job` on a thread that Qt did not start and waits until that thread has ended.
inline void runOnPlainThread(const QString& kind, const std::function<void()>& job)
{
    if (kind == QLatin1String("std::thread")) {
        std::thread(job).join();
        return;
    }
    pthread_t thread;
    auto* argument = new std::function<void()>(job);
    QCOMPARE(pthread_create(
                 &thread, nullptr,
                 [](void* data) -> void* {
                     std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
                     (*f)();
                     return nullptr;
                 },
                 argument),
             0);
    QCOMPARE(pthread_join(thread, nullptr), 0);
}
