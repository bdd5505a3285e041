/*
 * Tests the dialog catalogue's lookups by id and by name, and the constants that mirror it at
 * compile time. One part collects the intents and slots by walking the id ranges and checks rules,
 * counts and cross references over the whole set; another reads the tab-separated tables and
 * compares them row by row with what the lookups return. The rest are small cases for known,
 * unknown and malformed keys, and fixed numbers that must not move. A failed lookup yields id 0
 * and empty fields, and the checks lean on this throughout. The tests share no state, so each can
 * run alone.
 */
#include "speech/dialogspec.h"
#include "speech/dialogspecgen.h"

#include "logcapture.h"

#include <QFile>
#include <QtTest>

#include <map>
#include <set>

namespace {

// Every intent and slot reachable through the lookups, collected by walking the id ranges.
struct Catalogue
{
    std::vector<DialogSpec::Intent> intents;
    std::vector<DialogSpec::Slot> slotList; // "slots" is a Qt keyword

    // Each walk goes ten ids past both ends of its kind's block of 4096: intents from 4086 to
    // 8201, slots from 8182 to 12297. An entry filed just outside its block, or an intent lookup
    // that answers to a slot id such as 8193, is collected too and then upsets the counts and id
    // checks.
    Catalogue()
    {
        for (int id = 4096 - 10; id < 4096 * 2 + 10; ++id) {
            const DialogSpec::Intent intent = DialogSpec::intentById(id);
            if (intent.id != 0)
                intents.push_back(intent);
        }
        for (int id = 4096 * 2 - 10; id < 4096 * 3 + 10; ++id) {
            const DialogSpec::Slot slot = DialogSpec::slotById(id);
            if (slot.id != 0)
                slotList.push_back(slot);
        }
    }
};

bool startsWith(const std::string& text, const std::string& prefix)
{
    // For a text shorter than the prefix, compare() uses only the characters there are and reports
    // a difference, so no length check is needed. An empty prefix matches every text.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string domainOf(const std::string& name, const std::string& prefix)
{
    // The name must begin with the prefix: substr() throws when the name is shorter, so the
    // callers check startsWith() first. INTENT_Nav_SetDestination without INTENT_ leaves
    // Nav_SetDestination, and the cut at the first underscore gives Nav. With no underscore left,
    // find() returns npos and the whole rest is the domain.
    const std::string rest = name.substr(prefix.size());
    return rest.substr(0, rest.find('_'));
}

// The rows of one of the tables the catalogue is generated from (comments skipped), each split
// into its tab-separated columns; a row with another number of columns fails the test.
std::vector<QList<QByteArray>> tableRows(const char* name, int columns)
{
    QFile file(QStringLiteral(KOV_DIALOGSPEC_TABLES "/") + QLatin1String(name));
    // A table that can't be opened gives an empty list after the warning, unlike the malformed
    // tables below, which end the process. The caller then fails on its own comparison, for
    // instance 0 intent rows against 375.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("cannot read the table %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return {};
    }
    std::vector<QList<QByteArray>> rows;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> row = line.split('\t');
        // QVERIFY can't be used in a function that returns a value, since it leaves with a bare
        // return; qFatal() aborts the whole run instead.
        if (row.size() != columns)
            qFatal("%s: a row without %d columns: %s", name, columns, line.constData());
        rows.push_back(row);
    }
    if (rows.empty())
        qFatal("%s: no rows", name);
    return rows;
}

// "8226, 8240" or "-" as a list of numbers.
std::vector<int> numbers(const QByteArray& column)
{
    // The text "8226, 8240" splits into two items, the second with a leading space that trimmed()
    // removes, and gives {8226, 8240}. An empty list has to be written as "-": a blank column
    // would split into one empty item, which toInt() turns into 0, giving {0}.
    std::vector<int> list;
    if (column.trimmed() != "-")
        for (const QByteArray& item : column.split(','))
            list.push_back(item.trimmed().toInt());
    return list;
}

} // namespace


