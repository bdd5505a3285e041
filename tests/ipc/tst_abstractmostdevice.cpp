/*
 * Checks how an AbstractMostDevice turns incoming messages into slot calls, replies and
 * subscriptions, without a real bus. A test builds a message with request(), passes it to
 * processMessage(), then compares two traces: the slot calls a TestDevice noted as text, and the
 * messages the shared RecordingMostBackend caught, which sentMessages() also turns into text.
 * RegistrationDevice serves the tests where functions are registered after construction, some with
 * members that cannot be used. The backend is installed once and cleared before each test, while
 * devices are built afresh, so no subscription carries over.
 */
#include "ipc/most/abstractmostdevice.h"
#include "ipc/most/functionidlist.h"
#include "ipc/most/mostclassifiedstream.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/mostservicemanager.h"
#include "logcapture.h"
#include "recordingmostbackend.h"

#include <QThread>
#include <QtTest>

// Device under test that writes down each call it receives. The registered name, capitalised,
// follows a prefix chosen by the operation: "play" leads to startPlay and abortPlay, "volume" to
// setVolume and incrementVolume. Renaming a slot or a registration therefore breaks the match, and
// the data rows below depend on these ids.
class TestDevice : public AbstractMostDevice
{
    Q_OBJECT

public:
    TestDevice() : AbstractMostDevice(0x31, 0x02)
    {
        // The base constructor has finished by now, so metaObject() already describes TestDevice
        // and its slots can be found by name from here.
        addMostMethod(0x200, "play");
        addMostAckMethod(0x201, "seek");
        addMostNotifiableProperty(0x300, "volume");
        addMostProperty(0x301, "title");
        addMostNotifiableProperty(0x302, "balance");
    }

    // Receives the requests to report a property: a get, the second half of a set-get, and a new
    // subscription. It does not go through record(), so lastThread stays as it was. With an empty
    // payload the noted text ends in a space, which the expected strings repeat.
    void notifyPropertyChanged(quint16 functionId, quint16 clientId, const QByteArray& payload) override
    {
        calls << QStringLiteral("notifyPropertyChanged %1 %2 %3")
                     .arg(functionId, 3, 16, QLatin1Char('0'))
                     .arg(clientId, 4, 16, QLatin1Char('0'))
                     .arg(QString::fromLatin1(payload.toHex()));
    }

    QStringList calls;
    // Thread in which the latest slot ran, null until one has run. The cross-thread test compares
    // it with the test's own thread.
    QThread* lastThread = nullptr;

public Q_SLOTS:
    void startPlay(quint16 clientId, quint8 track)
    {
        record(QStringLiteral("startPlay %1 %2").arg(clientId, 4, 16, QLatin1Char('0')).arg(track));
    }
    void abortPlay(quint16 clientId)
    {
        record(QStringLiteral("abortPlay %1").arg(clientId, 4, 16, QLatin1Char('0')));
    }
    // Has no leading client id, unlike the other slots. The row "slot without client id" relies on
    // this: operation 2 on 0x200 gets an error reply and this slot is not called.
    void startResultPlay(quint8 track) { record(QStringLiteral("startResultPlay %1").arg(track)); }
    // The client id comes from the message's source address, the other two from its payload:
    // 3a0100000010 gives handle 3a01 and position 0x10, noted as 16.
    void startSeek(quint16 clientId, SenderHandle handle, quint32 position)
    {
        record(QStringLiteral("startSeek %1 %2 %3")
                   .arg(clientId, 4, 16, QLatin1Char('0'))
                   .arg(handle.handle, 4, 16, QLatin1Char('0'))
                   .arg(position));
    }
    void abortSeek(quint16 clientId, SenderHandle handle)
    {
        record(QStringLiteral("abortSeek %1 %2").arg(clientId, 4, 16, QLatin1Char('0')).arg(handle.handle, 4, 16, QLatin1Char('0')));
    }
    void setVolume(quint16 clientId, quint8 volume)
    {
        record(QStringLiteral("setVolume %1 %2").arg(clientId, 4, 16, QLatin1Char('0')).arg(volume));
    }
    void incrementVolume(quint16 clientId, quint8 steps)
    {
        record(QStringLiteral("incrementVolume %1 %2").arg(clientId, 4, 16, QLatin1Char('0')).arg(steps));
    }
    void setTitle(quint16 clientId, QString title, MostClassifiedStream cover)
    {
        // The arg() taking three strings replaces its markers in one pass, so a percent sign
        // inside the title is not mistaken for a later marker.
        record(QStringLiteral("setTitle %1 %2 %3 %4")
                   .arg(clientId, 4, 16, QLatin1Char('0'))
                   .arg(title, cover.mediaType, QString::fromLatin1(cover.data.toHex())));
    }

private:
    void record(const QString& call)
    {
        calls << call;
        lastThread = QThread::currentThread();
    }
};

