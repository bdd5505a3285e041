/*
 * Checks how recognition outcomes, JSON answers and recordings are turned into a RecognizerResult,
 * and how that result's hash, equality, metatypes and debug printing behave. The free helpers
 * build expected values and JSON bytes. The tests pass those bytes to RecognizerResultParser, then
 * compare `order`, `intents` and hints, while a LogCapture set up before the call shows what was
 * logged on the way. Most of the parser's rules sit in tables: a `_data` function lists rows of
 * input and expectation, and its namesake runs once for each row. The test class has no data
 * members, so no test relies on another having run first.
 */
#include "speech/nuance/nlu/recognizerresultparser.h"
#include "speech/recognizerresult.h"
#include "core/private/qtcompat_p.h"

#include "logcapture.h"

#include <QtTest>

#include <algorithm>

namespace {

// The ids are written out as plain numbers and compared with what the parser makes of the names in
// the JSON, so a shifted id on the parser's side fails these tests instead of moving along
// unnoticed.
const int DialByContact = 4180; // INTENT_Phone_DialByContact
const int SetDestination = 4099; // INTENT_Nav_SetDestination
const int ContactName = 8196; // RECOG_SLOT_Com_ContactName, text
const int PhoneType = 8194; // RECOG_SLOT_Com_Phonetype, ENUM_SpeechPhoneTypes
const int CityName = 8207; // RECOG_SLOT_Nav_CityName, text

// The id decides where the intent ends up: RecognizerResult::append() lists it in `order` and
// stores the intent under it in `intents`. Orthography and hints stay empty unless the caller sets
// them.
RecognizerIntent intent(int id, int confidence = 0)
{
    RecognizerIntent i;
    i.id = id;
    i.confidence = confidence;
    return i;
}

// Values are text for every kind of slot. An enumeration slot holds the decimal position of its
// member, so a mobile phone type is written as "3" and not as its name.
RecognizerHint hint(const QString& origin, quint16 confidence, const QHash<int, QString>& values)
{
    RecognizerHint h;
    h.origin = origin;
    h.confidence = confidence;
    h.values = values;
    return h;
}

// The answer document around a list of intent objects.
QByteArray answer(const QByteArray& intents)
{
    // The wrapper is the shape the parser accepts at the top: one object with exactly one member,
    // an array. It uses up two nesting levels, which counts in the tests of the nesting limit.
    return "{\"result\":[" + intents + "]}";
}

// Goes through the real stream operator, so the tests see the same text a log line would carry.
QString print(const RecognizerResult& result)
{
    QString text;
    // The temporary QDebug ends with this statement, so its output is complete in `text` before
    // the return.
    QDebug(&text) << result;
    return text;
}

// Empty arrays nested `depth` levels deep. (Kept out of the test class: moc trips over a closing
// bracket in a character literal.)
QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// One known intent with one hint whose city name slot holds `value`.
QByteArray cityNameAnswer(const QByteArray& value)
{
    // The value is pasted in unquoted, so the caller must pass complete JSON. It sits inside five
    // open brackets: the document, the result array, the intent, the entry list and the hint.
    return answer("{\"intent\":\"INTENT_Phone_DialByContact\",\"entrylist\":[{\"RECOG_SLOT_Nav_CityName\":" + value
                  + "}]}");
}

// Brackets and an escaped quote inside a text, far more than any nesting limit.
QByteArray bracketsInText()
{
    // A scan that counted these 200 opening brackets would refuse the answer. The escaped quote
    // comes next: a scan that took it for the end of the text would be out of step for the rest of
    // the document.
    return answer("{\"intent\":\"INTENT_Phone_DialByContact\",\"intent_ortho\":\"" + QByteArray(100, '[')
                  + QByteArray(100, '{') + "\\\"]]\"}");
}

// A text ending in an escaped backslash, so that its closing quote counts, before a slot value
// nested one level too deep.
QByteArray tooDeepAfterBackslashes()
{
    // In the JSON an even run of backslashes stands before the closing quote, so each pair is one
    // escaped backslash and the quote really ends the text. A scan that looked only at the last
    // backslash would think the text went on and miss the array, whose 28 levels plus the five
    // around it make 33.
    return answer("{\"intent\":\"INTENT_Phone_DialByContact\",\"intent_ortho\":\"a\\\\\\\\\",\"entrylist\":"
                  "[{\"RECOG_SLOT_Nav_CityName\":" + nestedArrays(28) + "}]}");
}

// A megabyte of orthography and 2000 hints, each with a slot value nested as deep as allowed.
QByteArray hugeAnswer()
{
    // As indented text 27 empty levels take just under 3 KB, so the 2000 hints together make about
    // 6 MB. That stays below the total one answer may produce; raising the count or the width here
    // can turn this legal answer into a refused one.
    const QByteArray nested = nestedArrays(27);
    QByteArray hints;
    for (int i = 0; i < 2000; ++i) {
        // JSON allows no comma before the first or after the last element.
        if (i)
            hints += ',';
        hints += "{\"origin\":\"onboard\",\"slot_conf\":" + QByteArray::number(i)
            + ",\"RECOG_SLOT_Com_ContactName\":\"name " + QByteArray::number(i)
            + "\",\"RECOG_SLOT_Nav_CityName\":" + nested + "}";
    }
    // The orthography adds 1 << 20 bytes, and the whole document still has to stay within
    // MaxAnswerSize.
    return answer("{\"intent\":\"INTENT_Phone_DialByContact\",\"intent_ortho\":\"" + QByteArray(1 << 20, 'x')
                  + "\",\"entrylist\":[" + hints + "]}");
}

// A wide array nested `depth` levels deep: `count` ones in the innermost array.
QByteArray wideNestedArray(int depth, int count)
{
    // Each number costs two bytes here but a line of its own in indented text. At depth 27 that
    // line is 108 spaces, the digit, a comma and a newline, 111 bytes, which is how a small answer
    // grows some fifty times.
    QByteArray ones;
    // The first number takes one byte and each further one two, so 2 * count is enough to avoid
    // reallocation.
    ones.reserve(2 * count);
    for (int i = 0; i < count; ++i)
        ones += i ? ",1" : "1";
    return QByteArray(depth, '[') + ones + QByteArray(depth, ']');
}

// Array slot values of several shapes, %1 standing for a padding text. (Kept out of the test
// class: moc trips over brackets in literals.)
QList<QPair<QByteArray, QByteArray>> slotTextShapes()
{
    // The shapes cover what makes the written text differ in length from the input: indentation
    // and separators, empty containers, numbers, escapes in texts and in keys, and characters of
    // several UTF-8 bytes. Each holds one %1 inside a quoted text, so padding with plain letters
    // changes the size by exactly one byte per letter.
    return {
        {"flat", R"(["%1"])"},
        {"mixed scalars", R"([1,-2.5,1e300,true,false,null,"a\"b\\c\n\u0001\u00e9","%1"])"},
        {"nested arrays", R"([[[[]]],[],[1,[2,["%1"]]]])"},
        {"objects", R"([{},{"a":{"b":[{}]},"c":"%1"},{"k\"ey":[]}])"},
        {"non-ASCII", "[\"\\u4eac\xc3\xa4\",{\"\xc3\xbc\":\"%1\"}]"},
    };
}

