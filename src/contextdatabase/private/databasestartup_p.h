#pragma once

#include <QString>

class ContextConnections;
struct ContextConnection;

// Start-up and repair of the database file: opens it (for reading only where it cannot be
// written), checks it, moves a damaged or foreign file aside, creates or completes the schema and
// configures it; and deletes the file for a removal. Runs under the file's lifecycle lock.
class DatabaseStartUp
{
public:
    explicit DatabaseStartUp(ContextConnections& connections);

    // What the database's own start-up does (constructors, and initialize() through any object):
    // closes this object's connections and opens the file anew. True when configured.
    bool initialize();
    // Deletes the file and the logs beside it; false when it could not.
    bool deleteFiles();

private:
    enum Integrity { IntegrityOk, IntegrityDamaged, IntegrityUnknown };
    enum SchemaState { SchemaComplete, SchemaMissing, SchemaPartial, SchemaForeign, SchemaUnknown };
    enum ReadOnlyOpen { ReadOnlyOpened, ReadOnlyFailed, ReadOnlyRefused };

    // Only for a file the start-up check found damaged, or of another schema.
    bool moveAside();
    // Refused (with `refusal` set) when the file cannot be read as it lies.
    ReadOnlyOpen openReadOnly();
    // Opens an existing file that cannot be written for reading, or refuses it; false when
    // neither (the ordinary open is tried).
    bool openUnwritable();
    // Every statement of the start-up runs on the connection's runner, as every other statement does.
    Integrity checkIntegrity(ContextConnection& connection);
    SchemaState schemaState(ContextConnection& connection);
    // Each is false, after its warnings, when a statement of it failed.
    bool populate(ContextConnection& connection);
    bool completeSchema(ContextConnection& connection);
    bool typeCascadeKeys(ContextConnection& connection);
    void enableWriteAheadLog(ContextConnection& connection);
    // Copies the rows SQLite can still read of the file moved aside at `damaged` into the new
    // schema on `connection`, dropping those whose references were lost; the data rows kept.
    qint64 salvage(ContextConnection& connection, const QString& damaged);
    // The schema's version the file names (0 when it names none).
    static int schemaVersion(ContextConnection& connection);
    // Brings a file of `version` up to this release's schema; false, noted, when a step failed.
    bool upgrade(ContextConnection& connection, int version);
    // Keeps what the start-up did for the host to ask, and says so when it lost rows.
    void noteOutcome(bool recreate, bool damaged, qint64 kept, bool opened);
    bool createIndexes(ContextConnection& connection);

    ContextConnections& connections;
    const QString& path;
    const bool inMemory;
    QString refusal; // why the last start-up left the file closed, read as it lies it would be wrong
    QString movedTo; // where the last start-up moved the file aside, if it did

    // The schema this release writes, named in the file's user_version. 0: the schema script of
    // 1.0.0 and 2.0.0, with or without typed cascade keys and indexes. A later number is a later
    // release's schema, which only adds columns, tables and indexes: used as it is.
    static constexpr int SchemaVersion = 1;
};