namespace {
// Must stay unknown to Qt's meta-type system. Registering it would change the outcome of the
// "bend" and "shade" rows, which expect the members taking it to be refused.
struct NotRegistered
{
    int value = 0;
};
} // namespace

// Members that fit and members that do not, for registrations made after construction.
class RegistrationDevice : public AbstractMostDevice
{
    Q_OBJECT

public:
    RegistrationDevice() : AbstractMostDevice(0x31, 0x02) {}

public Q_SLOTS:
    // A usable member, and the only one here for "play", so registering that name leaves the
    // refused list empty.
    void startPlay(quint16 clientId, quint8 track) { Q_UNUSED(clientId) Q_UNUSED(track) }
    // The only member for "stop": it shows that a method counts as registered without a start
    // slot.
    void abortStop(quint16 clientId) { Q_UNUSED(clientId) }
    void startResultSkip(quint8 track) { Q_UNUSED(track) }
    // The client id has to be a quint16. With int the member is found by name but refused.
    void startJump(int clientId) { Q_UNUSED(clientId) }
    void startBend(quint16 clientId, NotRegistered value) { Q_UNUSED(clientId) Q_UNUSED(value) }
    void setLevel(quint16 clientId, quint8 level) { Q_UNUSED(clientId) Q_UNUSED(level) }
    void setShade(quint16 clientId, NotRegistered value) { Q_UNUSED(clientId) Q_UNUSED(value) }
    // The client id and ten values make eleven parameters, one over the limit of ten that the
    // registration test names.
    void startWide(quint16 clientId, quint8 a, quint8 b, quint8 c, quint8 d, quint8 e, quint8 f,
                   quint8 g, quint8 h, quint8 i, quint8 j)
    {
        Q_UNUSED(clientId) Q_UNUSED(a) Q_UNUSED(b) Q_UNUSED(c) Q_UNUSED(d) Q_UNUSED(e) Q_UNUSED(f)
        Q_UNUSED(g) Q_UNUSED(h) Q_UNUSED(i) Q_UNUSED(j)
    }
};

namespace {

// Builds a message addressed to the function block and instance that the test devices are
// constructed with (0x31, 0x02). The source becomes the client id in slot calls and the address
// that replies go to.
MostMessage request(quint16 source, quint16 functionId, quint8 opType, const QByteArray& payload)
{
    MostMessage message;
    message.header.functionBlockId = 0x31;
    message.header.instanceId = 0x02;
    message.header.functionId = functionId;
    message.header.operationType = opType;
    message.header.sourceDeviceId = source;
    message.header.targetDeviceId = RecordingMostBackend::OwnDeviceId;
    message.data = payload;
    return message;
}

// "<operation> <target(s)> <op type> <function id> <payload>" for each message the device sent.
QStringList sentMessages(RecordingMostBackend* backend)
{
    // takeCalls() hands over the recorded calls and empties the record, so a second call in the
    // same test lists only what was sent since the first. The multi-step tests depend on that.
    QStringList out;
    for (const RecordingMostBackend::Call& call : backend->takeCalls()) {
        QString target;
        if (call.operation == QLatin1String("broadcast")) {
            QStringList targets;
            for (quint16 t : call.targets)
                targets << QStringLiteral("%1").arg(t, 4, 16, QLatin1Char('0'));
            // Targets keep the order in which they were recorded, so a test that compares a
            // broadcast also fixes the order of the subscribers.
            target = QStringLiteral("broadcast ") + targets.join(QLatin1Char(','));
        } else {
            target = QStringLiteral("to %1").arg(call.address, 4, 16, QLatin1Char('0'));
            // The address given to the backend and the one in the header should agree. If they
            // differ, the extra text makes the comparison with the expected line fail.
            if (call.address != call.message.header.targetDeviceId)
                target += QStringLiteral("(header %1)").arg(call.message.header.targetDeviceId);
        }
        const MostMessageHeader& h = call.message.header;
        QString line = QStringLiteral("%1 %2 %3").arg(target).arg(h.operationType, 1, 16)
                           .arg(h.functionId, 3, 16, QLatin1Char('0'));
        // An empty payload adds nothing, not even a space, so a line without data ends at the
        // function id.
        if (!call.message.data.isEmpty())
            line += QLatin1Char(' ') + QString::fromLatin1(call.message.data.toHex());
        // A reply carrying another block or instance gets a suffix that no expected string
        // contains, so each test using this helper checks the sender's identity too.
        if (h.functionBlockId != 0x31 || h.instanceId != 0x02)
            line += QStringLiteral(" wrong block");
        out << line;
    }
    return out;
}

} // namespace

