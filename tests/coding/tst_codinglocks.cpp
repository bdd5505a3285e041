// Every wait of the coding library and the page writer for a lock another process holds: the
// access object's reader/writer lock and the creation semaphore. A holder that ends while it holds
// the lock (killed at that moment) never stops the others for good: readers say they could not
// read, once, and return; the writer takes over a lock whose holder has ended; a live holder is
// waited for, within a bound.
#include "childprocess.h"
#include "codingtestsupport.h"
#include "coding/codingquery.h"
#include "coding/quisppagegetsh.h"
#include "coding/quispresult.h"
#include "coding/quispshaccobj.h"
#include "coding/private/quispmarkedlock_p.h"
#include "coding/private/quisppagegetsh_p.h"
#include "codingpage/codingpage.h"

#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <semaphore.h>
#include <unistd.h>

namespace {

const uint32_t Flag = QUISP_CODING_FLAG_SPEECH_DIALOG_VARIANT;
const char* const Vin = "WVWZZZ1KZAW000001";

// Says "held" and waits for the test's line (or to be killed).
bool sayHeldAndWait()
{
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char line[8];
    return std::fgets(line, sizeof line, stdin) != nullptr;
}

void stopMidCopy(void*)
{
    sayHeldAndWait();
}

// Holds a lock beside the test: arguments[0] says which, as who.
//  reader: the access object's read lock, as the page client takes it (marked);
//  unmarkedReader: the same through the plain lock operation, as a reader that leaves no mark;
//  writer: the page writer stopped halfway through publishing the flag value 2;
//  creation: the creation semaphore, as an attach in the middle of creating the object.
KOV_CHILD_SCENARIO(holdLock, ChildExit::Immediately)
{
    const QString role = arguments.value(0);
    if (role == QLatin1String("writer")) {
        KovCodingPageWriter* writer = kovCodingPageWriter_open();
        CHECK(writer);
        uint8_t page[KOV_CODING_PAGE_SIZE];
        const KovCodingPageFlag flag{Flag, 2};
        CHECK(kovCodingPage_compose(&flag, 1, Vin, page) == KOV_CODING_PAGE_OK);
        kovCodingPageWriter_setMidCopyHook(writer, stopMidCopy, nullptr);
        CHECK(kovCodingPageWriter_publish(writer, page, sizeof page, KOV_CODING_PAGE_COUNT_CHANGE) == KOV_CODING_PAGE_OK);
        kovCodingPageWriter_close(writer);
        return 0;
    }
    if (role == QLatin1String("creation")) {
        sem_t* sem = sem_open(CreateLockName, 0);
        CHECK(sem != SEM_FAILED);
        CHECK(sem_wait(sem) == 0);
        CHECK(sayHeldAndWait());
        sem_post(sem);
        return 0;
    }
    QuispShAccObj* object = nullptr;
    int fd = -1;
    if (role == QLatin1String("reader")) {
        CHECK(QuispShAccObj_attachMarked(LockName, &object, &fd) == 0);
        CHECK(QuispShAccObj_lockMarked(object, fd, 0, 60000, 0) == 0);
        CHECK(sayHeldAndWait());
        CHECK(QuispShAccObj_unlockMarked(object, fd) == 0);
        return 0;
    }
    CHECK(role == QLatin1String("unmarkedReader"));
    CHECK(QuispShAccObj_attach(LockName, &object) == 0);
    CHECK(QuispShAccObj_timedLockROnly(object, -1) == 0);
    CHECK(sayHeldAndWait());
    CHECK(QuispShAccObj_unlock(object) == 0);
    return 0;
}

// One operation that waits for the lock, in a fresh process (a host started now); prints
// "result=<r> value=<v> warnings=<n>", n the coding log's warnings naming the page.
//  publish <value> <wait ms>: the page writer publishes the flag value (result: its result code;
//  value: errno after a failure);
//  get_coding: the flag (value: what it answered, 0xEEEE without an answer);
//  get_long_vin: the vehicle identification number (value 17 when it matches);
//  attach: QuispPageGetSh_attach; changeAttr: an attach, then QuispPageGetSh_getChangeAttr.
// With "attached" first: a host running since before the lock was taken; it does the operation
// once, says "held" (it has read the page), and waits for the test's line before the operation
// that counts.
static int waitFor(const QStringList& arguments, bool say);

KOV_CHILD_SCENARIO(waitAs, ChildExit::Immediately)
{
    if (arguments.value(0) != QLatin1String("attached"))
        return waitFor(arguments, true);
    const QStringList operation = arguments.mid(1);
    CHECK(waitFor(operation, false) == 0);
    CHECK(sayHeldAndWait());
    return waitFor(operation, true);
}

void sayAwaits(void*)
{
    std::fputs("awaits\n", stdout);
    std::fflush(stdout);
}

static int waitFor(const QStringList& allArguments, bool say)
{
    const SlogCapture slog;
    // "await" first: says "awaits" when it begins to wait for a writer that takes a dead writer's
    // lock over.
    const bool await = allArguments.value(0) == QLatin1String("await");
    const QStringList arguments = await ? QStringList(allArguments.mid(1)) : allArguments;
    if (await)
        quispMarkedLock_setHooks(nullptr, nullptr, sayAwaits, nullptr);
    const QString operation = arguments.value(0);
    int result = -1;
    uint32_t value = 0;
    if (operation == QLatin1String("publish")) {
        KovCodingPageWriter* writer = kovCodingPageWriter_open();
        CHECK(writer);
        uint8_t page[KOV_CODING_PAGE_SIZE];
        const KovCodingPageFlag flag{Flag, arguments.value(1).toUInt()};
        CHECK(kovCodingPage_compose(&flag, 1, Vin, page) == KOV_CODING_PAGE_OK);
        kovCodingPageWriter_setLockWait(writer, arguments.value(2).toInt());
        if (say) {
            std::fputs("publishing\n", stdout);
            std::fflush(stdout);
        }
        result = kovCodingPageWriter_publish(writer, page, sizeof page, KOV_CODING_PAGE_COUNT_CHANGE);
        value = result == KOV_CODING_PAGE_OK ? 0u : uint32_t(errno);
        kovCodingPageWriter_close(writer);
    } else if (operation == QLatin1String("get_coding")) {
        value = 0xEEEE;
        result = get_coding(Flag, &value);
    } else if (operation == QLatin1String("get_long_vin")) {
        char vin[QUISP_VIN_LENGTH] = {};
        result = get_long_vin(vin);
        value = QByteArray(vin, int(QUISP_VIN_LENGTH)) == QByteArray(Vin) ? QUISP_VIN_LENGTH : 0;
    } else if (operation == QLatin1String("attach")) {
        result = QuispPageGetSh_attach(PageName, LockName);
    } else {
        CHECK(operation == QLatin1String("changeAttr"));
        QuispPageGetSh_attach(PageName, LockName);
        uint32_t change[2] = {};
        result = QuispPageGetSh_getChangeAttr(change);
        value = change[0];
    }
    int warnings = 0;
    int ended = 0;
    for (const SlogCapture::Line& line : slog.lines()) {
        if (!line.text.contains(QLatin1String("WARNING: ")) || !line.text.contains(QLatin1String(PageName)))
            continue;
        ++warnings;
        ended += line.text.contains(QLatin1String("writer ended while it held the lock"));
    }
    if (say)
        std::printf("result=%d value=%u warnings=%d ended=%d\n", result, unsigned(value), warnings, ended);
    return 0;
}

void stopOnItsWay(void*)
{
    sayHeldAndWait();
}

// A writer after one that ended while publishing: publishes the flag value arguments[0], stopped
// (saying "held") once it has marked that it is on its way and before it takes the dead writer's
// lock over; prints "result=<r>".
KOV_CHILD_SCENARIO(publishOnItsWay, ChildExit::Immediately)
{
    KovCodingPageWriter* writer = kovCodingPageWriter_open();
    CHECK(writer);
    uint8_t page[KOV_CODING_PAGE_SIZE];
    const KovCodingPageFlag flag{Flag, arguments.value(0).toUInt()};
    CHECK(kovCodingPage_compose(&flag, 1, Vin, page) == KOV_CODING_PAGE_OK);
    quispMarkedLock_setHooks(stopOnItsWay, nullptr, nullptr, nullptr);
    const int result = kovCodingPageWriter_publish(writer, page, sizeof page, KOV_CODING_PAGE_COUNT_CHANGE);
    quispMarkedLock_setHooks(nullptr, nullptr, nullptr, nullptr);
    kovCodingPageWriter_close(writer);
    std::printf("result=%d\n", result);
    return 0;
}

// A host started while the page object exists but its writer has not sized it yet (what a writer
// that creates the page leaves between its two steps, for a moment or, killed then, for good).
// Says "waits" when it begins to wait for the size; prints "result=<r> value=<v> warnings=<n>
// again=<r2> waits=<w>", again the result of a second call (0xEEEE without an answer makes value).
KOV_CHILD_SCENARIO(readSmallPage, ChildExit::Immediately)
{
    int waits = 0;
    quispPageGetSh_setSmallPageHook(
        [](void* context) {
            ++*static_cast<int*>(context);
            std::fputs("waits\n", stdout);
            std::fflush(stdout);
        },
        &waits);
    int warnings = 0;
    uint32_t value = 0xEEEE;
    int result = 0;
    int again = 0;
    {
        const SlogCapture slog;
        result = get_coding(Flag, &value);
        // Said once; a page that stays small is not waited for again.
        uint32_t second = 0;
        again = get_coding(Flag, &second);
        for (const SlogCapture::Line& line : slog.lines())
            warnings += line.text.contains(QLatin1String("WARNING: ")) && line.text.contains(QLatin1String(PageName));
    }
    quispPageGetSh_setSmallPageHook(nullptr, nullptr);
    std::printf("result=%d value=%u warnings=%d again=%d waits=%d\n", result, unsigned(value), warnings, again, waits);
    return 0;
}

// Publishes the flag value as a writer does; 0 or an error code.
int publishFlag(KovCodingPageWriter* writer, uint32_t value)
{
    uint8_t page[KOV_CODING_PAGE_SIZE];
    const KovCodingPageFlag flag{Flag, value};
    if (kovCodingPage_compose(&flag, 1, Vin, page) != KOV_CODING_PAGE_OK)
        return -1;
    return kovCodingPageWriter_publish(writer, page, sizeof page, KOV_CODING_PAGE_COUNT_CHANGE);
}

struct HookCalls
{
    KovCodingPageWriter* writer = nullptr; // publishes the flag value 3 when set
    int calls = 0;
};

void onUnreadableCopy(void* context)
{
    auto* hook = static_cast<HookCalls*>(context);
    ++hook->calls;
    if (hook->writer && hook->calls == 1)
        publishFlag(hook->writer, 3);
}

// A page left unreadable with its change counted, the lock free: what a reader meets after a writer
// ended halfway through publishing, until the writer that takes its lock over has published. With
// "attached" first the host has read the page (flag 1) before; with "publishes" the next writer
// publishes the flag value 3 while the host looks (from the hook the client calls when it finds
// the page unreadable). Prints "result=<r> value=<v> warnings=<n> again=<r2> hook=<calls>", again
// the result of a second call (0xEEEE without an answer makes value).
KOV_CHILD_SCENARIO(readUnreadablePage, ChildExit::Immediately)
{
    const bool attached = arguments.contains(QStringLiteral("attached"));
    uint32_t value = 0;
    if (attached)
        CHECK(get_coding(Flag, &value) == 1 && value == 1);
    KovCodingPageWriter* writer = kovCodingPageWriter_open();
    CHECK(writer);
    const uint8_t unreadable[KOV_CODING_PAGE_SIZE] = {};
    CHECK(kovCodingPageWriter_publish(writer, unreadable, sizeof unreadable, KOV_CODING_PAGE_COUNT_CHANGE)
          == KOV_CODING_PAGE_OK);
    HookCalls hook;
    if (arguments.contains(QStringLiteral("publishes")))
        hook.writer = writer;
    quispPageGetSh_setUnreadableCopyHook(onUnreadableCopy, &hook);
    int warnings = 0;
    int result = 0;
    int again = 0;
    {
        const SlogCapture slog;
        value = 0xEEEE;
        result = get_coding(Flag, &value);
        // Said once; the next call neither waits again nor says it again.
        uint32_t second = 0;
        again = get_coding(Flag, &second);
        for (const SlogCapture::Line& line : slog.lines())
            warnings += line.text.contains(QLatin1String("WARNING: ")) && line.text.contains(QLatin1String(PageName));
    }
    quispPageGetSh_setUnreadableCopyHook(nullptr, nullptr);
    kovCodingPageWriter_close(writer);
    std::printf("result=%d value=%u warnings=%d again=%d hook=%d\n", result, unsigned(value), warnings, again,
                hook.calls);
    return 0;
}

struct Outcome
{
    int result = -1000;
    uint32_t value = 0;
    int warnings = -1;
    int ended = -1; // of the warnings, those that say the writer ended while publishing
};

// The outcome a waiter printed, or a failed check.
Outcome outcomeOf(const ChildResult& child, const QStringList& arguments)
{
    Outcome outcome;
    if (!child.exited || child.exitCode != 0) {
        qWarning("waiter %s: %s%s", qPrintable(arguments.join(QLatin1Char(' '))),
                 child.timedOut ? "did not return: " : "failed: ", child.stdErr.constData());
        return outcome;
    }
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("result=(-?\\d+) value=(\\d+) warnings=(\\d+) ended=(\\d+)"))
            .match(QString::fromLatin1(child.stdOut));
    if (match.hasMatch()) {
        outcome.result = match.captured(1).toInt();
        outcome.value = match.captured(2).toUInt();
        outcome.warnings = match.captured(3).toInt();
        outcome.ended = match.captured(4).toInt();
    }
    return outcome;
}

