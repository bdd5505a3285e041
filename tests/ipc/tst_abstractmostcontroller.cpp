/*
 * Checks the controller base class in both directions against the recording back end. For replies,
 * a test hands a message to processMessage() and watches which signal of TestController comes out,
 * with which arguments and log lines. For calls, it uses the controller's send functions and
 * compares the message that the back end recorded. The back end is installed once and shared by
 * the tests, so its list is cleared before each of them. Further tests cover handle numbering,
 * threads and the registration of functions.
 */
#include "ipc/most/abstractmostcontroller.h"
#include "ipc/most/functionidlist.h"
#include "ipc/most/mostclassifiedstream.h"
#include "ipc/most/mostservicemanager.h"
#include "logcapture.h"
#include "recordingmostbackend.h"

#include <QThread>
#include <QtTest>

#include <memory>
#include <type_traits>
#include <utility>

namespace {

// Deliberately not registered as a meta type, so that a signal carrying it can't be filled from a
// payload.
struct NotStreamable
{
    int value = 0;
};

} // namespace

// A controller with one function for each case the tests need: plain and acknowledged methods,
// overloads, mixed parameters, an unfit type and two properties. Signals are matched by name:
// "play" leads to playSucceeded, playAccepted and playFailed, "volume" to volumeChanged and
// volumeFailed.
class TestController : public AbstractMostController
{
    Q_OBJECT

public:
    // The default mask F000 fixes the top four bits of a sender handle at 3 and leaves the lower
    // twelve for counting. The tests expect 0x3000 as the first handle.
    explicit TestController(quint16 senderHandleId = 0x3000, quint16 senderHandleMask = 0xF000)
        : AbstractMostController(0x22, 0x01, true, senderHandleId, senderHandleMask)
    {
        addMostMethod(0x200, "play");
        addMostAckMethod(0x201, "seek");
        addMostMethod(0x202, "twice");
        addMostMethod(0x203, "mixed");
        addMostMethod(0x204, "broken");
        // No signal is declared for "jump": it shows that a method without replies still numbers
        // its calls, and on its own counter.
        addMostAckMethod(0x205, "jump");
        addMostNotifiableProperty(0x300, "volume");
        // The capital letter is intended: the signal it has to find is titleChanged.
        addMostProperty(0x301, "Title");
    }

Q_SIGNALS:
    void playSucceeded(quint16 value);
    void playAccepted();
    void playFailed(QByteArray error);
    // Replies of an acknowledged method begin with the sender handle, so its signals take that as
    // their first parameter.
    void seekSucceeded(SenderHandle handle, quint32 position);
    void seekAccepted(SenderHandle handle);
    void seekFailed(SenderHandle handle, quint8 code, QByteArray information);
    // The order of these two overloads matters. The one declared first has the lower method index
    // and is the one the name "twice" reaches; swapping them breaks the dispatch row and two
    // registration rows.
    void twiceSucceeded(quint8 first);
    void twiceSucceeded(quint16 second);
    void mixedSucceeded(bool flag, QString text, MostClassifiedStream stream, QList<quint16> values);
    void brokenSucceeded(NotStreamable value);
    void volumeChanged(quint8 volume);
    void volumeFailed(QByteArray error);
    void titleChanged(QString title);
};

class TestAbstractMostController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void dispatch_data();
    void dispatch();
    void supportedFunctions();
    void sending_data();
    void sending();
    void handlesWrapAroundUnderTheMask_data();
    void handlesWrapAroundUnderTheMask();
    void foreignHandleIsDroppedBeforeDecoding();
    void unknownAckOperationTypeStillNumbersTheCall();
    void connectionStateAndFacadeCalls();
    void signalsReachAControllerInAnotherThread();
    void registrationReportsUnfitMembers();
    void registrationBySignal_data();
    void registrationBySignal();

private:
    // Belongs to the facade; the tests merely borrow it.
    RecordingMostBackend* m_backend = nullptr;
};