// Qt Test runs init() before each test function and, for the data-driven ones, before each row, so
// a row starts with an empty backend record.
class TestAbstractMostDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void requests_data();
    void requests();
    void freshDeviceListsTheStandardFunctions();
    void notificationSwitches();
    void setAllSubscribesNotifiablePropertiesOnly();
    void clearFunctionsRefusesNonProperties();
    void invalidNotificationMode();
    void statusChangesGoToSubscribers();
    void replyHelpers_data();
    void replyHelpers();
    void resetNotificationsKeepsOnlyTheDevice();
    void activationAndPendingResults();
    void requestsFromAnotherThreadReachSlotsQueued();
    void registrationResolvesMembers_data();
    void registrationResolvesMembers();
    void misspeltMethodIsNotServed();

private:
    // Set once in initTestCase() and shared by all tests. They read what was sent through it, so
    // init() has to clear it in between.
    RecordingMostBackend* m_backend = nullptr;
};

void TestAbstractMostDevice::initTestCase()
{
    m_backend = RecordingMostBackend::install();
}

void TestAbstractMostDevice::init()
{
    m_backend->clear();
}

void TestAbstractMostDevice::requests_data()
{
    QTest::addColumn<quint16>("source");
    QTest::addColumn<quint16>("functionId");
    QTest::addColumn<quint8>("opType");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("sent");

    auto row = [](const char* tag, quint16 source, quint16 functionId, quint8 opType,
                  const char* hex, const QStringList& calls, const QStringList& sent) {
        // Columns are streamed in the order they were added in requests_data(). Changing one order
        // without the other puts values under the wrong name or type.
        QTest::newRow(tag) << source << functionId << opType << QByteArray::fromHex(hex) << calls << sent;
    };
    row("start", 0x0101, 0x200, 0x0, "07", {"startPlay 0101 7"}, {});
    row("request from address 0 keeps its client id", 0x0000, 0x200, 0x0, "07",
        {"startPlay 0000 7"}, {});
    row("abort", 0x0101, 0x200, 0x1, "", {"abortPlay 0101"}, {});
    // The reply to an operation that is not served carries 04 and then the operation type: 0402
    // for operation 2 here, 0403 for the increment of a method below.
    row("slot without client id", 0x0101, 0x200, 0x2, "07", {}, {"to 0101 f 200 0402"});
    row("start ack", 0x0101, 0x201, 0x8, "3a0100000010", {"startSeek 0101 3a01 16"}, {});
    row("abort ack", 0x0101, 0x201, 0x7, "3a01", {"abortSeek 0101 3a01"}, {});
    // For the acknowledged operations the error goes out as type 9 and repeats the handle first:
    // 3a01, then 0406. The plain start in the next row gets type f without the handle, although
    // its payload holds the same bytes.
    row("start result ack not defined", 0x0101, 0x201, 0x6, "3a01", {}, {"to 0101 9 201 3a010406"});
    row("plain start of an ack method", 0x0101, 0x201, 0x0, "3a01", {}, {"to 0101 f 201 0400"});
    row("ack start of a plain method", 0x0101, 0x200, 0x8, "3a01", {}, {"to 0101 9 200 3a010408"});
    // Only one of the two handle bytes arrived, and the reply repeats just that byte before 0408.
    row("ack error reply of a short payload", 0x0101, 0x200, 0x8, "3a", {}, {"to 0101 9 200 3a0408"});
    row("increment of a method", 0x0101, 0x200, 0x3, "", {}, {"to 0101 f 200 0403"});
    // Length is checked on one side only. Here 07 fills the track and 08 is left over, so the slot
    // is not called and error 05 goes out. In the next row the position is missing, yet startSeek
    // runs with 0.
    row("payload too long", 0x0101, 0x200, 0x0, "0708", {}, {"to 0101 f 200 05"});
    row("payload ends early", 0x0101, 0x201, 0x8, "3a01", {"startSeek 0101 3a01 0"}, {});
    row("set", 0x0101, 0x300, 0x0, "05", {"setVolume 0101 5"}, {});
    // Operation 2 does both steps in order: the setter runs first, then the property is reported
    // to the requesting client, with the request's payload passed along.
    row("set get", 0x0101, 0x300, 0x2, "05",
        {"setVolume 0101 5", "notifyPropertyChanged 300 0101 05"}, {});
    row("get", 0x0101, 0x300, 0x1, "", {"notifyPropertyChanged 300 0101 "}, {});
    // A get is passed to notifyPropertyChanged() even for an id that was not registered, while a
    // set of the same id, further down, produces neither a call nor a reply.
    row("get of an unknown function", 0x0101, 0x3ff, 0x1, "", {"notifyPropertyChanged 3ff 0101 "}, {});
    row("increment", 0x0101, 0x300, 0x3, "02", {"incrementVolume 0101 2"}, {});
    row("decrement not defined", 0x0101, 0x300, 0x4, "02", {}, {"to 0101 f 300 0404"});
    row("property ack op", 0x0101, 0x300, 0x6, "3a01", {}, {"to 0101 9 300 3a010406"});
    row("invalid property op", 0x0101, 0x300, 0x9, "", {}, {});
    row("set of an unknown property", 0x0101, 0x3ff, 0x0, "05", {}, {});
    // Two values are read from one payload: 41 42 is the title AB, 61 the media type a, and the
    // remaining aabb becomes the stream's data.
    row("text and classified stream", 0x0101, 0x301, 0x0, "0241420000026100aabb",
        {"setTitle 0101 AB a aabb"}, {});
    // The list is packed as 12-bit entries at which presence flips, starting with present at 000.
    // Read as 003 200 202 300 303 and a padding 0, it says 000 to 002, 200 to 201 and 300 to 302.
    row("function list", 0x0101, 0x000, 0x1, "", {}, {"to 0101 c 000 0032002023003030"});
    row("function list to address 0", 0x0000, 0x000, 0x1, "", {}, {"to 0000 c 000 0032002023003030"});
    row("set of the function list", 0x0101, 0x000, 0x0, "", {}, {"to 0101 f 000 0400"});
    row("notification state, nobody subscribed", 0x0101, 0x001, 0x1, "0300", {}, {"to 0101 c 001 0300"});
    row("notification state, three bytes", 0x0101, 0x001, 0x1, "030000", {}, {"to 0101 f 001 05"});
    // The refused function id closes the error payload, here 0200. A method and a property that is
    // not notifiable are refused in the same way.
    row("notification state of a method", 0x0101, 0x001, 0x1, "0200", {}, {"to 0101 f 001 07010200"});
    row("notification state of a plain property", 0x0101, 0x001, 0x1, "0301", {}, {"to 0101 f 001 07010301"});
    row("notification check, nothing", 0x0101, 0x002, 0x1, "0202", {}, {"to 0101 c 002 0202"});
    // Without a device id in the payload the id is read as 0, and the reply repeats it as 0000
    // instead of reporting an error.
    row("notification check, short payload", 0x0101, 0x002, 0x1, "", {}, {"to 0101 c 002 0000"});
}

