/*
 * Runs JSON answers of many shapes through RecognizerResultParser::parseRecognizerResults and
 * compares the result and the log with what is expected. Small builders wrap a fragment into a
 * full answer, parse() runs the parser under a log capture, and describe() and messageKinds()
 * flatten result and messages into text, so that a table row can state both. Two tests are driven
 * by tables; the others check one input each. The last one calls AnswerReading::read directly,
 * because it looks at the list of intents in which repeated ids still have their own elements. The
 * tests share no state, so each can run alone.
 */
#include "speech/dialogspec.h"
#include "speech/nuance/nlu/private/answerreading_p.h"
#include "speech/nuance/nlu/recognizerresultparser.h"

#include "logcapture.h"

#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// The answer document around a list of intent objects.
QByteArray answer(const QByteArray& intents)
{
    // The fragment goes in unchecked, so callers supply the commas between intents and may pass
    // broken JSON on purpose. The wrapper itself takes two nesting levels, the object and its
    // list.
    return "{\"result\":[" + intents + "]}";
}

// One intent "call anna" with the given members in its one hint object.
QByteArray dialHint(const QByteArray& members)
{
    // The fixed tconf is why rows built with this helper expect a confidence of 650.
    return answer(R"({"intent":"INTENT_Phone_DialByContact","tconf":"650","entrylist":[{)" + members + "}]}");
}

// One intent "call anna" with the given members besides its name.
QByteArray dialIntent(const QByteArray& members)
{
    // No tconf is added here, so rows built with this helper expect a confidence of 0 unless they
    // pass one themselves.
    return answer(R"({"intent":"INTENT_Phone_DialByContact",)" + members + "}");
}

// Arrays nested `depth` levels deep. (Kept out of the test class: moc trips over a closing
// bracket in a character literal.)
QByteArray nestedArrays(int depth)
{
    // As the value of an intent's member, these arrays sit below three levels: the answer object,
    // its list and the intent. A depth of 29 therefore reaches 32 levels in total, and 30 reaches
    // 33.
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Several intents of several hints, names in varying order, repeated and changing values: what
// the speech server sends.
QByteArray usualAnswer()
{
    // The first and the third intent share an id, so the third one's values (tconf 12, one empty
    // hint) must win. The destination intent carries the odd values: a slot_conf too large for 16
    // bits, an empty POI name and a number where the intersection's text belongs. Several tests
    // depend on these details, so a change here also changes their expected results.
    return answer(R"(
        {"intent":"INTENT_Phone_DialByContact","tconf":"650","intent_ortho":"call anna on mobile",
         "entrylist":[
            {"origin":"onboard","slot_conf":520,"amountMoreEntrys":0,
             "RECOG_SLOT_Com_ContactName":"anna","RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_Mobile"},
            {"RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_Home","RECOG_SLOT_Com_ContactName":"anne",
             "origin":"onboard","slot_conf":480,"amountMoreEntrys":2},
            {"origin":"offboard","slot_conf":-1,"RECOG_SLOT_Com_ContactName":"anna",
             "RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_NotSet"}]},
        {"intent":"INTENT_Nav_SetDestination","tconf":"300","intent_ortho":"nach ulm in die hauptstraße",
         "entrylist":[
            {"origin":"onboard","slot_conf":70000,"RECOG_SLOT_Nav_CityName":"Ulm",
             "RECOG_SLOT_Nav_StreetName":"Hauptstraße","RECOG_SLOT_Nav_Housenumber":"7",
             "RECOG_SLOT_Nav_CountryName":"Deutschland","RECOG_SLOT_Nav_ZIP":"89073",
             "RECOG_SLOT_Nav_DistrictName":"Mitte","RECOG_SLOT_Nav_StateProvinceName":"BW",
             "RECOG_SLOT_Nav_POIName":"","RECOG_SLOT_Nav_IntersectionName":7}]},
        {"intent":"INTENT_Phone_DialByContact","tconf":"12","entrylist":[{}]}
    )");
}

// One hint naming every slot of the catalogue, enumeration slots with their last member, in
// descending order of the names. (The usual answer's nine slots share buckets of the values'
// table, so that its order of iteration shows the order the values were inserted in.)
QByteArray everySlot()
{
    QList<QByteArray> members;
    // Walks the ids 8193 to 12287 and relies on slotById giving a slot with an empty name for an
    // id that is not in use. A slot added to the catalogue in this range enters the input by
    // itself, and the expected text of the "every slot" row then has to grow with it.
    for (int id = 2 * 4096 + 1; id < 3 * 4096; ++id) {
        const DialogSpec::Slot slot = DialogSpec::slotById(id);
        if (slot.name.empty())
            continue;
        // A text slot gets its own name behind a "v", so that a value stored under the wrong id
        // shows up in the comparison. An enumeration slot must have at least one value, since
        // back() on an empty list is undefined.
        const std::string value = slot.type.compare(0, 5, "ENUM_") == 0 ? slot.values.back() : "v" + slot.name;
        members << "\"" + QByteArray::fromStdString(slot.name) + "\":\"" + QByteArray::fromStdString(value) + "\"";
    }
    // Sorting by name separates the order in the input from the order of the ids, so the reader
    // cannot pass by relying on slots arriving in id order.
    std::sort(members.begin(), members.end(), std::greater<QByteArray>());
    return dialHint(members.join(',') + R"(,"origin":"onboard","slot_conf":1,"amountMoreEntrys":0)");
}


// A result as one line of text, for tables of cases: each intent of the order as its id,
// confidence, orthography and hints; a hint as its origin, confidence and values in the order of
// their slot ids. A null text is shown as ~, others quoted with anything beyond printable ASCII
// as \uXXXX.
QString shown(const QString& text)
{
    // Qt compares a null and an empty QString as equal, so a plain QCOMPARE would not notice one
    // turning into the other. Writing them as ~ and '' makes the difference part of the compared
    // text.
    if (text.isNull())
        return QStringLiteral("~");
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('\\'))
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    return out + QLatin1Char('\'');
}