// Runs once before the tests, and so before any controller here could bring the facade into being
// with another back end.
void TestAbstractMostController::initTestCase()
{
    m_backend = RecordingMostBackend::install();
}

// Qt Test calls this before each test function and each data row, so the recorded calls of one row
// don't leak into the next.
void TestAbstractMostController::init()
{
    m_backend->clear();
}

void TestAbstractMostController::dispatch_data()
{
    QTest::addColumn<quint16>("functionId");
    QTest::addColumn<quint8>("opType");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("signal"); // empty: nothing is emitted
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("log"); // a part of a warning or error that must be logged

    // Builds one row from hex text. Without a log argument the row makes no demand on the log.
    auto row = [](const char* tag, quint16 functionId, quint8 opType, const char* hex,
                  const char* signal, const QVariantList& arguments, const QString& log = QString()) {
        QTest::newRow(tag) << functionId << opType << QByteArray::fromHex(hex) << QByteArray(signal)
                           << arguments << log;
    };
    const QVariant handle = QVariant::fromValue(SenderHandle(0x3000, true));
    // Numbers are read with the high byte first: 002a is 42.
    row("result", 0x200, 0xC, "002a", "playSucceeded(ushort)", {quint16(42)});
    row("processing", 0x200, 0xB, "", "playAccepted()", {});
    row("error", 0x200, 0xF, "0401", "playFailed(QByteArray)", {QByteArray::fromHex("0401")});
    // The values left out of 0 to F are B, C and F, the replies a plain method takes; 0x10 lies
    // beyond four bits. The payload would decode as a result, so a refusal can come from the
    // operation type alone.
    for (quint8 op : {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xD, 0xE, 0x10})
        row(qPrintable(QStringLiteral("plain method, op %1 refused").arg(op)), 0x200, op, "002a", "", {});
    // The first two bytes, 3000, are the handle; the remaining four, 00000010, are the position
    // 16.
    row("result ack", 0x201, 0xD, "300000000010", "seekSucceeded(SenderHandle,uint)",
        {handle, quint32(16)});
    row("processing ack", 0x201, 0xA, "3000", "seekAccepted(SenderHandle)", {handle});
    row("error ack", 0x201, 0x9, "3000040a", "seekFailed(SenderHandle,uchar,QByteArray)",
        {handle, quint8(4), QByteArray::fromHex("0a")});
    // The replies D, A and 9 are missing here because they are accepted, and 8 has a row of its
    // own below, as it logs something.
    for (quint8 op : {0x0, 0x1, 0x2, 0x3, 0x4, 0xB, 0xC, 0xE, 0xF})
        row(qPrintable(QStringLiteral("ack method, op %1 refused").arg(op)), 0x201, op, "3000", "", {});
    row("ack method without slots: not defined", 0x201, 0x8, "3000", "", {},
        QStringLiteral("Slot startSeek is not defined in TestController"));
    row("status", 0x300, 0xC, "07", "volumeChanged(uchar)", {quint8(7)});
    row("property error", 0x300, 0xF, "0b", "volumeFailed(QByteArray)", {QByteArray::fromHex("0b")});
    row("capitalised name", 0x301, 0xC, "024100", "titleChanged(QString)", {QStringLiteral("A")});
    row("invalid property op", 0x301, 0x1, "", "", {}, QStringLiteral("Trying to invoke an invalid method:"));
    row("property ack op refused", 0x300, 0x8, "3000", "", {});
    row("unknown function", 0x999, 0xC, "07", "", {});
    // A single byte fills the quint8 overload exactly, while the quint16 one would run out of data
    // and log it.
    row("lowest overload wins", 0x202, 0xC, "05", "twiceSucceeded(uchar)", {quint8(5)});
    // The payload splits into 01 for the flag, 024100 for "A", 0001610001 for the stream with "a"
    // and the byte 01, and 0002 0003 for the list. The list comes last and takes the rest of the
    // payload.
    row("mixed types", 0x203, 0xC, "01024100000161000100020003",
        "mixedSucceeded(bool,QString,MostClassifiedStream,QList<quint16>)",
        {true, QStringLiteral("A"),
         QVariant::fromValue(MostClassifiedStream{QStringLiteral("a"), QByteArray::fromHex("01")}),
         QVariant::fromValue(QList<quint16>{2, 3})});
    // Nothing is left for the list here, which counts as an empty list and not as missing data.
    row("missing trailing list is no fault", 0x203, 0xC, "0102410000006100",
        "mixedSucceeded(bool,QString,MostClassifiedStream,QList<quint16>)",
        {true, QStringLiteral("A"), QVariant::fromValue(MostClassifiedStream{QStringLiteral("a"), {}}),
         QVariant::fromValue(QList<quint16>())});
    // Too little data still emits the signal, with 0 for the missing number, and logs a message.
    // Too much data, in the next row, emits nothing.
    row("payload ends early", 0x200, 0xC, "", "playSucceeded(ushort)", {QVariant::fromValue(quint16(0))},
        QStringLiteral("Not enough data supplied for playSucceeded (trying to read parameter 0 of type ushort )"));
    row("payload too long", 0x200, 0xC, "002a01", "", {},
        QStringLiteral("playSucceeded did not finish reading the stream! Skipping..."));
    row("parameter type not registered", 0x204, 0xC, "01", "", {},
        QStringLiteral("type, which is not registered. Skipping..."));
}

