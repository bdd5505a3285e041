/*
 * Follows static vocabularies from their JSON texts through the upload to the server's answer,
 * against a simulated speech server. The extraction rows feed the parser directly and need no
 * connection. The other tests either put a JSON file under a temporary platform root and let the
 * connecting service ask for it, or add files by hand, and then count calls, finished() and
 * error(). What the server does is set beforehand on sim(): a status for the call, a status for
 * the answer, or no answer until the test releases one. Answers come in through the event loop, so
 * the tests wait, let the simulator go idle and process events before they compare final counts.
 */
#include "nluservicefixture.h"

#include "speech/nuance/nlu/private/staticvocabularynlu_p.h"
#include "speech/staticvocabulary.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace NluServiceFixture;
using NuanceSim::Answer;
using NuanceSim::Callback;
using NuanceSim::Fb;
using NuanceSim::Reply;

namespace {

const NluStatus Ok = nuance_natp_FB_STATUS_OK;

// "intent:entry=text|text;entry=text intent:..." in ascending order, texts sorted.
QString render(const StaticVocabularyNluPrivate::Vocabularies& vocabularies)
{
    // Gives a hash, whose order is unspecified, one fixed text that a row can state. An intent
    // 4554 with texts a under 0 and b under 1 becomes "4554:0=a;1=b". An intent without entries
    // stays visible as "4554:", and an entry with one empty text as "4554:1=".
    QStringList intents;
    QList<quint16> intentIds = vocabularies.keys();
    std::sort(intentIds.begin(), intentIds.end());
    for (quint16 intentId : intentIds) {
        // value() returns a temporary, and binding it to a const reference keeps it alive for this
        // pass of the loop.
        const QMultiHash<quint16, QString>& texts = vocabularies.value(intentId);
        // keys() would repeat an id for each text stored under it, and the entry would be printed
        // several times.
        QList<quint16> entryIds = texts.uniqueKeys();
        std::sort(entryIds.begin(), entryIds.end());
        QStringList entries;
        for (quint16 entryId : entryIds) {
            QStringList values = texts.values(entryId);
            // The order of texts under one id is not part of the result, so they are sorted. An
            // empty text sorts first and shows as nothing before the first bar.
            values.sort();
            entries.append(QString::number(entryId) + QLatin1Char('=') + values.join(QLatin1Char('|')));
        }
        intents.append(QString::number(intentId) + QLatin1Char(':') + entries.join(QLatin1Char(';')));
    }
    return intents.join(QLatin1Char(' '));
}

QVector<long long> numbers(const std::vector<long long>& values)
{
    // QCOMPARE needs both sides to have one type, and the expected lists are written as QVector.
    return QVector<long long>(values.begin(), values.end());
}

StaticVocabularyNluPrivate* backEnd(StaticVocabulary& vocabulary)
{
    // An unchecked cast that relies on the NLU back end being the one in use. It opens the
    // parser's result and the retry settings to the tests.
    return static_cast<StaticVocabularyNluPrivate*>(StaticVocabularyPrivate::get(&vocabulary));
}

} // namespace

class TestStaticVocabulary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void extraction_data();
    void extraction();
    void mandatoryThenOptional();
    void withoutManualTopicsNothingOptional();
    void missingTextsSayWhatToDo();
    void refusalsWhilePreparingKeepRetrying();
    void result_data();
    void result();
    void abort();
    void eachAnswerTakenByItsOwnUpload_data();
    void eachAnswerTakenByItsOwnUpload();

private:
    // The name is appended to the content, so two files with different names never share their
    // content. This matters where the service leaves out a file the server already holds
    // unchanged.
    QString file(const QString& name, const QByteArray& content = QByteArray("content"))
    {
        return m_root->writeFile(QStringLiteral("/dev/shmem/") + name, content + name.toUtf8());
    }

    // One root for the whole run, made in initTestCase(). Tests that need the German texts write
    // their own version of the same JSON path.
    std::unique_ptr<TempPlatformRoot> m_root;
};

void TestStaticVocabulary::initTestCase()
{
    m_root.reset(new TempPlatformRoot);
    qputenv("KOV_SPEECH_CHECKSUM_FILE", m_root->path(QStringLiteral("/mnt/share/speech/checksum.json")).toUtf8());
    // Touches the service only after the variable is set, so that it cannot start out with another
    // checksum path.
    service();
}

