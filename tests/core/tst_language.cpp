/*
 * Spells out the expected language table row by row and holds the conversion functions against it.
 * table() checks the direction from value to code and the yes/no queries, while the reverse
 * lookups are tested by walking the values 0 to 255 and counting the hits, so a code added without
 * a matching change here is noticed. The string table and the list behind isGlsLanguage() are
 * filled at run time and outlast a call, so their tests depend on the order of their steps.
 */
#include "core/language.h"
#include "core/private/qtcompat_p.h"

#include <QtTest>

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data suffix first and then runs the test once for each row
    // it added.
    void table_data();
    void table();
    void isoRoundTrip();
    void reverseLookupsOnlySearchTheirTable();
    void stringTable();
    void printer_data();
    void printer();
    void glsList();
    void metaTypes();
};

// One row per value: every column of the language table.
void TestLanguage::table_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("iso");
    QTest::addColumn<QByteArray>("iso3");
    QTest::addColumn<QByteArray>("ttsIso3");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("nlu");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QByteArray>("isoName");

    // The members follow the order of the columns above, since each row is streamed in that order.
    struct Row { int v; const char* iso; const char* iso3; const char* tts; int group; bool nlu; bool refused; const char* name; };
    // In the group column, 255 marks rows that share no group. English has 0, Spanish 1, French 2,
    // the cmn and yue rows 3 and Portuguese 4. Values 7 and 255 have no codes at all. The last
    // column is not unique: cmn_TW and yue_HK both give zh_TW, so it can't be turned back into one
    // value.
    const Row rows[] = {
        {0, "00_00", "000-000", "000-000", 255, false, false, "00_00"},
        {1, "de_DE", "deu-DEU", "deu-DEU", 255, true, false, "de_DE"},
        {2, "en_GB", "eng-GBR", "eng-GBR", 0, true, false, "en_GB"},
        {3, "en_US", "eng-USA", "eng-USA", 0, true, false, "en_US"},
        {4, "es_ES", "spa-ESP", "spa-ESP", 1, true, false, "es_ES"},
        {5, "it_IT", "ita-ITA", "ita-ITA", 255, true, false, "it_IT"},
        {6, "fr_FR", "fra-FRA", "fra-FRA", 2, true, false, "fr_FR"},
        {7, "", "", "", 255, false, false, ""},
        {8, "nl_NL", "", "nld-NLD", 255, false, false, "nl_NL"},
        {9, "ar_AE", "", "ara-WWW", 255, false, false, "ar_AE"},
        {10, "cmn_TW", "", "cmn-TWN", 3, false, true, "zh_TW"},
        {11, "cmn_CN", "cmn-CHN", "cmn-CHN", 3, true, false, "zh_CN"},
        {12, "ko_KR", "kor-KOR", "kor-KOR", 255, false, false, "ko_KR"},
        {13, "ja_JP", "jpn-JPN", "jpn-JPN", 255, true, false, "kt_JP"},
        {14, "ru_RU", "rus-RUS", "rus-RUS", 255, false, false, "ru_RU"},
        {15, "fr_CA", "", "", 2, false, false, "fr_CA"},
        {16, "es_US", "", "", 1, false, false, "es_US"},
        {17, "pt_PT", "", "por-POR", 4, false, false, "pt_PT"},
        {18, "pl_PL", "", "pol-POL", 255, false, true, "pl_PL"},
        {19, "el_GR", "", "ell-GRC", 255, false, true, "el_GR"},
        {20, "tr_TR", "", "tur-TUR", 255, false, false, "tr_TR"},
        {21, "hu_HU", "", "hun-HUN", 255, false, true, "hu_HU"},
        {22, "ro_RO", "", "", 255, false, true, "ro_RO"},
        {23, "sv_SE", "", "swe-SWE", 255, false, true, "sv_SE"},
        {24, "pt_BR", "por-BRA", "por-BRA", 4, true, false, "pt_BR"},
        {25, "yue_HK", "", "yue-HKG", 3, false, false, "zh_TW"},
        {26, "yue_CN", "", "yue-HKG", 3, false, false, "zh_CN"},
        {27, "sk_SK", "", "slk-SVL", 255, false, true, "sk_SK"},
        {28, "cs_CZ", "", "ces-CZE", 255, false, true, "cs_CZ"},
        {29, "sl_SL", "", "", 255, false, true, "sl_SL"},
        {30, "da_DK", "", "dan-DNK", 255, false, true, "da_DK"},
        {31, "no_NO", "", "nor-NOR", 255, false, true, "no_NO"},
        {32, "fi_FI", "", "fin-FIN", 255, false, true, "fi_FI"},
        {33, "id_ID", "", "ind-IDN", 255, false, true, "id_ID"},
        {34, "th_TH", "", "tha-THA", 255, false, true, "th_TH"},
        {255, "", "", "", 255, false, false, ""},
    };
    // The numeric value becomes the row name, so a failure names the language value directly.
    for (const Row& r : rows)
        QTest::addRow("%d", r.v) << r.v << QByteArray(r.iso) << QByteArray(r.iso3) << QByteArray(r.tts)
                                 << r.group << r.nlu << r.refused << QByteArray(r.name);
}

