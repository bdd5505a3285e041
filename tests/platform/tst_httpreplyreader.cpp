/*
 * Feeds raw HTTP bytes to HttpReplyReader and checks the state it reaches and the HttpData it has
 * built so far. The reader goes from ReadingHeader to ReadingBody and ends in Complete or Failed;
 * feed() returns the state after the new bytes, and finish() tells it that the stream has ended.
 * One table of replies serves both the test that feeds them whole and the one that feeds them in
 * pieces. Other tests cover the size limits, bytes after the end, and the one-shot
 * HttpData::fromRawData(), which has to agree with the reader.
 */
#include "logcapture.h"

#include "services/http/httpdata.h"
#include "services/http/httpreplyreader.h"

#include <QtTest>

// Qt Test stores table cells by their meta type, so the enum has to be declared before it can be
// used as a column and in QFETCH.
Q_DECLARE_METATYPE(HttpReplyReader::State)

class TestHttpReplyReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsReplies_data();
    void readsReplies();
    // Qt Test finds the table by the name of the slot, so this forwards to the shared rows instead
    // of copying them.
    void readsAnyByteSplitLikeTheWhole_data() { readsReplies_data(); }
    void readsAnyByteSplitLikeTheWhole();
    void capsTheReplySize_data();
    void capsTheReplySize();
    void capsTheHeader();
    void endOfStream_data();
    void endOfStream();
    void keepsCookiesAndRepeatedHeaders();
    void keepsBytesAfterTheReplyApart();
    void readsRequests();
    void ignoresBytesAfterFailure();
};

// The expected state is the one right after feeding, without finish(). A reply that still waits
// for bytes is therefore a valid outcome and not an error.
void TestHttpReplyReader::readsReplies_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<HttpReplyReader::State>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    const auto Complete = HttpReplyReader::Complete;
    const auto Failed = HttpReplyReader::Failed;
    QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5\r\n\r\nhello")
                            << Complete << 200 << QByteArray("hello");
    QTest::newRow("length, body arriving") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello")
                                           << HttpReplyReader::ReadingBody << 200 << QByteArray("hello");
    // The status is already known here because its line is complete, even though the header is
    // not.
    QTest::newRow("header arriving") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le")
                                     << HttpReplyReader::ReadingHeader << 200 << QByteArray();
    QTest::newRow("zero length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
                                 << Complete << 200 << QByteArray();
    // Chunk sizes are hexadecimal, so A announces 10 bytes, and the three chunks give 5 + 6 + 10 =
    // 21 bytes. The extension after the semicolon and the trailer after the zero chunk do not end
    // up in the body.
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "5\r\nhello\r\n6;name=value\r\n world\r\nA\r\n0123456789\r\n"
                                           "0\r\nX-Trailer: 1\r\n\r\n")
                             << Complete << 200 << QByteArray("hello world0123456789");
    QTest::newRow("chunked, last chunk missing")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n")
        << HttpReplyReader::ReadingBody << 200 << QByteArray("hello");
    // A reply without a length is normally read until the connection closes. For 204 that would
    // mean waiting for a body that cannot come, so it is complete at the blank line.
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << Complete << 204 << QByteArray();
    // The length describes the body that a 200 would have had. Waiting for those 9 bytes would
    // never end.
    QTest::newRow("304 ignores its length") << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n")
                                            << Complete << 304 << QByteArray();
    // An interim reply is dropped and reading starts over with the next status line, so the caller
    // sees just the 201.
    QTest::newRow("interim 100 skipped")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok")
        << Complete << 201 << QByteArray("ok");
    QTest::newRow("bare LF lines") << QByteArray("HTTP/1.0 200 OK\nContent-Length: 3\n\nabc")
                                   << Complete << 200 << QByteArray("abc");
    QTest::newRow("no reason") << QByteArray("HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n") << Complete << 404 << QByteArray();
    // Neither a length nor chunks: the reader cannot know the end by itself and stays in
    // ReadingBody until finish() is called.
    QTest::newRow("body until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\nsome")
                                      << HttpReplyReader::ReadingBody << 200 << QByteArray("some");

    // From here on the rows fail. Their status and body columns are not compared with the reader,
    // because readsReplies() skips both for a failed state.
    QTest::newRow("not http") << QByteArray("<html>\r\n\r\n") << Failed << 0 << QByteArray();
    QTest::newRow("status out of range") << QByteArray("HTTP/1.1 099 X\r\n\r\n") << Failed << 0 << QByteArray();
    QTest::newRow("status not a number") << QByteArray("HTTP/1.1 2x0 X\r\n\r\n") << Failed << 0 << QByteArray();
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << Failed << 200 << QByteArray();
    // A length consists of digits alone. A lenient number parser would accept the plus sign and
    // read 5.
    QTest::newRow("signed length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello") << Failed << 200 << QByteArray();
    QTest::newRow("two lengths") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!")
                                 << Failed << 200 << QByteArray();
    // The two headers disagree about where the body ends: after 5 bytes or at the zero chunk. The
    // reply is refused rather than choosing one of them.
    QTest::newRow("length and chunked")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
        << Failed << 200 << QByteArray();
    // Chunked is the one coding that is undone, so a list that also names gzip is refused.
    QTest::newRow("unknown coding") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n")
                                    << Failed << 200 << QByteArray();
    QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                    << Failed << 200 << QByteArray();
    // After the 3 announced bytes "hel" a line end has to follow, but "lo" does.
    QTest::newRow("chunk longer than its size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n")
        << Failed << 200 << QByteArray("hel");
    QTest::newRow("folded header") << QByteArray("HTTP/1.1 200 OK\r\nX-A: 1\r\n  continued\r\n\r\n") << Failed << 200 << QByteArray();
    QTest::newRow("space in name") << QByteArray("HTTP/1.1 200 OK\r\nX A: 1\r\n\r\n") << Failed << 200 << QByteArray();
    QTest::newRow("no colon") << QByteArray("HTTP/1.1 200 OK\r\nnonsense\r\n\r\n") << Failed << 200 << QByteArray();
    QTest::newRow("NUL in value") << QByteArray("HTTP/1.1 200 OK\r\nX-A: a\0b\r\n\r\n", 30) << Failed << 200 << QByteArray();
}

