#include "speech/dialogspec.h"
#include "speech/nuance/nlu/private/recognizeranswerreader_p.h"
#include "speech/nuance/nlu/recognizerresultparser.h"

#include "logcapture.h"
#include "recognizerresultdifference.h"

#include <QtTest>

#include <functional>

namespace {

// The answer document around a list of intent objects.
QByteArray answer(const QByteArray& intents)
{
    return "{\"result\":[" + intents + "]}";
}

// One intent "call anna" with the given members in its one hint object.
QByteArray dialHint(const QByteArray& members)
{
    return answer(R"({"intent":"INTENT_Phone_DialByContact","tconf":"650","entrylist":[{)" + members + "}]}");
}

// One intent "call anna" with the given members besides its name.
QByteArray dialIntent(const QByteArray& members)
{
    return answer(R"({"intent":"INTENT_Phone_DialByContact",)" + members + "}");
}

// Arrays nested `depth` levels deep. (Kept out of the test class: moc trips over a closing
// bracket in a character literal.)
QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Several intents of several hints, names in varying order, repeated and changing values: what
// the speech server sends.
QByteArray usualAnswer()
{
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
    for (int id = 2 * 4096 + 1; id < 3 * 4096; ++id) {
        const DialogSpec::Slot slot = DialogSpec::slotById(id);
        if (slot.name.empty())
            continue;
        const std::string value = slot.type.compare(0, 5, "ENUM_") == 0 ? slot.values.back() : "v" + slot.name;
        members << "\"" + QByteArray::fromStdString(slot.name) + "\":\"" + QByteArray::fromStdString(value) + "\"";
    }
    std::sort(members.begin(), members.end(), std::greater<QByteArray>());
    return dialHint(members.join(',') + R"(,"origin":"onboard","slot_conf":1,"amountMoreEntrys":0)");
}

struct Run
{
    RecognizerResult result;
    QStringList messages; // level and text of each
};

Run parse(const QByteArray& json)
{
    LogCapture log;
    Run run;
    run.result = RecognizerResultParser::parseRecognizerResults(json);
    for (const LogCapture::Entry& entry : log.entries())
        run.messages << QString::number(entry.type) + ' ' + entry.message;
    return run;
}

} // namespace