// Puts a spy on the signals of the controller, so a row proves both that the expected signal came
// and that no other spied one did.
void TestAbstractMostController::dispatch()
{
    QFETCH(quint16, functionId);
    QFETCH(quint8, opType);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, log);

    TestController controller;
    // QSignalSpy is a QObject and can't be copied or moved, hence the pointers in the vector.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject* meta = controller.metaObject();
    // Starting at the base class's own offset leaves out the signals of QObject but takes in those
    // of AbstractMostController and TestController.
    for (int i = AbstractMostController::staticMetaObject.methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        bool recordable = method.methodType() == QMetaMethod::Signal;
        // A spy can't store a parameter whose type is unknown to the meta type system, so
        // brokenSucceeded gets none.
        for (int p = 0; recordable && p < method.parameterCount(); ++p)
            recordable = method.parameterType(p) != QMetaType::UnknownType;
        // The leading "2" is the mark that the SIGNAL() macro puts before a signature, and the
        // string form of the spy expects it.
        if (recordable)
            spies.emplace_back(new QSignalSpy(&controller, QByteArray("2" + method.methodSignature()).constData()));
    }

    // Created after the controller, because the constructor already warns about brokenSucceeded
    // and that line must not count as output of the dispatch.
    LogCapture capture;
    MostMessage message;
    message.header.functionId = functionId;
    message.header.operationType = opType;
    message.data = payload;
    controller.processMessage(message);

    // For a row with an empty signal no spy matches, so all of them have to be empty.
    for (const auto& spy : spies) {
        if (spy->signal() == signal) {
            QCOMPARE(spy->count(), 1);
            QCOMPARE(spy->at(0), arguments);
        } else {
            QVERIFY2(spy->isEmpty(), spy->signal().constData());
        }
    }
    if (!log.isEmpty()) {
        bool found = false;
        // Both texts are simplified before they are compared, because streamed log output puts
        // extra spaces between its parts.
        for (const QString& line : capture.messages(QtWarningMsg) + capture.messages(QtCriticalMsg))
            found = found || line.simplified().contains(log.simplified());
        QVERIFY2(found, qPrintable(capture.messages().join(QLatin1Char('\n'))));
    }
    // A controller never answers a reply.
    QVERIFY(m_backend->calls().isEmpty());
}

