#include "context/contextmanager.h"

#include "context/harvesters/abstractharvester.h"
#include "context/harvesters/private/abstractharvester_p.h"
#include "context/private/backends_p.h"
#include "context/private/contextmanager_p.h"
#include "context/private/contextrun_p.h"
#include "context/strategies/abstractstrategy.h"
#include "context/strategies/private/abstractstrategy_p.h"

#include "core/applicationexit.h"
#include "core/platformpath.h"
#include "core/private/sentence_p.h"
#include "contextdatabase/contextdatabase.h"
#include "context/private/logging_p.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtDebug>

#include <algorithm>
#include <mutex>
#include <cstring>

namespace {

// The worker posts both types by name.
void registerContextManagerMetaTypes()
{
    qRegisterMetaType<RecognizerResult>("RecognizerResult");
    qRegisterMetaType<RecognizerResult::ResultType>("RecognizerResult::ResultType");
}

// The owned objects in ascending type order: what their destructors do and log comes in the
// same order on every run, not in the order of their addresses' hashes.
template <class T>
QList<T*> inTypeOrder(const QHash<T*, int>& table)
{
    QList<T*> owned = table.keys();
    std::sort(owned.begin(), owned.end(), [&table](T* a, T* b) { return table.value(a) < table.value(b); });
    return owned;
}

// The result as QML reads it, each reading with its place in the context's ranking: the order of
// the readings is the strategies' verdict, which a screen must not undo by sorting on confidence.
QVariantMap rankedResultMap(RecognizerResult::ResultType type, const RecognizerResult& result)
{
    QVariantMap map = resultToVariantMap(type, result);
    QVariantList intents = map.value(QStringLiteral("intents")).toList();
    for (QVariant& intent : intents) {
        QVariantMap intentMap = intent.toMap();
        QVariantList readings = intentMap.value(QStringLiteral("readings")).toList();
        for (int i = 0; i < readings.size(); ++i) {
            QVariantMap reading = readings.at(i).toMap();
            reading.insert(QStringLiteral("rank"), i + 1);
            readings[i] = reading;
        }
        intentMap.insert(QStringLiteral("readings"), readings);
        intent = intentMap;
    }
    map.insert(QStringLiteral("intents"), intents);
    return map;
}

// The number a type argument holds, read as the integer it is stored as: loading an enumeration
// whose value is none of its own is undefined, and QML hands over any number.
int storedNumber(const RecognizerResult::ResultType& type)
{
    static_assert(sizeof(RecognizerResult::ResultType) == sizeof(int), "stored as an int");
    int number = 0;
    std::memcpy(&number, &type, sizeof number);
    return number;
}

bool isResultType(int type)
{
    return type == RecognizerResult::Recognized || type == RecognizerResult::TimedOut
        || type == RecognizerResult::NotRecognized;
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerContextManagerMetaTypes)

static_assert(int(ContextManager::Recognized) == int(RecognizerResult::Recognized)
                  && int(ContextManager::TimedOut) == int(RecognizerResult::TimedOut)
                  && int(ContextManager::NotRecognized) == int(RecognizerResult::NotRecognized),
              "QML's names of the result types are the recognizer's");

ContextManagerPrivate::ContextManagerPrivate(ContextManager* manager)
    : q(manager)
    , databaseFolderMade(Kov::makeFolderFor(ContextDatabase::defaultPath()))
{
}

ContextManagerPrivate::~ContextManagerPrivate()
{
    const QList<AbstractHarvester*> ownedHarvesters = inTypeOrder(harvesters);
    harvesters.clear();
    qDeleteAll(ownedHarvesters);
    const QList<AbstractStrategy*> ownedStrategies = inTypeOrder(strategies);
    strategies.clear();
    qDeleteAll(ownedStrategies);
}

void ContextManagerPrivate::initialize()
{
}

void ContextManagerPrivate::checkDatabase() const
{
    // An open database always has its file: a folder in its place, or a folder that cannot be
    // written, leaves the database closed and every look-up and write of it failing.
    const QString path = database.path();
    if (QFileInfo(path).isFile())
        return;
    qCWarning(lcKovContext) << Q_FUNC_INFO << "Cannot open the context database" << path
                            << "- contacts and call statistics are not used; results pass through without them";
}

void ContextManagerPrivate::process(RecognizerResult::ResultType const& type,
                                    RecognizerResult const& input)
{
    QMutexLocker locker(&mutex);
    result = input;
    const QVector<int> steps = order;
    {
        // Every strategy of the run reads one state of the database, and what one strategy looked
        // up there or in the address book serves the next.
        ContextRun run(&database, static_cast<Language>(language.load()), speechManager.load(), cancelled);
        for (int id : steps) {
            // A cancelled run stops here; nothing after it runs.
            if (cancelled.load())
                break;
            AbstractStrategy* strategy = nullptr;
            {
                const std::lock_guard<std::mutex> registry(registryMutex);
                strategy = strategies.key(id, nullptr);
            }
            if (!strategy)
                continue;
            current.store(strategy);
            if (cancelled.load()) {
                current.store(nullptr);
                break;
            }
            {
                const AbstractStrategyPrivate::RunLend lend(strategy, &run);
                strategy->run(result, type);
            }
            current.store(nullptr);
        }
    }
    // Posted by the signal's meta method, found once: finding it by name normalises the signature
    // on every run.
    static const QMetaMethod abortedSignal = QMetaMethod::fromSignal(&ContextManager::aborted);
    processing.store(false);
    if (cancelled.load()) {
        result = RecognizerResult();
        abortedSignal.invoke(q, Qt::QueuedConnection);
    } else {
        // Through the manager's thread, which sets result() before the signals announce it.
        QMetaObject::invokeMethod(
            q, [this, type, rewritten = result] { finish(type, rewritten); }, Qt::QueuedConnection);
    }
}

void ContextManagerPrivate::finish(RecognizerResult::ResultType type, const RecognizerResult& rewritten)
{
    {
        QMutexLocker locker(&resultMutex);
        lastType = type;
        lastRewritten = rewritten;
        lastResult.clear();
        lastResultMade = false;
    }
    // A handler may delete the manager: nothing of it is touched once it is gone.
    const QPointer<ContextManager> alive(q);
    ContextManager* const manager = q;
    // The property's change first: a binding on result is current in the handlers of the
    // signals that announce it.
    emit manager->resultChanged();
    if (!alive)
        return;
    emit manager->finished(type, rewritten);
    if (!alive)
        return;
    // The map of this result, also when a handler above has meanwhile handed out another; made
    // only for a receiver.
    static const QMetaMethod readySignal = QMetaMethod::fromSignal(&ContextManager::resultReady);
    if (manager->isSignalConnected(readySignal))
        emit manager->resultReady(int(type), rankedResultMap(type, rewritten));
}

QVariantMap ContextManagerPrivate::resultMap() const
{
    QMutexLocker locker(&resultMutex);
    if (!lastResultMade) {
        lastResult = rankedResultMap(lastType, lastRewritten);
        lastResultMade = true;
    }
    return lastResult;
}

void ContextManagerPrivate::setError(ContextManager::ErrorKind kind, const QString& text)
{
    if (text.isEmpty())
        kind = ContextManager::NoError;
    // A screen shows the text to a person: one sentence, whatever the log line around it.
    const QString shown = Kov::sentence(text);
    if (errorString == shown && errorKind == kind)
        return;
    errorString = shown;
    errorKind = kind;
    emit q->errorStringChanged();
}

bool ContextManagerPrivate::isOtherThread(const char* function, const char* call)
{
    if (QThread::currentThread() == q->thread())
        return false;
    const QString text = QStringLiteral("%1 was called from a thread other than the manager's and is refused: "
                                        "call it in the manager's thread or through a queued connection")
                             .arg(QLatin1String(call));
    qCWarning(lcKovContext).noquote() << function << text;
    // The error text belongs to the manager's thread as well.
    QMetaObject::invokeMethod(
        q, [this, text] { setError(ContextManager::WrongThread, text); }, Qt::QueuedConnection);
    return true;
}

void ContextManagerPrivate::cancelRun()
{
    if (!future.isRunning())
        return;
    cancelled.store(true);
    future.cancel();
    abort();
    future.waitForFinished();
    processing.store(false);
}

void ContextManagerPrivate::abort()
{
    if (AbstractStrategy* strategy = current.load())
        strategy->abort();
}

namespace {

// Context managers alive in the process; one is what a process should have.
std::atomic<int> liveManagers{0};

} // namespace

void ContextManagerPrivate::setHarvested()
{
    if (harvested.exchange(true))
        return;
    emit q->harvestedChanged();
}

ContextManager::ContextManager()
    : QObject(nullptr)
    , d(Kov::Backends::createContextManager(this))
{
    if (liveManagers.fetch_add(1) > 0)
        qCWarning(lcKovContext) << Q_FUNC_INFO
                                << "A second ContextManager in this process: each harvests the call "
                                   "history into the one context database again, and each runs every "
                                   "strategy. Create one ContextManager and share it.";
    d->initialize();
    d->checkDatabase();
    // A run left in the global pool would keep the application's destructor waiting for it,
    // and its strategies would outlive what they use. The handler runs in the application
    // object's thread, which need not be the manager's: it reads the run's future under the mutex
    // that analyze() stores it under. A run holds that mutex to its end, so it is told to stop
    // (its strategy aborted) before the mutex is waited for.
    ApplicationExit::add(this, [d = d.get()] {
        d->cancelled.store(true);
        d->abort();
        QFuture<void> run;
        {
            QMutexLocker locker(&d->mutex);
            // A run that analyze() stored meanwhile ends before its first strategy.
            d->cancelled.store(true);
            run = d->future;
        }
        if (!run.isRunning())
            return;
        run.cancel();
        d->abort();
        run.waitForFinished();
        d->processing.store(false);
    });
}

ContextManager::~ContextManager()
{
    ApplicationExit::remove(this);
    // Also when the manager is destroyed in another thread: no run may outlive it.
    d->cancelRun();
    liveManagers.fetch_sub(1);
}

bool ContextManager::add(AbstractStrategy* strategy)
{
    if (!strategy || d->isOtherThread(Q_FUNC_INFO, "add(AbstractStrategy*)"))
        return false;
    const int id = strategy->id();
    const std::lock_guard<std::mutex> registry(d->registryMutex);
    if (d->strategies.contains(strategy) || d->strategies.key(id, nullptr)) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Strategy already added.";
        return false;
    }
    strategy->setContextManager(this);
    d->strategies.insert(strategy, id);
    return true;
}

