/*
 * Exercises the navigation controller's array window and list translation calls with scripted
 * answers: success, failure or silence, inside the call or later. A window call returns a
 * SenderHandle and its signal brings the same handle back, which is how an answer is paired with
 * its request. Signal spies collect the answers, and the controller's own call record shows what
 * was asked. Each test has its own controller.
 */
#include "services/navigationstdcontroller.h"

#include <QtTest>

class TestNavigationStdController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowAnswersCarryTheirHandles();
    void translationPublishesWhenAnswered();
    void failuresAndInjectedAnswers();
};

void TestNavigationStdController::windowAnswersCarryTheirHandles()
{
    NavigationStdController controller;
    QSignalSpy created(&controller, &NavigationStdController::createArrayWindowSucceeded);
    QSignalSpy destroyed(&controller, &NavigationStdController::destroyArrayWindowSucceeded);
    const SenderHandle first = controller.initializeArrayWindow();
    const SenderHandle second = controller.initializeArrayWindow();
    const SenderHandle closing = controller.destroyArrayWindow();
    QVERIFY(first.valid && second.valid && closing.valid);
    // Two requests need distinct handles, or their answers could not be told apart.
    QVERIFY(first != second);
    QCOMPARE(created.count(), 2);
    QCOMPARE(created.at(0).at(0).value<SenderHandle>(), first);
    QCOMPARE(created.at(1).at(0).value<SenderHandle>(), second);
    QCOMPARE(destroyed.at(0).at(0).value<SenderHandle>(), closing);
    // The call record holds the handle that was given out; index 1 is the second create call.
    QCOMPARE(controller.calls("initializeArrayWindow").at(1).arguments.at(0).value<SenderHandle>(), second);
}

void TestNavigationStdController::translationPublishesWhenAnswered()
{
    NavigationStdController controller;
    controller.setDelivery(QueryService::Later);
    LocationInputResult result;
    result.position = 1;
    controller.setTranslation({result});
    QSignalSpy changed(&controller, &NavigationStdController::inputResultListChanged);
    controller.sdsTranslateList("1;2", "", "", "case=double");
    QVERIFY(controller.waitForDeliveries());
    QCOMPARE(changed.count(), 1);
    // The request names two entries, "1;2", yet one result is published: the list comes from
    // setTranslation and is not worked out from the request.
    QCOMPARE(controller.locationInputResultList(), QList<LocationInputResult>{result});
    QCOMPARE(controller.calls("sdsTranslateList").at(0).arguments,
             (QVariantList{"1;2", "", "", "case=double"}));
}

void TestNavigationStdController::failuresAndInjectedAnswers()
{
    NavigationStdController controller;
    // One code and text serve both scripted failures below.
    controller.setError(7, "busy");
    controller.setAnswer(NavigationStdController::CreateArrayWindow, NavigationStdController::Fail);
    controller.setAnswer(NavigationStdController::SdsTranslateList, NavigationStdController::Fail);
    // Silences the controller's own answer, so that the count of 0 below changes only through
    // injectAnswer.
    controller.setAnswer(NavigationStdController::DestroyArrayWindow, NavigationStdController::Ignore);
    QSignalSpy createFailed(&controller, &NavigationStdController::createArrayWindowFailed);
    QSignalSpy translateFailed(&controller, &NavigationStdController::sdsTranslateListFailed);
    QSignalSpy destroyed(&controller, &NavigationStdController::destroyArrayWindowSucceeded);
    const SenderHandle handle = controller.initializeArrayWindow();
    controller.sdsTranslateList("1", "", "", "case=single");
    controller.destroyArrayWindow();
    QCOMPARE(createFailed.count(), 1);
    QCOMPARE(createFailed.at(0).at(0).value<SenderHandle>(), handle);
    QCOMPARE(createFailed.at(0).at(1).value<quint8>(), quint8(7));
    QCOMPARE(translateFailed.at(0).at(1).toByteArray(), QByteArray("busy"));
    QCOMPARE(destroyed.count(), 0);
    QVERIFY(controller.locationInputResultList().isEmpty());

    const SenderHandle foreign(0x2222, true);
    // Goes past the Ignore script and takes a handle that no call here returned; true selects the
    // success signal.
    controller.injectAnswer(NavigationStdController::DestroyArrayWindow, foreign, true);
    QCOMPARE(destroyed.at(0).at(0).value<SenderHandle>(), foreign);
}

QTEST_GUILESS_MAIN(TestNavigationStdController)
#include "tst_navigationstdcontroller.moc"