// A status of function 0 carries the list of functions as three-digit hex numbers at which support
// switches, beginning with "supported". 003 005 007 010 011 gives 0 to 2 on, 3 and 4 off, 5 and 6
// on, 7 to 00F off, 010 on, and off from 011. The last digit fills up the byte.
void TestAbstractMostController::supportedFunctions()
{
    TestController controller;
    QSignalSpy changed(&controller, &AbstractMostController::supportedFunctionsChanged);
    MostMessage message;
    message.header.functionId = 0x000;
    message.header.operationType = 0xC;
    message.data = QByteArray::fromHex("0030050070100110");
    controller.processMessage(message);
    QCOMPARE(changed.count(), 1);
    const FunctionIdList expected{0, 1, 2, 5, 6, 0x010};
    QCOMPARE(controller.supportedFunctions(), expected);
    QVERIFY(controller.isAlwaysAvailable());
}

// The call number selects the case in sendCall(); the other columns are what the recorded message
// and the returned handle must be. Functions without acknowledgement return an invalid handle and
// send bare arguments. For function 0x201 the payload starts with the handle, as in 3000 00000001
// for the number 1.
void TestAbstractMostController::sending_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<quint16>("functionId");
    QTest::addColumn<quint8>("opType");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<SenderHandle>("handle");
    QTest::addColumn<bool>("typed"); // the typed form of the call, with the same values

    const SenderHandle none;
    // Each row uses a new controller, so the handle of an acknowledged call is the first one.
    const SenderHandle first(0x3000, true);
    // Both forms run through the same expectations, which shows that they put the same bytes on
    // the bus.
    for (const bool typed : {true, false}) {
        // The lambda returns a pointer because its deduced return type would drop the reference
        // that newRow() returns, and the data would be streamed into a copy.
        const auto row = [typed](const char* name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name),
                                                                          typed ? "typed" : "Q_ARG")));
        };
        *row("start") << 0 << quint16(0x200) << quint8(0x0) << QByteArray::fromHex("0005") << none << typed;
        *row("abort") << 1 << quint16(0x200) << quint8(0x1) << QByteArray() << none << typed;
        *row("start result") << 2 << quint16(0x200) << quint8(0x2) << QByteArray::fromHex("02787900") << none << typed;
        *row("start ack") << 3 << quint16(0x201) << quint8(0x8) << QByteArray::fromHex("300000000001") << first << typed;
        *row("abort ack") << 4 << quint16(0x201) << quint8(0x7) << QByteArray::fromHex("3000") << first << typed;
        *row("start result ack") << 5 << quint16(0x201) << quint8(0x6) << QByteArray::fromHex("300001") << first
                                 << typed;
        *row("set property") << 6 << quint16(0x300) << quint8(0x0) << QByteArray::fromHex("03") << none << typed;
        *row("function list request") << 7 << quint16(0x000) << quint8(0x1) << QByteArray() << none << typed;
        *row("arguments end at the first empty one")
            << 8 << quint16(0x200) << quint8(0x0) << QByteArray::fromHex("01") << none << typed;
        *row("ten arguments") << 9 << quint16(0x200) << quint8(0x0) << QByteArray::fromHex("00010203040506070809")
                              << none << typed;
        *row("call with an operation type") << 10 << quint16(0x200) << quint8(0x5) << QByteArray::fromHex("0007")
                                            << none << typed;
    }
    // Calls written for the untyped form keep their meaning beside the typed overloads: a braced
    // list is an argument of the untyped form (empty, or a type name and a value).
    QTest::newRow("braced lists") << 11 << quint16(0x200) << quint8(0x0) << QByteArray::fromHex("0007") << none
                                  << false;
}

