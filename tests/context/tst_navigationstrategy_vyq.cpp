/*
 * Runs the navigation strategy against a NavigationProxy that records its calls, then checks both
 * sides: the calls the proxy received and the values left in the intent's hints. A test scripts
 * the proxy's answers, runs an intent, and compares call names, hint values and reported entries.
 * Ids such as C1 in a hint are looked up in an orthography file, which adds the name and its first
 * phoneme. Time-outs steer the waiting tests: 600000 where an answer, an abort or destruction must
 * end the wait, 50 where the proxy's silence has to run its course.
 */
#include "context/strategies/navigationstrategy.h"

#include "context/strategies/private/navigationstrategy_vyq_p.h"

#include "services/navigationproxy.h"
#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include "logcapture.h"
#include "navigationfixture.h"

#include <QtConcurrent>
#include <QtTest>

#include <memory>

using Field = NavigationProxy::InputField;
using Entry = NavigationProxy::RecognizedSpeechEntry;

namespace {

// Builds the expected form of one reported field. The type is cast from a plain number, so the
// tests write 2 for the city, 3 for the street and 5 for the house number. A house number has no
// id to look up, hence the optional phonetic and object id.
Field field(int type, const QString& ortho, const QString& pho = QString(), const QString& obj = QString())
{
    Field f;
    f.type = NavigationProxy::InputFieldType(type);
    f.orthography = ortho;
    f.phonetic = pho;
    f.namedObjectId = obj;
    return f;
}

// The index counts setRecognizedSpeechInput calls, not entries within one call. Without such a
// call the result is an empty list, so a caller that goes on with at(0) must know that a report
// was made.
QList<Entry> reported(const NavigationProxy& proxy, int index = 0)
{
    const auto calls = proxy.calls("setRecognizedSpeechInput");
    if (index >= calls.size())
        return {};
    // A call recorded without arguments gives an invalid QVariant here, which converts to an empty
    // list instead of asserting.
    return calls.at(index).arguments.value(0).value<QList<Entry>>();
}

// Keyed by the id a hint carries; each row holds the written name, the phonetic text and the
// object id. The tests expect the first phoneme as a value of its own: "b E6 l i: n" gives "b" and
// "h aU p t" gives "h".
const QHash<QString, NavigationProxy::Orthography> s_orthographies = {
    {"C1", {"Berlin", "b E6 l i: n", "obj1"}},
    {"C2", {"Bern", "b E6 n", "obj3"}},
    {"S1", {"Hauptstraße", "h aU p t", "obj2"}},
    {"I1", {"Ecke", "E k @", "obj4"}},
};

// The proxy with its orthographies registered on variant 1 (or the given one) before the strategy
// is made.
struct RegisteredProxy
{
    explicit RegisteredProxy(int variant)
    {
        // Registration comes last, so that whoever finds the service also finds the variant and
        // the orthographies in place.
        SystemSettings::setNavigationVariant(variant);
        proxy.setOrthographies(s_orthographies);
        proxy.registerService();
    }

    NavigationProxy proxy;
};

// The order of the bases matters. C++ constructs them from left to right, so the proxy is
// registered before the strategy is made, and destroys them in reverse, so the strategy goes while
// its proxy still exists.
struct Fixture : RegisteredProxy, NavigationStrategyUnderTest<NavigationStrategyVyqPrivate>
{
    explicit Fixture(int variant = 1)
        : RegisteredProxy(variant)
    {
    }
};

} // namespace

class TestNavigationStrategyVyq : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void proxyNotAvailable();
    void addressOneShot_data();
    void addressOneShot();
    void failingProxy_data();
    void failingProxy();
    void orthographyFiles_data();
    void orthographyFiles();
    void incompleteIntentStoredAndSentLater();
    void reportDoesNotBlockTheCaller();
    void spelledCity();
    void intersectionsUseTheHostsFile_data();
    void intersectionsUseTheHostsFile();
    void redundantStates();
    void abortDuringAWait_data();
    void abortDuringAWait();

private:
    // QtTest calls init() and cleanup() around each test function and each of its data rows, so no
    // row sees files or state that an earlier one left in the platform.
    std::unique_ptr<NavigationTestPlatform> m_platform;
};

void TestNavigationStrategyVyq::init()
{
    m_platform.reset(new NavigationTestPlatform);
}

