/*
 * Checks the entity value classes on their own, with no database opened: how they compare, copy,
 * build themselves from a row, convert Bluetooth address text and print. Most tests fill an entity
 * through its setters or a Row and read the result back through its getters. The copy check goes
 * through Qt's property system instead, so it reaches columns that no test names. Each test builds
 * its own entities, so the tests share no state and need no order.
 */
#include "contextdatabase/address.h"
#include "contextdatabase/contact.h"
#include "contextdatabase/email.h"
#include "contextdatabase/entityrelationship.h"
#include "contextdatabase/phonenumber.h"
#include "contextdatabase/relationship.h"
#include "contextdatabase/statistic.h"
#include "core/private/qtcompat_p.h"

#include <QtTest>

using Row = QMap<QString, QVariant>;

namespace {

// A value of the property's type that differs from the default and from every other property's.
QVariant distinctValue(const QMetaProperty& property, int index)
{
    switch (property.userType()) {
    case QMetaType::QString:
        return QStringLiteral("value %1").arg(index);
    case QMetaType::Int:
    case QMetaType::LongLong:
        // Int and LongLong share one branch, so index 3 gives 103 as a qlonglong;
        // QMetaProperty::write converts it for an int property. The added 100 keeps the value away
        // from a default of 0.
        return QVariant(index + 100).value<qlonglong>();
    case QMetaType::Bool:
        return true;
    case QMetaType::QDateTime:
        return QDateTime::fromSecsSinceEpoch(1000000 + index);
    default:
        // An invalid value makes the caller's isValid() check fail with the property's name, so a
        // column of a new type needs its own case here.
        return QVariant();
    }
}

// Sets every column property (id and type excluded), copies and assigns, and compares them all.
template <class T>
void checkCopiesEveryColumn()
{
    T original;
    const QMetaObject* meta = original.metaObject();
    QStringList names;
    QVariantList values;
    // Meta-object indexes count inherited properties first, so starting at Entity's count skips
    // those of Entity and its bases. The index stays unique within the class, which is what keeps
    // the generated numbers, texts and times apart.
    for (int i = Entity::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (QByteArray(property.name()) == "id")
            continue;
        const QVariant value = distinctValue(property, i);
        QVERIFY2(value.isValid(), property.name());
        // write() returns false for a property that has no setter or cannot take the value. The
        // failed check leaves only this helper, so the caller still goes on to its next class.
        QVERIFY2(property.write(&original, value), property.name());
        names.append(QString::fromLatin1(property.name()));
        values.append(value);
    }
    // Without this, a class that exposes no column properties would pass with nothing compared.
    QVERIFY(!names.isEmpty());
    const T copy(original);
    // Declared first and assigned afterwards on purpose: "T assigned = original" would run the
    // copy constructor and leave operator= untested.
    T assigned;
    assigned = original;
    for (const QString& name : qAsConst(names)) {
        const QByteArray key = name.toLatin1();
        QCOMPARE(copy.property(key.constData()), original.property(key.constData()));
        QCOMPARE(assigned.property(key.constData()), original.property(key.constData()));
    }
    // Copies hold columns of their own: emptying the original leaves them as they were.
    original = T();
    // The original is reset by now, so the comparison is with the recorded values.
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray key = names.at(i).toLatin1();
        QCOMPARE(copy.property(key.constData()), values.at(i));
        QCOMPARE(assigned.property(key.constData()), values.at(i));
    }
}

} // namespace

class TestEntities : public QObject
{
    Q_OBJECT

private slots:
    void contactEquality_data()
    {
        // Column names must match the QFETCH names in contactEquality(), and each row's values
        // must follow this order and these exact types, hence the qint64 casts.
        QTest::addColumn<qint64>("leftId");
        QTest::addColumn<qint64>("rightId");
        QTest::addColumn<QString>("rightLastName");
        QTest::addColumn<QString>("rightAddresses");
        QTest::addColumn<bool>("equal");
        QTest::newRow("id 0 matches any id") << qint64(0) << qint64(17) << "Berg" << "" << true;
        QTest::newRow("different ids") << qint64(17) << qint64(18) << "Berg" << "" << false;
        QTest::newRow("same id") << qint64(17) << qint64(17) << "Berg" << "" << true;
        // Both ids are 0 here, so the ids cannot decide and the last name alone makes the contacts
        // differ.
        QTest::newRow("different name") << qint64(0) << qint64(0) << "Burg" << "" << false;
        QTest::newRow("addresses do not count") << qint64(3) << qint64(3) << "Berg" << "a1b2" << true;
    }

