// Power cuts at every kind of moment: a file system layer under SQLite keeps every write since a
// file's last sync and, at a chosen write, cuts the power, leaving on the disk what a real disk
// may have kept of the unsynced writes. The database's own write paths run up to the cut; a new
// start-up then must find an intact file holding every write that reported success.
#include "support/contextdatabasefixture.h"
#include "support/contextdatabasetest.h"
#include "childprocess.h"

#include <QtTest>

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the disk keeps of the writes since each file's last sync when the power goes.
enum class Kept { None, All, RandomHalf, TornLastSector };

const int SectorSize = 512;

// The file system layer: every call goes to SQLite's own unix layer; the writes to the database,
// its log and its journal are also recorded per file, with the content the last sync made
// durable. From the cut on, nothing reaches the disk: every write, sync, truncation and deletion
// fails, as on a machine whose power is gone.
class PowerCutLayer
{
public:
    struct Change
    {
        qint64 offset = 0;
        QByteArray data;     // written at `offset`
        qint64 truncate = -1; // or the file cut to this size
    };
    struct File
    {
        QByteArray durable;
        std::vector<Change> unsynced;
    };

    static PowerCutLayer& instance()
    {
        static PowerCutLayer layer;
        return layer;
    }

    // Made the process's default, so that every connection, through Qt's driver or SQLite's
    // API, goes through it.
    bool install()
    {
        m_real = sqlite3_vfs_find("unix");
        if (!m_real)
            return false;
        m_vfs = *m_real;
        m_vfs.zName = "kov-powercut";
        m_vfs.szOsFile = int(sizeof(Handle)) + m_real->szOsFile;
        m_vfs.xOpen = &PowerCutLayer::open;
        m_vfs.xDelete = &PowerCutLayer::remove;
        return sqlite3_vfs_register(&m_vfs, 1) == SQLITE_OK;
    }
    void uninstall() { sqlite3_vfs_unregister(&m_vfs); }

    // Forgets every file; the power cut comes at the `cutAt`th write from now (never when 0).
    void arm(int cutAt)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files.clear();
        m_writes = 0;
        m_syncs = 0;
        m_cutAt = cutAt;
        m_cut = false;
    }
    bool cut()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cut;
    }
    int writes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }
    int syncs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_syncs;
    }

    using Disk = std::map<std::string, File>;

    // After every connection is closed: what the disk held when the power went, and the power is
    // back (nothing is recorded until the next arm()).
    Disk powerBack()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Disk disk;
        disk.swap(m_files);
        m_cutAt = 0;
        m_cut = false;
        return disk;
    }

    // Leaves on the disk each file's durable content with what `kept` says of its unsynced
    // writes, and no shared-memory index (it lives in memory).
    static void leaveOnDisk(const Disk& disk, Kept kept, quint32 seed)
    {
        QRandomGenerator random(seed);
        for (const auto& [name, file] : disk) {
            QByteArray content = file.durable;
            int last = -1;
            for (int i = 0; i < int(file.unsynced.size()); ++i) {
                if (file.unsynced[size_t(i)].truncate < 0)
                    last = i;
            }
            for (int i = 0; i < int(file.unsynced.size()); ++i) {
                const Change& change = file.unsynced[size_t(i)];
                switch (kept) {
                case Kept::None:
                    continue;
                case Kept::All:
                    apply(content, change);
                    break;
                case Kept::RandomHalf:
                    if (random.bounded(2))
                        apply(content, change);
                    break;
                case Kept::TornLastSector:
                    if (i != last) {
                        apply(content, change);
                    } else {
                        // Written up to a sector in its middle; that sector holds garbage.
                        const int whole = int(change.data.size()) / 2 / SectorSize * SectorSize;
                        Change torn{change.offset, change.data.left(whole), -1};
                        QByteArray garbage(std::min(SectorSize, int(change.data.size()) - whole), '\0');
                        for (char& byte : garbage)
                            byte = char(random.bounded(256));
                        torn.data += garbage;
                        apply(content, torn);
                    }
                    break;
                }
            }
            QFile out(QString::fromStdString(name));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(content);
            QFile::remove(QString::fromStdString(name) + QStringLiteral("-shm"));
        }
    }

