#pragma once

#include "core/kovcore_export.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QMetaType>

// Languages known to the speech layer. The numbers are binding for every user; 7 is not assigned.
enum Language : int {
    Language_00_00 = 0, // placeholder: no language set yet
    Language_de_DE = 1,
    Language_en_GB = 2,
    Language_en_US = 3,
    Language_es_ES = 4,
    Language_it_IT = 5,
    Language_fr_FR = 6,
    Language_nl_NL = 8,
    Language_ar_AE = 9,
    Language_cmn_TW = 10,
    Language_cmn_CN = 11,
    Language_ko_KR = 12,
    Language_ja_JP = 13,
    Language_ru_RU = 14,
    Language_fr_CA = 15,
    Language_es_US = 16,
    Language_pt_PT = 17,
    Language_pl_PL = 18,
    Language_el_GR = 19,
    Language_tr_TR = 20,
    Language_hu_HU = 21,
    Language_ro_RO = 22,
    Language_sv_SE = 23,
    Language_pt_BR = 24,
    Language_yue_HK = 25,
    Language_yue_CN = 26,
    Language_sk_SK = 27,
    Language_cs_CZ = 28,
    Language_sl_SL = 29,
    Language_da_DK = 30,
    Language_no_NO = 31,
    Language_fi_FI = 32,
    Language_id_ID = 33,
    Language_th_TH = 34,
    Language_None = 255
};

enum LanguageGroup : int {
    EnglishGroup = 0,
    SpanishGroup = 1,
    FrenchGroup = 2,
    ChineseGroup = 3,
    PortugueseGroup = 4,
    NoLanguageGroup = 255
};

Q_DECLARE_METATYPE(Language)
Q_DECLARE_METATYPE(QList<Language>)

KOVCORE_EXPORT Language convertIsoToLanguageId(const QByteArray& iso);
KOVCORE_EXPORT QByteArray convertLanguageIdToIso(const Language& language);
KOVCORE_EXPORT QByteArray convertLanguageIdToIsoName(const Language& language);
KOVCORE_EXPORT QByteArray convertLanguageIdToIso3(const Language& language);
KOVCORE_EXPORT Language convertIso3ToLanguageId(const QByteArray& iso3);
KOVCORE_EXPORT QByteArray convertTtsLanguageIdToIso3(const Language& language);
KOVCORE_EXPORT void updateLanguageIdToStringHash(const Language& language, const QByteArray& text);
KOVCORE_EXPORT QByteArray convertLanguageIdToString(const Language& language);
KOVCORE_EXPORT Language convertStringToLanguageId(const QByteArray& text);
KOVCORE_EXPORT LanguageGroup languageGroup(const Language& language);
KOVCORE_EXPORT bool isNluLanguage(const Language& language);
KOVCORE_EXPORT bool isInvalidPrompterLanguage(const Language& language);
KOVCORE_EXPORT bool isInvalidRecognizerLanguage(const Language& language);
KOVCORE_EXPORT bool isCantoneseLanguage(const Language& language);
KOVCORE_EXPORT void setGlsLanguages(const QList<Language>& languages);
KOVCORE_EXPORT bool isGlsLanguage(const Language& language);

KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, Language language);
// Temporaries (qDebug() << language) bind here.
inline QDebug operator<<(QDebug&& debug, Language language)
{
    debug << language; // lvalue overload above
    return std::move(debug);
}
