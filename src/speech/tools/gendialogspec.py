#!/usr/bin/env python3
"""Generates the compiled-in dialog catalogue from its tables.

Reads the catalogue tables (intents, slots, enumeration members, intent groups, dynamic-vocabulary
rows), checks every rule the lookups and their users rely on (id kinds and ranges, unique ids and
names, every referenced slot, enumeration type and intent group present, member values, engine
values, counts, the numbers other code compiles in) and writes:
  - a C++ source with the constant rows that the lookup tables are filled from at load,
  - the header of compile-time mirrors (gen::NluIntent, gen::NluIntentGroup, gen::NluSlot,
    gen::SpeechEntertainmentSource, gen::SpeechPhoneTypes, gen::SpeechRadioBandID).
Any broken rule stops the build with a message naming the row.
"""
import argparse
import re
import sys

KIND_INTENT, KIND_SLOT, KIND_GROUP = 1, 2, 3
SCALAR_TYPES = ("SDT_String", "SDT_Int", "SDT_Boolean", "SDT_JSONObjectList", "CommandList")
NAME_RE = re.compile(r"^[A-Za-z0-9_]+$")
OFFBOARD_STATUS_SLOT = 8350
STATION_GENRE_SLOT = "RECOG_SLOT_Ent_StationGenre"
STATION_GENRE_TYPE = "ENUM_SpeechStationGenre"
# Enumeration types mirrored at compile time (code compiles their member values in), each with
# what its slots carry, for the generated comments.
MIRRORED_ENUM_TYPES = {"ENUM_SpeechEntertainmentSource": "entertainment source",
                       "ENUM_SpeechPhoneTypes": "phone type", "ENUM_SpeechRadioBandID": "radio band"}
COUNTS = {"intents": 375, "slots": 158, "enumeration slots": 30, "enumeration types": 28,
          "enumeration members": 212, "intent groups": 108, "dynamic-vocabulary rows": 18,
          "station genres": 43, "intents without the offboard status slot": 3}
# Numbers that other code compiles in.
KNOWN_INTENTS = {4316: "INTENT_Apps_StartApp", 4668: "INTENT_Ent_ShowMediaDevice",
                 4224: "INTENT_Ent_PlayListSlot", 4286: "INTENT_Mes_MessageWordSubstitute",
                 4911: "INTENT_Gen_ThirdParty_Subdialog", 4910: "INTENT_Gen_ThirdParty_Keyword",
                 4622: "INTENT_Nav_POI_OnlineSearch_Slot", 4099: "INTENT_Nav_SetDestination"}
KNOWN_SLOTS = {8350: "RECOG_SLOT_Main_OffboardServerStatus", 8435: "RECOG_SLOT_Gen_Payload",
               8312: "RECOG_SLOT_Main_RecordedFile_KOV", 8209: STATION_GENRE_SLOT}
KNOWN_GROUPS = {  # id: (engine value, name)
    12289: (105, "INTENTGROUP_TOPLEVEL"), 12368: (18, "INTENTGROUP_COM_OFFICE_DICTATION_RECORDING"),
    12365: (76, "INTENTGROUP_NAVIGATION_POI_ONLINE"), 12442: (104, "INTENTGROUP_THIRDPARTY_SUBDIALOG"),
    12402: (43, "INTENTGROUP_NAV_LEVEL_JAPAN_KOREA_CONTINUE"), 12314: (54, "INTENTGROUP_NAVIGATION_ADDRESS_CITY"),
    12381: (56, "INTENTGROUP_NAVIGATION_ADDRESS_DISTRICT"), 12315: (60, "INTENTGROUP_NAVIGATION_ADDRESS_STREET"),
}