// Walks the order list, not the map, so an id that occurs twice is printed twice with the same
// contents. With confidences 1 and 2 given for the id 4180, the output is "4180 2 ~ | 4180 2 ~".
QString describe(const RecognizerResult& result)
{
    QStringList intents;
    for (int id : result.order) {
        const RecognizerIntent intent = result.intents.value(id);
        QStringList hints;
        for (const RecognizerHint& hint : intent.hints) {
            QStringList values;
            QList<int> slotIds = hint.values.keys();
            // The keys come in no order that a test could rely on, so they are sorted to give one
            // fixed text per result.
            std::sort(slotIds.begin(), slotIds.end());
            for (int slot : slotIds)
                values << QString::number(slot) + '=' + shown(hint.values.value(slot));
            // The blank before the values is added only if there are any, so a hint without values
            // reads {~ 0} with no trailing space. Expected texts in the tables depend on this
            // exact spacing.
            hints << '{' + shown(hint.origin) + ' ' + QString::number(hint.confidence)
                    + (values.isEmpty() ? QString() : ' ' + values.join(' ')) + '}';
        }
        // The id printed is the one stored in the intent, not the key it was found under, so an
        // intent filed under the wrong id becomes visible.
        intents << QString::number(intent.id) + ' ' + QString::number(intent.confidence) + ' '
                + shown(intent.orthography) + (hints.isEmpty() ? QString() : ' ' + hints.join(' '));
    }
    // An empty result has a word of its own, which keeps it apart from a row whose expected text
    // was left blank by mistake.
    return intents.isEmpty() ? QStringLiteral("none") : intents.join(QStringLiteral(" | "));
}

// The fixed texts of the messages logged, in the order of this list, each with its count.
QString messageKinds(const QStringList& messages)
{
    // The search is case-sensitive, which keeps "Unknown intent:" and "Skipping unknown intent"
    // from matching the same message. A text added here must not occur in a message that another
    // entry already matches, or that message is counted twice.
    static const char* const kinds[] = {"Unexpected results", "Unknown intent:", "Skipping unknown intent",
                                        "Removing empty slot object.", "Unknown slot:", "Unknown enum:",
                                        "Skipping unknown hint"};
    QStringList found;
    int unmatched = messages.size();
    for (const char* kind : kinds) {
        const int count = int(std::count_if(messages.begin(), messages.end(),
                                            [kind](const QString& m) { return m.contains(QLatin1String(kind)); }));
        // Whatever no kind has claimed remains in this number and is reported as "other", so a new
        // or reworded message fails the comparison instead of going unnoticed.
        unmatched -= count;
        if (count)
            found << QString::fromLatin1(kind) + " x" + QString::number(count);
    }
    if (unmatched)
        found << "other x" + QString::number(unmatched);
    // Without messages this gives an empty text, so a row that expects "" demands that nothing
    // above debug level was logged.
    return found.join(QStringLiteral("; "));
}

// The outcome of one call to the parser, kept together because the tests judge the result and the
// log of the same run.
struct Run
{
    RecognizerResult result;
    QStringList messages; // level and text of each
};

Run parse(const QByteArray& json)
{
    // The capture has to exist before the parser runs, since the messages are read back from it
    // right afterwards. It is local, so it ends with this call.
    LogCapture log;
    Run run;
    run.result = RecognizerResultParser::parseRecognizerResults(json);
    // What the host's log is told; debug lines are for developers and left out.
    for (const LogCapture::Entry& entry : log.entries()) {
        // The level is put in front as its number in QtMsgType, where a warning is 1, so a message
        // reads "1 Unexpected results...". badAnswerSaysWhy checks this prefix.
        if (entry.type != QtDebugMsg)
            run.messages << QString::number(entry.type) + ' ' + entry.message;
    }
    return run;
}

} // namespace

