/*
 * Tests the plain records used for navigation, calls, network permission and signal quality: which
 * fields their comparison operators take into account, and the text that their debug printers
 * write. The usual pattern is to copy a base record, change one field and expect the copy to
 * differ, so a failed check points at that field. LocationDescriptor gets the most rows, because
 * its data type decides which payload counts and its poi payload can hold further descriptors.
 * Printed texts are compared exactly, including the space at their end.
 */
#include "core/appcode.h"
#include "core/call.h"
#include "core/devicemap.h"
#include "core/navigationcontext.h"
#include "core/networkpermission.h"
#include "core/signalquality.h"
#include "core/private/qtcompat_p.h"

#include <QtTest>

#include <algorithm>

namespace {

// Sets only the two values that identify a descriptor; the payloads keep their defaults, so two
// results with the same arguments are equal.
LocationDescriptor descriptor(quint16 criterion, quint8 dataType)
{
    LocationDescriptor d;
    d.selectionCriterion = criterion;
    d.dataType = dataType;
    return d;
}

// Uses data type 1, for which both the comparison and dataToString() look at the raw bytes.
LocationDescriptor withBytes(quint16 criterion, const QByteArray& bytes)
{
    LocationDescriptor d = descriptor(criterion, 1);
    d.data = bytes;
    return d;
}

// The id is the same for each call, so two results differ only through the nested list unless a
// test changes the id itself.
LocationDescriptor poi(const QList<LocationDescriptor>& nested)
{
    LocationDescriptor d = descriptor(7, LocationDescriptor::DataType_PoiLocation);
    d.poiLocation.id = 3;
    d.poiLocation.descriptors = nested;
    return d;
}

template <typename T>
QString printed(const T& value)
{
    QString text;
    // The temporary QDebug is destroyed at the end of this statement, so the text is complete
    // before it is returned.
    QDebug(&text) << value;
    return text;
}

// Leaves the remaining fields at their defaults, which is enough for tests about equality and
// sorting by date.
Call call(const QString& number, const QDateTime& when)
{
    Call c;
    c.phoneNumber = number;
    c.dateTime = when;
    return c;
}

} // namespace

