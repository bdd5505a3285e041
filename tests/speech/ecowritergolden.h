/*
 * Supplies one long string constant, with no functions or types, against which freshly written ECO
 * text can be compared character by character. Each of the twelve files in it starts with header
 * lines marked by #, which name the columns and their formats, followed by data rows starting with
 * "a;" whose fields follow the order of the #Column lines. The phone, media and playlist files use
 * the V1.3 header with a table ID and an update ID, while the others use the shorter V1.2 header.
 * Rows that share an entry ID, such as the two with 7, stay separate and in order.
 */
#pragma once

// The files of TestEcoFileParser::goldenFiles() as the ECO writer has always written them, one
// after the other, each after a line "=== " and its name. Kept by hand: a change here is a change
// of the format the speech server reads.
namespace EcoWriterGolden {

constexpr char files[] = R"eco(=== phone_2.eco
#ECO V1.3 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID CONTACT
#EDBTableID CONTACTS
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#EDBTableUpdateID SYNC_TAG_CD
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Firstname_Ortho
#Column4 Lastname_Ortho
#Column5 City_Ortho
#Column6 Relation_Ortho
#Column7 Domain_Ortho
#Format(EDBTableUpdateMode) Ident
#Cardin(EDBTableUpdateMode) 1
#CardinEDBUpdate(AddEntryMode)(Entry_ID) 1
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 64
#Format(Firstname_Ortho) Quoted
#Format(Lastname_Ortho) Quoted
#Format(City_Ortho) Quoted
#Format(Relation_Ortho) Quoted
#Format(Domain_Ortho) Quoted
a;12;"Anna";"Müller";"Berlin";;"PHONE"
a;4000000000;;;;"Mother";"PHONE"
a;0;"O\"Neil\\";"a title long enough to need blocks  of sixteen\r\n";;"Boss";"PHONE"
=== MEDIA_3.eco
#ECO V1.3 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID MEDIA_1
#EDBTableID MEDIA
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#EDBTableUpdateID SYNC_TAG_CD
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Artist_ID
#Column4 Artist_Ortho
#Column5 Title_ID
#Column6 Title_Ortho
#Column7 Album_ID
#Column8 Album_Ortho
#Column9 Genre_ID
#Column10 Genre_Ortho
#Column11 Composer_ID
#Column12 Composer_Ortho
#Column13 Playlist_ID
#Column14 Playlist_Ortho
#Column15 Domain_Ortho
#Format(EDBTableUpdateMode) Ident
#Cardin(EDBTableUpdateMode) 1
#CardinEDBUpdate(AddEntryMode)(Entry_ID) 1
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 32
#Format(Artist_ID) Ident
#NumIDFormat(Artist_ID) Decimal
#NumIDBinLength(Artist_ID) 32
#Format(Artist_Ortho) Quoted
#Format(Title_ID) Ident
#NumIDFormat(Title_ID) Decimal
#NumIDBinLength(Title_ID) 32
#Format(Title_Ortho) Quoted
#Format(Album_ID) Ident
#NumIDFormat(Album_ID) Decimal
#NumIDBinLength(Album_ID) 32
#Format(Album_Ortho) Quoted
#Format(Genre_ID) Ident
#NumIDFormat(Genre_ID) Decimal
#NumIDBinLength(Genre_ID) 32
#Format(Genre_Ortho) Quoted
#Format(Composer_ID) Ident
#NumIDFormat(Composer_ID) Decimal
#NumIDBinLength(Composer_ID) 32
#Format(Composer_Ortho) Quoted
#Format(Playlist_ID) Ident
#NumIDFormat(Playlist_ID) Decimal
#NumIDBinLength(Playlist_ID) 32
#Format(Playlist_Ortho) Quoted
#Format(Domain_Ortho) Quoted
a;4294967295;0;"Art Sa title long enough to need blocks  of sixteen\r\n";1;"Sa title long enough to need blocks  of sixteen\r\n";2;;3;"Pop";0;;;;"SONG"
a;123456789;123456790;"Art P";123456791;"P";123456792;;123456793;"Pop";0;;;;"PODCAST"
a;1000;1001;"Art ";1002;;1003;;1004;"Pop";0;;;;"AUDIOBOOK"
a;99999;;;;;;;;;;;100004;"List";"PLAYLIST"
a;100000000;100000001;"Art Seven";100000002;"Seven";100000003;;100000004;"Pop";0;;;;"AUDIOBOOK"
=== PLAYLIST_2.eco
#ECO V1.3 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID MEDIA_1
#EDBTableID MEDIA
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#EDBTableUpdateID SYNC_TAG_CD
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Artist_ID
#Column4 Artist_Ortho
#Column5 Title_ID
#Column6 Title_Ortho
#Column7 Album_ID
#Column8 Album_Ortho
#Column9 Genre_ID
#Column10 Genre_Ortho
#Column11 Composer_ID
#Column12 Composer_Ortho
#Column13 Playlist_ID
#Column14 Playlist_Ortho
#Column15 Domain_Ortho
#Format(EDBTableUpdateMode) Ident
#Cardin(EDBTableUpdateMode) 1
#CardinEDBUpdate(AddEntryMode)(Entry_ID) 1
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 32
#Format(Artist_ID) Ident
#NumIDFormat(Artist_ID) Decimal
#NumIDBinLength(Artist_ID) 32
#Format(Artist_Ortho) Quoted
#Format(Title_ID) Ident
#NumIDFormat(Title_ID) Decimal
#NumIDBinLength(Title_ID) 32
#Format(Title_Ortho) Quoted
#Format(Album_ID) Ident
#NumIDFormat(Album_ID) Decimal
#NumIDBinLength(Album_ID) 32
#Format(Album_Ortho) Quoted
#Format(Genre_ID) Ident
#NumIDFormat(Genre_ID) Decimal
#NumIDBinLength(Genre_ID) 32
#Format(Genre_Ortho) Quoted
#Format(Composer_ID) Ident
#NumIDFormat(Composer_ID) Decimal
#NumIDBinLength(Composer_ID) 32
#Format(Composer_Ortho) Quoted
#Format(Playlist_ID) Ident
#NumIDFormat(Playlist_ID) Decimal
#NumIDBinLength(Playlist_ID) 32
#Format(Playlist_Ortho) Quoted
#Format(Domain_Ortho) Quoted
a;7;;;;;;;;;;;7;"Alpha";"PLAYLIST"
a;7;;;;;;;;;;;7;"tab\there\\";"PLAYLIST"
a;9;;;;;;;;;;;9;;"PLAYLIST"
a;40000;;;;;;;;;;;40000;"Zwölf \"Uhr\"";"PLAYLIST"
=== RADIO_STATIONS.eco
#ECO V1.2 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID 72kt_picklist
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Entry_Ortho
#Column4 Entry_Pho
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 64
#Format(EDBTableUpdateMode) Ident
#Values(EDBTableUpdateMode) a
a;2000000;"Radio Eins";"radio eins";
a;3000001;"DAB \"Plus\"";;
a;4000002;"Sat";"s a t";
a;6000003;"FM";;
=== SDARS.eco
#ECO V1.2 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID 72kt_picklist
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Entry_Ortho
#Column4 Entry_Pho
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 64
#Format(EDBTableUpdateMode) Ident
#Values(EDBTableUpdateMode) a
a;4000000;"Sat";"s a t";
a;6000001;"FM";;
=== TV_STATIONS.eco
#ECO V1.2 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID 72kt_picklist
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Entry_Ortho
#Column4 Entry_Pho
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 64
#Format(EDBTableUpdateMode) Ident
#Values(EDBTableUpdateMode) a
a;7;"Alpha";
a;7;"tab\there\\";
a;40000;"Zwölf \"Uhr\"";
=== PICKLIST.eco
#ECO V1.2 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID 72kt_picklist
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Entry_Ortho
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 64
#Format(EDBTableUpdateMode) Ident
#Values(EDBTableUpdateMode) a
a;7;"Alpha"
a;7;"tab\there\\"
a;40000;"Zwölf \"Uhr\""
=== APPNAMES_4316.eco
#ECO V1.2 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID 72kt_Car_ShowCarInfoAndSettings
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Entry_Ortho
#Column4 Entry_Pho
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 64
#Format(EDBTableUpdateMode) Ident
#Values(EDBTableUpdateMode) a
a;7;"Alpha";
a;7;"tab\there\\";
a;40000;"Zwölf \"Uhr\"";
=== MEDIA_DEVICE_NAMES_8.eco
#ECO V1.2 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID 72kt_Car_ShowCarInfoAndSettings
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Entry_Ortho
#Column4 Entry_Pho
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 64
#Format(EDBTableUpdateMode) Ident
#Values(EDBTableUpdateMode) a
a;7;"Alpha";
a;7;"tab\there\\";
a;40000;"Zwölf \"Uhr\"";
=== STATIC_VOCABULARY_de_DE_4554.eco
#ECO V1.2 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID 72kt_Car_ShowCarInfoAndSettings
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Entry_Ortho
#Column4 Entry_Pho
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 64
#Format(EDBTableUpdateMode) Ident
#Values(EDBTableUpdateMode) a
a;7;"Alpha";
a;7;"tab\there\\";
a;40000;"Zwölf \"Uhr\"";
=== RADIO_GENRES.eco
#ECO V1.2 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID 72kt_Car_ShowCarInfoAndSettings
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Entry_Ortho
#Column4 Entry_Pho
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 64
#Format(EDBTableUpdateMode) Ident
#Values(EDBTableUpdateMode) a
a;1;"SpeechStationGenre_NotSet";
a;2;;
a;3;"Rock \"n\" Roll";
=== MES_CORRECTION.eco
#ECO V1.2 UTF-8;
#ECOScheme COP1 V1.6
#EDBDatabaseID MES_CORRECTION
#EDBTableUpdateType FullUpdate
#EDBTableUpdateMode GivenInColumn
#Column1 EDBTableUpdateMode
#Column2 Entry_ID
#Column3 Entry_Ortho
#Format(Entry_ID) Ident
#NumIDFormat(Entry_ID) Decimal
#NumIDBinLength(Entry_ID) 64
#Format(EDBTableUpdateMode) Ident
#Values(EDBTableUpdateMode) a
a;7;"Alpha"
a;7;"tab\there\\"
a;40000;"Zwölf \"Uhr\""
)eco";

} // namespace EcoWriterGolden