void TestHttpReplyReader::readsReplies()
{
    QFETCH(QByteArray, raw);
    QFETCH(HttpReplyReader::State, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    LogCapture log;
    HttpReplyReader reader;
    QCOMPARE(reader.feed(raw), state);
    const HttpData reply = reader.httpData();
    QCOMPARE(reply.isComplete(), state == HttpReplyReader::Complete);
    // A failed reply does not count as having a complete header, even if the fault came later, in
    // the chunks.
    QCOMPARE(reply.isHeaderComplete(), state == HttpReplyReader::Complete || state == HttpReplyReader::ReadingBody);
    QCOMPARE(reply.hasError(), state == HttpReplyReader::Failed);
    // A warning is logged exactly when the reply fails. Incomplete input is silent.
    QCOMPARE(log.count(QtWarningMsg) > 0, state == HttpReplyReader::Failed);
    if (state != HttpReplyReader::Failed) {
        QCOMPARE(reply.statusCode(), status);
        QCOMPARE(reply.body(), body);
    }
    // The one-shot parse agrees.
    const HttpData whole = HttpData::fromRawData(raw);
    // This comparison also covers the failed rows, so both ways of parsing have to leave the same
    // partial body behind.
    QCOMPARE(whole.isComplete(), reply.isComplete());
    QCOMPARE(whole.hasError(), reply.hasError());
    QCOMPARE(whole.body(), reply.body());
}

void TestHttpReplyReader::readsAnyByteSplitLikeTheWhole()
{
    QFETCH(QByteArray, raw);
    QFETCH(HttpReplyReader::State, state);
    QFETCH(QByteArray, body);

    LogCapture log;
    // Pieces of one byte split each CR from its LF and each number between its digits. The other
    // sizes move the cuts to different places. The loop does not stop on failure, so bytes fed
    // after one must not change the state.
    for (int piece : {1, 2, 3, 7, 64}) {
        HttpReplyReader reader;
        for (int pos = 0; pos < raw.size(); pos += piece)
            reader.feed(raw.mid(pos, piece));
        QCOMPARE(reader.state(), state);
        if (state != HttpReplyReader::Failed)
            QCOMPARE(reader.httpData().body(), body);
    }
}

void TestHttpReplyReader::capsTheReplySize_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("bodyBytes");

    // 100000 bytes are announced against a limit of 4096, so the reader has to fail on the header
    // alone, before any body arrives.
    QTest::newRow("announced length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n") << 0;
    // 186A0 is hexadecimal for 100000, so the size line by itself is enough to fail.
    QTest::newRow("chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n186A0\r\n") << 0;
    // No single chunk is too large here. The limit has to hold for the sum.
    QTest::newRow("many chunks") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") << 5000;
    QTest::newRow("until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << 5000;
}

void TestHttpReplyReader::capsTheReplySize()
{
    QFETCH(QByteArray, header);
    QFETCH(int, bodyBytes);

    LogCapture log;
    HttpReplyReader reader(HttpReplyReader::Reply, 4096);
    reader.feed(header);
    // The row with the oversized chunk has sent its size line already and feeds nothing more, so
    // it needs no framing.
    const bool chunks = header.contains("chunked") && bodyBytes > 0;
    // Each step adds 100 body bytes, which as a chunk size is 64 in hexadecimal. The 41st step
    // would bring the body to 4100 bytes, so 5000 are enough to pass the limit.
    for (int sent = 0; sent < bodyBytes && !reader.hasFailed(); sent += 100)
        reader.feed(chunks ? QByteArray("64\r\n") + QByteArray(100, 'x') + "\r\n" : QByteArray(100, 'x'));
    QCOMPARE(reader.state(), HttpReplyReader::Failed);
    QVERIFY(reader.httpData().hasError());
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("larger than 4096 bytes")));
    QVERIFY(reader.httpData().body().size() <= 4096);
}

