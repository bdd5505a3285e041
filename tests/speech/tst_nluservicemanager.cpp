// The speech service on its own: availability rules, state and flag signals, configuration,
// the language scan and the freeze watchdog. No server is involved.

#include "nlutestsupport.h"

#include "logcapture.h"
#include "tempplatformroot.h"

#include "speech/nuance/nlu/private/nluengine_p.h"

#include <QtTest>

#include <thread>

typedef NluServiceManager S;

class TestNluServiceManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construction();
    void availability_data();
    void availability();
    void flagSignalOrder();
    void setStateClearsFlagsOnReadyStates();
    void lateResultKeepsUninitializedState_data();
    void lateResultKeepsUninitializedState();
    void freezeWatchdog();
    void radioCountry_data();
    void radioCountry();
    void microphones_data();
    void microphones();
    void dictationLanguageZeroRefused();
    void offboardSettings();
    void languageScan();
    void enumPrinters();
    void vendorCallbacksArriveQueued();

private:
    TempPlatformRoot* m_root = nullptr;
};

// A new root for each test and data row, made before the test first calls S::instance(), so that
// the service finds it when it is created.
void TestNluServiceManager::init()
{
    m_root = new TempPlatformRoot;
}

// QtTest runs this after a failed test too. The service goes first, so that it does not outlive
// the folders it was given.
void TestNluServiceManager::cleanup()
{
    dropService();
    delete m_root;
    m_root = nullptr;
}

void TestNluServiceManager::construction()
{
    qputenv("NUANCE_NLU_CONNECTION_ADDRESS", "/tmp/natp-test");
    S* service = S::instance();
    // The variable is removed before the address is checked: the value must have been taken when
    // the service was created. The new instance at the end, made without the variable, falls back
    // to the default.
    qunsetenv("NUANCE_NLU_CONNECTION_ADDRESS");
    QCOMPARE(service, S::instance());
    QCOMPARE(service->state(), S::Disconnected);
    QCOMPARE(service->activityFlags(), 0u);
    QVERIFY(!service->isConnected());
    QCOMPARE(service->recognizerLanguage(), Language_None);
    QCOMPARE(service->prompterLanguage(), Language_None);
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service);
    QCOMPARE(d->connection.connectionAddress, QByteArray("/tmp/natp-test"));
    QCOMPARE(d->activity.freezeTimer.interval(), 90000);
    QVERIFY(!d->activity.freezeTimer.isActive());
    QCOMPARE(d->connection.radioCountry, 4);
    QCOMPARE(d->requests.dictationLanguage, Language_00_00);
    QCOMPARE(d->requests.gpsPosition.longitude, 0xFFFFFFFFu);
    QVERIFY(!d->engine.hasHandle());

    dropService();
    QCOMPARE(NluServiceManagerPrivate::get(S::instance())->connection.connectionAddress, QByteArray("/dev/scp_natp"));
}