# What each slot and mirrored member carries, for the comments of the generated header (its
# reference documentation); a slot without an entry is described by its name and type alone.
SLOT_NOTES = {
    "RECOG_SLOT_Com_ContactID": "The address-book id of the contact the user named.",
    "RECOG_SLOT_Com_Phonetype": "The kind of phone number asked for (work, home, mobile, other).",
    "RECOG_SLOT_Main_EntryNumber": "The line number of the list entry the user picked.",
    "RECOG_SLOT_Com_ContactName": "The contact's name as recognised.",
    "RECOG_SLOT_Main_EntryName": "The name of the list entry the user picked.",
    "RECOG_SLOT_Com_ContactRelation": "The relationship the user named the contact by (mother, boss, ...).",
    "RECOG_SLOT_Com_NumberString": "The digits of a phone number the user dictated.",
    "RECOG_SLOT_Ent_FrequencyString": "The radio frequency the user said.",
    "RECOG_SLOT_Ent_StationIndex": "The recognised station's index; divided by 1000000 it gives the band code.",
    "RECOG_SLOT_Ent_ChannelIndex": "The satellite radio channel number the user said.",
    "RECOG_SLOT_Ent_PresetNumber": "The number of the stored radio preset the user asked for.",
    "RECOG_SLOT_Ent_RadioBandID": "The radio band the user asked for (AM, FM, DAB, ...).",
    "RECOG_SLOT_Nav_POIName": "The name of a point of interest.",
    "RECOG_SLOT_Nav_CityName": "The city name.",
    "RECOG_SLOT_Ent_StationName": "The radio station name the user said.",
    "RECOG_SLOT_Ent_StationGenre": "The radio station genre the user asked for.",
    "RECOG_SLOT_Nav_CountryName": "The country name.",
    "RECOG_SLOT_Nav_DistrictName": "The district name.",
    "RECOG_SLOT_Nav_Housenumber": "The house number.",
    "RECOG_SLOT_Nav_POICategory": "The point-of-interest category the user said (restaurant, fuel station, ...).",
    "RECOG_SLOT_Nav_POIConstraint": "Where to search for a point of interest (here, along the route, at the destination, ...).",
    "RECOG_SLOT_Nav_StateProvinceName": "The state or province name.",
    "RECOG_SLOT_Nav_StreetName": "The street name.",
    "RECOG_SLOT_Com_Addresstype": "Which of the contact's addresses is meant (work or home).",
    "RECOG_SLOT_Apps_ActionID": "The id of the application action asked for.",
    "RECOG_SLOT_Apps_AppName": "The name of the application the user named.",
    "RECOG_SLOT_Nav_MapScaleValue": "The map scale value the user said.",
    "RECOG_SLOT_Nav_MapScaleUnit": "The unit of the map scale value (kilometre, metre, mile, foot, yard).",
    "RECOG_SLOT_Main_MenuLocation": "Where the command applies (map, navigation, split screen).",
    "RECOG_SLOT_Nav_IntersectionName": "The name of the crossing street.",
    "RECOG_SLOT_Nav_ZIP": "The postal code.",
    "RECOG_SLOT_Main_SkipDirection": "Skip to the next or the previous item.",
    "RECOG_SLOT_Main_EcoFileID": "The id of the vocabulary entry the user picked (the entry id of a static or dynamic vocabulary file).",
    "RECOG_SLOT_Main_Resize": "Enlarge or shrink the view.",
    "RECOG_SLOT_Nav_GeoLongitude": "The longitude of the location.",
    "RECOG_SLOT_Nav_GeoLatitude": "The latitude of the location.",
    "RECOG_SLOT_Nav_POICategoryID": "The id of the point-of-interest category.",
    "RECOG_SLOT_Apps_CommandName": "The name of the application command the user said.",
    "RECOG_SLOT_Nav_MapControlBar": "The map control bar command picked.",
    "RECOG_SLOT_Nav_MapContent": "The map content to show or hide.",
    "RECOG_SLOT_Nav_MapDirection": "The map orientation (driving direction, north, perspective).",
    "RECOG_SLOT_Nav_MapMode": "The map colour mode (automatic, day, night).",
    "RECOG_SLOT_Nav_TrafficInfo": "The traffic information command picked.",
    "RECOG_SLOT_Splitscreen_MapOption": "The split-screen map option to switch on or off.",
    "RECOG_SLOT_Splitscreen_Content": "The content to show in the split screen.",
    "RECOG_SLOT_Nav_Route_Type": "The route type picked.",
    "RECOG_SLOT_Nav_Route_Criteria": "The route criterion to switch on or off.",
    "RECOG_SLOT_Nav_Dynamic_Guidance_Mode": "The dynamic route guidance mode (automatic, notification, off).",
    "RECOG_SLOT_HMI_Menu": "The car menu to show.",
    "RECOG_SLOT_Ent_ArtistName": "The artist name.",
    "RECOG_SLOT_Ent_AlbumName": "The album name.",
    "RECOG_SLOT_Ent_TitleName": "The song title.",
    "RECOG_SLOT_Ent_GenreName": "The music genre name.",
    "RECOG_SLOT_Ent_ComposerName": "The composer name.",
    "RECOG_SLOT_Com_Contact_FirstName": "The contact's first name.",
    "RECOG_SLOT_Com_Contact_LastName": "The contact's last name.",
    "RECOG_SLOT_Ent_Source": "The media source the user named (USB, Bluetooth, CD, ...).",
    "RECOG_SLOT_Apps_NewsTitle": "The title of the news article the user picked.",
    "RECOG_SLOT_Ent_PlaylistName": "The playlist name.",
    "RECOG_SLOT_Ent_TrackNumber": "The track number.",
    "RECOG_SLOT_Ent_MusicMeta_Category": "The music category to take over (album, artist, composer, genre, title).",
    "RECOG_SLOT_Ent_TV_StationName": "The TV station name.",
    "RECOG_SLOT_Com_MessageType": "The kind of message (message, e-mail, SMS, service message).",
    "RECOG_SLOT_Com_MessageFilter": "Which messages are meant (read, unread, all, since the start of the ride).",
    "RECOG_SLOT_Com_MessageBody": "The dictated message text.",
    "RECOG_SLOT_Com_MessageSubject": "The dictated message subject.",
    "RECOG_SLOT_Ryx_CarManualMode": "The owner's manual view to open (handbook, picture search, index search, ...).",
    "RECOG_SLOT_Ryx_GuxIndexEntryName": "The name of the owner's manual index entry.",
    "RECOG_SLOT_Main_Date": "The date the user asked about.",
    "RECOG_SLOT_Main_TemporalAdverb": "When, as the user said it (today, tomorrow, next week).",
    "RECOG_SLOT_Ryx_CarDrivingMode": "The driving mode (sport, eco, comfort, adaptive).",
    "RECOG_SLOT_HMI_OutOfAction_Action": "The vehicle function to switch on or off.",
    "RECOG_SLOT_Ryx_SpeedLimit": "The speed limit the user said.",
    "RECOG_SLOT_Ryx_Temperature": "The climate control temperature the user said.",
    "RECOG_SLOT_Ent_PICode": "The station's programme identification code (filled in from the radio's station list).",
    "RECOG_SLOT_Ent_ServiceID": "The DAB service id (filled in from the radio's station list).",
    "RECOG_SLOT_Ent_SubComponentID": "The DAB component id, or the HD channel of an AM/FM station (filled in from the radio's station list).",
    "RECOG_SLOT_Main_Context_Confidence": "The ranking score that result context processing gives a reading.",
    "RECOG_SLOT_Main_PersonalPronoun": "The personal pronoun the user referred to the contact by (third person).",
    "RECOG_SLOT_Ent_AlbumID": "The album's id in the media library.",
    "RECOG_SLOT_Ent_ArtistID": "The artist's id in the media library.",
    "RECOG_SLOT_Ent_ComposerID": "The composer's id in the media library.",
    "RECOG_SLOT_Ent_GenreID": "The genre's id in the media library.",
    "RECOG_SLOT_Ent_TitleID": "The title's id in the media library.",
    "RECOG_SLOT_Ent_PlaylistID": "The playlist's id.",
    "RECOG_SLOT_Ent_TV_StationID": "The TV station's id.",
    "RECOG_SLOT_Ent_FrequencyString_KOV": "The station's frequency (filled in from the radio's station list).",
    "RECOG_SLOT_Ent_ChannelIndex_KOV": "The satellite channel number (filled in from the radio's station list).",
    "RECOG_SLOT_Ent_RadioBandID_KOV": "The band of the station found (filled in from the radio's station list).",
    "RECOG_SLOT_Ent_StationName_KOV": "The name of a station found by genre (filled in from the radio's station list).",
    "RECOG_SLOT_Ent_Source_KOV": "The media source that holds the music asked for (filled in from the media library).",
    "RECOG_SLOT_Com_WordToInsert": "The word to insert into the dictated message.",
    "RECOG_SLOT_Com_Message_Wording_Alt": "The alternative wordings of the dictated message text (JSON).",
    "RECOG_SLOT_Apps_NewsTitleID": "The id of the news article the user picked.",
    "RECOG_SLOT_Main_RecordedFile_KOV": "The file of an audio recording for the online point-of-interest search.",
    "RECOG_SLOT_Main_SearchString_KOV": "The online point-of-interest search text (filled in by its speech-to-text provider).",
    "RECOG_SLOT_Nav_CityID": "The city's id in the navigation data.",
    "RECOG_SLOT_Nav_CountryID": "The country's id in the navigation data.",
    "RECOG_SLOT_Nav_DistrictID": "The district's id in the navigation data.",
    "RECOG_SLOT_Nav_IntersectionID": "The crossing street's id in the navigation data.",
    "RECOG_SLOT_Nav_StateProvinceID": "The state or province's id in the navigation data.",
    "RECOG_SLOT_Nav_StreetID": "The street's id in the navigation data.",
    "RECOG_SLOT_Nav_Menu": "The navigation menu to show.",
    "RECOG_SLOT_Ent_Menu": "The entertainment menu to show.",
    "RECOG_SLOT_Nav_LevelID": "The id of an address level (Japanese and Korean addresses).",
    "RECOG_SLOT_Nav_LevelName": "The name of an address level (Japanese and Korean addresses).",
    "RECOG_SLOT_Main_EntryID": "The id of the entry the user picked.",
    "RECOG_SLOT_Ryx_GuxIndexEntryID": "The id of the owner's manual index entry.",
    "RECOG_SLOT_Nav_ZIPCodeID": "The postal code's id in the navigation data.",
    "RECOG_SLOT_Com_Menu": "The phone menu to show.",
    "RECOG_SLOT_Apps_Menu": "The applications menu to show.",
    "RECOG_SLOT_Nav_OneShot_Incomplete_KOV": "\"true\" when a one-shot address input lacks parts and must be completed.",
    "RECOG_SLOT_ZOK_MessageType": "The service messages to show (all, assistance information, concierge, ...).",
    "RECOG_SLOT_Ent_ChannelName": "The satellite radio channel name.",
    "RECOG_SLOT_Ent_FrequencyString_AM": "The AM frequency the user said.",
    "RECOG_SLOT_Ent_FrequencyString_FM": "The FM frequency the user said.",
    "RECOG_SLOT_Nav_LevelReading": "The reading of an address level (Japanese and Korean addresses).",
    "RECOG_SLOT_Nav_POISubCategory": "The point-of-interest subcategory.",
    "RECOG_SLOT_Com_Calls": "Which calls are meant (all, missed, incoming, outgoing).",
    "RECOG_SLOT_Nav_POICategoryReading": "The reading of the point-of-interest category.",
    "RECOG_SLOT_Nav_CountryPhonetics": "The country's phonetic transcription.",
    "RECOG_SLOT_Nav_CityPhonetics": "The city's phonetic transcription.",
    "RECOG_SLOT_Nav_DistrictPhonetics": "The district's phonetic transcription.",
    "RECOG_SLOT_Nav_StateProvincePhonetics": "The state or province's phonetic transcription.",
    "RECOG_SLOT_Nav_StreetPhonetics": "The street's phonetic transcription.",
    "RECOG_SLOT_Nav_IntersectionPhonectics": "The crossing street's phonetic transcription (the name is spelt so).",
    "RECOG_SLOT_Nav_HousenumberPhonetics": "The house number's phonetic transcription.",
    "RECOG_SLOT_Nav_ZIPPhonetics": "The postal code's phonetic transcription.",
    "RECOG_SLOT_Ent_StationReading": "The station's read-out text (filled in from the radio's station list).",
    "RECOG_SLOT_Main_OffboardServerStatus": "\"true\" when the result came back recognised (filled in by result context processing); carried by all but three intents.",
    "RECOG_SLOT_Nav_Distance": "The distance the user said.",
    "RECOG_SLOT_Nav_Address_EntryNumber": "The number of the contact's address the user picked.",
    "RECOG_SLOT_Com_Phone_EntryNumber": "The number of the contact's phone number the user picked.",
    "RECOG_SLOT_Ent_FM_Substation": "The HD channel of an AM/FM station.",
    "RECOG_SLOT_Ent_MediaDeviceName": "The media device name.",
    "RECOG_SLOT_Ent_MediaDeviceID": "The media device's id.",
    "RECOG_SLOT_Apps_DriverName": "The driver name for the logbook.",
    "RECOG_SLOT_Apps_JourneyType": "The journey type for the logbook.",
    "RECOG_SLOT_Apps_BusinessPartnerName": "The business partner name for the logbook.",
    "RECOG_SLOT_Com_Punctuation": "The punctuation mark to insert into the dictated message.",
    "RECOG_SLOT_Com_DictationWord": "The word of the dictated message that a correction refers to.",
    "RECOG_SLOT_Nav_FineSpec": "The destination option picked.",
    "RECOG_SLOT_Com_Number_Prefix": "The digits to put before the contact's phone number.",
    "RECOG_SLOT_Com_Number_Suffix": "The digits to put after the contact's phone number.",
    "RECOG_SLOT_Com_InsertDirection": "Insert before or after the word referred to.",
    "RECOG_SLOT_Main_BeginningEnd": "Insert at the beginning or at the end of the message.",
    "RECOG_SLOT_Com_Number_ChunkToSubstitute": "The digits of the dialled number to replace.",
    "RECOG_SLOT_Com_Number_NewChunk": "The digits that replace them.",
    "RECOG_SLOT_Ent_Search_Phrase": "The free music search phrase the user said.",
    "RECOG_SLOT_Com_Contact_Prefix": "The prefix the user put before the contact's name.",
    "RECOG_SLOT_Com_Contact_Suffix": "The title the user put after the contact's name.",
    "RECOG_SLOT_Nav_Search_Phrase": "The free destination search phrase the user said.",
    "RECOG_SLOT_Main_Data_Phonetized_KOV": "\"1\" when the media library is phonetized and nothing waits, else \"0\" (filled in by result context processing).",
    "RECOG_SLOT_Nav_POIPhonetics": "The point of interest's phonetic transcription.",
    "RECOG_SLOT_Gen_Keyword": "The external application's keyword the user said.",
    "RECOG_SLOT_Gen_Command": "The external application's command.",
    "RECOG_SLOT_Gen_Payload": "The external application's payload; for its subdialog recording, the recorded file's name.",
    "RECOG_SLOT_Gen_FileNames": "The external application's file names.",
}
MEMBER_NOTES = {
    "SpeechEntertainmentSource_NotSet": "No source named.",
    "SpeechEntertainmentSource_MusicCollection": "The music collection.",
    "SpeechEntertainmentSource_USB": "The USB device.",
    "SpeechEntertainmentSource_SnapIn": "The phone snap-in adapter.",
    "SpeechEntertainmentSource_Bluetooth": "Bluetooth audio.",
    "SpeechEntertainmentSource_CD": "The CD.",
    "SpeechEntertainmentSource_Online": "Online music.",
    "SpeechEntertainmentSource_USB2": "The second USB device.",
    "SpeechEntertainmentSource_AUX": "The auxiliary input.",
    "SpeechEntertainmentSource_CARPLAY": "CarPlay.",
    "SpeechPhoneType_NotSet": "No phone type named.",
    "SpeechPhoneType_Work": "The work number.",
    "SpeechPhoneType_Home": "The home number.",
    "SpeechPhoneType_Mobile": "The mobile number.",
    "SpeechPhoneType_Other": "Any other number.",
    "SpeechRadioBandID_NotSet": "No band named.",
    "SpeechRadioBandID_AM": "AM.",
    "SpeechRadioBandID_FM": "FM.",
    "SpeechRadioBandID_DAB": "Digital radio (DAB).",
    "SpeechRadioBandID_SDARS": "Satellite radio (SDARS).",
    "SpeechRadioBandID_TRF": "Traffic information (TRF).",
    "SpeechRadioBandID_MW": "Medium wave (MW).",
}