// The indented JSON text the parser keeps for an array slot value.
QString indentedText(const QByteArray& array)
{
    // toJson() indents by default: four spaces per level, one element per line and a newline at
    // the end. An array holding one empty text therefore gives 2 + 7 + 2 = 11 bytes.
    return QString::fromUtf8(QJsonDocument::fromJson(array).toJson());
}

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in `_data` only fills the
// table for the slot of the same name. A failed QVERIFY or QCOMPARE returns from the function it
// stands in, so later lines may rely on earlier checks.
class TestRecognizerResult : public QObject
{
    Q_OBJECT

private slots:
    // A reading's values are the hash hosts write against: bound by a hash reference, walked
    // and changed through it.
    void slotValuesAnswerAsAHash()
    {
        RecognizerHint reading;
        reading.values = {{8196, "anna"}, {8194, "3"}};
        // Bound by reference on purpose: changes made through `values` have to show up in
        // `reading.values`, which is compared directly further down.
        QHash<int, QString>& values = reading.values;
        QHash<int, QString> hash{{8194, "3"}, {8196, "anna"}};
        QVERIFY(values == hash);
        QCOMPARE(values.size(), 2);
        QCOMPARE(values.value(8196), QStringLiteral("anna"));
        QCOMPARE(values.value(1, QStringLiteral("none")), QStringLiteral("none"));
        QVERIFY(!values.contains(1));
        values.insert(8196, QStringLiteral("berta")); // replaces
        hash.insert(8196, QStringLiteral("berta"));
        values[8200] = QStringLiteral("x");
        hash[8200] = QStringLiteral("x");
        // Reading a missing key through the non-const operator[] inserts it with an empty text.
        // That is why key 1 appears in the sorted keys below and can be removed once.
        values[1];
        hash[1];
        QVERIFY(values == hash);
        QList<int> keys = values.keys();
        // A hash walks its keys in no fixed order, so they are sorted before they are compared
        // with a list.
        std::sort(keys.begin(), keys.end());
        // The parentheses around the braced list keep the preprocessor from taking its commas as
        // separators between macro arguments.
        QCOMPARE(keys, (QList<int>{1, 8194, 8196, 8200}));
        QCOMPARE(values.take(8200), QStringLiteral("x"));
        // The first take() removed the entry, so the second finds nothing and returns an empty
        // text.
        QCOMPARE(values.take(8200), QString());
        QCOMPARE(values.remove(1), 1);
        QCOMPARE(values.remove(1), 0);
        QCOMPARE(reading.values, (QHash<int, QString>{{8194, "3"}, {8196, "berta"}}));
        QStringList walked;
        for (auto it = values.constKeyValueBegin(); it != values.constKeyValueEnd(); ++it)
            walked << QString::number((*it).first) + QLatin1Char('=') + (*it).second;
        walked.sort();
        QCOMPARE(walked, (QStringList{"8194=3", "8196=berta"}));
        // Iterating a hash by non-const reference changes the stored texts in place; the keys stay
        // as they are.
        for (QString& value : values)
            value += QLatin1Char('!');
        QCOMPARE(*values.constFind(8194), QStringLiteral("3!"));
        QCOMPARE(values.key(QStringLiteral("3!")), 8194);
        QVERIFY(values.constFind(5) == values.constEnd());
        // Removing through the iterator keeps the walk valid, which calling remove() on the hash
        // inside the loop would not promise.
        QMutableHashIterator<int, QString> it(values);
        while (it.hasNext()) {
            if (it.next().key() == 8196)
                it.remove();
        }
        QCOMPARE(reading.values, (QHash<int, QString>{{8194, "3!"}}));
        values.clear();
        QVERIFY(reading.values.isEmpty());
    }