// Runs a waiter to its end; its outcome.
Outcome runWaiter(const QStringList& arguments)
{
    return outcomeOf(runInChildProcess(waitAs, arguments, 120000), arguments);
}

// The flag as a host started now reads it; 0xEEEE without an answer.
uint32_t freshFlag()
{
    const Outcome outcome = runWaiter({QStringLiteral("get_coding")});
    return outcome.result == 1 ? outcome.value : 0xEEEEu;
}

} // namespace

class TestCodingLocks : public QObject
{
    Q_OBJECT

private slots:
    void init() { cleanQuispNames(); }
    void cleanup() { cleanQuispNames(); }

    void lockWaits_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QStringList>("waiter"); // "attached" first: running since before
        QTest::addColumn<int>("result");
        QTest::addColumn<uint32_t>("value");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<uint32_t>("flagAfter"); // what a host started afterwards reads

        const QStringList publish{"publish", "3", "10000"};
        const QStringList publishBriefly{"publish", "3", "300"};
        const QStringList readFlag{"get_coding"};
        const int ok = KOV_CODING_PAGE_OK;
        const int systemError = KOV_CODING_PAGE_SYSTEM_ERROR;
        const int readLockFailed = QUISP_RESULT_READ_LOCK_FAILED;

        // A reader killed during its copy: the writer takes the lock over and publishes.
        QTest::newRow("reader killed, writer publishes") << "reader" << true << publish << ok << 0u << 0 << 3u;
        QTest::newRow("unmarked reader killed, writer publishes")
            << "unmarkedReader" << true << publish << ok << 0u << 0 << 3u;
        QTest::newRow("reader killed, host reads") << "reader" << true << readFlag << 1 << 1u << 0 << 1u;
        // A live reader is waited for, and the page stays as it is when it holds on too long.
        QTest::newRow("reader alive, writer gives up")
            << "reader" << false << publishBriefly << systemError << uint32_t(ETIMEDOUT) << 0 << 1u;
        QTest::newRow("reader alive, host reads") << "reader" << false << readFlag << 1 << 1u << 0 << 1u;

