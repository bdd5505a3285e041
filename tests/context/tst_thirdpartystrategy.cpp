/*
 * Runs the third-party strategy against a test server and checks both sides of the exchange: the
 * request it sends and what it does with the multipart answer. Intent 4910 opens a dialog with a
 * keyword; intent 4911 continues it with a recording that is encoded and sent as the body. From a
 * valid answer the payload goes into the hint and a file, and the audio parts go into a folder of
 * the strategy's own, listed in the hint as JSON. A test builds a World, queues answers, runs the
 * strategy and inspects requests, hints, files and log.
 */
#include "remoteproviderfixture.h"
#include "logcapture.h"

#include "context/contextmanager.h"
#include "context/strategies/thirdpartystrategy.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent>
#include <QtTest>

namespace {

constexpr int KeywordIntent = 4910;
constexpr int SubdialogIntent = 4911;
constexpr int KeywordSlot = 8433;
// Used in both directions: in a continuation it brings the path of the recording and takes back
// the payload of the answer.
constexpr int PayloadSlot = 8435;
// Receives a JSON array of file paths, written as text.
constexpr int FileNamesSlot = 8436;

// Header and body must name the same boundary, so both builders take it from here; no part's data
// may contain it.
const QByteArray Boundary = "kovBoundary42";

// One part of a multipart body. An empty disposition or content type leaves that header line out,
// which the row for a payload without content type uses.
struct Part
{
    QByteArray disposition;
    QByteArray contentType;
    QByteArray data;
};

Part payloadPart(const QByteArray& json = "{\"say\":\"hello\"}")
{
    return {"form-data; name=\"Payload\"", "application/json; charset=UTF-8", json};
}

// The file name is put between the quotes as it is, without escaping, so a caller must write
// backslashes the way a quoted string needs them.
Part audioPart(const QByteArray& fileName, const QByteArray& data)
{
    return {"form-data; name=\"AudioData\"; filename=\"" + fileName + "\"", "application/octet-stream", data};
}

// Each part is a delimiter line, its headers, a blank line and the data. The line break after the
// data belongs to the next delimiter, not to the data, so a part with AAAA must be saved as
// exactly four bytes.
QByteArray multipartBody(const QList<Part>& parts, bool closed = true)
{
    QByteArray body;
    for (const Part& part : parts) {
        body += "--" + Boundary + "\r\n";
        if (!part.disposition.isEmpty())
            body += "Content-Disposition: " + part.disposition + "\r\n";
        if (!part.contentType.isEmpty())
            body += "Content-Type: " + part.contentType + "\r\n";
        body += "\r\n" + part.data + "\r\n";
    }
    // Without the closing delimiter the last part has no end, although the HTTP reply around it is
    // complete.
    if (closed)
        body += "--" + Boundary + "--\r\n";
    return body;
}

HttpTestServer::Reply multipartReply(const QList<Part>& parts, bool closed = true)
{
    return HttpTestServer::Reply(200)
        .header("Content-Type", "multipart/form-data; boundary=" + Boundary)
        .body(multipartBody(parts, closed));
}

// Every file below a folder, relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden and system files count too, so a stray file cannot go unnoticed. Folders are not
    // listed, and a folder that does not exist gives an empty list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

class TestThirdPartyStrategy : public QObject
{
    Q_OBJECT

private:
    struct World : RemoteProviderFixture
    {
        World()
        {
            services->setRequestUrl(OffboardServices::ThirdPartyKeyword, server.url(QStringLiteral("/dialog")));
            tracker->setThirdPartyActive(true);
            strategy.reset(new ThirdPartyStrategy);
            strategy->setTimeouts(ReplyTimeoutMs, ReplyTimeoutMs);
            strategy->setSliceLength(50);
            settle();
        }
        QString shmem() const { return root.path(QStringLiteral("/dev/shmem")); }
        std::unique_ptr<ThirdPartyStrategy> strategy;
    };