void TestNavigationStrategyVyq::cleanup()
{
    // The test's local fixture is already gone at this point, so the platform outlives the
    // strategy and the proxy that used it.
    m_platform.reset();
}

// With no proxy registered, run() must report that it changed nothing and leave the ids as they
// were, without adding empty names.
void TestNavigationStrategyVyq::proxyNotAvailable()
{
    SystemSettings::setNavigationVariant(1);
    NavigationStrategy strategy;
    // Delivers whatever was posted while the strategy was constructed, so that run() does not meet
    // a half-prepared object.
    QCoreApplication::sendPostedEvents();
    RecognizerIntent intent = intentWith(4104, {{{8314, "C1"}, {8319, "S1"}}});
    QVERIFY(!strategy.run(intent));
    QCOMPARE(valuesOf(intent), (HintList{{{8314, "C1"}, {8319, "S1"}}}));
    // There is nothing to compare afterwards: the call only has to return although there is no
    // service to report to.
    strategy.sendResultsToNavigation();
}

void TestNavigationStrategyVyq::addressOneShot_data()
{
    QTest::addColumn<QueryService::Delivery>("delivery");
    QTest::addColumn<bool>("withState");
    QTest::newRow("answers inside the call, one-shot") << QueryService::Synchronous << false;
    QTest::newRow("answers later from the proxy's thread, with a state") << QueryService::Later << true;
}

// Follows a complete address from the ids to the report, once with answers given inside the call
// and once with answers from another thread. Both ways must end in the same order of proxy calls.
void TestNavigationStrategyVyq::addressOneShot()
{
    QFETCH(QueryService::Delivery, delivery);
    QFETCH(bool, withState);
    Fixture f;
    f.proxy.setDelivery(delivery);
    // A lost wake-up would cost this whole time-out: the run must end on the answers.
    f.backEnd->setTimeout(600000);
    auto orthographies = s_orthographies;
    orthographies.insert("ST", {"Bayern", "b aI 6 n", "obj9"});
    f.proxy.setOrthographies(orthographies);

    Values first{{8314, "C1"}, {8319, "S1"}, {8213, "5"}};
    if (withState)
        first.insert(8318, "ST");
    // The second hint repeats the first's street and house number.
    Values duplicate = first;
    duplicate.insert(8314, "C2");
    // The second hint names another city, C2, yet it must be dropped for its repeated street and
    // house number. This happens before the look-up: the ids asked for below are C1 and S1,
    // without C2.
    RecognizerIntent intent = intentWith(4104, {first, duplicate});

    bool result = false;
    QVERIFY(f.runWithin(intent, &result));
    QVERIFY(result);

    QCOMPARE(callNames(f.proxy), (QStringList{"isStartSpeechInputRunning", "startSpeechInput",
                                              "getSpeechOrthographies", "setRecognizedSpeechInput"}));
    const auto start = f.proxy.calls("startSpeechInput").at(0).arguments;
    const NavigationContext context = start.at(0).value<NavigationContext>();
    // A state in the hint changes how the input is started: full word with criterion 1 instead of
    // one-shot with criterion 312.
    QCOMPARE(context.mode, withState ? NavigationContext::FullWord : NavigationContext::OneShot);
    QCOMPARE(context.descriptors.size(), 1);
    QCOMPARE(context.descriptors.at(0).selectionCriterion, quint16(withState ? 1 : 312));
    QCOMPARE(context.descriptors.at(0).dataType, quint8(1));
    QCOMPARE(context.language, Language_None);
    QCOMPARE(start.at(1).toBool(), true);
    // Variant 1 does not ask for the state.
    QCOMPARE(f.proxy.calls("getSpeechOrthographies").at(0).arguments.at(0).toStringList(),
             (QStringList{"C1", "S1"}));

    // The names are added beside the ids, which stay. C1 becomes 8207 "Berlin" and 8342 "b", S1
    // becomes 8221 "Hauptstraße" and 8345 "h", while the house number under 8213 gains nothing.
    Values expected = first;
    expected.insert(8207, "Berlin");
    expected.insert(8342, "b");
    expected.insert(8221, "Hauptstraße");
    expected.insert(8345, "h");
    QList<Field> fields{field(2, "Berlin", "b E6 l i: n", "obj1"), field(3, "Hauptstraße", "h aU p t", "obj2"),
                        field(5, "5")};
    if (withState) {
        // The state's id was not asked for, so it has no row: empty texts and no field.
        expected.insert(8220, "");
        expected.insert(8344, "");
    }
    // Comparing the whole list also proves that the duplicate hint is gone.
    QCOMPARE(valuesOf(intent), HintList{expected});
    Entry entry;
    entry.fields = fields;
    entry.confidence = 5000;
    QCOMPARE(reported(f.proxy), QList<Entry>{entry});
}