        // A writer killed while publishing: readers say so and return (until a writer publishes
        // again); the next writer recovers.
        const uint32_t none = 0xEEEEu;
        QTest::newRow("writer killed, host reads a flag") << "writer" << true << readFlag << 0 << none << 1 << none;
        QTest::newRow("writer killed, host reads the vehicle number")
            << "writer" << true << QStringList{"get_long_vin"} << 0 << 0u << 1 << none;
        QTest::newRow("writer killed, client attaches")
            << "writer" << true << QStringList{"attach"} << readLockFailed << 0u << 1 << none;
        // The attach's refresh and the look at the counter each say it once.
        QTest::newRow("writer killed, change attributes")
            << "writer" << true << QStringList{"changeAttr"} << readLockFailed << 0u << 2 << none;
        QTest::newRow("writer killed, next writer publishes") << "writer" << true << publish << ok << 0u << 0 << 3u;
        // A host that read the page before goes on with it, without waiting.
        QTest::newRow("writer killed, attached host reads a flag")
            << "writer" << true << QStringList{"attached", "get_coding"} << 1 << 1u << 0 << none;
        QTest::newRow("writer killed, attached host reads the vehicle number")
            << "writer" << true << QStringList{"attached", "get_long_vin"} << 1 << 17u << 0 << none;
        // A live writer that holds on: the same answers, and its page once it is done.
        QTest::newRow("writer alive, host reads") << "writer" << false << readFlag << 0 << 0xEEEEu << 1 << 2u;
        QTest::newRow("writer alive, another writer gives up")
            << "writer" << false << publishBriefly << systemError << uint32_t(ETIMEDOUT) << 0 << 2u;

