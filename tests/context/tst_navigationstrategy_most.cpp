/*
 * Runs the controller back end against a NavigationStdController in the same process, which
 * records the calls it gets and hands out prepared translations. A run first tidies the hints,
 * then opens an array window, has the ids translated, reads the result list and closes the window.
 * The texts from the list are written back into the hints beside their ids. Fixture puts the
 * controller in place before the strategy, and the tests vary the settings, the answers and their
 * timing. Failure, timeout and abort are covered too, where the hints must stay untranslated and
 * the window must still be closed.
 */
#include "context/strategies/navigationstrategy.h"

#include "context/strategies/private/navigationstrategy_most_p.h"

#include "services/navigationstdcontroller.h"
#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include "logcapture.h"
#include "navigationfixture.h"

#include <QtConcurrent>
#include <QtTest>

#include <memory>

using Filter = QHash<unsigned short, QByteArray>;

namespace {

// The data type is 1 for each descriptor built here, phonetic ones included.
LocationDescriptor descriptor(quint16 code, const QByteArray& text)
{
    LocationDescriptor d;
    d.selectionCriterion = code;
    d.dataType = 1;
    d.data = text;
    return d;
}

// Positions count from 1: position 1 belongs to the first hint of the intent.
LocationInputResult resultAt(int position, const QList<LocationDescriptor>& descriptors)
{
    LocationInputResult r;
    r.position = position;
    r.descriptors = descriptors;
    return r;
}

// The controller registered on variant 3 (or the given one) before the strategy is made.
struct RegisteredController
{
    explicit RegisteredController(int variant)
    {
        // The variant comes first, so it is in place both for the registration and for the
        // strategy made afterwards.
        SystemSettings::setNavigationVariant(variant);
        controller.registerService();
    }

    NavigationStdController controller;
};

// The order of the bases matters: they are constructed left to right, so the controller is
// registered when the strategy is made, and destroyed in reverse, so the strategy goes while the
// controller still exists.
struct Fixture : RegisteredController, NavigationStrategyUnderTest<NavigationStrategyMostPrivate>
{
    explicit Fixture(int variant = 3)
        : RegisteredController(variant)
    {
    }
};

} // namespace

class TestNavigationStrategyMost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controllerNotAvailable();
    void cityAndStreet_data();
    void cityAndStreet();
    void translationOptions_data();
    void translationOptions();
    void missingIds_data();
    void missingIds();
    void duplicates_data();
    void duplicates();
    void resultsForSomePositionsOnly();
    void addressPhoneticsGoToTheCity();
    void onlyItsOwnTranslationFillsTheHints_data();
    void onlyItsOwnTranslationFillsTheHints();
    void abortDuringTheTranslation();

private:
    std::unique_ptr<NavigationTestPlatform> m_platform;
};

void TestNavigationStrategyMost::init()
{
    m_platform.reset(new NavigationTestPlatform);
}

void TestNavigationStrategyMost::cleanup()
{
    m_platform.reset();
}

void TestNavigationStrategyMost::controllerNotAvailable()
{
    // Variant 5 asks for the controller, but none is registered, so run() has to decline and leave
    // the hints alone.
    SystemSettings::setNavigationVariant(5);
    NavigationStrategy strategy;
    QCoreApplication::sendPostedEvents();
    RecognizerIntent intent = intentWith(4521, {{{8314, "C"}, {8319, "S"}}});
    QVERIFY(!strategy.run(intent));
    QCOMPARE(valuesOf(intent), (HintList{{{8314, "C"}, {8319, "S"}}}));
}

void TestNavigationStrategyMost::cityAndStreet_data()
{
    QTest::addColumn<QueryService::Delivery>("delivery");
    QTest::addColumn<bool>("korea");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("district");
    // Both rows get the same translation and differ in the codes that are read. Normally the city
    // is taken from 258 ("Spandau") and the district from 259 ("Mitte"); with Korean criteria the
    // city comes from 2 ("Berlin") and the district from 258 ("Spandau").
    QTest::newRow("answers inside the call") << QueryService::Synchronous << false << "Spandau" << "Mitte";
    QTest::newRow("answers later, Korean criteria") << QueryService::Later << true << "Berlin" << "Spandau";
}