class TestNavigationRecords : public QObject
{
    Q_OBJECT

private slots:
    void descriptorEquality_data()
    {
        QTest::addColumn<LocationDescriptor>("a");
        QTest::addColumn<LocationDescriptor>("b");
        QTest::addColumn<bool>("equal");

        QTest::newRow("default") << LocationDescriptor() << LocationDescriptor() << true;
        QTest::newRow("bytes") << withBytes(2, "ab") << withBytes(2, "ab") << true;
        QTest::newRow("bytes differ") << withBytes(2, "ab") << withBytes(2, "ac") << false;
        // One array is the beginning of the other, so a comparison over the shorter length alone
        // would call them equal.
        QTest::newRow("bytes shorter") << withBytes(2, "ab") << withBytes(2, "a") << false;
        QTest::newRow("criterion differs") << withBytes(2, "ab") << withBytes(3, "ab") << false;
        // Both payloads are empty here, so only the type itself can make the difference.
        QTest::newRow("data type differs") << descriptor(2, 1) << descriptor(2, 4) << false;

        // Only the payload picked by the data type counts.
        LocationDescriptor item = descriptor(2, LocationDescriptor::DataType_SelectionItem);
        item.selectionItem = {5, "Berlin"};
        LocationDescriptor itemOtherBytes = item;
        // A payload the type does not use may hold leftovers; they must not make two descriptors
        // differ.
        itemOtherBytes.data = "junk";
        QTest::newRow("27 ignores bytes") << item << itemOtherBytes << true;
        LocationDescriptor itemOtherText = item;
        itemOtherText.selectionItem.text = "berlin";
        QTest::newRow("27 text is case-sensitive") << item << itemOtherText << false;
        LocationDescriptor itemOtherId = item;
        itemOtherId.selectionItem.id = 6;
        QTest::newRow("27 id") << item << itemOtherId << false;
        // The same item under the second type that uses this payload. The text is changed to show
        // that the payload is compared for this type too.
        LocationDescriptor item54 = item;
        item54.dataType = LocationDescriptor::DataType_SelectionItemEx;
        LocationDescriptor item54Other = item54;
        item54Other.selectionItem.text = "Bonn";
        QTest::newRow("54 selection item") << item54 << item54Other << false;
        // The opposite case: type 5 compares the bytes, which are empty on both sides, so the
        // differing selection item is ignored.
        LocationDescriptor bytes5 = descriptor(2, 5);
        LocationDescriptor bytes5OtherItem = bytes5;
        bytes5OtherItem.selectionItem = {1, "x"};
        QTest::newRow("5 ignores selection item") << bytes5 << bytes5OtherItem << true;

        LocationDescriptor category = descriptor(2, LocationDescriptor::DataType_PoiCategoryItem);
        // None of these values equals its replacement in the loop below, so each changed copy
        // differs from this one in exactly one field.
        category.poiCategoryItem = {1, 2, 3, "Fuel", 4};
        // Adds one row per field, so a field left out of the comparison shows up under its own row
        // name.
        for (int field = 0; field < 5; ++field) {
            LocationDescriptor other = category;
            switch (field) {
            case 0: other.poiCategoryItem.kind = 9; break;
            case 1: other.poiCategoryItem.id = 9; break;
            case 2: other.poiCategoryItem.parentId = 9; break;
            case 3: other.poiCategoryItem.name = "fuel"; break;
            case 4: other.poiCategoryItem.flags = 9; break;
            }
            QTest::addRow("37 field %d", field) << category << other << false;
        }
        LocationDescriptor categoryOtherBytes = category;
        categoryOtherBytes.data = "x";
        QTest::newRow("37 ignores bytes") << category << categoryOtherBytes << true;

        LocationDescriptor list = descriptor(2, LocationDescriptor::DataType_StringList);
        list.stringList = QStringList{"a", "b"};
        LocationDescriptor listOther = list;
        // Only the case of the second entry changes, so the comparison must reach past the first
        // entry and respect case.
        listOther.stringList = QStringList{"a", "B"};
        QTest::newRow("56 list") << list << list << true;
        QTest::newRow("56 list differs") << list << listOther << false;

        // Mixes raw bytes, a selection item and another poi, so the comparison of a nested list
        // has to pick the payload anew for each entry.
        const QList<LocationDescriptor> nested{withBytes(1, "x"), item, poi({withBytes(9, "deep")})};
        QTest::newRow("33 nested equal") << poi(nested) << poi(nested) << true;
        QList<LocationDescriptor> changed = nested;
        // Changing the copy detaches it from the shared list data, so nested keeps "deep" and the
        // two differ only in one letter on the inner level.
        changed[2].poiLocation.descriptors[0].data = "Deep";
        QTest::newRow("33 nested two levels down") << poi(nested) << poi(changed) << false;
        // Drops the last of the three entries; the first two are equal, so the length has to be
        // compared as well.
        QTest::newRow("33 nested shorter") << poi(nested) << poi(nested.mid(0, 2)) << false;
        LocationDescriptor otherPoiId = poi(nested);
        // The helper sets 3, so the nested lists stay equal and only the number differs.
        otherPoiId.poiLocation.id = 4;
        QTest::newRow("33 poi number") << poi(nested) << otherPoiId << false;
    }

    void descriptorEquality()
    {
        QFETCH(LocationDescriptor, a);
        QFETCH(LocationDescriptor, b);
        QFETCH(bool, equal);
        // Compared both ways and through !=, so the operators must be symmetric and agree with
        // each other.
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        QCOMPARE(a != b, !equal);
    }