// Crosses three proxy methods with two ways of failing, which makes six rows. Only a failed report
// makes run() return false; a failed start or look-up is passed over. Names are missing only where
// the look-up failed, since the report comes after them.
void TestNavigationStrategyVyq::failingProxy_data()
{
    QTest::addColumn<NavigationProxy::Method>("method");
    QTest::addColumn<NavigationProxy::Answer>("answer");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("named");
    for (auto answer : {NavigationProxy::Fail, NavigationProxy::Ignore}) {
        const QByteArray how = answer == NavigationProxy::Fail ? "fails" : "never answers";
        QTest::newRow("start " + how) << NavigationProxy::StartSpeechInput << answer << true
                                      << "Unable to call StartSpeechInput" << true;
        // The empty warning means that the log is not checked for these rows.
        QTest::newRow("orthographies " + how)
            << NavigationProxy::GetSpeechOrthographies << answer << true << QString() << false;
        QTest::newRow("report " + how) << NavigationProxy::SetRecognizedSpeechInput << answer << false
                                       << "Could not set recognized speech input!" << true;
    }
}

void TestNavigationStrategyVyq::failingProxy()
{
    QFETCH(NavigationProxy::Method, method);
    QFETCH(NavigationProxy::Answer, answer);
    QFETCH(bool, result);
    QFETCH(QString, warning);
    QFETCH(bool, named);
    Fixture f;
    f.proxy.setAnswer(method, answer);
    f.proxy.setFailureResult(VYQ::RESULT_TIMEOUT);
    // Unanswered calls end at the time-out (shortened here).
    f.backEnd->setTimeout(answer == NavigationProxy::Ignore ? 50 : 600000);
    LogCapture log;
    RecognizerIntent intent = intentWith(4104, {{{8314, "C1"}, {8319, "S1"}, {8213, "5"}}});
    bool ran = false;
    QVERIFY(f.runWithin(intent, &ran));
    QCOMPARE(ran, result);
    if (!warning.isEmpty())
        QVERIFY(log.containsPart(QtWarningMsg, warning));
    QCOMPARE(intent.hints.at(0).values.value(8207), named ? QStringLiteral("Berlin") : QString());
    // value() gives an empty string for a missing key too, so this check is what tells "no name
    // was written" from "an empty name was written".
    QCOMPARE(intent.hints.at(0).values.contains(8207), named);
    // Processing goes on after each failure: the entries are always reported.
    QCOMPARE(f.proxy.callCount("setRecognizedSpeechInput"), 1);
    // Without orthographies neither C1 nor S1 yields a field, and only the house number, which
    // needs no look-up, is left in the entry.
    if (!named)
        QCOMPARE(reported(f.proxy).at(0).fields, QList<Field>{field(5, "5")});
}