// Qt Test runs the private slots as test functions, in the order they are declared. A slot whose
// name ends in _data fills the rows for the one of the same name, which then runs once per row. A
// failing QVERIFY or QCOMPARE returns from the function, so later checks in it can rely on the
// earlier ones.
class TestDialogSpec : public QObject
{
    Q_OBJECT

private slots:
    void intentInvariants()
    {
        const Catalogue catalogue;
        QCOMPARE(int(catalogue.intents.size()), 375);

        std::set<std::string> names;
        std::map<std::string, int> domains;
        std::set<int> withoutOffboardStatus;
        std::set<int> referencedSlots;
        int onlyOffboardStatus = 0;
        for (const DialogSpec::Intent& intent : catalogue.intents) {
            QVERIFY2(startsWith(intent.name, "INTENT_"), intent.name.c_str());
            QVERIFY2(names.insert(intent.name).second, intent.name.c_str());
            // The id divided by 4096 is the kind: 4099 gives 1 for an intent, 8207 gives 2 for a
            // slot and 12289 gives 3 for an intent group.
            QCOMPARE(intent.id / 4096, 1);
            // The name index and the id agree.
            QCOMPARE(DialogSpec::intentByName(intent.name).id, intent.id);
            ++domains[domainOf(intent.name, "INTENT_")];

            const std::set<int> unique(intent.slotIds.begin(), intent.slotIds.end());
            QVERIFY2(unique.size() == intent.slotIds.size(), intent.name.c_str());
            for (int slotId : intent.slotIds) {
                // An id that leads to no slot comes back as 0 and fails, so an intent can't refer
                // to a slot outside the catalogue. The ids gathered here serve the reverse check
                // after the loop.
                QVERIFY2(DialogSpec::slotById(slotId).id == slotId, intent.name.c_str());
                referencedSlots.insert(slotId);
            }
            // 8350 is RECOG_SLOT_Main_OffboardServerStatus. Intents are sorted into those without
            // it, those with nothing else, and the rest: of 375, three lack it and 212 carry it
            // alone, as INTENT_Nav_SetDestination does, which leaves 160 with further slots.
            if (!DialogSpec::contains(intent, 8350))
                withoutOffboardStatus.insert(intent.id);
            else if (intent.slotIds.size() == 1)
                ++onlyOffboardStatus;
        }
        QCOMPARE(withoutOffboardStatus, (std::set<int>{4668, 4910, 4911}));
        QCOMPARE(onlyOffboardStatus, 212);
        const std::map<std::string, int> expectedDomains{
            {"Nav", 121}, {"Ent", 54}, {"Mes", 46}, {"Gen", 33}, {"Apps", 30}, {"Radio", 30},
            {"Phone", 29}, {"Car", 21}, {"TV", 5}, {"Cal", 3}, {"Fenlo", 2}, {"UloWeather", 1}};
        QCOMPARE(domains, expectedDomains);

        // Every slot is carried by at least one intent.
        for (const DialogSpec::Slot& slot : catalogue.slotList)
            QVERIFY2(referencedSlots.count(slot.id), slot.name.c_str());
    }

    void slotAndEnumerationInvariants()
    {
        const Catalogue catalogue;
        QCOMPARE(int(catalogue.slotList.size()), 158);

        std::set<std::string> names;
        std::map<std::string, int> domains;
        std::map<std::string, int> types;
        std::map<std::string, std::vector<std::string>> membersByType;
        std::map<std::string, std::string> typeOfMember;
        int enumSlots = 0;
        for (const DialogSpec::Slot& slot : catalogue.slotList) {
            QVERIFY2(startsWith(slot.name, "RECOG_SLOT_"), slot.name.c_str());
            QVERIFY2(names.insert(slot.name).second, slot.name.c_str());
            QCOMPARE(slot.id / 4096, 2);
            QCOMPARE(DialogSpec::slotByName(slot.name).id, slot.id);
            ++domains[domainOf(slot.name, "RECOG_SLOT_")];

            // Only types beginning with ENUM_ have a list of values. The others, such as
            // SDT_String, are counted by type and must have none.
            if (!startsWith(slot.type, "ENUM_")) {
                ++types[slot.type];
                QVERIFY2(slot.values.empty(), slot.name.c_str());
                continue;
            }
            ++enumSlots;
            QVERIFY2(!slot.values.empty(), slot.name.c_str());
            // The first member stands for no value and must end in _NotSet, which is 7 characters.
            // Asking for more than 7 also keeps size() - 7 from wrapping around, which would make
            // compare() throw.
            QVERIFY2(slot.values.front().size() > 7
                         && slot.values.front().compare(slot.values.front().size() - 7, 7, "_NotSet") == 0,
                     slot.name.c_str());
            // A type serving two slots gives both the same list.
            const auto known = membersByType.find(slot.type);
            if (known != membersByType.end())
                QVERIFY2(known->second == slot.values, slot.name.c_str());
            membersByType[slot.type] = slot.values;
            for (std::size_t i = 0; i < slot.values.size(); ++i) {
                const std::string& member = slot.values[i];
                // A member's number is its place in the list, so SpeechRadioBandID_FM, third in
                // its type, is 2. An unknown name gives 0 as well, the same as the first member,
                // so the number alone doesn't prove that a name exists.
                QCOMPARE(DialogSpec::enumByName(member), int(i));
                QVERIFY(DialogSpec::contains(slot, member));
                // emplace() leaves an existing entry as it is and returns it, so owner holds the
                // type under which the member was first seen. A second slot of that type passes;
                // another type with the same member name fails. This must hold because
                // enumByName() takes the member name without a type.
                const auto owner = typeOfMember.emplace(member, slot.type).first;
                QVERIFY2(owner->second == slot.type, member.c_str()); // one type per member
            }
        }
        QCOMPARE(enumSlots, 30);
        // 30 slots use 28 types because two types serve two slots each; these are the pairs
        // compared at the end. The members of a shared type count once towards the 212.
        QCOMPARE(int(membersByType.size()), 28);
        QCOMPARE(int(typeOfMember.size()), 212);
        // These 128 slots and the 30 with an enumeration make up the 158.
        const std::map<std::string, int> expectedTypes{
            {"SDT_String", 81}, {"SDT_Int", 29}, {"CommandList", 14}, {"SDT_Boolean", 3}, {"SDT_JSONObjectList", 1}};
        QCOMPARE(types, expectedTypes);
        const std::map<std::string, int> expectedDomains{
            {"Nav", 51}, {"Ent", 41}, {"Com", 26}, {"Main", 16}, {"Apps", 9},
            {"Ryx", 6}, {"Gen", 4}, {"HMI", 2}, {"Splitscreen", 2}, {"ZOK", 1}};
        QCOMPARE(domains, expectedDomains);

        // The two radio band slots share one enumeration.
        QCOMPARE(DialogSpec::slotById(8204).values, DialogSpec::slotById(8297).values);
        QCOMPARE(DialogSpec::slotById(8261).values, DialogSpec::slotById(8299).values);
    }