// flags is a sum of bits and flag the one activity asked about. By the rows' names 1 is
// recognizing, 2 prompting, 4 phonetizing the address book, 16 and 32 the prompter's and the
// recognizer's language change, 64 the navigation context and 1024 recording; so 68 is 64 + 4. The
// answer depends on the state first, and in Busy on which bits are already set.
void TestNluServiceManager::availability_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("available");

    const uint staticChange = S::StaticVocabulariesChanging;
    QTest::newRow("available, idle") << int(S::Available) << 0u << int(S::Idle) << true;
    QTest::newRow("available, anything") << int(S::Available) << 0u << int(S::Recording) << true;
    QTest::newRow("preparing, idle") << int(S::Preparing) << 0u << int(S::Idle) << false;
    QTest::newRow("busy, idle") << int(S::Busy) << 4u << int(S::Idle) << false;
    // Of the activities tried in Preparing, the static vocabulary change alone is granted.
    QTest::newRow("preparing, static") << int(S::Preparing) << 0u << int(S::StaticVocabulariesChanging) << true;
    QTest::newRow("preparing, recognize") << int(S::Preparing) << 0u << int(S::Recognizing) << false;
    QTest::newRow("preparing, prompt") << int(S::Preparing) << 0u << int(S::Prompting) << false;
    // A static change leaves prompting free but holds back recognition. In the next row the added
    // phonetizing bit, 128 | 4 = 132, takes nothing away.
    QTest::newRow("static running, prompt") << int(S::Busy) << staticChange << int(S::Prompting) << true;
    QTest::newRow("static+phonetize, prompt") << int(S::Busy) << (staticChange | 4u) << int(S::Prompting) << true;
    QTest::newRow("static running, recognize") << int(S::Busy) << staticChange << int(S::Recognizing) << false;
    QTest::newRow("static running, static") << int(S::Busy) << staticChange << int(S::StaticVocabulariesChanging)
                                            << false;
    // Phonetizing runs beside recognition and beside other phonetizing, but not beside a second
    // run of itself.
    QTest::newRow("phonetizing, recognize") << int(S::Busy) << 4u << int(S::Recognizing) << true;
    QTest::newRow("phonetizing, same again") << int(S::Busy) << 4u << int(S::PhonetizingAddressBook) << false;
    QTest::newRow("phonetizing, media") << int(S::Busy) << 4u << int(S::PhonetizingMediaLibrary) << true;
    QTest::newRow("navigation+address, dictate") << int(S::Busy) << 68u << int(S::Dictating) << true;
    QTest::newRow("navigation, language") << int(S::Busy) << 64u << int(S::RecognizerLanguageChanging) << true;
    QTest::newRow("prompter language, media") << int(S::Busy) << 16u << int(S::PhonetizingMediaLibrary) << false;
    QTest::newRow("recognizer language, prompt") << int(S::Busy) << 32u << int(S::Prompting) << false;
    QTest::newRow("recognizing, prompt") << int(S::Busy) << 1u << int(S::Prompting) << false;
    QTest::newRow("recognizing, phonetize") << int(S::Busy) << 1u << int(S::PhonetizingAddressBook) << false;
    QTest::newRow("prompting, prompt") << int(S::Busy) << 2u << int(S::Prompting) << false;
    QTest::newRow("recording, navigation") << int(S::Busy) << 1024u << int(S::NavigationContextChanging) << false;
    QTest::newRow("phonetizing, static") << int(S::Busy) << 4u << int(S::StaticVocabulariesChanging) << false;
    QTest::newRow("phonetizing, abort") << int(S::Busy) << 4u << int(S::Aborting) << false;
    // 3 is 1 | 2, no single activity. It is refused although Recognizing alone is granted beside
    // bit 4.
    QTest::newRow("phonetizing, combination") << int(S::Busy) << 4u << 3 << false;
    QTest::newRow("disconnected") << int(S::Disconnected) << 0u << int(S::Recognizing) << false;
    QTest::newRow("initializing") << int(S::Initializing) << 0u << int(S::Recognizing) << false;
    QTest::newRow("connected") << int(S::Connected) << 0u << int(S::Prompting) << false;
}

void TestNluServiceManager::availability()
{
    QFETCH(int, state);
    QFETCH(uint, flags);
    QFETCH(int, flag);
    QFETCH(bool, available);

    S* service = S::instance();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service);
    d->activity.overrideForTest(static_cast<S::State>(state), flags);
    QCOMPARE(service->isAvailable(static_cast<S::ActivityFlag>(flag)), available);
    // Leave no state behind that the destructor would act on.
    d->activity.overrideForTest(S::Disconnected, d->activity.flags());
}