// Sends the call of the row `call` in the untyped form (Q_ARG) or the typed one. The untyped forms
// are deprecated, and kept for hosts: they are still tested.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
static SenderHandle sendCall(TestController& controller, int call, bool typed)
{
    // Ten different values, so that a lost or swapped argument shows in the payload 00 01 up to
    // 09.
    const quint8 a0 = 0, a1 = 1, a2 = 2, a3 = 3, a4 = 4, a5 = 5, a6 = 6, a7 = 7, a8 = 8, a9 = 9;
    const quint16 seven = 7;
    switch (call) {
    case 0: return typed ? controller.methodStart(0x200, quint16(5)) : controller.methodStart(0x200, Q_ARG(quint16, 5));
    // Aborting takes no arguments, so there is one form for both values of typed.
    case 1: return controller.methodAbort(0x200);
    case 2:
        return typed ? controller.methodStartResult(0x200, QStringLiteral("xy"))
                     : controller.methodStartResult(0x200, Q_ARG(QString, QStringLiteral("xy")));
    case 3: return typed ? controller.methodStart(0x201, quint32(1)) : controller.methodStart(0x201, Q_ARG(quint32, 1));
    case 4: return controller.methodAbort(0x201);
    case 5: return typed ? controller.methodStartResult(0x201, true) : controller.methodStartResult(0x201, Q_ARG(bool, true));
    case 6:
        if (typed)
            controller.setMostProperty(0x300, quint8(3));
        else
            controller.setMostProperty(0x300, Q_ARG(quint8, 3));
        return SenderHandle();
    case 7: controller.updateSupportedFunctions(); return SenderHandle();
    case 8:
        // The empty argument in the middle ends the list: the 2 behind it isn't sent and the
        // payload is 01, as in the typed call with one argument.
        return typed ? controller.methodStart(0x200, quint8(1))
                     : controller.methodStart(0x200, Q_ARG(quint8, 1), QGenericArgument(), Q_ARG(quint8, 2));
    case 9:
        if (typed)
            return controller.methodStart(0x200, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
        return controller.methodStart(0x200, Q_ARG(quint8, a0), Q_ARG(quint8, a1), Q_ARG(quint8, a2),
                                      Q_ARG(quint8, a3), Q_ARG(quint8, a4), Q_ARG(quint8, a5), Q_ARG(quint8, a6),
                                      Q_ARG(quint8, a7), Q_ARG(quint8, a8), Q_ARG(quint8, a9));
    case 10:
        return typed ? controller.invokeMostMethod(0x200, 0x5, seven)
                     : controller.invokeMostMethod(0x200, 0x5, Q_ARG(quint16, seven));
    // Makes four calls. The first three pass empty braces and send no payload; the last passes a
    // type name and the address of a value, which is why seven is a named variable.
    case 11:
        controller.methodStart(0x200, {});
        controller.invokeMostMethod(0x200, 0x0, {});
        controller.setMostProperty(0x200, {}, {});
        return controller.methodStart(0x200, {"quint16", &seven});
    }
    return SenderHandle();
}
QT_WARNING_POP

// What the typed calls take, as the compiler sees it.
template <typename T, typename = void>
struct TakesTyped : std::false_type
{
};
// Chosen when the call to methodStart() with a T is well formed; otherwise the substitution fails
// quietly and the primary template answers false. declval stands in for the objects, so nothing is
// constructed.
template <typename T>
struct TakesTyped<T, std::void_t<decltype(std::declval<AbstractMostController&>().methodStart(
                         quint16(1), std::declval<const T&>()))>> : std::true_type
{
};
// Has no meta type declaration, to prove that such a type is turned down at compile time.
struct NotAMetaType
{
};
static_assert(TakesTyped<quint16>::value && TakesTyped<QString>::value && TakesTyped<FunctionIdList>::value,
              "declared meta types are taken");
static_assert(!TakesTyped<NotAMetaType>::value, "a type without a meta type does not compile");
// If these counted as typed values, calls written with Q_ARG or with a type name and a pointer
// could pick the typed overload and send something else.
static_assert(!Kov::MostTyped::isValue<QGenericArgument> && !Kov::MostTyped::isValue<const char*>
                  && !Kov::MostTyped::isValue<int*>,
              "arguments of the untyped form and pointers are not typed values");

void TestAbstractMostController::sending()
{
    QFETCH(int, call);
    QFETCH(quint16, functionId);
    QFETCH(quint8, opType);
    QFETCH(QByteArray, payload);
    QFETCH(SenderHandle, handle);
    QFETCH(bool, typed);

    // A new controller for each row starts its handle counters afresh, which the expected 0x3000
    // relies on.
    TestController controller;
    const SenderHandle returned = sendCall(controller, call, typed);
    QCOMPARE(returned, handle);
    QList<RecordingMostBackend::Call> calls = m_backend->takeCalls();
    if (call == 11) {
        // The empty braced lists send no payload; the last call is the one compared.
        for (int i = 0; i + 1 < calls.size(); ++i)
            QCOMPARE(calls.at(i).message.data, QByteArray());
        // Case 11 records four calls; mid(3) keeps the last, so the checks below serve all rows
        // alike.
        calls = calls.mid(calls.size() - 1);
    }
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).operation, QStringLiteral("send(controller)"));
    QCOMPARE(calls.at(0).object, static_cast<void*>(&controller));
    const MostMessageHeader& header = calls.at(0).message.header;
    QCOMPARE(header.functionBlockId, quint8(0x22));
    QCOMPARE(header.instanceId, quint8(0x01));
    QCOMPARE(header.functionId, functionId);
    QCOMPARE(header.operationType, opType);
    QCOMPARE(header.sourceDeviceId, RecordingMostBackend::OwnDeviceId);
    QCOMPARE(header.targetDeviceId, RecordingMostBackend::RemoteDeviceId);
    // The separator makes the bytes readable in a failure message.
    QCOMPARE(calls.at(0).message.data.toHex(' '), payload.toHex(' '));
}

