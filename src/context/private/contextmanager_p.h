#pragma once

#include "context/contextmanager.h"

#include "contextdatabase/contextdatabase.h"

#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QVariantMap>
#include <QVector>

#include <atomic>
#include <mutex>

class ContextManagerPrivate
{
public:
    explicit ContextManagerPrivate(ContextManager* manager);
    virtual ~ContextManagerPrivate();

    static ContextManagerPrivate* get(const ContextManager* manager) { return manager->d.get(); }

    // Creates, registers and orders the strategies and harvesters; the base has none.
    virtual void initialize();

    // The worker's run over `order`.
    void process(RecognizerResult::ResultType const& type, RecognizerResult const& input);
    // Cancels a run in progress and waits for its worker (the manager's thread, or its destructor).
    void cancelRun();
    // Passes a cancellation on to the strategy in progress (from the manager's thread).
    void abort();
    // Hands a result out in the manager's thread: result() first, then the signals.
    void finish(RecognizerResult::ResultType type, const RecognizerResult& rewritten);
    // Whether the call is made from a thread other than the manager's: then it is refused with a
    // warning naming `call`, and errorString() says so (set in the manager's thread).
    bool isOtherThread(const char* function, const char* call);
    // Whether the object is registered (any thread).
    template <class T>
    bool registered(T* object) const
    {
        const std::lock_guard<std::mutex> registry(registryMutex);
        return registeredLocked(object);
    }
    bool registeredLocked(AbstractStrategy* strategy) const { return strategies.contains(strategy); }
    bool registeredLocked(AbstractHarvester* harvester) const { return harvesters.contains(harvester); }
    // Sets errorString() and errorKind() and announces a change (the manager's thread). An empty
    // text is NoError whatever the kind given.
    void setError(ContextManager::ErrorKind kind, const QString& text);
    void clearError() { setError(ContextManager::NoError, QString()); }

    // Warns once, naming the file, when the database could not be opened at construction.
    void checkDatabase() const;
    // The call-history harvester has stored the call history (the manager's thread).
    void setHarvested();

    ContextManager* const q;
    // Set in the manager's thread, read from any.
    std::atomic<bool> harvested{false};
    // From analyze() until the run's worker has handed its result out or ended; any thread reads it.
    std::atomic<bool> processing{false};
    // The last result handed out, as finished() gave it; its map (the property `result`) is made
    // when first read, not for every run whether anyone reads it or not. Under resultMutex.
    RecognizerResult::ResultType lastType = RecognizerResult::Recognized;
    RecognizerResult lastRewritten;
    mutable QVariantMap lastResult;
    mutable bool lastResultMade = true;
    mutable QMutex resultMutex;
    // The property's value (any thread).
    QVariantMap resultMap() const;
    QString errorString;
    ContextManager::ErrorKind errorKind = ContextManager::NoError;
    RecognizerResult result;
    // The database opens its file as it is constructed: its folder is made first (declared
    // before the database for that).
    const bool databaseFolderMade;
    ContextDatabase database;
    // Written by the worker, read by abort() in the manager's thread.
    std::atomic<AbstractStrategy*> current{nullptr};
    // Guards the two tables: the manager's thread changes them, the worker and any thread read.
    mutable std::mutex registryMutex;
    QHash<AbstractHarvester*, int> harvesters;
    QHash<AbstractStrategy*, int> strategies;
    QVector<int> order;
    QFuture<void> future;
    QMutex mutex;
    std::atomic<int> language{Language_00_00};
    std::atomic<SpeechManager*> speechManager{nullptr};
    // Set by abort() before it reads `current`, and read by the worker after it has published
    // `current` (both sequentially consistent), so an abort either reaches a strategy that is
    // about to run or stops it from running.
    std::atomic<bool> cancelled{false};
};