void TestStaticVocabulary::init()
{
    sim().reset();
}

void TestStaticVocabulary::cleanup()
{
    tearDown();
}

void TestStaticVocabulary::extraction_data()
{
    // Each row gives a document, the brand to pick texts for and the result in the form render()
    // prints.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("expected");

    QTest::newRow("string") << QByteArray(R"([{"intent":4554,"slot":[{"key":1,"vocabulary":"Menu"}]}])")
                            << "ZOK" << "4554:1=Menu";
    // Both "zok" and "ZOK" match "Zok". QJsonObject keeps its keys sorted and capitals come before
    // small letters, so "ZOK" is met first and gives a, although "zok" is written first in the
    // document.
    QTest::newRow("brand match ignores case, first name wins")
        << QByteArray(R"([{"intent":4554,"slot":[{"key":1,"vocabulary":{"zok":"b","ZOK":"a","ALL":"c"}}]}])")
        << "Zok" << "4554:1=a";
    QTest::newRow("no brand match falls back to ALL")
        << QByteArray(R"([{"intent":4554,"slot":[{"key":1,"vocabulary":{"XYZ":"x","ALL":"c"}}]}])") << "Zok"
        << "4554:1=c";
    // The entry is kept with one empty text, not left out, so its id still appears.
    QTest::newRow("neither brand nor ALL gives one empty text")
        << QByteArray(R"([{"intent":4554,"slot":[{"key":1,"vocabulary":{"XYZ":"x"}}]}])") << "Zok" << "4554:1=";
    // The number 5 turns into an empty text and is not dropped: three elements give three texts,
    // and the empty one sorts to the front.
    QTest::newRow("array of texts, non-strings empty")
        << QByteArray(R"([{"intent":4554,"slot":[{"key":2,"vocabulary":{"ALL":["a","b",5]}}]}])") << "Zok"
        << "4554:2=|a|b";
    // A vocabulary of the wrong type still counts as present and gives an empty text, while an
    // entry with no vocabulary at all is skipped, as a row below shows.
    QTest::newRow("vocabulary neither string nor object")
        << QByteArray(R"([{"intent":4554,"slot":[{"key":2,"vocabulary":7}]}])") << "Zok" << "4554:2=";
    QTest::newRow("several entries share an id")
        << QByteArray(R"([{"intent":4554,"slot":[{"key":1,"vocabulary":"a"},{"key":1,"vocabulary":"b"}]}])")
        << "Zok" << "4554:1=a|b";
    QTest::newRow("entries without key or vocabulary skipped")
        << QByteArray(R"([{"intent":4554,"slot":[{"vocabulary":"a"},{"key":1},"x",{"key":3,"vocabulary":"c"}]}])")
        << "Zok" << "4554:3=c";
    // The first element lacks an intent, the second a slot, and 7 and [] are not objects. Only the
    // last one is left.
    QTest::newRow("elements without intent or slot skipped")
        << QByteArray(R"([{"slot":[{"key":1,"vocabulary":"a"}]},{"intent":4554},7,[],)"
                      R"({"intent":4625,"slot":[{"key":1,"vocabulary":"n"}]}])")
        << "Zok" << "4625:1=n";
    // The later element replaces the whole intent and is not merged into it: key 1 of the first is
    // gone.
    QTest::newRow("duplicate intent keeps the later")
        << QByteArray(R"([{"intent":4554,"slot":[{"key":1,"vocabulary":"old"}]},)"
                      R"({"intent":4554,"slot":[{"key":2,"vocabulary":"new"}]}])")
        << "Zok" << "4554:2=new";
    // 4554.9 becomes 4554, -3 becomes 0, and 65537 is 65536 + 1, which leaves 1. The double 1e300
    // is a multiple of 65536, so nothing is left in the low 16 bits and the intent is 0, which
    // sorts first.
    QTest::newRow("ids truncated, negative as 0, low 16 bits")
        << QByteArray(R"([{"intent":4554.9,"slot":[{"key":-3,"vocabulary":"a"},{"key":65537,"vocabulary":"b"}]},)"
                      R"({"intent":1e300,"slot":[{"key":1,"vocabulary":"c"}]}])")
        << "Zok" << "0:1=c 4554:0=a;1=b";
    // Here the slot exists but has the wrong type, so the intent is recorded without entries. With
    // no slot at all it would be skipped.
    QTest::newRow("slot not an array gives an empty intent")
        << QByteArray(R"([{"intent":4554,"slot":{"key":1}}])") << "Zok" << "4554:";
    QTest::newRow("document not an array") << QByteArray(R"({"intent":4554,"slot":[]})") << "Zok" << "";
    // As deep as Qt's parser goes (1024 levels): the walk looks four levels down, no further.
    QTest::newRow("texts nested as deeply as allowed")
        << QByteArray(R"([{"intent":4554,"slot":[{"key":1,"vocabulary":{"ALL":)") + QByteArray(1019, '[')
               + QByteArray(1019, ']') + "}}]}]"
        << "Zok" << "4554:1=";
}