    void intentGroupsAndDynamicVocabularies()
    {
        const auto& names = DialogSpec::intentGroupNames();
        const auto& engineValues = DialogSpec::intentGroupToNluIntentGroup();
        QCOMPARE(int(names.size()), 108);
        QCOMPARE(int(engineValues.size()), 108);
        std::set<int> values;
        std::set<std::string> groupNames;
        for (const auto& entry : engineValues) {
            QCOMPARE(entry.first / 4096, 3);
            // With 108 keys on both sides, finding each key of one map in the other means that the
            // two hold the same groups.
            QVERIFY(names.count(entry.first));
            values.insert(entry.second);
        }
        for (const auto& entry : names) {
            QVERIFY2(startsWith(entry.second, "INTENTGROUP_"), entry.second.c_str());
            groupNames.insert(entry.second);
        }
        QCOMPARE(int(groupNames.size()), 108);
        // 108 different values, with 0 the smallest and 107 the largest, leave no gap: the
        // engine's group values run from 0 to 107.
        QCOMPARE(int(values.size()), 108);
        QCOMPARE(*values.begin(), 0);
        QCOMPARE(*values.rbegin(), 107);

        const auto& dynamic = DialogSpec::dynamicVocabularyIntentGroups();
        QCOMPARE(int(dynamic.size()), 18);
        // Counting along with the rows proves that the types are 1 to 18 without a gap. It works
        // only while the container is walked in key order.
        int expectedType = 1;
        for (const auto& row : dynamic) { // walked in ascending type
            QCOMPARE(row.first, expectedType++);
            for (int groupId : row.second)
                QVERIFY(names.count(groupId));
        }
        // A type without groups still has its row; at() would throw if it were left out.
        QVERIFY(dynamic.at(3).empty());
        for (int type : {17, 18}) {
            const std::vector<int>& groups = dynamic.at(type);
            for (int groupId : {12289, 12399, 12400})
                QVERIFY(std::find(groups.begin(), groups.end(), groupId) != groups.end());
        }
        // Vectors compare in order, and this list isn't ascending, so the row has to keep the
        // order in which it is written.
        QCOMPARE(dynamic.at(16), (std::vector<int>{12290, 12292, 12407, 12362}));
    }