// The level column also decides the outcome. Rows with QtCriticalMsg expect the file to be refused
// and the hints left alone; rows with a debug or warning level expect it to be used.
void TestNavigationStrategyVyq::orthographyFiles_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("level_");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("objectId");
    const QStringList all{"Entry_ID", "Entry_Ortho", "Entry_Pho", "Entry_namedObjID"};
    QTest::newRow("all columns") << all << QByteArray() << int(QtDebugMsg) << QString() << "Berlin" << "obj1";
    QTest::newRow("columns in another order") << QStringList{"Entry_Pho", "Entry_namedObjID", "Entry_Ortho", "Entry_ID"}
                                              << QByteArray() << int(QtDebugMsg) << QString() << "Berlin" << "obj1";
    QTest::newRow("no named-object column: used all the same")
        << QStringList{"Entry_ID", "Entry_Ortho", "Entry_Pho"} << QByteArray() << int(QtWarningMsg)
        << "Orthography ECO file does not contain Entry_namedObjID field!" << "Berlin" << "";
    // Drops each of the three required columns in turn. The object id is the one column a file can
    // lack and still be used.
    for (const QString& missing : QStringList{"Entry_ID", "Entry_Ortho", "Entry_Pho"}) {
        QStringList columns = all;
        columns.removeAll(missing);
        QTest::newRow(qPrintable("without " + missing)) << columns << QByteArray() << int(QtCriticalMsg)
                                                        << "Orthography ECO file has wrong format!" << "" << "";
    }
    // Column names are matched with their case, so entry_ortho does not count as Entry_Ortho.
    QTest::newRow("lower-case column name") << QStringList{"Entry_ID", "entry_ortho", "Entry_Pho"} << QByteArray()
                                            << int(QtCriticalMsg) << "Orthography ECO file has wrong format!" << "" << "";
    // A valid header without rows is only a warning: the file is accepted, and the hint gets an
    // empty name rather than none.
    QTest::newRow("no rows") << all
                             << QByteArray("#ECO V1.2 UTF-8;\n#Column1 Entry_ID\n#Column2 Entry_Ortho\n"
                                           "#Column3 Entry_Pho\n#Column4 Entry_namedObjID\n")
                             << int(QtWarningMsg) << "Orthography ECO file does not contain data!" << "" << "";
    QTest::newRow("not an ECO file") << all << QByteArray("\x01\x02garbage;;\"\n\n#\n") << int(QtCriticalMsg)
                                     << "Orthography ECO file has wrong format!" << "" << "";
    // The S1 row breaks off inside its quotes. It must not spoil the file: the complete C1 row
    // before it still gives Berlin.
    QTest::newRow("truncated row is no row")
        << all << QByteArray("#Column1 Entry_ID\n#Column2 Entry_Ortho\n#Column3 Entry_Pho\n#Column4 Entry_namedObjID\n"
                             "C1;\"Berlin\";\"b\";\"obj1\"\nS1;\"Haupt")
        << int(QtDebugMsg) << QString() << "Berlin" << "obj1";
}

void TestNavigationStrategyVyq::orthographyFiles()
{
    QFETCH(QStringList, columns);
    QFETCH(QByteArray, content);
    QFETCH(int, level_);
    const QtMsgType level = QtMsgType(level_);
    QFETCH(QString, message);
    QFETCH(QString, name);
    QFETCH(QString, objectId);
    Fixture f;
    f.proxy.setOrthographyColumns(columns);
    f.proxy.setOrthographyFileContent(content);
    LogCapture log;
    RecognizerIntent intent = intentWith(4521, {{{8314, "C1"}}, {{8314, "S1"}}});
    QVERIFY(f.strategy->run(intent));
    if (!message.isEmpty())
        QVERIFY2(log.containsPart(level, message), qPrintable(log.messages().join('\n')));
    // Read with the core reader from the file the proxy named.
    QVERIFY(QFileInfo::exists(f.proxy.lastOrthographyFile()));
    if (level == QtCriticalMsg) {
        // A file that cannot be used changes no hint.
        QCOMPARE(valuesOf(intent), (HintList{{{8314, "C1"}}, {{8314, "S1"}}}));
        QCOMPARE(f.proxy.callCount("setRecognizedSpeechInput"), 0);
        return;
    }
    QCOMPARE(intent.hints.at(0).values.value(8207), name);
    // Needed for the row without data, where the expected name is empty and the comparison above
    // would also pass if 8207 had never been set.
    QVERIFY(intent.hints.at(0).values.contains(8207));
    // An entry without a name may have no field to index, so the object id is compared only when a
    // name is expected.
    if (!name.isEmpty())
        QCOMPARE(reported(f.proxy).at(0).fields.at(0).namedObjectId, objectId);
}