    // The keyword sits in the second hint, behind one with another slot, so the strategy has to
    // find it by its slot and not by position.
    static RecognizerIntent keywordIntent(const QString& keyword)
    {
        RecognizerIntent intent;
        intent.id = KeywordIntent;
        RecognizerHint first;
        first.values.insert(8193, QStringLiteral("other"));
        RecognizerHint second;
        second.values.insert(KeywordSlot, keyword);
        intent.hints << first << second;
        return intent;
    }
    // A continuation has a single hint; otherIntentsAreLeftAlone() shows that two are refused.
    static RecognizerIntent subdialogIntent(const QString& recording)
    {
        RecognizerIntent intent;
        intent.id = SubdialogIntent;
        RecognizerHint hint;
        hint.values.insert(PayloadSlot, recording);
        intent.hints << hint;
        return intent;
    }

private Q_SLOTS:
    void firstDialogRequestAndAnswer()
    {
        World world;
        LogCapture log;
        world.strategy->setSessionId("session-7");
        world.server.enqueue(multipartReply({payloadPart(), audioPart("one.wav", "AAAA"),
                                             audioPart("two.mp3", QByteArray(5000, 'b')),
                                             audioPart("three", "CC")}));
        RecognizerIntent intent = keywordIntent(QStringLiteral("HeLLo Car"));
        QVERIFY(world.strategy->run(intent));

        const QList<HttpTestServer::Request> requests = world.server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].target, QByteArray("/dialog"));
        QCOMPARE(requests[0].header("Keyword"), QByteArray("hello car"));
        QCOMPARE(requests[0].header("IntentType"), QByteArray("PUSH_TO_TALK"));
        QCOMPARE(requests[0].header("Content-Length"), QByteArray("0"));
        QCOMPARE(requests[0].header("KeywordSessionId"), QByteArray("session-7"));
        // The session grants access to the dialog: the log shows its length only.
        QVERIFY(log.messages().filter(QStringLiteral("session-7")).isEmpty());
        QCOMPARE(requests[0].header("KeywordReady"), QByteArray("true"));
        QVERIFY(requests[0].header("Content-Type").isEmpty());
        QVERIFY(requests[0].body.isEmpty());