void TestNavigationStrategyMost::cityAndStreet()
{
    QFETCH(QueryService::Delivery, delivery);
    QFETCH(bool, korea);
    QFETCH(QString, city);
    QFETCH(QString, district);
    SystemSettings::setKoreaNavigation(korea);
    Fixture f;
    f.controller.setDelivery(delivery);
    f.backEnd->setTimeout(600000); // a lost wake-up would cost all of it
    // The length is given because the text contains a zero byte: 8 characters, the zero and "junk"
    // make 13. Just the part before the zero may reach the hint.
    f.controller.setTranslation({resultAt(1, {descriptor(2, "Berlin"), descriptor(3, "Hauptstraße"),
                                              descriptor(259, "Mitte"), descriptor(258, "Spandau"),
                                              descriptor(330, QByteArray("h aU p t\0junk", 13))})});
    RecognizerIntent intent = intentWith(4521, {{{8314, "C"}, {8319, "S"}}});
    bool result = false;
    QVERIFY(f.runWithin(intent, &result));
    QVERIFY(result);
    // The order is part of the check: the list is read while the window is open, and closing comes
    // last.
    QCOMPARE(callNames(f.controller), (QStringList{"initializeArrayWindow", "sdsTranslateList",
                                                   "locationInputResultList", "destroyArrayWindow"}));
    // The two ids of the hint travel as one string joined with a semicolon, and two different
    // slots give "case=double".
    QCOMPARE(f.controller.calls("sdsTranslateList").at(0).arguments,
             (QVariantList{"C;S", "", "", "case=double"}));
    // The ids stay and the texts are added. The single phonetic descriptor 330 is copied to the
    // city, the street and the district alike (8342, 8345, 8343).
    QCOMPARE(valuesOf(intent), (HintList{{{8314, "C"}, {8319, "S"}, {8207, city}, {8342, "h aU p t"},
                                          {8221, "Hauptstraße"}, {8345, "h aU p t"}, {8212, district},
                                          {8343, "h aU p t"}}}));
}

void TestNavigationStrategyMost::translationOptions_data()
{
    QTest::addColumn<HintList>("hints");
    QTest::addColumn<QString>("options");
    QTest::newRow("no hints") << HintList() << "case=single";
    // Slots are counted, not hints: two hints that both hold slot 8314 are still a single case.
    QTest::newRow("one city") << HintList{{{8314, "C"}}, {{8314, "D"}}} << "case=single";
    QTest::newRow("zip code") << HintList{{{8326, "Z"}, {8232, "12345"}}} << "case=zipcode";
    QTest::newRow("house number") << HintList{{{8213, "5"}}} << "case=housenumber";
    QTest::newRow("city and street") << HintList{{{8314, "C"}, {8319, "S"}}} << "case=double";
    // The slots are gathered over the whole intent, so a city in one hint and a street in another
    // make a double.
    QTest::newRow("over several hints") << HintList{{{8314, "C"}}, {{8319, "S"}}} << "case=double";
    QTest::newRow("street and house number") << HintList{{{8319, "S"}, {8213, "5"}}} << "case=double_housenumber";
}

void TestNavigationStrategyMost::translationOptions()
{
    QFETCH(HintList, hints);
    QFETCH(QString, options);
    Fixture f;
    // Called directly on the back end, so nothing is sent to the controller.
    QCOMPARE(f.backEnd->generateTranslationOptions(intentWith(4521, hints)), options);
}

void TestNavigationStrategyMost::missingIds_data()
{
    QTest::addColumn<int>("intentId");
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<Values>("hint");
    QTest::addColumn<Values>("completed");
    // The filter is keyed by criterion code: 9 supplies the province for slot 8318, 2 the city for
    // 8314 and 10 the district for 8316.
    const Filter full{{9, "P"}, {2, "C"}, {10, "D"}};
    // One id is added per hint, from a level above the one present. For a street that depends on
    // the intent: 4521 takes the district "D", 4104 the city "C".
    QTest::newRow("street, city intent: the district") << 4521 << full << Values{{8319, "S"}}
                                                       << Values{{8319, "S"}, {8316, "D"}};
    QTest::newRow("street, address intent: the city") << 4104 << full << Values{{8319, "S"}}
                                                      << Values{{8319, "S"}, {8314, "C"}};
    QTest::newRow("street, no district in the filter: the city")
        << 4521 << Filter{{2, "C"}} << Values{{8319, "S"}} << Values{{8319, "S"}, {8314, "C"}};
    QTest::newRow("district: the city") << 4624 << full << Values{{8316, "D1"}} << Values{{8316, "D1"}, {8314, "C"}};
    QTest::newRow("city: the province") << 4521 << full << Values{{8314, "C1"}} << Values{{8314, "C1"}, {8318, "P"}};
    // 329 stands in for 9 when the filter lacks it, so "X" ends up as the province.
    QTest::newRow("province from 329 when 9 is missing")
        << 4521 << Filter{{329, "X"}} << Values{{8314, "C1"}} << Values{{8314, "C1"}, {8318, "X"}};
    QTest::newRow("nothing to add from an empty filter") << 4521 << Filter() << Values{{8319, "S"}}
                                                         << Values{{8319, "S"}};
    // The filter's "P" and "C" do not overwrite ids the hint already has.
    QTest::newRow("complete hint unchanged") << 4521 << full << Values{{8318, "P1"}, {8314, "C1"}}
                                             << Values{{8318, "P1"}, {8314, "C1"}};
}