// Qt Test runs the private slots one after the other and feeds a slot from the function of the
// same name with _data appended, calling it once per row. Renaming one half of such a pair cuts
// the test off from its table.
class TestRecognizerAnswerReader : public QObject
{
    Q_OBJECT

private slots:
    // Every shape of answer that the speech server may send, and the parts that only shrink the
    // result: what each gives, and which messages name what was left out. (The rows are those
    // that a second way of reading, through Qt's JSON document, once took; their results are
    // kept, but for text that is no JSON or no Unicode, now refused whole.)
    void answersOfEveryShape_data()
    {
        // The values streamed into a row must follow the order and types of these columns, and
        // QFETCH looks them up by these names.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("messages");

        // Answers and parts of every shape the speech server may send.
        QTest::newRow("usual answer") << usualAnswer()
            << QStringLiteral("4180 12 ~ {~ 0} | 4099 300 'nach ulm in die hauptstra\\u00dfe' {'onboard' 4464 8206='' 8207='Ulm' 8211='Deutschland' 8212='Mitte' 8213='7' 8220='BW' 8221='Hauptstra\\u00dfe' 8231=~ 8232='89073'} | 4180 12 ~ {~ 0}") << QStringLiteral("");
        // Text slots keep the text as sent, while enumeration slots hold a number written as text:
        // the last phone type comes out as 8194='4'. A member appended to an enumeration changes
        // the number expected here.
        QTest::newRow("every slot") << everySlot()
            << QStringLiteral("4180 650 ~ {'onboard' 1 8193='vRECOG_SLOT_Com_ContactID' 8194='4' 8195='vRECOG_SLOT_Main_EntryNumber' 8196='vRECOG_SLOT_Com_ContactName' 8197='vRECOG_SLOT_Main_EntryName' 8198='14' 8199='vRECOG_SLOT_Com_NumberString' 8200='vRECOG_SLOT_Ent_FrequencyString' 8201='vRECOG_SLOT_Ent_StationIndex' 8202='vRECOG_SLOT_Ent_ChannelIndex' 8203='vRECOG_SLOT_Ent_PresetNumber' 8204='6' 8206='vRECOG_SLOT_Nav_POIName' 8207='vRECOG_SLOT_Nav_CityName' 8208='vRECOG_SLOT_Ent_StationName' 8209='42' 8211='vRECOG_SLOT_Nav_CountryName' 8212='vRECOG_SLOT_Nav_DistrictName' 8213='vRECOG_SLOT_Nav_Housenumber' 8217='vRECOG_SLOT_Nav_POICategory' 8218='5' 8220='vRECOG_SLOT_Nav_StateProvinceName' 8221='vRECOG_SLOT_Nav_StreetName' 8222='2' 8226='vRECOG_SLOT_Apps_ActionID' 8227='vRECOG_SLOT_Apps_AppName' 8228='vRECOG_SLOT_Nav_MapScaleValue' 8229='5' 8230='3' 8231='vRECOG_SLOT_Nav_IntersectionName' 8232='vRECOG_SLOT_Nav_ZIP' 8233='2' 8235='vRECOG_SLOT_Main_EcoFileID' 8236='2' 8237='vRECOG_SLOT_Nav_GeoLongitude' 8238='vRECOG_SLOT_Nav_GeoLatitude' 8239='vRECOG_SLOT_Nav_POICategoryID' 8240='vRECOG_SLOT_Apps_CommandName' 8241='vRECOG_SLOT_Nav_MapControlBar' 8242='vRECOG_SLOT_Nav_MapContent' 8243='3' 8244='3' 8246='vRECOG_SLOT_Nav_TrafficInfo' 8248='vRECOG_SLOT_Splitscreen_MapOption' 8249='vRECOG_SLOT_Splitscreen_Content' 8250='vRECOG_SLOT_Nav_Route_Type' 8251='vRECOG_SLOT_Nav_Route_Criteria' 8252='3' 8253='vRECOG_SLOT_HMI_Menu' 8254='vRECOG_SLOT_Ent_ArtistName' 8255='vRECOG_SLOT_Ent_AlbumName' 8256='vRECOG_SLOT_Ent_TitleName' 8257='vRECOG_SLOT_Ent_GenreName' 8258='vRECOG_SLOT_Ent_ComposerName' 8259='vRECOG_SLOT_Com_Contact_FirstName' 8260='vRECOG_SLOT_Com_Contact_LastName' 8261='9' 8264='vRECOG_SLOT_Apps_NewsTitle' 8265='vRECOG_SLOT_Ent_PlaylistName' 8266='vRECOG_SLOT_Ent_TrackNumber' 8267='5' 8269='vRECOG_SLOT_Ent_TV_StationName' 8270='4' 8271='4' 8272='vRECOG_SLOT_Com_MessageBody' 8273='vRECOG_SLOT_Com_MessageSubject' 8274='5' 8275='vRECOG_SLOT_Ryx_GuxIndexEntryName' 8276='vRECOG_SLOT_Main_Date' 8277='3' 8279='4' 8280='vRECOG_SLOT_HMI_OutOfAction_Action' 8281='vRECOG_SLOT_Ryx_SpeedLimit' 8282='vRECOG_SLOT_Ryx_Temperature' 8283='vRECOG_SLOT_Ent_PICode' 8284='vRECOG_SLOT_Ent_ServiceID' 8285='vRECOG_SLOT_Ent_SubComponentID' 8286='vRECOG_SLOT_Main_Context_Confidence' 8287='1' 8288='vRECOG_SLOT_Ent_AlbumID' 8289='vRECOG_SLOT_Ent_ArtistID' 8290='vRECOG_SLOT_Ent_ComposerID' 8291='vRECOG_SLOT_Ent_GenreID' 8292='vRECOG_SLOT_Ent_TitleID' 8293='vRECOG_SLOT_Ent_PlaylistID' 8294='vRECOG_SLOT_Ent_TV_StationID' 8295='vRECOG_SLOT_Ent_FrequencyString_KOV' 8296='vRECOG_SLOT_Ent_ChannelIndex_KOV' 8297='6' 8298='vRECOG_SLOT_Ent_StationName_KOV' 8299='9' 8301='vRECOG_SLOT_Com_WordToInsert' 8310='vRECOG_SLOT_Com_Message_Wording_Alt' 8311='vRECOG_SLOT_Apps_NewsTitleID' 8312='vRECOG_SLOT_Main_RecordedFile_KOV' 8313='vRECOG_SLOT_Main_SearchString_KOV' 8314='vRECOG_SLOT_Nav_CityID' 8315='vRECOG_SLOT_Nav_CountryID' 8316='vRECOG_SLOT_Nav_DistrictID' 8317='vRECOG_SLOT_Nav_IntersectionID' 8318='vRECOG_SLOT_Nav_StateProvinceID' 8319='vRECOG_SLOT_Nav_StreetID' 8320='vRECOG_SLOT_Nav_Menu' 8321='vRECOG_SLOT_Ent_Menu' 8322='vRECOG_SLOT_Nav_LevelID' 8323='vRECOG_SLOT_Nav_LevelName' 8324='vRECOG_SLOT_Main_EntryID' 8325='vRECOG_SLOT_Ryx_GuxIndexEntryID' 8326='vRECOG_SLOT_Nav_ZIPCodeID' 8327='vRECOG_SLOT_Com_Menu' 8328='vRECOG_SLOT_Apps_Menu' 8329='vRECOG_SLOT_Nav_OneShot_Incomplete_KOV' 8331='4' 8332='vRECOG_SLOT_Ent_ChannelName' 8333='vRECOG_SLOT_Ent_FrequencyString_AM' 8334='vRECOG_SLOT_Ent_FrequencyString_FM' 8335='vRECOG_SLOT_Nav_LevelReading' 8337='vRECOG_SLOT_Nav_POISubCategory' 8338='4' 8339='vRECOG_SLOT_Nav_POICategoryReading' 8341='vRECOG_SLOT_Nav_CountryPhonetics' 8342='vRECOG_SLOT_Nav_CityPhonetics' 8343='vRECOG_SLOT_Nav_DistrictPhonetics' 8344='vRECOG_SLOT_Nav_StateProvincePhonetics' 8345='vRECOG_SLOT_Nav_StreetPhonetics' 8346='vRECOG_SLOT_Nav_IntersectionPhonectics' 8347='vRECOG_SLOT_Nav_HousenumberPhonetics' 8348='vRECOG_SLOT_Nav_ZIPPhonetics' 8349='vRECOG_SLOT_Ent_StationReading' 8350='vRECOG_SLOT_Main_OffboardServerStatus' 8351='vRECOG_SLOT_Nav_Distance' 8352='vRECOG_SLOT_Nav_Address_EntryNumber' 8353='vRECOG_SLOT_Com_Phone_EntryNumber' 8354='vRECOG_SLOT_Ent_FM_Substation' 8355='vRECOG_SLOT_Ent_MediaDeviceName' 8356='vRECOG_SLOT_Ent_MediaDeviceID' 8357='vRECOG_SLOT_Apps_DriverName' 8358='vRECOG_SLOT_Apps_JourneyType' 8359='vRECOG_SLOT_Apps_BusinessPartnerName' 8360='19' 8362='vRECOG_SLOT_Com_DictationWord' 8364='vRECOG_SLOT_Nav_FineSpec' 8366='vRECOG_SLOT_Com_Number_Prefix' 8367='vRECOG_SLOT_Com_Number_Suffix' 8368='2' 8369='2' 8370='vRECOG_SLOT_Com_Number_ChunkToSubstitute' 8371='vRECOG_SLOT_Com_Number_NewChunk' 8372='vRECOG_SLOT_Ent_Search_Phrase' 8377='2' 8378='22' 8379='vRECOG_SLOT_Nav_Search_Phrase' 8380='vRECOG_SLOT_Main_Data_Phonetized_KOV' 8381='vRECOG_SLOT_Nav_POIPhonetics' 8433='vRECOG_SLOT_Gen_Keyword' 8434='vRECOG_SLOT_Gen_Command' 8435='vRECOG_SLOT_Gen_Payload' 8436='vRECOG_SLOT_Gen_FileNames'}") << QStringLiteral("");
        // An empty list is a valid answer that gives no intents, so it must not warn. An answer
        // object without any member, in a later row, does.
        QTest::newRow("no intents") << answer("")
            << QStringLiteral("none") << QStringLiteral("");
        QTest::newRow("white space everywhere")
            << QByteArray(" \t\r\n{ \"r\" : [ { \"intent\" : \"INTENT_Phone_DialByContact\" , \"entrylist\" : "
                          "[ { \"origin\" : \"x\" } ] } ] }\r\n\t ")
            << QStringLiteral("4180 0 ~ {'x' 0}") << QStringLiteral("");
        // The member holding the list is found by being the single one, not by its name, so even a
        // name with an escaped zero character will do.
        QTest::newRow("any name for the list") << QByteArray(R"({"r\u00e9sultat\u0000":[]})")
            << QStringLiteral("none") << QStringLiteral("");
        // Both places in the order remain, but the map has room for one intent per id, so the
        // later confidence shows twice.
        QTest::newRow("intent twice") << answer(R"({"intent":"INTENT_Phone_DialByContact","tconf":"1"},)"
                                                R"({"intent":"INTENT_Phone_DialByContact","tconf":"2"})")
            << QStringLiteral("4180 2 ~ | 4180 2 ~") << QStringLiteral("");
        // The last of an id is the result's, whatever came between.
        QTest::newRow("intent again, another between") << answer(
            R"({"intent":"INTENT_Phone_DialByContact","tconf":"1","entrylist":[{"origin":"x"},{"origin":"v"}]},)"
            R"({"intent":"INTENT_Nav_SetDestination","tconf":"5","entrylist":[{"origin":"y"}]},)"
            R"({"intent":"INTENT_Phone_DialByContact","tconf":"2","entrylist":[{"origin":"z"}]},)"
            R"({"intent":"INTENT_Phone_DialByContact","tconf":"3","intent_ortho":"o","entrylist":[{"origin":"w"}]})")
            << QStringLiteral("4180 3 'o' {'w' 0} | 4099 5 ~ {'y' 0} | 4180 3 'o' {'w' 0} | 4180 3 'o' {'w' 0}")
            << QStringLiteral("");
        QTest::newRow("no entrylist") << dialIntent(R"("tconf":"7")")
            << QStringLiteral("4180 7 ~") << QStringLiteral("");
        // An empty list, a missing list and a value of another type all give an intent without
        // hints, and none of them logs anything.
        QTest::newRow("entrylist empty") << dialIntent(R"("entrylist":[])")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        QTest::newRow("entrylist not a list") << dialIntent(R"("entrylist":"x")")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        // A lone empty hint is kept, as {~ 0}. Next to another hint it is removed with a message;
        // see the row "empty hint among two".
        QTest::newRow("single empty hint") << dialIntent(R"("entrylist":[{}])")
            << QStringLiteral("4180 0 ~ {~ 0}") << QStringLiteral("");
        // The confidence of an intent arrives as a text, and blanks around it and a plus sign are
        // accepted.
        QTest::newRow("tconf forms") << dialIntent(R"("tconf":" +7 ")")
            << QStringLiteral("4180 7 ~") << QStringLiteral("");
        QTest::newRow("tconf negative") << dialIntent(R"("tconf":"-5")")
            << QStringLiteral("4180 -5 ~") << QStringLiteral("");
        QTest::newRow("tconf not decimal") << dialIntent(R"("tconf":"0x10")")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        // The number does not fit into an int, whose largest value is 2147483647, and so counts as
        // 0. It is neither clamped nor cut to its low bits, unlike slot_conf below.
        QTest::newRow("tconf out of range") << dialIntent(R"("tconf":"99999999999")")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        // A real JSON number is not accepted for tconf: 650 without quotes gives 0. For slot_conf
        // it is the other way round, where the text "5" gives 0.
        QTest::newRow("tconf number") << dialIntent(R"("tconf":650)")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        QTest::newRow("tconf null") << dialIntent(R"("tconf":null)")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        // (No quote escaped in a raw literal: moc would lose its way.)
        QTest::newRow("ortho escapes")
            << dialIntent("\"intent_ortho\":\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u00e4\\u0000\\ud83d\\ude00\"")
            << QStringLiteral("4180 0 'a\"b\\u005cc/d\\u0008\\u000c\\u000a\\u000d\\u0009\\u00e4\\u0000\\ud83d\\ude00'") << QStringLiteral("");
        // The four-byte character becomes two UTF-16 units in the QString, hence the two escapes
        // in the expected text.
        QTest::newRow("ortho UTF-8") << dialIntent("\"intent_ortho\":\"ruf \xc3\xa4nne \xf0\x9f\x98\x80 an\"")
            << QStringLiteral("4180 0 'ruf \\u00e4nne \\ud83d\\ude00 an'") << QStringLiteral("");
        // U+FFFF and U+FDD0 are noncharacters but validly encoded, so they must pass through
        // unchanged and not be refused like broken UTF-8.
        QTest::newRow("ortho noncharacters") << dialIntent("\"intent_ortho\":\"\xef\xbf\xbf\xef\xb7\x90\"")
            << QStringLiteral("4180 0 '\\uffff\\ufdd0'") << QStringLiteral("");
        QTest::newRow("ortho inner byte order mark") << dialIntent("\"intent_ortho\":\"a\xef\xbb\xbf\\ufeff\"")
            << QStringLiteral("4180 0 'a\\ufeff\\ufeff'") << QStringLiteral("");
        // An empty text stays empty but not null, while the next row's value of the wrong type
        // gives null.
        QTest::newRow("ortho empty") << dialIntent(R"("intent_ortho":"")")
            << QStringLiteral("4180 0 ''") << QStringLiteral("");
        QTest::newRow("ortho not a text") << dialIntent(R"("intent_ortho":true)")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        // Members without a meaning are skipped whatever their shape. The lone surrogate escape
        // inside the skipped value does no harm here, whereas in a text that is read, such as
        // intent_ortho, it makes the whole answer invalid.
        QTest::newRow("other members of an intent")
            << dialIntent(R"("x":{"a":[1,{"b":null,"b":[]}],"\u00e4":"\udc00"},"y":[[[]]],"z":false)")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        QTest::newRow("escaped intent member names")
            << answer(R"({"int\u0065nt":"INTENT_Phone_DialByContact","tc\u006fnf":"3"})")
            << QStringLiteral("4180 3 ~") << QStringLiteral("");
        QTest::newRow("escaped intent name") << answer(R"({"intent":"INTENT_Phone_DialBy\u0043ontact"})")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        // The confidence of a hint keeps the low 16 bits of an integer: -1 gives 65535 and 70000
        // gives 70000 - 65536 = 4464. Large values show the rounding of a double first:
        // 123456789012345678 becomes 123456789012345680, whose low bits are 62288 and not 62286.
        // Likewise 9223372036854775807 rounds to 2^63, whose low bits are 0.
        QTest::newRow("slot_conf forms")
            << answer(R"({"intent":"INTENT_Phone_DialByContact","entrylist":[{"slot_conf":0},{"slot_conf":-0},)"
                      R"({"slot_conf":-1},{"slot_conf":70000},{"slot_conf":123456789012345678},)"
                      R"({"slot_conf":-123456789012345678},{"slot_conf":"5"},{"slot_conf":true},)"
                      R"({"slot_conf":9223372036854775807},{"slot_conf":-9223372036854775808}]})")
            << QStringLiteral("4180 0 ~ {~ 0} {~ 0} {~ 65535} {~ 4464} {~ 62288} {~ 3248} {~ 0} {~ 0} {~ 0} {~ 0}") << QStringLiteral("");
        QTest::newRow("origin forms")
            << answer(R"({"intent":"INTENT_Phone_DialByContact","entrylist":[{"origin":""},{"origin":5},)"
                      R"({"origin":null},{"origin":"onboard"},{"origin":"onboard"},{"origin":"off"}]})")
            << QStringLiteral("4180 0 ~ {'' 0} {~ 0} {~ 0} {'onboard' 0} {'onboard' 0} {'off' 0}") << QStringLiteral("");
        // The member is known, so it raises no "Unknown slot", but its value is not part of the
        // result and may have any type.
        QTest::newRow("amountMoreEntrys forms") << dialHint(R"("amountMoreEntrys":"x","slot_conf":3)")
            << QStringLiteral("4180 650 ~ {~ 3}") << QStringLiteral("");
        // A text slot with a value of the wrong type stays in the hint with a null text, so a
        // reader of the values still sees that the slot was named.
        QTest::newRow("text slot not a text")
            << dialHint(R"("RECOG_SLOT_Com_ContactName":7,"RECOG_SLOT_Nav_CityName":null,"RECOG_SLOT_Nav_ZIP":false)")
            << QStringLiteral("4180 650 ~ {~ 0 8196=~ 8207=~ 8232=~}") << QStringLiteral("");
        QTest::newRow("escaped slot name and member")
            << dialHint(R"("RECOG_SLOT_Com_Cont\u0061ctName":"a","RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_Wo\u0072k")")
            << QStringLiteral("4180 650 ~ {~ 0 8194='1' 8196='a'}") << QStringLiteral("");
        // Three levels around the value plus 29 arrays make exactly the 32 levels allowed. The row
        // "too deep" adds one more and loses the whole answer.
        QTest::newRow("nested as deep as allowed") << dialIntent("\"x\":" + nestedArrays(29))
            << QStringLiteral("4180 0 ~") << QStringLiteral("");

        // Parts left out with a message naming them, values that count as empty, names given
        // twice (the later one counts); and text that is no JSON or no answer, refused whole.
        QTest::newRow("too deep") << dialIntent("\"x\":" + nestedArrays(30))
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        // An intent that cannot be identified gives two messages, one for the name and one quoting
        // the part skipped. The next three rows expect the same for a missing name, a name that is
        // no text and an element that is no object.
        QTest::newRow("unknown intent") << answer(R"({"intent":"INTENT_Nope"})")
            << QStringLiteral("none") << QStringLiteral("Unknown intent: x1; Skipping unknown intent x1");
        QTest::newRow("intent without name") << answer(R"({"tconf":"1"})")
            << QStringLiteral("none") << QStringLiteral("Unknown intent: x1; Skipping unknown intent x1");
        QTest::newRow("intent name not a text") << answer(R"({"intent":4180})")
            << QStringLiteral("none") << QStringLiteral("Unknown intent: x1; Skipping unknown intent x1");
        QTest::newRow("element not an object") << answer("7")
            << QStringLiteral("none") << QStringLiteral("Unknown intent: x1; Skipping unknown intent x1");
        // An unknown slot costs only itself: the origin next to it is still read. An unknown
        // enumeration value, in the next row, costs the whole hint.
        QTest::newRow("unknown slot") << dialHint(R"("RECOG_SLOT_Nope":"x","origin":"y")")
            << QStringLiteral("4180 650 ~ {'y' 0}") << QStringLiteral("Unknown slot: x1");
        QTest::newRow("unknown enum") << dialHint(R"("RECOG_SLOT_Com_Phonetype":"SpeechRadioBandID_FM")")
            << QStringLiteral("4180 650 ~") << QStringLiteral("Unknown enum: x1; Skipping unknown hint x1");
        QTest::newRow("unknown member where the next hint has a known one")
            << dialIntent(R"("tconf":"650","entrylist":[{"orgiin":"a","origin":"b"},{"slot_conf":1,"origin":"c"}])")
            << QStringLiteral("4180 650 ~ {'b' 0} {'c' 1}") << QStringLiteral("Unknown slot: x1");
        // The result holds enumeration values as numbers, but a number in the answer is not taken
        // for one; the member's name is required.
        QTest::newRow("enum not a text") << dialHint(R"("RECOG_SLOT_Com_Phonetype":3)")
            << QStringLiteral("4180 650 ~") << QStringLiteral("Unknown enum: x1; Skipping unknown hint x1");
        // A list is kept as its JSON text, indented by four blanks per level and ending in a line
        // break. An object in the same place, in the next row, gives a null text instead.
        QTest::newRow("array slot value") << dialHint(R"("RECOG_SLOT_Nav_CityName":["Ulm",1.5,{"a":[]}])")
            << QStringLiteral("4180 650 ~ {~ 0 8207='[\\u000a    \"Ulm\",\\u000a    1.5,\\u000a    {\\u000a        \"a\": [\\u000a        ]\\u000a    }\\u000a]\\u000a'}") << QStringLiteral("");
        QTest::newRow("object slot value") << dialHint(R"("RECOG_SLOT_Nav_CityName":{"a":1})")
            << QStringLiteral("4180 650 ~ {~ 0 8207=~}") << QStringLiteral("");
        QTest::newRow("list for ignored member") << dialHint(R"("amountMoreEntrys":[1])")
            << QStringLiteral("4180 650 ~ {~ 0}") << QStringLiteral("");
        // Once there is more than one hint, an empty one is dropped, and the message says so.
        QTest::newRow("empty hint among two") << dialIntent(R"("entrylist":[{},{"origin":"x"}])")
            << QStringLiteral("4180 0 ~ {'x' 0}") << QStringLiteral("Removing empty slot object. x1");
        // A lone element that is no object reads like a lone empty hint, so it is kept as {~ 0}
        // without a message.
        QTest::newRow("hint not an object") << dialIntent(R"("entrylist":[7])")
            << QStringLiteral("4180 0 ~ {~ 0}") << QStringLiteral("");
        QTest::newRow("entrylist an object") << dialIntent(R"("entrylist":{"origin":"x"})")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        QTest::newRow("tconf an object") << dialIntent(R"("tconf":{})")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        // The later origin replaces the first, and the confidence read between the two is not
        // disturbed.
        QTest::newRow("hint member twice") << dialHint(R"("origin":"a","slot_conf":1,"origin":"b")")
            << QStringLiteral("4180 650 ~ {'b' 1}") << QStringLiteral("");
        // The first value alone would cost the hint. As the later one replaces it, there must be
        // no message about it either, so a value may be judged only once the hint has been read to
        // its end.
        QTest::newRow("slot twice, first unknown member")
            << dialHint(R"("RECOG_SLOT_Com_Phonetype":"x","RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_Home")")
            << QStringLiteral("4180 650 ~ {~ 0 8194='2'}") << QStringLiteral("");
        QTest::newRow("intent member twice")
            << answer(R"({"intent":"INTENT_Nope","intent":"INTENT_Phone_DialByContact"})")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        // (The earlier value a scalar: Qt 5.15 leaks an earlier list or object of the same name.)
        QTest::newRow("list name twice")
            << QByteArray(R"({"a":"x","a":[{"intent":"INTENT_Phone_DialByContact"}]})")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        // With two members it is not clear which one is the list, so the answer is refused even
        // though both are valid lists.
        QTest::newRow("two members") << QByteArray(R"({"a":[],"b":[]})")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("no members") << QByteArray("{}")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        // The shape of a single member is right, so there is no warning, merely nothing to read in
        // it. A wrong outermost value, as in the next row, does warn.
        QTest::newRow("list not a list") << QByteArray(R"({"a":"text"})")
            << QStringLiteral("none") << QStringLiteral("");
        QTest::newRow("top-level list") << QByteArray("[]")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("empty text") << QByteArray()
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("intent member beyond ASCII") << dialIntent("\"\xc3\xa4\":1")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        // The value counts, not its spelling: 12.5 is no integer and gives 0, while 5000.0 and 1e2
        // in the next rows are read as 5000 and 100.
        QTest::newRow("fraction") << dialHint(R"("slot_conf":12.5)")
            << QStringLiteral("4180 650 ~ {~ 0}") << QStringLiteral("");
        QTest::newRow("integral fraction") << dialHint(R"("slot_conf":5000.0)")
            << QStringLiteral("4180 650 ~ {~ 5000}") << QStringLiteral("");
        QTest::newRow("exponent") << dialHint(R"("slot_conf":1e2)")
            << QStringLiteral("4180 650 ~ {~ 100}") << QStringLiteral("");
        QTest::newRow("underflow") << dialHint(R"("amountMoreEntrys":1e-400)")
            << QStringLiteral("4180 650 ~ {~ 0}") << QStringLiteral("");
        // A value too large for a double makes the whole text invalid, even in a member whose
        // value is otherwise ignored. One too small, in the row before, counts as zero and is
        // accepted.
        QTest::newRow("overflow") << dialHint(R"("amountMoreEntrys":1e400)")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold. It is still
        // valid JSON, so the hint stays and its confidence is 0.
        QTest::newRow("beyond 63 bits") << dialHint(R"("slot_conf":9223372036854775808)")
            << QStringLiteral("4180 650 ~ {~ 0}") << QStringLiteral("");
        QTest::newRow("beyond 64 bits") << dialHint(R"("slot_conf":-99999999999999999999)")
            << QStringLiteral("4180 650 ~ {~ 0}") << QStringLiteral("");
        // JSON demands a digit after the decimal point, so the whole answer is refused.
        QTest::newRow("number Qt alone reads") << dialHint(R"("slot_conf":1.)")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        // The byte C3 opens a two-byte character, but the closing quote follows it. The next two
        // rows hold a zero character in two bytes and a surrogate encoded as three bytes, both
        // forbidden in UTF-8.
        QTest::newRow("invalid UTF-8") << dialIntent("\"intent_ortho\":\"\xc3\"")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("overlong UTF-8") << dialIntent("\"intent_ortho\":\"\xc0\x80\"")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("encoded surrogate") << dialIntent("\"intent_ortho\":\"\xed\xa0\x80\"")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        // The encoding is checked in names too, including those of members that would be skipped.
        QTest::newRow("invalid UTF-8 in a name") << dialIntent("\"x\xff\":1")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("lone low surrogate") << dialIntent(R"("intent_ortho":"a\udc00b")")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("lone high surrogate") << dialIntent(R"("intent_ortho":"a\ud800b")")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("lone surrogate origin") << dialHint(R"("origin":"\udfff")")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        // Inside a text a byte order mark is an ordinary character and is kept, so this origin is
        // not equal to "onboard". At the very start of the document, in a later row, it is
        // skipped.
        QTest::newRow("leading byte order mark") << dialHint("\"origin\":\"\xef\xbb\xbfonboard\"")
            << QStringLiteral("4180 650 ~ {'\\ufeffonboard' 0}") << QStringLiteral("");
        QTest::newRow("leading escaped byte order mark") << dialHint(R"("origin":"\ufeffonboard")")
            << QStringLiteral("4180 650 ~ {'\\ufeffonboard' 0}") << QStringLiteral("");
        // The mark is neither a blank nor a digit, so the number after it cannot be converted and
        // the confidence is 0.
        QTest::newRow("tconf after byte order mark") << dialIntent(R"("tconf":"\ufeff12")")
            << QStringLiteral("4180 0 ~") << QStringLiteral("");
        // JSON allows control characters in a text only in escaped form, so a raw tab is enough to
        // refuse the answer.
        QTest::newRow("control character in a text") << dialIntent("\"intent_ortho\":\"a\tb\x01\"")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("unknown escape") << dialIntent(R"("intent_ortho":"\x")")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("document byte order mark") << "\xef\xbb\xbf" + usualAnswer()
            << QStringLiteral("4180 12 ~ {~ 0} | 4099 300 'nach ulm in die hauptstra\\u00dfe' {'onboard' 4464 8206='' 8207='Ulm' 8211='Deutschland' 8212='Mitte' 8213='7' 8220='BW' 8221='Hauptstra\\u00dfe' 8231=~ 8232='89073'} | 4180 12 ~ {~ 0}") << QStringLiteral("");
        QTest::newRow("zero byte after the document") << usualAnswer() + QByteArray(1, '\0')
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        // The length is given because the constructor would otherwise stop at the zero byte and
        // test a shorter text. The nine bytes count that zero.
        QTest::newRow("zero byte inside") << QByteArray("{\"a\":[\0]}", 9)
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("garbage after the document") << usualAnswer() + "x"
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        // The cut lies within the first intent. What had been read up to there must not show up in
        // the result.
        QTest::newRow("truncated") << usualAnswer().left(200)
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        // The text ends right after a byte that announces a four-byte character, so the reader
        // must notice the end and not look for the bytes to follow.
        QTest::newRow("truncated in a character") << QByteArray("{\"a\":\"\xf0")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("truncated after a character's first byte") << QByteArray("\"\xe0")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("comment") << QByteArray("{\"a\":[]}/**/")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
        QTest::newRow("trailing comma") << answer(R"({"intent":"INTENT_Phone_DialByContact",})")
            << QStringLiteral("none") << QStringLiteral("Unexpected results x1");
    }
    void answersOfEveryShape()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QFETCH(QString, messages);

