/*
 * Runs a NavigationVocabulary against the simulated speech server and checks the path of a
 * request: it waits in a queue until the service is up, goes out as one NaviContextChanged call,
 * and the next follows once its answer has come. Refused requests are retried or dropped, and an
 * aborted one is sent again. The platform root is made once for the run, while the simulator is
 * reset before each test; a test calls bringUp itself, and resets the simulator once more where
 * the calls it counts must be its own.
 */
#include "nluservicefixture.h"

#include "speech/navigationvocabulary.h"
#include "speech/nuance/nlu/private/navigationvocabularynlu_p.h"

#include "tempplatformroot.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace NluServiceFixture;
using NuanceSim::Callback;
using NuanceSim::Fb;
using NuanceSim::Reply;

namespace {

const NluStatus Ok = nuance_natp_FB_STATUS_OK;

QVector<long long> numbers(const std::vector<long long>& values)
{
    return QVector<long long>(values.begin(), values.end());
}

// The cast is unchecked and relies on the private part being the NLU one; tests reach the retry
// settings and refusal count through it.
NavigationVocabularyNluPrivate* backEnd(NavigationVocabulary& vocabulary)
{
    return static_cast<NavigationVocabularyNluPrivate*>(NavigationVocabularyPrivate::get(&vocabulary));
}

} // namespace

class TestNavigationVocabulary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void waitsForServiceThenSendsOneAtATime();
    void oneShotFilterRequests();
    void refusals_data();
    void refusals();
    void abort();

private:
    QString file(const QString& name)
    {
        return m_root->writeFile(QStringLiteral("/dev/shmem/") + name, name.toUtf8());
    }

    std::unique_ptr<TempPlatformRoot> m_root;
};

void TestNavigationVocabulary::initTestCase()
{
    m_root.reset(new TempPlatformRoot);
    // Set before the first service() call, so that the service finds the test's own path from the
    // moment it exists.
    qputenv("KOV_SPEECH_CHECKSUM_FILE", m_root->path(QStringLiteral("/mnt/share/speech/checksum.json")).toUtf8());
    service();
}

void TestNavigationVocabulary::init()
{
    sim().reset();
}

void TestNavigationVocabulary::cleanup()
{
    tearDown();
}

// Two files are added while the service is down. They must stay queued, go out after bringUp in
// the order they were added, one call each, and end in a single finished signal.
void TestNavigationVocabulary::waitsForServiceThenSendsOneAtATime()
{
    NavigationVocabulary vocabulary;
    QSignalSpy finished(&vocabulary, &NavigationVocabulary::finished);
    const QString countries = file("countries.eco");
    const QString vde = file("vde.eco");
    vocabulary.add(countries, NavigationVocabulary_Countries, FileType_Eco, UpdateAction_FullUpdate);
    vocabulary.add(vde, NavigationVocabulary_Vde, FileType_2, UpdateAction_Load);
    // Gives a send that was merely queued its chance to run; without this, the empty call list
    // below would prove little.
    QCoreApplication::processEvents();
    QVERIFY(sim().calls(Fb::NaviContextChanged).empty());
    QVERIFY(!vocabulary.isEmpty());

    QVERIFY(bringUp());
    QTRY_COMPARE(finished.count(), 1);
    const std::vector<NuanceSim::CallRecord> calls = sim().calls(Fb::NaviContextChanged);
    QCOMPARE(calls.size(), size_t(2));
    QCOMPARE(calls[0].strings("paths"), std::vector<std::string>{countries.toStdString()});
    QCOMPARE(numbers(calls[0].numberList("types")), QVector<long long>{nuance_natp_NAV_COUNTRIES});
    QCOMPARE(calls[1].strings("paths"), std::vector<std::string>{vde.toStdString()});
    QCOMPARE(numbers(calls[1].numberList("types")), QVector<long long>{nuance_natp_NAV_VDE});
    QCOMPARE(numbers(calls[1].numberList("fileTypes")), QVector<long long>{2});

    // The second request went out only after the first one's answer.
    std::uint64_t firstAnswer = 0;
    // Calls and callbacks carry sequence numbers that can be compared. If no answer was delivered,
    // firstAnswer stays 0 and the first check below fails, since 0 is greater than no unsigned
    // number.
    for (const NuanceSim::DeliveredCallback& delivered : sim().delivered()) {
        if (delivered.callback == Callback::NaviContextResult) {
            firstAnswer = delivered.sequence;
            break;
        }
    }
    QVERIFY(firstAnswer > calls[0].sequence);
    QVERIFY(calls[1].sequence > firstAnswer);

    QVERIFY(vocabulary.isEmpty());
    QVERIFY(!vocabulary.isActive());
    QVERIFY(NluServiceManagerPrivate::get(service())->vocabularies.loadedFiles.contains(countries));
    QVERIFY(NluServiceManagerPrivate::get(service())->vocabularies.loadedFiles.contains(vde));
}