void TestLanguage::table()
{
    QFETCH(int, value);
    QFETCH(QByteArray, iso);
    QFETCH(QByteArray, iso3);
    QFETCH(QByteArray, ttsIso3);
    QFETCH(int, group);
    QFETCH(bool, nlu);
    QFETCH(bool, refused);
    QFETCH(QByteArray, isoName);

    const Language language = Language(value);
    QCOMPARE(convertLanguageIdToIso(language), iso);
    // Null and empty byte arrays compare equal, so the line above can't tell them apart. A value
    // without a code must give a null array.
    QCOMPARE(convertLanguageIdToIso(language).isNull(), iso.isEmpty());
    QCOMPARE(convertLanguageIdToIso3(language), iso3);
    QCOMPARE(convertTtsLanguageIdToIso3(language), ttsIso3);
    QCOMPARE(int(languageGroup(language)), group);
    QCOMPARE(isNluLanguage(language), nlu);
    // One column serves the prompter and the recognizer: both refuse the same languages.
    QCOMPARE(isInvalidPrompterLanguage(language), refused);
    QCOMPARE(isInvalidRecognizerLanguage(language), refused);
    QCOMPARE(convertLanguageIdToIsoName(language), isoName);
    // Not a table column, as just the two yue rows, 25 and 26, are expected to match.
    QCOMPARE(isCantoneseLanguage(language), value == 25 || value == 26);
}

void TestLanguage::isoRoundTrip()
{
    int isoRows = 0;
    // Each code must lead back to the value it came from, which also proves that no two values
    // share an ISO code.
    for (int v = 0; v <= 255; ++v) {
        const QByteArray iso = convertLanguageIdToIso(Language(v));
        if (iso.isEmpty())
            continue;
        ++isoRows;
        QCOMPARE(int(convertIsoToLanguageId(iso)), v);
    }
    // The values 0 to 34 without 7, which has no code.
    QCOMPARE(isoRows, 34);
    // The lookup is case-sensitive, and text it does not know gives Language_None.
    QCOMPARE(convertIsoToLanguageId("DE_de"), Language_None);
    QCOMPARE(convertIsoToLanguageId(QByteArray()), Language_None);
    QCOMPARE(convertIsoToLanguageId("00_00"), Language_00_00);
}

void TestLanguage::reverseLookupsOnlySearchTheirTable()
{
    // This code exists only in the ttsIso3 column, so the iso3 lookup must miss it.
    QCOMPARE(convertIso3ToLanguageId("nld-NLD"), Language_None);
    QCOMPARE(convertIso3ToLanguageId("000-000"), Language_00_00);
    QCOMPARE(convertIso3ToLanguageId("por-BRA"), Language_pt_BR);
    int iso3Rows = 0, ttsRows = 0;
    for (int v = 0; v <= 255; ++v) {
        iso3Rows += convertLanguageIdToIso3(Language(v)).isEmpty() ? 0 : 1;
        ttsRows += convertTtsLanguageIdToIso3(Language(v)).isEmpty() ? 0 : 1;
    }
    // The counts match the non-empty cells of the iso3 and ttsIso3 columns. The second is larger
    // because many languages have a code only there.
    QCOMPARE(iso3Rows, 12);
    QCOMPARE(ttsRows, 30);
}

void TestLanguage::stringTable()
{
    // Unknown text gives Language_00_00 here, unlike the ISO lookups, which give Language_None.
    QCOMPARE(convertStringToLanguageId("nobody registered this"), Language_00_00);
    // Has to run before the registrations below, as they fill the entry for good.
    QVERIFY(convertLanguageIdToString(Language_en_US).isEmpty());
    updateLanguageIdToStringHash(Language_en_US, "English first");
    updateLanguageIdToStringHash(Language_en_US, "English second");
    QCOMPARE(convertLanguageIdToString(Language_en_US), QByteArray("English second"));
    QCOMPARE(convertStringToLanguageId("English second"), Language_en_US);
    // The second registration replaced the first in both directions, so the old text no longer
    // leads to the language.
    QCOMPARE(convertStringToLanguageId("English first"), Language_00_00);
}

void TestLanguage::printer_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1") << 1 << QStringLiteral("Language { \"de_DE\" } ");
    QTest::newRow("0") << 0 << QStringLiteral("Language { \"00_00\" } ");
    // Values without an ISO code print as Unknown instead of an empty pair of quotes.
    QTest::newRow("7") << 7 << QStringLiteral("Language { \"Unknown\" } ");
    QTest::newRow("255") << 255 << QStringLiteral("Language { \"Unknown\" } ");
}

void TestLanguage::printer()
{
    QFETCH(int, value);
    QFETCH(QString, expected);
    QString out;
    {
        QDebug debug(&out);
        debug << Language(value);
    }
    // QDebug's destructor ends the record with nothing more than what the printer wrote.
    QCOMPARE(out, expected);
}

void TestLanguage::glsList()
{
    QVERIFY(!isGlsLanguage(Language_de_DE));
    // A repeated language does no harm, and the call below replaces the whole list instead of
    // adding to it.
    setGlsLanguages({Language_de_DE, Language_en_US, Language_de_DE});
    QVERIFY(isGlsLanguage(Language_de_DE));
    QVERIFY(isGlsLanguage(Language_en_US));
    QVERIFY(!isGlsLanguage(Language_fr_FR));
    // Also leaves the shared list empty again, as it was at the start.
    setGlsLanguages({});
    QVERIFY(!isGlsLanguage(Language_de_DE));
}

void TestLanguage::metaTypes()
{
    // Looked up by name before the QVariant below is made, because fromValue() could register the
    // list type itself and hide a missing registration.
    QVERIFY(Kov::QtCompat::metaTypeId("Language") != QMetaType::UnknownType);
    QVERIFY(Kov::QtCompat::metaTypeId("QList<Language>") != QMetaType::UnknownType);
    const QVariant v = QVariant::fromValue(QList<Language>{Language_fr_FR});
    QCOMPARE(v.value<QList<Language>>().value(0), Language_fr_FR);
}

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