private:
    struct Handle
    {
        sqlite3_file base;
        sqlite3_file* real;
        std::string* name; // of a recorded file, else null
    };

    static void apply(QByteArray& content, const Change& change)
    {
        if (change.truncate >= 0) {
            if (content.size() > change.truncate)
                content.truncate(int(change.truncate));
            else
                content.append(QByteArray(int(change.truncate - content.size()), '\0'));
            return;
        }
        const qint64 end = change.offset + change.data.size();
        if (content.size() < end)
            content.append(QByteArray(int(end - content.size()), '\0'));
        memcpy(content.data() + change.offset, change.data.constData(), size_t(change.data.size()));
    }

    static QByteArray contentOf(const std::string& name)
    {
        QFile file(QString::fromStdString(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<Handle*>(file)->real; }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        PowerCutLayer& self = instance();
        auto* handle = reinterpret_cast<Handle*>(file);
        handle->base.pMethods = nullptr;
        // The real file's handle follows ours, at an address aligned as a Handle is.
        handle->real = reinterpret_cast<sqlite3_file*>(handle + 1);
        handle->name = nullptr;
        const int rc = self.m_real->xOpen(self.m_real, name, handle->real, flags, outFlags);
        if (rc != SQLITE_OK)
            return rc;
        if (name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL))) {
            handle->name = new std::string(name);
            std::lock_guard<std::mutex> lock(self.m_mutex);
            if (self.m_files.find(*handle->name) == self.m_files.end())
                self.m_files[*handle->name].durable = contentOf(*handle->name);
        }
        handle->base.pMethods = &self.m_methods;
        return SQLITE_OK;
    }

    static int remove(sqlite3_vfs*, const char* name, int syncFolder)
    {
        PowerCutLayer& self = instance();
        {
            std::lock_guard<std::mutex> lock(self.m_mutex);
            if (self.m_cut)
                return SQLITE_IOERR_DELETE;
            self.m_files.erase(name);
        }
        return self.m_real->xDelete(self.m_real, name, syncFolder);
    }

    static int close(sqlite3_file* file)
    {
        auto* handle = reinterpret_cast<Handle*>(file);
        const int rc = handle->real->pMethods->xClose(handle->real);
        delete handle->name;
        handle->name = nullptr;
        return rc;
    }

    static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
    {
        PowerCutLayer& self = instance();
        auto* handle = reinterpret_cast<Handle*>(file);
        if (handle->name) {
            std::lock_guard<std::mutex> lock(self.m_mutex);
            if (self.m_cut)
                return SQLITE_IOERR_WRITE;
            if (++self.m_writes == self.m_cutAt) {
                self.m_cut = true;
                return SQLITE_IOERR_WRITE;
            }
            self.m_files[*handle->name].unsynced.push_back(
                Change{offset, QByteArray(static_cast<const char*>(data), amount), -1});
        }
        return handle->real->pMethods->xWrite(handle->real, data, amount, offset);
    }

    static int truncate(sqlite3_file* file, sqlite3_int64 size)
    {
        PowerCutLayer& self = instance();
        auto* handle = reinterpret_cast<Handle*>(file);
        if (handle->name) {
            std::lock_guard<std::mutex> lock(self.m_mutex);
            if (self.m_cut)
                return SQLITE_IOERR_TRUNCATE;
            self.m_files[*handle->name].unsynced.push_back(Change{0, QByteArray(), size});
        }
        return handle->real->pMethods->xTruncate(handle->real, size);
    }

    // What the disk holds of the file from now on; the real sync is left out, as nothing
    // outside this process depends on it.
    static int sync(sqlite3_file* file, int)
    {
        PowerCutLayer& self = instance();
        auto* handle = reinterpret_cast<Handle*>(file);
        std::lock_guard<std::mutex> lock(self.m_mutex);
        if (self.m_cut)
            return SQLITE_IOERR_FSYNC;
        if (handle->name) {
            File& recorded = self.m_files[*handle->name];
            for (const Change& change : recorded.unsynced)
                apply(recorded.durable, change);
            recorded.unsynced.clear();
            ++self.m_syncs;
        }
        return SQLITE_OK;
    }

    static int read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
    {
        return real(f)->pMethods->xRead(real(f), data, amount, offset);
    }
    static int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
    static int lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
    static int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int checkReservedLock(sqlite3_file* f, int* out)
    {
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
    }
    static int fileControl(sqlite3_file* f, int op, void* arg)
    {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int deviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    static int shmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
    {
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    }
    static int shmLock(sqlite3_file* f, int offset, int n, int flags)
    {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    }
    static void shmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int shmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }

    // Version 2: no memory-mapped reads, which would go around the recorded writes' layer.
    const sqlite3_io_methods m_methods = {
        2,        &close,         &read,       &write,    &truncate,     &sync,
        &fileSize, &lock,         &unlock,     &checkReservedLock, &fileControl, &sectorSize,
        &deviceCharacteristics,   &shmMap,     &shmLock,  &shmBarrier,   &shmUnmap,
        nullptr,  nullptr,
    };
    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs = {};
    std::mutex m_mutex;
    std::map<std::string, File> m_files;
    int m_writes = 0;
    int m_syncs = 0;
    int m_cutAt = 0;
    bool m_cut = false;
};