void TestAbstractMostDevice::requests()
{
    QFETCH(quint16, source);
    QFETCH(quint16, functionId);
    QFETCH(quint8, opType);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, sent);

    TestDevice device;
    // Created after the device, so what the registrations in its constructor log is not captured.
    LogCapture log;
    device.processMessage(request(source, functionId, opType, payload));
    QCOMPARE(device.calls, calls);
    QCOMPARE(sentMessages(m_backend), sent);
    // The spaces around f and 9 tie the match to the operation type, since function ids have three
    // digits and a payload is not followed by a space.
    const bool errorSent = !sent.isEmpty() && (sent.first().contains(QLatin1String(" f "))
                                               || sent.first().contains(QLatin1String(" 9 ")));
    // Works in both directions: an error reply must be logged as a warning, and a request without
    // an error reply must not log one.
    QCOMPARE(log.containsPart(QtWarningMsg, QStringLiteral("Sending error MOST message: MostMessage {")),
             errorSent);
}

void TestAbstractMostDevice::freshDeviceListsTheStandardFunctions()
{
    // The base class on its own, with nothing registered, still offers 000, 001 and 002. The
    // packed list is the single entry 003 plus a padding digit, giving 0030.
    AbstractMostDevice device(0x31, 0x02);
    device.processMessage(request(0x0101, 0x000, 0x1, QByteArray()));
    QCOMPARE(sentMessages(m_backend), QStringList{"to 0101 c 000 0030"});
}