// The value "true" under 8329 marks an intent as incomplete. run() then changes no hint and calls
// no proxy method, but keeps a copy, and sendResultsToNavigation() later goes through the whole
// sequence with it.
void TestNavigationStrategyVyq::incompleteIntentStoredAndSentLater()
{
    Fixture f;
    const Values incomplete{{8314, "C1"}, {8319, "S1"}, {8329, "true"}};
    RecognizerIntent intent = intentWith(4104, {incomplete});
    QVERIFY(f.strategy->run(intent));
    QCOMPARE(valuesOf(intent), HintList{incomplete});
    QVERIFY(f.proxy.calls().isEmpty());
    QCOMPARE(f.backEnd->pendingIntentCopy().id, 4104);

    f.strategy->sendResultsToNavigation();
    // The report runs apart from the caller, so the recorded calls are complete only after this
    // wait.
    QVERIFY(f.backEnd->waitForReports(60000));
    QCOMPARE(callNames(f.proxy), (QStringList{"isStartSpeechInputRunning", "startSpeechInput",
                                              "getSpeechOrthographies", "setRecognizedSpeechInput"}));
    const NavigationContext context = f.proxy.calls("startSpeechInput").at(0).arguments.at(0).value<NavigationContext>();
    // There is no state in this intent, and yet the delayed report starts in full-word mode,
    // unlike the direct run in addressOneShot().
    QCOMPARE(context.mode, NavigationContext::FullWord);
    QCOMPARE(context.descriptors.at(0).selectionCriterion, quint16(1));
    QCOMPARE(reported(f.proxy).at(0).fields.size(), 2);
    // Reporting uses up the stored intent; otherwise the second report below would send the same
    // address again.
    QVERIFY(f.backEnd->pendingIntentCopy().hints.isEmpty());

    // A second report has nothing to send.
    f.proxy.clearCalls();
    f.strategy->sendResultsToNavigation();
    QVERIFY(f.backEnd->waitForReports(60000));
    QVERIFY(f.proxy.calls().isEmpty());

    // An incomplete intent of another id is stored, but a report only forgets it.
    RecognizerIntent city = intentWith(4521, {{{8314, "C1"}, {8329, "True"}}});
    QVERIFY(f.strategy->run(city));
    QCOMPARE(f.backEnd->pendingIntentCopy().id, 4521);
    f.strategy->sendResultsToNavigation();
    QVERIFY(f.backEnd->waitForReports(60000));
    QVERIFY(f.proxy.calls().isEmpty());
    QVERIFY(f.backEnd->pendingIntentCopy().hints.isEmpty());
}

void TestNavigationStrategyVyq::reportDoesNotBlockTheCaller()
{
    // Held by pointer so that the test can destroy the fixture while the report is still waiting.
    auto f = std::make_unique<Fixture>();
    // The proxy never answers, and would be waited for long.
    f->proxy.setAnswer(NavigationProxy::StartSpeechInput, NavigationProxy::Ignore);
    f->backEnd->setTimeout(600000);
    RecognizerIntent intent = intentWith(4104, {{{8314, "C1"}, {8329, "true"}}});
    QVERIFY(f->strategy->run(intent));
    f->strategy->sendResultsToNavigation(); // returns at once
    // Makes sure the report has really reached the silent proxy. Without this, the next check
    // could pass merely because the report had not begun.
    QVERIFY(f->proxy.waitForCall("startSpeechInput"));
    QVERIFY(!f->backEnd->waitForReports(0));

    // Destroying the strategy ends the report's wait instead of sitting out the time-out.
    f.reset();
}

// When 8207 already holds spelled text, the look-up must not replace it with "Berlin", but the
// phonetic text and object id still come from C1. The two hints differ in their last letter and
// still count as the same city.
void TestNavigationStrategyVyq::spelledCity()
{
    Fixture f;
    RecognizerIntent intent =
        intentWith(4139, {{{8314, "C1"}, {8207, "B E R L I N"}}, {{8314, "C1"}, {8207, "B E R L I M"}}});
    QVERIFY(f.strategy->run(intent));
    // The second hint repeats the city and goes; the name keeps the spelled text.
    QCOMPARE(valuesOf(intent), (HintList{{{8314, "C1"}, {8207, "B E R L I N"}, {8342, "b"}}}));
    QCOMPARE(reported(f.proxy).at(0).fields, QList<Field>{field(2, "B E R L I N", "b E6 l i: n", "obj1")});
}

void TestNavigationStrategyVyq::intersectionsUseTheHostsFile_data()
{
    QTest::addColumn<int>("intentId");
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("enter, file there") << 4526 << true;
    QTest::newRow("spell, file there") << 4527 << true;
    QTest::newRow("enter, file missing") << 4526 << false;
}

