// A host process that brings one part of the libraries up, leaves work in flight and returns from
// main without stopping anything, so that the exit handlers, the static destructors and the
// singleton registry's teardown run against whatever is still alive.
//
//     kov-exithost <scenario>
//
// Objects a host would own are kept in a holder built before main and destroyed after every
// library table created during the run: the harshest order a host can give. Exit code 0 once the
// scenario was brought up, 1 when it could not be, 2 for an unknown scenario.
#include "ipc/most/abstractmostdevice.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/mostservicemanager.h"
#include "ipc/vyq/core/vyqservicemanager.h"
#include "ipc/vyq/most/mostserviceworker.h"
#include "ipc/vyq/most/vyqmostclient.h"

#include "speech/dialogspec.h"
#include "speech/nuance/nlu/ecofileparser.h"
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/prompter.h"
#include "speech/recognizer.h"

#include "context/contextmanager.h"
#include "context/strategies/abstractstrategy.h"
#include "context/strategies/entertainmentstrategy.h"
#include "context/strategies/navigationstrategy.h"
#include "context/strategies/weatherstrategy.h"

#include "contextdatabase/contact.h"
#include "contextdatabase/contextdatabase.h"

#include "coding/codingquery.h"

#include "core/language.h"
#include "core/radiostation.h"

#include "services/navigationproxy.h"
#include "services/servicefactory.h"
#include "services/systemsettings.h"

#include "nuanceapi/nuancesimulator.h"
#include "vyq/vyqsimulator.h"

#include "recognizerintents.h"
#include "tempplatformroot.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QTest>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <string.h>
#include <unistd.h>

namespace {

// What the host keeps beyond main, destroyed last of all, newest first.
struct Kept
{
    ~Kept()
    {
        while (!objects.empty())
            objects.pop_back();
    }
    std::vector<std::shared_ptr<void>> objects;
};
Kept g_kept;

template <class T>
T* keep(T* object)
{
    g_kept.objects.emplace_back(object, [](void* p) { delete static_cast<T*>(p); });
    return object;
}

const int WaitMs = 20000;

class ExitDevice : public AbstractMostDevice
{
    Q_OBJECT
public:
    ExitDevice() : AbstractMostDevice(0x31, 0x02) {}
};

bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, WaitMs);
}

// The facade with its Vyq back end, one device registered, left running.
bool mostService()
{
    VyqSim::Simulator::instance().setServiceAvailable(true);
    MostServiceManager* manager = MostServiceManager::instance();
    auto* device = new ExitDevice;
    manager->add(device);
    manager->start();
    return waitFor([&] { return manager->mostDeviceId() != 0 && device->isActive(); });
}

// A service worker kept by the host, its connection running and a request in flight.
bool mostWorker()
{
    VyqSim::Simulator::instance().setServiceAvailable(true);
    MostServiceWorker* worker = keep(new MostServiceWorker);
    worker->start();
    // The connection comes up in the worker's thread; a request is refused until it has.
    return waitFor([&] { return worker->registerClient() >= 0; });
}

// Holds the context manager's run in its worker until the run is cancelled.
class HoldingStrategy : public AbstractStrategy
{
public:
    HoldingStrategy() : AbstractStrategy(nullptr, false) {}
    using AbstractStrategy::run;
    bool run(RecognizerIntent&) override
    {
        QMutexLocker locker(&m_mutex);
        started = true;
        waitUnlessAborted(m_condition, m_mutex, 60000);
        return false;
    }
    ContextManager::StrategyType id() const override { return ContextManager::StrategyThirdParty; }
    void abort() override
    {
        QMutexLocker locker(&m_mutex);
        m_condition.wakeAll();
    }
    std::atomic<bool> started{false};

private:
    QMutex m_mutex;
    QWaitCondition m_condition;
};

// The context manager kept by the host, with every strategy and harvester it makes (and their
// database connections), in the middle of a run: the contact strategies have asked the
// database, the last strategy holds the run in the worker.
bool contextManager()
{
    ContextManager* manager = keep(new ContextManager);
    if (AbstractStrategy* thirdParty = manager->strategy(ContextManager::StrategyThirdParty)) {
        manager->remove(thirdParty);
        delete thirdParty;
    }
    auto* holding = new HoldingStrategy;
    manager->add(holding);
    RecognizerResult result;
    result.append(intentWith(4180, {{{8196, QStringLiteral("anna")}, {8194, QStringLiteral("3")}}}));
    manager->analyze(RecognizerResult::Recognized, result);
    return waitFor([&] { return holding->started.load(); });
}

