/*
 * Builds HttpData objects as requests and replies, then compares the bytes they produce and the
 * problems they report with fixed expectations. The request tests set a method, URL, headers,
 * cookies and body, and read them back through toRawData(), toRawHeader(), requestTarget() or
 * problems(). Table-driven tests pair a slot with another of the same name ending in _data, which
 * Qt Test runs first to fill the rows. The reply test feeds written bytes back into fromRawData(),
 * so writer and parser check each other.
 */
#include "logcapture.h"

#include "services/http/httpdata.h"

#include <QtTest>

class TestHttpData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesRequests();
    void encodesTheRequestTarget_data();
    void encodesTheRequestTarget();
    void findsProblems_data();
    void findsProblems();
    void headersIgnoreCase();
    void encodesQueryValues();
    void writesReplies();
};

void TestHttpData::writesRequests()
{
    HttpData request;
    request.setMethod(HttpMethod::Post);
    request.setUrl(QStringLiteral("http://backend.example:8080/stt?AppID=poi&LastPacket=0"));
    // Content-Type goes in before Content-Length but is expected after it below, so the output
    // does not follow the order of insertion. The 5 has to match the body set next, or problems()
    // would not be empty.
    request.headers().insert("Content-Type", "text/xml");
    request.headers().insert("Content-Length", "5");
    request.setBody("<a/>!");
    // Cookies are given in the form a server sends them. The Cookie line keeps just the text
    // before the first semicolon, so "JSESSIONID=abc; Path=/; HttpOnly" becomes "JSESSIONID=abc",
    // and "broken", which has no equals sign, passes through whole.
    request.setCookies({"JSESSIONID=abc; Path=/; HttpOnly", "lb=2", "broken"});
    QVERIFY(request.problems().isEmpty());
    QCOMPARE(request.toRawData(),
             QByteArray("POST /stt?AppID=poi&LastPacket=0 HTTP/1.1\r\n"
                        "Host: backend.example:8080\r\n"
                        "Content-Length: 5\r\n"
                        "Content-Type: text/xml\r\n"
                        "Cookie: JSESSIONID=abc; lb=2; broken\r\n"
                        "\r\n<a/>!"));
    // The body "<a/>!" is 5 bytes long, so cutting 5 bytes off the end leaves the header together
    // with its closing blank line.
    QCOMPARE(request.toRawHeader(), request.toRawData().left(request.toRawData().size() - 5));

    // A POST without a body still announces its length; no cookies, no header.
    HttpData empty;
    empty.setMethod(HttpMethod::Post);
    empty.setUrl(QStringLiteral("http://h/"));
    QCOMPARE(empty.toRawData(), QByteArray("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"));
}

void TestHttpData::encodesTheRequestTarget_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("plain") << QStringLiteral("http://h/a/b?x=1&y=2") << QByteArray("/a/b?x=1&y=2");
    // A request line cannot have an empty target, so a URL without a path asks for the root.
    QTest::newRow("no path") << QStringLiteral("http://h") << QByteArray("/");
    QTest::newRow("space") << QStringLiteral("http://h/a b?v=x y") << QByteArray("/a%20b?v=x%20y");
    // The character is encoded as its UTF-8 bytes: U+00FC becomes C3 BC and so %C3%BC.
    QTest::newRow("non-ASCII") << QStringLiteral("http://h/?v=\u00fc") << QByteArray("/?v=%C3%BC");
    // An existing escape must survive unchanged. Decoding %26 would split the value at a new
    // ampersand, and encoding it again would give %2526.
    QTest::newRow("already encoded") << QStringLiteral("http://h/?v=a%26b") << QByteArray("/?v=a%26b");
    QTest::newRow("fragment dropped") << QStringLiteral("http://h/p#frag") << QByteArray("/p");
}

void TestHttpData::encodesTheRequestTarget()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, target);
    HttpData request;
    request.setMethod(HttpMethod::Get);
    request.setUrl(url);
    QCOMPARE(request.requestTarget(), target);
    QVERIFY(request.problems().isEmpty());
}

