/*
 * Tests the page client against a shared memory page and lock object that the test itself writes.
 * A scenario publishes a page image, attaches or updates the client, then reads a known field to
 * see which image the client's snapshot holds. The change counter in the lock object steers this:
 * a refresh normally copies the page only once the counter has moved, so publishing without
 * counting shows whether a call copied regardless. One scenario adds a second process that
 * rewrites the page while threads refresh and read. The test class starts the scenarios and cleans
 * the shared names around each.
 */
#include "childprocess.h"
#include "codingtestsupport.h"
#include "coding/quisppagegetsh.h"
#include "coding/private/quisppagegetsh_p.h"
#include "pagebuilder.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

// The client's state is one per process, so every scenario runs in a fresh child process and
// reports the line of its first failed check (CHECK).

namespace {

// Builds a page with the two things the scenarios read back. Block 62 in version 0x0613, which is
// the 1555 the getters are given, holds one byte; bytes 0x02, 0x04 and 0x06 read as field values
// 1, 2 and 3. The key holds 4000 equal letters, so a copy mixed from two images shows up as mixed
// letters.
QByteArray pageWithTestBlock(uint8_t byte, char keyFill = 'A')
{
    return PageBuilder()
        .block(62, 0x0613, QByteArray(1, char(byte)))
        .key(0xFFFFFF09u, QByteArray(4000, keyFill))
        .build();
}

// Folds a failed read into 0xEEEE, a value none of the test bytes yields, so one comparison checks
// both the return code and the value.
uint32_t testField()
{
    uint32_t v = 0xEEEE;
    return QuispPageGetSh_getValue(0x5F000030u, 1555, &v) == 0 ? v : 0xEEEE;
}

// QVERIFY2 returns only from this helper, not from the slot that called it, so a slot has to make
// this call its last step. The signal is checked first because an exit code means something only
// for a child that exited.
void runScenario(const ChildScenario& scenario, const QStringList& arguments = {})
{
    const ChildResult child = runInChildProcess(scenario, arguments);
    QVERIFY2(child.exited, qPrintable(QString("child ended by signal %1").arg(child.signal)));
    QVERIFY2(child.exitCode == 0, child.stdErr.constData());
}

KOV_CHILD_SCENARIO(readBeforeAttach, ChildExit::Immediately)
{
    uint32_t v = 0;
    uint16_t version = 0;
    uint32_t change[2] = {};
    CHECK(QuispPageGetSh_getValue(62, 1555, &v) == 11);
    CHECK(QuispPageGetSh_getDataVersion(62, &version) == 3);
    {
        // Not attached: the code, and a warning that says so.
        const SlogCapture slog;
        CHECK(QuispPageGetSh_getChangeAttr(change) == 6);
        CHECK(slog.countContaining(QStringLiteral("WARNING: Change attributes of the settings page not read: "
                                                  "the client is not attached")) == 1);
    }
    // The null pointer is reported ahead of the missing attach: 11 here, where a valid array gave
    // 6.
    CHECK(QuispPageGetSh_getChangeAttr(nullptr) == 11);
    CHECK(QuispPageGetSh_update() == 5);
    return 0;
}

KOV_CHILD_SCENARIO(followCounter, ChildExit::Immediately)
{
    SharedPageWriter writer;
    CHECK(writer.isValid());
    writer.publish(pageWithTestBlock(0x06), false); // counter still 0: the first attach copies anyway
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 0);
    CHECK(testField() == 3);