void TestStaticVocabulary::extraction()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, brand);
    QFETCH(QString, expected);
    // A text that does not parse gives a null document, which would render as nothing. The deepest
    // row has five outer levels and 1019 nested arrays, 1024 in all, so its expected "4554:1="
    // also shows that the parser took it. Its one text is itself an array and therefore empty.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    QCOMPARE(render(StaticVocabularyNluPrivate::parseStaticVocabularies(document, brand)), expected);
}

void TestStaticVocabulary::mandatoryThenOptional()
{
    // Four intents go in, and the checks below expect two uploads with three types between them.
    m_root->writeFile(QStringLiteral("/opt/hmi/data/ro/common/speech/staticvocab_de_DE.json"),
                      R"([{"intent":4554,"slot":[{"key":1,"vocabulary":"Fahrzeug"}]},
                          {"intent":4303,"slot":[{"key":7,"vocabulary":"Handbuch"}]},
                          {"intent":9999,"slot":[{"key":1,"vocabulary":"unbekannt"}]},
                          {"intent":4625,"slot":[]}])");
    // Created before the service connects, so that its files are part of what the service prepares
    // before it becomes available.
    StaticVocabulary vocabulary;
    QSignalSpy finished(&vocabulary, &StaticVocabulary::finished);
    QSignalSpy errors(&vocabulary, &StaticVocabulary::error);

    QVERIFY(connectService());
    QTRY_COMPARE(sim().calls(Fb::StaticVocabChanged).size(), size_t(2));
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(service()->state(), NluServiceManager::Available);

    const std::vector<NuanceSim::CallRecord> calls = sim().calls(Fb::StaticVocabChanged);
    // Radio genres and the car menu first; the owner's manual follows once they are loaded.
    QCOMPARE(numbers(calls[0].numberList("types")),
             (QVector<long long>{nuance_natp_STATIC_VOCAB_RADIO_GENRE, nuance_natp_STATIC_VOCAB_CAR_MENU}));
    QCOMPARE(numbers(calls[1].numberList("types")), QVector<long long>{nuance_natp_STATIC_VOCAB_CAR_MANUAL_TOPIC});
    for (const NuanceSim::CallRecord& call : calls) {
        // The paths are those the server was given. The files must still be there after the
        // answers.
        for (const std::string& path : call.strings("paths"))
            QVERIFY2(QFile::exists(QString::fromStdString(path)), path.c_str());
    }
    // The generated file carries the language in its path, so texts of different languages do not
    // share a file.
    QVERIFY(QString::fromStdString(calls[1].strings("paths").at(0)).contains(QLatin1String("de_DE")));
    QCOMPARE(errors.count(), 0);
    QVERIFY(vocabulary.isEmpty());
    QVERIFY(!vocabulary.isActive());
}

