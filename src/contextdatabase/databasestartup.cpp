// Start-up, repair and removal of the database file.
#include "contextdatabase/private/databasestartup_p.h"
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
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>

static void initSchemaResource()
{
    Q_INIT_RESOURCE(contextdatabase);
}

namespace {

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
        // The columns as SQLite reads them from the statements.
        sqlite3* reference = nullptr;
        if (sqlite3_open_v2(":memory:", &reference, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
            for (auto it = result.create.constBegin(); it != result.create.constEnd(); ++it) {
                sqlite3_exec(reference, it.value().toUtf8().constData(), nullptr, nullptr, nullptr);
                sqlite3_stmt* info = nullptr;
                const QByteArray pragma = "PRAGMA table_info(" + it.key().toUtf8() + ")";
                if (sqlite3_prepare_v2(reference, pragma.constData(), -1, &info, nullptr) == SQLITE_OK) {
                    while (sqlite3_step(info) == SQLITE_ROW)
                        result.columns[it.key()].append(
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1))).toLower());
                }
                sqlite3_finalize(info);
            }
        }
        sqlite3_close(reference);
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
    if (!QFile::rename(target, backup)) {
        qCCritical(lcKovContextDatabase) << Q_FUNC_INFO << "Could not move the context database aside:" << path << "->" << backup;
        return false;
    }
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
            if (connection) {
                QSqlQuery probe(connection->database);
                readable = probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) && probe.next();
            }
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
        CallFailure::note(QStringLiteral("The context database cannot be written here; opened it for reading only: ") + path);
        return true;
    case ReadOnlyRefused:
        // Read as it lies, it would not be the database that was committed: closed, and every
        // call fails with the reason.
        target = connections.target();
        target.open = false;
        target.refusal = refusal;
        connections.setTarget(target);
        CallFailure::note(refusal);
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
    connections.setTarget(target);
    if (foreign) {
        // Not ours to open, move aside or replace: left as it is, and every call fails.
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "The context database's path is not a file; it is left alone:" << path;
        CallFailure::note(QStringLiteral("The context database's path is not a file; it is left alone: ") + path);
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
    QSqlDatabase db = connection ? connection->database : QSqlDatabase();
    if (!db.isOpen()) {
        // A file SQLite cannot open now (no free descriptor, a path over its length limit) may
        // hold every row: it stays where it is, for a later start-up, and every call fails.
        const QString why = connections.openFailure(openError);
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to open context database." << path << why
                                        << "- the file is left as it is; calls fail until initialize() succeeds";
        target = connections.target();
        target.failure = QStringLiteral("Failed to open context database. %1: %2").arg(path, why);
        connections.setTarget(target);
        CallFailure::note(target.failure);
        return false;
    }
    bool recreate = false;
    bool needsSchema = !existed;
    bool needsCompletion = false;
    bool checked = false;
    if (!recreate) {
        switch (checkIntegrity(db)) {
        case IntegrityOk:
            checked = true;
            break;
        case IntegrityDamaged:
            recreate = true;
            break;
        case IntegrityUnknown:
            // Busy or unreadable for now: replacing the file on a guess could throw data away.
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Could not check the context database" << path;
            break;
        }
    }
    if (checked && existed) {
        switch (schemaState(db)) {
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

    if (recreate) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to open context database. Re-creating the database..."
                                        << path << "- the start-up check found it damaged or of another schema";
        db = QSqlDatabase();
        connection.reset();
        connections.closeAll();
        // Nothing is destroyed: the damaged or foreign file is kept under a backup name.
        moveAside();
        connection = connections.open(false);
        db = connection ? connection->database : QSqlDatabase();
        needsSchema = true;
    }
    target = connections.target();
    target.open = db.isOpen();
    connections.setTarget(target);
    if (needsSchema)
        populate(db);
    else if (needsCompletion)
        completeSchema(db);

    ContextConnections::setForeignKeyConstraintOn(db, true);
    const bool configured = ContextConnections::configure(db);
    if (db.isOpen()) {
        enableWriteAheadLog(db);
        typeCascadeKeys(db);
        createIndexes(db);
    }
    return configured;
}

DatabaseStartUp::Integrity DatabaseStartUp::checkIntegrity(QSqlDatabase& db)
{
    if (!db.isOpen())
        return IntegrityDamaged;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
        const int code = ContextStatements::primaryErrorCode(query.lastError());
        return (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) ? IntegrityDamaged : IntegrityUnknown;
    }
    QStringList rows;
    while (query.next())
        rows.append(query.value(0).toString());
    if (query.lastError().isValid()) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
        return IntegrityDamaged;
    }
    if (rows != QStringList{QStringLiteral("ok")}) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << rows;
        return IntegrityDamaged;
    }
    return IntegrityOk;
}