# The speech engine's dynamic-vocabulary types by value (type 0 has no row in the table).
DYNAMIC_VOCABULARY_NAMES = [
    "DYN_VOCAB_APP_COMMAND", "DYN_VOCAB_APP_NEWS_ARTICLE", "DYN_VOCAB_BUSINESSPARTNER",
    "DYN_VOCAB_CAL_MEETING_SUBJECT", "DYN_VOCAB_DRIVER", "DYN_VOCAB_JOURNEYTYPE", "DYN_VOCAB_MES_CORRECTION",
    "DYN_VOCAB_MES_MESSAGE", "DYN_VOCAB_NAV_CITY", "DYN_VOCAB_NAV_DISTRICT", "DYN_VOCAB_NAV_INTERSECTION",
    "DYN_VOCAB_NAV_LEVEL", "DYN_VOCAB_NAV_ONESHOT", "DYN_VOCAB_NAV_POI_SUBCATEGORY", "DYN_VOCAB_NAV_STREET",
    "DYN_VOCAB_NAV_ZIP", "DYN_VOCAB_PICKLIST", "DYN_VOCAB_TUNER_STATION", "DYN_VOCAB_TV_STATION",
]
# What the speech client does with some intents and intent groups, for the generated comments.
INTENT_NOTES = {
    "INTENT_Apps_StartApp": "The host's application names are its dynamic slot content (Recognizer::activateDynamicSlot).",
    "INTENT_Ent_ShowMediaDevice": "The host's media device names are its dynamic slot content (Recognizer::activateDynamicSlot).",
    "INTENT_Ent_PlayListSlot": "The host's playlist names are its dynamic slot content (Recognizer::activateDynamicSlot).",
    "INTENT_Mes_MessageWordSubstitute": "The dictated message's words are its dynamic slot content (the correction vocabulary).",
    "INTENT_Gen_ThirdParty_Subdialog": "The result of an external application's subdialog recording.",
    "INTENT_Nav_POI_OnlineSearch_Slot": "The result of an audio recording for the online point-of-interest search.",
}
GROUP_NOTES = {
    "INTENTGROUP_TOPLEVEL": "The top-level commands; dynamic vocabularies fall back to it.",
    "INTENTGROUP_COM_OFFICE_DICTATION_RECORDING": "As the only rule, a start dictates instead of recognising.",
    "INTENTGROUP_NAVIGATION_POI_ONLINE": "As the only rule, a start records audio for the online point-of-interest search.",
    "INTENTGROUP_THIRDPARTY_SUBDIALOG": "As the only rule, a start records audio for an external application's subdialog.",
    "INTENTGROUP_NAV_LEVEL_JAPAN_KOREA_CONTINUE": "Recognitions with it use the navigation full-word filter.",
    "INTENTGROUP_NAVIGATION_ADDRESS_CITY": "Recognitions with it use the navigation full-word filter.",
    "INTENTGROUP_NAVIGATION_ADDRESS_DISTRICT": "Recognitions with it use the navigation full-word filter.",
    "INTENTGROUP_NAVIGATION_ADDRESS_STREET": "Recognitions with it use the navigation full-word filter.",
}