// The rows the workload leaves, table by table.
struct TableRows
{
    int entities = 0;
    int contacts = 0;
    int numbers = 0;
    int links = 0;
    int calls = 0;
    bool operator==(const TableRows& other) const
    {
        return entities == other.entities && contacts == other.contacts && numbers == other.numbers
            && links == other.links && calls == other.calls;
    }
    QString text() const
    {
        return QStringLiteral("%1 entities, %2 contacts, %3 numbers, %4 links, %5 calls")
            .arg(entities)
            .arg(contacts)
            .arg(numbers)
            .arg(links)
            .arg(calls);
    }
};

TableRows rowsOf(ContextDatabase& db)
{
    return TableRows{db.count(QStringLiteral("Entities")), db.count(QStringLiteral("Contacts")),
                db.count(QStringLiteral("PhoneNumbers")), db.count(QStringLiteral("EntitiesRelationships")),
                db.count(QStringLiteral("Statistics"))};
}

// The database's write paths in the order a head unit meets them: a phone's contacts stored in
// batches, single writes, the call harvester's batch from a thread of its own, a removal with its
// cascades, a purge of the oldest calls, sync() and a restart of the host. Each step reports
// whether it succeeded, and what the rows are once it has.
class Workload
{
public:
    static constexpr int Steps = 8;

    Workload(const QString& path)
        : m_path(path)
    {
    }

    // Starts the database; false when its start-up failed.
    bool start()
    {
        m_db.reset(new ContextDatabase(m_path));
        return m_db->lastError().isEmpty();
    }
    void stop() { m_db.reset(); }
    TableRows rows() { return rowsOf(*m_db); }

    // Runs step `step`; `rows` is what it leaves if it succeeds (also set when it fails).
    bool run(int step, TableRows& rows)
    {
        switch (step % 8) {
        case 0:
        case 3:
            return batch(rows);
        case 1: {
            ++m_serial;
            Contact single = contact(QStringLiteral("Single%1").arg(m_serial), QStringLiteral("Writer"));
            rows.entities += 1;
            rows.contacts += 1;
            return m_db->insert(single, &Contact::staticMetaObject);
        }
        case 2:
            return harvest(rows);
        case 4: {
            if (m_linked.isEmpty())
                return true;
            Contact gone;
            gone.setId(m_linked.first());
            rows.entities -= 1;
            rows.contacts -= 1;
            rows.links -= 1;
            const bool ok = m_db->remove(gone, &Contact::staticMetaObject);
            if (ok)
                m_linked.removeFirst();
            return ok;
        }
        case 5:
            rows.calls -= std::min(2, rows.calls);
            return m_db->removeFirst<Statistic>(2);
        case 6:
            return m_db->sync();
        default:
            stop();
            return start();
        }
    }

private:
    // Five contacts, each with a number, a link and a call.
    bool batch(TableRows& rows)
    {
        QVector<qint64> linked;
        m_db->transaction();
        bool ok = true;
        for (int i = 0; i < 5 && ok; ++i) {
            ++m_serial;
            Contact person = contact(QStringLiteral("First%1").arg(m_serial), QStringLiteral("Last%1").arg(m_serial));
            PhoneNumber number = phone(QStringLiteral("+4930%1").arg(m_serial));
            ok = m_db->insert(person, &Contact::staticMetaObject) && m_db->insert(number, &PhoneNumber::staticMetaObject)
                && link(*m_db, person.id(), number.id()) && addCall(*m_db, number.id(), nextCall());
            linked.append(person.id());
            m_numbers.append(number.id());
        }
        const bool committed = m_db->commit() && ok;
        rows.entities += 10;
        rows.contacts += 5;
        rows.numbers += 5;
        rows.links += 5;
        rows.calls += 5;
        if (committed)
            m_linked += linked;
        return committed;
    }