// The period is the number of handles the mask leaves free: 0x10000 - 0xF000 = 0x1000, 0x10000 -
// 0xFF00 = 0x100, and 2 for FFFE.
void TestAbstractMostController::handlesWrapAroundUnderTheMask_data()
{
    QTest::addColumn<quint16>("id");
    QTest::addColumn<quint16>("mask");
    QTest::addColumn<int>("period");
    QTest::newRow("mask F000, id 3000") << quint16(0x3000) << quint16(0xF000) << 0x1000;
    QTest::newRow("mask FF00, id 1200") << quint16(0x1200) << quint16(0xFF00) << 0x100;
    QTest::newRow("mask FFFE, id 0004") << quint16(0x0004) << quint16(0xFFFE) << 2;
}

void TestAbstractMostController::handlesWrapAroundUnderTheMask()
{
    QFETCH(quint16, id);
    QFETCH(quint16, mask);
    QFETCH(int, period);

    TestController controller(id, mask);
    // Uses up the whole range once. The low bits of id are zero in all rows, so id | i is the same
    // as id + i: 0x3000, 0x3001 and so on up to 0x3FFF.
    for (int i = 0; i < period; ++i) {
        const SenderHandle handle = controller.methodStart(0x201);
        QVERIFY(handle.valid);
        QCOMPARE(handle.handle, quint16(id | i));
    }
    // One call more than the period starts again at id, without spilling into the bits that the
    // mask fixes.
    QCOMPARE(controller.methodStart(0x201).handle, id);
    // Each method numbers its own calls; registering a method again starts it afresh.
    QCOMPARE(controller.methodStart(0x205).handle, id);
    // Method 0x201 has used id a second time by now, so its next handle is id + 1; the call of
    // 0x205 in between didn't move it.
    QCOMPARE(controller.methodStart(0x201).handle, quint16(id | (1 % period)));
    controller.addMostAckMethod(0x201, "seek");
    QCOMPARE(controller.methodStart(0x201).handle, id);
    m_backend->clear();
}

void TestAbstractMostController::foreignHandleIsDroppedBeforeDecoding()
{
    TestController controller;
    QSignalSpy succeeded(&controller, &TestController::seekSucceeded);
    LogCapture log;
    MostMessage message;
    message.header.functionId = 0x201;
    message.header.operationType = 0xD;
    // Under the mask F000 this handle gives 4000, not 3000, so the reply isn't for this
    // controller. Had it been decoded, the two bytes after the number would have been logged as
    // left over; the empty log at the end proves the order.
    message.data = QByteArray::fromHex("4000ffffffffffff"); // would also be too long
    controller.processMessage(message);
    // 3fff under the mask is 3000, so the reply is taken, although this controller hasn't handed
    // out that handle. The range decides, not a list of open calls.
    message.data = QByteArray::fromHex("3fff00000001");
    controller.processMessage(message);
    QCOMPARE(succeeded.count(), 1);
    QCOMPARE(succeeded.at(0).at(0).value<SenderHandle>(), SenderHandle(0x3fff, true));
    QCOMPARE(log.count(QtCriticalMsg), 0);
    QCOMPARE(log.count(QtWarningMsg), 0);
}

