/*
 * Runs a GoogleLocalSearchStrategy against a scripted HTTP server and checks both sides of the
 * exchange: the requests it sends and what it makes of the replies. A search is a metadata POST,
 * an upload of the encoded recording and a poll that is tried up to three times; the text found is
 * written into the intent's only hint. Replies are handed out in the order they were queued, so a
 * test queues them before it starts the run. Each test that needs a server builds its own World,
 * so cookies, request counts and connections start from nothing. Failures are told apart by the
 * captured warnings, the number of requests and the state of the result slot.
 */
#include "remoteproviderfixture.h"
#include "lentrun.h"
#include "logcapture.h"
#include "poolthread.h"

#include "context/contextmanager.h"
#include "context/strategies/googlelocalsearchstrategy.h"
#include "core/language.h"
#include "core/platformpath.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QtTest>

namespace {

// The strategy acts on this intent id; ignoresOtherIntents() shows that the next number, 4623, is
// left alone.
constexpr int PoiIntent = 4622;
// Input slot: the path of the recorded audio. A search leaves both the slot and the file as they
// were.
constexpr int RecordedSlot = 8312;
// Output slot: the words found. A search that was refused or failed leaves it present but empty,
// while an intent that is not handled does not get it at all.
constexpr int SearchSlot = 8313;

// The expected text is "coffee near station". "near" carries "nsb" and still gets a space before
// it, as the word to its left has no "nsa"; the "nsa" of "station" has no word after it to act on.
const QByteArray ResultXml = "<?xml version=\"1.0\"?><sttResponse><result><wl>"
                             "<w>coffee</w><w d=\"nsb\">near</w><w d=\"nsa\">station</w></wl></result></sttResponse>";

HttpTestServer::Reply xmlReply(const QByteArray& body)
{
    return HttpTestServer::Reply(200).header("Content-Type", "text/xml").body(body);
}

// "c007=v" and so on: names that sort in the order they are numbered.
QByteArray numberedCookie(int number)
{
    // Padding to three digits keeps text order and number order the same: without it "c10" would
    // sort before "c9". This holds up to 999, as longer numbers are not cut.
    return "c" + QByteArray::number(number).rightJustified(3, '0') + "=v";
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot it is named after, which then runs once for each row and reads the columns by name with
// QFETCH.
class TestGoogleLocalSearchStrategy : public QObject
{
    Q_OBJECT

private:
    // A fresh world for each test: server, services, manager (for the language) and strategy.
    struct World : RemoteProviderFixture
    {
        // The address and the capabilities are in place before the manager and the strategy are
        // created. The strategy under test is a separate object that is merely given the manager;
        // it is not the instance the manager has registered, which runsInTheManager() covers.
        World()
        {
            services->setRequestUrl(OffboardServices::SpeechToText, server.url(QStringLiteral("/stt/v2")));
            // Both capability bits are needed: refusesWithoutSending() shows that 1 or 2 alone
            // makes the strategy refuse.
            tracker->setCapabilities(3);
            manager.reset(new ContextManager);
            manager->setLanguage(Language_de_DE);
            strategy.reset(new GoogleLocalSearchStrategy);
            strategy->setContextManager(manager.get());
            strategy->setReplyTimeout(ReplyTimeoutMs);
            strategy->setSliceLength(50);
            settle();
            recording = writeRecording(QStringLiteral("/dev/shmem/record_audio.pcm"));
        }
        // A fresh intent the strategy accepts: the right id and exactly one hint, which names the
        // recording. SearchSlot is left out on purpose, so a test can see whether the run created
        // it.
        RecognizerIntent poiIntent() const
        {
            RecognizerIntent intent;
            intent.id = PoiIntent;
            RecognizerHint hint;
            hint.origin = QStringLiteral("offboard");
            hint.values.insert(RecordedSlot, recording);
            intent.hints.append(hint);
            return intent;
        }
        // The three replies of a search that succeeds, with optional cookies on the upload and poll replies.
        void enqueueSearch(const QList<QByteArray>& uploadCookies = {}, const QList<QByteArray>& pollCookies = {})
        {
            // The first reply, to the metadata request, sets no cookie here.
            enqueueSearchSetting({}, uploadCookies, pollCookies);
        }
        // The three replies of a search that succeeds, each setting the cookies given for it.
        void enqueueSearchSetting(const QList<QByteArray>& metaCookies, const QList<QByteArray>& uploadCookies,
                                  const QList<QByteArray>& pollCookies)
        {
            // The reply is taken by value, so the headers go onto a copy that is then returned.
            // Each cookie becomes a Set-Cookie line of its own, because attributes after ";"
            // belong to one cookie only.
            const auto setting = [](HttpTestServer::Reply reply, const QList<QByteArray>& cookies) {
                for (const QByteArray& cookie : cookies)
                    reply.header("Set-Cookie", cookie);
                return reply;
            };
            // Queue order decides which request gets which reply: metadata, upload, poll. 204 is
            // enough for the first two requests, but the poll needs 200 with a body.
            server.enqueue(setting(HttpTestServer::Reply(204), metaCookies));
            server.enqueue(setting(HttpTestServer::Reply(200).body("ok"), uploadCookies));
            server.enqueue(setting(xmlReply(ResultXml), pollCookies));
        }
        // Empty answers to the first two requests, then `poll` as the poll's reply.
        void enqueuePoll(const HttpTestServer::Reply& poll)
        {
            // 204 counts as success for the metadata and the upload, so the search gets as far as
            // the poll. Sent as a poll reply it would mean "no result yet" and lead to another
            // try.
            server.enqueue(HttpTestServer::Reply(204));
            server.enqueue(HttpTestServer::Reply(204));
            server.enqueue(poll);
        }
        // Members are destroyed in reverse order, so the strategy goes before the manager whose
        // plain pointer it was given, and both go before the server in the base class. Keep this
        // order.
        std::unique_ptr<ContextManager> manager;
        std::unique_ptr<GoogleLocalSearchStrategy> strategy;
        QString recording;
    };

private Q_SLOTS:
    // Pins down the wire format of one successful search: targets, query order, headers and bodies
    // of all three requests.
    void sendsTheThreeRequestsExactly()
    {
        World world;
        LogCapture log;
        world.enqueueSearch();
        RecognizerIntent intent = world.poiIntent();

        // The run works on the intent passed in, so the result is read from the same object
        // afterwards.
        QVERIFY(runWith(*world.manager, world.strategy.get(), intent));
        QCOMPARE(intent.hints.first().values.value(SearchSlot), QStringLiteral("coffee near station"));
        QCOMPARE(intent.hints.first().values.value(RecordedSlot), world.recording);
        QVERIFY(QFile::exists(world.recording));

        const QList<HttpTestServer::Request> requests = world.server.requests();
        QCOMPARE(requests.size(), 3);
        for (const auto& request : requests)
            QCOMPARE(request.method, QByteArray("POST"));

        const auto meta = queryItems(requests[0].target);
        QVERIFY(requests[0].target.startsWith("/stt/v2?AppID=poi&SttProvider=google&AudioFormat=SPEEX_WB_Q8&"));
        // Outside values are percent-encoded in the query.
        QVERIFY(requests[0].target.contains("&HuSwVer=H1.2%20B%267&"));
        // The raw target is checked above, the decoded items here. Were the "&" in "H1.2 B&7" not
        // encoded, the value would split and there would be nine items instead of eight.
        QCOMPARE(meta.size(), 8);
        // The order is fixed as well as the names. The index checks below depend on it: 4 is
        // SessionID, 6 is PacketIdx and 7 is LastPacket.
        const QList<QByteArray> keys{"AppID", "SttProvider", "AudioFormat", "HuSwVer", "SessionID",
                                     "Version", "PacketIdx", "LastPacket"};
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(meta[i].first, keys[i]);
        QCOMPARE(meta[3].second, QByteArray("H1.2 B&7"));
        const QByteArray sessionId = meta[4].second;
        // The id differs from run to run, so only its form is checked: digits only, at least 13 of
        // them.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{13,}$")).match(QString::fromLatin1(sessionId)).hasMatch());
        QCOMPARE(meta[5].second, QByteArray("2.0"));
        QCOMPARE(meta[6].second, QByteArray("0"));
        QCOMPARE(meta[7].second, QByteArray("0"));
        QCOMPARE(requests[0].header("Content-Type"), QByteArray("text/xml"));
        // Compared byte for byte, so a change in attribute order or white space fails. "de_DE"
        // comes from the language World set on the manager.
        const QByteArray metaBody =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sttRequest version=\"2.0\" xmlns=\"http://stt.kov-speech.local/2.0\">"
            "<metadata><data name=\"DictLang\">de_DE</data><data name=\"CarKeyID\">10</data></metadata></sttRequest>";
        QCOMPARE(requests[0].body, metaBody);
        QCOMPARE(requests[0].header("Content-Length"), QByteArray::number(metaBody.size()));
        QVERIFY(requests[0].header("Cookie").isEmpty());

        const auto upload = queryItems(requests[1].target);
        QVERIFY(requests[1].target.startsWith("/stt/v2?"));
        // The same id in all three requests is what ties the upload and the poll to the metadata.
        QCOMPARE(upload[4].second, sessionId);
        // The upload is packet 1 and also the last one; the metadata request and the poll both
        // send 0 for PacketIdx and LastPacket.
        QCOMPARE(upload[6].second, QByteArray("1"));
        QCOMPARE(upload[7].second, QByteArray("1"));
        QCOMPARE(requests[1].header("Content-Type"), QByteArray("application/octet-stream"));
        // The encoded recording is left in place; the upload carries exactly its bytes.
        QCOMPARE(requests[1].body, RemoteProviderFixture::readFile(world.root.path(QStringLiteral("/dev/shmem/encoded.spx"))));
        QVERIFY(!requests[1].body.isEmpty());
        QCOMPARE(requests[1].header("Content-Length"), QByteArray::number(requests[1].body.size()));

        const auto poll = queryItems(requests[2].target);
        QVERIFY(requests[2].target.startsWith("/stt/v2/GetResult?AppID=poi&"));
        QCOMPARE(poll[4].second, sessionId);
        QCOMPARE(poll[6].second, QByteArray("0"));
        QCOMPARE(poll[7].second, QByteArray("0"));
        QCOMPARE(requests[2].header("Content-Type"), QByteArray("text/xml"));
        // A POST without a body still states its length as 0, so the server need not guess whether
        // a body follows.
        QCOMPARE(requests[2].header("Content-Length"), QByteArray("0"));
        QVERIFY(requests[2].body.isEmpty());

        // One connection for the whole search, closed at its end.
        QCOMPARE(world.services->connectionsCreated(), 1);
        // The close reaches the server some time after the run has returned, so this waits for it
        // instead of checking once.
        QVERIFY(world.server.waitForClientCloses(1, 10000));
    }

    // Cookies belong to the strategy object and outlive a search. The first run leaves a, c and
    // plain; the second replaces a, adds b and keeps the other two.
    void keepsAndMergesCookiesAcrossSearches()
    {
        World world;
        world.enqueueSearch({"a=1", "c=3; Path=/"}, {"plain"});
        RecognizerIntent first = world.poiIntent();
        QVERIFY(runWith(*world.manager, world.strategy.get(), first));
        // The store keeps each line whole, attributes included, and lists the lines by cookie
        // name, not by the time they were set.
        QCOMPARE(world.strategy->cookies(), (QList<QByteArray>{"a=1", "c=3; Path=/", "plain"}));
        // Only the name-value pair goes back to the server: "c=3; Path=/" is sent as "c=3".
        // "plain" is missing because it came with the reply to this very poll.
        QCOMPARE(world.server.requests()[2].header("Cookie"), QByteArray("a=1; c=3"));

        world.enqueueSearch({"a=2; Path=/x", "b=5"});
        RecognizerIntent second = world.poiIntent();
        QVERIFY(runWith(*world.manager, world.strategy.get(), second));
        const QList<HttpTestServer::Request> requests = world.server.requests();
        QCOMPARE(requests.size(), 6);
        // The metadata request that opens a search goes out without cookies, even though the store
        // already holds three.
        QVERIFY(requests[3].header("Cookie").isEmpty());
        // The upload carries the cookies of the earlier search; the poll those merged since.
        QCOMPARE(requests[4].header("Cookie"), QByteArray("a=1; c=3; plain"));
        QCOMPARE(requests[5].header("Cookie"), QByteArray("a=2; b=5; c=3; plain"));
        // A cookie set again is replaced as a whole line, so "a" now has the Path of its new line.
        QCOMPARE(world.strategy->cookies(), (QList<QByteArray>{"a=2; Path=/x", "b=5", "c=3; Path=/", "plain"}));
    }

    // Cookies grant access to the provider's session: the log shows their names and attributes,
    // never their values, neither as replies set them nor as requests send them. A cookie line
    // without "=" is sent back whole, so its whole text is the credential.
    void logsNoCookieValue_data()
    {
        // Every planted value contains "s3cr3t", while names such as "session" and "token" do not,
        // so the names may appear in the log.
        QTest::addColumn<QList<QByteArray>>("metaCookies");
        QTest::addColumn<QList<QByteArray>>("pollCookies");
        QTest::addColumn<QByteArray>("sentCookies");
        QTest::addColumn<QStringList>("warned"); // what the warnings show instead of the values
        QTest::newRow("name and value")
            << QList<QByteArray>{"session=s3cr3t-one; Path=/"} << QList<QByteArray>{"token=s3cr3t-two"}
            << QByteArray("session=s3cr3t-one; token=s3cr3t-two")
            << QStringList();
        QTest::newRow("bare value")
            << QList<QByteArray>{"s3cr3t-bare; Path=/"} << QList<QByteArray>{"token=s3cr3t-two"}
            << QByteArray("s3cr3t-bare; token=s3cr3t-two")
            << QStringList();
        QTest::newRow("bare value refused as too large")
            << QList<QByteArray>{"s3cr3t" + QByteArray(GoogleLocalSearchStrategy::MaximumCookieSize, 'x')}
            << QList<QByteArray>{"token=s3cr3t-two"} << QByteArray("token=s3cr3t-two")
            << QStringList{QStringLiteral("bytes: \"<hidden, %1 bytes>\"").arg(GoogleLocalSearchStrategy::MaximumCookieSize + 6)};
    }

    void logsNoCookieValue()
    {
        QFETCH(QList<QByteArray>, metaCookies);
        QFETCH(QList<QByteArray>, pollCookies);
        QFETCH(QByteArray, sentCookies);
        QFETCH(QStringList, warned);
        World world;
        LogCapture log;
        world.enqueueSearchSetting(metaCookies, {}, pollCookies);
        RecognizerIntent first = world.poiIntent();
        QVERIFY(runWith(*world.manager, world.strategy.get(), first));
        // The second search is needed because the cookie of the first poll reply is not sent
        // before then. Its own replies set none, so the store stays as the first search left it.
        world.enqueueSearch();
        RecognizerIntent second = world.poiIntent();
        QVERIFY(runWith(*world.manager, world.strategy.get(), second));
        // What is sent stays as the server set it.
        QCOMPARE(world.server.requests()[5].header("Cookie"), sentCookies);

        // One filter finds a leak from either direction, from a reply that set a value or from a
        // request that sent it. The failure text lists the messages concerned.
        const QStringList leaked = log.messages().filter(QStringLiteral("s3cr3t"));
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
        for (const QString& part : warned)
            QVERIFY2(log.containsPart(QtWarningMsg, part), qPrintable(part));
    }

    // The session id asks the provider for the search's results: the request lines of the meta
    // request, the upload and the poll log it by length, and send it as it is.
    void logsNoSessionId()
    {
        World world;
        LogCapture log;
        world.enqueueSearch();
        RecognizerIntent intent = world.poiIntent();
        QVERIFY(runWith(*world.manager, world.strategy.get(), intent));
        const QList<HttpTestServer::Request> requests = world.server.requests();
        QCOMPARE(requests.size(), 3);
        // Item 4 of the query is SessionID, as sendsTheThreeRequestsExactly() checks. The id is
        // read from the request because the strategy makes a new one for a search.
        const QByteArray sessionId = queryItems(requests[0].target)[4].second;
        // The "&" on both sides makes this match the whole value, not just the start of a longer
        // one.
        for (const auto& request : requests)
            QVERIFY(request.target.contains("&SessionID=" + sessionId + "&"));

        const QStringList leaked = log.messages().filter(QString::fromLatin1(sessionId));
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    }

    // A server that names a new cookie in every reply: the store keeps the latest
    // MaximumCookies, so memory and every request's Cookie header stay bounded.
    void keepsTheLatestCookiesOfAServerThatNamesNewOnes()
    {
        World world;
        // Each search sets three new names, one per reply: search 0 sets c000 to c002, search 19
        // sets c057 to c059, 60 in all.
        const int searches = 20;
        const int named = 3 * searches;
        for (int i = 0; i < searches; ++i) {
            world.enqueueSearchSetting({numberedCookie(3 * i)}, {numberedCookie(3 * i + 1)}, {numberedCookie(3 * i + 2)});
            RecognizerIntent intent = world.poiIntent();
            QVERIFY(runWith(*world.manager, world.strategy.get(), intent));
        }
        const int limit = GoogleLocalSearchStrategy::MaximumCookies;
        // Guards the test itself: with a limit of 60 or more nothing would be dropped and the
        // checks below would prove nothing. If the limit is raised, raise the number of searches
        // too.
        QVERIFY(named > limit);
        const QList<QByteArray> kept = world.strategy->cookies();
        QCOMPARE(kept.size(), limit);
        // With a limit of 50, for example, c000 to c009 are dropped and c010 to c059 stay.
        QCOMPARE(kept.first(), numberedCookie(named - limit));
        QCOMPARE(kept.last(), numberedCookie(named - 1));
        // The last poll went out with the cookies of every reply before it, bounded.
        const QByteArray header = world.server.requests().last().header("Cookie");
        // Attributes are not sent, so ";" occurs only between cookies and the number of parts is
        // the number of cookies.
        QCOMPARE(header.split(';').size(), limit);
        // The last poll was sent before its own reply set c059, so its window lies one cookie
        // earlier: with a limit of 50 it would run from c009 to c058.
        QVERIFY(header.startsWith(numberedCookie(named - 1 - limit) + "; "));
    }

    // What the store keeps after a search whose upload reply sets `set` on top of `stored`
    // (set by the meta reply), and the Cookie header of that search's poll. Every line is read
    // once, as the standard for cookies reads a Set-Cookie line: the name-value pair ends at the
    // first ";", the name is trimmed, Max-Age decides over Expires in either order.
    void cookieStore_data()
    {
        // "stored" and "set" are Set-Cookie lines as the server sends them; "kept" is the store
        // afterwards, sorted by name; "pollHeader" holds the bare pairs, empty when no cookie is
        // left.
        QTest::addColumn<QList<QByteArray>>("stored");
        QTest::addColumn<QList<QByteArray>>("set");
        QTest::addColumn<QList<QByteArray>>("kept");
        QTest::addColumn<QByteArray>("pollHeader");

        // The limit counts name plus value without the "=": 3 bytes for "big" and the limit minus
        // 3 for the value give exactly the limit. The next constant is one byte longer.
        const QByteArray largest = "big=" + QByteArray(GoogleLocalSearchStrategy::MaximumCookieSize - 3, 'x');
        const QByteArray tooLarge = "big=" + QByteArray(GoogleLocalSearchStrategy::MaximumCookieSize - 2, 'x');
        const QByteArray past = "Expires=Thu, 01 Jan 1970 00:00:10 GMT";
        const QByteArray future = "Expires=Fri, 01 Jan 2100 00:00:00 GMT";
        QTest::newRow("name and value at the size limit") << QList<QByteArray>{"big=1"} << QList<QByteArray>{largest}
                                                          << QList<QByteArray>{largest} << largest;
        // A refused line counts as never received: it does not delete the stored cookie of that
        // name, and other lines of the same reply are still taken.
        QTest::newRow("larger: refused, the stored one stays")
            << QList<QByteArray>{"big=1"} << QList<QByteArray>{tooLarge, "b=2"} << QList<QByteArray>{"b=2", "big=1"}
            << QByteArray("b=2; big=1");
        QTest::newRow("Max-Age 0 deletes")
            << QList<QByteArray>{"a=1", "b=2"} << QList<QByteArray>{"a=0; Max-Age=0"} << QList<QByteArray>{"b=2"}
            << QByteArray("b=2");
        QTest::newRow("negative Max-Age deletes")
            << QList<QByteArray>{"a=1", "b=2"} << QList<QByteArray>{"a=0; Max-Age=-1"} << QList<QByteArray>{"b=2"}
            << QByteArray("b=2");
        // Covers both cases of a date that has passed: "a" is stored and gets removed, "n" is new
        // and never enters the store.
        QTest::newRow("Expires passed deletes and is not kept")
            << QList<QByteArray>{"a=1"}
            << QList<QByteArray>{"a=2; " + past, "n=1; Expires=Sun, 06 Nov 1994 08:49:37 GMT"}
            << QList<QByteArray>{} << QByteArray();
        QTest::newRow("expiry to come: kept and sent")
            << QList<QByteArray>{"a=1"} << QList<QByteArray>{"a=2; Max-Age=3600", "b=3; " + future}
            << QList<QByteArray>{"a=2; Max-Age=3600", "b=3; " + future} << QByteArray("a=2; b=3");
        // Attribute names, and the day, month and zone in a date, are read without regard to case.
        // The kept line retains the spelling it arrived with.
        QTest::newRow("lower-case attributes")
            << QList<QByteArray>{"a=1", "c=1"}
            << QList<QByteArray>{"a=0; max-age=0", "b=3; expires=fri, 01 jan 2100 00:00:00 gmt"}
            << QList<QByteArray>{"b=3; expires=fri, 01 jan 2100 00:00:00 gmt", "c=1"} << QByteArray("b=3; c=1");
        // This row and the next differ only in the order of the two attributes. Code that let the
        // last one win would pass one of them and fail the other.
        QTest::newRow("Max-Age to come wins over an Expires passed after it")
            << QList<QByteArray>{"a=1"} << QList<QByteArray>{"a=2; Max-Age=3600; " + past}
            << QList<QByteArray>{"a=2; Max-Age=3600; " + past} << QByteArray("a=2");
        QTest::newRow("Max-Age to come wins over an Expires passed before it")
            << QList<QByteArray>{"a=1"} << QList<QByteArray>{"a=2; " + past + "; Max-Age=3600"}
            << QList<QByteArray>{"a=2; " + past + "; Max-Age=3600"} << QByteArray("a=2");
        QTest::newRow("Max-Age 0 wins over an Expires to come after it")
            << QList<QByteArray>{"a=1"} << QList<QByteArray>{"a=2; Max-Age=0; " + future} << QList<QByteArray>{}
            << QByteArray();
        // 99999999999 does not fit into 32 bits, whose signed maximum is 2147483647. If the
        // overflow were taken for a bad number, the passed Expires would decide and delete the
        // cookie.
        QTest::newRow("Max-Age beyond the integer range is a very long life")
            << QList<QByteArray>{"a=1"} << QList<QByteArray>{"a=2; Max-Age=99999999999; " + past}
            << QList<QByteArray>{"a=2; Max-Age=99999999999; " + past} << QByteArray("a=2");
        // "12abc" must not be read as 12. The attribute is dropped as a whole, so Expires decides,
        // and as that date has passed the stored cookie is deleted.
        QTest::newRow("a Max-Age that is no number is ignored")
            << QList<QByteArray>{"a=1"} << QList<QByteArray>{"a=2; Max-Age=12abc; " + past} << QList<QByteArray>{}
            << QByteArray();
        QTest::newRow("the name is trimmed: deletes")
            << QList<QByteArray>{"a=1"} << QList<QByteArray>{"a =0; Max-Age=0"} << QList<QByteArray>{} << QByteArray();
        // "a " and "a" are the same name, so the stored cookie is replaced. The store keeps the
        // line as received, "a =2", while the header is built from the trimmed name, "a=2".
        QTest::newRow("the name is trimmed: replaces")
            << QList<QByteArray>{"a=1"} << QList<QByteArray>{"a =2"} << QList<QByteArray>{"a =2"} << QByteArray("a=2");
        // For a line without "=", the text before the first ";" identifies the cookie. "plain;
        // Max-Age=0" therefore deletes "plain" and is not stored as a new cookie.
        QTest::newRow("the name-value pair ends at the first ';'")
            << QList<QByteArray>{"plain", "b=2"} << QList<QByteArray>{"plain; Max-Age=0"} << QList<QByteArray>{"b=2"}
            << QByteArray("b=2");
        QTest::newRow("duplicate names in one reply: the last wins")
            << QList<QByteArray>{"a=1"} << QList<QByteArray>{"a=2", "b=5", "a=3"} << QList<QByteArray>{"a=3", "b=5"}
            << QByteArray("a=3; b=5");
        // An empty value is still a value: the cookie is kept and sent as "a=", not deleted.
        QTest::newRow("empty value")
            << QList<QByteArray>{"a=1"} << QList<QByteArray>{"a="} << QList<QByteArray>{"a="} << QByteArray("a=");
        // " =w" has only white space before the "=", which trims to nothing, so it is ignored just
        // like "=v".
        QTest::newRow("no name: ignored")
            << QList<QByteArray>{"a=1"} << QList<QByteArray>{"=v", " =w; Path=/"} << QList<QByteArray>{"a=1"}
            << QByteArray("a=1");
        QList<QByteArray> full;
        for (int i = 0; i < GoogleLocalSearchStrategy::MaximumCookies; ++i)
            full.append(numberedCookie(i));
        // Expiry has to be decided before the limit is applied. Storing "n" first and removing it
        // afterwards would already have pushed out c000. The cookies have no attributes, so the
        // joined lines equal the header.
        QTest::newRow("a full store and a Max-Age 0 newcomer: nothing dropped")
            << full << QList<QByteArray>{"n=1; Max-Age=0"} << full << full.join("; ");
    }
    void cookieStore()
    {
        QFETCH(QList<QByteArray>, stored);
        QFETCH(QList<QByteArray>, set);
        QFETCH(QList<QByteArray>, kept);
        QFETCH(QByteArray, pollHeader);
        World world;
        // The poll reply sets nothing, so the store read after the run is the one the poll's
        // Cookie header was built from. That lets one row check both.
        world.enqueueSearchSetting(stored, set, {});
        RecognizerIntent intent = world.poiIntent();
        QVERIFY(runWith(*world.manager, world.strategy.get(), intent));
        QCOMPARE(world.strategy->cookies(), kept);
        QCOMPARE(world.server.requests().last().header("Cookie"), pollHeader);
    }

    // Setting a cookie again makes it the most recently set: the next one over the limit
    // drops the oldest of the others.
    void settingACookieAgainKeepsIt()
    {
        World world;
        const int limit = GoogleLocalSearchStrategy::MaximumCookies;
        QList<QByteArray> first;
        for (int i = 0; i < limit; ++i)
            first.append(numberedCookie(i));
        // The metadata reply fills the store, the upload reply sets c000 again, and "n" from the
        // poll reply goes one over the limit. c001 is then the one set longest ago and is dropped;
        // dropping by name or by first arrival would lose c000.
        world.enqueueSearchSetting(first, {"c000=w"}, {"n=1"});
        RecognizerIntent intent = world.poiIntent();
        QVERIFY(runWith(*world.manager, world.strategy.get(), intent));
        const QList<QByteArray> kept = world.strategy->cookies();
        QCOMPARE(kept.size(), limit);
        // c000 is first because the list is sorted by name, although it was set later than all the
        // other numbered cookies.
        QCOMPARE(kept.first(), QByteArray("c000=w"));
        QVERIFY(!kept.contains(numberedCookie(1)));
        QVERIFY(kept.contains(numberedCookie(2)));
        QCOMPARE(kept.last(), QByteArray("n=1"));
    }

    // "pollStatuses" are the replies queued for the polls, "polls" the number the strategy should
    // send before it stops.
    void pollRetries_data()
    {
        QTest::addColumn<QList<int>>("pollStatuses");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("polls");
        QTest::newRow("first try") << QList<int>{200} << true << 1;
        QTest::newRow("third try") << QList<int>{500, 503, 200} << true << 3;
        // The first two requests accept 204, but for a poll it means there is nothing to read yet
        // and uses up one of the three tries.
        QTest::newRow("no content is no result") << QList<int>{204, 204, 200} << true << 3;
        // The fourth reply would succeed. That it stays in the queue shows that the strategy gives
        // up after three tries.
        QTest::newRow("three failures") << QList<int>{500, 500, 500, 200} << false << 3;
    }
    void pollRetries()
    {
        QFETCH(QList<int>, pollStatuses);
        QFETCH(bool, found);
        QFETCH(int, polls);
        World world;
        LogCapture log;
        world.server.enqueue(HttpTestServer::Reply(200));
        world.server.enqueue(HttpTestServer::Reply(200));
        for (int status : pollStatuses)
            world.server.enqueue(status == 200 ? xmlReply(ResultXml) : HttpTestServer::Reply(status));
        RecognizerIntent intent = world.poiIntent();
        QCOMPARE(runWith(*world.manager, world.strategy.get(), intent), found);
        // Two requests come before the polls: 2 + 3 = 5 for the rows that need three tries, 3 for
        // the first row.
        QCOMPARE(world.server.requestCount(), 2 + polls);
        // The slot exists whether or not anything was found; only its content tells the two apart.
        QCOMPARE(intent.hints.first().values.contains(SearchSlot), true);
        QCOMPARE(intent.hints.first().values.value(SearchSlot).isEmpty(), !found);
        QCOMPARE(log.containsPart(QtWarningMsg, QStringLiteral("Failed to poll the results for three times.")), !found);
        QCOMPARE(log.containsPart(QtWarningMsg, QStringLiteral("Offboard communicate failed.")), !found);
    }

    void acceptedStatuses_data()
    {
        QTest::addColumn<int>("metaStatus");
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("requests");
        // "requests" shows where a search stops: 3 when it completes, 1 when the metadata is
        // refused, 2 when the upload is.
        QTest::newRow("200 200") << 200 << 200 << true << 3;
        QTest::newRow("204 204") << 204 << 204 << true << 3;
        QTest::newRow("meta 500") << 500 << 200 << false << 1;
        QTest::newRow("meta 404") << 404 << 200 << false << 1;
        // A redirect status is treated as an error, and no poll follows it.
        QTest::newRow("upload 301") << 200 << 301 << false << 2;
    }
    void acceptedStatuses()
    {
        QFETCH(int, metaStatus);
        QFETCH(int, uploadStatus);
        QFETCH(bool, found);
        QFETCH(int, requests);
        World world;
        LogCapture log;
        world.server.enqueue(HttpTestServer::Reply(metaStatus));
        world.server.enqueue(HttpTestServer::Reply(uploadStatus));
        // Queued for every row, so a search that wrongly went on after a bad status would find a
        // result and fail the row.
        world.server.enqueue(xmlReply(ResultXml));
        RecognizerIntent intent = world.poiIntent();
        QCOMPARE(runWith(*world.manager, world.strategy.get(), intent), found);
        QCOMPARE(world.server.requestCount(), requests);
        if (!found)
            QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("HTTP error:")));
    }

