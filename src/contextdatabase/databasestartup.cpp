// Start-up, repair and removal of the database file.
#include "contextdatabase/private/databasestartup_p.h"
#include "contextdatabase/private/databasesalvage_p.h"
#include "contextdatabase/contextdatabase.h"
#include "contextdatabase/private/backends_p.h"
#include "contextdatabase/private/contextconnections_p.h"
#include "contextdatabase/private/contextstatements_p.h"
#include "contextdatabase/private/callfailure_p.h"
#include "contextdatabase/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>

static void initSchemaResource()
{
    Q_INIT_RESOURCE(contextdatabase);
}

namespace {

using Statements = ContextStatements;

// The statements of the schema script, one a line, blank lines left out. The script is UTF-8 and
// read whole: it is the library's own resource, a few kilobytes.
QStringList scriptLines(QFile& file)
{
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const auto blank = [](const QString& line) { return line.trimmed().isEmpty(); };
    lines.erase(std::remove_if(lines.begin(), lines.end(), blank), lines.end());
    return lines;
}

// The tables the schema script creates; a file holding some but not all of them is damaged.
const char* const SchemaTables[] = {
    "EntityTypes", "Entities",     "RelationshipTypes", "Relationships", "PhoneTypes",           "PhoneNumbers",
    "Contacts",    "AddressTypes", "Addresses",         "Emails",        "Statistics", "EntitiesRelationships",
};

// Finds by name and by link, the link table's reverse direction (also used by cascades) and the
// purge of the oldest statistics would otherwise scan whole tables.
const char* const IndexStatements[] = {
    "CREATE INDEX IF NOT EXISTS RelationshipsRelationshipTypeIndex ON Relationships(RelationshipType)",
    "CREATE INDEX IF NOT EXISTS ContactsLastFirstNameIndex ON Contacts(LastName, FirstName)",
    "CREATE INDEX IF NOT EXISTS ContactsFirstNameIndex ON Contacts(FirstName)",
    "CREATE INDEX IF NOT EXISTS PhoneNumbersPhoneNumberIndex ON PhoneNumbers(PhoneNumber)",
    "CREATE INDEX IF NOT EXISTS EntitiesRelationshipsChildIdIndex ON EntitiesRelationships(ChildId)",
    "CREATE INDEX IF NOT EXISTS StatisticsLastAccessIndex ON Statistics(LastAccess)",
};

// The data tables whose keys refer to other tables' ids. Declared without a type, those columns
// cannot be searched through their indexes when a referenced row is deleted (the comparison takes
// the referenced key's integer affinity), so every cascade would read the whole table. Declared
// INT, they hold the same integer values and keep their constraints, and the indexes serve.
const char* const CascadeTables[] = {
    "Relationships", "PhoneNumbers", "Contacts", "Addresses", "Emails", "Statistics", "EntitiesRelationships",
};

// Typed entities and their EntityTypes ids, to give back the Entities rows of a file that lost them.
const struct
{
    const char* table;
    int type;
} TypedTables[] = {{"Addresses", 1}, {"Contacts", 2}, {"Emails", 3}, {"PhoneNumbers", 4}};

// The schema script, split by table: creation statement, seed rows and sqlite_sequence seed.
struct SchemaScript
{
    QStringList lines;
    QHash<QString, QString> create;      // lower-case table name -> CREATE TABLE line
    QHash<QString, QStringList> seeds;   // lower-case table name -> its INSERT lines
    QHash<QString, QString> sequence;    // lower-case table name -> its sqlite_sequence INSERT
    QStringList sequenced;               // the keys of `sequence`, in the script's order
    QHash<QString, QStringList> columns; // lower-case table name -> lower-case column names
};

// The columns of the script's tables as SQLite reads them from its statements, made in a memory
// database of its own and read through a runner, as every statement runs.
QHash<QString, QStringList> declaredColumns(const QHash<QString, QString>& create)
{
    QHash<QString, QStringList> columns;
    const QString name = QStringLiteral("KovContextDatabaseSchema-%1").arg(quintptr(&columns), 0, 16);
    {
        ContextConnection reference;
        reference.database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        reference.database.setDatabaseName(QStringLiteral(":memory:"));
        if (reference.database.open()) {
            reference.runner = Kov::Backends::createStatementRunner(reference.database);
            for (auto it = create.constBegin(); it != create.constEnd(); ++it) {
                QSqlError error;
                QStringList names;
                if (!Statements::runText(reference, it.value(), &error)
                    || !Statements::readTexts(reference, QStringLiteral("PRAGMA table_info(%1)").arg(it.key()), 1, &names, &error)) {
                    qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The schema's table" << it.key() << "cannot be read:" << error.text();
                    continue;
                }
                for (const QString& column : qAsConst(names))
                    columns[it.key()].append(column.toLower());
            }
            reference.runner.reset();
        }
        reference.database.close();
        reference.database = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(name);
    return columns;
}

const SchemaScript& schemaScript()
{
    static const Kov::NeverDestroyed<SchemaScript> script([] {
        SchemaScript result;
        QFile file(QStringLiteral(":/import"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return result;
        const QRegularExpression create(QStringLiteral("^CREATE TABLE (\\w+) "));
        const QRegularExpression seed(QStringLiteral("^INSERT INTO \"(\\w+)\" VALUES\\('?(\\w+)"));
        const QStringList lines = scriptLines(file);
        for (const QString& line : lines) {
            result.lines.append(line);
            QRegularExpressionMatch match = create.match(line);
            if (match.hasMatch()) {
                result.create.insert(match.captured(1).toLower(), line);
                continue;
            }
            match = seed.match(line);
            if (!match.hasMatch())
                continue;
            if (match.captured(1) == QLatin1String("sqlite_sequence")) {
                const QString table = match.captured(2).toLower();
                if (!result.sequence.contains(table))
                    result.sequenced.append(table);
                result.sequence.insert(table, line);
            } else {
                result.seeds[match.captured(1).toLower()].append(line);
            }
        }
        result.columns = declaredColumns(result.create);
        return result;
    }());
    return *script;
}

// Only a regular file (also through a symbolic link), or nothing, at the path is the library's
// to open, move aside, delete or create; a folder, a pipe, a device or a socket belongs to
// someone else.
bool isFileOrMissing(const QString& path)
{
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

// What the path leads to through its links: the file that removal deletes and start-up moves
// aside, with the logs SQLite keeps beside it. The links stay, and lead to the new file.
QString linkedFile(const QString& path)
{
    QFileInfo file(path);
    for (int links = 0; file.isSymLink() && links < 40; ++links)
        file.setFile(file.symLinkTarget());
    return file.absoluteFilePath();
}

} // namespace

DatabaseStartUp::DatabaseStartUp(ContextConnections& connections)
    : connections(connections)
    , path(connections.path)
    , inMemory(connections.inMemory)
{
}

bool DatabaseStartUp::deleteFiles()
{
    if (inMemory)
        return true;
    if (!isFileOrMissing(path))
        return false;
    const QString target = linkedFile(path);
    bool ok = true;
    if (QFile::exists(target))
        ok = QFile::remove(target);
    // A stale log next to a new file would be replayed into it.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = target + QLatin1String(suffix);
        if (QFile::exists(side) && !QFile::remove(side))
            ok = false;
    }
    return ok;
}

bool DatabaseStartUp::moveAside()
{
    if (inMemory || !QFile::exists(path))
        return deleteFiles();
    if (!isFileOrMissing(path))
        return false;
    const QString target = linkedFile(path);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString backup = QStringLiteral("%1.backup-%2").arg(target, stamp);
    for (int n = 2; QFile::exists(backup); ++n)
        backup = QStringLiteral("%1.backup-%2-%3").arg(target, stamp).arg(n);
    movedTo.clear();
    if (!QFile::rename(target, backup)) {
        qCCritical(lcKovContextDatabase) << Q_FUNC_INFO << "Could not move the context database aside:" << path << "->" << backup;
        return false;
    }
    movedTo = backup;
    qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Moved the context database aside:" << path << "->" << backup;
    // Its log belongs to it: left here it would be replayed into the new file.
    bool ok = true;
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        const QString side = target + QLatin1String(suffix);
        if (QFile::exists(side) && !QFile::rename(side, backup + QLatin1String(suffix)) && !QFile::remove(side))
            ok = false;
    }
    return ok;
}

// Why the file at `path` cannot be read as it lies where nothing can be written beside it: a
// rollback journal a killed writer left (its changes are in the file and only a rollback, which
// writes, takes them out) or a write-ahead log without its index (committed rows SQLite can only
// read after writing the index). Empty when the file alone holds the database.
static QString unappliedLog(const QString& path)
{
    const QString target = linkedFile(path);
    QFile journal(target + QLatin1String("-journal"));
    char first = 0;
    // SQLite takes a journal whose first byte is not zero for one that must be rolled back.
    if (journal.open(QIODevice::ReadOnly) && journal.getChar(&first) && first != 0)
        return QStringLiteral("a rollback journal left by an unfinished write (%1) must be rolled back")
            .arg(journal.fileName());
    const QFileInfo wal(target + QLatin1String("-wal"));
    if (wal.exists() && wal.size() > 0)
        return QStringLiteral("a write-ahead log (%1) holds changes not yet in the file").arg(wal.filePath());
    return QString();
}

DatabaseStartUp::ReadOnlyOpen DatabaseStartUp::openReadOnly()
{
    // Write-ahead logging needs to write beside the file even to read; a folder that forbids that
    // is read through a mode that writes nothing, which reads the file alone: only when no log
    // beside it holds changes, or it would serve rows never committed, or miss committed ones.
    const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    for (const char* mode : {"?mode=ro", "?immutable=1"}) {
        if (qstrcmp(mode, "?immutable=1") == 0) {
            const QString log = unappliedLog(path);
            if (!log.isEmpty()) {
                refusal = QStringLiteral("The context database cannot be read here: %1, which needs a folder "
                                         "that can be written; it is left as it is: %2")
                              .arg(log, path);
                qCWarning(lcKovContextDatabase).noquote() << Q_FUNC_INFO << refusal;
                break;
            }
        }
        ContextConnections::Target target = connections.target();
        target.databaseName = uri + QLatin1String(mode);
        target.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY")
                             .arg(ContextConnections::BusyTimeoutMs);
        connections.setTarget(target);
        bool readable = false;
        {
            const ContextConnections::ConnectionPtr connection = connections.open(false);
            QStringList tables;
            readable = connection
                && Statements::readTexts(*connection, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"), 0, &tables,
                                         nullptr);
        } // the probe is finished before its connection may be closed
        if (readable) {
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The context database cannot be written here; opened it for reading only:"
                       << path;
            return ReadOnlyOpened;
        }
        connections.closeAll();
    }
    ContextConnections::Target target = connections.target();
    target.databaseName = path;
    target.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(ContextConnections::BusyTimeoutMs);
    connections.setTarget(target);
    return refusal.isEmpty() ? ReadOnlyFailed : ReadOnlyRefused;
}

bool DatabaseStartUp::openUnwritable()
{
    ContextConnections::Target target;
    switch (openReadOnly()) {
    case ReadOnlyOpened:
        target = connections.target();
        target.readOnly = true;
        target.open = true;
        connections.setTarget(target);
        CallFailure::note(ContextDatabase::ReadOnly,
                          QStringLiteral("The context database cannot be written here; opened it for reading only: ") + path);
        return true;
    case ReadOnlyRefused:
        // Read as it lies, it would not be the database that was committed: closed, and every
        // call fails with the reason.
        target = connections.target();
        target.open = false;
        target.refusal = refusal;
        connections.setTarget(target);
        CallFailure::note(ContextDatabase::NotOpen, refusal);
        return true;
    case ReadOnlyFailed:
        break;
    }
    return false;
}

bool DatabaseStartUp::initialize()
{
    connections.closeAll();
    refusal.clear();
    const bool foreign = !inMemory && !isFileOrMissing(path);
    ContextConnections::Target target = connections.target();
    target.foreignPath = foreign;
    target.removed = false;
    target.refusal.clear();
    target.failure.clear();
    target.outcome = ContextDatabase::StartUpFailed;
    target.rowsRecovered = 0;
    target.movedAside.clear();
    connections.setTarget(target);
    if (foreign) {
        // Not ours to open, move aside or replace: left as it is, and every call fails.
        CallFailure::refuse(Q_FUNC_INFO, ContextDatabase::NotOpen,
                            QStringLiteral("The context database's path is not a file; it is left alone: ") + path);
        return false;
    }
    const bool existed = !inMemory && QFile::exists(path);
    target.readOnly = false;
    connections.setTarget(target);
    connections.aimAtFile();
    if (existed) {
        const QFileInfo file(path);
        // Nothing can be created, completed or configured for writing here.
        if ((!QFileInfo(file.absolutePath()).isWritable() || !file.isWritable()) && openUnwritable())
            return false;
    }

    QSqlError openError;
    ContextConnections::ConnectionPtr connection = connections.open(false, &openError);
    if (!connection || !connection->database.isOpen()) {
        // A file SQLite cannot open now (no free descriptor, a path over its length limit) may
        // hold every row: it stays where it is, for a later start-up, and every call fails.
        const QString why = connections.openFailure(openError);
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to open context database." << path << why
                                        << "- the file is left as it is; calls fail until initialize() succeeds";
        target = connections.target();
        target.failure = QStringLiteral("Failed to open context database. %1: %2").arg(path, why);
        connections.setTarget(target);
        CallFailure::note(ContextDatabase::NotOpen, target.failure, CallFailure::nativeCode(openError));
        return false;
    }
    movedTo.clear();
    bool recreate = false, damaged = false;
    bool needsSchema = !existed;
    bool needsCompletion = false;
    bool checked = false;
    if (!recreate) {
        switch (checkIntegrity(*connection)) {
        case IntegrityOk:
            checked = true;
            break;
        case IntegrityDamaged:
            recreate = true;
            damaged = true;
            break;
        case IntegrityUnknown:
            // Busy or unreadable for now: replacing the file on a guess could throw data away.
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Could not check the context database" << path;
            break;
        }
    }
    if (checked && existed) {
        switch (schemaState(*connection)) {
        case SchemaUnknown:
        case SchemaComplete:
            break;
        case SchemaMissing:
            // An empty file, or one whose first population never committed.
            needsSchema = true;
            break;
        case SchemaPartial:
            needsCompletion = true;
            break;
        case SchemaForeign:
            recreate = true;
            break;
        }
    }

    // The schema the file names; a later release's is used as it is, never upgraded.
    const int version = checked && existed && !recreate && !needsSchema ? schemaVersion(*connection) : 0;
    const bool later = version > SchemaVersion;
    if (recreate) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to open context database. Re-creating the database..." << path << "- the start-up check found it damaged or of another schema";
        connection.reset();
        connections.closeAll();
        // Nothing is destroyed: the damaged or foreign file is kept under a backup name.
        moveAside();
        connection = connections.open(false);
        needsSchema = true;
    }
    target = connections.target();
    target.open = connection && connection->database.isOpen();
    connections.setTarget(target);
    const QString reopen = QStringLiteral("The context database could not be opened again after it was moved aside: ");
    if (!target.open) {
        CallFailure::note(ContextDatabase::NotOpen, reopen + path);
        return false;
    }
    const bool built = needsSchema ? populate(*connection) : !needsCompletion || completeSchema(*connection);
    if (!built) {
        const QString text = QStringLiteral("The context database's schema could not be created whole: ");
        CallFailure::note(ContextDatabase::StatementError, text + path);
    }

    // What a file moved aside still holds is copied into the new one before anything else runs on it.
    const qint64 kept = recreate && built && !movedTo.isEmpty() ? salvage(*connection, movedTo) : 0;

    ContextConnections::setForeignKeyConstraintOn(*connection, true);
    const bool configured = ContextConnections::configure(*connection);
    enableWriteAheadLog(*connection);
    const bool repaired = later || upgrade(*connection, version);
    noteOutcome(recreate, damaged, kept, existed && !needsSchema);
    return configured && built && repaired && !recreate;
}

qint64 DatabaseStartUp::salvage(ContextConnection& connection, const QString& damaged)
{
    QStringList tables;
    QList<QPair<QString, int>> typed;
    for (const char* table : SchemaTables)
        tables.append(QLatin1String(table));
    for (const auto& entry : TypedTables) typed.append({QLatin1String(entry.table), entry.type});
    return DatabaseSalvage::copy(connection, damaged, tables, schemaScript().columns, typed);
}

DatabaseStartUp::Integrity DatabaseStartUp::checkIntegrity(ContextConnection& connection)
{
    QStringList rows;
    QSqlError error;
    if (!Statements::readTexts(connection, QStringLiteral("PRAGMA quick_check"), 0, &rows, &error)) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The start-up check could not run:" << error.text();
        const int code = Statements::primaryErrorCode(error);
        return (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) ? IntegrityDamaged : IntegrityUnknown;
    }
    if (rows != QStringList{QStringLiteral("ok")}) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The start-up check found:" << rows;
        return IntegrityDamaged;
    }
    return IntegrityOk;
}

