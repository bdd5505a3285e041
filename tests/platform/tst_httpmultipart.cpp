/*
 * Assembles multipart bodies from small helpers, wraps them in a reply and checks what
 * HttpMultiPart::fromData() makes of them. The call returns a pair: whether the body could be
 * read, and the parsed parts, which are then looked up by name and checked against expected header
 * values. Malformed bodies have to fail as a whole, while well-formed parts with unexpected
 * headers still parse and fail later in check(). The remaining tests cover the header value
 * classes by themselves. LogCapture records the warnings, since these are part of the tested
 * behaviour.
 */
#include "logcapture.h"

#include "services/http/httpheadercontentdisposition.h"
#include "services/http/httpheadercontenttype.h"
#include "services/http/httpmultipart.h"

#include <QtTest>

namespace {

// Has to stand before End, which is built from it: globals in one source file are initialized in
// the order of their definition.
const QByteArray Boundary = "xYzZY-42";

// Builds one delimiter line, the headers, a blank line and the data. The CR LF after the data
// belongs to the next delimiter and not to the data, so a part has to be followed by another part
// or by End. A null argument leaves its header out, while an empty but non-null one would write
// the header without a value.
QByteArray part(const QByteArray& disposition, const QByteArray& type, const QByteArray& data)
{
    QByteArray raw = "--" + Boundary + "\r\n";
    if (!disposition.isNull())
        raw += "Content-Disposition: " + disposition + "\r\n";
    if (!type.isNull())
        raw += "Content-Type: " + type + "\r\n";
    return raw + "\r\n" + data + "\r\n";
}

// The JSON text holds the delimiter "--xYzZY-42" in the middle of a line and followed by an x. A
// parser that searched for the delimiter without looking at line starts would cut the payload
// there.
QByteArray payloadPart(const QByteArray& type = "application/json; charset=UTF-8")
{
    return part("form-data; name=\"Payload\"", type, "{\"answer\":\"--" + Boundary + "x\"}");
}

// The file name is put between the quotes without escaping, so it must not contain quotes or
// backslashes.
QByteArray audioPart(const QByteArray& fileName, const QByteArray& data)
{
    return part("form-data; name=\"AudioData\"; filename=\"" + fileName + "\"", "application/octet-stream", data);
}

// The header name is lower case on purpose of no caller: fromData() finds the boundary under it
// all the same. Passing another type lets a test combine an intact body with a wrong Content-Type.
HttpData replyWith(const QByteArray& body, const QByteArray& type = "multipart/form-data; boundary=" + Boundary)
{
    HttpData reply;
    reply.setStatusCode(200);
    reply.headers().insert("content-type", type);
    reply.setBody(body);
    return reply;
}

const QByteArray End = "--" + Boundary + "--\r\n";

} // namespace

class TestHttpMultiPart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsPartsInOrder();
    void validation_data();
    void validation();
    void rejectsMalformedBodies_data();
    void rejectsMalformedBodies();
    void headerValues_data();
    void headerValues();
    void checksWarnAsExpected();
};

void TestHttpMultiPart::readsPartsInOrder()
{
    // Audio data holding CR LF, a dash line and the boundary text without its line break.
    const QByteArray first = QByteArray("\x00\x01\r\n--\r\n", 8) + Boundary;
    // Text before the first delimiter and after the closing one is not part of any part and has to
    // be skipped. The first audio block contains a line of two dashes and, at a line start, the
    // boundary text without its dashes, neither of which may end the part.
    const QByteArray body = "preamble to ignore\r\n" + payloadPart() + audioPart("one.pcm", first)
        + audioPart("two.pcm", "2") + audioPart("three.pcm", QByteArray()) + End + "epilogue";
    const auto parsed = HttpMultiPart::fromData(replyWith(body));
    QVERIFY(parsed.first);
    // One payload and three audio parts. The last one has no data but still counts.
    QCOMPARE(parsed.second.parts().size(), 4);
    const QList<HttpMultiPart::HttpPart> audio = parsed.second.getParts("AudioData");
    QCOMPARE(audio.size(), 3);
    QCOMPARE(audio.at(0).data(), first);
    QCOMPARE(audio.at(1).data(), QByteArray("2"));
    QCOMPARE(audio.at(2).data(), QByteArray());
    QCOMPARE(audio.at(2).headers().get<HttpHeaderContentDisposition>().fileName(), QByteArray("three.pcm"));
    // part() writes the name as Content-Disposition, yet it is found here in lower case.
    QVERIFY(audio.at(0).headers().values().contains("content-disposition"));

    const QList<HttpMultiPart::HttpPart> payload = parsed.second.getParts("Payload");
    QCOMPARE(payload.size(), 1);
    QCOMPARE(payload.at(0).data(), "{\"answer\":\"--" + Boundary + "x\"}");
    QVERIFY(payload.at(0).headers().check(HttpHeaderContentType("application/json", "UTF-8")));
    QVERIFY(payload.at(0).headers().check(HttpHeaderContentDisposition("form-data", "Payload")));
    // Part names are matched with their case, unlike header names.
    QVERIFY(parsed.second.getParts("payload").isEmpty());
}