    // Every row of the tables the catalogue is generated from reaches the lookups as written:
    // ids both ways, slot types, member values and order, the engine's group values and the
    // dynamic-vocabulary rows. A mismatch names the table and the row.
    void catalogueMatchesItsTables()
    {
        // The rows test only what the tables name. Comparing the row count with the number of
        // entries found by walking the ids also catches an entry that no table row accounts for.
        const Catalogue catalogue;
        int intentRows = 0;
        for (const QList<QByteArray>& row : tableRows("intents.tsv", 3)) {
            ++intentRows;
            const DialogSpec::Intent intent = DialogSpec::intentById(row[0].toInt());
            QVERIFY2(intent.name == row[1].toStdString(), row.join('\t').constData());
            QVERIFY2(DialogSpec::intentByName(row[1].toStdString()).id == row[0].toInt(), row.join('\t').constData());
            QVERIFY2(intent.slotIds == numbers(row[2]), row.join('\t').constData());
        }
        QCOMPARE(intentRows, int(catalogue.intents.size()));

        // Filled from the enumerations table before the slots are read, because a slot row has
        // only the type name and its expected values come from here.
        std::map<std::string, std::vector<std::string>> membersByType;
        for (const QList<QByteArray>& row : tableRows("enumerations.tsv", 3)) {
            // The list is created empty at the type's first row, so its size is the position the
            // next row must have. For SpeechRadioBandID_FM two members are already in, and both
            // the position column and enumByName() must say 2. Rows out of order within a type
            // fail.
            std::vector<std::string>& members = membersByType[row[0].toStdString()];
            QVERIFY2(int(members.size()) == row[1].toInt(), row.join('\t').constData());
            QVERIFY2(DialogSpec::enumByName(row[2].toStdString()) == row[1].toInt(), row.join('\t').constData());
            members.push_back(row[2].toStdString());
        }
        int slotRows = 0;
        for (const QList<QByteArray>& row : tableRows("slots.tsv", 3)) {
            ++slotRows;
            const DialogSpec::Slot slot = DialogSpec::slotById(row[0].toInt());
            QVERIFY2(slot.name == row[1].toStdString(), row.join('\t').constData());
            QVERIFY2(DialogSpec::slotByName(row[1].toStdString()).id == row[0].toInt(), row.join('\t').constData());
            QVERIFY2(slot.type == row[2].toStdString(), row.join('\t').constData());
            const auto members = membersByType.find(slot.type);
            // A type that the enumerations table doesn't list, such as SDT_String, must have no
            // values.
            QVERIFY2(slot.values == (members == membersByType.end() ? std::vector<std::string>() : members->second),
                     row.join('\t').constData());
        }
        QCOMPARE(slotRows, int(catalogue.slotList.size()));

        int groupRows = 0;
        for (const QList<QByteArray>& row : tableRows("intentgroups.tsv", 3)) {
            ++groupRows;
            const int id = row[1].toInt();
            // count() goes first so that an id unknown to the map fails with its row shown instead
            // of at() throwing.
            QVERIFY2(DialogSpec::intentGroupToNluIntentGroup().count(id)
                         && DialogSpec::intentGroupToNluIntentGroup().at(id) == row[0].toInt(),
                     row.join('\t').constData());
            QVERIFY2(DialogSpec::intentGroupNames().at(id) == row[2].toStdString(), row.join('\t').constData());
        }
        QCOMPARE(groupRows, int(DialogSpec::intentGroupNames().size()));

        int dynamicRows = 0;
        for (const QList<QByteArray>& row : tableRows("dynamicvocabularies.tsv", 2)) {
            ++dynamicRows;
            QVERIFY2(DialogSpec::dynamicVocabularyIntentGroups().at(row[0].toInt()) == numbers(row[1]),
                     row.join('\t').constData());
        }
        QCOMPARE(dynamicRows, int(DialogSpec::dynamicVocabularyIntentGroups().size()));
    }

    void stationGenres()
    {
        const std::vector<std::string>& genres = DialogSpec::stationGenreNames();
        QCOMPARE(int(genres.size()), 43);
        QCOMPARE(genres.front(), std::string("SpeechStationGenre_NotSet"));
        QCOMPARE(genres.back(), std::string("SpeechStationGenre_Weather"));
        const DialogSpec::Slot genreSlot = DialogSpec::slotByName("RECOG_SLOT_Ent_StationGenre");
        QCOMPARE(genreSlot.id, 8209);
        QCOMPARE(genreSlot.type, std::string("ENUM_SpeechStationGenre"));
        QCOMPARE(genreSlot.values, genres);
    }