bool ContextManager::add(AbstractHarvester* harvester)
{
    if (!harvester || d->isOtherThread(Q_FUNC_INFO, "add(AbstractHarvester*)"))
        return false;
    const int id = harvester->id();
    const std::lock_guard<std::mutex> registry(d->registryMutex);
    if (d->harvesters.contains(harvester) || d->harvesters.key(id, nullptr)) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Harvester already added.";
        return false;
    }
    harvester->setContextManager(this);
    AbstractHarvesterPrivate* const lent = AbstractHarvesterPrivate::get(harvester);
    lent->reportHarvested = [this] { d->setHarvested(); };
    lent->database = &d->database;
    lent->language = &d->language;
    d->harvesters.insert(harvester, id);
    return true;
}

bool ContextManager::remove(AbstractStrategy* strategy)
{
    if (!strategy || d->isOtherThread(Q_FUNC_INFO, "remove(AbstractStrategy*)"))
        return false;
    if (!d->registered(strategy))
        return false;
    // The caller owns the strategy from now on and may delete it: a run that may still use it is
    // cancelled and waited for first.
    d->cancelRun();
    {
        const std::lock_guard<std::mutex> registry(d->registryMutex);
        if (d->strategies.remove(strategy) != 1)
            return false;
    }
    strategy->setContextManager(nullptr);
    return true;
}

