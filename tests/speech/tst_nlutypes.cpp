/*
 * Checks the data types handed to the speech engine: the lookups that turn the program's enums
 * into the engine's, the lists that keep path or filter bytes beside raw pointers to them, the
 * debug printers and the array conversion. The lists hold parallel arrays in which one index
 * describes one entry throughout, and the tests grow, shrink, copy and destroy them to see that
 * the pointers stay with their bytes. viewsMatch() states that rule for vocabularies, threeFiles()
 * supplies a starting list and print() captures debug text.
 */
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/nuance/nlu/private/nluengine_p.h"

#include <QtTest>

#include <cstring>
#include <optional>

namespace {

// Every pointer view must point at this object's own path bytes, with the same content.
template <typename T>
bool viewsMatch(const NluVocabularies<T>& list)
{
    // The sizes are compared first, so the loop cannot index past the end of a shorter array.
    if (list.pathPointers.size() != list.paths.size() || list.types.size() != list.paths.size()
        || list.fileTypes.size() != list.paths.size() || list.updateActions.size() != list.paths.size())
        return false;
    for (int i = 0; i < list.paths.size(); ++i) {
        // Compares addresses, not content: a view into another list's bytes would read correctly
        // until that list goes. at() does not detach, whereas non-const access could move shared
        // bytes and change the address being checked.
        if (list.pathPointers.at(i) != list.paths.at(i).constData())
            return false;
        if (std::strcmp(list.pathPointers.at(i), list.paths.at(i).constData()) != 0)
            return false;
    }
    return true;
}

// Type, file type and action differ from entry to entry, so an array that falls out of step in
// remove() shows up.
NluStaticVocabularies threeFiles()
{
    NluStaticVocabularies list;
    list.append(nuance_natp_STATIC_VOCAB_APP_MENU, "/dev/shmem/a.eco", nuance_natp_FILE_TYPE_ECO,
                nuance_natp_UPDATE_ACTION_FULLUPDATE);
    list.append(nuance_natp_STATIC_VOCAB_CAR_MENU, "/dev/shmem/b.eco", nuance_natp_FILE_TYPE_1,
                nuance_natp_UPDATE_ACTION_LOAD);
    list.append(nuance_natp_STATIC_VOCAB_NAV_MENU, "/dev/shmem/c.eco", nuance_natp_FILE_TYPE_2,
                nuance_natp_UPDATE_ACTION_UNLOAD);
    return list;
}

// The inner block destroys the stream before the text is read. A space added by automatic spacing
// stays in the text, hence the space at the end of some expected strings.
QString print(const std::function<void(QDebug&)>& write)
{
    QString text;
    {
        QDebug debug(&text);
        write(debug);
    }
    return text;
}

} // namespace

class TestNluTypes : public QObject
{
    Q_OBJECT

private slots:
    void promptMode_data();
    void promptMode();
    void promptContext_data();
    void promptContext();
    void conversionTables();
    void appendRemoveKeepsViews();
    void removeTypeTwiceAndMissing();
    void copyConstructedViewsOwnBytes();
    void assignedViewsSurviveSource();
    void filters();
    void vocabularyDataFile();
    void printers();
    void arrayConversion();
};

// Audio and text trade numbers, 1 to 2 and 2 to 1, so a plain cast would be wrong. An unknown mode
// such as 255 gives 1, the same as text.
void TestNluTypes::promptMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::newRow("file") << 0 << 0;
    QTest::newRow("audio is swapped") << 1 << 2;
    QTest::newRow("text is swapped") << 2 << 1;
    QTest::newRow("offboard") << 3 << 1;
    QTest::newRow("unknown") << 255 << 1;
}

void TestNluTypes::promptMode()
{
    QFETCH(int, mode);
    QFETCH(int, type);
    // The cast lets a row pass a number that has no enumerator, and comparing as int makes a
    // failure print both numbers.
    QCOMPARE(int(promptModeToNluType(static_cast<PromptMode>(mode))), type);
}

// The table spans 3 to 19, and the contexts tried outside it give 4: 2 and 20 check both edges.
void TestNluTypes::promptContext_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<int>("domain");
    QTest::newRow("0") << 0 << 4;
    QTest::newRow("2") << 2 << 4;
    QTest::newRow("3 first entry") << 3 << 5;
    QTest::newRow("7") << 7 << 3;
    QTest::newRow("10") << 10 << 9;
    QTest::newRow("11") << 11 << 2;
    QTest::newRow("12") << 12 << 1;
    QTest::newRow("19 last entry") << 19 << 0;
    QTest::newRow("20") << 20 << 4;
    QTest::newRow("negative") << -1 << 4;
    // An index computed as context - 3 overflows a signed int here. Wrapped around it would be
    // 2147483645, positive and far past the end, so a check for a negative index made after the
    // subtraction would miss it.
    QTest::newRow("min int") << std::numeric_limits<int>::min() << 4;
}

