#include "core/applicationexit.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// Handlers run when the application object is destroyed, newest first, once; a removed one
// never runs. Each case makes its own application object.
class TestApplicationExit : public QObject
{
    Q_OBJECT

private slots:
    void handlersRunAtTheApplicationsEnd_data();
    void handlersRunAtTheApplicationsEnd();
    void aLaterApplicationRunsItsOwn();
};

void TestApplicationExit::handlersRunAtTheApplicationsEnd_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("newest first") << QString() << QStringList{"c", "b", "a"};
    QTest::newRow("removed before the end") << "remove b" << QStringList{"c", "a"};
    QTest::newRow("replaced") << "replace b" << QStringList{"c", "b2", "a"};
    QTest::newRow("a handler removes an older one") << "c removes a" << QStringList{"c", "b"};
}

void TestApplicationExit::handlersRunAtTheApplicationsEnd()
{
    QFETCH(QString, action);
    QFETCH(QStringList, expected);

    int argc = 1;
    char name[] = "tst_applicationexit";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    int owners[3] = {};
    QStringList ran;
    ApplicationExit::add(&owners[0], [&] { ran << "a"; });
    ApplicationExit::add(&owners[1], [&] { ran << "b"; });
    ApplicationExit::add(&owners[2], [&] {
        ran << "c";
        if (action == QLatin1String("c removes a"))
            ApplicationExit::remove(&owners[0]);
    });
    if (action == QLatin1String("remove b"))
        ApplicationExit::remove(&owners[1]);
    if (action == QLatin1String("replace b"))
        ApplicationExit::add(&owners[1], [&] { ran << "b2"; });

    QVERIFY(ran.isEmpty());
    app.reset();
    QCOMPARE(ran, expected);
    // Once run, they are gone.
    for (int& owner : owners)
        ApplicationExit::remove(&owner);
}

void TestApplicationExit::aLaterApplicationRunsItsOwn()
{
    int argc = 1;
    char name[] = "tst_applicationexit";
    char* argv[] = {name, nullptr};
    int owner = 0;
    int runs = 0;
    for (int round = 0; round < 2; ++round) {
        auto app = std::make_unique<QCoreApplication>(argc, argv);
        ApplicationExit::add(&owner, [&] { ++runs; });
        app.reset();
        QCOMPARE(runs, round + 1);
    }
}

QTEST_APPLESS_MAIN(TestApplicationExit)
#include "tst_applicationexit.moc"