// The order of signals as activities start and finish. The third argument of setActivityFlag()
// sets or clears the flag and the fourth asks for the change signals; activityFinished comes on
// clearing even without it. In this test an activity finished with true as second argument leads
// back to Available once no flag is left, the one finished with false to Preparing.
void TestNluServiceManager::flagSignalOrder()
{
    S* service = S::instance();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service);
    SignalRecorder recorder(service);

    d->activity.setState(S::Available, true);
    QCOMPARE(recorder.events(), QStringList{"stateChanged Available"});
    recorder.clear();

    d->activity.setActivityFlag(S::Recognizing, true, true, true);
    d->activity.setActivityFlag(S::PhonetizingAddressBook, true, true, true);
    // The first flag also turns Available into Busy, after the flags are reported. The second
    // finds Busy in place, so 1 + 4 = 5 is reported alone.
    QCOMPARE(recorder.events(), (QStringList{"activityFlagsChanged 1", "stateChanged Busy", "activityFlagsChanged 5"}));
    QVERIFY(d->activity.freezeTimer.isActive());
    recorder.clear();

    // Setting a flag that is set changes nothing.
    d->activity.setActivityFlag(S::Recognizing, true, true, true);
    QVERIFY(recorder.events().isEmpty());

    d->activity.setActivityFlag(S::Recognizing, true, false, true);
    d->activity.setActivityFlag(S::PhonetizingAddressBook, true, false, true);
    // Each finish is told before the flags change. 5 - 1 = 4 keeps the service Busy; only with 0
    // does Available follow and the watchdog stop.
    QCOMPARE(recorder.events(), (QStringList{"activityFinished 1", "activityFlagsChanged 4", "activityFinished 4",
                                             "activityFlagsChanged 0", "stateChanged Available"}));
    QVERIFY(!d->activity.freezeTimer.isActive());
    recorder.clear();

    // A finished language change to a real language leaves the service preparing; silently
    // only the finish is reported.
    d->activity.setActivityFlag(S::RecognizerLanguageChanging, true, true, false);
    d->activity.setActivityFlag(S::RecognizerLanguageChanging, false, false, true);
    QCOMPARE(recorder.events(),
             (QStringList{"activityFinished 32", "activityFlagsChanged 0", "stateChanged Preparing"}));
    QCOMPARE(service->state(), S::Preparing);
    QVERIFY(service->isPreparing());
    // Preparing reached through the flags runs without the watchdog.
    QVERIFY(!d->activity.freezeTimer.isActive());
    recorder.clear();

    // Started from Preparing, the static change ends in Available. Both calls ask for no change
    // signals, so the recorder sees the finish alone.
    d->activity.setActivityFlag(S::StaticVocabulariesChanging, true, true, false);
    d->activity.setActivityFlag(S::StaticVocabulariesChanging, true, false, false);
    QCOMPARE(recorder.events(), QStringList{"activityFinished 128"});
    QCOMPARE(service->state(), S::Available);
    d->activity.setState(S::Disconnected, false);
}

// Flags outlive a disconnect and are dropped on entering a ready state, here Preparing, without an
// activityFinished for the dropped one.
void TestNluServiceManager::setStateClearsFlagsOnReadyStates()
{
    S* service = S::instance();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service);
    d->activity.setState(S::Available, false);
    d->activity.setActivityFlag(S::Prompting, true, true, false);
    SignalRecorder recorder(service);

    // Disconnecting keeps the flags...
    d->activity.setState(S::Disconnected, true);
    QCOMPARE(service->activityFlags(), uint(S::Prompting));
    // ...entering a ready state drops them.
    d->activity.setState(S::Preparing, true);
    QCOMPARE(service->activityFlags(), 0u);
    // The state is reported before the cleared flags, the reverse of the order when a flag starts
    // or ends an activity.
    QCOMPARE(recorder.events(),
             (QStringList{"stateChanged Disconnected", "stateChanged Preparing", "activityFlagsChanged 0"}));
    // Entered through setState(), Preparing runs under the watchdog, unlike Preparing reached when
    // a language change finishes in flagSignalOrder().
    QVERIFY(d->activity.freezeTimer.isActive());
    d->activity.setState(S::Disconnected, false);
    QVERIFY(!d->activity.freezeTimer.isActive());
}

void TestNluServiceManager::lateResultKeepsUninitializedState_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("disconnected") << int(S::Disconnected);
    QTest::newRow("initializing") << int(S::Initializing);
    QTest::newRow("connected") << int(S::Connected);
}