    void lookupByName_data()
    {
        // One table serves both lookups, and the first column picks which one a row uses. Names
        // must match exactly: another case, a trailing space or the name of another kind all lead
        // to 0, as does an empty name.
        QTest::addColumn<bool>("intent");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("expectedId");
        QTest::newRow("intent") << true << QByteArray("INTENT_Nav_SetDestination") << 4099;
        QTest::newRow("intent empty") << true << QByteArray() << 0;
        QTest::newRow("intent unknown") << true << QByteArray("INTENT_Nav_NoSuchThing") << 0;
        QTest::newRow("intent wrong case") << true << QByteArray("intent_nav_setdestination") << 0;
        QTest::newRow("intent given a slot name") << true << QByteArray("RECOG_SLOT_Nav_CityName") << 0;
        QTest::newRow("intent given a group name") << true << QByteArray("INTENTGROUP_TOPLEVEL") << 0;
        QTest::newRow("slot") << false << QByteArray("RECOG_SLOT_Nav_CityName") << 8207;
        QTest::newRow("slot empty") << false << QByteArray() << 0;
        QTest::newRow("slot wrong case") << false << QByteArray("RECOG_SLOT_NAV_CITYNAME") << 0;
        QTest::newRow("slot given an intent name") << false << QByteArray("INTENT_Nav_SetDestination") << 0;
        QTest::newRow("slot trailing space") << false << QByteArray("RECOG_SLOT_Nav_CityName ") << 0;
    }

    void lookupByName()
    {
        QFETCH(bool, intent);
        QFETCH(QByteArray, name);
        QFETCH(int, expectedId);
        const std::string key = name.toStdString();
        if (intent) {
            const DialogSpec::Intent found = DialogSpec::intentByName(key);
            QCOMPARE(found.id, expectedId);
            QCOMPARE(found.name, expectedId ? key : std::string());
            if (!expectedId)
                QVERIFY(found.slotIds.empty());
        } else {
            const DialogSpec::Slot found = DialogSpec::slotByName(key);
            QCOMPARE(found.id, expectedId);
            QCOMPARE(found.name, expectedId ? key : std::string());
            if (!expectedId) {
                QVERIFY(found.type.empty());
                QVERIFY(found.values.empty());
            }
        }
    }

    void intentGroupByName_data()
    {
        // This lookup returns the bare id, with 0 for no match. INTENTGROUP_Ryx_Gux shows that
        // names in the catalogue aren't all upper case, so the key has to be compared as it stands
        // and not converted first.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("expectedId");
        QTest::newRow("first by engine value") << QByteArray("INTENTGROUP_APPS") << 12344;
        QTest::newRow("top level") << QByteArray("INTENTGROUP_TOPLEVEL") << 12289;
        QTest::newRow("highest id") << QByteArray("INTENTGROUP_THIRDPARTY_SUBDIALOG") << 12442;
        QTest::newRow("mixed case in the catalogue") << QByteArray("INTENTGROUP_Ryx_Gux") << 12378;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("unknown") << QByteArray("INTENTGROUP_NO_SUCH_GROUP") << 0;
        QTest::newRow("wrong case") << QByteArray("intentgroup_apps") << 0;
        QTest::newRow("prefix only") << QByteArray("INTENTGROUP_") << 0;
        QTest::newRow("trailing space") << QByteArray("INTENTGROUP_APPS ") << 0;
        QTest::newRow("an intent's name") << QByteArray("INTENT_Apps_AppCommand") << 0;
        QTest::newRow("a slot's name") << QByteArray("RECOG_SLOT_Nav_CityName") << 0;
        QTest::newRow("an id as text") << QByteArray("12344") << 0;
    }