        // An attach killed while it held the creation semaphore.
        QTest::newRow("attach killed, host reads") << "creation" << true << readFlag << 1 << 1u << 0 << 1u;
        QTest::newRow("attach killed, writer publishes") << "creation" << true << publish << ok << 0u << 0 << 3u;
    }

    void lockWaits()
    {
        QFETCH(QString, holder);
        QFETCH(bool, killed);
        QFETCH(QStringList, waiter);
        QFETCH(int, result);
        QFETCH(uint32_t, value);
        QFETCH(int, warnings);
        QFETCH(uint32_t, flagAfter);

        const KovCodingPageFlag one{Flag, 1};
        QCOMPARE(kovCodingPage_write(&one, 1, Vin), int(KOV_CODING_PAGE_OK));
        QCOMPARE(freshFlag(), 1u);

        std::unique_ptr<ChildProcess> attached;
        if (waiter.value(0) == QLatin1String("attached")) {
            attached = std::make_unique<ChildProcess>(ChildProgram::scenario(waitAs, waiter));
            QCOMPARE(attached->readLine(), QByteArray("held\n"));
        }

        auto holding = std::make_unique<ChildProcess>(ChildProgram::scenario(holdLock, {holder}));
        QVERIFY2(holding->isStarted(), holding->errorString().constData());
        const QByteArray said = holding->readLine();
        if (said != "held\n") {
            const ChildResult end = holding->waitForEnd();
            QFAIL(qPrintable(QStringLiteral("the holder did not take the lock: %1%2")
                                 .arg(QString::fromLatin1(said), QString::fromLatin1(end.stdErr))));
        }
        if (killed)
            holding.reset(); // SIGKILL, with the lock held

        Outcome outcome;
        if (attached) {
            QVERIFY(attached->write("go\n"));
            outcome = outcomeOf(attached->waitForEnd(120000), waiter);
        } else {
            outcome = runWaiter(waiter);
        }
        QCOMPARE(outcome.result, result);
        QCOMPARE(outcome.value, value);
        QCOMPARE(outcome.warnings, warnings);
        // A writer that ended while publishing is told from a live one, and said so at once.
        QCOMPARE(outcome.ended, holder == QLatin1String("writer") && killed ? warnings : 0);

        if (holding) {
            QVERIFY(holding->write("go\n"));
            const ChildResult end = holding->waitForEnd();
            QVERIFY2(end.exited && end.exitCode == 0, end.stdErr.constData());
        }
        QCOMPARE(freshFlag(), flagAfter);
        // The lock works for everyone afterwards.
        const Outcome next = runWaiter({QStringLiteral("publish"), QStringLiteral("4"), QStringLiteral("10000")});
        QCOMPARE(next.result, int(KOV_CODING_PAGE_OK));
        QCOMPARE(freshFlag(), 4u);
        QCOMPARE(createLockValue(), 1);
    }

    // A reader that meets the lock of a writer that ended while publishing, while the next writer
    // is on its way to take it over: it waits (within its bound) for that writer's whole page and
    // reads it, instead of answering nothing; when that writer does not come through in time, it
    // says so after its bound, naming the lock and the error.
    void readerAwaitsRecoveringWriter_data()
    {
        QTest::addColumn<QStringList>("reader");
        QTest::addColumn<bool>("writerGoes"); // the writer on its way is let go while the reader waits
        QTest::addColumn<QString>("outcome");
        const QStringList readFlag{"await", "get_coding"};
        QTest::newRow("host started now") << readFlag << true << "result=1 value=3 warnings=0 ended=0";
        QTest::newRow("vehicle number") << QStringList{"await", "get_long_vin"} << true
                                        << "result=1 value=17 warnings=0 ended=0";
        QTest::newRow("change attributes") << QStringList{"await", "changeAttr"} << true
                                           << "result=0 value=2 warnings=0 ended=0"; // the counter
        QTest::newRow("writer stays stopped") << readFlag << false << "result=0 value=61166 warnings=1 ended=1";
    }

    void readerAwaitsRecoveringWriter()
    {
        QFETCH(QStringList, reader);
        QFETCH(bool, writerGoes);
        QFETCH(QString, outcome);
        const KovCodingPageFlag one{Flag, 1};
        QCOMPARE(kovCodingPage_write(&one, 1, Vin), int(KOV_CODING_PAGE_OK));
        QCOMPARE(freshFlag(), 1u);
        {
            ChildProcess dead(ChildProgram::scenario(holdLock, {QStringLiteral("writer")}));
            QCOMPARE(dead.readLine(), QByteArray("held\n"));
        } // killed mid-copy, with the lock
        ChildProcess next(ChildProgram::scenario(publishOnItsWay, {QStringLiteral("3")}));
        QCOMPARE(next.readLine(), QByteArray("held\n"));

        // A host started now (one attached before goes on with the page it read, see lockWaits).
        ChildProcess host(ChildProgram::scenario(waitAs, reader));
        QCOMPARE(host.readLine(), QByteArray("awaits\n"));
        if (writerGoes)
            QVERIFY(next.write("go\n"));
        const ChildResult end = host.waitForEnd(120000);
        QVERIFY2(end.exited && end.exitCode == 0, end.ending().constData());
        QCOMPARE(QString::fromLatin1(end.stdOut).trimmed(), outcome);
        if (!writerGoes)
            QVERIFY(next.write("go\n"));
        const ChildResult written = next.waitForEnd(120000);
        QCOMPARE(written.stdOut, QByteArray("result=0\n"));
        QCOMPARE(freshFlag(), 3u);
        QCOMPARE(createLockValue(), 1);
    }

    // A page object created but not yet sized by its writer: a host waits (within its bound) for
    // the writer to size and publish it, and reads that page; when it stays small, the host says
    // so once, naming the size check, and does not wait for it again.
    void pageNotYetSized_data()
    {
        QTest::addColumn<bool>("writerGoes");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("writer sizes and publishes") << true << "result=1 value=2 warnings=0 again=1 waits=1";
        QTest::newRow("writer never does") << false << "result=0 value=61166 warnings=1 again=0 waits=1";
    }

    void pageNotYetSized()
    {
        QFETCH(bool, writerGoes);
        QFETCH(QString, outcome);
        QVERIFY(createSharedObject(PageName, 0));
        ChildProcess host(ChildProgram::scenario(readSmallPage));
        QCOMPARE(host.readLine(), QByteArray("waits\n"));
        if (writerGoes) {
            const KovCodingPageFlag two{Flag, 2};
            QCOMPARE(kovCodingPage_write(&two, 1, Vin), int(KOV_CODING_PAGE_OK));
        }
        const ChildResult end = host.waitForEnd(120000);
        QVERIFY2(end.exited && end.exitCode == 0, end.ending().constData());
        QCOMPARE(QString::fromLatin1(end.stdOut).trimmed(), outcome);
        QCOMPARE(createLockValue(), writerGoes ? 1 : -1);
    }

    // Two writers that start together after a writer ended while publishing: one takes the lock
    // over, the other waits its turn; neither fails.
    void writersTogetherAfterDeadWriter()
    {
        const KovCodingPageFlag one{Flag, 1};
        QCOMPARE(kovCodingPage_write(&one, 1, Vin), int(KOV_CODING_PAGE_OK));
        {
            ChildProcess dead(ChildProgram::scenario(holdLock, {QStringLiteral("writer")}));
            QCOMPARE(dead.readLine(), QByteArray("held\n"));
        } // killed mid-copy
        const QStringList first{"publish", "3", "10000"};
        const QStringList second{"publish", "4", "10000"};
        ChildProcess a(ChildProgram::scenario(waitAs, first));
        ChildProcess b(ChildProgram::scenario(waitAs, second));
        QCOMPARE(a.readLine(), QByteArray("publishing\n"));
        QCOMPARE(b.readLine(), QByteArray("publishing\n"));
        QCOMPARE(outcomeOf(a.waitForEnd(120000), first).result, int(KOV_CODING_PAGE_OK));
        QCOMPARE(outcomeOf(b.waitForEnd(120000), second).result, int(KOV_CODING_PAGE_OK));
        const uint32_t after = freshFlag();
        QVERIFY2(after == 3u || after == 4u, qPrintable(QString::number(after)));
    }

    void unreadablePage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("outcome");
        // Without a whole page a host answers nothing and says why, once; a whole page published
        // while it looks is what it reads.
        QTest::newRow("attached host") << QStringList{"attached"} << "result=0 value=61166 warnings=1 again=0 hook=1";
        QTest::newRow("host started now") << QStringList{} << "result=0 value=61166 warnings=1 again=0 hook=1";
        QTest::newRow("attached host, next writer publishes")
            << QStringList{"attached", "publishes"} << "result=1 value=3 warnings=0 again=1 hook=1";
        QTest::newRow("host started now, next writer publishes")
            << QStringList{"publishes"} << "result=1 value=3 warnings=0 again=1 hook=1";
    }

    void unreadablePage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, outcome);
        const KovCodingPageFlag one{Flag, 1};
        QCOMPARE(kovCodingPage_write(&one, 1, Vin), int(KOV_CODING_PAGE_OK));
        const ChildResult child = runInChildProcess(readUnreadablePage, arguments, 120000);
        QVERIFY2(child.exited && child.exitCode == 0, child.stdErr.constData());
        QCOMPARE(QString::fromLatin1(child.stdOut).trimmed(), outcome);
    }

    // A reader that holds on (stopped while it holds the read lock) keeps a writer waiting, but
    // not the hosts that start meanwhile: they read the page there is.
    void freshReadersWhileWriterWaits()
    {
        const KovCodingPageFlag one{Flag, 1};
        QCOMPARE(kovCodingPage_write(&one, 1, Vin), int(KOV_CODING_PAGE_OK));
        ChildProcess holding(ChildProgram::scenario(holdLock, {QStringLiteral("reader")}));
        QCOMPARE(holding.readLine(), QByteArray("held\n"));
        const QStringList publish{"publish", "5", "60000"};
        ChildProcess writer(ChildProgram::scenario(waitAs, publish));
        QCOMPARE(writer.readLine(), QByteArray("publishing\n"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(freshFlag(), 1u);
        QVERIFY(holding.write("go\n"));
        QCOMPARE(outcomeOf(writer.waitForEnd(120000), publish).result, int(KOV_CODING_PAGE_OK));
        QCOMPARE(freshFlag(), 5u);
    }
};

KOV_TEST_MAIN(TestCodingLocks)
#include "tst_codinglocks.moc"