    void appendAndAt()
    {
        RecognizerResult result;
        // One id is appended twice. `order` keeps all three positions, but `intents` holds one
        // intent per id, so the third append replaces the first intent and positions 0 and 2 both
        // show confidence 3.
        result.append(intent(DialByContact, 1)).append(intent(SetDestination, 2)).append(intent(DialByContact, 3));
        QCOMPARE(result.order, (QList<int>{DialByContact, SetDestination, DialByContact}));
        QCOMPARE(result.intents.size(), 2);
        QCOMPARE(result.at(0).confidence, 3); // the intent appended last under that id
        QCOMPARE(result.at(2).confidence, 3);
        QCOMPARE(result.at(1).id, SetDestination);

        // at() hands out a reference into `intents`, so an edit made by position is visible when
        // looking up by id.
        result.at(1).orthography = QStringLiteral("edited");
        QCOMPARE(result.intents.value(SetDestination).orthography, QStringLiteral("edited"));

        // An id in `order` without an intent yields (and stores) an empty intent.
        result.order.append(4999);
        // This lookup changes the result: afterwards 4999 is a key in `intents`, although the
        // intent stored there has id 0. Code that must leave a result untouched cannot use at()
        // for an id that may be missing.
        QCOMPARE(result.at(3).id, 0);
        QVERIFY(result.intents.contains(4999));

        // Copies are independent.
        RecognizerResult copy = result;
        // at() on the copy has to detach the shared containers before the hint is added, or the
        // original would grow a hint too.
        copy.at(0).hints.append(RecognizerHint());
        QVERIFY(result.at(0).hints.isEmpty());
    }

    void hintEquality_data()
    {
        // Each unequal row differs from `base` in one respect only, so a comparison that forgets a
        // member fails exactly the row named after it.
        QTest::addColumn<RecognizerHint>("a");
        QTest::addColumn<RecognizerHint>("b");
        QTest::addColumn<bool>("equal");
        const RecognizerHint base = hint("onboard", 5, {{ContactName, "anna"}, {PhoneType, "3"}});
        // The values are listed in the opposite order here, since insertion order must not matter
        // for equality.
        QTest::newRow("same") << base << hint("onboard", 5, {{PhoneType, "3"}, {ContactName, "anna"}}) << true;
        QTest::newRow("origin") << base << hint("offboard", 5, base.values) << false;
        QTest::newRow("confidence") << base << hint("onboard", 6, base.values) << false;
        QTest::newRow("value text") << base << hint("onboard", 5, {{ContactName, "anna"}, {PhoneType, "2"}}) << false;
        QTest::newRow("missing value") << base << hint("onboard", 5, {{ContactName, "anna"}}) << false;
        QTest::newRow("empty") << RecognizerHint() << RecognizerHint() << true;
    }
    void hintEquality()
    {
        QFETCH(RecognizerHint, a);
        QFETCH(RecognizerHint, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Checked separately because != is an operator of its own and could disagree with ==.
        QCOMPARE(a != b, !equal);
    }

    void metaTypes()
    {
        // The types are looked up by their spelled-out names, so the scope in front of ResultType
        // is part of what has to match.
        for (const char* name : {"RecognizerResult", "RecognizerIntent", "RecognizerResult::ResultType"})
            QVERIFY2(Kov::QtCompat::metaTypeId(name) != QMetaType::UnknownType, name);

        // A result survives a queued hop by value.
        RecognizerResult result;
        result.append(intent(DialByContact, 7));
        const QVariant v = QVariant::fromValue(result);
        QCOMPARE(v.value<RecognizerResult>().at(0).confidence, 7);
    }

    void printers()
    {
        RecognizerIntent i = intent(DialByContact, 650);
        i.orthography = QStringLiteral("call anna");
        i.hints.append(hint("onboard", 520, {{PhoneType, "3"}}));
        RecognizerResult result;
        result.append(i);
        // The stored "3" comes out as the member's name because the slot is an enumeration. The
        // tabs show the nesting: one for the intent's fields, two for the hint's and three for its
        // values.
        QCOMPARE(print(result), QStringLiteral("RecognizerResult {"
                                               "\nRecognizerIntent"
                                               "\n\torthography: \"call anna\""
                                               "\n\tid: \"INTENT_Phone_DialByContact\""
                                               "\n\tconfidence: 650"
                                               "\n\tRecognizerHint"
                                               "\n\t\torigin: \"onboard\""
                                               "\n\t\tconfidence: 520"
                                               "\n\t\tvalues:"
                                               "\n\t\t\t\"RECOG_SLOT_Com_Phonetype\": \"SpeechPhoneType_Mobile\""
                                               "\n}"));

        // Positions outside the enumeration, text slots and unknown slots print the text itself.
        QString text;
        // Position 99 has no member in the enumeration, so the number itself is printed and
        // nothing is lost from the log.
        QDebug(&text) << hint("", 0, {{PhoneType, "99"}});
        QVERIFY2(text.endsWith("\"RECOG_SLOT_Com_Phonetype\": \"99\""), qPrintable(text));
        text.clear();
        // The same "3" that becomes a name for the phone type stays "3" here, because the city
        // name is a text slot.
        QDebug(&text) << hint("", 0, {{CityName, "3"}});
        QVERIFY2(text.endsWith("\"RECOG_SLOT_Nav_CityName\": \"3\""), qPrintable(text));
        text.clear();
        // An id without a slot name prints an empty name but keeps its value.
        QDebug(&text) << hint("", 0, {{1, "x"}});
        QVERIFY2(text.endsWith("\"\": \"x\""), qPrintable(text));
        // Values by ascending slot id, whatever the hash's order.
        text.clear();
        // By id the slots run 1, 2, 8194, 8196, 8207, which differs from the order written here. A
        // printer that simply walked the hash would give output that changes with the hash's
        // order.
        QDebug(&text) << hint("", 0, {{CityName, "b"}, {2, "y"}, {ContactName, "anna"}, {1, "x"}, {PhoneType, "3"}});
        QVERIFY2(text.endsWith("\n\t\tvalues:"
                               "\n\t\t\t\"\": \"x\""
                               "\n\t\t\t\"\": \"y\""
                               "\n\t\t\t\"RECOG_SLOT_Com_Phonetype\": \"SpeechPhoneType_Mobile\""
                               "\n\t\t\t\"RECOG_SLOT_Com_ContactName\": \"anna\""
                               "\n\t\t\t\"RECOG_SLOT_Nav_CityName\": \"b\""),
                 qPrintable(text));
        // An id in `order` without an intent prints as an empty intent and is not added.
        RecognizerResult dangling;
        dangling.order.append(4999);
        // Printing must not go the way of at(), which would store an empty intent under 4999. The
        // next check shows that `intents` is still empty.
        QVERIFY(print(dangling).contains("\n\tid: \"\""));
        QVERIFY(dangling.intents.isEmpty());
    }

    // The server's answer to "call anna on mobile".
    void workedExample()
    {
        // Confidence arrives in two forms: `tconf` on the intent is a decimal text, while
        // `slot_conf` on the hint is a number.
        const QByteArray json = answer(R"({"intent":"INTENT_Phone_DialByContact","tconf":"650",
            "intent_ortho":"call anna on mobile","entrylist":[{"origin":"onboard","slot_conf":520,
            "amountMoreEntrys":0,"RECOG_SLOT_Com_ContactName":"anna",
            "RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_Mobile"}]})");
        // Starts out as the opposite of the expected type, so the check below passes only if the
        // parser really sets it.
        RecognizerResult::ResultType type = RecognizerResult::NotRecognized;
        RecognizerResult result;
        LogCapture log;
        QVERIFY(RecognizerResultParser::convertRecognitionOutcome(RecognizerResultParser::OutcomeOk, json, type,
                                                                  result));
        QCOMPARE(type, RecognizerResult::Recognized);
        QCOMPARE(result.order, QList<int>{DialByContact});
        const RecognizerIntent& i = result.intents.value(DialByContact);
        QCOMPARE(i.id, DialByContact);
        QCOMPARE(i.confidence, 650);
        QCOMPARE(i.orthography, QStringLiteral("call anna on mobile"));
        QCOMPARE(i.hints.size(), 1);
        // The phone type is stored as the position "3", not the name that was sent.
        // `amountMoreEntrys` is no slot and leaves no trace in the values and no message.
        QCOMPARE(i.hints.at(0), hint("onboard", 520, {{ContactName, "anna"}, {PhoneType, "3"}}));
        // Quietly: no warning or error for the host's log (debug lines are for developers).
        const QStringList told = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
        QVERIFY2(told.isEmpty(), qPrintable(told.join('\n')));
    }