void TestNluTypes::promptContext()
{
    QFETCH(int, context);
    QFETCH(int, domain);
    QCOMPARE(int(promptContextToNluDomain(static_cast<PromptContext>(context))), domain);
}

void TestNluTypes::conversionTables()
{
    // Most recent insertion first; a missing key reads as 0.
    const QList<nuance_natp_Navi_Filter_ID_Type_enum_> province = NluTypes::naviFilterTypes.values(329);
    // One key can carry several engine filters. values() is needed to get both for 329, as value()
    // returns just one.
    QCOMPARE(province.size(), 2);
    QCOMPARE(int(province.at(0)), 2);
    QCOMPARE(int(province.at(1)), 4);
    // The empty list proves that key 1 is absent. value() cannot show that, since its 0 could also
    // be a stored value.
    QVERIFY(NluTypes::naviFilterTypes.values(1).isEmpty());
    QCOMPARE(int(NluTypes::naviFilterTypes.value(1)), 0);
    QCOMPARE(int(NluTypes::naviFilterTypes.value(259)), 3);

    QCOMPARE(int(NluTypes::staticVocabularyTypes.value(StaticVocabulary_RadioGenre)),
             int(nuance_natp_STATIC_VOCAB_RADIO_GENRE));
    QCOMPARE(int(NluTypes::staticVocabularyTypes.value(StaticVocabulary_RadioChannel)),
             int(nuance_natp_STATIC_VOCAB_RADIO_CHANNEL));
    // A 0 fits an absent key as well as one mapped to 0, so this lookup does not tell them apart.
    // The entry count below fixes the table's size and has to follow when entries are added or
    // removed.
    QCOMPARE(int(NluTypes::staticVocabularyTypes.value(StaticVocabulary_ThirdPartyKeyword)), 0);
    QCOMPARE(int(NluTypes::staticVocabularyTypes.value(StaticVocabulary_NavMapContent)), 12);
    QCOMPARE(int(NluTypes::staticVocabularyTypes.value(StaticVocabulary_None)), 0);
    QCOMPARE(NluTypes::staticVocabularyTypes.size(), 23);

    QCOMPARE(int(NluTypes::dynamicVocabularyTypes.value(DynamicVocabulary_NavLevel)), 11);
    QCOMPARE(int(NluTypes::dynamicVocabularyTypes.value(DynamicVocabulary_NavOneShot)), 12);
    QCOMPARE(int(NluTypes::dynamicVocabularyTypes.value(DynamicVocabulary_TvStation)), 18);
    QCOMPARE(NluTypes::stringToDynamicVocabularyTypes.value(DynamicVocabulary_NavOneShot),
             QStringLiteral("DYN_VOCAB_NAV_ONESHOT"));
    QCOMPARE(NluTypes::stringToDynamicVocabularyTypes.size(), 19);

    QCOMPARE(int(NluTypes::navigationVocabularyTpes.value(NavigationVocabulary_PoiCategory)),
             int(nuance_natp_NAV_POI_CATEGORY));
    QCOMPARE(int(NluTypes::navigationVocabularyTpes.value(NavigationVocabulary_Level)), int(nuance_natp_NAV_LEVEL));
    QCOMPARE(int(NluTypes::fileTypes.value(FileType_7)), 7);
    QCOMPARE(int(NluTypes::updateActions.value(UpdateAction_Unload)), 3);
    QCOMPARE(int(NluTypes::mediaFilterTypes.value(4)), 4);
    QCOMPARE(int(NluTypes::mediaFilterTypes.value(5)), 0);
}

void TestNluTypes::appendRemoveKeepsViews()
{
    NluStaticVocabularies list = threeFiles();
    QVERIFY(viewsMatch(list));
    QVERIFY(list.contains(QByteArray("/dev/shmem/b.eco")));
    // Paths are compared whole: the beginning of a stored path does not count as a match.
    QVERIFY(!list.contains(QByteArray("/dev/shmem/b.ec")));

    // Taking out the middle entry moves c from index 2 to 1 in all five arrays, so the checks
    // below read its view, file type, action and type at 1.
    list.remove(nuance_natp_STATIC_VOCAB_CAR_MENU);
    QCOMPARE(list.size(), 2);
    QVERIFY(viewsMatch(list));
    QCOMPARE(QByteArray(list.pathPointers.at(0)), QByteArray("/dev/shmem/a.eco"));
    QCOMPARE(QByteArray(list.pathPointers.at(1)), QByteArray("/dev/shmem/c.eco"));
    QCOMPARE(int(list.fileTypes.at(1)), 2);
    QCOMPARE(int(list.updateActions.at(1)), 3);
    QCOMPARE(int(list.types.at(1)), int(nuance_natp_STATIC_VOCAB_NAV_MENU));

    // Views of earlier files survive later growth.
    for (int i = 0; i < 64; ++i)
        list.append(nuance_natp_STATIC_VOCAB_ENT_MENU, QByteArray("/dev/shmem/more") + QByteArray::number(i),
                    nuance_natp_FILE_TYPE_ECO, nuance_natp_UPDATE_ACTION_LOAD);
    // The list now has 66 entries, enough for its arrays to have been reallocated. That moves the
    // QByteArray objects but not the character blocks they refer to, so the stored pointers stay
    // good.
    QVERIFY(viewsMatch(list));
}

