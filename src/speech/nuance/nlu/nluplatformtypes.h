#pragma once

/// \file
/// Platform value types that the speech client passes through to the speech server without code
/// of their own. Only their numbers are binding.
/// \ingroup kov_speech

#include <QMetaType>
#include <QtGlobal>

/// File format code of a vocabulary file (0..7); the ECO files this layer writes are 0.
enum FileType : int {
    FileType_Eco = 0, ///< An ECO table file, the format this layer writes.
    FileType_1 = 1, ///< File format code 1, passed on unchanged.
    FileType_2 = 2, ///< File format code 2, passed on unchanged.
    FileType_3 = 3, ///< File format code 3, passed on unchanged.
    FileType_4 = 4, ///< File format code 4, passed on unchanged.
    FileType_5 = 5, ///< File format code 5, passed on unchanged.
    FileType_6 = 6, ///< File format code 6, passed on unchanged.
    FileType_7 = 7 ///< File format code 7, passed on unchanged.
};

/// How the server is to take a vocabulary file; same numbers as the vendor's update actions.
enum UpdateAction : int {
    UpdateAction_FullUpdate = 0, ///< Replace the vocabulary with the file's content.
    UpdateAction_Incremental = 1, ///< Apply the file as changes to the vocabulary.
    UpdateAction_Load = 2, ///< Load the file.
    UpdateAction_Unload = 3 ///< Unload the vocabulary of that file.
};

/// Static (menu) vocabularies; 23 means "no static vocabulary".
enum StaticVocabularyType : int {
    StaticVocabulary_AppMenu = 0, ///< Applications menu commands.
    StaticVocabulary_AppName = 1, ///< Application names.
    StaticVocabulary_ThirdPartyKeyword = 2, ///< External applications' keywords.
    StaticVocabulary_EntMediaDevices = 3, ///< Media device names.
    StaticVocabulary_CarManualTopic = 4, ///< Owner's manual topics.
    StaticVocabulary_CarMenu = 5, ///< Car menu commands.
    StaticVocabulary_CarOutOfAction = 6, ///< Vehicle functions that can be switched on or off.
    StaticVocabulary_ComMenu = 7, ///< Phone menu commands.
    StaticVocabulary_EntMenu = 8, ///< Entertainment menu commands.
    StaticVocabulary_EntPlaylist = 9, ///< Playlist names.
    StaticVocabulary_EntVideo = 10, ///< Video vocabulary.
    StaticVocabulary_NavMapContent = 11, ///< Map contents.
    StaticVocabulary_NavFinespec = 12, ///< Destination options.
    StaticVocabulary_NavMapControlBar = 13, ///< Map control bar commands.
    StaticVocabulary_NavMapOption = 14, ///< Map options.
    StaticVocabulary_NavMenu = 15, ///< Navigation menu commands.
    StaticVocabulary_NavRouteCriteria = 16, ///< Route criteria.
    StaticVocabulary_NavRouteType = 17, ///< Route types.
    StaticVocabulary_NavSplitscreenContent = 18, ///< Split-screen contents.
    StaticVocabulary_NavSplitscreenMapOption = 19, ///< Split-screen map options.
    StaticVocabulary_NavTrafficInfo = 20, ///< Traffic information commands.
    StaticVocabulary_RadioGenre = 21, ///< Radio station genres.
    StaticVocabulary_RadioChannel = 22, ///< Radio channel names.
    StaticVocabulary_None = 23 ///< No static vocabulary.
};

/// Navigation vocabularies the navigation sends for loading.
enum NavigationVocabularyType : int {
    NavigationVocabulary_Countries = 0, ///< Country names.
    NavigationVocabulary_PoiCategory = 1, ///< Point-of-interest categories.
    NavigationVocabulary_States = 2, ///< State and province names.
    NavigationVocabulary_Vde = 3, ///< The navigation's VDE data.
    NavigationVocabulary_Level = 4 ///< Address levels (Japanese and Korean addresses).
};

/// Dynamic vocabularies, handed to the server with a recognition; NluTypes converts them to the vendor's types.
enum DynamicVocabularyType : int {
    DynamicVocabulary_AppCommand = 0, ///< Application commands.
    DynamicVocabulary_AppNewsArticle = 1, ///< News article titles.
    DynamicVocabulary_BusinessPartner = 2, ///< Logbook business partners.
    DynamicVocabulary_CalMeetingSubject = 3, ///< Calendar meeting subjects.
    DynamicVocabulary_Driver = 4, ///< Logbook drivers.
    DynamicVocabulary_JourneyType = 5, ///< Logbook journey types.
    DynamicVocabulary_MesCorrection = 6, ///< The words of a dictated message, for corrections.
    DynamicVocabulary_MesMessage = 7, ///< Messages.
    DynamicVocabulary_NavCity = 8, ///< City names.
    DynamicVocabulary_NavDistrict = 9, ///< District names.
    DynamicVocabulary_NavIntersection = 10, ///< Crossing street names.
    DynamicVocabulary_NavOneShot = 11, ///< One-shot address input.
    DynamicVocabulary_NavPoiSubcategory = 12, ///< Point-of-interest subcategories.
    DynamicVocabulary_NavStreet = 13, ///< Street names.
    DynamicVocabulary_NavZip = 14, ///< Postal codes.
    DynamicVocabulary_NavLevel = 15, ///< Address levels (Japanese and Korean addresses).
    DynamicVocabulary_Picklist = 16, ///< The pick list of the current list.
    DynamicVocabulary_TunerStation = 17, ///< Tuner station names.
    DynamicVocabulary_TvStation = 18 ///< TV station names.
};

/// The platform's radio-country setting; the speech service maps it to the engine's value.
enum KovRadioCountrySetting : int {
    KovRadioCountry_RestOfWorld = 0, ///< The rest of the world (the engine's default radio region).
    KovRadioCountry_Region1 = 1, ///< Radio region 1 (the engine's region 1).
    KovRadioCountry_Region2 = 2, ///< Radio region 2 (the engine's region 3).
    KovRadioCountry_Region3 = 3, ///< Radio region 3 (the engine's region 2).
    KovRadioCountry_Region4 = 4 ///< Radio region 4 (the engine's region 0).
};

/// A navigation position: longitude, then latitude, each in 1/3,600,000 degree with 2^31 added
/// (2^31 is 0 degrees); all ones means "no position".
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_speech
struct Position
{
    quint32 longitude = 0xFFFFFFFFu; ///< Longitude in 1/3,600,000 degree plus 2^31; outside -180..180 degrees counts as no position.
    quint32 latitude = 0xFFFFFFFFu; ///< Latitude in 1/3,600,000 degree plus 2^31; outside -90..90 degrees counts as no position.
};

Q_DECLARE_METATYPE(FileType)
Q_DECLARE_METATYPE(UpdateAction)
Q_DECLARE_METATYPE(StaticVocabularyType)
Q_DECLARE_METATYPE(NavigationVocabularyType)
Q_DECLARE_METATYPE(DynamicVocabularyType)
Q_DECLARE_METATYPE(KovRadioCountrySetting)
Q_DECLARE_METATYPE(Position)
