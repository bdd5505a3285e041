#pragma once

/// \file
/// \brief Language ids and their conversions.
/// \ingroup kov_core
///
/// The conversion tables are built when the library loads and are read-only afterwards, except
/// for the two tables that updateLanguageIdToStringHash() and setGlsLanguages() set: those are not
/// locked, so set them from one thread before other threads read them.

#include "core/kovcore_export.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QMetaType>

/// Languages known to the speech layer. The numbers are binding for every user; 7 is not assigned.
enum Language : int {
    Language_00_00 = 0, ///< placeholder: no language set yet
    Language_de_DE = 1, ///< German (Germany), "de_DE".
    Language_en_GB = 2, ///< English (United Kingdom), "en_GB".
    Language_en_US = 3, ///< English (United States), "en_US".
    Language_es_ES = 4, ///< Spanish (Spain), "es_ES".
    Language_it_IT = 5, ///< Italian (Italy), "it_IT".
    Language_fr_FR = 6, ///< French (France), "fr_FR".
    Language_nl_NL = 8, ///< Dutch (Netherlands), "nl_NL".
    Language_ar_AE = 9, ///< Arabic (United Arab Emirates), "ar_AE".
    Language_cmn_TW = 10, ///< Mandarin (Taiwan), "cmn_TW".
    Language_cmn_CN = 11, ///< Mandarin (China), "cmn_CN".
    Language_ko_KR = 12, ///< Korean (Korea), "ko_KR".
    Language_ja_JP = 13, ///< Japanese (Japan), "ja_JP".
    Language_ru_RU = 14, ///< Russian (Russia), "ru_RU".
    Language_fr_CA = 15, ///< French (Canada), "fr_CA".
    Language_es_US = 16, ///< Spanish (United States), "es_US".
    Language_pt_PT = 17, ///< Portuguese (Portugal), "pt_PT".
    Language_pl_PL = 18, ///< Polish (Poland), "pl_PL".
    Language_el_GR = 19, ///< Greek (Greece), "el_GR".
    Language_tr_TR = 20, ///< Turkish (Turkey), "tr_TR".
    Language_hu_HU = 21, ///< Hungarian (Hungary), "hu_HU".
    Language_ro_RO = 22, ///< Romanian (Romania), "ro_RO".
    Language_sv_SE = 23, ///< Swedish (Sweden), "sv_SE".
    Language_pt_BR = 24, ///< Portuguese (Brazil), "pt_BR".
    Language_yue_HK = 25, ///< Cantonese (Hong Kong), "yue_HK".
    Language_yue_CN = 26, ///< Cantonese (China), "yue_CN".
    Language_sk_SK = 27, ///< Slovak (Slovakia), "sk_SK".
    Language_cs_CZ = 28, ///< Czech (Czech Republic), "cs_CZ".
    Language_sl_SL = 29, ///< Slovenian, "sl_SL".
    Language_da_DK = 30, ///< Danish (Denmark), "da_DK".
    Language_no_NO = 31, ///< Norwegian (Norway), "no_NO".
    Language_fi_FI = 32, ///< Finnish (Finland), "fi_FI".
    Language_id_ID = 33, ///< Indonesian (Indonesia), "id_ID".
    Language_th_TH = 34, ///< Thai (Thailand), "th_TH".
    Language_None = 255 ///< No language; what lookups of an unknown code give.
};

/// Languages that share a dialect group (languageGroup()).
enum LanguageGroup : int {
    EnglishGroup = 0, ///< en_GB and en_US.
    SpanishGroup = 1, ///< es_ES and es_US.
    FrenchGroup = 2, ///< fr_FR and fr_CA.
    ChineseGroup = 3, ///< cmn_TW, cmn_CN, yue_HK and yue_CN.
    PortugueseGroup = 4, ///< pt_PT and pt_BR.
    NoLanguageGroup = 255 ///< Any other language.
};

Q_DECLARE_METATYPE(Language)
Q_DECLARE_METATYPE(QList<Language>)

/// The language of an ISO code such as "de_DE" (also "00_00"), or Language_None for any other text.
KOVCORE_EXPORT Language convertIsoToLanguageId(const QByteArray& iso);
/// The ISO code of a language ("de_DE"), or an empty byte array for Language_None and unknown ids.
KOVCORE_EXPORT QByteArray convertLanguageIdToIso(const Language& language);
/// The ISO code as the host names it: as convertLanguageIdToIso() except "kt_JP" for ja_JP,
/// "zh_TW" for cmn_TW and yue_HK, "zh_CN" for cmn_CN and yue_CN.
KOVCORE_EXPORT QByteArray convertLanguageIdToIsoName(const Language& language);
/// The recognizer's three-letter code ("deu-DEU"), or an empty byte array for a language it lacks.
KOVCORE_EXPORT QByteArray convertLanguageIdToIso3(const Language& language);
/// The language of a recognizer three-letter code, or Language_None.
KOVCORE_EXPORT Language convertIso3ToLanguageId(const QByteArray& iso3);
/// The synthesiser's three-letter code: the recognizer's, plus the languages only the synthesiser
/// speaks; an empty byte array for any other.
KOVCORE_EXPORT QByteArray convertTtsLanguageIdToIso3(const Language& language);
/// Sets the host's text for a language (kept for the life of the process). Not locked: see the
/// file's description.
KOVCORE_EXPORT void updateLanguageIdToStringHash(const Language& language, const QByteArray& text);
/// The host's text set for the language, or an empty byte array.
KOVCORE_EXPORT QByteArray convertLanguageIdToString(const Language& language);
/// The language whose host text is `text`, or Language_00_00.
KOVCORE_EXPORT Language convertStringToLanguageId(const QByteArray& text);
/// The dialect group of the language, NoLanguageGroup for one without.
KOVCORE_EXPORT LanguageGroup languageGroup(const Language& language);
/// True for the languages that the natural-language recognizer supports.
KOVCORE_EXPORT bool isNluLanguage(const Language& language);
/// True for the languages that the prompter refuses.
KOVCORE_EXPORT bool isInvalidPrompterLanguage(const Language& language);
/// True for the languages that the recognizer refuses.
KOVCORE_EXPORT bool isInvalidRecognizerLanguage(const Language& language);
/// True for yue_HK and yue_CN.
KOVCORE_EXPORT bool isCantoneseLanguage(const Language& language);
/// Replaces the list of GLS languages (kept for the life of the process). Not locked: see the
/// file's description.
KOVCORE_EXPORT void setGlsLanguages(const QList<Language>& languages);
/// True when the language is in the list set by setGlsLanguages().
KOVCORE_EXPORT bool isGlsLanguage(const Language& language);

/// Writes the language's ISO code ("Unknown" for none) to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, Language language);
/// Temporaries (qDebug() << language) bind here.
inline QDebug operator<<(QDebug&& debug, Language language)
{
    debug << language; // lvalue overload above
    return std::move(debug);
}