// The ids come from the service, province first and city second, not from the vocabulary's own
// call. Two equal requests are not merged: each makes a call, with no file in it, and finished
// comes once for both.
void TestNavigationVocabulary::oneShotFilterRequests()
{
    QVERIFY(bringUp());
    sim().reset();
    NavigationVocabulary vocabulary;
    QSignalSpy finished(&vocabulary, &NavigationVocabulary::finished);
    service()->setNavigationOneShotFilter("province-7", "city-42");
    vocabulary.setNavigationOneShotFilter();
    vocabulary.setNavigationOneShotFilter();

    QTRY_COMPARE(finished.count(), 1);
    const std::vector<NuanceSim::CallRecord> calls = sim().calls(Fb::NaviContextChanged);
    QCOMPARE(calls.size(), size_t(2));
    for (const NuanceSim::CallRecord& call : calls) {
        QCOMPARE(call.text("cityId"), std::string("city-42"));
        QCOMPARE(call.text("provinceId"), std::string("province-7"));
        QCOMPARE(call.number("pathCount"), 0LL);
    }
    QVERIFY(vocabulary.isEmpty());
}

// callStatus is what the call returns at once, resultStatus what its later answer says. calls,
// errors and finished are the counts to reach while the server still refuses; for retried rows
// calls and finished are lower bounds.
void TestNavigationVocabulary::refusals_data()
{
    QTest::addColumn<bool>("filter");
    QTest::addColumn<int>("callStatus");
    QTest::addColumn<int>("resultStatus");
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("finished");
    QTest::addColumn<bool>("retried");

    const int failed = nuance_natp_FB_STATUS_FAILED;
    const int ignored = nuance_natp_FB_STATUS_IGNORED;
    // Retries: the first attempt and three more, then an error; retries go on, further apart,
    // until the server takes the file.
    QTest::newRow("refused") << false << failed << int(Ok) << 1 << 1 << 0 << false;
    // The call itself is turned down, so no answer follows and four attempts leave finished at 0.
    QTest::newRow("refused as ignored, retried") << false << ignored << int(Ok) << 4 << 1 << 0 << true;
    QTest::newRow("answer failed, dropped with an error") << false << int(Ok) << failed << 1 << 1 << 1 << false;
    QTest::newRow("answer ignored, retried") << false << int(Ok) << ignored << 4 << 1 << 4 << true;
    // The same FAILED answer that drops a file is retried for the filter, with one finished for
    // each of the four answers.
    QTest::newRow("filter refused by its answer, retried") << true << int(Ok) << failed << 4 << 1 << 4 << true;
}