    // New bytes, same counter: neither a repeated attach nor an update may copy them, so the field
    // keeps 3 from byte 0x06 instead of turning to 1.
    writer.publish(pageWithTestBlock(0x02), false);
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 0);
    CHECK(QuispPageGetSh_update() == 0);
    CHECK(testField() == 3); // the counter did not move
    uint32_t change[2] = {};
    writer.accessObject()->changeTime = 4242;
    CHECK(QuispPageGetSh_getChangeAttr(change) == 0);
    CHECK(change[0] == 0 && change[1] == 4242); // the writer's values, not the snapshot's

    writer.publish(pageWithTestBlock(0x02));
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 0);
    CHECK(testField() == 1);
    writer.publish(pageWithTestBlock(0x04));
    CHECK(QuispPageGetSh_update() == 0);
    CHECK(testField() == 2);

    // After a reset the page is mapped and copied anew whatever the counter.
    writer.publish(pageWithTestBlock(0x06), false);
    SlogCapture log;
    QuispShAcc_resetAttachStatus();
    CHECK(log.contains(quispPrefix("QuispShAcc_resetAttachStatus", "DEBUG") +
                       "Reset attach status from '0' to unknown ('11')"));
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 0);
    CHECK(testField() == 3);

    uint16_t length = 0;
    const void* table = nullptr;
    CHECK(QuispPageGetSh_getLookupTable(&length, &table) == 0 && length == 12);
    QByteArray buffer(4000, 0);
    uint32_t size = 0;
    CHECK(QuispPageGetSh_getBuffer(0xFFFFFF09u, 0, buffer.data(), 4000, &size) == 0);
    CHECK(size == 4000 && buffer == QByteArray(4000, 'A'));
    uint32_t v = 0;
    CHECK(QuispPageGetSh_getMappedCbValue(0x5F000030u, 1555, &v) == 0 && v == 3);
    // The same byte seen raw: the field getter above turns 0x06 into 3, while this call hands out
    // the block's byte unchanged.
    CHECK(QuispPageGetSh_getMappedCbBuffer(62, 1555, buffer.data(), 1, &size) == 0 && buffer.at(0) == char(6));
    return 0;
}

KOV_CHILD_SCENARIO(attachMissingPage, ChildExit::Immediately)
{
    SlogCapture log;
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 5);
    CHECK(log.contains(quispPrefix("QUISPPAGE_OPEN_SHARED_MEMORY_RONLY", "WARNING") +
                       QStringLiteral("shm_open('%1'): failed as shared memory object does not exist, to be created")
                           .arg(QLatin1String(PageName))));
    // The failed attach must not stick: once the writer has created the objects, the same call in
    // the same process succeeds.
    SharedPageWriter writer;
    writer.publish(pageWithTestBlock(0x06));
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 0);
    CHECK(testField() == 3);
    return 0;
}

KOV_CHILD_SCENARIO(attachInvalidFormat, ChildExit::Immediately)
{
    SharedPageWriter writer;
    writer.publish(PageBuilder(PageBuilder().block(62, 0x0613, "\x06")).format(0).build());
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 8);
    uint32_t v = 0;
    uint16_t version = 0;
    CHECK(QuispPageGetSh_getValue(0x5F000030u, 1555, &v) == 3);
    CHECK(QuispPageGetSh_getDataVersion(62, &version) == 3);
    CHECK(QuispPageGetSh_update() == 0); // nothing new to copy
    // The attach that answered 8 left the client able to refresh, so a counted change is enough
    // and no second attach is needed.
    writer.publish(pageWithTestBlock(0x06));
    CHECK(QuispPageGetSh_update() == 0);
    CHECK(testField() == 3);
    return 0;
}

// The unreadable copies that made the refresh wait for a counted change.
void countUnreadableCopy(void* context)
{
    ++*static_cast<int*>(context);
}

// After an attach that answered 8, the next attach maps the page again and copies it whatever the
// counter: a writer may publish a whole page without counting a change.
KOV_CHILD_SCENARIO(reattachInvalidFormat, ChildExit::Immediately)
{
    const bool counted = arguments.contains(QStringLiteral("counted"));
    int waits = 0;
    quispPageGetSh_setUnreadableCopyHook(countUnreadableCopy, &waits);
    SharedPageWriter writer;
    writer.publish(PageBuilder(PageBuilder().block(62, 0x0613, "\x06")).format(0).build());
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 8);
    CHECK(waits == 1);
    // Still unreadable, no change counted: answered at once, without waiting for it again.
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 8);
    CHECK(waits == 1);
    CHECK(testField() == 0xEEEE);
    // When the change is not counted, the counter stays where the unreadable page left it, so
    // success here proves that the copy did not depend on it. With waits still at 1, no further
    // wait took place either.
    writer.publish(pageWithTestBlock(0x06), counted);
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 0);
    CHECK(testField() == 3);
    CHECK(waits == 1);
    quispPageGetSh_setUnreadableCopyHook(nullptr, nullptr);
    return 0;
}

