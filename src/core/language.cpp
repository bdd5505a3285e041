/*
 * Converts language ids to and from their text codes and answers which group or feature set a
 * language belongs to. One table object, built while the library loads or on an earlier first use,
 * backs nearly all of the functions; forward conversions are hash lookups, and reverse ones scan
 * the same hash for a matching value. After construction only the host texts and the GLS list
 * change, each through its own setter, and neither is locked.
 */
#include "core/language.h"
#include "core/private/neverdestroyed_p.h"

#include <QHash>
#include <QSet>

namespace {

struct LanguageTables
{
    // Keyed by code and holding every language except Language_None once, so the scan from
    // language back to code has a single possible match.
    QHash<QByteArray, Language> iso;
    QSet<Language> recognizerRefused;
    QSet<Language> prompterRefused;
    QHash<Language, QByteArray> iso3;
    QHash<Language, QByteArray> ttsIso3;
    QHash<Language, LanguageGroup> groups;
    QHash<Language, QByteArray> strings;
    QSet<Language> nlu;
    QList<Language> gls;

    LanguageTables()
    {
        // Built in the order the rest of the library relies on: ISO, refusals, ISO3, TTS, groups.
        static const struct { Language language; const char* iso; } isoRows[] = {
            {Language_00_00, "00_00"}, {Language_de_DE, "de_DE"}, {Language_en_GB, "en_GB"},
            {Language_en_US, "en_US"}, {Language_es_ES, "es_ES"}, {Language_it_IT, "it_IT"},
            {Language_fr_FR, "fr_FR"}, {Language_nl_NL, "nl_NL"}, {Language_ar_AE, "ar_AE"},
            {Language_cmn_TW, "cmn_TW"}, {Language_cmn_CN, "cmn_CN"}, {Language_ko_KR, "ko_KR"},
            {Language_ja_JP, "ja_JP"}, {Language_ru_RU, "ru_RU"}, {Language_fr_CA, "fr_CA"},
            {Language_es_US, "es_US"}, {Language_pt_PT, "pt_PT"}, {Language_pl_PL, "pl_PL"},
            {Language_el_GR, "el_GR"}, {Language_tr_TR, "tr_TR"}, {Language_hu_HU, "hu_HU"},
            {Language_ro_RO, "ro_RO"}, {Language_sv_SE, "sv_SE"}, {Language_pt_BR, "pt_BR"},
            {Language_yue_HK, "yue_HK"}, {Language_yue_CN, "yue_CN"}, {Language_sk_SK, "sk_SK"},
            {Language_cs_CZ, "cs_CZ"}, {Language_sl_SL, "sl_SL"}, {Language_da_DK, "da_DK"},
            {Language_no_NO, "no_NO"}, {Language_fi_FI, "fi_FI"}, {Language_id_ID, "id_ID"},
            {Language_th_TH, "th_TH"},
        };
        for (const auto& row : isoRows)
            iso.insert(QByteArray(row.iso), row.language);

        // Both refusal sets are filled from this one list, so isInvalidRecognizerLanguage() and
        // isInvalidPrompterLanguage() agree for every language; to let them differ, give each set
        // its own list.
        static const Language refused[] = {
            Language_cmn_TW, Language_pl_PL, Language_el_GR, Language_hu_HU, Language_ro_RO,
            Language_sv_SE, Language_sk_SK, Language_cs_CZ, Language_sl_SL, Language_da_DK,
            Language_no_NO, Language_fi_FI, Language_id_ID, Language_th_TH,
        };
        for (Language l : refused)
            recognizerRefused.insert(l);
        for (Language l : refused)
            prompterRefused.insert(l);

        static const struct { Language language; const char* text; } iso3Rows[] = {
            {Language_00_00, "000-000"}, {Language_de_DE, "deu-DEU"}, {Language_en_GB, "eng-GBR"},
            {Language_en_US, "eng-USA"}, {Language_es_ES, "spa-ESP"}, {Language_it_IT, "ita-ITA"},
            {Language_fr_FR, "fra-FRA"}, {Language_cmn_CN, "cmn-CHN"}, {Language_ko_KR, "kor-KOR"},
            {Language_ja_JP, "jpn-JPN"}, {Language_ru_RU, "rus-RUS"}, {Language_pt_BR, "por-BRA"},
        };
        for (const auto& row : iso3Rows)
            iso3.insert(row.language, QByteArray(row.text));

        // The copy has to come before the rows below are inserted, because the assignment replaces
        // the whole table. None of those rows repeats a language from iso3, so both tables give
        // the same code wherever iso3 has one. Languages in neither list, such as fr_CA and ro_RO,
        // get an empty code.
        ttsIso3 = iso3;
        static const struct { Language language; const char* text; } ttsRows[] = {
            {Language_nl_NL, "nld-NLD"}, {Language_ar_AE, "ara-WWW"}, {Language_cmn_TW, "cmn-TWN"},
            {Language_pt_PT, "por-POR"}, {Language_pl_PL, "pol-POL"}, {Language_el_GR, "ell-GRC"},
            {Language_tr_TR, "tur-TUR"}, {Language_hu_HU, "hun-HUN"}, {Language_sv_SE, "swe-SWE"},
            {Language_yue_HK, "yue-HKG"}, {Language_yue_CN, "yue-HKG"}, {Language_sk_SK, "slk-SVL"},
            {Language_cs_CZ, "ces-CZE"}, {Language_da_DK, "dan-DNK"}, {Language_no_NO, "nor-NOR"},
            {Language_fi_FI, "fin-FIN"}, {Language_id_ID, "ind-IDN"}, {Language_th_TH, "tha-THA"},
        };
        // yue_HK and yue_CN share "yue-HKG", so a synthesiser code does not always identify one
        // language; a reverse lookup on this table would be ambiguous.
        for (const auto& row : ttsRows)
            ttsIso3.insert(row.language, QByteArray(row.text));

        static const struct { Language language; LanguageGroup group; } groupRows[] = {
            {Language_en_GB, EnglishGroup}, {Language_en_US, EnglishGroup},
            {Language_es_ES, SpanishGroup}, {Language_es_US, SpanishGroup},
            {Language_fr_FR, FrenchGroup}, {Language_fr_CA, FrenchGroup},
            {Language_cmn_TW, ChineseGroup}, {Language_cmn_CN, ChineseGroup},
            {Language_yue_HK, ChineseGroup}, {Language_yue_CN, ChineseGroup},
            {Language_pt_PT, PortugueseGroup}, {Language_pt_BR, PortugueseGroup},
        };
        for (const auto& row : groupRows)
            groups.insert(row.language, row.group);

        static const Language nluLanguages[] = {
            Language_de_DE, Language_en_GB, Language_en_US, Language_es_ES, Language_it_IT,
            Language_fr_FR, Language_cmn_CN, Language_ja_JP, Language_pt_BR,
        };
        for (Language l : nluLanguages)
            nlu.insert(l);
    }
};

// Built on first use, so that load-time code anywhere in the library may convert languages; the
// loader below builds them in any case before a host thread can call in.
LanguageTables& tables()
{
    static Kov::NeverDestroyed<LanguageTables> instance;
    return *instance;
}

void loadLanguages()
{
    tables();
    // Registering the types under these names lets them be passed as arguments through queued
    // signal connections.
    qRegisterMetaType<Language>("Language");
    qRegisterMetaType<QList<Language>>("QList<Language>");
}

// Walks the hash until a value matches, so the cost grows with the table. Hash order is
// unspecified: if several keys hold the same value, any one of them may be returned. The ISO and
// ISO3 tables have distinct values; the host texts are distinct only if the host sets them so.
template <typename Key, typename Value>
Key reverseLookup(const QHash<Key, Value>& hash, const Value& value, Key fallback)
{
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        if (it.value() == value)
            return it.key();
    }
    return fallback;
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(loadLanguages)

Language convertIsoToLanguageId(const QByteArray& iso)
{
    // The explicit default matters: a default-constructed Language is 0, which is Language_00_00,
    // so an unknown code would look like the placeholder.
    return tables().iso.value(iso, Language_None);
}

QByteArray convertLanguageIdToIso(const Language& language)
{
    return reverseLookup(tables().iso, language, QByteArray());
}

QByteArray convertLanguageIdToIsoName(const Language& language)
{
    // These names do not convert back: "zh_TW" stands for two languages, and
    // convertIsoToLanguageId("zh_TW") gives Language_None because the ISO table has no such code.
    switch (language) {
    case Language_ja_JP:
        return QByteArrayLiteral("kt_JP");
    case Language_cmn_TW:
    case Language_yue_HK:
        return QByteArrayLiteral("zh_TW");
    case Language_cmn_CN:
    case Language_yue_CN:
        return QByteArrayLiteral("zh_CN");
    default:
        return convertLanguageIdToIso(language);
    }
}

QByteArray convertLanguageIdToIso3(const Language& language)
{
    // A language only the synthesiser has gives an empty array here: nl_NL is missing from this
    // table, while convertTtsLanguageIdToIso3() returns "nld-NLD" for it.
    return tables().iso3.value(language);
}

Language convertIso3ToLanguageId(const QByteArray& iso3)
{
    return reverseLookup(tables().iso3, iso3, Language_None);
}

QByteArray convertTtsLanguageIdToIso3(const Language& language)
{
    return tables().ttsIso3.value(language);
}

void updateLanguageIdToStringHash(const Language& language, const QByteArray& text)
{
    // Setting a language again replaces its earlier text, which convertStringToLanguageId() then
    // no longer finds unless another language has it too.
    tables().strings.insert(language, text);
}

QByteArray convertLanguageIdToString(const Language& language)
{
    return tables().strings.value(language);
}

Language convertStringToLanguageId(const QByteArray& text)
{
    // The fallback is the placeholder, not Language_None as in the ISO conversions, so callers
    // must test for a different value. Before the host has set any text, every lookup ends here
    // with Language_00_00.
    return reverseLookup(tables().strings, text, Language_00_00);
}

LanguageGroup languageGroup(const Language& language)
{
    // EnglishGroup is 0, so without the explicit default a language outside the table, such as
    // de_DE, would be reported as English.
    return tables().groups.value(language, NoLanguageGroup);
}

bool isNluLanguage(const Language& language)
{
    return tables().nlu.contains(language);
}

bool isInvalidPrompterLanguage(const Language& language)
{
    return tables().prompterRefused.contains(language);
}

bool isInvalidRecognizerLanguage(const Language& language)
{
    return tables().recognizerRefused.contains(language);
}

bool isCantoneseLanguage(const Language& language)
{
    return language == Language_yue_HK || language == Language_yue_CN;
}

void setGlsLanguages(const QList<Language>& languages)
{
    // Replaces the whole list instead of adding to it; an empty list makes isGlsLanguage() false
    // for every language.
    tables().gls = languages;
}

bool isGlsLanguage(const Language& language)
{
    const QList<Language>& list = tables().gls;
    // The scan direction does not affect the answer, and duplicates in the list do no harm.
    for (int i = list.size() - 1; i >= 0; --i) {
        if (list.at(i) == language)
            return true;
    }
    return false;
}

QDebug& operator<<(QDebug& debug, Language language)
{
    const QByteArray iso = convertLanguageIdToIso(language);
    // Streaming constData() writes the bare characters, whereas a QByteArray would bring its own
    // quotes. Language_de_DE prints as Language { "de_DE" }, and Language_None, which has no code,
    // as Language { "Unknown" }.
    debug.nospace() << "Language { " << '"' << (iso.isEmpty() ? QByteArray("Unknown") : iso).constData()
                    << '"' << " }";
    // Turns automatic spacing back on after nospace(), so that whatever is streamed next is
    // separated from the closing brace.
    debug.space();
    return debug;
}