        // One run supplies both the result and the log, so the two comparisons below speak about
        // the same call.
        const Run run = parse(json);
        QCOMPARE(describe(run.result), expected);
        QCOMPARE(messageKinds(run.messages), messages);
    }

    // Text that is no JSON, or not an answer's shape, gives an empty result and one warning that
    // says what is wrong and where.
    void badAnswerSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("json");
        // A part of the message that must appear, not its full wording, so some rows give only the
        // reason or only the position.
        QTest::addColumn<QString>("why");

        QTest::newRow("empty") << QByteArray() << "The document is empty. (at byte 0)";
        // The position is a byte offset counted from zero, here the one just after the opening
        // bracket. In the next row, 8 is the offset just after the comma that announces a second
        // member.
        QTest::newRow("top-level list") << QByteArray("[]") << "the answer is not an object (at byte 1)";
        QTest::newRow("two members") << QByteArray(R"({"a":[],"b":[]})")
                                     << "the answer has more than one member (at byte 8)";
        QTest::newRow("no members") << QByteArray("{}") << "the answer has no member (at byte 2)";
        QTest::newRow("too deep") << dialIntent("\"x\":" + nestedArrays(30)) << "nested deeper than 32 levels";
        QTest::newRow("lone surrogate") << dialIntent(R"("intent_ortho":"a\udc00b")")
                                        << "a text holds a lone surrogate escape";
        QTest::newRow("invalid UTF-8") << dialIntent("\"intent_ortho\":\"\xc3\"") << "Invalid encoding in string.";
        // The error is found where the text stops, so its position equals the length of the cut
        // text.
        QTest::newRow("truncated") << usualAnswer().left(200) << "(at byte 200)";
        // The answer takes the bytes 0 to 7 and the blank is byte 8, so the offset reported is
        // that of the x.
        QTest::newRow("garbage after") << QByteArray("{\"a\":[]} x") << "text after the answer (at byte 9)";
        // The list is sent in 13200 * 4 + 3 = 52803 bytes, below the limit named in the message.
        // Written out with line breaks and indentation, as the row "array slot value" shows it, an
        // element takes 9 characters, which makes 118800. The limit thus guards the text that is
        // built, not the input.
        QTest::newRow("array text too long")
            << dialHint("\"RECOG_SLOT_Nav_CityName\":[" + QByteArray("\"x\",").repeated(13200) + "1]")
            << "more than 65536";
    }
    void badAnswerSaysWhy()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, why);

        const Run run = parse(json);
        // Both containers are checked because an id left behind in the order without its intent
        // would also be a wrong result.
        QVERIFY(run.result.order.isEmpty());
        QVERIFY(run.result.intents.isEmpty());
        // This has to come before the lines that use at(0): on failure QCOMPARE leaves the
        // function, so the message is known to exist below.
        QCOMPARE(run.messages.size(), 1);
        QVERIFY2(run.messages.at(0).startsWith(QString::number(QtWarningMsg) + ' '), qPrintable(run.messages.at(0)));
        QVERIFY2(run.messages.at(0).contains(QLatin1String("Unexpected results")), qPrintable(run.messages.at(0)));
        QVERIFY2(run.messages.at(0).contains(why), qPrintable(run.messages.at(0)));
    }

    // An answer of thousands of unknown elements is read whole, but names only the first ones in
    // the log, and counts the rest in one line: outside input cannot flood the system log.
    void floodOfUnknownPartsLogsLittle()
    {
        // The known intent at the front proves that the unknown elements after it neither end the
        // reading nor spoil what was read.
        QByteArray intents = R"({"intent":"INTENT_Phone_DialByContact","tconf":"1"})";
        // A round adds two unknown elements, a number and an unknown name, with two messages each.
        // That makes 5000 * 2 * 2 = 20000 messages.
        for (int i = 0; i < 5000; ++i)
            intents += R"(,7,{"intent":"INTENT_Nope"})";
        const Run run = parse(answer(intents));
        QCOMPARE(describe(run.result), QStringLiteral("4180 1 ~"));
        // Of the 20000 messages 100 are written out, and the one line about the remaining 19900
        // makes 101.
        QVERIFY2(run.messages.size() <= 101, qPrintable(QString::number(run.messages.size())));
        QVERIFY2(run.messages.last().contains(QLatin1String("19900 more messages")), qPrintable(run.messages.last()));
    }

    // A part left out is quoted in its message as the answer spells it, in the form of Qt's debug
    // stream (an element that is no object reads as an empty object).
    void partsLeftOutAreQuoted()
    {
        const Run run = parse(answer(R"({"intent":"INTENT_Phone_DialByContact","entrylist":[)"
                                     R"({"RECOG_SLOT_Com_Phonetype":"x"},{"origin":"y"}]}, {"intent":"INTENT_Nope"}, 7)"));
        QCOMPARE(describe(run.result), QStringLiteral("4180 0 ~ {'y' 0}"));
        // The messages are joined and searched as one text, so the checks below do not depend on
        // their order.
        const QString log = run.messages.join('\n');
        QVERIFY2(log.contains(QLatin1String(R"(Skipping unknown hint QJsonObject({"RECOG_SLOT_Com_Phonetype":"x"}))")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String(R"(Skipping unknown intent QJsonObject({"intent":"INTENT_Nope"}))")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("Unknown enum: x")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("Unknown intent: \"INTENT_Nope\"")), qPrintable(log));
        // This is the trace of the element 7, which has no members to quote.
        QVERIFY2(log.contains(QLatin1String("Skipping unknown intent QJsonObject()")), qPrintable(log));
    }

    // What a usual answer gives, checked field by field.
    void usualAnswerRead()
    {
        const Run run = parse(usualAnswer());
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join('\n')));
        const RecognizerResult& result = run.result;
        // The order has an entry per intent of the answer, including the repeated id, while the
        // map below holds two.
        QCOMPARE(result.order, (QList<int>{4180, 4099, 4180}));
        QCOMPARE(result.intents.size(), 2);
        // value() returns a copy, and binding it to a const reference keeps that copy alive until
        // the end of the function.
        const RecognizerIntent& dial = result.intents.value(4180);
        QCOMPARE(dial.confidence, 12); // the last one under that id
        QCOMPARE(dial.hints.size(), 1);
        // The one hint is the empty object of the third intent. If the first intent's hints were
        // still there, the count would be 3 or more.
        QVERIFY(dial.hints.at(0).origin.isNull());
        QVERIFY(dial.hints.at(0).values.isEmpty());

        const RecognizerIntent& destination = result.intents.value(4099);
        QCOMPARE(destination.confidence, 300);
        QCOMPARE(destination.orthography, QString::fromUtf8("nach ulm in die hauptstraße"));
        QCOMPARE(destination.hints.size(), 1);
        const RecognizerHint& hint = destination.hints.at(0);
        QCOMPARE(hint.origin, QStringLiteral("onboard"));
        QCOMPARE(hint.confidence, quint16(70000 & 0xffff));
        // Counts the slots alone; origin and slot_conf stand beside them in the hint and have
        // fields of their own.
        QCOMPARE(hint.values.size(), 9);
        QCOMPARE(hint.values.value(8221), QString::fromUtf8("Hauptstraße")); // RECOG_SLOT_Nav_StreetName
        QVERIFY(hint.values.value(8231).isNull()); // RECOG_SLOT_Nav_IntersectionName, a number
        QVERIFY(!hint.values.value(8206).isNull()); // RECOG_SLOT_Nav_POIName, an empty text
    }

    // An intent that a later one of the same id replaces in the result keeps only its place in
    // the order while the rest of the answer is read: its readings are freed at once, not held
    // (with a hash each) until the answer's end.
    void replacedIntentKeepsNothing()
    {
        // read() fills this list, in which a repeated id still has one element per occurrence. The
        // finished result could not show whether the replaced intent was emptied, since its map
        // holds just the last one.
        std::vector<RecognizerIntent> intents;
        QString why;
        QVERIFY2(AnswerReading::read(AnswerReading::Mode::Answer, usualAnswer(), AnswerReading::SlotTextBudget(), intents,
                                     nullptr, why),
                 qPrintable(why));
        // The emptied element must remain in the list, as its id still marks the first place in
        // the order.
        QCOMPARE(intents.size(), size_t(3));
        QCOMPARE(intents[0].id, 4180);
        // The answer gives this intent three hints and an orthography, so finding neither shows
        // that they were dropped and not simply absent.
        QVERIFY(intents[0].hints.isEmpty());
        QVERIFY(intents[0].orthography.isNull());
        // The intent between the two of the same id must keep its readings; only a later intent
        // with an equal id may clear an earlier one.
        QCOMPARE(intents[1].hints.size(), 1);
        QCOMPARE(intents[1].hints.at(0).values.size(), 9);
        QCOMPARE(intents[2].id, 4180);
        QCOMPARE(intents[2].confidence, 12);
        QCOMPARE(intents[2].hints.size(), 1);
    }
};

// Provides a main() with a QCoreApplication, so the test runs without a display. The moc output is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRecognizerAnswerReader)
#include "tst_recognizeranswerreader.moc"