DatabaseStartUp::SchemaState DatabaseStartUp::schemaState(ContextConnection& connection)
{
    QStringList tables;
    QSqlError error;
    if (!Statements::readTexts(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"), 0,
                               &tables, &error)) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The tables could not be read:" << error.text();
        return SchemaUnknown;
    }
    QSet<QString> present;
    for (const QString& table : qAsConst(tables))
        present.insert(table.toLower());
    const SchemaScript& script = schemaScript();
    int found = 0;
    for (const char* table : SchemaTables) {
        const QString name = QString::fromLatin1(table).toLower();
        if (!present.contains(name))
            continue;
        ++found;
        // A table of our name with other columns belongs to something else.
        QStringList columns;
        if (!Statements::readTexts(connection, QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)), 1,
                                   &columns, &error)) {
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The columns of" << table << "could not be read:" << error.text();
            return SchemaUnknown;
        }
        // Columns a later release added are used as they are; one of ours missing makes the table
        // another program's.
        QSet<QString> have;
        for (const QString& column : qAsConst(columns))
            have.insert(column.toLower());
        for (const QString& column : script.columns.value(name)) {
            if (!have.contains(column))
                return SchemaForeign;
        }
    }
    if (found == int(sizeof(SchemaTables) / sizeof(SchemaTables[0])))
        return SchemaComplete;
    return found == 0 ? SchemaMissing : SchemaPartial;
}