class TableError(Exception):
    pass


def fail(where, text):
    raise TableError("%s: %s" % (where, text))


def read_table(path, columns):
    """Rows of a tab-separated table as (where, [columns]); '#' lines and blank lines are skipped."""
    rows = []
    with open(path, encoding="ascii") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            where = "%s:%d" % (path, n)
            cols = line.split("\t")
            if len(cols) != columns:
                fail(where, "expected %d tab-separated columns, found %d" % (columns, len(cols)))
            if any(c != c.strip() or not c for c in cols):
                fail(where, "a column is empty or has surrounding blanks")
            rows.append((where, cols))
    return rows


def number(where, text):
    if not re.match(r"^\d+$", text):
        fail(where, "'%s' is not a number" % text)
    return int(text)


def id_list(where, text):
    """A comma-separated list of ids, or '-' for none."""
    if text == "-":
        return []
    return [number(where, part.strip()) for part in text.split(",")]


def check_id(where, ident, kind):
    if ident // 4096 != kind or ident % 4096 == 0:
        fail(where, "id %d is not of kind %d (%d..%d)" % (ident, kind, kind * 4096 + 1, kind * 4096 + 4095))


def check_name(where, name, prefix):
    if not name.startswith(prefix) or not NAME_RE.match(name) or len(name) == len(prefix):
        fail(where, "'%s' must begin with %s and hold letters, digits and '_'" % (name, prefix))