        // The hint with the keyword gets the results; the other one is untouched.
        QVERIFY(!intent.hints[0].values.contains(FileNamesSlot));
        const RecognizerHint& hint = intent.hints[1];
        QCOMPARE(hint.values.value(PayloadSlot), QStringLiteral("{\"say\":\"hello\"}"));
        const QJsonArray files = QJsonDocument::fromJson(hint.values.value(FileNamesSlot).toUtf8()).array();
        QCOMPARE(files.size(), 3);
        const QString folder = ThirdPartyStrategy::audioFolder();
        // Files are numbered from 1 in the order of the audio parts. Of the sent name only the
        // extension is kept: one.wav becomes audio_1.wav, and three, which has none, becomes
        // audio_3.
        QCOMPARE(files[0].toString(), folder + QStringLiteral("/audio_1.wav"));
        QCOMPARE(files[1].toString(), folder + QStringLiteral("/audio_2.mp3"));
        QCOMPARE(files[2].toString(), folder + QStringLiteral("/audio_3"));
        QCOMPARE(RemoteProviderFixture::readFile(files[0].toString()), QByteArray("AAAA"));
        QCOMPARE(RemoteProviderFixture::readFile(files[1].toString()), QByteArray(5000, 'b'));
        QCOMPARE(RemoteProviderFixture::readFile(files[2].toString()), QByteArray("CC"));
        QCOMPARE(RemoteProviderFixture::readFile(ThirdPartyStrategy::payloadFilePath()),
                 QByteArray("{\"say\":\"hello\"}"));
        QVERIFY(folder.startsWith(world.shmem() + QLatin1Char('/')));
        // Masking leaves just the bits that must be off: others may not read or write, and the
        // group may not write. Whether the group may read is left open.
        QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther
                                                     | QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
        // The strategy has to close its connection itself after the answer; the server waits up to
        // ten seconds to see it.
        QVERIFY(world.server.waitForClientCloses(1, 10000));
    }

    // A line break inside a header value would end that header: with the first keyword, X-Evil: 1
    // would become a header line of its own. A lone LF and a lone CR are refused as well.
    void refusesHeaderValuesWithLineBreaks_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QByteArray>("sessionId");
        QTest::newRow("keyword CR LF") << QStringLiteral("car\r\nX-Evil: 1") << QByteArray("s");
        QTest::newRow("keyword LF") << QStringLiteral("car\nX") << QByteArray("s");
        QTest::newRow("session CR") << QStringLiteral("car") << QByteArray("s\rX: 2");
    }
    void refusesHeaderValuesWithLineBreaks()
    {
        QFETCH(QString, keyword);
        QFETCH(QByteArray, sessionId);
        World world;
        LogCapture log;
        world.strategy->setSessionId(sessionId);
        // A good answer is waiting, so the failure can only come from the refusal to send.
        world.server.enqueue(multipartReply({payloadPart(), audioPart("a.wav", "A")}));
        RecognizerIntent intent = keywordIntent(keyword);
        const RecognizerIntent before = intent;
        QVERIFY(!world.strategy->run(intent));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Could not send a request to the server")));
        QCOMPARE(intent.hints, before.hints);
        QCOMPARE(world.server.requestCount(), 0);
    }

    void continuationSendsEncodedRecording()
    {
        World world;
        // Before any first dialog the keyword is empty.
        const QString recording = world.writeRecording(QStringLiteral("/dev/shmem/record_audio.pcm"));
        world.server.enqueue(multipartReply({payloadPart("{\"n\":2}"), audioPart("x.wav", "XY")}));
        RecognizerIntent intent = subdialogIntent(recording);
        QVERIFY(world.strategy->run(intent));

        const QList<HttpTestServer::Request> requests = world.server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].target, QByteArray("/dialog"));
        // The raw text is checked because the header must be there with an empty value, not be
        // missing.
        QVERIFY(requests[0].rawHeader().contains("\r\nKeyword: \r\n"));
        QCOMPARE(requests[0].header("IntentType"), QByteArray("DIALOG_CONTINUATION"));
        QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(requests[0].header("KeywordReady"), QByteArray("true"));
        // An unset session leaves its header out altogether, unlike the empty keyword.
        QVERIFY(!requests[0].rawHeader().contains("KeywordSessionId"));
        // The encoded file remains after the run, which lets the test compare it byte by byte with
        // the body sent.
        const QByteArray encoded =
            RemoteProviderFixture::readFile(world.root.path(QStringLiteral("/dev/shmem/thirdParty_encoded.spx")));
        QVERIFY(!encoded.isEmpty());
        QCOMPARE(requests[0].body, encoded);
        QCOMPARE(requests[0].header("Content-Length"), QByteArray::number(encoded.size()));

        // The recognizer's own recording is consumed.
        QVERIFY(!QFile::exists(recording));
        QCOMPARE(intent.hints[0].values.value(PayloadSlot), QStringLiteral("{\"n\":2}"));
        QCOMPARE(QJsonDocument::fromJson(intent.hints[0].values.value(FileNamesSlot).toUtf8()).array().size(), 1);
    }

    void continuationUsesTheLastKeyword()
    {
        World world;
        world.server.enqueue(multipartReply({payloadPart(), audioPart("a.wav", "A")}));
        world.server.enqueue(multipartReply({payloadPart(), audioPart("b.wav", "B")}));
        RecognizerIntent first = keywordIntent(QStringLiteral("Radio"));
        QVERIFY(world.strategy->run(first));
        RecognizerIntent next = subdialogIntent(world.writeRecording(QStringLiteral("/dev/shmem/record_audio.pcm")));
        QVERIFY(world.strategy->run(next));
        // The continuation carries no keyword of its own; the strategy sends the one from the
        // first dialog, again in lower case.
        QCOMPARE(world.server.requests()[1].header("Keyword"), QByteArray("radio"));
        // Only the files of the latest answer remain in our folder.
        QCOMPARE(filesBelow(ThirdPartyStrategy::audioFolder()), QStringList{QStringLiteral("audio_1.wav")});
        // Both answers lead to the name audio_1.wav, so the listing cannot tell them apart; the
        // content B proves that the first file was replaced.
        QCOMPARE(RemoteProviderFixture::readFile(ThirdPartyStrategy::audioFolder() + QStringLiteral("/audio_1.wav")),
                 QByteArray("B"));
    }

    void recordingNotOursStays()
    {
        World world;
        // It can be encoded like a recording, so it is sent; but it is not the recognizer's own
        // recording file and must not be deleted afterwards.
        const QString vocabulary = world.writeRecording(QStringLiteral("/dev/shmem/vocabulary.eco"));
        world.server.enqueue(multipartReply({payloadPart(), audioPart("a.wav", "A")}));
        RecognizerIntent intent = subdialogIntent(vocabulary);
        QVERIFY(world.strategy->run(intent));
        QVERIFY(QFile::exists(vocabulary));
        QCOMPARE(world.server.requestCount(), 1);
    }

    void continuationFailures_data()
    {
        QTest::addColumn<QString>("recordingPath");
        QTest::addColumn<bool>("writeIt");
        QTest::addColumn<QString>("warning");
        QTest::newRow("missing file") << QStringLiteral("/dev/shmem/record_audio.pcm") << false
                                      << QStringLiteral("Missing recorded file.");
        QTest::newRow("empty slot") << QString() << false << QStringLiteral("Missing recorded file.");
        // A folder passes the check for existence and fails only in the encoding, hence the other
        // warning.
        QTest::newRow("not encodable: a folder") << QStringLiteral("/dev/shmem") << false
                                                  << QStringLiteral("to Speex");
    }
    void continuationFailures()
    {
        QFETCH(QString, recordingPath);
        QFETCH(bool, writeIt);
        QFETCH(QString, warning);
        World world;
        LogCapture log;
        const QString path = recordingPath.isEmpty() ? QString() : world.root.path(recordingPath);
        if (writeIt)
            world.writeRecording(recordingPath);
        RecognizerIntent intent = subdialogIntent(path);
        QVERIFY(!world.strategy->run(intent));
        QVERIFY(log.containsPart(QtWarningMsg, warning));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Could not send a request to the server")));
        // The recording path is taken out of the slot even when sending fails, so no stale path
        // can pass for a payload.
        QVERIFY(!intent.hints[0].values.contains(PayloadSlot));
        QVERIFY(!intent.hints[0].values.contains(FileNamesSlot));
        QCOMPARE(world.server.requestCount(), 0);
    }

    void answerValidation_data()
    {
        QTest::addColumn<QByteArray>("rawReply");
        QTest::addColumn<QString>("warning");
        auto raw = [](const QList<Part>& parts, bool closed = true) {
            return multipartReply(parts, closed).rawBytes();
        };
        // Exactly one payload and at least one audio part are required; this row and the next two
        // break that by count alone.
        QTest::newRow("two payloads") << raw({payloadPart(), payloadPart(), audioPart("a.wav", "A")})
                                      << QStringLiteral("Expected exactly one Payload in the answer");
        QTest::newRow("no payload") << raw({audioPart("a.wav", "A")})
                                    << QStringLiteral("Expected exactly one Payload in the answer");
        QTest::newRow("no audio") << raw({payloadPart()}) << QStringLiteral("No audio data found");
        // The payload must be application/json in UTF-8. This row changes only the charset, the
        // next only the type.
        QTest::newRow("payload wrong charset")
            << raw({{"form-data; name=\"Payload\"", "application/json; charset=ISO-8859-1", "{}"}, audioPart("a", "A")})
            << QStringLiteral("was expected");
        QTest::newRow("payload not json")
            << raw({{"form-data; name=\"Payload\"", "text/plain; charset=UTF-8", "{}"}, audioPart("a", "A")})
            << QStringLiteral("was expected");
        QTest::newRow("payload without content type")
            << raw({{"form-data; name=\"Payload\"", QByteArray(), "{}"}, audioPart("a", "A")})
            << QStringLiteral("Could not find header");
        // Audio must come without a charset, so even UTF-8 is refused here.
        QTest::newRow("audio with charset")
            << raw({payloadPart(), {"form-data; name=\"AudioData\"", "application/octet-stream; charset=UTF-8", "A"}})
            << QStringLiteral("was expected");
        QTest::newRow("audio wrong disposition")
            << raw({payloadPart(), {"attachment; name=\"AudioData\"", "application/octet-stream", "A"}})
            << QStringLiteral("was expected");
        // An empty warning means that no specific message is checked, only the general one about
        // the missing payload that each row expects.
        QTest::newRow("truncated") << raw({payloadPart(), audioPart("a.wav", "A")}, false) << QString();
        QTest::newRow("not multipart")
            << HttpTestServer::Reply(200).header("Content-Type", "application/json").body("{}").rawBytes() << QString();
        // 204 is a success status, yet it is refused too: success alone is not enough.
        QTest::newRow("status 204") << HttpTestServer::Reply(204).rawBytes()
                                    << QStringLiteral("From the third party provider, recived answer with HTTP status code");
        // The body is a valid answer and only the status line is patched, so the status alone
        // causes the failure.
        QTest::newRow("status 500") << multipartReply({payloadPart(), audioPart("a", "A")}).rawBytes().replace("200 OK", "500 Oops")
                                    << QStringLiteral("From the third party provider, recived answer with HTTP status code");
    }
    void answerValidation()
    {
        QFETCH(QByteArray, rawReply);
        QFETCH(QString, warning);
        World world;
        LogCapture log;
        world.server.enqueue(HttpTestServer::Reply::raw(rawReply));
        RecognizerIntent intent = keywordIntent(QStringLiteral("car"));
        const RecognizerIntent before = intent;
        QVERIFY(!world.strategy->run(intent));
        if (!warning.isEmpty())
            QVERIFY2(log.containsPart(QtWarningMsg, warning), qPrintable(log.messages().join('\n')));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Did not receive expected third party payload within %1s, giving up").arg(World::ReplyTimeoutMs / 1000)));
        QCOMPARE(intent.hints, before.hints);
        // A rejected answer leaves no files behind, even where the audio part itself was valid, as
        // in the row with two payloads.
        QVERIFY(filesBelow(ThirdPartyStrategy::audioFolder()).isEmpty());
        QVERIFY(!QFile::exists(ThirdPartyStrategy::payloadFilePath()));
    }

    void hostileFileNamesStayInOurFolder_data()
    {
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<QString>("savedAs");
        // The sent name decides nothing but the extension, so each row ends as audio_1, with or
        // without one: ../../outside.wav gives .wav, while a bare .. gives none.
        QTest::newRow("traversal") << QByteArray("../../outside.wav") << QStringLiteral("audio_1.wav");
        QTest::newRow("absolute") << QByteArray("/etc/passwd") << QStringLiteral("audio_1");
        QTest::newRow("our vocabulary") << QByteArray("../vocabulary.eco") << QStringLiteral("audio_1.eco");
        QTest::newRow("dot dot") << QByteArray("..") << QStringLiteral("audio_1");
        QTest::newRow("dot") << QByteArray(".") << QStringLiteral("audio_1");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("audio_1");
        // The C++ literal holds doubled backslashes, which a quoted header string reads as single
        // ones.
        QTest::newRow("backslashes") << QByteArray("..\\\\..\\\\x.wav") << QStringLiteral("audio_1.wav");
        // The extension is put in lower case: .WAV becomes .wav.
        QTest::newRow("directories") << QByteArray("a/b/c.WAV") << QStringLiteral("audio_1.wav");
        // An extension with an unwanted character is dropped as a whole, not cleaned up: w$v does
        // not become wv.
        QTest::newRow("odd extension") << QByteArray("x.w$v") << QStringLiteral("audio_1");
    }
    void hostileFileNamesStayInOurFolder()
    {
        QFETCH(QByteArray, fileName);
        QFETCH(QString, savedAs);
        World world;
        const QString vocabulary = world.root.writeFile(QStringLiteral("/dev/shmem/vocabulary.eco"), "keep me");
        // The whole test root is listed before and after, so a file written anywhere below it
        // shows up, not just one in the audio folder.
        const QStringList before = filesBelow(world.root.root());
        world.server.enqueue(multipartReply({payloadPart(), audioPart(fileName, "AUDIO")}));
        RecognizerIntent intent = keywordIntent(QStringLiteral("car"));
        QVERIFY(world.strategy->run(intent));
        QCOMPARE(RemoteProviderFixture::readFile(vocabulary), QByteArray("keep me"));
        QCOMPARE(filesBelow(ThirdPartyStrategy::audioFolder()), QStringList{savedAs});
        QStringList after = filesBelow(world.root.root());
        for (const QString& known : before)
            after.removeOne(known);
        after.sort();
        const QString shmemRelative = QDir(world.root.root()).relativeFilePath(world.shmem());
        const QString folderRelative = QDir(world.root.root()).relativeFilePath(ThirdPartyStrategy::audioFolder());
        // Two new files are allowed: the audio file in the strategy's folder and payload.json
        // directly in the shared memory folder.
        QStringList expected{folderRelative + QLatin1Char('/') + savedAs, shmemRelative + QStringLiteral("/payload.json")};
        expected.sort();
        QCOMPARE(after, expected);
    }

    void laterAudioPartUnwritable()
    {
        World world;
        LogCapture log;
        // A folder already bears the name the second part will get, so opening that file fails
        // while the first can be written.
        QVERIFY(QDir().mkpath(ThirdPartyStrategy::audioFolder() + QStringLiteral("/audio_2")));
        world.server.enqueue(multipartReply({payloadPart(), audioPart("a", "first"), audioPart("b", "second")}));
        RecognizerIntent intent = keywordIntent(QStringLiteral("car"));
        QVERIFY(!world.strategy->run(intent));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Could not open the temporary file")));
        // Files written before the failure are left in place, but the hint does not list them.
        QCOMPARE(RemoteProviderFixture::readFile(ThirdPartyStrategy::audioFolder() + QStringLiteral("/audio_1")),
                 QByteArray("first"));
        QVERIFY(!intent.hints[1].values.contains(FileNamesSlot));
    }

    void replyInManySmallSegments()
    {
        World world;
        // The 3000 audio bytes alone fill more than 46 segments of 64 bytes, so the answer has to
        // be put together from many pieces.
        world.server.enqueue(multipartReply({payloadPart(), audioPart("a.wav", QByteArray(3000, 'z'))}).inSegments(64, 0));
        RecognizerIntent intent = keywordIntent(QStringLiteral("car"));
        QVERIFY(world.strategy->run(intent));
        QCOMPARE(RemoteProviderFixture::readFile(ThirdPartyStrategy::audioFolder() + QStringLiteral("/audio_1.wav")),
                 QByteArray(3000, 'z'));
    }

    void replyThatNeverCompletes()
    {
        World world;
        LogCapture log;
        world.strategy->setTimeouts(300, 300);
        world.server.enqueue(multipartReply({payloadPart(), audioPart("a.wav", "A")}).truncatedTo(60));
        RecognizerIntent intent = keywordIntent(QStringLiteral("car"));
        QVERIFY(!world.strategy->run(intent));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("No reply received. Aborting.")));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Did not receive expected third party payload within 0.3s, giving up")));
    }

    void abortDuringWaitReturnsPromptly()
    {
        World world;
        LogCapture log;
        // Ten minutes rule out the time-out as the reason for the run to end.
        world.strategy->setTimeouts(10 * 60 * 1000, 10 * 60 * 1000);
        world.server.enqueue(HttpTestServer::Reply::silence());
        RecognizerIntent intent = keywordIntent(QStringLiteral("car"));
        world.verifyAbortEndsTheRun(*world.strategy, intent);
        // A check that fails inside the helper returns only from the helper, so the test has to
        // stop itself here.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Aborted by user.")));

        // Cleared when the next intent starts.
        world.strategy->setTimeouts(World::ReplyTimeoutMs, World::ReplyTimeoutMs);
        world.server.enqueue(multipartReply({payloadPart(), audioPart("a.wav", "A")}));
        RecognizerIntent next = keywordIntent(QStringLiteral("car"));
        QVERIFY(world.strategy->run(next));
    }

    void notReady_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("connections");
        QTest::addColumn<QString>("message");
        QTest::newRow("third party inactive") << false << true << QStringLiteral("The third-party provider is not active");
        QTest::newRow("no connection") << true << false << QStringLiteral("No connection available.");
    }
    void notReady()
    {
        QFETCH(bool, active);
        QFETCH(bool, connections);
        QFETCH(QString, message);
        World world;
        LogCapture log;
        world.tracker->setThirdPartyActive(active);
        // The two rows fail for different reasons, a provider that is switched off and a
        // connection that cannot be had, yet both end with the same general warning and without a
        // request.
        world.services->setConnectionsAvailable(connections);
        RecognizerIntent intent = keywordIntent(QStringLiteral("car"));
        QVERIFY(!world.strategy->run(intent));
        QVERIFY(log.containsPart(QtWarningMsg, message));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Unable to connect to the backend")));
        QCOMPARE(world.services->connectionsCreated(), 0);
        QCOMPARE(world.server.requestCount(), 0);
    }

    void otherIntentsAreLeftAlone()
    {
        World world;
        LogCapture log;
        RecognizerIntent twoHints = subdialogIntent(QStringLiteral("/nonexistent"));
        // Two hints make a continuation invalid: the strategy refuses it and leaves the path in
        // the slot, where a failed send would have removed it.
        twoHints.hints.append(twoHints.hints.first());
        const RecognizerIntent before = twoHints;
        QVERIFY(!world.strategy->run(twoHints));
        QCOMPARE(twoHints.hints, before.hints);
        RecognizerIntent noKeyword = keywordIntent(QStringLiteral("x"));
        noKeyword.hints.removeLast();
        QVERIFY(!world.strategy->run(noKeyword));
        QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Can't extract keyword")));
        QCOMPARE(world.server.requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestThirdPartyStrategy)
#include "tst_thirdpartystrategy.moc"