// remove() takes out every entry of the type: app, car, nav, app becomes car, nav. A type that is
// not in the list changes nothing.
void TestNluTypes::removeTypeTwiceAndMissing()
{
    NluStaticVocabularies list = threeFiles();
    list.append(nuance_natp_STATIC_VOCAB_APP_MENU, "/dev/shmem/d.eco", nuance_natp_FILE_TYPE_ECO,
                nuance_natp_UPDATE_ACTION_LOAD);
    list.remove(nuance_natp_STATIC_VOCAB_RADIO_GENRE);
    QCOMPARE(list.size(), 4);
    list.remove(nuance_natp_STATIC_VOCAB_APP_MENU);
    QCOMPARE(list.size(), 2);
    QVERIFY(!list.contains(nuance_natp_STATIC_VOCAB_APP_MENU));
    QCOMPARE(QByteArray(list.pathPointers.at(0)), QByteArray("/dev/shmem/b.eco"));
    QVERIFY(viewsMatch(list));
    // An empty list passes viewsMatch() because all sizes are 0; an array that clear() forgot
    // would fail it.
    list.clear();
    QCOMPARE(list.size(), 0);
    QVERIFY(viewsMatch(list));
}

void TestNluTypes::copyConstructedViewsOwnBytes()
{
    // The optional lets the source be emptied and then destroyed while the copy lives on.
    std::optional<NluStaticVocabularies> source(threeFiles());
    const NluStaticVocabularies copy(*source);
    source->clear();
    source.reset();
    QVERIFY(viewsMatch(copy));
    QCOMPARE(QByteArray(copy.pathPointers.at(2)), QByteArray("/dev/shmem/c.eco"));
}

void TestNluTypes::assignedViewsSurviveSource()
{
    NluStaticVocabularies target;
    {
        NluStaticVocabularies source = threeFiles();
        // Even if both lists share bytes after the assignment, a non-const write makes a
        // QByteArray detach first, so the X lands in the source alone.
        target = source;
        // The source changes its own bytes; the target's views still read the old content.
        source.paths[0][0] = 'X';
        source.clear();
    }
    QCOMPARE(target.size(), 3);
    // Reads through the raw pointers once the source is gone, and compares with the target's own
    // paths.
    for (int i = 0; i < target.size(); ++i)
        QCOMPARE(QByteArray(target.pathPointers.at(i)), target.paths.at(i));

    // Assigning to a plain NluVocabulariesData has to bring usable views along as well.
    NluVocabulariesData base;
    base = target;
    QCOMPARE(QByteArray(base.pathPointers.at(1)), QByteArray("/dev/shmem/b.eco"));
}

void TestNluTypes::filters()
{
    NluNavigationFilter stored;
    {
        NluNavigationFilter filter;
        filter.append("Berlin", nuance_natp_NAVI_FILTER_ID_CITY);
        filter.append("Mitte", nuance_natp_NAVI_FILTER_ID_DISTRICT);
        // These 32 values bring the total to 34, so the arrays grow after the first pointers were
        // stored.
        for (int i = 0; i < 32; ++i)
            filter.append(QByteArray::number(i), nuance_natp_NAVI_FILTER_ID_PROVINCE);
        stored = filter;
        filter.clear();
    }
    QCOMPARE(stored.values.size(), 34);
    QCOMPARE(stored.ids.size(), 34);
    for (int i = 0; i < stored.values.size(); ++i)
        QCOMPARE(QByteArray(stored.valuePointers.at(i)), stored.values.at(i));
    QCOMPARE(int(stored.ids.at(1)), int(nuance_natp_NAVI_FILTER_ID_DISTRICT));

    // The media filter goes through the copy constructor, where the navigation filter went through
    // assignment.
    NluMediaFilter media;
    media.append("Artist", nuance_natp_MEDIA_FILTER_ID_1);
    const NluMediaFilter mediaCopy(media);
    media.clear();
    QVERIFY(media.values.isEmpty() && media.valuePointers.isEmpty() && media.ids.isEmpty());
    QCOMPARE(QByteArray(mediaCopy.valuePointers.at(0)), QByteArray("Artist"));
}

