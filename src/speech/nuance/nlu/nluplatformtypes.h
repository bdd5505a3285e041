#pragma once

// Platform value types that the speech client passes through to the speech server without code
// of their own. Only their numbers are binding.

#include <QMetaType>
#include <QtGlobal>

// File format code of a vocabulary file (0..7); the ECO files this layer writes are 0.
enum FileType : int {
    FileType_Eco = 0,
    FileType_1 = 1,
    FileType_2 = 2,
    FileType_3 = 3,
    FileType_4 = 4,
    FileType_5 = 5,
    FileType_6 = 6,
    FileType_7 = 7
};

// How the server is to take a vocabulary file; same numbers as the vendor's update actions.
enum UpdateAction : int {
    UpdateAction_FullUpdate = 0,
    UpdateAction_Incremental = 1,
    UpdateAction_Load = 2,
    UpdateAction_Unload = 3
};

// Static (menu) vocabularies; 23 means "no static vocabulary".
enum StaticVocabularyType : int {
    StaticVocabulary_AppMenu = 0,
    StaticVocabulary_AppName = 1,
    StaticVocabulary_ThirdPartyKeyword = 2,
    StaticVocabulary_EntMediaDevices = 3,
    StaticVocabulary_CarManualTopic = 4,
    StaticVocabulary_CarMenu = 5,
    StaticVocabulary_CarOutOfAction = 6,
    StaticVocabulary_ComMenu = 7,
    StaticVocabulary_EntMenu = 8,
    StaticVocabulary_EntPlaylist = 9,
    StaticVocabulary_EntVideo = 10,
    StaticVocabulary_NavMapContent = 11,
    StaticVocabulary_NavFinespec = 12,
    StaticVocabulary_NavMapControlBar = 13,
    StaticVocabulary_NavMapOption = 14,
    StaticVocabulary_NavMenu = 15,
    StaticVocabulary_NavRouteCriteria = 16,
    StaticVocabulary_NavRouteType = 17,
    StaticVocabulary_NavSplitscreenContent = 18,
    StaticVocabulary_NavSplitscreenMapOption = 19,
    StaticVocabulary_NavTrafficInfo = 20,
    StaticVocabulary_RadioGenre = 21,
    StaticVocabulary_RadioChannel = 22,
    StaticVocabulary_None = 23
};

enum NavigationVocabularyType : int {
    NavigationVocabulary_Countries = 0,
    NavigationVocabulary_PoiCategory = 1,
    NavigationVocabulary_States = 2,
    NavigationVocabulary_Vde = 3,
    NavigationVocabulary_Level = 4
};

enum DynamicVocabularyType : int {
    DynamicVocabulary_AppCommand = 0,
    DynamicVocabulary_AppNewsArticle = 1,
    DynamicVocabulary_BusinessPartner = 2,
    DynamicVocabulary_CalMeetingSubject = 3,
    DynamicVocabulary_Driver = 4,
    DynamicVocabulary_JourneyType = 5,
    DynamicVocabulary_MesCorrection = 6,
    DynamicVocabulary_MesMessage = 7,
    DynamicVocabulary_NavCity = 8,
    DynamicVocabulary_NavDistrict = 9,
    DynamicVocabulary_NavIntersection = 10,
    DynamicVocabulary_NavOneShot = 11,
    DynamicVocabulary_NavPoiSubcategory = 12,
    DynamicVocabulary_NavStreet = 13,
    DynamicVocabulary_NavZip = 14,
    DynamicVocabulary_NavLevel = 15,
    DynamicVocabulary_Picklist = 16,
    DynamicVocabulary_TunerStation = 17,
    DynamicVocabulary_TvStation = 18
};

// The platform's radio-country setting; the speech service maps it to the engine's value.
enum KovRadioCountrySetting : int {
    KovRadioCountry_RestOfWorld = 0,
    KovRadioCountry_Region1 = 1,
    KovRadioCountry_Region2 = 2,
    KovRadioCountry_Region3 = 3,
    KovRadioCountry_Region4 = 4
};

// A navigation position: longitude, then latitude, each in 1/3,600,000 degree with 2^31 added
// (2^31 is 0 degrees); all ones means "no position".
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct Position
{
    quint32 longitude = 0xFFFFFFFFu;
    quint32 latitude = 0xFFFFFFFFu;
};

Q_DECLARE_METATYPE(FileType)
Q_DECLARE_METATYPE(UpdateAction)
Q_DECLARE_METATYPE(StaticVocabularyType)
Q_DECLARE_METATYPE(NavigationVocabularyType)
Q_DECLARE_METATYPE(DynamicVocabularyType)
Q_DECLARE_METATYPE(KovRadioCountrySetting)
Q_DECLARE_METATYPE(Position)
