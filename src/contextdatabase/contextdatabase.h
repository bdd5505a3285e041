#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"
#include "contextdatabase/relationship.h"
#include "contextdatabase/statistic.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

class ContextDatabasePrivate;
class Entity;
struct QMetaObject;

// The SQLite context database of contacts, phone numbers, relationships and call statistics.
//
// One object per process. Every thread that uses it gets its own connection to the same file
// (write-ahead log, busy timeout), so the context manager's worker can read while the host's
// thread writes. A transaction belongs to the thread that began it and holds the write lock from
// its start; commit() reports false, and keeps nothing of the batch, when writes of the batch
// failed for a lock. The process's writers of one file (through any object) take turns in the
// order they came, a single write for itself and a batch from transaction() to commit(), so that
// none is refused for a sibling thread's writes; a write whose turn stays with one other writer
// for the whole busy timeout is refused as a lock held that long would refuse it. The writes of a thread's own open batch need no further turn.
// A thread's connection is closed when the thread ends, whatever started it, and a batch it left
// open is rolled back. A file in a folder that cannot be written is opened for reading only. initialize() and remove()
// must not run while another thread is inside a call; they wait for running calls to end.
class KOVCONTEXTDATABASE_EXPORT ContextDatabase
{
public:
    // Opens defaultPath(), creating or re-creating it from the embedded schema when needed, and
    // deletes the file of the first database version.
    ContextDatabase();
    // Opens the given file instead; ":memory:" names an in-memory database that all threads of
    // this object share.
    explicit ContextDatabase(const QString& path);
    ~ContextDatabase();

    static QString defaultPath();
    QString path() const;

    // Runs the start-up sequence again (open, check, populate, configure).
    bool initialize();

    // Begins a transaction on the calling thread's connection.
    void transaction();
    bool commit();

    // The calling thread's reads between beginRead() and endRead() see one state of the database
    // and share one read lock, instead of taking and dropping it per call; pairs may nest. Meant
    // for a few reads in a row: another thread's writes still go ahead (in an in-memory database,
    // which has no write-ahead log, they wait for endRead()). Not around writes or transaction();
    // inside an open transaction they change nothing.
    void beginRead();
    void endRead();

    // Stores the entity level by level, each entity all or nothing. A new typed entity (type not
    // 0, id 0) first gets its Entities row and with it its id.
    bool insert(Entity& entity, const QMetaObject* meta);
    bool replace(Entity& entity, const QMetaObject* meta);
    // Updates the row of the given class level by id.
    bool update(Entity& entity, const QMetaObject* meta);
    // A typed entity is deleted with everything that refers to it; a data-only entity by values.
    bool remove(const Entity& entity, const QMetaObject* meta);
    // Rows of the wanted class that match the example's set values (same table) or that are
    // linked to the example; keys are the lower-case column names.
    QList<QMap<QString, QVariant>> find(const Entity& example, const QMetaObject* wanted,
                                        bool emptyStringsCount);

    // The number of rows find() gives for the same arguments, counted by the database; -1 when
    // the statement cannot run (no table, closed database).
    int count(const Entity& example, const QMetaObject* wanted, bool emptyStringsCount);

    // Table and column names must be those of the entity classes (any case); others are refused.
    int count(const QString& table);
    bool removeAll(const QString& table);
    // Deletes the rows holding the n smallest values of the column (ties go together).
    bool removeFirst(const QString& table, const QString& column, int n);

    // Closes every connection and deletes the database file; initialize() opens it again.
    void remove();

    template <class T>
    int count();
    // count(example, &T::staticMetaObject, emptyStringsCount)
    template <class T>
    int count(const Entity& example, bool emptyStringsCount = false)
    {
        return count(example, &T::staticMetaObject, emptyStringsCount);
    }
    template <class T>
    bool removeAll();
    template <class T>
    bool removeFirst(int n);

private:
    Q_DISABLE_COPY(ContextDatabase)
    friend class ContextDatabasePrivate;
    std::unique_ptr<ContextDatabasePrivate> const d;
};

template <>
inline int ContextDatabase::count<Statistic>()
{
    return count(QStringLiteral("statistics"));
}

template <>
inline bool ContextDatabase::removeAll<Relationship>()
{
    return removeAll(QStringLiteral("relationships"));
}

template <>
inline bool ContextDatabase::removeFirst<Statistic>(int n)
{
    return removeFirst(QStringLiteral("statistics"), QStringLiteral("lastAccess"), n);
}
