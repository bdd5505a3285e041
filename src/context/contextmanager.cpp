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
#include "contextdatabase/contextdatabase.h"
#include "context/private/logging_p.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtDebug>

#include <algorithm>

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

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerContextManagerMetaTypes)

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
            AbstractStrategy* strategy = strategies.key(id, nullptr);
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
    // Posted by the signals' meta methods, found once: finding them by name normalises the
    // signature on every run.
    static const QMetaMethod abortedSignal = QMetaMethod::fromSignal(&ContextManager::aborted);
    static const QMetaMethod finishedSignal = QMetaMethod::fromSignal(&ContextManager::finished);
    if (cancelled.load()) {
        result = RecognizerResult();
        abortedSignal.invoke(q, Qt::QueuedConnection);
    } else {
        finishedSignal.invoke(q, Qt::QueuedConnection, Q_ARG(RecognizerResult::ResultType, type),
                              Q_ARG(RecognizerResult, result));
    }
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
    if (harvested)
        return;
    harvested = true;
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
    // Before any connection of the host: a host's slot of finished() reads the new result().
    connect(this, &ContextManager::finished, this,
            [this](RecognizerResult::ResultType const& type, RecognizerResult const& rewritten) {
                d->lastResult = resultToVariantMap(type, rewritten);
                emit resultChanged();
            });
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
    });
}

ContextManager::~ContextManager()
{
    ApplicationExit::remove(this);
    abort();
    liveManagers.fetch_sub(1);
}

bool ContextManager::add(AbstractStrategy* strategy)
{
    if (!strategy)
        return false;
    const int id = strategy->id();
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
    if (!harvester)
        return false;
    const int id = harvester->id();
    if (d->harvesters.contains(harvester) || d->harvesters.key(id, nullptr)) {
        qCWarning(lcKovContext) << Q_FUNC_INFO << "Harvester already added.";
        return false;
    }
    harvester->setContextManager(this);
    AbstractHarvesterPrivate::get(harvester)->reportHarvested = [this] { d->setHarvested(); };
    d->harvesters.insert(harvester, id);
    return true;
}

bool ContextManager::remove(AbstractStrategy* strategy)
{
    if (!strategy || d->strategies.isEmpty())
        return false;
    if (d->strategies.remove(strategy) != 1)
        return false;
    strategy->setContextManager(nullptr);
    return true;
}

bool ContextManager::remove(AbstractHarvester* harvester)
{
    if (!harvester || d->harvesters.isEmpty())
        return false;
    if (d->harvesters.remove(harvester) != 1)
        return false;
    harvester->setContextManager(nullptr);
    AbstractHarvesterPrivate::get(harvester)->reportHarvested = nullptr;
    return true;
}

AbstractStrategy* ContextManager::strategy(ContextManager::StrategyType type) const
{
    return d->strategies.key(type, nullptr);
}

AbstractHarvester* ContextManager::harvester(ContextManager::HarvesterType type) const
{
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
    return d->future.isRunning();
}

bool ContextManager::isHarvested() const
{
    return d->harvested;
}

QVariantMap ContextManager::result() const
{
    return d->lastResult;
}

void ContextManager::analyze(RecognizerResult::ResultType const& type, RecognizerResult const& result)
{
    abort();
    if (type == RecognizerResult::Recognized) {
        QMutexLocker locker(&d->mutex);
        d->cancelled.store(false);
        d->future = QtConcurrent::run(QThreadPool::globalInstance(),
                                      [d = d.get(), type, result] { d->process(type, result); });
    } else {
        emit finished(type, result);
    }
}

void ContextManager::abort()
{
    if (!d->future.isRunning())
        return;
    d->cancelled.store(true);
    d->future.cancel();
    d->abort();
    d->future.waitForFinished();
}
