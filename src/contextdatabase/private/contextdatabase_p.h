#pragma once

#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/private/contextconnections_p.h"
#include "contextdatabase/private/databasestartup_p.h"
#include "contextdatabase/private/entityfinder_p.h"
#include "contextdatabase/private/entitywriter_p.h"
#include "contextdatabase/private/writerturn_p.h"

#include <QHash>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>
#include <QVector>

#include <memory>

// The work behind ContextDatabase, one job to each part: the per-thread connections, the writer
// turn with every call's gate, the start-up and repair of the file, and the writes and finds.
// This object ties them together and acts for every object on the same file.
class ContextDatabasePrivate
{
public:
    ContextDatabasePrivate(ContextDatabase* q, const QString& path);
    ~ContextDatabasePrivate();

    // Start-up and removal through this object, for every object on its file.
    bool initializeFile();
    void remove();
    // Closes every thread's connection, after the calls in progress; later calls fail until
    // the next initialize().
    void close();
    // Ends a close's wait for its turn at once: the object is being destroyed (by a thread that
    // may hold that turn), and its destructor closes instead. Any thread.
    void interruptClose();

    // What every object on one file in the process shares: a file has one owner in the process,
    // so start-up and removal through any of its objects act for all of them. Any thread.
    struct SharedFile
    {
        // The file's, or the memory database's, name for the process (see WriterQueue::of()).
        QString identity;
        // Serialises start-up and removal (exclusive) against every other call (shared) on the file.
        QReadWriteLock lifecycle;
        QMutex mutex;
        QVector<ContextDatabasePrivate*> objects; // started up and not yet being destroyed

        // The file that `identity` names, shared by every object on it in the process.
        static std::shared_ptr<SharedFile> of(const QString& identity);
    };

    // Ends a public call of the calling thread: its last error becomes what the call noted
    // (`fallback` when it noted nothing) if it failed, and none if it succeeded.
    void report(bool failed, const char* fallback);
    // What report() kept for the calling thread.
    QString lastError();

    // The private object behind a public one: how back ends and tests reach it.
    static ContextDatabasePrivate* get(const ContextDatabase* object) { return object->d.get(); }

    ContextDatabase* const q;
    const QString path;
    const std::shared_ptr<SharedFile> shared;
    ContextConnections connections;
    WriterTurn writerTurn;
    DatabaseStartUp startUp;
    EntityWriter writer;
    EntityFinder finder;

private:
    // This object's number for the last errors that each thread keeps of it (ThreadState).
    const quint64 errorOwner;
    // The other objects on the file; none comes or goes while the caller holds the lifecycle lock.
    QVector<ContextDatabasePrivate*> siblings();
    // Takes over the state that a start-up through `other`, on the same file, left.
    void adoptStartUp(ContextDatabasePrivate& other);
};