def unique(rows, key, what):
    seen = {}
    for r in rows:
        k = r[key]
        if k in seen:
            fail(r["where"], "%s %s repeats %s" % (what, k, seen[k]))
        seen[k] = r["where"]


def read_catalogue(a):
    enums = []  # [{type, members, where}] in table order
    by_type = {}
    for where, (etype, value, member) in read_table(a.enumerations, 3):
        check_name(where, etype, "ENUM_")
        if not NAME_RE.match(member):
            fail(where, "member '%s' must hold letters, digits and '_'" % member)
        value = number(where, value)
        entry = by_type.get(etype)
        if entry is None:
            if value != 0:
                fail(where, "the first member of %s must have value 0" % etype)
            if not member.endswith("_NotSet"):
                fail(where, "the first member of %s must end in _NotSet" % etype)
            entry = {"type": etype, "members": [], "where": where}
            by_type[etype] = entry
            enums.append(entry)
        elif enums[-1] is not entry:
            fail(where, "the members of %s must stand together" % etype)
        if value != len(entry["members"]):
            fail(where, "%s: value %d, expected %d (values follow the member order)"
                 % (member, value, len(entry["members"])))
        entry["members"].append(member)
    owner = {}
    for e in enums:
        for m in e["members"]:
            if m in owner:
                fail(e["where"], "member %s belongs to %s already" % (m, owner[m]))
            owner[m] = e["type"]

    slots = []
    for where, (ident, name, stype) in read_table(a.slots, 3):
        ident = number(where, ident)
        check_id(where, ident, KIND_SLOT)
        check_name(where, name, "RECOG_SLOT_")
        if stype not in SCALAR_TYPES and stype not in by_type:
            fail(where, "type %s is neither one of %s nor an enumeration type of %s"
                 % (stype, ", ".join(SCALAR_TYPES), a.enumerations))
        slots.append({"where": where, "id": ident, "name": name, "type": stype})
    unique(slots, "id", "slot id")
    unique(slots, "name", "slot name")
    slot_ids = {s["id"] for s in slots}
    used_types = {s["type"] for s in slots if s["type"] in by_type}
    for e in enums:
        if e["type"] not in used_types:
            fail(e["where"], "enumeration type %s serves no slot" % e["type"])
    members_by_slots = {}
    for s in slots:
        if s["type"] in by_type:
            members_by_slots.setdefault(s["type"], []).append(s["id"])

    intents = []
    listed = set()
    for where, (ident, name, slot_list) in read_table(a.intents, 3):
        ident = number(where, ident)
        check_id(where, ident, KIND_INTENT)
        check_name(where, name, "INTENT_")
        ids = id_list(where, slot_list)
        if len(set(ids)) != len(ids):
            fail(where, "%s lists a slot twice" % name)
        for s in ids:
            if s not in slot_ids:
                fail(where, "%s lists slot %d, which is not in %s" % (name, s, a.slots))
        listed.update(ids)
        intents.append({"where": where, "id": ident, "name": name, "slots": ids})
    unique(intents, "id", "intent id")
    unique(intents, "name", "intent name")
    for s in slots:
        if s["id"] not in listed:
            fail(s["where"], "slot %s is listed by no intent" % s["name"])

    groups = []
    for where, (value, ident, name) in read_table(a.intent_groups, 3):
        value, ident = number(where, value), number(where, ident)
        check_id(where, ident, KIND_GROUP)
        check_name(where, name, "INTENTGROUP_")
        if value != len(groups):
            fail(where, "engine value %d, expected %d (rows stand in engine value order, from 0)"
                 % (value, len(groups)))
        groups.append({"where": where, "value": value, "id": ident, "name": name})
    unique(groups, "id", "intent-group id")
    unique(groups, "name", "intent-group name")
    group_ids = {g["id"] for g in groups}

    dynamic = []
    for where, (dtype, group_list) in read_table(a.dynamic_vocabularies, 2):
        dtype = number(where, dtype)
        if dtype != len(dynamic) + 1:
            fail(where, "type %d, expected %d (rows stand in type order, from 1)" % (dtype, len(dynamic) + 1))
        ids = id_list(where, group_list)
        if len(set(ids)) != len(ids):
            fail(where, "type %d lists an intent group twice" % dtype)
        for g in ids:
            if g not in group_ids:
                fail(where, "type %d lists intent group %d, which is not in %s" % (dtype, g, a.intent_groups))
        dynamic.append({"where": where, "type": dtype, "groups": ids})

    catalogue = {"enums": enums, "by_type": by_type, "slots": slots, "intents": intents,
                 "groups": groups, "dynamic": dynamic}
    check_catalogue(catalogue, members_by_slots)
    return catalogue