// Operation type 5 isn't one the acknowledged form knows. It is logged, yet the call still goes
// out unchanged, with the handle in front.
void TestAbstractMostController::unknownAckOperationTypeStillNumbersTheCall()
{
    TestController controller;
    LogCapture log;
    const SenderHandle handle = controller.invokeMostMethod(0x201, 0x5);
    QCOMPARE(handle, SenderHandle(0x3000, true));
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Unknown OPType for *Ack operation:  5")));
    const QList<MostMessage> sent = m_backend->takeSent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).header.operationType, quint8(0x5));
    QCOMPARE(sent.at(0).data.toHex(), QByteArray("3000"));
}

void TestAbstractMostController::connectionStateAndFacadeCalls()
{
    TestController controller;
    QVERIFY(!controller.isConnected());
    // The test emits the controller's own signals in place of the service; isConnected() follows
    // them.
    emit controller.connected(0x0200);
    QVERIFY(controller.isConnected());
    emit controller.disconnected();
    QVERIFY(!controller.isConnected());
    // The block id is the high byte and the instance id the low one: 0x22 and 0x01 give 0x2201.
    QCOMPARE(controller.functionBlockKey(), quint16(0x2201));

    // The switch goes through the facade to the back end, which stores the function id as the
    // address.
    controller.setNotificationEnabled(0x300, false);
    const QList<RecordingMostBackend::Call> calls = m_backend->takeCalls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).operation, QStringLiteral("setNotificationEnabled"));
    QCOMPARE(calls.at(0).address, quint16(0x300));
    QCOMPARE(calls.at(0).flag, false);
}

void TestAbstractMostController::signalsReachAControllerInAnotherThread()
{
    QThread thread;
    thread.start();
    TestController controller;
    // From here the controller belongs to the other thread, while processMessage() is still called
    // from this one.
    controller.moveToThread(&thread);
    QSignalSpy mixed(&controller, &TestController::mixedSucceeded);
    QSignalSpy functions(&controller, &TestController::supportedFunctionsChanged);

    MostMessage message;
    message.header.functionId = 0x203;
    message.header.operationType = 0xC;
    message.data = QByteArray::fromHex("01024100000161000100020003");
    controller.processMessage(message);
    message.header.functionId = 0x000;
    // The operation type 0xC is kept from the first message. The payload 003 switches support off
    // at 3, which leaves 0, 1 and 2.
    message.data = QByteArray::fromHex("0030");
    controller.processMessage(message);

    // The list signal belongs to the second message. Once it has arrived, the signal of the first
    // must be there too, so mixed is compared without waiting.
    QTRY_COMPARE(functions.count(), 1);
    QCOMPARE(mixed.count(), 1);
    QCOMPARE(mixed.at(0).at(2).value<MostClassifiedStream>(),
             (MostClassifiedStream{QStringLiteral("a"), QByteArray::fromHex("01")}));
    QCOMPARE(mixed.at(0).at(3).value<QList<quint16>>(), (QList<quint16>{2, 3}));
    QCOMPARE(functions.at(0).at(0).value<FunctionIdList>(), (FunctionIdList{0, 1, 2}));
    // The stored list is polled, as it need not be set at the moment the signal is seen.
    QTRY_COMPARE(controller.supportedFunctions(), (FunctionIdList{0, 1, 2}));

    thread.quit();
    // Waiting ensures that nothing still runs in the thread when the controller, declared after it
    // and so destroyed first, goes away.
    thread.wait();
    controller.moveToThread(QThread::currentThread());
}