// The navigation facade kept by the host with its proxy, a report of a stored address running
// in its background pool and waiting for the proxy, which never answers.
bool navigation()
{
    SystemSettings::setNavigationVariant(1);
    auto* proxy = keep(new NavigationProxy);
    proxy->setAnswer(NavigationProxy::StartSpeechInput, NavigationProxy::Ignore);
    proxy->registerService();
    auto* strategy = keep(new NavigationStrategy);
    QCoreApplication::sendPostedEvents();
    RecognizerIntent address = intentWith(4104, {{{8314, QStringLiteral("C1")}, {8329, QStringLiteral("true")}}});
    if (!strategy->run(address))
        return false;
    strategy->sendResultsToNavigation();
    return proxy->waitForCall("startSpeechInput");
}

// Coding queries running in pool threads while the host returns (no page is published).
bool coding()
{
    for (int i = 0; i < 2; ++i) {
        QThreadPool::globalInstance()->start([] {
            for (int n = 0; n < 2000; ++n) {
                uint32_t value = 0;
                get_coding(uint32_t(n % 16), &value);
            }
        });
    }
    uint32_t value = 0;
    get_coding(0, &value);
    return true;
}

// The context database, never destroyed (as a host's static that its threads use to the end),
// written and read by threads Qt did not start: short-lived ones coming and going, and long-lived
// ones writing batches, all still running as the host returns. Each thread that ends closes its
// own connection, also while the process exits.
bool contextDatabaseThreads()
{
    static ContextDatabase* const database = new ContextDatabase;
    static std::atomic<int> rounds{0};
    auto write = [](int n) {
        Contact contact;
        contact.setFirstName(QString::number(n));
        contact.setLastName(QStringLiteral("Exit"));
        contact.setSourceDevicesBluetoothAddresses(QStringLiteral("a1b2c3d4e5f6"));
        database->insert(contact, &Contact::staticMetaObject);
        database->count(QStringLiteral("Contacts"));
    };
    for (int i = 0; i < 2; ++i) {
        std::thread([write] {
            for (int n = 0;; ++n) {
                database->transaction();
                write(n);
                database->commit();
                std::thread(write, -n).join();
                ++rounds;
            }
        }).detach();
    }
    return waitFor([] { return rounds.load() >= 20; });
}

// Threads a host leaves running in the middle of batches while the process runs exit() with the
// application object still there, so nothing closes the database first: the static destructors
// take Qt's SQL module while the threads go on calling. Every call made once the exit has begun
// is refused; none may reach what has gone.
bool contextDatabaseExitInBatches()
{
    static ContextDatabase* const database = new ContextDatabase;
    static std::atomic<int> batches{0};
    for (int i = 0; i < 4; ++i) {
        std::thread([i] {
            for (int n = 0;; ++n) {
                database->transaction();
                for (int k = 0; k < 3; ++k) {
                    Contact contact;
                    contact.setFirstName(QString::number(n * 3 + k));
                    contact.setLastName(QStringLiteral("Batch%1").arg(i));
                    contact.setSourceDevicesBluetoothAddresses(QStringLiteral("a1b2c3d4e5f6"));
                    database->insert(contact, &Contact::staticMetaObject);
                }
                database->count(QStringLiteral("Contacts"));
                database->commit();
                ++batches;
            }
        }).detach();
    }
    if (!waitFor([] { return batches.load() >= 20; }))
        return false;
    std::exit(0);
}

