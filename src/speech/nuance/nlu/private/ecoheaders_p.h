/*
 * Builds as compile-time string literals the header text that opens each kind of ECO file: lines
 * naming the database, the columns in order and the format of their values. The short list headers
 * are joined from a shared head and tail, with a fourth column line between them where needed,
 * while the contact and media headers are written out in full. For the lists with one text per id,
 * a small record pairs the header with the separators that complete a row. Column lines and row
 * layout depend on each other, so a change to one must be matched in the code that writes the
 * rows.
 */
#pragma once

// The fixed headers of the ECO files, byte for byte as the speech server expects them.
namespace EcoHeaders {

// The fixed headers, byte for byte as the speech server expects them.
#define ECO_PICKLIST_HEAD(database)                                                                \
    "#ECO V1.2 UTF-8;\n"                                                                           \
    "#ECOScheme COP1 V1.6\n"                                                                       \
    "#EDBDatabaseID " database "\n"                                                                \
    "#EDBTableUpdateType FullUpdate\n"                                                             \
    "#EDBTableUpdateMode GivenInColumn\n"                                                          \
    "#Column1 EDBTableUpdateMode\n"                                                                \
    "#Column2 Entry_ID\n"                                                                          \
    "#Column3 Entry_Ortho\n"

// Kept apart from the head so that a further column line can go between them, after the other
// column lines and before the format lines. The one value listed for the update mode, a, is what
// EcoStream::beginRow() puts at the start of a row.
#define ECO_PICKLIST_TAIL                                                                          \
    "#Format(Entry_ID) Ident\n"                                                                    \
    "#NumIDFormat(Entry_ID) Decimal\n"                                                             \
    "#NumIDBinLength(Entry_ID) 64\n"                                                               \
    "#Format(EDBTableUpdateMode) Ident\n"                                                          \
    "#Values(EDBTableUpdateMode) a\n"

// Three columns, so a row is complete after its text, as in a;7;"text".
inline constexpr char PickList3Header[] = ECO_PICKLIST_HEAD("72kt_picklist") ECO_PICKLIST_TAIL;
inline constexpr char PickList4Header[] = ECO_PICKLIST_HEAD("72kt_picklist") "#Column4 Entry_Pho\n" ECO_PICKLIST_TAIL;
// Same columns as PickList4Header; only the database id differs.
inline constexpr char MenuVocabularyHeader[] =
    ECO_PICKLIST_HEAD("72kt_Car_ShowCarInfoAndSettings") "#Column4 Entry_Pho\n" ECO_PICKLIST_TAIL;
inline constexpr char MessageCorrectionHeader[] = ECO_PICKLIST_HEAD("MES_CORRECTION") ECO_PICKLIST_TAIL;

// Seven columns, so a full row holds six separators even where fields are empty.
inline constexpr char ContactsHeader[] =
    "#ECO V1.3 UTF-8;\n"
    "#ECOScheme COP1 V1.6\n"
    "#EDBDatabaseID CONTACT\n"
    "#EDBTableID CONTACTS\n"
    "#EDBTableUpdateType FullUpdate\n"
    "#EDBTableUpdateMode GivenInColumn\n"
    "#EDBTableUpdateID SYNC_TAG_CD\n"
    "#Column1 EDBTableUpdateMode\n"
    "#Column2 Entry_ID\n"
    "#Column3 Firstname_Ortho\n"
    "#Column4 Lastname_Ortho\n"
    "#Column5 City_Ortho\n"
    "#Column6 Relation_Ortho\n"
    "#Column7 Domain_Ortho\n"
    "#Format(EDBTableUpdateMode) Ident\n"
    "#Cardin(EDBTableUpdateMode) 1\n"
    "#CardinEDBUpdate(AddEntryMode)(Entry_ID) 1\n"
    "#Format(Entry_ID) Ident\n"
    "#NumIDFormat(Entry_ID) Decimal\n"
    "#NumIDBinLength(Entry_ID) 64\n"
    "#Format(Firstname_Ortho) Quoted\n"
    "#Format(Lastname_Ortho) Quoted\n"
    "#Format(City_Ortho) Quoted\n"
    "#Format(Relation_Ortho) Quoted\n"
    "#Format(Domain_Ortho) Quoted\n";

// Takes a string literal, since it is joined to its neighbours: "Artist" yields the format lines
// for Artist_ID and Artist_Ortho. The word must match the names in the column lines.
#define ECO_MEDIA_FIELD(word)                                                                      \
    "#Format(" word "_ID) Ident\n"                                                                 \
    "#NumIDFormat(" word "_ID) Decimal\n"                                                          \
    "#NumIDBinLength(" word "_ID) 32\n"                                                            \
    "#Format(" word "_Ortho) Quoted\n"

// The six ECO_MEDIA_FIELD uses cover columns 3 to 14, an id and a text each; the entry id and the
// domain have no such partner and get their own lines.
inline constexpr char MediaHeader[] =
    "#ECO V1.3 UTF-8;\n"
    "#ECOScheme COP1 V1.6\n"
    "#EDBDatabaseID MEDIA_1\n"
    "#EDBTableID MEDIA\n"
    "#EDBTableUpdateType FullUpdate\n"
    "#EDBTableUpdateMode GivenInColumn\n"
    "#EDBTableUpdateID SYNC_TAG_CD\n"
    "#Column1 EDBTableUpdateMode\n"
    "#Column2 Entry_ID\n"
    "#Column3 Artist_ID\n"
    "#Column4 Artist_Ortho\n"
    "#Column5 Title_ID\n"
    "#Column6 Title_Ortho\n"
    "#Column7 Album_ID\n"
    "#Column8 Album_Ortho\n"
    "#Column9 Genre_ID\n"
    "#Column10 Genre_Ortho\n"
    "#Column11 Composer_ID\n"
    "#Column12 Composer_Ortho\n"
    "#Column13 Playlist_ID\n"
    "#Column14 Playlist_Ortho\n"
    "#Column15 Domain_Ortho\n"
    "#Format(EDBTableUpdateMode) Ident\n"
    "#Cardin(EDBTableUpdateMode) 1\n"
    "#CardinEDBUpdate(AddEntryMode)(Entry_ID) 1\n"
    "#Format(Entry_ID) Ident\n"
    "#NumIDFormat(Entry_ID) Decimal\n"
    "#NumIDBinLength(Entry_ID) 32\n"
    ECO_MEDIA_FIELD("Artist")
    ECO_MEDIA_FIELD("Title")
    ECO_MEDIA_FIELD("Album")
    ECO_MEDIA_FIELD("Genre")
    ECO_MEDIA_FIELD("Composer")
    ECO_MEDIA_FIELD("Playlist")
    "#Format(Domain_Ortho) Quoted\n";

#undef ECO_PICKLIST_HEAD
#undef ECO_PICKLIST_TAIL
#undef ECO_MEDIA_FIELD

// A header and how many separators a keyed row needs after its text (its "#Column" lines - 3).
struct KeyedHeader
{
    // Points to a constant with static storage, so copies of the record stay valid. The array's
    // size is lost here, so the length has to come from the terminating null.
    const char* text;
    // With four columns, 4 - 3 = 1: the row a;7;"text"; ends in a separator that leaves the fourth
    // field empty.
    int trailingSeparators;
};

// The counts are set by hand, so adding a column line to a header means raising the number here
// too.
inline constexpr KeyedHeader PickList3 = {PickList3Header, 0};
inline constexpr KeyedHeader PickList4 = {PickList4Header, 1};
inline constexpr KeyedHeader MenuVocabulary = {MenuVocabularyHeader, 1};
inline constexpr KeyedHeader MessageCorrectionTable = {MessageCorrectionHeader, 0};

} // namespace EcoHeaders