// A request is started in Available, then the service falls back to an earlier state while its
// flag stays set. The late finish must clear the flag, but not lift the state to Available as it
// would from Busy.
void TestNluServiceManager::lateResultKeepsUninitializedState()
{
    QFETCH(int, state);
    S* service = S::instance();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service);
    d->activity.setState(S::Available, false);
    d->activity.setActivityFlag(S::Recognizing, true, true, false);
    d->activity.setState(static_cast<S::State>(state), false);
    // Taken as found, since the three states need not agree on whether the timer runs; the late
    // result must leave it as it was.
    const bool watchdog = d->activity.freezeTimer.isActive();
    SignalRecorder recorder(service);

    // The result of a request made before the service lost its initialisation.
    d->activity.setActivityFlag(S::Recognizing, true, false, true);
    QCOMPARE(int(service->state()), state);
    QCOMPARE(service->activityFlags(), 0u);
    QVERIFY(!service->isAvailable(S::Recognizing));
    QCOMPARE(recorder.events(), (QStringList{"activityFinished 1", "activityFlagsChanged 0"}));
    QCOMPARE(d->activity.freezeTimer.isActive(), watchdog);
    d->activity.setState(S::Disconnected, false);
}

// The watchdog reports and does no more: state and flags stay until the activities finish in the
// usual way, and the timer stops when the last flag is cleared.
void TestNluServiceManager::freezeWatchdog()
{
    LogCapture log;
    S* service = S::instance();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service);
    // 20 ms in place of the 90000 of a new service, set before an activity starts the timer.
    d->activity.freezeTimer.setInterval(20);
    d->activity.setState(S::Available, false);
    d->activity.setActivityFlag(S::Recognizing, true, true, false);
    d->activity.setActivityFlag(S::PhonetizingAddressBook, true, true, false);
    QVERIFY(d->activity.freezeTimer.isActive());

    const QString flagsLine = QStringLiteral("Actions still in progress: QFlags(0x1|0x4)");
    QTRY_VERIFY(log.count(QtCriticalMsg) >= 4);
    QVERIFY(log.texts(QtCriticalMsg).contains(flagsLine));
    QVERIFY(log.containsPart(QtCriticalMsg, "NATP did not reply within"));
    // Nothing else happens.
    QCOMPARE(service->state(), S::Busy);
    QCOMPARE(service->activityFlags(), 5u);

    d->activity.setActivityFlag(S::Recognizing, true, false, false);
    d->activity.setActivityFlag(S::PhonetizingAddressBook, true, false, false);
    QVERIFY(!d->activity.freezeTimer.isActive());
    d->activity.setState(S::Disconnected, false);
}

// The engine's numbers are not the setting's: 0 and 4 change places, 2 and 3 as well, and 1 stays.
// Outside 0 to 4 the result is 4, as for setting 0, with a warning.
void TestNluServiceManager::radioCountry_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("warned");
    QTest::newRow("0") << 0 << 4 << false;
    QTest::newRow("1") << 1 << 1 << false;
    QTest::newRow("2") << 2 << 3 << false;
    QTest::newRow("3") << 3 << 2 << false;
    QTest::newRow("4") << 4 << 0 << false;
    QTest::newRow("5") << 5 << 4 << true;
    QTest::newRow("-1") << -1 << 4 << true;
}

void TestNluServiceManager::radioCountry()
{
    QFETCH(int, setting);
    QFETCH(int, engine);
    QFETCH(bool, warned);
    LogCapture log;
    S* service = S::instance();
    // 99 is no row's result. A new service already holds 4, so without this a setter that did
    // nothing would pass the rows that expect 4.
    NluServiceManagerPrivate::get(service)->connection.radioCountry = 99;
    service->setRadioCountry(static_cast<KovRadioCountrySetting>(setting));
    QCOMPARE(NluServiceManagerPrivate::get(service)->connection.radioCountry, engine);
    QCOMPARE(log.containsPart(QtWarningMsg, "Unknown radio country configuration:"), warned);
    // The number is printed unsigned: for -1 the text looked for is 4294967295, with a space
    // before the full stop.
    if (warned)
        QVERIFY(log.containsPart(QtWarningMsg, QString::number(uint(setting)) + " . Reset as SYSTEM_RADIO_ROW"));
}

