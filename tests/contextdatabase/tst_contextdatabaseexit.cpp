// The database's close when the application object goes.
#include "support/contextdatabasefixture.h"
#include "support/contextdatabasetest.h"
#include "logcapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

namespace {

// Writes a contact of the given first name; 1 when it was written, else 0.
int insertContact(ContextDatabase& db, const QString& firstName)
{
    Contact contact;
    contact.setFirstName(firstName);
    contact.setLastName(QStringLiteral("Exit"));
    contact.setSourceDevicesBluetoothAddresses(QStringLiteral("a1b2c3d4e5f6"));
    return db.insert(contact, &Contact::staticMetaObject) ? 1 : 0;
}

} // namespace

// The database's close when the application object goes. Each case makes its own application
// object.
class TestContextDatabaseExit : public ContextDatabaseTest
{
    Q_OBJECT

private slots:
    void closeWaitsForABatchWhoseThreadMakesAnotherDatabase();
    void destructionMeetsTheExitWithoutATimeOut_data();
    void destructionMeetsTheExitWithoutATimeOut();
};

// The application object goes while a thread holds a batch: the close waits for the batch's turn,
// and the thread meanwhile makes and destroys another database (which adds and removes its own
// close) before it commits. Neither waits for the other, and the batch is kept whole.
void TestContextDatabaseExit::closeWaitsForABatchWhoseThreadMakesAnotherDatabase()
{
    auto app = ownApplication();
    const QString path = file();
    ContextDatabase db(path);
    ContextDatabasePrivate* const d = ContextDatabasePrivate::get(&db);
    // The close waits for the turn as long as a loaded machine may need.
    waitForTurnsPatiently(db);
    const std::shared_ptr<WriterQueue> queue = d->writers;
    QSemaphore batchOpen;
    bool closeWaited = false;
    int written = 0;
    bool committed = false;
    std::thread holder([&] {
        db.transaction();
        written += insertContact(db, QStringLiteral("Ann"));
        batchOpen.release();
        // Until the close waits for this batch's turn.
        const QDeadlineTimer deadline(60000);
        while (queue->waiting() == 0 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        closeWaited = queue->waiting() == 1;
        {
            ContextDatabase other(file(QStringLiteral("other.sqlite")));
        }
        written += insertContact(db, QStringLiteral("Bob"));
        committed = db.commit();
    });
    batchOpen.acquire();
    app.reset();
    holder.join();
    QVERIFY(closeWaited);
    QCOMPARE(written, 2);
    QVERIFY(committed);
    // Closed at the application's end; opened again, the batch is there.
    QVERIFY(db.initialize());
    QCOMPARE(db.count(QStringLiteral("Contacts")), 2);
}

// The application object goes while a thread's batch, on one object of a file, holds the file's
// writer turn, and the close of a second object on the file waits for that turn. The batch's
// thread then destroys objects of the file: the waiting close stops waiting for a turn that its
// own destruction would otherwise have to outwait, nobody waits for the turn's time-out, and
// what the batch wrote is kept.
void TestContextDatabaseExit::destructionMeetsTheExitWithoutATimeOut_data()
{
    QTest::addColumn<bool>("deleteWaiting");
    QTest::addColumn<bool>("deleteBatchOwner");
    QTest::newRow("the object whose close waits") << true << false;
    QTest::newRow("the object of the batch") << false << true;
    QTest::newRow("both") << true << true;
}

void TestContextDatabaseExit::destructionMeetsTheExitWithoutATimeOut()
{
    QFETCH(bool, deleteWaiting);
    QFETCH(bool, deleteBatchOwner);
    auto app = ownApplication();
    const QString path = file();
    // Closed newest first: the close of `waiting` runs first, and waits for the batch's turn.
    auto batchOwner = std::make_unique<ContextDatabase>(path);
    auto waiting = std::make_unique<ContextDatabase>(path);
    // Only a wait that nothing else ends would reach these time-outs.
    waitForTurnsPatiently(*batchOwner);
    waitForTurnsPatiently(*waiting);
    const std::shared_ptr<WriterQueue> queue = ContextDatabasePrivate::get(batchOwner.get())->writers;
    LogCapture log;
    QSemaphore batchOpen;
    bool closeWaited = false;
    int written = 0;
    bool committed = false;
    std::thread holder([&] {
        batchOwner->transaction();
        written += insertContact(*batchOwner, QStringLiteral("Ann"));
        batchOpen.release();
        const QDeadlineTimer deadline(60000);
        while (queue->waiting() == 0 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        closeWaited = queue->waiting() == 1;
        if (deleteWaiting)
            waiting.reset();
        if (deleteBatchOwner) {
            batchOwner.reset();
            return;
        }
        written += insertContact(*batchOwner, QStringLiteral("Bob"));
        committed = batchOwner->commit();
    });
    batchOpen.acquire();
    app.reset();
    holder.join();
    QVERIFY(closeWaited);
    QVERIFY2(log.messages(QtWarningMsg).filter(QStringLiteral("kept the context database too long")).isEmpty(),
             qPrintable(log.messages(QtWarningMsg).join(QLatin1Char('\n'))));
    waiting.reset();
    batchOwner.reset();
    // A batch whose object was destroyed before its commit() leaves nothing.
    ContextDatabase check(path);
    QCOMPARE(check.count(QStringLiteral("Contacts")), deleteBatchOwner ? 0 : 2);
    QCOMPARE(written, deleteBatchOwner ? 1 : 2);
    QCOMPARE(committed, !deleteBatchOwner);
}

QTEST_APPLESS_MAIN(TestContextDatabaseExit)
#include "tst_contextdatabaseexit.moc"