void TestAbstractMostDevice::notificationSwitches()
{
    // QByteArray::fromHex() skips characters that are not hex digits, so the spaces in the
    // payloads below just set apart mode, device and function ids.
    TestDevice device;
    // Mode 1: 0x300 and 0x302 are subscribed and told; the method 0x200 is refused on its own.
    device.processMessage(request(0x0101, 0x001, 0x0, QByteArray::fromHex("01 0155 0300 0200 0302")));
    QCOMPARE(device.calls, (QStringList{"notifyPropertyChanged 300 0155 ",
                                         "notifyPropertyChanged 302 0155 "}));
    QCOMPARE(sentMessages(m_backend), QStringList{"to 0101 f 001 20100200"});
    QCOMPARE(device.subscribers(0x300), QSet<quint16>{0x0155});
    QCOMPARE(device.subscribers(0x302), QSet<quint16>{0x0155});

    // A second subscriber makes the next reply show its layout: 0300 is the property, followed by
    // 0102 and 0155. The check on 0x002 turns this round, with the device 0155 first and then its
    // properties 0300 and 0302.
    device.addSubscriber(0x0102, 0x300);
    device.processMessage(request(0x0101, 0x001, 0x1, QByteArray::fromHex("0300")));
    QCOMPARE(sentMessages(m_backend), QStringList{"to 0101 c 001 030001020155"});
    device.processMessage(request(0x0101, 0x002, 0x1, QByteArray::fromHex("0155")));
    QCOMPARE(sentMessages(m_backend), QStringList{"to 0101 c 002 015503000302"});

    // Mode 3 with the list ending: clears 0x300 only; mode 2 clears everything of the device.
    device.calls.clear();
    device.processMessage(request(0x0101, 0x001, 0x0, QByteArray::fromHex("03 0155 0300")));
    QCOMPARE(device.subscribers(0x300), QSet<quint16>{0x0102});
    QCOMPARE(device.subscribers(0x302), QSet<quint16>{0x0155});
    device.processMessage(request(0x0101, 0x001, 0x0, QByteArray::fromHex("02 0155")));
    QVERIFY(device.subscribers(0x302).isEmpty());
    // Unsubscribing is silent: neither a property report nor a message follows. The calls had to
    // be cleared above for this to hold.
    QVERIFY(device.calls.isEmpty());
    QVERIFY(sentMessages(m_backend).isEmpty());
}

void TestAbstractMostDevice::setAllSubscribesNotifiablePropertiesOnly()
{
    TestDevice device;
    // The arguments are the sender, the mode, the device to subscribe and the function list. Mode
    // 0 ignores the list, so the method 0x200 in it causes no error, and the subscriber is 0x0177,
    // not the sender.
    device.setNotification(0x0101, 0, 0x0177, {0x200});
    QCOMPARE(device.calls, (QStringList{"notifyPropertyChanged 300 0177 ",
                                         "notifyPropertyChanged 302 0177 "}));
    QCOMPARE(device.subscribers(0x300), QSet<quint16>{0x0177});
    QVERIFY(device.subscribers(0x301).isEmpty());
    QVERIFY(device.subscribers(0x000).isEmpty());
    QVERIFY(sentMessages(m_backend).isEmpty());
}

void TestAbstractMostDevice::clearFunctionsRefusesNonProperties()
{
    TestDevice device;
    // addSubscriber() accepts a property that is not notifiable, which gives mode 3 something to
    // clear on 0x301.
    device.addSubscriber(0x0177, 0x301);
    device.setNotification(0x0101, 3, 0x0177, {0x200, 0x301, 0x999});
    QVERIFY(device.subscribers(0x301).isEmpty());
    // One error goes out for each refused id, to the sender 0x0101 and not to the device being
    // unsubscribed. The method and the unknown id are refused, but 0x301 is cleared between them,
    // so a refusal does not stop the rest of the list.
    QCOMPARE(sentMessages(m_backend), (QStringList{"to 0101 f 001 20200200", "to 0101 f 001 20200999"}));
}

