/*
 * Checks the small value types that the MOST code passes around: their defaults, equality,
 * hashing, debug text and registration by name with Qt's meta-type system. No service or
 * connection takes part, so each test builds its own values and the tests can run in any order.
 * Debug text goes through one helper, which keeps the space that QDebug appends out of the
 * comparisons.
 */
#include "ipc/most/mostclassifiedstream.h"
#include "ipc/most/mostmessage.h"
#include "ipc/most/senderhandle.h"
#include "core/private/qtcompat_p.h"

#include <QDebug>
#include <QtTest>

namespace {

template <typename T>
QString printed(const T& value)
{
    // The temporary QDebug is destroyed at the end of its statement and flushes into the string
    // then, so the text is complete before it is trimmed.
    QString text;
    QDebug(&text) << value;
    return text.trimmed();
}

} // namespace

class TestMostMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void copiesShareThePayload();
    void debugOutput();
    void senderHandle();
    void metaTypesAreRegistered_data();
    void metaTypesAreRegistered();
};

void TestMostMessage::defaults()
{
    const MostMessage message;
    QCOMPARE(message.header.functionBlockId, quint8(0));
    QCOMPARE(message.header.instanceId, quint8(0));
    QCOMPARE(message.header.functionId, quint16(0));
    // The one default checked here that isn't zero.
    QCOMPARE(message.header.operationType, quint8(1));
    QCOMPARE(message.header.sourceDeviceId, quint16(0));
    QCOMPARE(message.header.targetDeviceId, quint16(0));
    QVERIFY(message.data.isEmpty());
}

void TestMostMessage::copiesShareThePayload()
{
    MostMessage message;
    message.header.functionId = 0x200;
    message.data = QByteArray(1000, 'x');
    MostMessage copy = message;
    QCOMPARE(copy, message);
    QCOMPARE(copy.data.constData(), message.data.constData());
    // One differing header field is enough to make two messages with equal payloads unequal.
    copy.header.targetDeviceId = 1;
    QVERIFY(copy != message);
}

void TestMostMessage::debugOutput()
{
    MostMessage message;
    message.header.functionBlockId = 0x22;
    message.header.instanceId = 1;
    message.header.functionId = 0xC05;
    message.header.operationType = 0xC;
    message.header.sourceDeviceId = 0x100;
    message.header.targetDeviceId = 0xABCD;
    message.data = QByteArray::fromHex("0aff");
    // Header fields print as upper-case hex padded to their width, so 0xC in eight bits becomes 0C
    // and 0xC05 in sixteen becomes 0C05. The payload prints in lower case.
    const QString header = QStringLiteral(
        "MostMessageHeader { functionBlockId: 22, instanceId: 01, functionId: 0C05, "
        "operationType: 0C, sourceDeviceId: 0100, targetDeviceId: ABCD }");
    QCOMPARE(printed(message.header), header);
    QCOMPARE(printed(message),
             QStringLiteral("MostMessage { header: %1, data: \"0aff\" }").arg(header));
    // The handle is hex as well, but without padding.
    QCOMPARE(printed(SenderHandle(0x3a01, true)), QStringLiteral("SenderHandle{handle=3a01, valid=true}"));
    QCOMPARE(printed(SenderHandle()), QStringLiteral("SenderHandle{handle=0, valid=false}"));
    QCOMPARE(printed(MostClassifiedStream{QStringLiteral("audio/mpeg"), QByteArray::fromHex("aabb")}),
             QStringLiteral("MostClassifiedStream { mediaType: audio/mpeg, data: \"aabb\" }"));
}

void TestMostMessage::senderHandle()
{
    QCOMPARE(SenderHandle(), SenderHandle(0, false));
    QVERIFY(SenderHandle(1, true) != SenderHandle(1, false));
    QVERIFY(SenderHandle(1, true) != SenderHandle(2, true));
    // The exact value is pinned, so a new hash formula fails here even if equal handles still hash
    // alike.
    QCOMPARE(qHash(SenderHandle(5, true)), uint(6));
    QSet<SenderHandle> set{SenderHandle(5, true), SenderHandle(5, true), SenderHandle(6, false)};
    QCOMPARE(set.size(), 2);
}

void TestMostMessage::metaTypesAreRegistered_data()
{
    QTest::addColumn<QByteArray>("name");
    // The lookup goes by the exact string, so pointers to const need names of their own.
    for (const char* name : {"MostMessage", "SenderHandle", "FunctionIdList", "MostShortByteStream",
                             "QList<quint16>", "AbstractMostController*", "AbstractMostDevice*",
                             "const AbstractMostController*", "const AbstractMostDevice*"})
        QTest::newRow(name) << QByteArray(name);
}

void TestMostMessage::metaTypesAreRegistered()
{
    QFETCH(QByteArray, name);
    QVERIFY(Kov::QtCompat::metaTypeId(name.constData()) != QMetaType::UnknownType);
}

QTEST_GUILESS_MAIN(TestMostMessage)
#include "tst_mostmessage.moc"