// Every body in this table is well formed and has to parse. The two numbers say how many parts
// carry each name, and the two flags say whether the headers of those parts pass the checks in
// validation().
void TestHttpMultiPart::validation_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("payloads");
    QTest::addColumn<int>("audioParts");
    QTest::addColumn<bool>("payloadChecks");
    QTest::addColumn<bool>("audioChecks");

    QTest::newRow("one payload, one audio") << payloadPart() + audioPart("a.pcm", "x") + End << 1 << 1 << true << true;
    // Media type and charset are compared without regard to case.
    QTest::newRow("charset in another case") << payloadPart("Application/JSON; charset=utf-8") + audioPart("a", "x") + End
                                             << 1 << 1 << true << true;
    // Duplicates are not merged or refused by the parser: both parts are returned, so a caller
    // that expects one has to count them.
    QTest::newRow("duplicate payload") << payloadPart() + payloadPart() + audioPart("a", "x") + End << 2 << 1 << true << true;
    // With no audio part the loop over them does not run, so the flag stays true. It has to,
    // because the test expects a warning as soon as either flag is false.
    QTest::newRow("no audio") << payloadPart() + End << 1 << 0 << true << true;
    QTest::newRow("wrong charset") << payloadPart("application/json; charset=ISO-8859-1") + audioPart("a", "x") + End
                                   << 1 << 1 << false << true;
    QTest::newRow("no charset") << payloadPart("application/json") + audioPart("a", "x") + End << 1 << 1 << false << true;
    // The null type makes part() leave out the Content-Type line, so the check fails for lack of
    // the header. The name is also written without quotes here.
    QTest::newRow("payload without type") << part("form-data; name=Payload", QByteArray(), "{}") + audioPart("a", "x") + End
                                          << 1 << 1 << false << true;
    // The expected type names no charset, so one that was sent counts as a difference.
    QTest::newRow("audio with a charset")
        << payloadPart() + part("form-data; name=AudioData; filename=a", "application/octet-stream; charset=UTF-8", "x") + End
        << 1 << 1 << true << false;
    QTest::newRow("audio as attachment")
        << payloadPart() + part("attachment; name=AudioData; filename=a", "application/octet-stream", "x") + End
        << 1 << 1 << true << false;
    // The parser and the checks accept any file name and do not judge its path. Code that uses the
    // name has to deal with that itself.
    QTest::newRow("hostile file name") << payloadPart() + audioPart("../../mnt/share/speech/context.v2.db.sqlite", "x") + End
                                       << 1 << 1 << true << true;
}

void TestHttpMultiPart::validation()
{
    QFETCH(QByteArray, body);
    QFETCH(int, payloads);
    QFETCH(int, audioParts);
    QFETCH(bool, payloadChecks);
    QFETCH(bool, audioChecks);

    // Created before parsing, so a warning from fromData() would be counted too and break the rows
    // that expect none.
    LogCapture log;
    const auto parsed = HttpMultiPart::fromData(replyWith(body));
    QVERIFY(parsed.first);
    const auto payload = parsed.second.getParts("Payload");
    const auto audio = parsed.second.getParts("AudioData");
    QCOMPARE(payload.size(), payloads);
    QCOMPARE(audio.size(), audioParts);
    for (const auto& part : payload) {
        // The expected disposition has no file name. Audio parts do send one and still pass the
        // same kind of check below, so check() does not compare it.
        const bool ok = part.headers().check(HttpHeaderContentDisposition("form-data", "Payload"))
            && part.headers().check(HttpHeaderContentType("application/json", "UTF-8"));
        QCOMPARE(ok, payloadChecks);
    }
    for (const auto& part : audio) {
        const bool ok = part.headers().check(HttpHeaderContentDisposition("form-data", "AudioData"))
            && part.headers().check(HttpHeaderContentType("application/octet-stream"));
        QCOMPARE(ok, audioChecks);
    }
    // Warnings have to appear exactly when at least one of the two checks is expected to fail.
    QCOMPARE(log.count(QtWarningMsg) > 0, !(payloadChecks && audioChecks));
}