bool DatabaseStartUp::completeSchema(ContextConnection& connection)
{
    const SchemaScript& script = schemaScript();
    QStringList tables;
    QSqlError error;
    if (!Statements::readTexts(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"), 0,
                               &tables, &error)) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to populate the database:" << error.text();
        return false;
    }
    QSet<QString> present;
    for (const QString& table : qAsConst(tables))
        present.insert(table.toLower());
    bool ok = true;
    auto exec = [&](const QString& statement) {
        QSqlError failure;
        if (Statements::runText(connection, statement, &failure))
            return true;
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to populate the database:" << failure.text();
        ok = false;
        return false;
    };
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    QStringList created;
    for (const char* table : SchemaTables) {
        const QString name = QString::fromLatin1(table).toLower();
        if (present.contains(name))
            continue;
        exec(script.create.value(name));
        for (const QString& seed : script.seeds.value(name))
            exec(seed);
        created.append(QLatin1String(table));
    }
    // Sequence seeds only where the file has none; the rows kept decide the rest.
    // In the script's order, as a new file has them, not in the hash's.
    for (const QString& sequencedTable : script.sequenced) {
        const QString table = [&] {
            for (const char* t : SchemaTables) {
                if (QString::fromLatin1(t).toLower() == sequencedTable)
                    return QString::fromLatin1(t);
            }
            return QString();
        }();
        QStringList seeded;
        if (!Statements::readTexts(connection, QStringLiteral("SELECT COUNT(*) FROM sqlite_sequence WHERE name=:name"), 0,
                                   &seeded, &error, {{QStringLiteral(":name"), table}})) {
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to populate the database:" << error.text();
            ok = false;
        } else if (seeded.value(0).toInt() == 0) {
            exec(script.sequence.value(sequencedTable));
        }
    }
    // A lost Entities table is rebuilt from the typed rows that still refer to it.
    if (!present.contains(QStringLiteral("entities"))) {
        for (const auto& typed : TypedTables) {
            if (present.contains(QString::fromLatin1(typed.table).toLower()))
                exec(QStringLiteral("INSERT OR IGNORE INTO Entities (Id, Type) SELECT Id, %1 FROM %2")
                         .arg(typed.type)
                         .arg(QLatin1String(typed.table)));
        }
    }
    // A schema that could not be completed whole is not kept in part.
    if (ok && exec(QStringLiteral("COMMIT"))) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Completed the context database's schema, rows kept; created:" << created;
        return true;
    }
    exec(QStringLiteral("ROLLBACK"));
    return false;
}