void TestNluTypes::vocabularyDataFile()
{
    VocabularyDataFile file;
    file.append(nuance_natp_STATIC_VOCAB_APP_NAME, "/dev/shmem/x.eco", FileType_Eco, UpdateAction_Load);
    QCOMPARE(file.entries.size(), 1);
    QCOMPARE(file.entries.at(0).filePath, QByteArray("/dev/shmem/x.eco"));
    QCOMPARE(file.entries.at(0).updateAction, 2);
    QVERIFY(file.entries.at(0).checksum.isEmpty());
    file.state = 2;
    // clear() drops the entries and sets the state to 0 but keeps this flag, so refilling the
    // object does not forget that a full update was tried. Code that wants a fresh start must
    // reset the flag itself.
    file.fullUpdateRetried = true;
    file.clear();
    QCOMPARE(file.state, 0);
    QVERIFY(file.entries.isEmpty());
    QVERIFY(file.fullUpdateRetried);

    VocabularyData data;
    data.filePath = "/a b";
    data.type = 7;
    data.fileType = 1;
    data.checksum = "abc";
    // Path, type and file type are printed and the checksum is left out. The quotes keep a path
    // with a space readable as one value.
    QCOMPARE(print([&](QDebug& d) { d << data; }), QStringLiteral("\"/a b\" 7 1 "));
}

// The printers leave the stream in different modes. After a status, automatic spacing is on and
// "next" is set off by a space; after an update action it is off and "next" follows the brace
// directly. Numbers without a name, such as status 9, print as Unknown.
void TestNluTypes::printers()
{
    QCOMPARE(print([](QDebug& d) { d << nuance_natp_FB_STATUS_OK << "next"; }),
             QStringLiteral("NluStatus { FB_STATUS_OK } next "));
    QCOMPARE(print([](QDebug& d) { d << nuance_natp_UPDATE_ACTION_LOAD << "next"; }),
             QStringLiteral("NluUpdateAction { UPDATE_ACTION_LOAD }next"));
    QCOMPARE(print([](QDebug& d) { d << static_cast<NluStatus>(9); }), QStringLiteral("NluStatus { Unknown } "));
    QCOMPARE(print([](QDebug& d) { d << static_cast<NluPrompterStatus>(2); }),
             QStringLiteral("NluPrompterStatus { Unknown } "));
    QCOMPARE(print([](QDebug& d) { d << nuance_natp_STATIC_VOCAB_3RD_PARTY_KEYWORD; }),
             QStringLiteral("NluStaticVocabularyType { STATIC_VOCAB_3RD_PARTY_KEYWORD }"));
    QCOMPARE(print([](QDebug& d) { d << nuance_natp_NAV_LEVEL; }),
             QStringLiteral("NluNavigationVocabularyType { NAV_LEVEL }"));
    QCOMPARE(print([](QDebug& d) { d << nuance_natp_RECOG_RESULT_UTTERANCE_TIMEOUT; }),
             QStringLiteral("NluRecognizerError { RECOG_RESULT_UTTERANCE_TIMEOUT } "));
}

void TestNluTypes::arrayConversion()
{
    // A null array gives an empty list whatever the count says, so a count of 3 must not lead to a
    // read.
    QVERIFY(convert(static_cast<char* const*>(nullptr), 0).isEmpty());
    QVERIFY(convert(static_cast<char* const*>(nullptr), 3).isEmpty());
    QVERIFY(convert(static_cast<const nuance_natp_Nav_Data_Type_enum_*>(nullptr), 2).isEmpty());

    QByteArray one("one");
    QByteArray two("two");
    // The null string in the middle becomes an empty entry and is not skipped, so later indexes
    // still match the source array.
    char* strings[] = {one.data(), nullptr, two.data()};
    const QList<QByteArray> list = convert(strings, 3);
    // Writes into the buffer that was converted. The list still reads "one", so the strings were
    // copied.
    one[0] = 'X';
    QCOMPARE(list, (QList<QByteArray>{"one", QByteArray(), "two"}));

    const nuance_natp_Static_Vocab_Type_enum_ types[] = {nuance_natp_STATIC_VOCAB_RADIO_GENRE,
                                                         nuance_natp_STATIC_VOCAB_APP_MENU};
    QCOMPARE(convert(types, 2),
             (QList<NluStaticVocabularyType>{nuance_natp_STATIC_VOCAB_RADIO_GENRE, nuance_natp_STATIC_VOCAB_APP_MENU}));
}

QTEST_GUILESS_MAIN(TestNluTypes)
#include "tst_nlutypes.moc"