void TestNavigationVocabulary::refusals()
{
    QFETCH(bool, filter);
    QFETCH(int, callStatus);
    QFETCH(int, resultStatus);
    QFETCH(int, calls);
    QFETCH(int, errors);
    QFETCH(int, finished);
    QFETCH(bool, retried);

    QVERIFY(bringUp());
    sim().reset();
    NavigationVocabulary vocabulary;
    NluServiceRetry& retry = backEnd(vocabulary)->retry;
    retry.initialInterval = 1;
    retry.maximumInterval = 4;
    QSignalSpy errorSpy(&vocabulary, &NavigationVocabulary::error);
    QSignalSpy finishedSpy(&vocabulary, &NavigationVocabulary::finished);
    sim().setCallStatus(Fb::NaviContextChanged, NluStatus(callStatus));
    sim().setResultStatus(Fb::NaviContextChanged, NluStatus(resultStatus));

    if (filter)
        vocabulary.setNavigationOneShotFilter();
    else
        vocabulary.add(file("poi.eco"), NavigationVocabulary_PoiCategory, FileType_Eco, UpdateAction_FullUpdate);

    // Errors must match exactly, as one is reported however long the retries last; the other two
    // may already have run past their figures.
    QTRY_VERIFY(errorSpy.count() == errors && finishedSpy.count() >= finished
                && int(sim().calls(Fb::NaviContextChanged).size()) >= calls);
    if (retried) {
        // Still tried after the error; once the server takes it, the file is loaded.
        QTRY_VERIFY(int(sim().calls(Fb::NaviContextChanged).size()) > calls + 1);
        sim().setCallStatus(Fb::NaviContextChanged, Ok);
        sim().setResultStatus(Fb::NaviContextChanged, Ok);
        QTRY_VERIFY(vocabulary.isEmpty() && !vocabulary.isActive() && retry.refusals() == 0);
        QVERIFY(sim().waitForIdle());
        QCoreApplication::processEvents();
        // How many retries ran depends on timing, so the table's figures give way to the counts
        // reached; the checks below then show that nothing further is sent. errors keeps its
        // figure: success adds no error.
        calls = int(sim().calls(Fb::NaviContextChanged).size());
        finished = finishedSpy.count();
    }
    QVERIFY(sim().waitForIdle());
    QCoreApplication::processEvents();
    QVERIFY(!retry.isWaiting());
    QCOMPARE(int(sim().calls(Fb::NaviContextChanged).size()), calls);
    QCOMPARE(errorSpy.count(), errors);
    QCOMPARE(finishedSpy.count(), finished);
    QVERIFY(vocabulary.isEmpty());
    QVERIFY(!vocabulary.isActive());
}

void TestNavigationVocabulary::abort()
{
    QVERIFY(bringUp());
    sim().reset();
    NavigationVocabulary vocabulary;
    QSignalSpy aborted(&vocabulary, &NavigationVocabulary::aborted);
    QSignalSpy errors(&vocabulary, &NavigationVocabulary::error);
    QVERIFY(!vocabulary.tryToAbort());

    // Without an answer the request stays active, which leaves something to stop.
    sim().setReply(Fb::NaviContextChanged, Reply::Never);
    const QString states = file("states.eco");
    vocabulary.add(states, NavigationVocabulary_States, FileType_Eco, UpdateAction_FullUpdate);
    QTRY_VERIFY(vocabulary.isActive());
    QVERIFY(vocabulary.tryToAbort());
    // wait() sees only signals emitted after it starts, so the test also needs aborted to come
    // after tryToAbort() has returned.
    QVERIFY(aborted.wait());
    QCOMPARE(aborted.at(0).at(0).toBool(), true);
    // Stopped on request, not refused: sent again at its turn, without counting as a refusal.
    QTRY_COMPARE(sim().calls(Fb::NaviContextChanged).size(), size_t(2));
    QCOMPARE(sim().calls(Fb::NaviContextChanged)[1].strings("paths"), std::vector<std::string>{states.toStdString()});
    QCOMPARE(backEnd(vocabulary)->retry.refusals(), 0);
    QCOMPARE(errors.count(), 0);
}

QTEST_GUILESS_MAIN(TestNavigationVocabulary)
#include "tst_navigationvocabulary.moc"