bool DatabaseStartUp::typeCascadeKeys(ContextConnection& connection)
{
    static const Kov::NeverDestroyed<QRegularExpression> untyped(
        QStringLiteral("([(,]\\s*)(Id|ChildId|RelationshipType|PhoneType|AddressType) NOT NULL REFERENCES"));
    QList<QPair<QString, QString>> rebuilds;
    for (const char* table : CascadeTables) {
        QStringList declared;
        QSqlError error;
        if (!Statements::readTexts(connection,
                                   QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=:name COLLATE NOCASE"),
                                   0, &declared, &error, {{QStringLiteral(":name"), QString::fromLatin1(table)}})) {
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The declaration of" << table << "could not be read:" << error.text();
            return false;
        }
        if (declared.isEmpty())
            continue;
        QString statement = declared.first();
        if (!statement.contains(*untyped))
            continue;
        statement.replace(*untyped, QStringLiteral("\\1\\2 INT NOT NULL REFERENCES"));
        rebuilds.append({QLatin1String(table), statement});
    }
    if (rebuilds.isEmpty())
        return true;

    auto exec = [&](const QString& statement) {
        QSqlError error;
        if (Statements::runText(connection, statement, &error))
            return true;
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << statement << error.text();
        return false;
    };
    // The references stay as they are while the tables are copied.
    ContextConnections::setForeignKeyConstraintOn(connection, false);
    bool ok = exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (const auto& rebuild : qAsConst(rebuilds)) {
        if (!ok)
            break;
        const QString table = rebuild.first;
        const QString copy = table + QLatin1String("KovRebuild");
        QString statement = rebuild.second;
        statement.replace(QRegularExpression(QStringLiteral("^CREATE TABLE \"?%1\"? ").arg(table),
                                             QRegularExpression::CaseInsensitiveOption),
                          QStringLiteral("CREATE TABLE %1 ").arg(copy));
        ok = exec(statement) && exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(copy, table))
            && exec(QStringLiteral("DROP TABLE %1").arg(table))
            && exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(copy, table));
    }
    if (ok)
        ok = exec(QStringLiteral("COMMIT"));
    if (!ok)
        exec(QStringLiteral("ROLLBACK"));
    ContextConnections::setForeignKeyConstraintOn(connection, true);
    return ok;
}