// host is the number given by the host, setup the value expected from it, one lower: 1 gives 0 and
// 2 gives 1. A valid file wins over the host; an invalid one leaves the host's number standing,
// with a warning.
void TestNluServiceManager::microphones_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<uint>("host");
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("warning");

    QTest::newRow("no file, one") << QByteArray() << 1u << 0 << QString();
    QTest::newRow("no file, two") << QByteArray() << 2u << 1 << QString();
    // Not set by the host: the default, said at debug level only.
    QTest::newRow("no file, unset") << QByteArray() << 0u << 0 << QString();
    QTest::newRow("no file, three") << QByteArray() << 3u << 0
                                    << "Unknown Microphone configuration: 3 . Reset as MICROPHONE_SETUP_ONE";
    QTest::newRow("string overrides") << QByteArray(R"({"microphones": "2"})") << 1u << 1 << QString();
    // A JSON number is not taken, even a valid count: it reads as 0, which the warning shows, and
    // the host's 1 gives setup 0.
    QTest::newRow("number refused") << QByteArray(R"({"microphones": 2})") << 1u << 0
                                    << "Invalid numberOfMicrophones value: 0";
    QTest::newRow("three refused") << QByteArray(R"({"microphones": "3"})") << 2u << 1
                                   << "Invalid numberOfMicrophones value: 3";
    QTest::newRow("broken file") << QByteArray("{\"microphones\": ") << 2u << 1
                                 << "Invalid microphone configuration file";
}

void TestNluServiceManager::microphones()
{
    QFETCH(QByteArray, file);
    QFETCH(uint, host);
    QFETCH(int, setup);
    QFETCH(QString, warning);
    if (!file.isEmpty())
        m_root->writeFile("/mnt/share/speech/microphone_config.json", file);

    S* service = S::instance();
    // Capturing starts after the service exists, so that messages from its creation do not count
    // where a row expects no warning.
    LogCapture log;
    service->setNumberOfMicrophones(host);
    QCOMPARE(int(NluServiceManagerPrivate::get(service)->connection.numberOfMicrophones()), setup);
    if (!warning.isEmpty())
        QVERIFY2(log.containsPart(QtWarningMsg, warning), qPrintable(log.messages().join('\n')));
    else
        QCOMPARE(log.count(QtWarningMsg), 0);
}

void TestNluServiceManager::dictationLanguageZeroRefused()
{
    LogCapture log;
    S* service = S::instance();
    service->setDictationLanguage(Language_fr_FR);
    QCOMPARE(NluServiceManagerPrivate::get(service)->requests.dictationLanguage, Language_fr_FR);
    // The refused value does not leave French in place: the setting becomes Language_None.
    service->setDictationLanguage(Language_00_00);
    QCOMPARE(NluServiceManagerPrivate::get(service)->requests.dictationLanguage, Language_None);
    QVERIFY(log.texts(QtWarningMsg).contains("Invalid dictation language to be set."));
}

void TestNluServiceManager::offboardSettings()
{
    S* service = S::instance();
    service->setOffboardAddress(QUrl("https://speech.example.com/v1"));
    QCOMPARE(NluServiceManagerPrivate::get(service)->connection.offboardAddress, QByteArray("https://speech.example.com/v1"));
    // The unclosed bracket makes the URL invalid, and the address set before stays.
    service->setOffboardAddress(QUrl("http://[bad"));
    QCOMPARE(NluServiceManagerPrivate::get(service)->connection.offboardAddress, QByteArray("https://speech.example.com/v1"));
    // The id is raw bytes, not text: 0xab on its own is not valid UTF-8, so a detour through
    // QString::fromUtf8() would change it.
    service->setOffboardUserId(QByteArray("\x01\xab", 2));
    QCOMPARE(service->OffboardUserId(), QByteArray("\x01\xab", 2));
    service->setGpsPosition(Position{1, 2});
    QCOMPARE(NluServiceManagerPrivate::get(service)->requests.gpsPosition.latitude, 2u);
}