bool ContextManager::remove(AbstractHarvester* harvester)
{
    if (!harvester || d->isOtherThread(Q_FUNC_INFO, "remove(AbstractHarvester*)"))
        return false;
    if (!d->registered(harvester))
        return false;
    // The caller owns the harvester from now on and may delete it: a run whose strategies may read
    // it is cancelled and waited for first, and no strategy keeps it.
    d->cancelRun();
    QList<AbstractStrategy*> strategies;
    {
        const std::lock_guard<std::mutex> registry(d->registryMutex);
        if (d->harvesters.remove(harvester) != 1)
            return false;
        strategies = d->strategies.keys();
    }
    const int id = harvester->id();
    for (AbstractStrategy* strategy : qAsConst(strategies))
        strategy->detachHarvester(id);
    harvester->setContextManager(nullptr);
    AbstractHarvesterPrivate* const lent = AbstractHarvesterPrivate::get(harvester);
    lent->reportHarvested = nullptr;
    lent->database = nullptr;
    lent->language = nullptr;
    return true;
}

AbstractStrategy* ContextManager::strategy(ContextManager::StrategyType type) const
{
    const std::lock_guard<std::mutex> registry(d->registryMutex);
    return d->strategies.key(type, nullptr);
}

AbstractHarvester* ContextManager::harvester(ContextManager::HarvesterType type) const
{
    const std::lock_guard<std::mutex> registry(d->registryMutex);
    return d->harvesters.key(type, nullptr);
}