void TestAbstractMostDevice::invalidNotificationMode()
{
    TestDevice device;
    LogCapture log;
    device.processMessage(request(0x0101, 0x001, 0x0, QByteArray::fromHex("05 0155 0300")));
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Invalid notification mode: 5")));
    // An unknown mode is only logged. The sender gets no error reply, and the subscription it
    // named is not made.
    QVERIFY(sentMessages(m_backend).isEmpty());
    QVERIFY(device.subscribers(0x300).isEmpty());
}

// The untyped forms are deprecated, and kept for hosts: they are still tested beside the typed ones.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

void TestAbstractMostDevice::statusChangesGoToSubscribers()
{
    TestDevice device;
    device.notifyMostPropertyChange(0x300, Q_ARG(quint8, 9));
    QVERIFY(sentMessages(m_backend).isEmpty()); // nobody subscribed: the facade drops it

    device.addSubscriber(0x0177, 0x300);
    device.addSubscriber(0x0101, 0x300);
    // Removing a device that was not subscribed changes nothing: both others still appear in the
    // broadcast.
    device.removeSubscriber(0x0999, 0x300);
    device.notifyMostPropertyChange(0x300, Q_ARG(quint8, 9), Q_ARG(QString, QStringLiteral("x")));
    // A client id sends the status to that device alone, though 0x0105 is not a subscriber. In the
    // typed form below, client id 0 stands for all subscribers.
    device.notifyMostPropertyChange(0x0105, 0x300, Q_ARG(quint8, 9));
    // The typed form: the same messages.
    device.notifyMostProperty(0, 0x300, quint8(9), QStringLiteral("x"));
    device.notifyMostProperty(0x0105, 0x300, quint8(9));
    // The adjacent literals join to 09027800: 09 is the quint8, and 78 is the letter x between a
    // leading 02 and a closing 00. The targets are in ascending order although 0x0177 subscribed
    // first.
    QCOMPARE(sentMessages(m_backend), (QStringList{"broadcast 0101,0177 c 300 0902780" "0",
                                                    "to 0105 c 300 09", "broadcast 0101,0177 c 300 0902780" "0",
                                                    "to 0105 c 300 09"}));
}

void TestAbstractMostDevice::replyHelpers_data()
{
    QTest::addColumn<int>("helper");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("typed"); // the typed form of the call, with the same values
    // Both forms expect the same bytes: the handle 3a01, then the value 07. Rows differ only in
    // the operation type, and the helper number selects the call in replyHelpers().
    for (const bool typed : {true, false}) {
        const char* form = typed ? "typed" : "Q_ARG";
        QTest::addRow("result, %s", form) << 0 << "to 0101 c 200 3a0107" << typed;
        QTest::addRow("result ack, %s", form) << 1 << "to 0101 d 200 3a0107" << typed;
        QTest::addRow("accept, %s", form) << 2 << "to 0101 b 200 3a0107" << typed;
        QTest::addRow("accept ack, %s", form) << 3 << "to 0101 a 200 3a0107" << typed;
        QTest::addRow("error, %s", form) << 4 << "to 0101 f 200 3a0107" << typed;
        QTest::addRow("error ack, %s", form) << 5 << "to 0101 9 200 3a0107" << typed;
        QTest::addRow("any operation type, %s", form) << 6 << "to 0101 e 200 3a0107" << typed;
    }
}

void TestAbstractMostDevice::replyHelpers()
{
    QFETCH(int, helper);
    QFETCH(QString, sent);
    QFETCH(bool, typed);
    TestDevice device;
    const SenderHandle handle(0x3a01, true);
    const quint8 value = 7;
    if (typed) {
        switch (helper) {
        case 0: device.methodResult(0x0101, 0x200, handle, value); break;
        case 1: device.methodResultAck(0x0101, 0x200, handle, value); break;
        case 2: device.methodAccept(0x0101, 0x200, handle, value); break;
        case 3: device.methodAcceptAck(0x0101, 0x200, handle, value); break;
        case 4: device.methodError(0x0101, 0x200, handle, value); break;
        case 5: device.methodErrorAck(0x0101, 0x200, handle, value); break;
        case 6: device.invokeMostMethod(0x0101, 0x200, 0xE, handle, value); break;
        }
    } else {
        // Q_ARG keeps a pointer to its value, not a copy. It refers to the named locals handle and
        // value here, which outlive the calls below.
        const auto h = Q_ARG(SenderHandle, handle);
        const auto v = Q_ARG(quint8, value);
        switch (helper) {
        case 0: device.methodResult(0x0101, 0x200, h, v); break;
        case 1: device.methodResultAck(0x0101, 0x200, h, v); break;
        case 2: device.methodAccept(0x0101, 0x200, h, v); break;
        case 3: device.methodAcceptAck(0x0101, 0x200, h, v); break;
        case 4: device.methodError(0x0101, 0x200, h, v); break;
        case 5: device.methodErrorAck(0x0101, 0x200, h, v); break;
        // A braced list is an argument of the untyped form beside the typed overloads.
        case 6: device.invokeMostMethod(0x0101, 0x200, 0xE, {"SenderHandle", &handle}, v, {}); break;
        }
    }
    QCOMPARE(sentMessages(m_backend), QStringList{sent});
}