void TestNavigationStrategyMost::missingIds()
{
    QFETCH(int, intentId);
    QFETCH(Filter, filter);
    QFETCH(Values, hint);
    QFETCH(Values, completed);
    Fixture f;
    f.strategy->setNavigationFilter(filter);
    RecognizerIntent intent = intentWith(intentId, {hint});
    f.backEnd->addMissingIdsIfNeeded(intent);
    QCOMPARE(valuesOf(intent), HintList{completed});
}

void TestNavigationStrategyMost::duplicates_data()
{
    QTest::addColumn<bool>("japanKorea");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<HintList>("hints");
    QTest::addColumn<HintList>("kept");
    // The ids are compared as a set, whatever slot they are in: 1, 2, 3, 4, 5 and 5, 4, 3, 2, 1
    // are equal, so the second hint goes, while the lone 6 stays.
    QTest::newRow("Japan: same ids in other slots")
        << true << false
        << HintList{{{8314, "1"}, {8319, "2"}, {8316, "3"}, {8318, "4"}, {8213, "5"}},
                    {{8314, "5"}, {8319, "4"}, {8316, "3"}, {8318, "2"}, {8213, "1"}}, {{8314, "6"}}}
        << HintList{{{8314, "1"}, {8319, "2"}, {8316, "3"}, {8318, "4"}, {8213, "5"}}, {{8314, "6"}}};
    // The test maps city 1100 to province 11. The second hint therefore names the same place as
    // the first and is dropped; 1200 has no mapping and stays.
    QTest::newRow("China: a city that is also the province")
        << false << true << HintList{{{8318, "11"}, {8207, "x"}}, {{8314, "1100"}, {8207, "x"}}, {{8314, "1200"}}}
        << HintList{{{8318, "11"}, {8207, "x"}}, {{8314, "1200"}}};
    QTest::newRow("elsewhere: nothing removed")
        << false << false << HintList{{{8314, "1"}}, {{8314, "1"}}} << HintList{{{8314, "1"}}, {{8314, "1"}}};
}

void TestNavigationStrategyMost::duplicates()
{
    QFETCH(bool, japanKorea);
    QFETCH(bool, chinese);
    QFETCH(HintList, hints);
    QFETCH(HintList, kept);
    SystemSettings::setJapanKoreaNavigation(japanKorea);
    SystemSettings::setChineseNavigation(chinese);
    Fixture f;
    f.strategy->setSpecialCitiesMapping({{"1100", "11"}});
    // The controller never answers: only what the run did before asking counts here.
    f.controller.setDelivery(QueryService::Never);
    // The run gives up on the silent controller at once. Its return value is ignored below because
    // just the hints matter.
    f.backEnd->setTimeout(0);
    RecognizerIntent intent = intentWith(4521, hints);
    f.strategy->run(intent);
    QCOMPARE(valuesOf(intent), kept);
}

void TestNavigationStrategyMost::resultsForSomePositionsOnly()
{
    Fixture f;
    // The results come out of order and without position 2. They are matched by position, so
    // "Drei" goes to the third hint, and the second stays as it was with one warning logged.
    f.controller.setTranslation({resultAt(3, {descriptor(2, "Drei")}), resultAt(1, {descriptor(2, "Eins")})});
    LogCapture log;
    RecognizerIntent intent = intentWith(4521, {{{8314, "A"}}, {{8314, "B"}}, {{8314, "C"}}});
    QVERIFY(f.strategy->run(intent));
    QCOMPARE(valuesOf(intent), (HintList{{{8314, "A"}, {8207, "Eins"}}, {{8314, "B"}}, {{8314, "C"}, {8207, "Drei"}}}));
    QCOMPARE(log.count(QtWarningMsg), 1);
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Kov didn't get LocationInputResultList")));
}

void TestNavigationStrategyMost::addressPhoneticsGoToTheCity()
{
    Fixture f;
    // The hint has no city, yet for the address intent 4104 the phonetics go to the city's slot
    // 8342, not to the street's 8345 as in cityAndStreet(). The translated house number "7"
    // replaces the spoken "7a".
    f.controller.setTranslation({resultAt(1, {descriptor(3, "Hauptstraße"), descriptor(5, "7"),
                                              descriptor(330, "pho")})});
    RecognizerIntent intent = intentWith(4104, {{{8319, "S"}, {8213, "7a"}}});
    QVERIFY(f.strategy->run(intent));
    QCOMPARE(f.controller.calls("sdsTranslateList").at(0).arguments.value(3).toString(),
             QStringLiteral("case=double_housenumber"));
    QCOMPARE(valuesOf(intent), (HintList{{{8319, "S"}, {8213, "7"}, {8221, "Hauptstraße"}, {8342, "pho"}}}));
}