DatabaseStartUp::SchemaState DatabaseStartUp::schemaState(QSqlDatabase& db)
{
    QSet<QString> present;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"))) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
        return SchemaUnknown;
    }
    while (query.next())
        present.insert(query.value(0).toString().toLower());
    const SchemaScript& script = schemaScript();
    int found = 0;
    for (const char* table : SchemaTables) {
        const QString name = QString::fromLatin1(table).toLower();
        if (!present.contains(name))
            continue;
        ++found;
        // A table of our name with other columns belongs to something else.
        QStringList columns;
        QSqlQuery info(db);
        if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table))))
            return SchemaUnknown;
        while (info.next())
            columns.append(info.value(1).toString().toLower());
        if (columns != script.columns.value(name))
            return SchemaForeign;
    }
    if (found == int(sizeof(SchemaTables) / sizeof(SchemaTables[0])))
        return SchemaComplete;
    return found == 0 ? SchemaMissing : SchemaPartial;
}

void DatabaseStartUp::completeSchema(QSqlDatabase& db)
{
    const SchemaScript& script = schemaScript();
    QSet<QString> present;
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
            return;
        while (query.next())
            present.insert(query.value(0).toString().toLower());
    }
    auto exec = [&](const QString& statement) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to populate the database:" << query.lastError().text();
            return false;
        }
        return true;
    };
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return;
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
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_sequence WHERE name=:name"));
        const QString table = [&] {
            for (const char* t : SchemaTables) {
                if (QString::fromLatin1(t).toLower() == sequencedTable)
                    return QString::fromLatin1(t);
            }
            return QString();
        }();
        query.bindValue(QStringLiteral(":name"), table);
        if (query.exec() && query.next() && query.value(0).toInt() == 0)
            exec(script.sequence.value(sequencedTable));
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
    if (exec(QStringLiteral("COMMIT")))
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Completed the context database's schema, rows kept; created:" << created;
    else
        exec(QStringLiteral("ROLLBACK"));
}

void DatabaseStartUp::typeCascadeKeys(QSqlDatabase& db)
{
    static const Kov::NeverDestroyed<QRegularExpression> untyped(
        QStringLiteral("([(,]\\s*)(Id|ChildId|RelationshipType|PhoneType|AddressType) NOT NULL REFERENCES"));
    QList<QPair<QString, QString>> rebuilds;
    for (const char* table : CascadeTables) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=:name COLLATE NOCASE"));
        query.bindValue(QStringLiteral(":name"), QLatin1String(table));
        if (!query.exec() || !query.next())
            continue;
        QString statement = query.value(0).toString();
        if (!statement.contains(*untyped))
            continue;
        statement.replace(*untyped, QStringLiteral("\\1\\2 INT NOT NULL REFERENCES"));
        rebuilds.append({QLatin1String(table), statement});
    }
    if (rebuilds.isEmpty())
        return;

    auto exec = [&](const QString& statement) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << statement << query.lastError().text();
            return false;
        }
        return true;
    };
    // The references stay as they are while the tables are copied.
    ContextConnections::setForeignKeyConstraintOn(db, false);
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
    ContextConnections::setForeignKeyConstraintOn(db, true);
}

void DatabaseStartUp::populate(QSqlDatabase& db)
{
    initSchemaResource();
    QFile file(QStringLiteral(":/import"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to open context database configuration file.";
        return;
    }
    if (!db.isOpen()) {
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Database not opened";
        return;
    }
    const QStringList lines = scriptLines(file);
    for (const QString& line : lines) {
        QSqlQuery query(db);
        if (!query.exec(line))
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "Failed to populate the database:" << query.lastError().text();
    }
    // The resource stays registered: it was registered when the library was loaded.
}

void DatabaseStartUp::enableWriteAheadLog(QSqlDatabase& db)
{
    if (inMemory)
        return;
    // Lets one thread read while another writes; the mode is kept in the file.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
    else if (query.next() && query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << "journal mode stays" << query.value(0).toString();
}

void DatabaseStartUp::createIndexes(QSqlDatabase& db)
{
    for (const char* statement : IndexStatements) {
        QSqlQuery query(db);
        if (!query.exec(QLatin1String(statement)))
            qCWarning(lcKovContextDatabase) << Q_FUNC_INFO << query.lastError().text();
    }
}