QT_WARNING_POP

void TestAbstractMostDevice::resetNotificationsKeepsOnlyTheDevice()
{
    TestDevice device;
    device.addSubscriber(0x0101, 0x300);
    device.addSubscriber(0x0102, 0x300);
    device.addSubscriber(0x0102, 0x302);
    device.addSubscriber(0x0101, 0x301);
    // Keeps existing subscriptions of 0x0101 and adds none: 0x300 loses 0x0102, while 0x302, which
    // only 0x0102 had, ends up empty.
    device.resetNotifications(0x0101);
    QCOMPARE(device.subscribers(0x300), QSet<quint16>{0x0101});
    QCOMPARE(device.subscribers(0x301), QSet<quint16>{0x0101});
    QVERIFY(device.subscribers(0x302).isEmpty());
}

void TestAbstractMostDevice::activationAndPendingResults()
{
    TestDevice device;
    QVERIFY(!device.isActive());
    emit device.activated();
    QVERIFY(device.isActive());
    emit device.deactivated();
    QVERIFY(!device.isActive());

    QVERIFY(device.resultSubscriber(0x201).isNull());
    device.addResultSubscriber(0x0101, 0x3a01, 0x201);
    QVERIFY(device.isResultSubscribed(0x201));
    // Mind the order: PendingResultAck takes the handle first and then the client, while
    // addResultSubscriber() takes the client first.
    QCOMPARE(device.resultSubscriber(0x201), AbstractMostDevice::PendingResultAck(0x3a01, 0x0101));
    // One pending result is held per function, so this replaces the first. Taking it returns
    // 0x3a02 for 0x0102 and leaves nothing behind.
    device.addResultSubscriber(0x0102, 0x3a02, 0x201);
    QCOMPARE(device.takeResultSubscriber(0x201), AbstractMostDevice::PendingResultAck(0x3a02, 0x0102));
    QVERIFY(!device.isResultSubscribed(0x201));
    device.addResultSubscriber(1, 2, 0x200);
    device.removeResultSubscriber(0x200);
    QVERIFY(!device.isResultSubscribed(0x200));
}

void TestAbstractMostDevice::requestsFromAnotherThreadReachSlotsQueued()
{
    TestDevice device;
    QThread worker;
    QObject context;
    // The context must live in the worker before the call below. A blocking queued call to an
    // object in the calling thread would deadlock.
    context.moveToThread(&worker);
    worker.start();
    // The client delivers messages from its own thread; the slots run in the device's.
    QMetaObject::invokeMethod(&context, [&device] {
        device.processMessage(request(0x0101, 0x201, 0x8, QByteArray::fromHex("3a0100000010")));
        device.processMessage(request(0x0101, 0x301, 0x0, QByteArray::fromHex("024142000002610001")));
    }, Qt::BlockingQueuedConnection);
    // The blocking call has returned, so both messages are processed. Stopping the worker here
    // also means that it has ended before context and worker are destroyed.
    worker.quit();
    worker.wait();
    QVERIFY(device.calls.isEmpty()); // queued, not yet delivered
    // Runs the event loop until both queued calls arrive. The slots then run in this thread, so
    // the list of calls needs no lock.
    QTRY_COMPARE(device.calls.size(), 2);
    QCOMPARE(device.calls, (QStringList{"startSeek 0101 3a01 16", "setTitle 0101 AB a 01"}));
    QCOMPARE(device.lastThread, QThread::currentThread());
}


// Selects the registration call in registrationResolvesMembers(). The rows store it as int, which
// needs no meta-type registration of its own.
enum Registration { Property, NotifiableProperty, Method, AckMethod };