KOV_CHILD_SCENARIO(attachBadObjects, ChildExit::Immediately)
{
    CHECK(QuispPageGetSh_attach("", LockName) == 11);
    CHECK(QuispPageGetSh_attach(nullptr, LockName) == 11);
    // A page object shorter than a page: refused instead of a bus error on the copy.
    CHECK(createSharedObject(PageName, 100));
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 5);
    cleanQuispNames();
    // A lock object shorter than the structure.
    CHECK(createSharedObject(PageName, 8192));
    CHECK(createSharedObject(LockName, 8));
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 6);
    uint32_t change[2];
    CHECK(QuispPageGetSh_getChangeAttr(change) == 6);
    return 0;
}

// The two page images a writer alternates.
const QByteArray& alternatePage(int i)
{
    static const QByteArray a = pageWithTestBlock(0x02, 'A'); // field value 1
    static const QByteArray b = pageWithTestBlock(0x04, 'B'); // field value 2
    return i % 2 ? a : b;
}

KOV_CHILD_SCENARIO(writeAlternately, ChildExit::Immediately)
{
    SharedPageWriter writer;
    CHECK(writer.isValid());
    for (int i = 0; i < 1000; ++i)
        writer.publishSlowly(alternatePage(i));
    return 0;
}

KOV_CHILD_SCENARIO(readWhileWriting, ChildExit::Immediately)
{
    SharedPageWriter writer;
    writer.publish(alternatePage(1));
    CHECK(QuispPageGetSh_attach(PageName, LockName) == 0);

    ChildProcess writerProcess(ChildProgram::scenario(writeAlternately));
    CHECK(writerProcess.isStarted());
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&, t] {
            QByteArray buffer(4000, 0);
            // Readers go on until the writer has ended and they have made 200 good reads together,
            // so a fast writer cannot end the test before anything was checked.
            while (!done.load() || reads.load() < 200) {
                if (t == 0)
                    QuispPageGetSh_update();
                else
                    QuispPageGetSh_attach(PageName, LockName);
                uint32_t size = 0;
                const uint32_t field = testField();
                // A failed read counts as torn but not as a read: a page is published before the
                // threads start, so the key has to be there in every snapshot.
                if (QuispPageGetSh_getBuffer(0xFFFFFF09u, 0, buffer.data(), 4000, &size) != 0) {
                    ++torn;
                    continue;
                }
                const char c = buffer[0];
                if ((c != 'A' && c != 'B') || buffer.count(c) != 4000)
                    ++torn;
                // Field and buffer come from two calls and another thread may refresh in between,
                // so value 1 beside letter B is legal. Each is therefore checked on its own and
                // not against the other.
                if (field != 1 && field != 2)
                    ++torn;
                ++reads;
            }
        });
    }
    const ChildResult written = writerProcess.waitForEnd();
    // The order matters: done releases the loops, the joins end the use of the locals captured by
    // reference, and only then are the counters final. A std::thread destroyed while still
    // joinable would terminate the process.
    done = true;
    for (std::thread& t : readers)
        t.join();
    CHECK(written.exited && written.exitCode == 0);
    CHECK(torn.load() == 0);
    return 0;
}

} // namespace

class TestQuispPageGetSh : public QObject
{
    Q_OBJECT

private slots:
    // The names outlive the child that made them, so they are cleaned both before a test, against
    // leftovers of an aborted run, and after it.
    void init() { cleanQuispNames(); }
    void cleanup() { cleanQuispNames(); }

    void readsBeforeAttach()
    {
        runScenario(readBeforeAttach);
    }

    void refreshFollowsTheCounter()
    {
        runScenario(followCounter);
    }

    void missingPageThenPresent()
    {
        runScenario(attachMissingPage);
    }

    void invalidFormat()
    {
        runScenario(attachInvalidFormat);
    }

    void reattachAfterInvalidFormat_data()
    {
        // The text of a row is passed to the scenario as its argument; only "counted" makes the
        // second publish move the counter.
        QTest::addColumn<QString>("publish");
        QTest::newRow("whole page, change not counted") << QString();
        QTest::newRow("whole page, change counted") << QStringLiteral("counted");
    }

    void reattachAfterInvalidFormat()
    {
        QFETCH(QString, publish);
        runScenario(reattachInvalidFormat, {publish});
    }

    void badNamesAndUndersizedObjects()
    {
        runScenario(attachBadObjects);
    }

    // Reader threads never see a half-written page while a writer process alternates two images.
    void noTornPages()
    {
        runScenario(readWhileWriting);
    }
};

KOV_TEST_MAIN(TestQuispPageGetSh)
#include "tst_quisppagegetsh.moc"