// A language whose texts name no owner's-manual topics loads its menus alone, without a warning.
void TestStaticVocabulary::withoutManualTopicsNothingOptional()
{
    m_root->writeFile(QStringLiteral("/opt/hmi/data/ro/common/speech/staticvocab_de_DE.json"),
                      R"([{"intent":4554,"slot":[{"key":1,"vocabulary":"Fahrzeug"}]}])");
    StaticVocabulary vocabulary;
    QSignalSpy finished(&vocabulary, &StaticVocabulary::finished);
    QSignalSpy errors(&vocabulary, &StaticVocabulary::error);
    // Started before the connection, so a warning from either step would be counted.
    LogCapture log;

    QVERIFY(connectService());
    QTRY_COMPARE(finished.count(), 1);
    // The optional step follows the first file's end, queued: it was posted as finished() came,
    // so one turn of the event loop runs it. It finds nothing to load and sends nothing.
    QCoreApplication::processEvents();
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(service()->state(), NluServiceManager::Available);
    QCOMPARE(sim().calls(Fb::StaticVocabChanged).size(), size_t(1));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 0);
    QVERIFY2(log.count(QtWarningMsg) == 0, qPrintable(log.messages(QtWarningMsg).join(QLatin1Char('\n'))));
    // The empty optional step must not leave anything waiting behind it.
    QVERIFY(vocabulary.isEmpty());
}

// A host on a PC has no platform that installs the texts: the one warning names the file and
// says how to provide it, instead of a bare "does not exist".
void TestStaticVocabulary::missingTextsSayWhatToDo()
{
    StaticVocabulary vocabulary;
    const QString folder = m_root->path(QStringLiteral("/opt/hmi/data/ro/other"));
    LogCapture log;
    // Calls the extraction directly, without a connection. The file name is built from the folder
    // and the language: Language_fr_FR gives staticvocab_fr_FR.json.
    backEnd(vocabulary)->extractStaticVocabularies(folder, Language_fr_FR);
    const QStringList warnings = log.messages(QtWarningMsg);
    // Besides ruling out a second warning, this makes the calls of first() below valid.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(folder + QStringLiteral("/staticvocab_fr_FR.json does not exist"))
                 && warnings.first().contains(QStringLiteral("HMI_SPEECH_DIR"))
                 && warnings.first().contains(QStringLiteral("On a PC, create it")),
             qPrintable(warnings.first()));
    QVERIFY(backEnd(vocabulary)->staticVocabularies.isEmpty());
}

void TestStaticVocabulary::refusalsWhilePreparingKeepRetrying()
{
    // The first intent gives the file the service waits for, the second the optional one for the
    // manual topics. Both are needed to see that the optional file waits for the other.
    m_root->writeFile(QStringLiteral("/opt/hmi/data/ro/common/speech/staticvocab_de_DE.json"),
                      R"([{"intent":4554,"slot":[{"key":1,"vocabulary":"Fahrzeug"}]},
                          {"intent":4303,"slot":[{"key":7,"vocabulary":"Handbuch"}]}])");
    StaticVocabulary vocabulary;
    StaticVocabularyNluPrivate* d = backEnd(vocabulary);
    // Short intervals let many refusals pass quickly. They are set before connecting, because the
    // first attempt is made while the service prepares.
    d->retry.initialInterval = 1;
    d->retry.maximumInterval = 4;
    QSignalSpy errors(&vocabulary, &StaticVocabulary::error);
    sim().setCallStatus(Fb::StaticVocabChanged, nuance_natp_FB_STATUS_FAILED);

    QVERIFY(connectService());
    // The first attempt and three retries, then one error; the retries go on, without more errors.
    QVERIFY(errors.wait());
    // With a burst of three, four calls have been made when the error comes. The next line waits
    // for more than six, so at least three further attempts follow the error.
    QCOMPARE(sim().calls(Fb::StaticVocabChanged).size(), size_t(1 + d->retry.burst));
    QTRY_VERIFY(sim().calls(Fb::StaticVocabChanged).size() > size_t(3 + d->retry.burst));
    QCOMPARE(errors.count(), 1);
    QVERIFY(service()->isPreparing());

    // Once the server takes files again, the service becomes available without any nudge, and the
    // optional file follows once, however many passes there were.
    QSignalSpy finished(&vocabulary, &StaticVocabulary::finished);
    sim().setCallStatus(Fb::StaticVocabChanged, Ok);
    QTRY_COMPARE(service()->state(), NluServiceManager::Available);
    // At least two, for the mandatory and the optional file. The exact number is left open because
    // preparing may take more than one pass.
    QTRY_VERIFY(finished.count() >= 2);
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QVERIFY(vocabulary.isEnabled());
    QVERIFY(vocabulary.isEmpty());
    QCOMPARE(errors.count(), 1);
    int manualLoads = 0;
    // Looks at all calls since the test began, the refused ones included. A total of one therefore
    // also shows that the manual was not sent while the mandatory file was still being refused.
    for (const NuanceSim::CallRecord& call : sim().calls(Fb::StaticVocabChanged)) {
        const std::vector<long long> types = call.numberList("types");
        manualLoads += int(std::count(types.begin(), types.end(), nuance_natp_STATIC_VOCAB_CAR_MANUAL_TOPIC));
    }
    QCOMPARE(manualLoads, 1);
}