    void contactEquality()
    {
        QFETCH(qint64, leftId);
        QFETCH(qint64, rightId);
        QFETCH(QString, rightLastName);
        QFETCH(QString, rightAddresses);
        QFETCH(bool, equal);
        Contact left;
        left.setId(leftId);
        left.setFirstName("Ann");
        left.setLastName("Berg");
        Contact right;
        right.setId(rightId);
        right.setFirstName("Ann");
        right.setLastName(rightLastName);
        right.setSourceDevicesBluetoothAddresses(rightAddresses);
        QCOMPARE(left == right, equal);
    }

    void phoneNumberEquality()
    {
        PhoneNumber a("+4930123");
        a.setPhoneType(4);
        PhoneNumber b(a);
        // a still has id 0, which matches any id, so giving b id 9 keeps them equal.
        b.setId(9);
        QVERIFY(a == b);
        b.setPhoneType(2);
        QVERIFY(!(a == b));
        a.setId(8);
        // The phone types agree again, which leaves ids 8 and 9 as the only difference.
        b.setPhoneType(4);
        QVERIFY(!(a == b));
    }

    void bluetoothAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QByteArray>>("addresses");
        QTest::newRow("empty") << QString() << QList<QByteArray>();
        QTest::newRow("one") << "a1b2c3d4e5f6" << QList<QByteArray>{QByteArray::fromHex("a1b2c3d4e5f6")};
        // Two adjacent commas stand for an empty address between the others. Dropping it would
        // give two addresses instead of three, and the text could not be rebuilt from the list.
        QTest::newRow("empty part kept")
            << "a1b2c3d4e5f6,,0102"
            << QList<QByteArray>{QByteArray::fromHex("a1b2c3d4e5f6"), QByteArray(), QByteArray::fromHex("0102")};
    }

    void bluetoothAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QList<QByteArray>, addresses);
        PhoneNumber number;
        number.setSourceDevicesBluetoothAddresses(text);
        // Text to list is checked on a PhoneNumber, then list to text on a Contact, so both
        // directions must agree on the same format.
        QCOMPARE(number.getBluetoothAddresses(), addresses);
        Contact contact;
        contact.setBluetoothAddresses(addresses);
        QCOMPARE(contact.sourceDevicesBluetoothAddresses(), text.isNull() ? QString("") : text);
        QCOMPARE(contact.getBluetoothAddresses(), addresses);
    }

    void setBluetoothAddressesWritesLowerCaseHex()
    {
        Contact contact;
        contact.setBluetoothAddresses({QByteArray("\xA1\xB2", 2)});
        QCOMPARE(contact.sourceDevicesBluetoothAddresses(), QStringLiteral("a1b2"));
        // The byte 0x0C must keep its leading zero, giving "0cff" and not "cff". The second call
        // also shows that the setter replaces the earlier list and does not append to it.
        contact.setBluetoothAddresses({QByteArray("\xA1\xB2", 2), QByteArray("\x0C\xFF", 2)});
        QCOMPARE(contact.sourceDevicesBluetoothAddresses(), QStringLiteral("a1b2,0cff"));
    }

    void rowConstructors()
    {
        const Row phoneRow{{"id", qlonglong(12)},
                           {"sourcedevicesbluetoothaddresses", "a1b2"},
                           {"phonenumber", "+49 30 1"}};
        const PhoneNumber number(phoneRow);
        QCOMPARE(number.id(), qint64(12));
        // A row without a "type" key gives type 0, unlike the default constructor, which sets the
        // class's own type.
        QCOMPARE(number.type(), 0);
        QCOMPARE(number.phoneNumber(), QStringLiteral("+49 30 1"));
        QCOMPARE(number.phoneType(), 0); // no "phonetype" key

        const Row contactRow{{"id", qlonglong(3)}, {"type", 2}, {"lastname", "Berg"}, {"name", Kov::QtCompat::nullVariant(QMetaType::QString)}};
        const Contact contact(contactRow);
        QCOMPARE(contact.id(), qint64(3));
        QCOMPARE(contact.type(), 2); // a row that does carry a type keeps it
        QCOMPARE(contact.lastName(), QStringLiteral("Berg"));
        QVERIFY(contact.name().isEmpty());

        const QDateTime when(QDate(2024, 5, 1), QTime(10, 20, 30, 400));
        // The time arrives as ISO text with milliseconds and no zone, so it has to equal the local
        // time built above, and the flag arrives as the integer 1.
        const Statistic statistic(Row{{"id", qlonglong(5)}, {"lastaccess", "2024-05-01T10:20:30.400"}, {"rejected", qlonglong(1)}});
        QCOMPARE(statistic.id(), qint64(5));
        QCOMPARE(statistic.lastAccess(), when);
        QVERIFY(statistic.rejected());
    }

    void copies()
    {
        Contact contact;
        contact.setObjectName("kept apart");
        contact.setId(4);
        // Type 0 differs from the class's own type, which lets the checks below tell the copy
        // constructor, which sets the class's type, from assignment, which takes over the 0.
        contact.setType(0);
        contact.setFirstName("Ann");
        contact.setSourceDevicesBluetoothAddresses("a1");
        const Contact copy(contact);
        QCOMPARE(copy.id(), qint64(4));
        QCOMPARE(copy.type(), int(EntityType_Contact)); // the class's own type
        QCOMPARE(copy.firstName(), QStringLiteral("Ann"));
        QCOMPARE(copy.sourceDevicesBluetoothAddresses(), QStringLiteral("a1"));
        QVERIFY(copy.objectName().isEmpty());

        Contact assigned;
        assigned = contact;
        QCOMPARE(assigned.type(), 0); // assignment copies the type
        QVERIFY(assigned.objectName().isEmpty());

        Statistic statistic;
        statistic.setId(7);
        statistic.setRejected(true);
        statistic.setLastAccess(QDateTime::currentDateTime());
        const Statistic statisticCopy(statistic);
        QCOMPARE(statisticCopy.id(), qint64(7));
        QVERIFY(statisticCopy.rejected());
        QCOMPARE(statisticCopy.lastAccess(), statistic.lastAccess());
    }

    // A member left out of a copy shows as one column that does not survive.
    void copiesCarryEveryColumn()
    {
        // The classes are listed by hand, so a new entity class is covered only once it gets a
        // line here.
        checkCopiesEveryColumn<Address>();
        checkCopiesEveryColumn<Contact>();
        checkCopiesEveryColumn<Email>();
        checkCopiesEveryColumn<PhoneNumber>();
        checkCopiesEveryColumn<Statistic>();
        checkCopiesEveryColumn<Relationship>();
        checkCopiesEveryColumn<EntityRelationship>();
    }

    void defaults()
    {
        QCOMPARE(PhoneNumber().type(), int(EntityType_PhoneNumber));
        QCOMPARE(Contact().type(), int(EntityType_Contact));
        QVERIFY(Contact().name().isNull());
        const Relationship relationship(9, RelationshipType_Office);
        QCOMPARE(relationship.id(), qint64(9));
        QCOMPARE(relationship.type(), 0);
        // Written as a plain number, so renumbering RelationshipType_Office fails here.
        QCOMPARE(relationship.relationshipType(), 14);
        QCOMPARE(EntityRelationship().childId(), qint64(0));
        QVERIFY(!Statistic().lastAccess().isValid());
        QVERIFY(!Statistic().rejected());
    }

    void contactDebugText()
    {
        Contact contact;
        contact.setId(3);
        contact.setName("A B");
        contact.setFirstName("A");
        contact.setLastName("B");
        QString text;
        // The temporary QDebug is gone at the end of this statement, so the text is complete when
        // it is compared. QDebug may leave a space after the output, which trimmed() removes.
        QDebug(&text) << contact;
        QCOMPARE(text.trimmed(), QStringLiteral("{ id: 3, name: \"A B\", firstName: \"A\", lastName: \"B\", suffixName: \"\", prefixName: \"\" }"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestEntities)
#include "tst_entities.moc"