void TestNavigationStrategyVyq::intersectionsUseTheHostsFile()
{
    QFETCH(int, intentId);
    QFETCH(bool, fileExists);
    Fixture f;
    const QString path = m_platform->root().path(QStringLiteral("/dev/shmem/host_intersections.eco"));
    if (fileExists) {
        // This row equals I1 in s_orthographies, so the name alone would not show where it came
        // from. The check for zero getSpeechOrthographies calls does.
        m_platform->root().writeFile(QStringLiteral("/dev/shmem/host_intersections.eco"),
                          "#Column1 Entry_ID\n#Column2 Entry_Ortho\n#Column3 Entry_Pho\n#Column4 Entry_namedObjID\n"
                          "I1;\"Ecke\";\"E k @\";\"obj4\"\n");
    }
    f.strategy->setEcoFilePath(path);
    RecognizerIntent intent = intentWith(intentId, {{{8317, "I1"}}});
    // A missing file is no failure of the run: it still returns true, but no name is filled in and
    // nothing is reported.
    QVERIFY(f.strategy->run(intent));
    QCOMPARE(f.proxy.callCount("getSpeechOrthographies"), 0);
    QCOMPARE(intent.hints.at(0).values.value(8231), fileExists ? QStringLiteral("Ecke") : QString());
    QCOMPARE(intent.hints.at(0).values.value(8346), fileExists ? QStringLiteral("E") : QString());
    QCOMPARE(f.proxy.callCount("setRecognizedSpeechInput"), fileExists ? 1 : 0);
}

// On variant 2, three hints with different states shrink to the first one. Even the third goes,
// although it also carries a city.
void TestNavigationStrategyVyq::redundantStates()
{
    Fixture f(2);
    LogCapture log;
    RecognizerIntent intent =
        intentWith(4104, {{{8318, "ST1"}}, {{8318, "ST2"}}, {{8318, "ST3"}, {8314, "C1"}}});
    QVERIFY(f.strategy->run(intent));
    QCOMPARE(intent.hints.size(), 1);
    QCOMPARE(intent.hints.at(0).values.value(8318), QStringLiteral("ST1"));
}

void TestNavigationStrategyVyq::abortDuringAWait_data()
{
    QTest::addColumn<NavigationProxy::Method>("silent");
    QTest::newRow("waiting for the start") << NavigationProxy::StartSpeechInput;
    QTest::newRow("waiting for the orthographies") << NavigationProxy::GetSpeechOrthographies;
}

// Uses a full ContextManager instead of the fixture, because the abort has to travel from the
// manager into the strategy's wait. The proxy is registered before the manager exists, so the
// strategy can find it.
void TestNavigationStrategyVyq::abortDuringAWait()
{
    QFETCH(NavigationProxy::Method, silent);
    SystemSettings::setNavigationVariant(1);
    NavigationProxy proxy;
    proxy.setOrthographies(s_orthographies);
    proxy.setAnswer(silent, NavigationProxy::Ignore);
    QVERIFY(proxy.registerService());
    ContextManager manager;
    // Leaves navigation as the only strategy, so that no other one can take part in the analysis.
    // Each is removed before it is deleted, or the manager would keep a dangling pointer.
    for (int id = ContextManager::StrategyFavoriteContact; id <= ContextManager::StrategyThirdParty; ++id) {
        AbstractStrategy* other = manager.strategy(ContextManager::StrategyType(id));
        if (other && id != ContextManager::StrategyNavigation) {
            manager.remove(other);
            delete other;
        }
    }
    auto* strategy = dynamic_cast<NavigationStrategy*>(manager.strategy(ContextManager::StrategyNavigation));
    QVERIFY(strategy);
    QCoreApplication::sendPostedEvents();
    // Only the abort can end this wait in time.
    NavigationStrategyAbstractPrivate::get(strategy)->setTimeout(600000);

    RecognizerResult result;
    result.append(intentWith(4104, {{{8314, "C1"}, {8319, "S1"}}}));
    QSignalSpy aborted(&manager, &ContextManager::aborted);
    QSignalSpy finished(&manager, &ContextManager::finished);
    LogCapture log;
    manager.analyze(RecognizerResult::Recognized, result);
    // Aborting earlier could stop the analysis before the wait under test had begun.
    QVERIFY(proxy.waitForCall(silent == NavigationProxy::StartSpeechInput ? "startSpeechInput"
                                                                          : "getSpeechOrthographies"));
    manager.abort();
    QVERIFY(!manager.isProcessing());
    // isProcessing() turns false at once, but the signal follows from the event loop.
    // QSignalSpy::wait() counts only signals that arrive after it is called, so an emission inside
    // abort() would fail here.
    QVERIFY(aborted.wait(30000));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(proxy.callCount("setRecognizedSpeechInput"), 0);
}

QTEST_GUILESS_MAIN(TestNavigationStrategyVyq)
#include "tst_navigationstrategy_vyq.moc"