    void wordList_data()
    {
        // "structureValid" separates two kinds of empty result: a document of the wrong shape,
        // which is warned about, and a proper one without words, which is not.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("structureValid");
        // B asks for no space after it and C for none before it, so they join; A asks for nothing,
        // so a space stays between A and B.
        QTest::newRow("spacing attributes") << QByteArray("<r><result><wl><w>A</w><w d=\"nsa\">B</w><w d=\"nsb\">C</w></wl></result></r>")
                                            << QStringLiteral("A BC") << true;
        QTest::newRow("no attributes") << QByteArray("<r><result><wl><w>one</w><w>two</w></wl></result></r>")
                                       << QStringLiteral("one two") << true;
        // "-" carries "nsba" and joins "y" on its right, but "x" does not give up the space after
        // it, which leaves "x -y".
        QTest::newRow("nsba joins") << QByteArray("<r><result><wl><w>x</w><w d=\"nsba\">-</w><w d=\"nsb\">y</w></wl></result></r>")
                                    << QStringLiteral("x -y") << true;
        QTest::newRow("attribute case counts") << QByteArray("<r><result><wl><w D=\"nsb\">a</w><w d=\"NSB\">b</w></wl></result></r>")
                                               << QStringLiteral("a b") << true;
        // White space is trimmed at both ends of a word, and each run inside it, line breaks
        // included, becomes one space.
        QTest::newRow("inner white space") << QByteArray("<r><result><wl><w>  big \n  city </w></wl></result></r>")
                                           << QStringLiteral("big city") << true;
        QTest::newRow("first wl only") << QByteArray("<r><result><wl><w>first</w></wl><wl><w>second</w></wl></result></r>")
                                       << QStringLiteral("first") << true;
        // The elements are found at any depth, so extra levels around them do no harm.
        QTest::newRow("deep nesting") << QByteArray("<r><a><result><b><wl><c><w>deep</w></c></wl></b></result></a></r>")
                                      << QStringLiteral("deep") << true;
        // The result has to lie below the root; a root that is itself <result> is refused.
        // badPollBodies() uses the same shape as its "wrong structure" row.
        QTest::newRow("root is result") << QByteArray("<result><wl><w>x</w></wl></result>") << QString() << false;
        // A second <result> makes the document invalid even when it is empty and the first one has
        // words.
        QTest::newRow("two results") << QByteArray("<r><result><wl><w>x</w></wl></result><result/></r>") << QString() << false;
        QTest::newRow("no wl") << QByteArray("<r><result><w>x</w></result></r>") << QString() << false;
        QTest::newRow("no words") << QByteArray("<r><result><wl/></result></r>") << QString() << true;
        QTest::newRow("namespaced") << QByteArray("<r xmlns=\"http://x\"><result><wl><w>ns</w></wl></result></r>")
                                    << QStringLiteral("ns") << true;
    }
    void wordList()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        QFETCH(bool, structureValid);
        QDomDocument document;
        QVERIFY(document.setContent(xml));
        LogCapture log;
        // Calls the extraction directly on a parsed document, without a server or a run, so the
        // rows test nothing but the reading of the structure.
        QCOMPARE(GoogleLocalSearchStrategy::extractWordList(document), expected);
        QCOMPARE(log.containsPart(QtWarningMsg, QStringLiteral("Invalid XML structure.")), !structureValid);
    }

    void badPollBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("warning");
        // The first two bodies fail in the XML parser. The third is well-formed and fails one step
        // later, in the word list extraction, which has a warning of its own.
        QTest::newRow("not xml") << QByteArray("<r><result>") << QStringLiteral("Failed to set XML content from reply body.");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("Failed to set XML content from reply body.");
        QTest::newRow("wrong structure") << QByteArray("<result/>") << QStringLiteral("Failed to extract the wordlist.");
    }
    void badPollBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, warning);
        World world;
        LogCapture log;
        world.enqueuePoll(xmlReply(body));
        RecognizerIntent intent = world.poiIntent();
        QVERIFY(!runWith(*world.manager, world.strategy.get(), intent));
        QVERIFY(log.containsPart(QtWarningMsg, warning));
        QVERIFY(intent.hints.first().values.value(SearchSlot).isEmpty());
        // A search that fails also closes its connection instead of leaving it open for the next
        // one.
        QVERIFY(world.server.waitForClientCloses(1, 10000));
    }

    // The poll reply is read on the manager's pool worker; nesting beyond the limit is refused
    // as not well-formed before the DOM parser recurses into it (30,000 levels overflowed the
    // worker's stack).
    void deeplyNestedPollReply_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("found");
        const int limit = GoogleLocalSearchStrategy::MaximumReplyDepth;
        // This row and the next lie on either side of the limit, so a check that is off by one
        // level fails one of them.
        QTest::newRow("at the limit") << limit << true;
        QTest::newRow("one level deeper") << limit + 1 << false;
        QTest::newRow("30,000 levels") << 30000 << false;
    }
    void deeplyNestedPollReply()
    {
        QFETCH(int, depth);
        QFETCH(bool, found);
        // Three levels hold the word, the rest is an empty branch beside it.
        const int branch = depth - 3;
        // For a depth of 256 the branch is 253: r, result and wl are levels 1 to 3, and the nested
        // <n> elements fill levels 4 to 256. The word comes first and is readable, so only the
        // depth can cause a refusal.
        QByteArray body = "<r><result><wl><w>deep</w>";
        body += QByteArray("<n>").repeated(branch) + QByteArray("</n>").repeated(branch);
        body += "</wl></result></r>";
        World world;
        LogCapture log;
        world.enqueuePoll(xmlReply(body));
        RecognizerIntent intent = world.poiIntent();
        // Starts as the opposite of what is expected, so the comparison fails if the run never
        // assigned it.
        bool result = !found;
        // Runs on a pool thread because the stack available there is what matters, not that of the
        // main thread.
        QVERIFY(runOnPoolThread([&] { result = runWith(*world.manager, world.strategy.get(), intent); }));
        QCOMPARE(result, found);
        QCOMPARE(intent.hints.first().values.value(SearchSlot), found ? QStringLiteral("deep") : QString());
        QCOMPARE(log.containsPart(QtWarningMsg, QStringLiteral("Failed to set XML content from reply body.")), !found);
        // The number is written out in the expected text, so a change of MaximumReplyDepth has to
        // be repeated here.
        QCOMPARE(log.containsPart(QtWarningMsg, QStringLiteral("nested deeper than 256 levels")), !found);
    }

    void replyInManySmallSegments()
    {
        World world;
        // The reply reaches the strategy in pieces, so it has to go on reading until the body is
        // complete instead of parsing what came first.
        world.enqueuePoll(xmlReply(ResultXml).inSegments(3, 1));
        RecognizerIntent intent = world.poiIntent();
        QVERIFY(runWith(*world.manager, world.strategy.get(), intent));
        QCOMPARE(intent.hints.first().values.value(SearchSlot), QStringLiteral("coffee near station"));
    }

    void chunkedReply()
    {
        World world;
        world.server.enqueue(HttpTestServer::Reply(204));
        // The upload reply is chunked too. Its body is of no interest but must be read to its end,
        // since the poll's reply follows on the same connection.
        world.server.enqueue(HttpTestServer::Reply(200).body("fine").chunked(2));
        world.server.enqueue(xmlReply(ResultXml).chunked(5));
        RecognizerIntent intent = world.poiIntent();
        QVERIFY(runWith(*world.manager, world.strategy.get(), intent));
        QCOMPARE(intent.hints.first().values.value(SearchSlot), QStringLiteral("coffee near station"));
    }

    void replyThatNeverCompletes()
    {
        World world;
        LogCapture log;
        // Shorter than the fixture's timeout, as this test has to sit through all of it.
        world.strategy->setReplyTimeout(300);
        // Part of a reply does arrive, so the timeout has to cover a reply that stops halfway and
        // not just a server that says nothing.
        world.server.enqueue(HttpTestServer::Reply(200).body("0123456789").truncatedTo(20));
        RecognizerIntent intent = world.poiIntent();
        QVERIFY(!runWith(*world.manager, world.strategy.get(), intent));
        // The metadata request is not repeated after a timeout; only polls are tried again.
        QCOMPARE(world.server.requestCount(), 1);
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("No reply received. Aborting.")));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Offboard communicate failed.")));
    }

    void abortDuringWaitReturnsPromptly()
    {
        World world;
        LogCapture log;
        // Ten minutes, so a run that ends promptly can only have been ended by the abort.
        world.strategy->setReplyTimeout(10 * 60 * 1000);
        world.server.enqueue(HttpTestServer::Reply::silence());
        RecognizerIntent intent = world.poiIntent();
        {
            // The inner block destroys this before runWith() below starts another run on the same
            // strategy.
            const LentRun lent(world.strategy.get(), nullptr, world.manager->currentLanguage());
            world.verifyAbortEndsTheRun(*world.strategy, intent);
        }
        // A failed check inside a helper returns from the helper only. Without this test the slot
        // would carry on after a failure.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Aborted by user.")));
        // The abort came while waiting for the first reply, and neither the upload nor a poll was
        // sent after it.
        QCOMPARE(world.server.requestCount(), 1);

        // The next search starts afresh.
        world.enqueueSearch();
        RecognizerIntent next = world.poiIntent();
        // Shows that the abort does not stick: the same strategy object completes the next search.
        QVERIFY(runWith(*world.manager, world.strategy.get(), next));
    }

    // On its own (its manager set, no run lent), as a host's test runs it: the search goes out in
    // the manager's language.
    void runsOnItsOwnInItsManagersLanguage()
    {
        World world;
        LogCapture log;
        world.enqueueSearch();
        RecognizerIntent intent = world.poiIntent();
        // Calls run() directly, not through runWith(), so the language can come only from the
        // manager World has set.
        QVERIFY(world.strategy->run(intent));
        QVERIFY(!log.containsPart(QtWarningMsg, QStringLiteral("No language set.")));
        QCOMPARE(intent.hints.first().values.value(SearchSlot), QStringLiteral("coffee near station"));
        const QList<HttpTestServer::Request> requests = world.server.requests();
        QCOMPARE(requests.size(), 3);
        QVERIFY(requests[0].body.contains("<data name=\"DictLang\">de_DE</data>"));
    }

    void refusesWithoutSending_data()
    {
        // One row for each condition checked before anything is sent. Each row breaks one
        // condition and leaves the others met, so the warning names the one at fault.
        QTest::addColumn<int>("capabilities");
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("withRecording");
        QTest::addColumn<QString>("warning");
        // 1 and 2 each have one of the two bits of 3, the value World sets, and either one missing
        // gives the same warning.
        QTest::newRow("online speech not allowed") << 1 << int(Language_de_DE) << true
                                                   << QStringLiteral("Currently not capable of usage of a remote provider.");
        QTest::newRow("network bit missing") << 2 << int(Language_de_DE) << true
                                             << QStringLiteral("Currently not capable of usage of a remote provider.");
        QTest::newRow("no language") << 3 << 0 << true << QStringLiteral("No language set.");
        QTest::newRow("no recording") << 3 << int(Language_de_DE) << false << QStringLiteral("Missing recorded file.");
    }
    void refusesWithoutSending()
    {
        QFETCH(int, capabilities);
        QFETCH(int, language);
        QFETCH(bool, withRecording);
        QFETCH(QString, warning);
        World world;
        LogCapture log;
        world.tracker->setCapabilities(quint16(capabilities));
        // The new value does not have to reach the strategy at once, so this polls until it has.
        // Running earlier could still see the 3 set by World.
        QTRY_COMPARE(world.strategy->capabilities(), quint16(capabilities));
        world.manager->setLanguage(Language(language));
        RecognizerIntent intent = world.poiIntent();
        // The intent still names the path; it is the file that is gone. This makes the strategy
        // check the disk and not just the slot.
        if (!withRecording)
            QFile::remove(world.recording);
        QVERIFY(!runWith(*world.manager, world.strategy.get(), intent));
        QVERIFY(log.containsPart(QtWarningMsg, warning));
        QCOMPARE(world.server.requestCount(), 0);
        // A refused intent is still a handled one: it gets the slot, left empty.
        // ignoresOtherIntents() shows the contrast, where the hints are not touched.
        QVERIFY(intent.hints.first().values.contains(SearchSlot));
        QVERIFY(intent.hints.first().values.value(SearchSlot).isEmpty());
    }

    void ignoresOtherIntents()
    {
        World world;
        RecognizerIntent other = world.poiIntent();
        other.id = 4623;
        const RecognizerIntent before = other;
        QVERIFY(!runWith(*world.manager, world.strategy.get(), other));
        // Comparing all hints also shows that no empty SearchSlot was added.
        QCOMPARE(other.hints, before.hints);
        RecognizerIntent twoHints = world.poiIntent();
        // The id is right here, but the strategy takes an intent with one hint only; with two it
        // leaves both as they are.
        twoHints.hints.append(twoHints.hints.first());
        const RecognizerIntent twoBefore = twoHints;
        QVERIFY(!runWith(*world.manager, world.strategy.get(), twoHints));
        QCOMPARE(twoHints.hints, twoBefore.hints);
        QCOMPARE(world.server.requestCount(), 0);
    }

    void runsInTheManager()
    {
        World world;
        // The manager's own strategy 9 is the one that runs.
        auto* registered = dynamic_cast<GoogleLocalSearchStrategy*>(
            world.manager->strategy(ContextManager::StrategyGoogleLocalSearch));
        QVERIFY(registered);
        // World set its short timeout on its own strategy object. The registered one is a
        // different instance and needs it set separately.
        registered->setReplyTimeout(RemoteProviderFixture::ReplyTimeoutMs);
        RemoteProviderFixture::settle();
        world.enqueueSearch();
        RecognizerResult result;
        // The intent goes into the map under its id, and the id into the order list as well.
        result.intents.insert(PoiIntent, world.poiIntent());
        result.order.append(PoiIntent);
        // The spy is connected before analyze() is called, so the signal cannot be missed.
        QSignalSpy finished(world.manager.get(), &ContextManager::finished);
        world.manager->analyze(RecognizerResult::Recognized, result);
        QVERIFY(finished.wait(20000));
        // The signal's second argument carries the finished result. The text is looked up there,
        // not in the `result` that was passed in.
        const RecognizerResult out = finished.first().at(1).value<RecognizerResult>();
        QCOMPARE(out.intents.value(PoiIntent).hints.first().values.value(SearchSlot),
                 QStringLiteral("coffee near station"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGoogleLocalSearchStrategy)
#include "tst_googlelocalsearchstrategy.moc"