void TestStaticVocabulary::result_data()
{
    // callStatus is what the upload call returns, resultStatus what its answer reports. The
    // numbers are the expected totals once all is quiet. queueEmpty is true when the batch was
    // loaded or dropped and false when it waits to be sent again.
    QTest::addColumn<int>("callStatus");
    QTest::addColumn<int>("resultStatus");
    QTest::addColumn<bool>("partialAnswer");
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("finished");
    QTest::addColumn<bool>("queueEmpty");

    QTest::newRow("ok") << int(Ok) << int(Ok) << false << 1 << 0 << 1 << true;
    // What the retry does not load either is dropped with an error (NotLoaded).
    QTest::newRow("ok with types missing, retried once") << int(Ok) << int(Ok) << true << 2 << 1 << 1 << true;
    QTest::newRow("failed answer, retried once") << int(Ok) << int(nuance_natp_FB_STATUS_FAILED) << false << 2
                                                 << 1 << 1 << true;
    QTest::newRow("partial answer, retried once") << int(Ok) << int(nuance_natp_FB_STATUS_PARTIAL) << false << 2
                                                  << 1 << 1 << true;
    // Aborted and ignored answers do not count against the files: finished() comes, but there is
    // no error and no immediate retry, and the batch stays queued.
    QTest::newRow("aborted answer back to the queue")
        << int(Ok) << int(nuance_natp_FB_STATUS_ABORTED) << false << 1 << 0 << 1 << false;
    QTest::newRow("ignored answer back to the queue")
        << int(Ok) << int(nuance_natp_FB_STATUS_IGNORED) << false << 1 << 0 << 1 << false;
    QTest::newRow("refused") << int(nuance_natp_FB_STATUS_FAILED) << int(Ok) << false << 1 << 1 << 0 << true;
    // A call refused as ignored keeps the batch without an error, while one refused as failed
    // drops it with one. finished() comes in neither case, since nothing was under way.
    QTest::newRow("refused as ignored") << int(nuance_natp_FB_STATUS_IGNORED) << int(Ok) << false << 1 << 0 << 0
                                        << false;
}