void TestHttpReplyReader::capsTheHeader()
{
    LogCapture log;
    HttpReplyReader reader;
    reader.feed("HTTP/1.1 200 OK\r\n");
    // Each line has at least 54 bytes, so all 2000 would come to more than 100000. The blank line
    // is never sent, which keeps the reader in the header. The number makes each name different,
    // so the lines are not joined as repeats.
    for (int i = 0; i < 2000 && !reader.hasFailed(); ++i)
        reader.feed("X-Filler-" + QByteArray::number(i) + ": " + QByteArray(40, 'y') + "\r\n");
    QCOMPARE(reader.state(), HttpReplyReader::Failed);

    HttpReplyReader endless;
    // Without a line end there is no header line to count or check, so the unfinished line has to
    // be limited too.
    for (int i = 0; i < 100 && !endless.hasFailed(); ++i)
        endless.feed(QByteArray(1024, 'z')); // one line without end
    QCOMPARE(endless.state(), HttpReplyReader::Failed);
}

void TestHttpReplyReader::endOfStream_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("complete");

    // This is the one row in which the end of the stream is also the proper end of the body. The
    // others have promised more than they sent.
    QTest::newRow("body until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\nall of it") << true;
    QTest::newRow("short of its length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort") << false;
    QTest::newRow("chunks unfinished") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhe") << false;
    QTest::newRow("header unfinished") << QByteArray("HTTP/1.1 200 OK\r\n") << false;
}

void TestHttpReplyReader::endOfStream()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, complete);

    LogCapture log;
    HttpReplyReader reader;
    reader.feed(raw);
    QCOMPARE(reader.finish(), complete ? HttpReplyReader::Complete : HttpReplyReader::Failed);
    // The third argument tells the one-shot parser that the data ends here, which has to give the
    // same result as calling finish().
    QCOMPARE(HttpData::fromRawData(raw, false, true).isComplete(), complete);
    if (complete)
        QCOMPARE(reader.httpData().body(), QByteArray("all of it"));
}

void TestHttpReplyReader::keepsCookiesAndRepeatedHeaders()
{
    HttpReplyReader reader;
    reader.feed("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nX-List: one\r\nset-cookie: b=2\r\n"
                "x-list: two\r\nContent-Length: 0\r\n\r\n");
    const HttpData reply = reader.httpData();
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // arguments at the comma inside the braces.
    QCOMPARE(reply.cookies(), (QList<QByteArray>{"a=1; Path=/", "b=2"}));
    // Repeated headers are joined with a comma in the order of arrival. Cookies are kept as a list
    // instead, since a comma can occur inside a cookie, for example in an Expires date.
    QCOMPARE(reply.headers().value("x-list"), QByteArray("one, two"));
    QCOMPARE(reply.header("X-LIST"), QByteArray("one, two"));
    QVERIFY(!reply.hasHeader("set-cookie"));
}

void TestHttpReplyReader::keepsBytesAfterTheReplyApart()
{
    HttpReplyReader reader;
    reader.feed("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcHTTP/1.1 500");
    QVERIFY(reader.isComplete());
    QCOMPARE(reader.httpData().body(), QByteArray("abc"));
    // The length of 3 ends the body after "abc". What follows is kept apart without being parsed,
    // so the unfinished status line neither fails nor changes the reply.
    QCOMPARE(reader.surplus(), QByteArray("HTTP/1.1 500"));
    reader.feed(QByteArray(10000000, 'x')); // after the end: no limit applies, nothing is parsed
    QVERIFY(reader.isComplete());
}

void TestHttpReplyReader::readsRequests()
{
    const HttpData request = HttpData::fromRawData(
        "POST /stt/GetResult?a=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\nbody", true);
    QVERIFY(request.isComplete());
    QCOMPARE(request.method(), HttpMethod::Post);
    // The URL of a parsed request is the target as it stood in the request line. The host is not
    // added from the Host header.
    QCOMPARE(request.url(), QStringLiteral("/stt/GetResult?a=1"));
    QCOMPARE(request.body(), QByteArray("body"));
    // A request without a length has no body and is complete at the blank line, whereas a reply of
    // the same form would be read until the connection closes.
    QCOMPARE(HttpData::fromRawData("GET / HTTP/1.1\r\n\r\n", true).isComplete(), true);
    LogCapture log;
    QVERIFY(HttpData::fromRawData("BREW / HTTP/1.1\r\n\r\n", true).hasError());
}

void TestHttpReplyReader::ignoresBytesAfterFailure()
{
    LogCapture log;
    HttpReplyReader reader;
    reader.feed("garbage\r\n");
    QVERIFY(reader.hasFailed());
    QCOMPARE(reader.feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), HttpReplyReader::Failed);
    // Failed is final until reset(), which makes the same reader usable for a new reply.
    reader.reset();
    QCOMPARE(reader.feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), HttpReplyReader::Complete);
    // The one warning is from the garbage line. The bytes dropped after the failure and the reply
    // read after reset() add none.
    QCOMPARE(log.count(QtWarningMsg), 1);
}

QTEST_GUILESS_MAIN(TestHttpReplyReader)
#include "tst_httpreplyreader.moc"