void TestAbstractMostController::registrationReportsUnfitMembers()
{
    // Here the capture comes before the controller, since the warning it looks for is given in the
    // constructor.
    LogCapture log;
    TestController controller;
    // The signal of a type that is not registered is found at registration, not when a reply comes.
    QCOMPARE(controller.refusedMostMembers(), QList<QByteArray>{"brokenSucceeded"});
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("brokenSucceeded")));
    // A controller keeps what it registered: a method it takes no replies of still numbers its calls.
    QVERIFY(controller.hasMostFunction(0x204));
    QVERIFY(controller.hasMostFunction(0x205));
    controller.addMostMethod(0x206, "noReplies");
    QVERIFY(controller.hasMostFunction(0x206));
    // A method with no reply signals at all isn't counted as refused; the list still holds just
    // brokenSucceeded.
    QCOMPARE(controller.refusedMostMembers().size(), 1);
    QVERIFY(!controller.hasMostFunction(0x207));
}

// The number picks the case in the test below, and the flag says whether the registration must
// succeed.
void TestAbstractMostController::registrationBySignal_data()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<bool>("registered");
    QTest::newRow("method by its result") << 0 << true;
    QTest::newRow("ack method by its error") << 1 << true;
    QTest::newRow("property by its status") << 2 << true;
    QTest::newRow("notifiable property by its error") << 3 << true;
    QTest::newRow("a status as a method's reply") << 4 << false;
    QTest::newRow("a signal of a type not registered") << 5 << false;
    QTest::newRow("an overload the name does not reach") << 6 << false;
    QTest::newRow("an overload the name reaches") << 7 << true;
}

void TestAbstractMostController::registrationBySignal()
{
    QFETCH(int, member);
    QFETCH(bool, registered);
    TestController controller;
    // Created after the controller, whose constructor logs a warning of its own; counted here, it
    // would make the good registrations look refused.
    LogCapture log;
    bool result = false;
    switch (member) {
    case 0: result = controller.addMostMethod(0x210, &TestController::playSucceeded); break;
    case 1: result = controller.addMostAckMethod(0x210, &TestController::seekFailed); break;
    case 2: result = controller.addMostProperty(0x210, &TestController::volumeChanged); break;
    case 3: result = controller.addMostNotifiableProperty(0x210, &TestController::volumeFailed); break;
    // The ending of the signal's name says which reply it stands for. "Changed" belongs to a
    // property, so it can't serve as a reply of a method.
    case 4: result = controller.addMostMethod(0x210, &TestController::volumeChanged); break;
    case 5: result = controller.addMostMethod(0x210, &TestController::brokenSucceeded); break;
    case 6:
        // The cast chooses the quint16 overload. The name leads to the one declared first, quint8,
        // so this registration is refused, and the same call with quint8 in the next case
        // succeeds.
        result = controller.addMostMethod(
            0x210, static_cast<void (TestController::*)(quint16)>(&TestController::twiceSucceeded));
        break;
    case 7:
        result = controller.addMostMethod(
            0x210, static_cast<void (TestController::*)(quint8)>(&TestController::twiceSucceeded));
        break;
    }
    QCOMPARE(result, registered);
    // A refusal must leave a warning, and a success must leave none.
    QCOMPARE(log.count(QtWarningMsg) > 0, !registered);
    if (member == 0) {
        // A reply of the function reaches the very signal it was registered by.
        QSignalSpy succeeded(&controller, &TestController::playSucceeded);
        MostMessage message;
        message.header.functionId = 0x210;
        message.header.operationType = 0xC;
        message.data = QByteArray::fromHex("002a");
        controller.processMessage(message);
        QCOMPARE(succeeded.count(), 1);
        QCOMPARE(succeeded.at(0).at(0).value<quint16>(), quint16(42));
    }
}

// Runs with a QCoreApplication, which gives the waiting checks an event loop without needing a
// display. The moc include below is required because classes with Q_OBJECT are declared in this
// source file.
QTEST_GUILESS_MAIN(TestAbstractMostController)
#include "tst_abstractmostcontroller.moc"