void TestStaticVocabulary::result()
{
    QFETCH(int, callStatus);
    QFETCH(int, resultStatus);
    QFETCH(bool, partialAnswer);
    QFETCH(int, calls);
    QFETCH(int, errors);
    QFETCH(int, finished);
    QFETCH(bool, queueEmpty);

    // The service is brought up before the vocabulary exists, and the simulator is reset after
    // that, so the batch below is the first upload counted.
    QVERIFY(bringUp());
    sim().reset();
    StaticVocabulary vocabulary;
    QSignalSpy errorSpy(&vocabulary, &StaticVocabulary::error);
    QSignalSpy finishedSpy(&vocabulary, &StaticVocabulary::finished);
    sim().setCallStatus(Fb::StaticVocabChanged, NluStatus(callStatus));
    sim().setResultStatus(Fb::StaticVocabChanged, NluStatus(resultStatus));
    // The simulator must not answer by itself here, because the answers that name only some types
    // are fired by hand below.
    if (partialAnswer)
        sim().setReply(Fb::StaticVocabChanged, Reply::Never);

    // One file for each action: full update, incremental and unload. A retry treats them
    // differently, which the checks on the actions rely on.
    VocabularyDataFile batch;
    batch.append(nuance_natp_STATIC_VOCAB_CAR_MENU, file("car.eco").toLatin1(), FileType_Eco,
                 UpdateAction_FullUpdate);
    batch.append(nuance_natp_STATIC_VOCAB_COM_MENU, file("com.eco").toLatin1(), FileType_Eco,
                 UpdateAction_Incremental);
    batch.append(nuance_natp_STATIC_VOCAB_ENT_MENU, file("ent.eco").toLatin1(), FileType_Eco, UpdateAction_Unload);
    vocabulary.add(batch);

    if (partialAnswer) {
        // The server loads only the car menu, then nothing of the retry.
        QTRY_COMPARE(sim().calls(Fb::StaticVocabChanged).size(), size_t(1));
        Answer answer;
        answer.callback = Callback::StaticVocabResult;
        answer.staticTypes = {nuance_natp_STATIC_VOCAB_CAR_MENU};
        QVERIFY(sim().fire(answer));
        QTRY_COMPARE(sim().calls(Fb::StaticVocabChanged).size(), size_t(2));
        // The second call has already been recorded, so no waiting time is needed to fetch it.
        const auto retry = sim().waitForCall(Fb::StaticVocabChanged, NuanceSim::Milliseconds(0), 2);
        QVERIFY(retry);
        QCOMPARE(numbers(retry->numberList("types")),
                 (QVector<long long>{nuance_natp_STATIC_VOCAB_COM_MENU, nuance_natp_STATIC_VOCAB_ENT_MENU}));
        // Full update, but an unload stays an unload.
        QCOMPARE(numbers(retry->numberList("actions")),
                 (QVector<long long>{nuance_natp_UPDATE_ACTION_FULLUPDATE, nuance_natp_UPDATE_ACTION_UNLOAD}));
        // An answer without types loads nothing. The two files left are then dropped with one
        // error, and the whole batch still ends in one finished().
        answer.staticTypes.clear();
        QVERIFY(sim().fire(answer));
    }

    // Waits for all the numbers together, as the call, the signals and the idle state need not be
    // reached at the same moment. They are compared again after the simulator is idle, so that one
    // call or signal too many is caught as well.
    QTRY_VERIFY(finishedSpy.count() == finished && errorSpy.count() == errors
                && int(sim().calls(Fb::StaticVocabChanged).size()) == calls && !vocabulary.isActive());
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(int(sim().calls(Fb::StaticVocabChanged).size()), calls);
    QCOMPARE(finishedSpy.count(), finished);
    QCOMPARE(errorSpy.count(), errors);
    QCOMPARE(vocabulary.isEmpty(), queueEmpty);

    // After a wholly failed answer all three files go out again: the incremental one becomes a
    // full update, and the unload stays an unload.
    if (calls == 2 && !partialAnswer) {
        const std::vector<NuanceSim::CallRecord> made = sim().calls(Fb::StaticVocabChanged);
        QCOMPARE(numbers(made[1].numberList("actions")),
                 (QVector<long long>{nuance_natp_UPDATE_ACTION_FULLUPDATE, nuance_natp_UPDATE_ACTION_FULLUPDATE,
                                     nuance_natp_UPDATE_ACTION_UNLOAD}));
    }
}

void TestStaticVocabulary::abort()
{
    QVERIFY(bringUp());
    sim().reset();
    StaticVocabulary vocabulary;
    QSignalSpy aborted(&vocabulary, &StaticVocabulary::aborted);
    QSignalSpy finished(&vocabulary, &StaticVocabulary::finished);

    // With nothing in flight there is nothing to abort: the call returns false and does not
    // trouble the server.
    QVERIFY(!vocabulary.tryToAbort());
    QVERIFY(sim().calls(Fb::Abort).empty());

    // Keeps the upload in flight, or it could be finished before the abort is asked for.
    sim().setReply(Fb::StaticVocabChanged, Reply::Never);
    vocabulary.add(file("app.eco"), StaticVocabulary_AppName, FileType_Eco, UpdateAction_FullUpdate);
    QTRY_VERIFY(vocabulary.isActive());
    QVERIFY(vocabulary.isEmpty()); // the file in flight does not count

    QVERIFY(vocabulary.tryToAbort());
    // wait() counts only emissions after it has started, so aborted() has to come through the
    // event loop and not from inside tryToAbort().
    QVERIFY(aborted.wait());
    QCOMPARE(aborted.at(0).at(0).toBool(), true);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!vocabulary.isActive());
    // The aborted file goes back to the queue and is not lost. The next line shows that it has not
    // been sent again by itself.
    QVERIFY(!vocabulary.isEmpty());
    QCOMPARE(sim().calls(Fb::StaticVocabChanged).size(), size_t(1));
}