def check_catalogue(c, members_by_slots):
    by_type = c["by_type"]
    genre_slot = next((s for s in c["slots"] if s["name"] == STATION_GENRE_SLOT), None)
    if genre_slot is None or genre_slot["type"] != STATION_GENRE_TYPE:
        fail("catalogue", "slot %s of type %s is missing" % (STATION_GENRE_SLOT, STATION_GENRE_TYPE))
    for etype in MIRRORED_ENUM_TYPES:
        if etype not in by_type:
            fail("catalogue", "enumeration type %s is missing" % etype)

    counts = {
        "intents": len(c["intents"]), "slots": len(c["slots"]),
        "enumeration slots": sum(len(v) for v in members_by_slots.values()),
        "enumeration types": len(c["enums"]),
        "enumeration members": sum(len(e["members"]) for e in c["enums"]),
        "intent groups": len(c["groups"]), "dynamic-vocabulary rows": len(c["dynamic"]),
        "station genres": len(by_type[STATION_GENRE_TYPE]["members"]),
        "intents without the offboard status slot":
            sum(1 for i in c["intents"] if OFFBOARD_STATUS_SLOT not in i["slots"]),
    }
    for what, n in COUNTS.items():
        if counts[what] != n:
            fail("catalogue", "%d %s, expected %d" % (counts[what], what, n))

    intents = {i["id"]: i["name"] for i in c["intents"]}
    for ident, name in KNOWN_INTENTS.items():
        if intents.get(ident) != name:
            fail("catalogue", "intent %d must be %s" % (ident, name))
    slots = {s["id"]: s["name"] for s in c["slots"]}
    for ident, name in KNOWN_SLOTS.items():
        if slots.get(ident) != name:
            fail("catalogue", "slot %d must be %s" % (ident, name))
    names = {i["name"] for i in c["intents"]} | {g["name"] for g in c["groups"]}
    for name in list(INTENT_NOTES) + list(GROUP_NOTES):
        if name not in names:
            fail("catalogue", "%s, which the generated comments describe, is missing" % name)
    if len(c["dynamic"]) >= len(DYNAMIC_VOCABULARY_NAMES):
        fail("catalogue", "dynamic-vocabulary type %d has no name" % len(c["dynamic"]))
    groups = {g["id"]: (g["value"], g["name"]) for g in c["groups"]}
    for ident, want in KNOWN_GROUPS.items():
        if groups.get(ident) != want:
            fail("catalogue", "intent group %d must be %s with engine value %d" % (ident, want[1], want[0]))