// Each row breaks one thing and keeps the rest valid, so a reported problem can be traced to that
// one cause. Rows about the cookie or URL use the harmless header "X: x".
void TestHttpData::findsProblems_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("cookie");
    QTest::addColumn<QString>("url");

    const QString url = QStringLiteral("http://h/");
    QTest::newRow("CR LF in value") << QByteArray("Keyword") << QByteArray("x\r\nEvil: 1") << QByteArray() << url;
    QTest::newRow("LF in value") << QByteArray("Keyword") << QByteArray("x\nEvil: 1") << QByteArray() << url;
    QTest::newRow("CR in value") << QByteArray("Keyword") << QByteArray("x\r") << QByteArray() << url;
    // The explicit length 3 is needed because a QByteArray made from a plain C string stops at the
    // first NUL, which would leave the valid value "a".
    QTest::newRow("NUL in value") << QByteArray("Keyword") << QByteArray("a\0b", 3) << QByteArray() << url;
    QTest::newRow("LF in name") << QByteArray("Key\nword") << QByteArray("x") << QByteArray() << url;
    QTest::newRow("colon in name") << QByteArray("Key:word") << QByteArray("x") << QByteArray() << url;
    QTest::newRow("space in name") << QByteArray("Key word") << QByteArray("x") << QByteArray() << url;
    QTest::newRow("empty name") << QByteArray() << QByteArray("x") << QByteArray() << url;
    QTest::newRow("CR LF in cookie") << QByteArray("X") << QByteArray("x") << QByteArray("a=1\r\nEvil: 1") << url;
    // The request in findsProblems() has no body, so an announced length of 7 contradicts it.
    QTest::newRow("wrong length") << QByteArray("Content-Length") << QByteArray("7") << QByteArray() << url;
    // The Host line is derived from the URL, so a caller may not add a second one. The lower-case
    // spelling shows that the check ignores case.
    QTest::newRow("own Host") << QByteArray("host") << QByteArray("other") << QByteArray() << url;
    QTest::newRow("own chunking") << QByteArray("Transfer-Encoding") << QByteArray("chunked") << QByteArray() << url;
    QTest::newRow("no host") << QByteArray("X") << QByteArray("x") << QByteArray() << QStringLiteral("/relative");
    QTest::newRow("CR LF in URL") << QByteArray("X") << QByteArray("x") << QByteArray()
                                  << QStringLiteral("http://h/a\r\nEvil: 1");
}

void TestHttpData::findsProblems()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, cookie);
    QFETCH(QString, url);

    HttpData request;
    request.setMethod(HttpMethod::Post);
    request.setUrl(url);
    request.headers().insert(name, value);
    // An empty cookie column means that the row is not about cookies, so none are set.
    if (!cookie.isEmpty())
        request.setCookies({cookie});
    // Of the rows in the table, just "CR LF in URL" contains a CR here. The "no host" row
    // therefore still has to be reported as a problem.
    const bool urlProblem = url.contains(QLatin1Char('\r'));
    // Either refused, or the URL was encoded so that no raw CR or LF reaches the request line.
    if (urlProblem && request.problems().isEmpty())
        QVERIFY(!request.toRawHeader().contains("\r\nEvil"));
    else
        QVERIFY2(!request.problems().isEmpty(), qPrintable(request.toRawHeader()));
}

void TestHttpData::headersIgnoreCase()
{
    HttpData data;
    data.setHeader("content-type", "a");
    data.setHeader("Content-Type", "b");
    // The second setHeader() replaced the first value although the case differs. Two entries here
    // would put the same header on the wire twice.
    QCOMPARE(data.headers().size(), 1);
    QCOMPARE(data.header("CONTENT-TYPE"), QByteArray("b"));
    QVERIFY(data.hasHeader("content-TYPE"));
    // Names are matched whole, so a mere prefix of a stored name is not found.
    QVERIFY(!data.hasHeader("content"));
}

void TestHttpData::encodesQueryValues()
{
    // Pairs are written in the given order behind a leading question mark. Characters that would
    // end or split a value are escaped, so "1.2 a&b=c#d" becomes 1.2%20a%26b%3Dc%23d and the CR LF
    // becomes %0D%0A. An empty value keeps its name and equals sign.
    const QByteArray query = HttpData::queryString({{"AppID", "poi"},
                                                    {"HuSwVer", "1.2 a&b=c#d"},
                                                    {"SessionID", "x\r\nHost: evil"},
                                                    {"Lang", "d\xc3\xa9"},
                                                    {"Empty", ""}});
    QCOMPARE(query, QByteArray("?AppID=poi&HuSwVer=1.2%20a%26b%3Dc%23d&SessionID=x%0D%0AHost%3A%20evil"
                               "&Lang=d%C3%A9&Empty="));
    // Without pairs not even the question mark is written, so the result can be appended to a URL
    // unconditionally.
    QVERIFY(HttpData::queryString({}).isEmpty());
    // The writer keeps the encoding as it is.
    HttpData request;
    request.setMethod(HttpMethod::Post);
    // The query is pure ASCII after encoding, so the conversion from Latin-1 loses nothing.
    request.setUrl(QStringLiteral("http://h/stt") + QString::fromLatin1(query));
    QCOMPARE(request.requestTarget(), "/stt" + query);
    QVERIFY(request.problems().isEmpty());
}

void TestHttpData::writesReplies()
{
    HttpData reply;
    reply.setStatusCode(200);
    reply.setReasonPhrase("OK");
    reply.headers().insert("content-length", "2");
    reply.setCookies({"a=1; Path=/"});
    reply.setBody("ok");
    const HttpData back = HttpData::fromRawData(reply.toRawData());
    QVERIFY(back.isComplete());
    QCOMPARE(back.statusCode(), 200);
    // In a reply the cookie keeps its attributes, here "; Path=/", whereas a request drops them.
    QCOMPARE(back.cookies(), reply.cookies());
    QCOMPARE(back.body(), QByteArray("ok"));
}

// Runs the slots with a QCoreApplication, so no display is needed. The moc output has to be
// included after it because Q_OBJECT is used in a .cpp file and the generated code needs the class
// definition.
QTEST_GUILESS_MAIN(TestHttpData)
#include "tst_httpdata.moc"
