/*
 * Checks which vocabulary files are chosen for a list of intent groups, how registrations are
 * kept, and that the choice reaches the speech service. Files are registered through the public
 * DynamicVocabulary, while the tests look into its private back end for the group table, the
 * registrations and the result of select(). Results are turned into one line of "type:path" text,
 * so a single comparison covers content, order and the raw path pointers. The last test goes the
 * whole way: groups are set on the service first, then the update makes the selection and stores
 * it in the service's request data.
 */
#include "speech/dynamicvocabulary.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/dynamicvocabularynlu_p.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "tempplatformroot.h"

#include <QTest>

#include <memory>

// Lets QTest::addColumn() and QFETCH carry a group list, which they store by its meta type. The
// macro has to stand at global scope, ahead of its first use.
Q_DECLARE_METATYPE(QVector<NluIntentGroup>)

namespace {

// The cast is unchecked and holds only as long as the private object behind a DynamicVocabulary is
// the NLU one.
DynamicVocabularyNluPrivate* backEnd(DynamicVocabulary& vocabulary)
{
    return static_cast<DynamicVocabularyNluPrivate*>(DynamicVocabularyPrivate::get(&vocabulary));
}

// "type:path" per file, separated by blanks.
QString render(const NluDynamicVocabularies& vocabularies)
{
    // A wrong pointer is written into the text itself, so every comparison of rendered text checks
    // the pointers too.
    QStringList files;
    for (int i = 0; i < vocabularies.size(); ++i) {
        files.append(QString::number(vocabularies.types.at(i)) + QLatin1Char(':')
                     + QString::fromLatin1(vocabularies.paths.at(i)));
        // The pointer view must point at this object's own path bytes.
        if (vocabularies.pathPointers.at(i) != vocabularies.paths.at(i).constData())
            files.last() += QLatin1String("(bad pointer)");
    }
    return files.join(QLatin1Char(' '));
}

// Registers "type:path" entries (platform types).
void registerAll(DynamicVocabulary& vocabulary, const QStringList& registrations)
{
    for (const QString& registration : registrations) {
        // The path is the part between the first and second colon, so a test path must not contain
        // one.
        const QStringList parts = registration.split(QLatin1Char(':'));
        vocabulary.add(parts.at(1), DynamicVocabularyType(parts.at(0).toInt()), FileType_Eco);
    }
}

// Plain numbers keep the rows short and allow groups that no table knows, such as 9.
NluIntentGroup group(int value)
{
    return NluIntentGroup(value);
}

} // namespace

class TestDynamicVocabulary : public QObject
{
    Q_OBJECT

private slots:
    void selection_data();
    void selection();
    void shippedTables_data();
    void shippedTables();
    void registrations();
    void handsSelectionToService();
};

void TestDynamicVocabulary::selection_data()
{
    QTest::addColumn<QStringList>("registrations");
    QTest::addColumn<QVector<NluIntentGroup>>("groups");
    QTest::addColumn<QString>("expected");

    // Table used here: group 1 -> types 2, 5; group 2 -> 5, 7; group 3 -> none.
    QTest::newRow("type shared by two groups sent once")
        << QStringList{"5:a", "2:b", "7:c"} << QVector<NluIntentGroup>{group(1), group(2)} << "2:b 5:a 7:c";
    // Type 5 has two files, and only the one registered first is chosen.
    QTest::newRow("first registered file of a type")
        << QStringList{"5:a", "5:b"} << QVector<NluIntentGroup>{group(2)} << "5:a";
    // Group 1 lists type 2 before type 5, so the shared path goes out as "2:x" although it was
    // registered under 5 first.
    QTest::newRow("same path under two types sent under the first met")
        << QStringList{"5:x", "2:x"} << QVector<NluIntentGroup>{group(1)} << "2:x";
    QTest::newRow("types without files skipped")
        << QStringList{"7:c"} << QVector<NluIntentGroup>{group(1), group(2)} << "7:c";
    // Group 3 has an empty list and group 9 has no entry at all; both add nothing.
    QTest::newRow("empty and unknown groups") << QStringList{"5:a"} << QVector<NluIntentGroup>{group(3), group(9)}
                                              << "";
    QTest::newRow("no groups") << QStringList{"5:a"} << QVector<NluIntentGroup>() << "";
    // Group 2 gives 5 and 7, then group 1 adds just 2 because 5 is taken already. The order of
    // registration plays no part.
    QTest::newRow("group order decides") << QStringList{"2:b", "7:c", "5:a"}
                                         << QVector<NluIntentGroup>{group(2), group(1)} << "5:a 7:c 2:b";
}

void TestDynamicVocabulary::selection()
{
    QFETCH(QStringList, registrations);
    QFETCH(QVector<NluIntentGroup>, groups);
    QFETCH(QString, expected);

    DynamicVocabulary vocabulary;
    DynamicVocabularyNluPrivate* d = backEnd(vocabulary);
    // Clearing the shipped table makes the rows independent of its content and leaves group 9
    // truly unknown.
    d->intentGroupVocabularies.clear();
    d->intentGroupVocabularies[group(1)] = {nuance_natp_Dyn_Vocab_Type_enum_(2), nuance_natp_Dyn_Vocab_Type_enum_(5)};
    d->intentGroupVocabularies[group(2)] = {nuance_natp_Dyn_Vocab_Type_enum_(5), nuance_natp_Dyn_Vocab_Type_enum_(7)};
    d->intentGroupVocabularies[group(3)] = {};
    registerAll(vocabulary, registrations);
    QCOMPARE(render(d->select(groups)), expected);
}