void TestHttpMultiPart::rejectsMalformedBodies_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    const QByteArray type = "multipart/form-data; boundary=" + Boundary;
    const QByteArray whole = payloadPart() + audioPart("a", "0123456789") + End;
    // The cut falls after "01234", so the payload before it is complete and the audio part is not.
    QTest::newRow("truncated in the data") << type << whole.left(whole.indexOf("0123") + 5);
    QTest::newRow("close delimiter missing") << type << payloadPart() + audioPart("a", "x");
    // The first Content-Type is that of the payload, so the body ends after a complete
    // Content-Disposition line with no blank line to close the headers.
    QTest::newRow("truncated in a header") << type << whole.left(whole.indexOf("Content-Type"));
    QTest::newRow("no parts") << type << End;
    QTest::newRow("no delimiter") << type << QByteArray("just text");
    QTest::newRow("empty body") << type << QByteArray();
    // From here to the row with the long boundary the body itself is intact, and the fault lies in
    // the Content-Type of the reply.
    QTest::newRow("not multipart") << QByteArray("application/json") << whole;
    QTest::newRow("no boundary") << QByteArray("multipart/form-data") << whole;
    QTest::newRow("other boundary") << QByteArray("multipart/form-data; boundary=other") << whole;
    // RFC 2046 allows at most 70 characters in a boundary.
    QTest::newRow("boundary too long") << "multipart/form-data; boundary=" + QByteArray(71, 'b') << whole;
    // The names differ just in case and therefore count as the same header. Within a part a repeat
    // is an error.
    QTest::newRow("repeated header") << type
        << "--" + Boundary + "\r\nContent-Type: a/b\r\ncontent-type: c/d\r\n\r\nx\r\n" + End;
    QTest::newRow("malformed header line") << type << "--" + Boundary + "\r\nno colon here\r\n\r\nx\r\n" + End;
    QTest::newRow("garbage after delimiter") << type << "--" + Boundary + "junk\r\n\r\nx\r\n" + End;
}

void TestHttpMultiPart::rejectsMalformedBodies()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    LogCapture log;
    const auto parsed = HttpMultiPart::fromData(replyWith(body, contentType));
    QVERIFY(!parsed.first);
    // A failure leaves no parts at all, not even those that were complete before the fault, as in
    // the rows that are cut off in the audio part.
    QVERIFY(parsed.second.parts().isEmpty());
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Could not read the multipart body")));
}

void TestHttpMultiPart::headerValues_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QByteArray>("toLine");

    // toLine() writes a normalized form: quotes are dropped where the value can stand without
    // them, as with AudioData, and kept where it holds a space.
    QTest::newRow("quoted") << QByteArray("form-data; name=\"AudioData\"; filename=\"a b.pcm\"")
                            << QByteArray("form-data") << QByteArray("AudioData") << QByteArray("a b.pcm")
                            << QByteArray("form-data; name=AudioData; filename=\"a b.pcm\"");
    // Spaces around the separators are removed. The parameter size has no accessor in this test
    // but is still kept in the output.
    QTest::newRow("tokens, spaces") << QByteArray("  form-data ;name=Payload ; size=12 ")
                                    << QByteArray("form-data") << QByteArray("Payload") << QByteArray()
                                    << QByteArray("form-data; name=Payload; size=12");
    // fileName() returns the path unchanged, so it must not be taken for a plain file name. The
    // slashes make the quotes necessary.
    QTest::newRow("traversing name kept as sent") << QByteArray("form-data; name=a; filename=\"../../x\"")
                                                  << QByteArray("form-data") << QByteArray("a") << QByteArray("../../x")
                                                  << QByteArray("form-data; name=a; filename=\"../../x\"");
    // Without the C++ escapes the value reads a\"b\\c between its quotes. Parsing removes one
    // level of backslashes to give a"b\c, and toLine() puts it back.
    QTest::newRow("escapes") << QByteArray("form-data; filename=\"a\\\"b\\\\c\"")
                             << QByteArray("form-data") << QByteArray() << QByteArray("a\"b\\c")
                             << QByteArray("form-data; filename=\"a\\\"b\\\\c\"");
    // This row and those below it are malformed. The whole value then comes back empty, including
    // the form-data type that could have been read.
    QTest::newRow("unclosed quote") << QByteArray("form-data; filename=\"abc") << QByteArray() << QByteArray()
                                    << QByteArray() << QByteArray();
    QTest::newRow("parameter twice") << QByteArray("form-data; filename=a; filename=b") << QByteArray()
                                     << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("no type") << QByteArray("; name=a") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("parameter without value") << QByteArray("form-data; name") << QByteArray() << QByteArray()
                                             << QByteArray() << QByteArray();
}