    void intentGroupByName()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, expectedId);
        QCOMPARE(DialogSpec::intentGroupByName(name.toStdString()), expectedId);
        if (expectedId)
            QCOMPARE(DialogSpec::intentGroupNames().at(expectedId), name.toStdString());
    }

    // Every group's name leads back to its id, and the lookup logs nothing.
    void intentGroupByNameCoversEveryGroup()
    {
        const LogCapture log;
        QCOMPARE(DialogSpec::intentGroupNames().size(), std::size_t(108));
        for (const auto& group : DialogSpec::intentGroupNames())
            QCOMPARE(DialogSpec::intentGroupByName(group.second), group.first);
        // Failed lookups are made under the same capture: they too must stay without a warning.
        QCOMPARE(DialogSpec::intentGroupByName("INTENTGROUP_NO_SUCH_GROUP"), 0);
        QCOMPARE(DialogSpec::intentGroupByName(std::string()), 0);
        const QStringList told = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
        QVERIFY2(told.isEmpty(), qPrintable(told.join('\n')));
    }

    void lookupById_data()
    {
        // The odd ids are 0, known ids with the sign turned, the bare base 4096 of the intents,
        // ids that belong to another kind and, for slots, one past the end. All have to give an
        // empty entry and not a neighbour's.
        QTest::addColumn<bool>("intent");
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("expectedName");
        QTest::newRow("intent") << true << 4099 << QByteArray("INTENT_Nav_SetDestination");
        QTest::newRow("intent highest") << true << 4911 << QByteArray("INTENT_Gen_ThirdParty_Subdialog");
        QTest::newRow("intent 0") << true << 0 << QByteArray();
        QTest::newRow("intent negative") << true << -4099 << QByteArray();
        QTest::newRow("intent kind base") << true << 4096 << QByteArray();
        QTest::newRow("intent given a slot id") << true << 8193 << QByteArray();
        QTest::newRow("intent given a group id") << true << 12289 << QByteArray();
        QTest::newRow("slot") << false << 8207 << QByteArray("RECOG_SLOT_Nav_CityName");
        QTest::newRow("slot lowest") << false << 8193 << QByteArray("RECOG_SLOT_Com_ContactID");
        QTest::newRow("slot 0") << false << 0 << QByteArray();
        QTest::newRow("slot negative") << false << -8207 << QByteArray();
        QTest::newRow("slot given an intent id") << false << 4097 << QByteArray();
        QTest::newRow("slot past the last") << false << 8437 << QByteArray();
    }

    void lookupById()
    {
        QFETCH(bool, intent);
        QFETCH(int, id);
        QFETCH(QByteArray, expectedName);
        // An empty expected name marks a row that finds nothing; the id must then come back as 0
        // and not as the number passed in.
        const int expectedId = expectedName.isEmpty() ? 0 : id;
        if (intent) {
            const DialogSpec::Intent found = DialogSpec::intentById(id);
            QCOMPARE(found.id, expectedId);
            QCOMPARE(found.name, expectedName.toStdString());
            if (!expectedId)
                QVERIFY(found.slotIds.empty());
        } else {
            const DialogSpec::Slot found = DialogSpec::slotById(id);
            QCOMPARE(found.id, expectedId);
            QCOMPARE(found.name, expectedName.toStdString());
            if (!expectedId)
                QVERIFY(found.values.empty());
        }
    }

    void enumByName_data()
    {
        // 0 is expected both for a _NotSet member and for a name that isn't a member, so a caller
        // that must tell them apart needs contains() with the slot. Names of types and slots
        // aren't members.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("expected");
        QTest::newRow("FM") << QByteArray("SpeechRadioBandID_FM") << 2;
        QTest::newRow("MW") << QByteArray("SpeechRadioBandID_MW") << 6;
        QTest::newRow("NotSet") << QByteArray("SpeechRadioBandID_NotSet") << 0;
        QTest::newRow("genre Weather") << QByteArray("SpeechStationGenre_Weather") << 42;
        QTest::newRow("CARPLAY") << QByteArray("SpeechEntertainmentSource_CARPLAY") << 9;
        QTest::newRow("punctuation Space") << QByteArray("SpeechPunctuation_Space") << 19;
        QTest::newRow("phone Mobile") << QByteArray("SpeechPhoneType_Mobile") << 3;
        QTest::newRow("prefix differs from type") << QByteArray("Speech_Suffix_Supervisor") << 22;
        QTest::newRow("wrong case") << QByteArray("speechradiobandid_fm") << 0;
        QTest::newRow("type name") << QByteArray("ENUM_SpeechRadioBandID") << 0;
        QTest::newRow("slot name") << QByteArray("RECOG_SLOT_Ent_Source") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }

    void enumByName()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, expected);
        QCOMPARE(DialogSpec::enumByName(name.toStdString()), expected);
    }

    void containsChecks()
    {
        const DialogSpec::Slot source = DialogSpec::slotByName("RECOG_SLOT_Ent_Source");
        QCOMPARE(source.id, 8261);
        QVERIFY(DialogSpec::contains(source, "SpeechEntertainmentSource_USB"));
        QVERIFY(!DialogSpec::contains(source, "SpeechRadioBandID_FM"));
        QVERIFY(!DialogSpec::contains(source, "speechentertainmentsource_usb"));
        QVERIFY(!DialogSpec::contains(DialogSpec::Slot(), "SpeechEntertainmentSource_USB"));
        QVERIFY(!DialogSpec::contains(DialogSpec::Slot(), ""));

        const DialogSpec::Intent destination = DialogSpec::intentByName("INTENT_Nav_SetDestination");
        QCOMPARE(destination.slotIds, std::vector<int>{8350});
        QVERIFY(!DialogSpec::contains(DialogSpec::Intent(), 8350));
        QVERIFY(!DialogSpec::contains(DialogSpec::Intent(), 0));
        // 0 is what a failed slot lookup returns as id. It must not count as carried by an intent,
        // even though a default intent has id 0 itself.
        QVERIFY(!DialogSpec::contains(destination, 0));
    }

    // Numbers that other parts of the system compile in.
    void numbersUsedElsewhere_data()
    {
        QTest::addColumn<int>("intentId");
        QTest::addColumn<QByteArray>("intentName");
        QTest::addColumn<int>("slotId");
        QTest::newRow("start app") << 4316 << QByteArray("INTENT_Apps_StartApp") << 8227;
        QTest::newRow("media device") << 4668 << QByteArray("INTENT_Ent_ShowMediaDevice") << 8356;
        QTest::newRow("play list") << 4224 << QByteArray("INTENT_Ent_PlayListSlot") << 8299;
        QTest::newRow("word substitute") << 4286 << QByteArray("INTENT_Mes_MessageWordSubstitute") << 8362;
        QTest::newRow("subdialog payload") << 4911 << QByteArray("INTENT_Gen_ThirdParty_Subdialog") << 8435;
        QTest::newRow("online poi recording") << 4622 << QByteArray("INTENT_Nav_POI_OnlineSearch_Slot") << 8312;
        QTest::newRow("keyword") << 4910 << QByteArray("INTENT_Gen_ThirdParty_Keyword") << 8433;
    }

    void numbersUsedElsewhere()
    {
        QFETCH(int, intentId);
        QFETCH(QByteArray, intentName);
        QFETCH(int, slotId);
        // The name is compared first, so an id given to another intent fails here even when that
        // one has the slot as well.
        const DialogSpec::Intent intent = DialogSpec::intentById(intentId);
        QCOMPARE(intent.name, intentName.toStdString());
        QVERIFY(DialogSpec::contains(intent, slotId));
    }

    void slotAndGroupNumbers()
    {
        const std::map<int, std::string> slotNames{
            {8350, "RECOG_SLOT_Main_OffboardServerStatus"}, {8435, "RECOG_SLOT_Gen_Payload"},
            {8312, "RECOG_SLOT_Main_RecordedFile_KOV"}, {8194, "RECOG_SLOT_Com_Phonetype"},
            {8201, "RECOG_SLOT_Ent_StationIndex"}, {8204, "RECOG_SLOT_Ent_RadioBandID"},
            {8297, "RECOG_SLOT_Ent_RadioBandID_KOV"}, {8299, "RECOG_SLOT_Ent_Source_KOV"}};
        for (const auto& entry : slotNames)
            QCOMPARE(DialogSpec::slotById(entry.first).name, entry.second);
        QCOMPARE(DialogSpec::slotById(8350).type, std::string("SDT_Boolean"));
        QCOMPARE(DialogSpec::slotById(8194).values,
                 (std::vector<std::string>{"SpeechPhoneType_NotSet", "SpeechPhoneType_Work", "SpeechPhoneType_Home",
                                           "SpeechPhoneType_Mobile", "SpeechPhoneType_Other"}));

        // Keyed by the engine's value, each with the catalogue id and name. For 105 the loop
        // expects id 12289 to map to 105 and to be named INTENTGROUP_TOPLEVEL.
        const std::map<int, std::pair<int, std::string>> groups{
            {18, {12368, "INTENTGROUP_COM_OFFICE_DICTATION_RECORDING"}},
            {43, {12402, "INTENTGROUP_NAV_LEVEL_JAPAN_KOREA_CONTINUE"}},
            {54, {12314, "INTENTGROUP_NAVIGATION_ADDRESS_CITY"}},
            {56, {12381, "INTENTGROUP_NAVIGATION_ADDRESS_DISTRICT"}},
            {60, {12315, "INTENTGROUP_NAVIGATION_ADDRESS_STREET"}},
            {76, {12365, "INTENTGROUP_NAVIGATION_POI_ONLINE"}},
            {104, {12442, "INTENTGROUP_THIRDPARTY_SUBDIALOG"}},
            {105, {12289, "INTENTGROUP_TOPLEVEL"}}};
        for (const auto& entry : groups) {
            QCOMPARE(DialogSpec::intentGroupToNluIntentGroup().at(entry.second.first), entry.first);
            QCOMPARE(DialogSpec::intentGroupNames().at(entry.second.first), entry.second.second);
        }
    }

    void compileTimeMirrors()
    {
        // A changed constant already stops the build here. The static_asserts tie the constants to
        // fixed numbers, and the QCOMPAREs tie them to what the lookups return at run time.
        static_assert(gen::RECOG_SLOT_Main_OffboardServerStatus == 8350, "slot id");
        static_assert(gen::RECOG_SLOT_Ent_Source_KOV == 8299, "slot id");
        static_assert(gen::SpeechEntertainmentSource_CARPLAY == 9, "member position");
        QCOMPARE(DialogSpec::slotById(gen::RECOG_SLOT_Nav_CityName).name, std::string("RECOG_SLOT_Nav_CityName"));
        QCOMPARE(DialogSpec::slotById(gen::RECOG_SLOT_Gen_FileNames).name, std::string("RECOG_SLOT_Gen_FileNames"));

        static_assert(gen::INTENT_Apps_AppCommand == 4493, "intent id");
        static_assert(gen::INTENT_Gen_ThirdParty_Subdialog == 4911, "intent id");
        static_assert(gen::INTENTGROUP_APPS == 12344, "intent-group id");
        static_assert(gen::INTENTGROUP_TOPLEVEL == 12289, "intent-group id");
        QCOMPARE(DialogSpec::intentById(gen::INTENT_Nav_SetDestination).name, std::string("INTENT_Nav_SetDestination"));
        QCOMPARE(DialogSpec::intentGroupNames().at(gen::INTENTGROUP_COM_OFFICE_DICTATION_RECORDING),
                 std::string("INTENTGROUP_COM_OFFICE_DICTATION_RECORDING"));
        QCOMPARE(DialogSpec::intentGroupByName("INTENTGROUP_RADIO_FM"), int(gen::INTENTGROUP_RADIO_FM));

        const std::vector<std::string> members = DialogSpec::slotById(8261).values;
        // Listed in the catalogue's order, since the loop pairs them by position. The size check
        // comes first because mirrored[i] has no bounds check, and it fails when the catalogue
        // gains or loses a member.
        const std::vector<int> mirrored{
            gen::SpeechEntertainmentSource_NotSet, gen::SpeechEntertainmentSource_MusicCollection,
            gen::SpeechEntertainmentSource_USB, gen::SpeechEntertainmentSource_SnapIn,
            gen::SpeechEntertainmentSource_Bluetooth, gen::SpeechEntertainmentSource_CD,
            gen::SpeechEntertainmentSource_Online, gen::SpeechEntertainmentSource_USB2,
            gen::SpeechEntertainmentSource_AUX, gen::SpeechEntertainmentSource_CARPLAY};
        QCOMPARE(members.size(), mirrored.size());
        for (std::size_t i = 0; i < members.size(); ++i)
            QCOMPARE(DialogSpec::enumByName(members[i]), mirrored[i]);
    }

    // The other mirrored enumeration types match the members of the slots they are the value of.
    void compileTimeMemberMirrors_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QVector<int>>("mirrored");
        // The streamed value must have exactly the column's type, so the constant is cast to int.
        QTest::newRow("phone types") << int(gen::RECOG_SLOT_Com_Phonetype)
                                     << QVector<int>{gen::SpeechPhoneType_NotSet, gen::SpeechPhoneType_Work,
                                                     gen::SpeechPhoneType_Home, gen::SpeechPhoneType_Mobile,
                                                     gen::SpeechPhoneType_Other};
        QTest::newRow("radio bands") << int(gen::RECOG_SLOT_Ent_RadioBandID_KOV)
                                     << QVector<int>{gen::SpeechRadioBandID_NotSet, gen::SpeechRadioBandID_AM,
                                                     gen::SpeechRadioBandID_FM, gen::SpeechRadioBandID_DAB,
                                                     gen::SpeechRadioBandID_SDARS, gen::SpeechRadioBandID_TRF,
                                                     gen::SpeechRadioBandID_MW};
    }

    void compileTimeMemberMirrors()
    {
        QFETCH(int, slot);
        QFETCH(QVector<int>, mirrored);
        const std::vector<std::string> members = DialogSpec::slotById(slot).values;
        QCOMPARE(int(members.size()), mirrored.size());
        for (std::size_t i = 0; i < members.size(); ++i)
            QCOMPARE(DialogSpec::enumByName(members[i]), mirrored.at(int(i)));
    }
};

// Needs no display, as it sets up a QCoreApplication. The moc output is included below it because
// a class with Q_OBJECT defined in a .cpp file needs its generated code in the same file.
QTEST_GUILESS_MAIN(TestDialogSpec)
#include "tst_dialogspec.moc"