void TestDynamicVocabulary::shippedTables_data()
{
    QTest::addColumn<QVector<NluIntentGroup>>("groups");
    QTest::addColumn<QString>("expected");

    // Registered: pick list (16), TV stations (18), tuner stations (17), navigation one-shot
    // (platform 11, engine 12) and application commands (0, used by no group).
    QTest::newRow("top level") << QVector<NluIntentGroup>{group(105)} << "17:tuner 18:tv";
    QTest::newRow("n-best list") << QVector<NluIntentGroup>{group(81)} << "16:pick";
    // Groups are worked through in the order given, and each group's types in the order of its
    // list: 16 for group 81, then 17 and 18 for group 105.
    QTest::newRow("n-best list then top level") << QVector<NluIntentGroup>{group(81), group(105)}
                                                << "16:pick 17:tuner 18:tv";
}

void TestDynamicVocabulary::shippedTables()
{
    QFETCH(QVector<NluIntentGroup>, groups);
    QFETCH(QString, expected);

    DynamicVocabulary vocabulary;
    // 18 is registered before 17 on purpose of the check: the expected text has 17 first, as the
    // table's order decides.
    registerAll(vocabulary, {"16:pick", "18:tv", "17:tuner", "11:oneshot", "0:apps"});
    QCOMPARE(render(backEnd(vocabulary)->select(groups)), expected);

    // Every list is in ascending type order; types 0 and 3 belong to no group.
    for (const auto& types : qAsConst(backEnd(vocabulary)->intentGroupVocabularies)) {
        // select() follows the list order, so an unsorted list would change the order in which
        // files are sent.
        QVERIFY(std::is_sorted(types.begin(), types.end()));
        QVERIFY(!types.contains(nuance_natp_Dyn_Vocab_Type_enum_(0)));
        QVERIFY(!types.contains(nuance_natp_Dyn_Vocab_Type_enum_(3)));
    }
}

void TestDynamicVocabulary::registrations()
{
    DynamicVocabulary vocabulary;
    // A reference to the live list, so each later check sees the effect of the calls before it.
    const NluDynamicVocabularies& files = backEnd(vocabulary)->vocabularies;

    // The pick list registered again at every activation stays one registration.
    vocabulary.add(QStringLiteral("/dev/shmem/pick.eco"), DynamicVocabulary_Picklist, FileType_Eco);
    // Same type and same path: the entry is updated in place and takes the new file type, 3.
    vocabulary.add(QStringLiteral("/dev/shmem/pick.eco"), DynamicVocabulary_Picklist, FileType_3);
    QCOMPARE(render(files), QStringLiteral("16:/dev/shmem/pick.eco"));
    QCOMPARE(int(files.fileTypes.at(0)), 3);

    // Another path under the same type is a new entry, and so is the same path under another type.
    // Entries stay in the order in which they were added.
    vocabulary.add(QStringLiteral("/dev/shmem/pick2.eco"), DynamicVocabulary_Picklist, FileType_Eco);
    vocabulary.add(QStringLiteral("/dev/shmem/pick.eco"), DynamicVocabulary_TvStation, FileType_Eco);
    vocabulary.add(QStringLiteral("/dev/shmem/level.eco"), DynamicVocabulary_NavLevel, FileType_Eco);
    QCOMPARE(render(files), QStringLiteral("16:/dev/shmem/pick.eco 16:/dev/shmem/pick2.eco 18:/dev/shmem/pick.eco "
                                           "11:/dev/shmem/level.eco"));
    QVERIFY(files.updateActions.count(nuance_natp_UPDATE_ACTION_FULLUPDATE) == files.size());

    // Removal goes by type: both pick lists disappear, while the same path registered for TV
    // stations stays.
    vocabulary.remove(DynamicVocabulary_Picklist);
    QCOMPARE(render(files), QStringLiteral("18:/dev/shmem/pick.eco 11:/dev/shmem/level.eco"));
    vocabulary.remove(DynamicVocabulary_NavLevel);
    QCOMPARE(render(files), QStringLiteral("18:/dev/shmem/pick.eco"));
    vocabulary.clear();
    QCOMPARE(files.size(), 0);
}

void TestDynamicVocabulary::handsSelectionToService()
{
    TempPlatformRoot root;
    // Set before the first use of the service, so that the value is in place whenever it is read.
    qputenv("KOV_SPEECH_CHECKSUM_FILE", root.path(QStringLiteral("/mnt/share/speech/checksum.json")).toUtf8());
    NluServiceManager* service = NluServiceManager::instance();
    // Also a live reference: it is rendered after the first update and must be empty after the
    // second.
    const NluDynamicVocabularies& sent = NluServiceManagerPrivate::get(service)->requests.dynamicVocabularies;

    DynamicVocabulary vocabulary;
    registerAll(vocabulary, {"17:tuner", "18:tv"});
    // The groups must be set before the update, which selects for the groups the service holds at
    // that moment.
    service->setIntentGroups({group(105)});
    vocabulary.updateDynamicVocabularies();
    QCOMPARE(render(sent), QStringLiteral("17:tuner 18:tv"));

    // An empty selection clears the previous one.
    service->setIntentGroups({});
    vocabulary.updateDynamicVocabularies();
    QCOMPARE(sent.size(), 0);
}

QTEST_GUILESS_MAIN(TestDynamicVocabulary)
#include "tst_dynamicvocabulary.moc"