bool DatabaseStartUp::populate(ContextConnection& connection)
{
    initSchemaResource();
    QFile file(QStringLiteral(":/import"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to open context database configuration file.";
        return false;
    }
    if (!connection.database.isOpen()) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Database not opened";
        return false;
    }
    // A failed line is reported, and the next one runs all the same.
    bool ok = true;
    const QStringList lines = scriptLines(file);
    for (const QString& line : lines) {
        QSqlError error;
        if (!Statements::runText(connection, line, &error)) {
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to populate the database:" << error.text();
            ok = false;
        }
    }
    // A transaction the script left open after a failed line would swallow the later writes.
    connection.rollbackOpen();
    // The resource stays registered: it was registered when the library was loaded.
    return ok;
}

void DatabaseStartUp::enableWriteAheadLog(ContextConnection& connection)
{
    if (inMemory)
        return;
    // Lets one thread read while another writes; the mode is kept in the file.
    QStringList mode;
    QSqlError error;
    if (!Statements::readTexts(connection, QStringLiteral("PRAGMA journal_mode=WAL"), 0, &mode, &error))
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The write-ahead log could not be enabled:" << error.text();
    else if (mode.value(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The write-ahead log could not be enabled; the journal mode stays"
                                        << mode.value(0) << "and readers wait for writers:" << path;
}

bool DatabaseStartUp::createIndexes(ContextConnection& connection)
{
    bool ok = true;
    for (const char* statement : IndexStatements) {
        QSqlError error;
        if (!Statements::runText(connection, QLatin1String(statement), &error)) {
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << error.text();
            ok = false;
        }
    }
    return ok;
}