    // Outside input of every wrong shape shrinks the result and is logged; nothing crashes.
    void badDocuments_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<int>("hints"); // of the first intent, -1 when there is none
        QTest::addColumn<QStringList>("messages"); // level letter and text each message ends with

        // The parser leaves `order` empty when it refuses the document as a whole, and also when
        // it skips the only intent in it. The expected messages tell the two apart.
        const QList<int> none;
        const QList<int> one = {DialByContact};
        const QByteArray dial = R"("intent":"INTENT_Phone_DialByContact")";

        QTest::newRow("top-level array") << QByteArray("[]") << none << -1 << QStringList{"W:Unexpected results"};
        QTest::newRow("two members") << QByteArray(R"({"a":[],"b":[]})") << none << -1
                                     << QStringList{"W:Unexpected results"};
        QTest::newRow("no members") << QByteArray("{}") << none << -1 << QStringList{"W:Unexpected results"};
        QTest::newRow("not json") << QByteArray("{\"a\":[") << none << -1 << QStringList{"W:Unexpected results"};
        QTest::newRow("empty text") << QByteArray() << none << -1 << QStringList{"W:Unexpected results"};
        // One member passes the check of the document's shape whatever its name. Its value is no
        // array, so there are no intents to go through and nothing to report.
        QTest::newRow("member not an array") << QByteArray(R"({"a":"text"})") << none << -1 << QStringList();
        // Far deeper than the limit and never closed, so the document is refused whichever of the
        // two is noticed first. The expected text is the part both messages share.
        QTest::newRow("deep nesting") << QByteArray(20000, '[') << none << -1 << QStringList{"W:Unexpected results"};
        // Five levels up to the hint, then the slot value: 32 levels are accepted, 33 refused.
        QTest::newRow("nesting at the limit") << cityNameAnswer(nestedArrays(27)) << one << 1 << QStringList();
        QTest::newRow("nesting beyond the limit") << cityNameAnswer(nestedArrays(28)) << none << -1
                                                  << QStringList{"W:Unexpected results nested deeper than 32 levels"};
        QTest::newRow("brackets inside strings do not count") << bracketsInText() << one << 0 << QStringList();
        QTest::newRow("nesting after a text ending in a backslash")
            << tooDeepAfterBackslashes() << none << -1
            << QStringList{"W:Unexpected results nested deeper than 32 levels"};
        // A number read as an object is an empty object, so its intent name is empty. An unknown
        // intent is logged twice: once for the name and once with the skipped object.
        QTest::newRow("element not an object")
            << answer("42") << none << -1 << QStringList{"C:Unknown intent: \"\"", "C:Skipping unknown intent QJsonObject()"};
        // 4180 is the id of a known intent, but only the name as a text is looked up, so a number
        // counts as an empty name.
        QTest::newRow("intent not a string")
            << answer(R"({"intent":4180})") << none << -1
            << QStringList{"C:Unknown intent: \"\"", "C:Skipping unknown intent QJsonObject({\"intent\":4180})"};
        QTest::newRow("intent name wrong case") << answer(R"({"intent":"intent_phone_dialbycontact"})") << none << -1
                                                << QStringList{"C:Unknown intent: \"intent_phone_dialbycontact\"",
                                                               "C:Skipping unknown intent QJsonObject({\"intent\":"
                                                               "\"intent_phone_dialbycontact\"})"};
        // Only the unknown intent is dropped; its neighbours keep their order in the document.
        QTest::newRow("unknown intent between known ones")
            << answer("{" + dial + R"(},{"intent":"INTENT_Nope"},{"intent":"INTENT_Nav_SetDestination"})")
            << QList<int>{DialByContact, SetDestination} << 0
            << QStringList{"C:Unknown intent: \"INTENT_Nope\"", "C:Skipping unknown intent QJsonObject({\"intent\":\"INTENT_Nope\"})"};
        QTest::newRow("entrylist not an array") << answer("{" + dial + R"(,"entrylist":{"origin":"x"}})") << one << 0
                                                << QStringList();
        // An empty hint is removed when another stands beside it. The next row shows that a hint
        // on its own is kept even if it is empty, without a message.
        QTest::newRow("empty hint among two") << answer("{" + dial + R"(,"entrylist":[{},{"origin":"x"}]})") << one << 1
                                              << QStringList{"W:Removing empty slot object."};
        QTest::newRow("single empty hint kept") << answer("{" + dial + R"(,"entrylist":[{}]})") << one << 1
                                                << QStringList();
        QTest::newRow("non-object hint becomes empty") << answer("{" + dial + R"(,"entrylist":[7,{"origin":"x"}]})")
                                                       << one << 1 << QStringList{"W:Removing empty slot object."};
        // An unknown slot name costs just that slot, whereas an unknown enumeration value, as in
        // the next row, costs the whole hint.
        QTest::newRow("unknown slot skipped, hint kept")
            << answer("{" + dial + R"(,"entrylist":[{"RECOG_SLOT_Nope":"x","RECOG_SLOT_Com_ContactName":"a"}]})")
            << one << 1 << QStringList{"C:Unknown slot: \"RECOG_SLOT_Nope\""};
        QTest::newRow("unknown enum rejects the hint only")
            << answer("{" + dial + R"(,"entrylist":[{"RECOG_SLOT_Com_Phonetype":"SpeechRadioBandID_FM"},)"
                      R"({"RECOG_SLOT_Com_ContactName":"a"}]})")
            << one << 1
            << QStringList{"C:Unknown enum: SpeechRadioBandID_FM",
                           "C:Skipping unknown hint QJsonObject({\"RECOG_SLOT_Com_Phonetype\":\"SpeechRadioBandID_FM\"})"};
        // 3 is the position the parser itself would store, but the answer has to send the member's
        // name. With its only hint rejected the intent stays in the result with no hints.
        QTest::newRow("enum sent as number")
            << answer("{" + dial + R"(,"entrylist":[{"RECOG_SLOT_Com_Phonetype":3}]})") << one << 0
            << QStringList{"C:Unknown enum: ", "C:Skipping unknown hint QJsonObject({\"RECOG_SLOT_Com_Phonetype\":3})"};
        QTest::newRow("enum sent as boolean")
            << answer("{" + dial + R"(,"entrylist":[{"RECOG_SLOT_Com_Phonetype":true}]})") << one << 0
            << QStringList{"C:Unknown enum: ", "C:Skipping unknown hint QJsonObject({\"RECOG_SLOT_Com_Phonetype\":true})"};
    }
    void badDocuments()
    {
        QFETCH(QByteArray, json);
        QFETCH(QList<int>, order);
        QFETCH(int, hints);
        QFETCH(QStringList, messages);

        LogCapture log;
        RecognizerResult::ResultType type = RecognizerResult::NotRecognized;
        RecognizerResult result;
        // The call succeeds and the type is Recognized for every row: both follow from the outcome
        // code, while a bad document shows only in a smaller result and in the log.
        QVERIFY(RecognizerResultParser::convertRecognitionOutcome(RecognizerResultParser::OutcomeOk, json, type,
                                                                  result));
        QCOMPARE(type, RecognizerResult::Recognized);
        QCOMPARE(result.order, order);
        // Compared before at() is called below, because at() can add an entry to `intents` and so
        // hide a mismatch.
        QCOMPARE(result.intents.size(), order.size());
        // Rows with -1 expect an empty `order`, where position 0 does not exist and at(0) must not
        // be called.
        if (hints >= 0)
            QCOMPARE(result.at(0).hints.size(), hints);

        QStringList seen;
        for (const LogCapture::Entry& e : log.entries()) {
            if (e.type != QtDebugMsg) // debug lines are for developers, not what the host is told
                seen << QString(e.type == QtWarningMsg ? "W:" : e.type == QtCriticalMsg ? "C:" : "?:") + e.message;
        }
        // Equal counts are what allow the loop below to index `seen` by the position of the
        // expected message.
        QCOMPARE(seen.size(), messages.size());
        for (int i = 0; i < messages.size(); ++i) {
            const QString level = messages.at(i).left(2);
            const QString text = messages.at(i).mid(2);
            // The expected text has to follow a closing bracket and a space but need not end the
            // message, so a row may give just the start, as the size of a refused value or the
            // nesting note can follow it.
            QVERIFY2(seen.at(i).startsWith(level) && seen.at(i).contains(") " + text),
                     qPrintable(seen.at(i) + " / expected: " + messages.at(i)));
        }
    }

    void intentFields_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<int>("confidence");
        QTest::addColumn<QString>("orthography");
        // Only a text is read as the intent's confidence, so the number 650 counts for nothing
        // here and leaves 0.
        QTest::newRow("tconf as number") << QByteArray(R"("tconf":650)") << 0 << QString();
        QTest::newRow("tconf not decimal") << QByteArray(R"("tconf":"6x")") << 0 << QString();
        // The text is read as base ten, so the prefix makes it invalid instead of giving 16.
        QTest::newRow("tconf hexadecimal") << QByteArray(R"("tconf":"0x10")") << 0 << QString();
        // The value does not fit an int. It becomes 0, neither clipped to the largest int nor
        // wrapped around.
        QTest::newRow("tconf out of range") << QByteArray(R"("tconf":"99999999999")") << 0 << QString();
        // There is no lower bound: a valid negative number is kept as it is.
        QTest::newRow("tconf negative") << QByteArray(R"("tconf":"-5")") << -5 << QString();
        QTest::newRow("ortho not a string") << QByteArray(R"("tconf":"1","intent_ortho":["a"])") << 1 << QString();
        QTest::newRow("ortho unicode") << QByteArray(R"("intent_ortho":"ruf \u00e4nne an")") << 0
                                       << QString::fromUtf8("ruf änne an");
    }
    void intentFields()
    {
        QFETCH(QByteArray, members);
        QFETCH(int, confidence);
        QFETCH(QString, orthography);
        const RecognizerResult result = RecognizerResultParser::parseRecognizerResults(
            answer(R"({"intent":"INTENT_Phone_DialByContact",)" + members + "}"));
        QCOMPARE(result.order.size(), 1);
        QCOMPARE(result.intents.value(DialByContact).confidence, confidence);
        QCOMPARE(result.intents.value(DialByContact).orthography, orthography);
    }

    void hintFields_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<RecognizerHint>("expected");
        QTest::newRow("only non-slot members") << QByteArray(R"({"origin":"offboard","slot_conf":9,"amountMoreEntrys":3})")
                                               << hint("offboard", 9, {});
        QTest::newRow("origin missing") << QByteArray(R"({"slot_conf":1})") << hint("", 1, {});
        QTest::newRow("origin not a string") << QByteArray(R"({"origin":5})") << hint("", 0, {});
        // A number that is not a whole int reads as 0 and is not rounded; the same goes for 1e300
        // below.
        QTest::newRow("slot_conf fraction") << QByteArray(R"({"slot_conf":12.5})") << hint("", 0, {});
        // The confidence is stored in 16 unsigned bits, so whole numbers wrap around: -1 becomes
        // 65535, and 70000 in the next row becomes 70000 - 65536 = 4464.
        QTest::newRow("slot_conf -1") << QByteArray(R"({"slot_conf":-1})") << hint("", 65535, {});
        QTest::newRow("slot_conf above 16 bits") << QByteArray(R"({"slot_conf":70000})") << hint("", 4464, {});
        QTest::newRow("slot_conf huge") << QByteArray(R"({"slot_conf":1e300})") << hint("", 0, {});
        QTest::newRow("slot_conf text") << QByteArray(R"({"slot_conf":"5"})") << hint("", 0, {});
        // The first member is stored as "0" like any other position; the slot is not left out.
        QTest::newRow("NotSet member is 0") << QByteArray(R"({"RECOG_SLOT_Com_Phonetype":"SpeechPhoneType_NotSet"})")
                                            << hint("", 0, {{PhoneType, "0"}});
        // A number or an object in a text slot gives an empty text, yet the slot itself is still
        // entered, so its presence does not prove that a text was sent.
        QTest::newRow("text slot values")
            << QByteArray(R"({"RECOG_SLOT_Com_ContactName":7,"RECOG_SLOT_Nav_CityName":{"a":1}})")
            << hint("", 0, {{ContactName, ""}, {CityName, ""}});
        // Arrays are the exception for text slots: the indented JSON is kept as the value,
        // including the newline at its end.
        QTest::newRow("array for text slot") << QByteArray(R"({"RECOG_SLOT_Nav_CityName":["Ulm","Bonn"]})")
                                             << hint("", 0, {{CityName, "[\n    \"Ulm\",\n    \"Bonn\"\n]\n"}});
    }
    void hintFields()
    {
        QFETCH(QByteArray, object);
        QFETCH(RecognizerHint, expected);
        RecognizerHint h;
        // Set beforehand so that the rows without a usable origin show that parseHint() overwrites
        // it with an empty text.
        h.origin = QStringLiteral("onboard");
        QVERIFY(RecognizerResultParser::parseHint(QJsonDocument::fromJson(object).object(), h));
        QCOMPARE(h.origin, expected.origin);
        QCOMPARE(h.confidence, expected.confidence);
        QCOMPARE(h.values, expected.values);
    }

    // The text of an array slot value is sized before it is built: of the same shape, a value whose
    // text is exactly the limit is kept and one byte more refuses the answer.
    void slotTextLimit_data()
    {
        QTest::addColumn<QByteArray>("shape"); // %1 stands for the padding text

        const QList<QPair<QByteArray, QByteArray>> shapes = slotTextShapes();
        for (const auto& shape : shapes)
            QTest::newRow(shape.first.constData()) << shape.second;
    }
    void slotTextLimit()
    {
        QFETCH(QByteArray, shape);
        // The shape is read as Latin-1 and written as UTF-8, so every byte from 0x80 up turns into
        // a two-byte character. The base size is measured through the same conversion, which keeps
        // the arithmetic below right.
        const auto withPadding = [&](int size) {
            return QString::fromLatin1(shape).arg(QString(size, QLatin1Char('x'))).toUtf8();
        };
        // The size with no padding is the fixed cost of the shape, 11 bytes for the flat one. The
        // padding that reaches the limit is then MaxSlotTextSize minus that cost.
        const int base = indentedText(withPadding(0)).toUtf8().size();
        const QByteArray fits = withPadding(RecognizerResultParser::MaxSlotTextSize - base);
        // Proves the padding lands exactly on the limit, otherwise the two cases below would not
        // test the boundary.
        QCOMPARE(indentedText(fits).toUtf8().size(), RecognizerResultParser::MaxSlotTextSize);

        LogCapture log;
        RecognizerResult result = RecognizerResultParser::parseRecognizerResults(cityNameAnswer(fits));
        QCOMPARE(result.order.size(), 1);
        QCOMPARE(result.at(0).hints.value(0).values.value(CityName), indentedText(fits));
        QCOMPARE(log.count(QtWarningMsg), 0);

        // One more letter is one more byte of text. The warning has to name exactly
        // MaxSlotTextSize + 1, so the size worked out in advance must equal that of the text
        // toJson() would write.
        const QByteArray tooLarge = withPadding(RecognizerResultParser::MaxSlotTextSize - base + 1);
        result = RecognizerResultParser::parseRecognizerResults(cityNameAnswer(tooLarge));
        QVERIFY(result.order.isEmpty());
        QVERIFY(result.intents.isEmpty());
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Unexpected results slot value of %1 bytes of text")
                                                   .arg(RecognizerResultParser::MaxSlotTextSize + 1)));

        // Asked on its own, the hint is refused.
        RecognizerHint h;
        QVERIFY(!RecognizerResultParser::parseHint(
            QJsonDocument::fromJson(R"({"RECOG_SLOT_Nav_CityName":)" + tooLarge + "}").object(), h));
    }

    // Each answer keeps its own account of the array text it makes: a reading parsed on its own
    // in the middle of an answer (here by a message handler that the answer's log message calls)
    // neither draws on the answer's account nor refuses the answer.
    void slotTextAccountPerAnswer()
    {
        // Static because a lambda used as a message handler must convert to a plain function
        // pointer and so cannot capture anything.
        static int ownReadings = 0;
        static bool inHandler = false;
        ownReadings = 0;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                                                    const QString& message) {
            // Only the unknown slot message starts the readings, and the flag keeps messages
            // logged during them from starting more.
            if (inHandler || !message.contains(QLatin1String("Unknown slot:")))
                return;
            inHandler = true;
            // 300 readings of some 60 KB of text each: within the limit of one, together above
            // what one answer may make.
            const QByteArray value = "[\"" + QByteArray(60000, 'x') + "\"]";
            const QJsonObject object = QJsonDocument::fromJson(R"({"RECOG_SLOT_Nav_CityName":)" + value + "}").object();
            // 300 times some 60 KB is about 18 MB, so on a shared account the array "Berlin" in
            // the outer answer would come too late and be refused.
            for (int i = 0; i < 300; ++i) {
                RecognizerHint hint;
                if (RecognizerResultParser::parseHint(object, hint))
                    ++ownReadings;
            }
            inHandler = false;
        });
        // The order of the hints matters: the unknown slot in the first one sets off the handler,
        // and the second one's array is then parsed after the 300 readings are done.
        const RecognizerResult result = RecognizerResultParser::parseRecognizerResults(answer(
            R"({"intent":"INTENT_Phone_DialByContact","entrylist":[{"NoSuchSlot":"a"},)"
            R"({"RECOG_SLOT_Nav_CityName":["Berlin"]}]})"));
        // Put back before any check, since a failing check returns at once and would leave this
        // handler installed for the tests that follow.
        qInstallMessageHandler(previous);
        QCOMPARE(ownReadings, 300);
        QCOMPARE(result.order.size(), 1);
        // The first hint stays although its only slot was skipped and it has no values.
        QCOMPARE(result.intents.value(DialByContact).hints.size(), 2);
        QCOMPARE(result.intents.value(DialByContact).hints.at(1).values.value(CityName),
                 QStringLiteral("[\n    \"Berlin\"\n]\n"));
    }

    // A wide array nested deep grows some fifty times as indented text: one answer of a few
    // megabytes used to take gigabytes and abort the process. Now the answer's size, one value's
    // text and all values' text together are bounded, each refusing the whole answer.
    void costlyAnswers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");

        const QByteArray wide = wideNestedArray(27, 2 * 1024 * 1024 + 16);
        // Guards the row itself: at two bytes per number the array is a little over 4 MB, and if
        // the limit were raised above that, the row would no longer test the answer's size.
        QVERIFY(wide.size() > RecognizerResultParser::MaxAnswerSize);
        QTest::newRow("answer above the limit") << cityNameAnswer(wide)
                                                << QStringLiteral("Unexpected results answer of");
        // About 200 KB of JSON, but 100000 lines of 111 bytes would make some 11 MB of text for a
        // single value.
        QTest::newRow("one value's text above the limit") << cityNameAnswer(wideNestedArray(27, 100000))
                                                          << QStringLiteral("Unexpected results slot value of");
        // 400 values of some 48 KB of text each: each within the limit, together above 16 MB.
        const QByteArray value = wideNestedArray(27, 400);
        QByteArray hints;
        for (int i = 0; i < 400; ++i)
            hints += (i ? "," : "") + QByteArray(R"({"RECOG_SLOT_Nav_CityName":)") + value + "}";
        QTest::newRow("all values' text above the limit")
            << answer(R"({"intent":"INTENT_Phone_DialByContact","entrylist":[)" + hints + "]}")
            << QStringLiteral("Unexpected results slot value of");
    }
    void costlyAnswers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        LogCapture log;
        RecognizerResult::ResultType type = RecognizerResult::NotRecognized;
        RecognizerResult result;
        QVERIFY(RecognizerResultParser::convertRecognitionOutcome(RecognizerResultParser::OutcomeOk, json, type,
                                                                  result));
        QCOMPARE(type, RecognizerResult::Recognized);
        QVERIFY(result.order.isEmpty());
        QVERIFY(result.intents.isEmpty());
        // Exactly one warning: the first limit crossed ends the work on the whole answer, with no
        // further message for the remaining hints and nothing kept from those already read.
        QCOMPARE(log.count(QtWarningMsg), 1);
        QVERIFY2(log.containsPart(QtWarningMsg, message), qPrintable(log.messages().join('\n')));
        QCOMPARE(log.count(QtCriticalMsg), 0);
    }

    void answerAtTheSizeLimit()
    {
        // Measures the fixed part of the answer with an empty orthography, so the padding below
        // fills it up to the exact limit. An answer of that size is still accepted; only larger
        // ones are refused.
        const QByteArray empty = answer(R"({"intent":"INTENT_Phone_DialByContact","intent_ortho":""})");
        const QByteArray json = answer("{\"intent\":\"INTENT_Phone_DialByContact\",\"intent_ortho\":\""
                                       + QByteArray(RecognizerResultParser::MaxAnswerSize - empty.size(), 'x')
                                       + "\"}");
        QCOMPARE(json.size(), RecognizerResultParser::MaxAnswerSize);
        const RecognizerResult result = RecognizerResultParser::parseRecognizerResults(json);
        QCOMPARE(result.order.size(), 1);
    }

    void hugeDocument()
    {
        // Thousands of hints with deep (but legal) nesting in a slot value parse in full.
        const QByteArray json = hugeAnswer();
        const RecognizerResult result = RecognizerResultParser::parseRecognizerResults(json);
        QCOMPARE(result.order.size(), 1);
        const RecognizerIntent& i = result.intents.value(DialByContact);
        QCOMPARE(i.orthography.size(), 1 << 20);
        QCOMPARE(i.hints.size(), 2000);
        QCOMPARE(i.hints.last().values.value(ContactName), QStringLiteral("name 1999"));
        QCOMPARE(i.hints.last().confidence, quint16(1999));
        // Two opening lines are enough to show that the nested array was kept as indented text.
        QVERIFY(i.hints.last().values.value(CityName).startsWith("[\n    [\n"));
    }

    void outcomes_data()
    {
        // The codes are given as plain numbers to pin the mapping: only 3 and 4 read the JSON, 2
        // and 6 mean a timeout, and the other codes from 0 to 6 mean not recognized.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("intents");
        QTest::newRow("aborted") << 0 << true << int(RecognizerResult::NotRecognized) << 0;
        QTest::newRow("failed") << 1 << true << int(RecognizerResult::NotRecognized) << 0;
        QTest::newRow("initial timeout") << 2 << true << int(RecognizerResult::TimedOut) << 0;
        QTest::newRow("ok") << 3 << true << int(RecognizerResult::Recognized) << 1;
        QTest::newRow("ok without offboard") << 4 << true << int(RecognizerResult::Recognized) << 1;
        QTest::newRow("rejected") << 5 << true << int(RecognizerResult::NotRecognized) << 0;
        QTest::newRow("utterance timeout") << 6 << true << int(RecognizerResult::TimedOut) << 0;
        // Outside 0 to 6 the call returns false. The last two columns are placeholders that are
        // not compared in that case.
        QTest::newRow("outside the range") << 7 << false << 0 << 0;
        QTest::newRow("negative") << -1 << false << 0 << 0;
    }
    void outcomes()
    {
        QFETCH(int, outcome);
        QFETCH(bool, reported);
        QFETCH(int, type);
        QFETCH(int, intents);
        // A failed outcome ignores whatever JSON came with it.
        const QByteArray json = answer(R"({"intent":"INTENT_Phone_DialByContact"})");
        RecognizerResult::ResultType resultType = RecognizerResult::ResultType(0);
        RecognizerResult result;
        result.append(intent(SetDestination)); // stale content must not survive
        QCOMPARE(RecognizerResultParser::convertRecognitionOutcome(outcome, json, resultType, result), reported);
        // For a refused code only the return value is checked, so nothing is promised here about
        // the type or the result.
        if (reported) {
            QCOMPARE(int(resultType), type);
            QCOMPARE(result.order.size(), intents);
            QCOMPARE(result.intents.size(), intents);
        }
    }

    void recordingResults_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("thirdParty");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("intentId");
        QTest::addColumn<int>("slotId");
        QTest::addColumn<QString>("value");
        // The length is given because the text contains a zero byte, where a plain literal would
        // end: 27 bytes of path, the zero and 7 bytes behind it make 35.
        const QByteArray file("/dev/shmem/record_audio.pcm\0garbage", 35);
        // The value ends at the first zero byte. Apart from that flag the input equals the next
        // row's, so thirdParty alone selects the intent and slot ids.
        QTest::newRow("third party") << 4 << true << file << int(RecognizerResult::Recognized) << 4911 << 8435
                                     << "/dev/shmem/record_audio.pcm";
        QTest::newRow("online search") << 4 << false << file << int(RecognizerResult::Recognized) << 4622 << 8312
                                       << "/dev/shmem/record_audio.pcm";
        // Without a zero byte all the data is used, and it is decoded as UTF-8: the two bytes
        // become one character.
        QTest::newRow("no zero byte") << 4 << false << QByteArray("f\xc3\xa4.pcm") << int(RecognizerResult::Recognized)
                                      << 4622 << 8312 << QString::fromUtf8("fä.pcm");
        // Intent id 0 marks a row that expects no intent at all, even though a usable path came
        // with the failed status.
        QTest::newRow("failed") << 1 << true << file << int(RecognizerResult::NotRecognized) << 0 << 0 << QString();
    }
    void recordingResults()
    {
        QFETCH(int, status);
        QFETCH(bool, thirdParty);
        QFETCH(QByteArray, data);
        QFETCH(int, type);
        QFETCH(int, intentId);
        QFETCH(int, slotId);
        QFETCH(QString, value);
        RecognizerResult result;
        // The result starts out filled, so each row also shows that old content is cleared,
        // including when the recording failed.
        result.append(intent(SetDestination));
        QCOMPARE(int(RecognizerResultParser::createRecordingResult(status, data, thirdParty, result)), type);
        if (intentId == 0) {
            QVERIFY(result.order.isEmpty() && result.intents.isEmpty());
            return;
        }
        QCOMPARE(result.order, QList<int>{intentId});
        const RecognizerIntent& i = result.intents.value(intentId);
        QCOMPARE(i.confidence, 0);
        QVERIFY(i.orthography.isEmpty());
        QCOMPARE(i.hints.size(), 1);
        // The path is the only value of the only hint; origin and confidence stay at their empty
        // defaults, as no recognizer answer supplies them.
        QCOMPARE(i.hints.at(0), hint("", 0, {{slotId, value}}));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestRecognizerResult)
#include "tst_recognizerresult.moc"