void TestHttpMultiPart::headerValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, fileName);
    QFETCH(QByteArray, toLine);

    const HttpHeaderContentDisposition value = HttpHeaderContentDisposition::fromLine(line);
    QCOMPARE(value.type(), type);
    QCOMPARE(value.name(), name);
    QCOMPARE(value.fileName(), fileName);
    QCOMPARE(value.toLine(), toLine);
    // Parsing the normalized line must give the same line again. For the malformed rows this means
    // that an empty line stays empty.
    QCOMPARE(HttpHeaderContentDisposition::fromLine(value.toLine()).toLine(), toLine);
    QVERIFY(value.compare(value, false));
}

void TestHttpMultiPart::checksWarnAsExpected()
{
    const HttpHeaderContentType json = HttpHeaderContentType::fromLine("application/json; charset=\"UTF-8\"");
    QCOMPARE(json.mediaType(), QByteArray("application/json"));
    QCOMPARE(json.charset(), QByteArray("UTF-8"));
    QCOMPARE(json.toLine(), QByteArray("application/json; charset=UTF-8"));
    // A media type needs exactly one slash. No slash or two of them give an empty value.
    QVERIFY(HttpHeaderContentType::fromLine("nonsense").isEmpty());
    QVERIFY(HttpHeaderContentType::fromLine("a/b/c").isEmpty());
    // The second argument decides about the file name: with false a missing one is a difference,
    // with true it is ignored. The part name is compared with its case either way, as the third
    // line shows.
    QVERIFY(!HttpHeaderContentDisposition("form-data", "a", "x").compare(HttpHeaderContentDisposition("form-data", "a"), false));
    QVERIFY(HttpHeaderContentDisposition("form-data", "a", "x").compare(HttpHeaderContentDisposition("form-data", "a"), true));
    QVERIFY(!HttpHeaderContentDisposition("form-data", "A").compare(HttpHeaderContentDisposition("form-data", "a"), true));

    HttpMultiPart::HttpHeaders headers({{"content-type", "text/plain; charset=latin1"}});
    LogCapture log;
    QVERIFY(!headers.check(HttpHeaderContentType("application/json", "UTF-8")));
    QCOMPARE(log.count(QtWarningMsg), 1);
    // Only the end of the message is compared and runs of white space are collapsed, so a prefix
    // in front of the text does no harm.
    const QString message = log.messages(QtWarningMsg).at(0).simplified();
    QVERIFY2(message.endsWith(QStringLiteral(
                 "Received header \"Content-Type\" with value \"text/plain; charset=latin1\" when "
                 "\"application/json; charset=UTF-8\" was expected")),
             qPrintable(message));
    // Without this the first message would still be the one from check(), and the index 0 below
    // would read the wrong one.
    log.clear();
    // Asking for a header that is not there gives an empty value and a warning.
    QVERIFY(headers.get<HttpHeaderContentDisposition>().isEmpty());
    QVERIFY(log.messages(QtWarningMsg).at(0).simplified().endsWith(QStringLiteral("Could not find header \"Content-Disposition\"")));
}

QTEST_GUILESS_MAIN(TestHttpMultiPart)
#include "tst_httpmultipart.moc"