// Recognizer languages are read from the folder names below grammar, prompter languages from those
// below tts/languages. Names that are no language are left out, and so is 00_00, although there is
// a Language_00_00; it_IT is left out for being a file.
void TestNluServiceManager::languageScan()
{
    for (const char* dir : {"/opt/speech/data/grammar/de_DE", "/opt/speech/data/grammar/en_US",
                            "/opt/speech/data/grammar/xx_YY", "/opt/speech/data/tts/languages/fr_FR",
                            "/opt/speech/data/tts/languages/00_00", "/opt/speech/data/tts/languages/nonsense"})
        QVERIFY(QDir().mkpath(m_root->path(dir)));
    // A file is not a language.
    m_root->writeFile("/opt/speech/data/grammar/it_IT", "x");

    // Capturing starts before the service is created, so the warning is caught whether the scan
    // runs then or at the first question.
    LogCapture log;
    S* service = S::instance();
    QCOMPARE(service->availableRecognizerLanguages(), (QSet<Language>{Language_de_DE, Language_en_US}));
    QCOMPARE(service->availablePrompterLanguages(), QSet<Language>{Language_fr_FR});
    // The folder that names no language is named in a warning; the prompter's are sorted quietly.
    QVERIFY(log.containsPart(QtWarningMsg, "Invalid recognizer language: \"xx_YY\""));
}

void TestNluServiceManager::enumPrinters()
{
    QString text;
    // 3 is no single enumerator, so its name stays empty. The temporary QDebug is destroyed at the
    // end of the statement, so its text is complete before the comparison.
    QDebug(&text) << S::Busy << S::Recognizing << static_cast<S::ActivityFlag>(3) << "end";
    QCOMPARE(text, QStringLiteral("NluServiceManager::State { Busy } NluServiceManager::ActivityFlag { Recognizing } "
                                  "NluServiceManager::ActivityFlag {  } end "));
}

void TestNluServiceManager::vendorCallbacksArriveQueued()
{
    // The vendor calls back on a thread of its own and reuses its buffers once a callback has
    // returned: each callback must copy its data and reach the service in the service's thread,
    // later, in the order the vendor sent them.
    S* service = S::instance();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(service);
    QStringList events;
    QList<QThread*> threads;
    const auto record = [&events, &threads](const QString& event) {
        events << event;
        threads << QThread::currentThread();
    };
    // Direct connections run the recorder in whichever thread emits, so the recorded thread is the
    // emitter's; a queued one would hide a signal sent from the vendor thread.
    connect(service, &S::soundLevelChanged, this,
            [record](int level) { record(QStringLiteral("level %1").arg(level)); }, Qt::DirectConnection);
    connect(service, &S::forceUploadRequested, this,
            [record](const QList<QByteArray>& ids) {
                record(QStringLiteral("ids ") + QString::fromUtf8(QByteArrayList(ids).join(',')));
            },
            Qt::DirectConnection);
    connect(service, &S::promptPositionChanged, this,
            [record](int count, int current) { record(QStringLiteral("position %1/%2").arg(count).arg(current)); },
            Qt::DirectConnection);

    // Plays the vendor: the callbacks are called straight from a second thread, with the engine as
    // their last argument. Overwriting the first letters after forceUpload() has returned exposes
    // a kept pointer, which would give "Xirst,Xecond".
    std::thread vendor([d] {
        char first[] = "first";
        char second[] = "second";
        char* ids[] = {first, second};
        NluEngine::Callbacks::soundLevel(7, &d->engine);
        NluEngine::Callbacks::forceUpload(ids, 2, &d->engine);
        first[0] = 'X';
        second[0] = 'X';
        NluEngine::Callbacks::promptPlaying(3, 1, &d->engine);
    });
    vendor.join();
    // The callbacks have returned, yet nothing may have arrived, because this thread has not run
    // its event loop since.
    QVERIFY(events.isEmpty());

    QTRY_COMPARE(events.size(), 3);
    QCOMPARE(events, (QStringList{"level 7", "ids first,second", "position 3/1"}));
    for (QThread* thread : threads)
        QCOMPARE(thread, QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestNluServiceManager)
#include "tst_nluservicemanager.moc"
