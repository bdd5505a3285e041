// A host's start as a newcomer writes it: a recognizer and a prompter, their languages, then one
// recognition, on a platform root the host prepared in no way. Whatever cannot go on says why.

#include "recognizerfixture.h"
#include "logcapture.h"
#include "tempplatformroot.h"

#include "speech/nuance/nlu/ecofileparser.h"
#include "speech/prompter.h"
#include "speech/staticvocabulary.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace RecognizerFixture;

namespace {

const char* const DialResult =
    R"({"results":[{"intent":"INTENT_Phone_DialByContact","tconf":"650","intent_ortho":"call anna",)"
    R"("entrylist":[{"origin":"onboard","slot_conf":520,"amountMoreEntrys":0,"RECOG_SLOT_Com_ContactName":"anna"}]}]})";

const QString MissingCallText = QStringLiteral("has been called too");

bool isReady(const Recognizer& recognizer)
{
    return service()->state() == NluServiceManager::Available && service()->activityFlags() == 0
        && recognizer.state() == Recognizer::Idle;
}

} // namespace

class TestHostStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyPlatformRoot();
    void folderThatCannotBeMade();
    void oneLanguageOnly_data();
    void oneLanguageOnly();

private:
    std::unique_ptr<TempPlatformRoot> m_root;
};

void TestHostStartup::init()
{
    sim().reset();
}

void TestHostStartup::cleanup()
{
    tearDown();
    dropService();
    m_root.reset();
}

// Nothing below the root: the libraries make the folders they write into, and the host reaches
// Available and Idle and recognises without a folder of its own.
void TestHostStartup::emptyPlatformRoot()
{
    m_root.reset(new TempPlatformRoot(TempPlatformRoot::Empty));
    QVERIFY(QDir(m_root->root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    LogCapture log;
    {
        Recognizer recognizer;
        Prompter prompter;
        HostView view(&recognizer);
        recognizer.setLanguage(Language_de_DE);
        prompter.setLanguage(Language_en_US);

        QTRY_VERIFY_WITH_TIMEOUT(isReady(recognizer), 30000);
        QVERIFY(QFileInfo(m_root->path(QStringLiteral("/dev/shmem"))).isDir());
        QVERIFY(QFileInfo(EcoFileParser::createEcoFileName(EcoFileParser::RadioGenres, QString())).isFile());

        sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, DialResult);
        recognizer.setRules(QList<quint16>{groupId("INTENTGROUP_TOPLEVEL")});
        recognizer.start();
        QTRY_VERIFY(view.events.contains(QStringLiteral("finished 1")));
        QCOMPARE(view.results.first().order, QList<int>{4180});
        QVERIFY(!view.events.join(QLatin1Char(' ')).contains(QStringLiteral("error")));
    }
    QCOMPARE(log.messages(QtWarningMsg).filter(MissingCallText).size(), 0);
}

// A folder that cannot be made (a file stands in its place): the service does not wait in
// Preparing for ever. It goes on to Available, the static vocabulary reports its error, and a
// warning names the file that could not be written.
void TestHostStartup::folderThatCannotBeMade()
{
    m_root.reset(new TempPlatformRoot(TempPlatformRoot::Empty));
    m_root->writeFile(QStringLiteral("/dev"), "not a folder");
    LogCapture log;
    Recognizer recognizer;
    Prompter prompter;
    QSignalSpy errors(recognizer.staticVocabulary(), &StaticVocabulary::error);
    recognizer.setLanguage(Language_de_DE);
    prompter.setLanguage(Language_en_US);

    QTRY_VERIFY_WITH_TIMEOUT(isReady(recognizer), 30000);
    QVERIFY(!errors.isEmpty());
    QCOMPARE(errors.first().first().value<StaticVocabulary::Error>(), StaticVocabulary::LoadFailed);
    const QString genres = EcoFileParser::createEcoFileName(EcoFileParser::RadioGenres, QString());
    const QStringList unwritten = log.messages(QtWarningMsg).filter("Unable to write the radio genre vocabulary");
    QCOMPARE(unwritten.size(), 1);
    QVERIFY2(unwritten.first().contains(genres), qPrintable(unwritten.first()));
    QCOMPARE(log.count(QtCriticalMsg), 0); // the writer leaves the telling to its caller
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("Cannot create the folder \"%1\"")
                                               .arg(m_root->path(QStringLiteral("/dev/shmem")))));
}

void TestHostStartup::oneLanguageOnly_data()
{
    QTest::addColumn<bool>("recognizerOnly");
    QTest::addColumn<QString>("missingCall");
    QTest::newRow("recognizer only") << true << QStringLiteral("Prompter::setLanguage()");
    QTest::newRow("prompter only") << false << QStringLiteral("Recognizer::setLanguage()");
}

// The service connects once both languages were requested; a host that requested one of them
// learns, once, which call it still needs, and a start refused meanwhile says why.
void TestHostStartup::oneLanguageOnly()
{
    QFETCH(bool, recognizerOnly);
    QFETCH(QString, missingCall);
    m_root.reset(new TempPlatformRoot);
    LogCapture log;
    Recognizer recognizer;
    Prompter prompter;
    HostView view(&recognizer);
    if (recognizerOnly)
        recognizer.setLanguage(Language_de_DE);
    else
        prompter.setLanguage(Language_en_US);

    // Nothing yet while the host's own start-up code runs: the other language may still follow.
    QCOMPARE(log.messages(QtWarningMsg).filter(MissingCallText).size(), 0);
    QTRY_COMPARE(log.messages(QtWarningMsg).filter(MissingCallText).size(), 1);
    QVERIFY(log.messages(QtWarningMsg).filter(MissingCallText).first().contains(missingCall));

    view.clear();
    recognizer.setRules(QList<quint16>{groupId("INTENTGROUP_TOPLEVEL")});
    recognizer.start();
    QTRY_VERIFY(view.events.contains(QStringLiteral("error RecognitionFailed")));
    QVERIFY(log.containsPart(QtWarningMsg, QStringLiteral("The speech service is not connected")));
    QCoreApplication::processEvents();
    QCOMPARE(log.messages(QtWarningMsg).filter(MissingCallText).size(), 1);
    QCOMPARE(service()->state(), NluServiceManager::Disconnected);
}

QTEST_MAIN(TestHostStartup)
#include "tst_hoststartup.moc"