def int_lines(values, per_line):
    return "".join("    " + ", ".join(str(v) for v in values[k:k + per_line]) + ",\n"
                   for k in range(0, len(values), per_line))


def write_tables(c, path):
    out = ["// Generated from the dialog catalogue tables (src/speech/data); do not edit.\n"
           "// One row per intent, slot, enumeration type, intent group and dynamic vocabulary, in\n"
           "// catalogue order.\n"
           "// clang-format off\n"
           "#include \"speech/private/dialogspecdata_p.h\"\n\n"
           "namespace DialogSpec {\nnamespace Data {\n\n"]

    slot_ids, rows = [], []
    for i in c["intents"]:
        rows.append("    {%d, \"%s\", %d, %d},\n" % (i["id"], i["name"], len(slot_ids), len(i["slots"])))
        slot_ids.extend(i["slots"])
    out.append("const int intentSlotIds[] = {\n" + int_lines(slot_ids, 12) + "};\n\n")
    out.append("const IntentRow intentRows[] = {\n" + "".join(rows) + "};\n"
               "const int intentRowCount = int(sizeof(intentRows) / sizeof(intentRows[0]));\n\n")

    out.append("const SlotRow slotRows[] = {\n"
               + "".join("    {%d, \"%s\", \"%s\"},\n" % (s["id"], s["name"], s["type"]) for s in c["slots"])
               + "};\nconst int slotRowCount = int(sizeof(slotRows) / sizeof(slotRows[0]));\n\n")

    members, rows = [], []
    for e in c["enums"]:
        rows.append("    {\"%s\", %d, %d},\n" % (e["type"], len(members), len(e["members"])))
        members.extend(e["members"])
    out.append("const char* const enumMemberNames[] = {\n"
               + "".join("    \"%s\",\n" % m for m in members) + "};\n\n")
    out.append("const EnumTypeRow enumTypeRows[] = {\n" + "".join(rows) + "};\n"
               "const int enumTypeRowCount = int(sizeof(enumTypeRows) / sizeof(enumTypeRows[0]));\n\n")

    out.append("const IntentGroupRow intentGroupRows[] = {\n"
               + "".join("    {%d, %d, \"%s\"},\n" % (g["value"], g["id"], g["name"]) for g in c["groups"])
               + "};\nconst int intentGroupRowCount = int(sizeof(intentGroupRows) / sizeof(intentGroupRows[0]));\n\n")

    group_ids, rows = [], []
    for d in c["dynamic"]:
        rows.append("    {%d, %d, %d},\n" % (d["type"], len(group_ids), len(d["groups"])))
        group_ids.extend(d["groups"])
    out.append("const int dynamicVocabularyGroupIds[] = {\n" + int_lines(group_ids, 12) + "};\n\n")
    out.append("const DynamicVocabularyRow dynamicVocabularyRows[] = {\n" + "".join(rows) + "};\n"
               "const int dynamicVocabularyRowCount = "
               "int(sizeof(dynamicVocabularyRows) / sizeof(dynamicVocabularyRows[0]));\n\n")
    out.append("} // namespace Data\n} // namespace DialogSpec\n")
    write_text(path, "".join(out))