// The static vocabulary answers come through one channel: an answer is taken only by the upload
// it belongs to. A host's own upload of nothing while a batch is with the server, and a batch of
// which the service leaves out a file the server holds unchanged (the answer names only what was
// sent), load every file once, without a warning or a retry.
void TestStaticVocabulary::eachAnswerTakenByItsOwnUpload_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a host's empty upload while a batch is in flight") << "host upload";
    QTest::newRow("a file held unchanged left out of the batch") << "held file";
}

void TestStaticVocabulary::eachAnswerTakenByItsOwnUpload()
{
    QFETCH(QString, kind);
    QVERIFY(bringUp());
    sim().reset();
    StaticVocabulary vocabulary;
    QSignalSpy errors(&vocabulary, &StaticVocabulary::error);
    QSignalSpy finished(&vocabulary, &StaticVocabulary::finished);
    // The row's tag is part of both names and so of the contents too, so a file loaded in one row
    // is not taken as held in the other.
    const QString genres = file(QStringLiteral("genres-") + QString::fromLatin1(QTest::currentDataTag()) + ".eco");
    const QString menu = file(QStringLiteral("menu-") + QString::fromLatin1(QTest::currentDataTag()) + ".eco");
    size_t expectedCalls = 1;
    if (kind == QLatin1String("held file")) {
        // The genres reach the server first; the next batch names them again beside a new file.
        vocabulary.add(genres, StaticVocabulary_RadioGenre, FileType_Eco, UpdateAction_FullUpdate);
        // The answer must have come before the next batch is added, since only a file that has
        // been loaded can be left out as held.
        QTRY_COMPARE(finished.count(), 1);
        expectedCalls = 2;
    }
    // Starts after the first upload, so it covers only the part in which answers could be mixed
    // up.
    LogCapture log;
    // Holds back the answer until releaseHeld(), which gives the host's own upload a moment at
    // which the batch is surely with the server.
    sim().setReply(Fb::StaticVocabChanged, Reply::Never);
    VocabularyDataFile batch;
    batch.append(nuance_natp_STATIC_VOCAB_RADIO_GENRE, genres.toLatin1(), FileType_Eco, UpdateAction_FullUpdate);
    if (kind == QLatin1String("held file"))
        batch.append(nuance_natp_STATIC_VOCAB_CAR_MENU, menu.toLatin1(), FileType_Eco, UpdateAction_FullUpdate);
    vocabulary.add(batch);
    QTRY_VERIFY(vocabulary.isActive());
    if (kind == QLatin1String("host upload")) {
        // Refused while the batch's answer is due: it would be taken for that answer.
        service()->setStaticVocabularies(NluStaticVocabularies());
        // The refusal is immediate, and expectedCalls stays at 1: the host's upload never reaches
        // the server.
        QCOMPARE(service()->updateStaticVocabularies(), nuance_natp_FB_STATUS_FAILED);
    }
    QTRY_COMPARE(sim().calls(Fb::StaticVocabChanged).size(), expectedCalls);
    QVERIFY(sim().releaseHeld(Fb::StaticVocabChanged));
    // The counts agree only if the single released answer settled the batch: two finished() for
    // the held file, one for the host upload.
    QTRY_VERIFY(!vocabulary.isActive() && vocabulary.isEmpty() && finished.count() == int(expectedCalls));
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(sim().calls(Fb::StaticVocabChanged).size(), expectedCalls);
    if (kind == QLatin1String("held file")) {
        // The batch named the genres and the menu, but only the menu went out. An answer without
        // the genres must therefore not be read as a file that failed to load.
        QCOMPARE(numbers(sim().calls(Fb::StaticVocabChanged).back().numberList("types")),
                 QVector<long long>{nuance_natp_STATIC_VOCAB_CAR_MENU});
    }
    QCOMPARE(errors.count(), 0);
    QVERIFY2(log.count(QtWarningMsg) == 0, qPrintable(log.messages(QtWarningMsg).join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestStaticVocabulary)
#include "tst_staticvocabulary.moc"