void TestNavigationStrategyMost::onlyItsOwnTranslationFillsTheHints_data()
{
    QTest::addColumn<NavigationStdController::Answer>("answer");
    QTest::newRow("translation fails") << NavigationStdController::Fail;
    QTest::newRow("translation never answered") << NavigationStdController::Ignore;
}

void TestNavigationStrategyMost::onlyItsOwnTranslationFillsTheHints()
{
    QFETCH(NavigationStdController::Answer, answer);
    Fixture f;
    // An earlier translation's results are still published.
    f.controller.setLocationInputResultList({resultAt(1, {descriptor(2, "Stale")})});
    f.controller.setAnswer(NavigationStdController::SdsTranslateList, answer);
    f.controller.setError(3, "busy");
    // An ignored translation can end only by timeout, so that row keeps it short. A failing one
    // must end the wait by itself, and the long timeout would expose it if it did not.
    f.backEnd->setTimeout(answer == NavigationStdController::Ignore ? 50 : 600000);
    RecognizerIntent intent = intentWith(4521, {{{8314, "C"}}});
    bool result = false;
    QVERIFY(f.runWithin(intent, &result));
    // The run counts as handled although nothing was translated; the hints just keep their ids,
    // without the text "Stale".
    QVERIFY(result);
    QCOMPARE(valuesOf(intent), (HintList{{{8314, "C"}}}));
    // The window is closed all the same.
    QCOMPARE(f.controller.callCount("destroyArrayWindow"), 1);
}

void TestNavigationStrategyMost::abortDuringTheTranslation()
{
    SystemSettings::setNavigationVariant(4);
    NavigationStdController controller;
    // Without an answer the run is still waiting for its translation when the abort arrives.
    controller.setAnswer(NavigationStdController::SdsTranslateList, NavigationStdController::Ignore);
    // The window's closing is never confirmed either: destroying the manager must not wait it out.
    controller.setAnswer(NavigationStdController::DestroyArrayWindow, NavigationStdController::Ignore);
    QVERIFY(controller.registerService());
    auto manager = std::make_unique<ContextManager>();
    // Leaves navigation as the sole strategy in this range, so the others cannot affect the
    // analysis. Each is removed before it is deleted, so the manager keeps no pointer to a dead
    // object.
    for (int id = ContextManager::StrategyFavoriteContact; id <= ContextManager::StrategyThirdParty; ++id) {
        AbstractStrategy* other = manager->strategy(ContextManager::StrategyType(id));
        if (other && id != ContextManager::StrategyNavigation) {
            manager->remove(other);
            delete other;
        }
    }
    auto* strategy = dynamic_cast<NavigationStrategy*>(manager->strategy(ContextManager::StrategyNavigation));
    QVERIFY(strategy);
    QCoreApplication::sendPostedEvents();
    // Far longer than the 30000 allowed for the abort below, so a timeout cannot be mistaken for a
    // successful abort.
    NavigationStrategyAbstractPrivate::get(strategy)->setTimeout(600000);

    RecognizerResult result;
    result.append(intentWith(4521, {{{8314, "C"}, {8319, "S"}}}));
    // Set up before the analysis starts, so an early signal would be recorded as well.
    QSignalSpy aborted(manager.get(), &ContextManager::aborted);
    LogCapture log;
    manager->analyze(RecognizerResult::Recognized, result);
    // Aborting before this point could stop the run before it has asked anything; waiting for the
    // call makes sure the abort lands in the middle of the translation.
    QVERIFY(controller.waitForCall("sdsTranslateList"));
    manager->abort();
    // wait() counts only a signal that arrives while it is running, so the abort has to be
    // reported later and not from inside abort().
    QVERIFY(aborted.wait(30000));
    // The window is closed in the background.
    QVERIFY(controller.waitForCall("destroyArrayWindow"));
    // An aborted run goes straight to closing the window and does not ask for the results.
    QCOMPARE(controller.callCount("locationInputResultList"), 0);
    // Destruction is the last step under test, done while the controller still exists: waiting for
    // the unconfirmed closing would stall here for the full timeout.
    manager.reset();
}

QTEST_GUILESS_MAIN(TestNavigationStrategyMost)
#include "tst_navigationstrategy_most.moc"