void TestAbstractMostDevice::registrationResolvesMembers_data()
{
    QTest::addColumn<int>("registration");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QList<QByteArray>>("refused");
    QTest::newRow("method with a slot") << int(Method) << QByteArray("play") << true << QList<QByteArray>();
    QTest::newRow("capitalised name") << int(AckMethod) << QByteArray("Play") << true << QList<QByteArray>();
    QTest::newRow("method served by abort only") << int(Method) << QByteArray("stop") << true << QList<QByteArray>();
    // No member matches, so the function is not registered and the refused entry is the name
    // itself. When a member is found but cannot be used, as in "jump" below, the function stays
    // registered and the entry is the member's name.
    QTest::newRow("misspelt method") << int(Method) << QByteArray("paly") << false << QList<QByteArray>{"paly"};
    QTest::newRow("misspelt ack method") << int(AckMethod) << QByteArray("sek") << false << QList<QByteArray>{"sek"};
    QTest::newRow("slot without client id") << int(Method) << QByteArray("skip") << true
                                            << QList<QByteArray>{"startResultSkip"};
    QTest::newRow("client id of another type") << int(Method) << QByteArray("jump") << true
                                               << QList<QByteArray>{"startJump"};
    QTest::newRow("parameter type not registered") << int(Method) << QByteArray("bend") << true
                                                   << QList<QByteArray>{"startBend"};
    QTest::newRow("more than ten parameters") << int(Method) << QByteArray("wide") << true
                                              << QList<QByteArray>{"startWide"};
    QTest::newRow("property with a slot") << int(NotifiableProperty) << QByteArray("level") << true
                                          << QList<QByteArray>();
    QTest::newRow("property of a parameter not registered") << int(Property) << QByteArray("shade") << true
                                                            << QList<QByteArray>{"setShade"};
    // Served by notifyPropertyChanged(): a device's property needs no member.
    QTest::newRow("property without members") << int(Property) << QByteArray("colour") << true
                                              << QList<QByteArray>();
}

void TestAbstractMostDevice::registrationResolvesMembers()
{
    QFETCH(int, registration);
    QFETCH(QByteArray, name);
    QFETCH(bool, registered);
    QFETCH(QList<QByteArray>, refused);

    RegistrationDevice device;
    QVERIFY(device.refusedMostMembers().isEmpty());
    // Starts after construction, so the count below covers only the one registration made in the
    // switch.
    LogCapture log;
    switch (registration) {
    case Property: device.addMostProperty(0x210, name); break;
    case NotifiableProperty: device.addMostNotifiableProperty(0x210, name); break;
    case Method: device.addMostMethod(0x210, name); break;
    case AckMethod: device.addMostAckMethod(0x210, name); break;
    }
    QCOMPARE(device.hasMostFunction(0x210), registered);
    QCOMPARE(device.refusedMostMembers(), refused);
    // The warning names what it refused; a registration that resolves is quiet.
    QCOMPARE(log.count(QtWarningMsg), refused.size());
    for (const QByteArray& member : refused)
        QVERIFY(log.containsPart(QtWarningMsg, QString::fromLatin1(member)));
    // Nothing is sent at registration.
    QVERIFY(m_backend->calls().isEmpty());
}

void TestAbstractMostDevice::misspeltMethodIsNotServed()
{
    RegistrationDevice device;
    device.addMostMethod(0x210, "play");
    device.addMostMethod(0x211, "paly");
    QVERIFY(!device.hasMostFunction(0x211));
    // The function list names only what the device can serve.
    device.processMessage(request(0x0101, 0x000, 0x1, QByteArray()));
    QByteArray list;
    {
        MostDataStream stream(&list);
        // The expected list is packed by the same stream type instead of being written out as hex.
        // It holds the three standard ids and 0x210, but not the refused 0x211.
        stream << FunctionIdList{0x000, 0x001, 0x002, 0x210};
    }
    QCOMPARE(sentMessages(m_backend), QStringList{QStringLiteral("to 0101 c 000 ") + QString::fromLatin1(list.toHex())});
    // An earlier registration of the id stays when a later one is refused.
    device.addMostMethod(0x210, "paly");
    QVERIFY(device.hasMostFunction(0x210));
    // Shows that the slot found by the first registration is still in use: without it, this start
    // would be answered with an error.
    device.processMessage(request(0x0101, 0x210, 0x0, QByteArray::fromHex("07")));
    QVERIFY(sentMessages(m_backend).isEmpty()); // served by startPlay: no error reply
}

// Creates a QCoreApplication, which the queued slot calls need for their event loop, without
// requiring a display.
QTEST_GUILESS_MAIN(TestAbstractMostDevice)
#include "tst_abstractmostdevice.moc"