    void dataToString_data()
    {
        QTest::addColumn<LocationDescriptor>("descriptor");
        QTest::addColumn<QString>("text");

        // The length is given because the literal contains a zero byte, at which the constructor
        // would otherwise stop. The conversion itself ends there and returns "Ab".
        QTest::newRow("bytes up to zero") << withBytes(1, QByteArray("Ab\0cd", 5)) << "Ab";
        // The bytes c3 bc form a single character in UTF-8; decoding byte by byte would give two.
        QTest::newRow("bytes utf-8") << withBytes(1, QByteArray("M\xc3\xbcnchen")) << QString::fromUtf8("München");
        QTest::newRow("empty") << LocationDescriptor() << QString();
        LocationDescriptor list = descriptor(1, LocationDescriptor::DataType_StringList);
        list.stringList = QStringList{"a", "b"};
        // Filled in to show that the list wins over the bytes. The entries are joined with a comma
        // and no space.
        list.data = "ignored";
        QTest::newRow("string list") << list << "a,b";
        LocationDescriptor item = descriptor(1, LocationDescriptor::DataType_SelectionItem);
        item.selectionItem = {1, "Main Street"};
        QTest::newRow("selection item") << item << "Main Street";
        item.dataType = LocationDescriptor::DataType_SelectionItemEx;
        QTest::newRow("selection item 54") << item << "Main Street";
        // Although the descriptor carries a poi payload, its text comes from the raw bytes.
        LocationDescriptor poiBytes = poi({});
        poiBytes.data = "raw";
        QTest::newRow("other types use the bytes") << poiBytes << "raw";
    }

    void dataToString()
    {
        QFETCH(LocationDescriptor, descriptor);
        QFETCH(QString, text);
        QCOMPARE(descriptor.dataToString(), text);
    }

    // The rows fix an order of preference for each output. For the first, 9 beats 329 and 329
    // beats 257; for the second, 329 beats 2 and 2 beats 258. An output with none of its codes in
    // the hash keeps what the caller had put there.
    void oneShotFilterIds_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");