def intent_comment(intent, slot_names):
    rest = intent["name"][len("INTENT_"):]
    domain, _, own = rest.partition("_")
    carried = [slot_names[s] for s in intent["slots"] if s != OFFBOARD_STATUS_SLOT]
    text = "%s intent %s." % (domain, own)
    if not carried:
        text += " Carries no slot but the offboard server status."
    else:
        text += " Carries %s" % ", ".join(carried)
        text += "." if OFFBOARD_STATUS_SLOT in intent["slots"] else " (not the offboard server status)."
    if intent["name"] in INTENT_NOTES:
        text += " " + INTENT_NOTES[intent["name"]]
    return text


def group_comment(group, vocabularies):
    text = "Intent group %s, speech engine value %d." % (group["name"][len("INTENTGROUP_"):], group["value"])
    if vocabularies:
        text += " Uses the dynamic vocabular%s %s." % ("y" if len(vocabularies) == 1 else "ies",
                                                       ", ".join(vocabularies))
    if group["name"] in GROUP_NOTES:
        text += " " + GROUP_NOTES[group["name"]]
    return text


def write_header(c, path):
    out = ["#pragma once\n\n"
           "/// \\file\n"
           "/// Compile-time mirrors of dialog catalogue numbers, generated from the catalogue tables\n"
           "/// (src/speech/data); do not edit.\n"
           "///\n"
           "/// For code that compiles catalogue numbers in; they carry no run-time data. The catalogue\n"
           "/// itself is reached through the lookups of the namespace DialogSpec.\n"
           "/// \\ingroup kov_speech\n\n"
           "// clang-format off\n"
           "/// Compile-time mirrors of dialog catalogue numbers.\n/// \\ingroup kov_speech\nnamespace gen {\n\n"]
    slot_names = {s["id"]: s["name"] for s in c["slots"]}
    out.append("/// One enumerator per intent of the dialog catalogue; the value is the intent id.\n"
               "///\n"
               "/// Each enumerator bears the intent's catalogue name; its comment names the domain, the\n"
               "/// slots the intent may carry and what the speech client does with it, where it does\n"
               "/// something. DialogSpec::intentById() gives the same at run time.\n"
               "enum NluIntent {\n")
    for i in sorted(c["intents"], key=lambda i: i["id"]):
        out.append("    %s = %d, ///< %s\n" % (i["name"], i["id"], intent_comment(i, slot_names)))
    out.append("};\n\n")
    dynamic_of = {}
    for d in c["dynamic"]:
        for g in d["groups"]:
            dynamic_of.setdefault(g, []).append(DYNAMIC_VOCABULARY_NAMES[d["type"]])
    out.append("/// One enumerator per intent group (recognizer rule) of the dialog catalogue; the value is\n"
               "/// the intent-group id, as Recognizer::setRules() takes it.\n"
               "///\n"
               "/// Each enumerator bears the group's catalogue name; its comment gives the speech engine's\n"
               "/// value for the group and the dynamic vocabularies it uses. DialogSpec::intentGroupByName()\n"
               "/// finds a group's id by its name at run time.\n"
               "enum NluIntentGroup {\n")
    for g in sorted(c["groups"], key=lambda g: g["id"]):
        out.append("    %s = %d, ///< %s\n" % (g["name"], g["id"], group_comment(g, dynamic_of.get(g["id"], []))))
    out.append("};\n\n"
               "/// One enumerator per slot of the dialog catalogue; the value is the slot id.\n"
               "///\n"
               "/// Each enumerator bears the slot's catalogue name; its comment tells what the slot carries\n"
               "/// and the slot's type (an enumeration slot's value is the position of the member in its\n"
               "/// type, as decimal text).\n"
               "enum NluSlot {\n")
    for s in sorted(c["slots"], key=lambda s: s["id"]):
        out.append("    %s = %d, ///< %s Type %s.\n"
                   % (s["name"], s["id"], SLOT_NOTES.get(s["name"], "Slot %s." % s["name"]), s["type"]))
    for etype, what in MIRRORED_ENUM_TYPES.items():
        carriers = [s["name"] for s in c["slots"] if s["type"] == etype]
        out.append("};\n\n/// Members of %s; the value is the member position.\n"
                   "///\n"
                   "/// The value of the %s slot%s (%s).\n"
                   "enum %s {\n"
                   % (etype, what, "s" if len(carriers) > 1 else "", ", ".join(carriers), etype[len("ENUM_"):]))
        for value, member in enumerate(c["by_type"][etype]["members"]):
            out.append("    %s = %d, ///< %s\n" % (member, value, MEMBER_NOTES.get(member, "Member %s." % member)))
    out.append("};\n\n} // namespace gen\n")
    write_text(path, "".join(out))


def write_text(path, text):
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--intents", required=True)
    ap.add_argument("--slots", required=True)
    ap.add_argument("--enumerations", required=True)
    ap.add_argument("--intent-groups", required=True)
    ap.add_argument("--dynamic-vocabularies", required=True)
    ap.add_argument("--out-cpp", required=True)
    ap.add_argument("--out-h", required=True)
    a = ap.parse_args()
    try:
        catalogue = read_catalogue(a)
        write_tables(catalogue, a.out_cpp)
        write_header(catalogue, a.out_h)
    except (TableError, OSError, UnicodeDecodeError) as e:
        print("gendialogspec: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