// The main thread is asleep (in a wait) and has been for a while: read from the system's table of
// the process's threads. False when it cannot be read.
bool mainThreadWaits()
{
    const std::string stat = "/proc/self/task/" + std::to_string(getpid()) + "/stat";
    int asleep = 0;
    // A wait is long once it has lasted through many looks in a row.
    while (asleep < 50) {
        std::FILE* file = std::fopen(stat.c_str(), "r");
        if (!file)
            return false;
        char line[512] = {};
        const size_t size = std::fread(line, 1, sizeof line - 1, file);
        std::fclose(file);
        const char* end = static_cast<const char*>(memrchr(line, ')', size));
        if (!end || end + 2 >= line + size)
            return false;
        asleep = (end[2] == 'S' || end[2] == 'D') ? asleep + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A start-up that a host thread runs while the process exits, held inside the call (in the
// warning it logs on finding the file damaged) until the exiting thread waits. It must go on to
// its end with everything it uses still there: what Qt's SQL module made at the first start-up is
// destroyed only once the exit has waited for the calls admitted.
std::mutex g_heldMutex;
std::condition_variable g_held;
bool g_startUpHeld = false;
bool g_startUpReleased = false;

void holdStartUp(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (!message.contains(QLatin1String("Re-creating the database")))
        return;
    std::unique_lock<std::mutex> lock(g_heldMutex);
    g_startUpHeld = true;
    g_held.notify_all();
    g_held.wait(lock, [] { return g_startUpReleased; });
}

bool contextDatabaseStartUpAcrossExit()
{
    // Made on another thread: the exiting thread has no connection of its own to close first.
    // Removed and replaced by a damaged file: the next start-up moves it aside and creates the
    // database anew.
    static ContextDatabase* database = nullptr;
    std::thread([] {
        database = new ContextDatabase;
        database->remove();
    }).join();
    const QByteArray path = QFile::encodeName(database->path());
    std::FILE* file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    const std::string garbage(4096, 'x');
    std::fwrite(garbage.data(), 1, garbage.size(), file);
    std::fclose(file);
    qInstallMessageHandler(holdStartUp);
    std::thread([] { database->initialize(); }).detach();
    {
        std::unique_lock<std::mutex> lock(g_heldMutex);
        if (!g_held.wait_for(lock, std::chrono::milliseconds(WaitMs), [] { return g_startUpHeld; }))
            return false;
    }
    std::thread([] {
        mainThreadWaits();
        std::lock_guard<std::mutex> lock(g_heldMutex);
        g_startUpReleased = true;
        g_held.notify_all();
    }).detach();
    std::exit(0);
}

// A host's object that makes a context database and calls it as it is destroyed with the static
// destructors, once the exit has begun and Qt's SQL module may be gone: the start-up touches
// nothing, and the call is refused.
struct MakesDatabaseAsItGoes
{
    ~MakesDatabaseAsItGoes()
    {
        ContextDatabase database;
        database.count(QStringLiteral("Contacts"));
    }
};

bool contextDatabaseMadeAtExit()
{
    {
        // The first database orders the exit before what Qt's SQL module makes at first use.
        ContextDatabase database;
        database.count(QStringLiteral("Contacts"));
    }
    keep(new MakesDatabaseAsItGoes);
    return true;
}

// A host's database destroyed with the static destructors while a thread of the host, stopped in
// the middle of a batch, holds a connection; the process exits with the application object still
// there, so nothing closed the database first. Its destruction leaves the connections alone.
bool contextDatabaseDestroyedAtExit()
{
    ContextDatabase* const database = keep(new ContextDatabase);
    static std::atomic<bool> inBatch{false};
    std::thread([database] {
        database->transaction();
        Contact contact;
        contact.setFirstName(QStringLiteral("Held"));
        contact.setLastName(QStringLiteral("Exit"));
        contact.setSourceDevicesBluetoothAddresses(QStringLiteral("a1b2c3d4e5f6"));
        database->insert(contact, &Contact::staticMetaObject);
        inBatch = true;
        for (;;)
            pause();
    }).detach();
    if (!waitFor([] { return inBatch.load(); }))
        return false;
    std::exit(0);
}

// Threads of the host writing long media lists (formatted in parts on other threads) while the
// process exits. They write below the harness's platform root, which outlives the process: the
// host's own root is removed while they still run, and a write failing there would log, which
// Qt's logger does not survive during exit.
bool ecoWriters()
{
    const QByteArray outerRoot = qgetenv("KOV_EXITHOST_OUTER_ROOT");
    if (outerRoot.isEmpty())
        return false;
    qputenv("KOV_PLATFORM_ROOT", outerRoot);
    static const QList<EcoFileParser::Medium>* const media = [] {
        auto* list = new QList<EcoFileParser::Medium>;
        for (int i = 0; i < 60000; ++i) {
            EcoFileParser::Medium medium;
            medium.entryId = quint32(i);
            medium.title = "Title " + QByteArray::number(i);
            medium.type = EcoFileParser::Medium::Song;
            list->append(medium);
        }
        return list;
    }();
    static std::atomic<int> written{0};
    for (int n = 0; n < 2; ++n) {
        std::thread([n] {
            for (;;) {
                EcoFileParser::writeMediaEcoFile(n, *media);
                ++written;
            }
        }).detach();
    }
    return waitFor([] { return written.load() >= 4; });
}

// Threads of the host converting and looking up values through the libraries' process-wide
// tables (station genres, languages, the dialog catalogue, the speech engine's types, the MOST
// stream operators, the strategies' intents), still calling while the process exits.
bool tableReaders()
{
    static WeatherStrategy* const weather = new WeatherStrategy;
    static EntertainmentStrategy* const entertainment = new EntertainmentStrategy;
    static std::atomic<int> rounds{0};
    for (int i = 0; i < 2; ++i) {
        std::thread([] {
            RecognizerIntent other = intentWith(1, {});
            for (int n = 0;; ++n) {
                RadioStation station;
                WaveBand wave;
                wave.rdsStandard = n % 2;
                wave.programType = quint8(n % 32);
                station = wave;
                ExtendedSatelliteRadioChannel channel;
                channel.categoryNames = QStringList{QStringLiteral("Rock"), QStringLiteral("News/Politics")};
                station = channel;
                convertIsoToLanguageId(n % 2 ? "de_DE" : "en_US");
                languageGroup(Language_fr_FR);
                DialogSpec::intentByName("INTENT_Ent_PlayList");
                promptModeToNluType(TextPrompt);
                MostDataStream::isAllowedEmptyAtEnd(QMetaType::User + 1);
                weather->run(other);
                entertainment->run(other);
                ++rounds;
            }
        }).detach();
    }
    return waitFor([] { return rounds.load() >= 20; });
}

// The middleware's service thread, left running.
bool vyqServiceThread()
{
    VyqServiceManager* manager = VyqServiceManager::instance();
    manager->start();
    return manager->isRunning();
}

// The speech service connected (its vendor thread running) with a recognizer and a prompter
// kept by the host, and one of them busy: a recognition the server never ends, or a prompt it
// never finishes.
bool speechService(bool prompt)
{
    NuanceSim::Simulator& sim = NuanceSim::Simulator::instance();
    sim.setReply(NuanceSim::Fb::Recog, NuanceSim::Reply::Never);
    sim.setReply(NuanceSim::Fb::PromptPlay, NuanceSim::Reply::Never);
    NluServiceManager* service = NluServiceManager::instance();
    Recognizer* recognizer = keep(new Recognizer);
    Prompter* prompter = keep(new Prompter);
    recognizer->setLanguage(Language_en_US);
    bool skipped = false;
    service->setPrompterLanguage(Language_en_US, skipped);
    if (!service->connectToServer())
        return false;
    if (!waitFor([&] {
            return service->state() == NluServiceManager::Preparing || service->state() == NluServiceManager::Available;
        }))
        return false;
    if (service->state() != NluServiceManager::Available) {
        service->setStaticVocabularies(NluStaticVocabularies());
        service->updateStaticVocabularies();
    }
    if (!waitFor([&] {
            return service->state() == NluServiceManager::Available && recognizer->state() == Recognizer::Idle
                && prompter->state() == Prompter::Idle;
        }))
        return false;
    if (prompt) {
        prompter->play(PromptData(QStringLiteral("One. Two."), TextPrompt), PromptContext_Default);
        return waitFor([&] { return !sim.calls(NuanceSim::Fb::PromptPlay).empty(); });
    }
    recognizer->start();
    return waitFor([&] { return !sim.calls(NuanceSim::Fb::Recog).empty(); });
}

// The services stand-in with a service registered by an object the host keeps.
bool services()
{
    QObject* service = keep(new QObject);
    service->setObjectName(QStringLiteral("ExitService"));
    return ServiceFactory::registerService(QByteArrayLiteral("ExitService"), service);
}

const std::map<std::string, std::function<bool()>>& scenarios()
{
    static const std::map<std::string, std::function<bool()>> table = {
        {"most-service", mostService},   {"most-worker", mostWorker}, {"vyq-service-thread", vyqServiceThread},
        {"speech-recognition", [] { return speechService(false); }},
        {"speech-prompt", [] { return speechService(true); }}, {"services", services}, {"context-manager", contextManager},
        {"navigation", navigation},        {"coding", coding}, {"context-database-threads", contextDatabaseThreads},
        {"context-database-exit-in-batches", contextDatabaseExitInBatches},
        {"context-database-start-up-across-exit", contextDatabaseStartUpAcrossExit}, {"eco-writers", ecoWriters},
        {"context-database-made-at-exit", contextDatabaseMadeAtExit},
        {"context-database-destroyed-at-exit", contextDatabaseDestroyedAtExit},
        {"table-readers", tableReaders},
    };
    return table;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const auto scenario = scenarios().find(arguments.value(1).toStdString());
    if (scenario == scenarios().end()) {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    TempPlatformRoot* root = keep(new TempPlatformRoot);
    qputenv("KOV_SPEECH_CHECKSUM_FILE", root->path(QStringLiteral("/mnt/share/speech/checksum.json")).toUtf8());
    if (!scenario->second()) {
        std::fprintf(stderr, "scenario not brought up\n");
        return 1;
    }
    return 0;
}

#include "exithost.moc"