        const QByteArray keep("keep");
        QTest::newRow("none") << QList<int>{} << keep << keep;
        QTest::newRow("329 and 257") << QList<int>{329, 257} << QByteArray("v329") << QByteArray("v329");
        QTest::newRow("2 and 258") << QList<int>{2, 258} << keep << QByteArray("v2");
        QTest::newRow("all") << QList<int>{2, 9, 257, 258, 329} << QByteArray("v9") << QByteArray("v329");
        QTest::newRow("257 and 258") << QList<int>{257, 258} << QByteArray("v257") << QByteArray("v258");
        QTest::newRow("unrelated") << QList<int>{10, 259} << keep << keep;
    }

    void oneShotFilterIds()
    {
        QFETCH(QList<int>, codes);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QHash<quint16, QByteArray> ids;
        // Each value names its own code, such as "v329" for 329, so the result tells which entry
        // was picked.
        for (int code : codes)
            ids.insert(quint16(code), "v" + QByteArray::number(code));
        // Starting from "keep" makes an untouched output distinguishable from one that was
        // cleared.
        QByteArray outFirst("keep");
        QByteArray outSecond("keep");
        extractOneShotFilterIds(ids, outFirst, outSecond);
        QCOMPARE(outFirst, first);
        QCOMPARE(outSecond, second);
    }

    void navigationContext()
    {
        const NavigationContext defaults;
        QCOMPARE(defaults.mode, NavigationContext::FullWord);
        QVERIFY(defaults.descriptors.isEmpty());
        QCOMPARE(defaults.language, Language_None);

        NavigationContext a;
        a.mode = NavigationContext::OneShot;
        // One flat and one nested descriptor, so the checks below can change something on the
        // inner level.
        a.descriptors = {withBytes(2, "x"), poi({withBytes(3, "y")})};
        a.language = Language_de_DE;
        NavigationContext b = a;
        QVERIFY(a == b);
        b.language = Language_en_US;
        QVERIFY(a != b);
        // Starting again from a keeps each check down to a single difference.
        b = a;
        // The copy detaches on this write, so a still holds "y" and the comparison has to descend
        // into the poi to see the change.
        b.descriptors[1].poiLocation.descriptors[0].data = "z";
        QVERIFY(a != b);
        b = a;
        b.mode = NavigationContext::Spelling;
        QVERIFY(a != b);

        // Crosses threads by name.
        QVERIFY(Kov::QtCompat::metaTypeId("NavigationContext") != QMetaType::UnknownType);
        // A round trip through QVariant must keep the nested descriptors as well as the plain
        // fields.
        const QVariant variant = QVariant::fromValue(a);
        QVERIFY(variant.value<NavigationContext>() == a);
    }

    void resultsEquality()
    {
        LocationInputResult r;
        r.position = 1;
        r.status = 2;
        r.count = 3;
        r.total = 4;
        r.descriptors = {withBytes(2, "x")};
        LocationInputResult s = r;
        QVERIFY(r == s);
        s.total = 5;
        QVERIFY(r != s);
        s = r;
        // Same position, status and counts, so the difference lies in the descriptors alone.
        s.descriptors[0].data = "y";
        QVERIFY(r != s);

        LocationInputSummaryItem i;
        i.position = 1;
        i.kind = 2;
        i.values = {1, 2};
        i.descriptors = {withBytes(2, "x")};
        LocationInputSummaryItem j = i;
        QVERIFY(i == j);
        // The same numbers in another order: the list is compared as a sequence, not as a set.
        j.values = {2, 1};
        QVERIFY(i != j);

        NavigationRequest request;
        request.context.descriptors = {withBytes(2, "x")};
        NavigationRequest otherRequest = request;
        QVERIFY(request == otherRequest);
        // A request has to compare its embedded context, not only its own fields.
        otherRequest.context.language = Language_de_DE;
        QVERIFY(request != otherRequest);

        DatabaseVersionResult version;
        version.packageVersionNr = "7.1";
        DatabaseVersionResult otherVersion = version;
        QVERIFY(version == otherVersion);
        otherVersion.updateAction = DatabaseVersionResult::Remove;
        QVERIFY(version != otherVersion);

        NetworkPermission permission;
        permission.outgoingPortRange = {40000, 40100};
        NetworkPermission otherPermission = permission;
        QVERIFY(permission == otherPermission);
        // Moving just one end of the port range by one is enough to make the permissions differ.
        otherPermission.outgoingPortRange.last = 40101;
        QVERIFY(permission != otherPermission);
        otherPermission = permission;
        // The password counts for equality although the printer hides it, so a changed password is
        // noticed as a change.
        otherPermission.proxyPassword = "changed";
        QVERIFY(permission != otherPermission);
    }

    void printers_data()
    {
        // The records are printed while the rows are built, so the test itself only compares two
        // strings.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("mode") << printed(NavigationContext::Spelling) << "Spelling ";
        // 7 is not one of the named modes; the printer must still write something readable.
        QTest::newRow("unknown mode") << printed(NavigationContext::Mode(7)) << "Unknown Mode ";

        NavigationRequest request;
        request.isRunning = true;
        request.retryCount = 2;
        request.intentGroup = 12300;
        request.context.mode = NavigationContext::OneShot;
        request.context.language = Language_de_DE;
        // The two spaces before the last brace are intended: the language printer ends its own
        // text with a space and the request adds another.
        QTest::newRow("request") << printed(request)
                                 << "NavigationRequest { mode: OneShot, intentGroup: 12300, "
                                    "isVoiceInputActive: false, retryCount: 2, isRunning: true, "
                                    "language: Language { \"de_DE\" }  } ";

        DatabaseVersionResult version;
        version.tag = 1;
        version.naviDatabasePackageId = 2;
        version.typeOfUpdateData = DatabaseVersionResult::AdditionalContent;
        version.sizeOfPackage = 1000;
        // A device number without a name, printed as Unknown. The texts left unset further down
        // appear as a pair of quotes.
        version.naviDataImExportDevice = DatabaseVersionResult::NaviDataImExportDevice(9);
        version.installedFlag = 1;
        version.updateAction = DatabaseVersionResult::Install;
        version.detailedInformationAvailability = 0;
        version.packageVersionNr = "7.1";
        QTest::newRow("database version")
            << printed(version)
            << "DatabaseVersionResult { tag: 1, naviDatabasePackageId: 2, typeOfUpdateData: "
               "AdditionalContent, sizeOfPackage: 1000, naviDataImExportDevice: Unknown, installedFlag: 1, "
               "updateAction: Install, detailedInformationAvailability: 0, packageVersionCoverage: \"\", "
               "packageVersionVendor: \"\", packageVersionNr: \"7.1\", packageVersionDescription: \"\" } ";

        // The same text with either Qt, which names lists differently.
        LocationInputSummaryItem item;
        item.position = 1;
        item.kind = 2;
        item.values = {5, -20};
        // Only the number of descriptors is printed, not their content.
        item.descriptors = {withBytes(2, "x")};
        QTest::newRow("summary item")
            << printed(item)
            << "LocationInputSummaryItem { position: 1, kind: 2, values: (5, -20), descriptors: 1 } ";
        // An empty list still prints its parentheses.
        item.values.clear();
        QTest::newRow("summary item, no values")
            << printed(item)
            << "LocationInputSummaryItem { position: 1, kind: 2, values: (), descriptors: 1 } ";

        SignalQuality quality(SignalQuality::SignalStrength(20), 0);
        QTest::newRow("signal quality") << printed(quality) << "SignalQuality { strength: 20, errorRate: 0 } ";
    }

    void printers()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void convertTexts()
    {
        QCOMPARE(convert(DatabaseVersionResult::BasicDatabase), QStringLiteral("BasicDatabase"));
        // A number between or beyond the named values must give a text too.
        QCOMPARE(convert(DatabaseVersionResult::TypeOfUpdateData(2)), QStringLiteral("Unknown"));
        // The position in the list is the number that is converted, so "Usb" belongs to 2. The
        // last entry, at 6, checks the first number past the named ones.
        const QStringList devices{"Reserved", "Hdd", "Usb", "Dvd", "Online", "Dxs", "Unknown"};
        for (int i = 0; i < devices.size(); ++i)
            QCOMPARE(convert(DatabaseVersionResult::NaviDataImExportDevice(i)), devices.at(i));
        // Built the same way: 0 to 2 have names and 3 is the first without one.
        const QStringList actions{"NoAction", "Install", "Remove", "Unknown"};
        for (int i = 0; i < actions.size(); ++i)
            QCOMPARE(convert(DatabaseVersionResult::UpdateAction(i)), actions.at(i));
    }

    void networkPermissionHidesPassword()
    {
        NetworkPermission permission;
        QCOMPARE(permission.proxyPort, quint16(0));
        QVERIFY(!permission.useSsl && !permission.thirdPartyActive);
        permission.url = "https://speech.example";
        permission.proxyUsername = "user";
        // Distinctive enough that finding a part of it in the printed text can only mean that the
        // password leaked.
        permission.proxyPassword = "s3cr3t-Pa55";
        permission.outgoingPortRange = {40000, 40100};
        permission.useSsl = true;
        const QString text = printed(permission);
        // The printed text is shown when the check fails, which tells where the password appeared.
        QVERIFY2(!text.contains("s3cr3t"), qPrintable(text));
        // These checks fix the start, some parts in the middle and the end of the text, so fields
        // between them can change without touching this test.
        QVERIFY(text.startsWith("NetworkPermission { url: \"https://speech.example\" poiUrl: \"\""));
        QVERIFY(text.contains(" proxyUsername: \"user\" proxyPassword: ******** proxyAddress: \"\""));
        QVERIFY(text.contains(" outgoingPortRange: 40000-40100 endpointAddress: "));
        QVERIFY(text.contains(" useSsl: true poiUseSsl: false"));
        QVERIFY(text.endsWith(" thirdPartyActive: false } "));
        permission.proxyPassword.clear();
        // An empty password prints the same eight stars as a set one.
        QVERIFY(printed(permission).contains("proxyPassword: ******** ")); // no hint of its length
    }

    void callEqualityAndOrder()
    {
        const Call defaults;
        // The default call type is 4 rather than 0, so code that fills only some fields starts
        // from that value.
        QCOMPARE(defaults.callType, 4);
        QCOMPARE(defaults.contactId, quint16(0));
        QVERIFY(!defaults.dateTime.isValid());

        // A fixed date keeps the result independent of the day the test runs.
        const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0));
        Call a = call("+4930123", noon);
        a.index = 1;
        a.deviceAddress = QByteArray::fromHex("001122334455");
        Call b = a;
        b.index = 2;
        b.deviceAddress = QByteArray::fromHex("665544332211");
        QVERIFY(a == b); // index and device are not compared

        // Applies one change to a fresh copy, so a stays the common base for the checks below and
        // changes don't pile up.
        auto differs = [&a](std::function<void(Call&)> change) {
            Call c = a;
            change(c);
            return c != a;
        };
        QVERIFY(differs([](Call& c) { c.name = "Anna"; }));
        QVERIFY(differs([](Call& c) { c.phoneNumber = "+4930124"; }));
        QVERIFY(differs([](Call& c) { c.numberType = 1; }));
        // One second is enough to make two calls different.
        QVERIFY(differs([&noon](Call& c) { c.dateTime = noon.addSecs(1); }));
        QVERIFY(differs([](Call& c) { c.callType = 1; }));
        QVERIFY(differs([](Call& c) { c.count = 1; }));
        QVERIFY(differs([](Call& c) { c.contactId = 12; }));
        QVERIFY(differs([](Call& c) { c.status = 1; }));
        QVERIFY(differs([](Call& c) { c.flags = 1; }));

        // Sorting puts the earliest date first: the order "3", "1", "2" with the day after, the
        // day before and noon becomes "1", "2", "3".
        QList<Call> calls{call("3", noon.addDays(1)), call("1", noon.addDays(-1)), call("2", noon)};
        std::sort(calls.begin(), calls.end());
        QCOMPARE(calls.at(0).phoneNumber, QStringLiteral("1"));
        QCOMPARE(calls.at(1).phoneNumber, QStringLiteral("2"));
        QCOMPARE(calls.at(2).phoneNumber, QStringLiteral("3"));
    }

    void signalQuality_data()
    {
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("errorRate");
        QTest::addColumn<bool>("invalid");
        QTest::addColumn<bool>("tooLow");
        // Stands for the default constructor: not invalid, but reported as too low or unknown.
        QTest::newRow("default") << -1 << -1 << false << true;
        // Zero for both values is the one row that counts as invalid; the next row shows that
        // strength 1 already lifts it.
        QTest::newRow("0, 0") << 0 << 0 << true << true;
        QTest::newRow("1, 0") << 1 << 0 << false << true;
        // 99 is larger than the accepted 20 and is still rejected, so the test for a usable signal
        // is more than a lower limit.
        QTest::newRow("99, 0") << 99 << 0 << false << true;
        QTest::newRow("20, 0") << 20 << 0 << false << false;
        // With the same strength as the row above, an error rate of 1 alone is enough to reject
        // the signal.
        QTest::newRow("20, 1") << 20 << 1 << false << true;
    }

    void signalQuality()
    {
        QFETCH(int, strength);
        QFETCH(int, errorRate);
        QFETCH(bool, invalid);
        QFETCH(bool, tooLow);
        // The row with -1 twice goes through the default constructor, so that its initial values
        // are tested and not ones passed in.
        const SignalQuality quality = strength == -1 && errorRate == -1
            ? SignalQuality()
            : SignalQuality(SignalQuality::SignalStrength(strength), errorRate);
        QCOMPARE(int(quality.strength()), strength);
        QCOMPARE(quality.errorRate(), errorRate);
        QCOMPARE(quality.isInvalid(), invalid);
        QCOMPARE(quality.isTooLowOrUnknown(), tooLow);
        QVERIFY(quality == SignalQuality(quality));
        // Keeps the strength and raises only the error rate, so both values must take part in the
        // comparison.
        QVERIFY(quality != SignalQuality(SignalQuality::SignalStrength(strength), errorRate + 1));
    }

    void deviceMapAndAppCode()
    {
        DeviceMap a;
        QVERIFY(a.address.isEmpty() && a.id == 0 && a.kind == 0);
        a.address = QByteArray::fromHex("0011");
        DeviceMap b = a;
        QVERIFY(a == b);
        // Differs from a only by a zero byte at the end: the address is compared with its length,
        // not as text that ends at a zero.
        b.address = QByteArray::fromHex("001100");
        QVERIFY(a != b);
        b = a;
        b.kind = 1;
        QVERIFY(a != b);
        // The code is the character '1', not the number 1.
        QCOMPARE(AppCode::HYBRID_SPEECH_APPCODE, '1');
    }
};

QTEST_GUILESS_MAIN(TestNavigationRecords)
#include "tst_navigationrecords.moc"