ContextDatabase* ContextManager::database() const
{
    return &d->database;
}

void ContextManager::setLanguage(Language language)
{
    if (d->language.exchange(language) != language)
        emit languageChanged();
}

Language ContextManager::currentLanguage() const
{
    return static_cast<Language>(d->language.load());
}

QString ContextManager::languageCode() const
{
    const Language language = currentLanguage();
    return language == Language_00_00 ? QString() : QString::fromLatin1(convertLanguageIdToIso(language));
}

void ContextManager::setLanguageCode(const QString& code)
{
    if (d->isOtherThread(Q_FUNC_INFO, "setLanguageCode()"))
        return;
    const Language language = convertIsoToLanguageId(code.toLatin1());
    if (language == Language_None || language == Language_00_00) {
        const QString text = QStringLiteral("The code \"%1\" names no language (a code such as \"en_US\" does)").arg(code);
        qCWarning(lcKovContext).noquote() << Q_FUNC_INFO << text;
        d->setError(InvalidArgument, text);
        return;
    }
    // An accepted request clears the text of an earlier failure before anything announces it.
    const QPointer<ContextManager> alive(this);
    d->clearError();
    if (!alive)
        return;
    setLanguage(language);
}

void ContextManager::setSpeechManager(SpeechManager* speechManager)
{
    d->speechManager.store(speechManager);
}

SpeechManager* ContextManager::speechManager() const
{
    return d->speechManager.load();
}

bool ContextManager::isProcessing() const
{
    return d->processing.load();
}

bool ContextManager::isHarvested() const
{
    return d->harvested.load();
}

QVariantMap ContextManager::result() const
{
    return d->resultMap();
}

QString ContextManager::errorString() const
{
    return d->errorString;
}

ContextManager::ErrorKind ContextManager::errorKind() const
{
    return d->errorKind;
}

void ContextManager::analyze(RecognizerResult::ResultType const& type, RecognizerResult const& result)
{
    // The run, the result and the error text belong to the manager's thread: a call from another
    // thread would race with them, so it is refused, and the text is set in the manager's thread.
    if (d->isOtherThread(Q_FUNC_INFO, "analyze()"))
        return;
    // A number from QML reaches here unchecked; it is refused before a run in progress is touched.
    const int number = storedNumber(type);
    if (!isResultType(number)) {
        const QString text = QStringLiteral("The number %1 is no result type (1 recognized, 2 timed out, 3 not recognized)")
                                 .arg(number);
        qCWarning(lcKovContext).noquote() << Q_FUNC_INFO << text;
        d->setError(InvalidArgument, text);
        return;
    }
    abort();
    const QPointer<ContextManager> alive(this);
    d->clearError();
    if (!alive)
        return;
    if (type == RecognizerResult::Recognized) {
        QMutexLocker locker(&d->mutex);
        d->cancelled.store(false);
        d->processing.store(true);
        d->future = QtConcurrent::run(QThreadPool::globalInstance(),
                                      [d = d.get(), type, result] { d->process(type, result); });
    } else {
        d->finish(type, result);
    }
}

void ContextManager::abort()
{
    // The run's future belongs to the manager's thread (analyze() replaces it).
    if (d->isOtherThread(Q_FUNC_INFO, "abort()"))
        return;
    d->cancelRun();
}