    // A call of each of the last three numbers, stored from a thread of the harvester's own.
    bool harvest(TableRows& rows)
    {
        const QVector<qint64> numbers = m_numbers.mid(std::max(0, int(m_numbers.size()) - 3));
        rows.calls += int(numbers.size());
        QVector<QDateTime> when;
        for (int i = 0; i < numbers.size(); ++i)
            when.append(nextCall());
        bool ok = false;
        std::thread([&] {
            m_db->transaction();
            bool written = true;
            for (int i = 0; i < numbers.size(); ++i)
                written = addCall(*m_db, numbers[i], when[i]) && written;
            ok = m_db->commit() && written;
        }).join();
        return ok;
    }

    QDateTime nextCall()
    {
        return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(60 * ++m_calls);
    }

    const QString m_path;
    std::unique_ptr<ContextDatabase> m_db;
    int m_serial = 0;
    int m_calls = 0;
    QVector<qint64> m_linked;  // committed contacts with a link, to remove
    QVector<qint64> m_numbers; // numbers written, committed or not
};

QStringList backups(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.backup-*")}, QDir::Files);
}

} // namespace

class TestContextDatabasePowerCut : public ContextDatabaseTest
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(PowerCutLayer::instance().install()); }
    void cleanupTestCase() { PowerCutLayer::instance().uninstall(); }

    // sync() leaves every committed row in the file itself, its log emptied; inside the thread's
    // own open batch it is refused with a reason, and the batch goes on; a memory database has
    // nothing to sync.
    void syncWritesTheLogIntoTheFile_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("after a commit") << "committed";
        QTest::newRow("inside the thread's open batch") << "batch";
        QTest::newRow("in-memory database") << "memory";
    }
    void syncWritesTheLogIntoTheFile()
    {
        QFETCH(QString, where);
        const QString path = where == "memory" ? QStringLiteral(":memory:") : file();
        ContextDatabase db(path);
        db.transaction();
        Contact ann = contact(QStringLiteral("Ann"), QStringLiteral("Berg"));
        QVERIFY(db.insert(ann, &Contact::staticMetaObject));
        if (where != "batch")
            QVERIFY(db.commit());
        const bool synced = db.sync();
        QCOMPARE(synced, where != "batch");
        QCOMPARE(db.lastError().isEmpty(), synced);
        if (where == "batch") {
            QVERIFY(db.commit());
            QVERIFY2(db.sync(), qPrintable(db.lastError()));
        }
        QCOMPARE(db.count(QStringLiteral("Contacts")), 1);
        if (where == "memory")
            return;
        QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).size(), qint64(0));
        // The file alone, its log left out, holds the row.
        const QString copy = file(QStringLiteral("copy.sqlite"));
        QVERIFY(QFile::copy(path, copy));
        QCOMPARE(Inspector(copy).value(QStringLiteral("SELECT COUNT(*) FROM Contacts")).toInt(), 1);
    }

    // A cut at evenly spread writes of the whole workload, and for each cut every kind of what the
    // disk kept of the unsynced writes: the file opens intact at the next start, nothing is moved
    // aside, and it holds every step that reported success, and nothing else but the step the
    // cut interrupted, whole or not at all.
    void everyCommittedWriteSurvivesACut()
    {
        const int CutPoints = 100;
        const Kept Kinds[] = {Kept::None, Kept::All, Kept::RandomHalf, Kept::TornLastSector};
        const char* const KindNames[] = {"none kept", "all kept", "a random half kept", "the last one torn"};
        PowerCutLayer& layer = PowerCutLayer::instance();
        const QString path = file();
        const QString base = file(QStringLiteral("base.sqlite"));
        {
            ContextDatabase db(path);
            QVERIFY2(db.lastError().isEmpty(), qPrintable(db.lastError()));
        }
        QVERIFY(QFile::rename(path, base));
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));

        // Once without a cut: how many writes the workload makes, and that its model holds.
        QVERIFY(QFile::copy(base, path));
        layer.arm(0);
        int totalWrites = 0;
        {
            Workload workload(path);
            QVERIFY(workload.start());
            TableRows rows;
            for (int step = 0; step < Workload::Steps; ++step) {
                QVERIFY2(workload.run(step, rows), qPrintable(QString::number(step)));
                QCOMPARE(workload.rows().text(), rows.text());
            }
            workload.stop();
            totalWrites = layer.writes();
        }
        layer.powerBack();
        QVERIFY(totalWrites >= CutPoints);

        // The workload's warnings of writes that fail once the power is gone are expected.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtFatalMsg)
                qt_message_output(type, QMessageLogContext(), text);
        });
        int checked = 0;
        QStringList failures;
        for (int cut = 0; cut < CutPoints; ++cut) {
            const int cutAt = 1 + int(qint64(cut) * (totalWrites - 1) / (CutPoints - 1));
            QFile::remove(path);
            QVERIFY(QFile::copy(base, path));
            layer.arm(cutAt);
            TableRows committed;   // after the last step that succeeded
            TableRows interrupted; // after the step the cut met, had it gone through
            bool cutMet = false;
            {
                Workload workload(path);
                if (workload.start()) {
                    for (int step = 0; step < Workload::Steps && !cutMet; ++step) {
                        TableRows after = committed;
                        if (workload.run(step, after)) {
                            committed = after;
                        } else {
                            interrupted = after;
                            cutMet = true;
                        }
                    }
                }
                workload.stop();
            }
            QVERIFY2(layer.cut(), qPrintable(QString::number(cutAt)));
            if (!cutMet)
                interrupted = committed;
            const PowerCutLayer::Disk disk = layer.powerBack();

            for (int kind = 0; kind < 4; ++kind) {
                PowerCutLayer::leaveOnDisk(disk, Kinds[kind], quint32(cutAt));
                layer.arm(0);
                QString why;
                {
                    ContextDatabase db(path);
                    const TableRows found = rowsOf(db);
                    if (!db.lastError().isEmpty() || !backups(m_dir->path()).isEmpty())
                        why = QStringLiteral("damaged, start-up: %1").arg(db.lastError());
                    else if (Inspector(path).value(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
                        why = QStringLiteral("damaged");
                    else if (found.entities == 0 && committed.entities > 0)
                        why = QStringLiteral("empty start");
                    else if (!(found == committed) && !(found == interrupted))
                        why = QStringLiteral("rows %1; committed %2").arg(found.text(), committed.text());
                }
                layer.powerBack();
                ++checked;
                if (!why.isEmpty())
                    failures.append(QStringLiteral("cut at write %1, %2: %3").arg(cutAt).arg(QLatin1String(KindNames[kind]), why));
                for (const QString& backup : backups(m_dir->path()))
                    QFile::remove(m_dir->filePath(backup));
                QFile::remove(path + QStringLiteral("-wal"));
            }
        }
        qInstallMessageHandler(previous);
        QCOMPARE(checked, 4 * CutPoints);
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 cuts failed:\n%3")
                                                    .arg(failures.size())
                                                    .arg(checked)
                                                    .arg(failures.mid(0, 12).join(QLatin1Char('\n')))));
    }
};

KOV_TEST_MAIN(TestContextDatabasePowerCut)
#include "tst_contextdatabasepowercut.moc"