class TestRecognizerAnswerReader : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { RecognizerAnswerReader::setEnabled(true); }

    // The reader either gives exactly what walking Qt's document gives, messages included (none),
    // or leaves the answer to the walk. `read` says which: usual answers must not miss the
    // quick way, and each row of doubt must be declined.
    void sameAsDocumentWalk_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");

        // Read.
        QTest::newRow("usual answer") << usualAnswer() << true;
        QTest::newRow("every slot") << everySlot() << true;
        QTest::newRow("no intents") << answer("") << true;
        QTest::newRow("white space everywhere")
            << QByteArray(" \t\r\n{ \"r\" : [ { \"intent\" : \"INTENT_Phone_DialByContact\" , \"entrylist\" : "
                          "[ { \"origin\" : \"x\" } ] } ] }\r\n\t ")
            << true;
        QTest::newRow("any name for the list") << QByteArray(R"({"r\u00e9sultat\u0000":[]})") << true;
        QTest::newRow("intent twice") << answer(R"({"intent":"INTENT_Phone_DialByContact","tconf":"1"},)"
                                                R"({"intent":"INTENT_Phone_DialByContact","tconf":"2"})")
                                      << true;
        QTest::newRow("no entrylist") << dialIntent(R"("tconf":"7")") << true;
        QTest::newRow("entrylist empty") << dialIntent(R"("entrylist":[])") << true;
        QTest::newRow("entrylist not a list") << dialIntent(R"("entrylist":"x")") << true;
        QTest::newRow("single empty hint") << dialIntent(R"("entrylist":[{}])") << true;
        QTest::newRow("tconf forms") << dialIntent(R"("tconf":" +7 ")") << true;
        QTest::newRow("tconf negative") << dialIntent(R"("tconf":"-5")") << true;
        QTest::newRow("tconf not decimal") << dialIntent(R"("tconf":"0x10")") << true;
        QTest::newRow("tconf out of range") << dialIntent(R"("tconf":"99999999999")") << true;
        QTest::newRow("tconf number") << dialIntent(R"("tconf":650)") << true;
        QTest::newRow("tconf null") << dialIntent(R"("tconf":null)") << true;
        // (No quote escaped in a raw literal: moc would lose its way.)
        QTest::newRow("ortho escapes")
            << dialIntent("\"intent_ortho\":\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u00e4\\u0000\\ud83d\\ude00\"") << true;
        QTest::newRow("ortho UTF-8") << dialIntent("\"intent_ortho\":\"ruf \xc3\xa4nne \xf0\x9f\x98\x80 an\"") << true;
        QTest::newRow("ortho noncharacters") << dialIntent("\"intent_ortho\":\"\xef\xbf\xbf\xef\xb7\x90\"") << true;
        QTest::newRow("ortho inner byte order mark") << dialIntent("\"intent_ortho\":\"a\xef\xbb\xbf\\ufeff\"") << true;
        QTest::newRow("ortho empty") << dialIntent(R"("intent_ortho":"")") << true;
        QTest::newRow("ortho not a text") << dialIntent(R"("intent_ortho":true)") << true;
        QTest::newRow("other members of an intent")
            << dialIntent(R"("x":{"a":[1,{"b":null,"b":[]}],"\u00e4":"\udc00"},"y":[[[]]],"z":false)") << true;
        QTest::newRow("escaped intent member names")
            << answer(R"({"int\u0065nt":"INTENT_Phone_DialByContact","tc\u006fnf":"3"})") << true;
        QTest::newRow("escaped intent name") << answer(R"({"intent":"INTENT_Phone_DialBy\u0043ontact"})") << true;
        QTest::newRow("slot_conf forms")
            << answer(R"({"intent":"INTENT_Phone_DialByContact","entrylist":[{"slot_conf":0},{"slot_conf":-0},)"
                      R"({"slot_conf":-1},{"slot_conf":70000},{"slot_conf":123456789012345678},)"
                      R"({"slot_conf":-123456789012345678},{"slot_conf":"5"},{"slot_conf":true},)"
                      R"({"slot_conf":9223372036854775807},{"slot_conf":-9223372036854775808}]})")
            << true;
        QTest::newRow("origin forms")
            << answer(R"({"intent":"INTENT_Phone_DialByContact","entrylist":[{"origin":""},{"origin":5},)"
                      R"({"origin":null},{"origin":"onboard"},{"origin":"onboard"},{"origin":"off"}]})")
            << true;
        QTest::newRow("amountMoreEntrys forms") << dialHint(R"("amountMoreEntrys":"x","slot_conf":3)") << true;
        QTest::newRow("text slot not a text")
            << dialHint(R"("RECOG_SLOT_Com_ContactName":7,"RECOG_SLOT_Nav_CityName":null,"RECOG_SLOT_Nav_ZIP":false)")
            << true;
        QTest::newRow("escaped slot name and member")
            << dialHint(R"("RECOG_SLOT_Com_Cont\u0061ctName":"a","RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_Wo\u0072k")")
            << true;
        QTest::newRow("nested as deep as allowed") << dialIntent("\"x\":" + nestedArrays(29)) << true;

        // Declined, for the walk to log or to decide.
        QTest::newRow("too deep") << dialIntent("\"x\":" + nestedArrays(30)) << false;
        QTest::newRow("unknown intent") << answer(R"({"intent":"INTENT_Nope"})") << false;
        QTest::newRow("intent without name") << answer(R"({"tconf":"1"})") << false;
        QTest::newRow("intent name not a text") << answer(R"({"intent":4180})") << false;
        QTest::newRow("element not an object") << answer("7") << false;
        QTest::newRow("unknown slot") << dialHint(R"("RECOG_SLOT_Nope":"x","origin":"y")") << false;
        QTest::newRow("unknown enum") << dialHint(R"("RECOG_SLOT_Com_Phonetype":"SpeechRadioBandID_FM")") << false;
        QTest::newRow("enum not a text") << dialHint(R"("RECOG_SLOT_Com_Phonetype":3)") << false;
        QTest::newRow("array slot value") << dialHint(R"("RECOG_SLOT_Nav_CityName":["Ulm",1.5,{"a":[]}])") << false;
        QTest::newRow("object slot value") << dialHint(R"("RECOG_SLOT_Nav_CityName":{"a":1})") << false;
        QTest::newRow("list for ignored member") << dialHint(R"("amountMoreEntrys":[1])") << false;
        QTest::newRow("empty hint among two") << dialIntent(R"("entrylist":[{},{"origin":"x"}])") << false;
        QTest::newRow("hint not an object") << dialIntent(R"("entrylist":[7])") << false;
        QTest::newRow("entrylist an object") << dialIntent(R"("entrylist":{"origin":"x"})") << false;
        QTest::newRow("tconf an object") << dialIntent(R"("tconf":{})") << false;
        QTest::newRow("hint member twice") << dialHint(R"("origin":"a","slot_conf":1,"origin":"b")") << false;
        QTest::newRow("slot twice, first unknown member")
            << dialHint(R"("RECOG_SLOT_Com_Phonetype":"x","RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_Home")") << false;
        QTest::newRow("intent member twice")
            << answer(R"({"intent":"INTENT_Nope","intent":"INTENT_Phone_DialByContact"})") << false;
        // (The earlier value a scalar: Qt 5.15 leaks an earlier list or object of the same name.)
        QTest::newRow("list name twice")
            << QByteArray(R"({"a":"x","a":[{"intent":"INTENT_Phone_DialByContact"}]})") << false;
        QTest::newRow("two members") << QByteArray(R"({"a":[],"b":[]})") << false;
        QTest::newRow("no members") << QByteArray("{}") << false;
        QTest::newRow("list not a list") << QByteArray(R"({"a":"text"})") << false;
        QTest::newRow("top-level list") << QByteArray("[]") << false;
        QTest::newRow("empty text") << QByteArray() << false;
        QTest::newRow("intent member beyond ASCII") << dialIntent("\"\xc3\xa4\":1") << false;
        QTest::newRow("fraction") << dialHint(R"("slot_conf":12.5)") << false;
        QTest::newRow("integral fraction") << dialHint(R"("slot_conf":5000.0)") << false;
        QTest::newRow("exponent") << dialHint(R"("slot_conf":1e2)") << false;
        QTest::newRow("underflow") << dialHint(R"("amountMoreEntrys":1e-400)") << false;
        QTest::newRow("overflow") << dialHint(R"("amountMoreEntrys":1e400)") << false;
        QTest::newRow("beyond 63 bits") << dialHint(R"("slot_conf":9223372036854775808)") << false;
        QTest::newRow("beyond 64 bits") << dialHint(R"("slot_conf":-99999999999999999999)") << false;
        QTest::newRow("number Qt alone reads") << dialHint(R"("slot_conf":1.)") << false;
        QTest::newRow("invalid UTF-8") << dialIntent("\"intent_ortho\":\"\xc3\"") << false;
        QTest::newRow("overlong UTF-8") << dialIntent("\"intent_ortho\":\"\xc0\x80\"") << false;
        QTest::newRow("encoded surrogate") << dialIntent("\"intent_ortho\":\"\xed\xa0\x80\"") << false;
        QTest::newRow("invalid UTF-8 in a name") << dialIntent("\"x\xff\":1") << false;
        QTest::newRow("lone low surrogate") << dialIntent(R"("intent_ortho":"a\udc00b")") << false;
        QTest::newRow("lone high surrogate") << dialIntent(R"("intent_ortho":"a\ud800b")") << false;
        QTest::newRow("lone surrogate origin") << dialHint(R"("origin":"\udfff")") << false;
        QTest::newRow("leading byte order mark") << dialHint("\"origin\":\"\xef\xbb\xbfonboard\"") << false;
        QTest::newRow("leading escaped byte order mark") << dialHint(R"("origin":"\ufeffonboard")") << false;
        QTest::newRow("tconf after byte order mark") << dialIntent(R"("tconf":"\ufeff12")") << false;
        QTest::newRow("control character in a text") << dialIntent("\"intent_ortho\":\"a\tb\x01\"") << false;
        QTest::newRow("unknown escape") << dialIntent(R"("intent_ortho":"\x")") << false;
        QTest::newRow("document byte order mark") << "\xef\xbb\xbf" + usualAnswer() << false;
        QTest::newRow("zero byte after the document") << usualAnswer() + QByteArray(1, '\0') << false;
        QTest::newRow("zero byte inside") << QByteArray("{\"a\":[\0]}", 9) << false;
        QTest::newRow("garbage after the document") << usualAnswer() + "x" << false;
        QTest::newRow("truncated") << usualAnswer().left(200) << false;
        QTest::newRow("truncated in a character") << QByteArray("{\"a\":\"\xf0") << false;
        QTest::newRow("truncated after a character's first byte") << QByteArray("\"\xe0") << false;
        QTest::newRow("comment") << QByteArray("{\"a\":[]}/**/") << false;
        QTest::newRow("trailing comma") << answer(R"({"intent":"INTENT_Phone_DialByContact",})") << false;
    }
    void sameAsDocumentWalk()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, read);

        RecognizerResult unused;
        QCOMPARE(RecognizerAnswerReader::read(json, unused), read);

        const Run quick = parse(json);
        RecognizerAnswerReader::setEnabled(false);
        const Run walk = parse(json);

        const QString difference = KovTest::resultDifference(quick.result, walk.result);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(quick.messages, walk.messages);
        if (read)
            QVERIFY2(walk.messages.isEmpty(), qPrintable(walk.messages.join('\n')));
    }

    // What the quick way gives, checked on its own: the walk could share a fault.
    void usualAnswerRead()
    {
        RecognizerResult result;
        QVERIFY(RecognizerAnswerReader::read(usualAnswer(), result));
        QCOMPARE(result.order, (QList<int>{4180, 4099, 4180}));
        QCOMPARE(result.intents.size(), 2);
        const RecognizerIntent& dial = result.intents.value(4180);
        QCOMPARE(dial.confidence, 12); // the last one under that id
        QCOMPARE(dial.hints.size(), 1);
        QVERIFY(dial.hints.at(0).origin.isNull());
        QVERIFY(dial.hints.at(0).values.isEmpty());

        const RecognizerIntent& destination = result.intents.value(4099);
        QCOMPARE(destination.confidence, 300);
        QCOMPARE(destination.orthography, QString::fromUtf8("nach ulm in die hauptstraße"));
        QCOMPARE(destination.hints.size(), 1);
        const RecognizerHint& hint = destination.hints.at(0);
        QCOMPARE(hint.origin, QStringLiteral("onboard"));
        QCOMPARE(hint.confidence, quint16(70000 & 0xffff));
        QCOMPARE(hint.values.size(), 9);
        QCOMPARE(hint.values.value(8221), QString::fromUtf8("Hauptstraße")); // RECOG_SLOT_Nav_StreetName
        QVERIFY(hint.values.value(8231).isNull()); // RECOG_SLOT_Nav_IntersectionName, a number
        QVERIFY(!hint.values.value(8206).isNull()); // RECOG_SLOT_Nav_POIName, an empty text
    }
};

QTEST_GUILESS_MAIN(TestRecognizerAnswerReader)
#include "tst_recognizeranswerreader.moc"
