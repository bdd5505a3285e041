/*
 * Implements the recording strategies and harvesters, which report what happens to them to a
 * shared journal. Strategies may run in a worker thread while the test reads, so the journal
 * guards its data with a mutex and wakes its waiters on each append. The recorders hold the
 * journal by plain pointer and write to it even from their destructors, so it must outlive them.
 * The free functions swap recorders into a manager or take single strategies out.
 */
#include "strategyfixture.h"

#include <QDeadlineTimer>
#include <QThread>

void RunJournal::append(const QString& entry)
{
    QMutexLocker locker(&m_mutex);
    m_entries.append(entry);
    m_threads.insert(QThread::currentThreadId());
    m_changed.wakeAll();
}

QStringList RunJournal::entries() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries;
}

QSet<Qt::HANDLE> RunJournal::threads() const
{
    QMutexLocker locker(&m_mutex);
    return m_threads;
}

bool RunJournal::waitFor(const QString& entry) const
{
    // One deadline covers the whole wait, so wake-ups for other entries do not extend the 30 s. An
    // entry appended before the call is found at once.
    QDeadlineTimer deadline(30000);
    QMutexLocker locker(&m_mutex);
    while (!m_entries.contains(entry)) {
        if (!m_changed.wait(&m_mutex, deadline))
            return false;
    }
    return true;
}

void RunJournal::clear()
{
    QMutexLocker locker(&m_mutex);
    m_entries.clear();
    m_threads.clear();
}

RecordingStrategy::RecordingStrategy(ContextManager::StrategyType type, RunJournal* journal, const QString& tag,
                                     Level level, bool resultTypeNeeded)
    : AbstractStrategy(nullptr, resultTypeNeeded)
    , m_type(type)
    , m_journal(journal)
    , m_tag(tag.isEmpty() ? QString::number(type) : tag)
    , m_level(level)
{
}

RecordingStrategy::~RecordingStrategy()
{
    m_journal->append(m_tag + QStringLiteral(":deleted"));
}

bool RecordingStrategy::run(RecognizerResult& result, RecognizerResult::ResultType type)
{
    // The base class walks the intents and calls the intent overloads below.
    if (m_level == IntentLevel)
        return AbstractStrategy::run(result, type);
    m_journal->append(m_tag);
    // fetch_sub() returns the count before the decrement: after setWaitingRuns(1) the first run
    // sees 1 and waits, the next sees 0 and goes on.
    if (m_waitingRuns.fetch_sub(1) > 0)
        waitUntilAborted();
    // Leaves a trace in the working copy, so the delivered result shows who ran.
    result.intents[4097].orthography += m_tag + QLatin1Char(';');
    return true;
}

bool RecordingStrategy::run(RecognizerIntent& intent)
{
    m_journal->append(m_tag + QLatin1Char('@') + QString::number(intent.id));
    if (m_waitingRuns.fetch_sub(1) > 0)
        waitUntilAborted();
    intent.orthography += m_tag;
    return true;
}

bool RecordingStrategy::run(RecognizerIntent& intent, RecognizerResult::ResultType type)
{
    m_journal->append(m_tag + QLatin1Char('@') + QString::number(intent.id) + QLatin1Char('/')
                      + QString::number(type));
    return true;
}

// Only counts and wakes; the waiting loop ends early only when isAborted() is true, so the
// cancellation has to be set before this call.
void RecordingStrategy::abort()
{
    QMutexLocker locker(&m_mutex);
    ++m_abortCalls;
    m_wake.wakeAll();
}

void RecordingStrategy::waitUntilAborted()
{
    QMutexLocker locker(&m_mutex);
    // Written with m_mutex held. A test that sees the entry and aborts is held up in abort() until
    // the wait releases the mutex, so the wake-up cannot get lost.
    m_journal->append(m_tag + QStringLiteral(":waiting"));
    QDeadlineTimer deadline(60000);
    while (!isAborted() && !deadline.hasExpired())
        waitUnlessAborted(m_wake, m_mutex, int(deadline.remainingTime()));
    m_journal->append(m_tag + (isAborted() ? QStringLiteral(":aborted") : QStringLiteral(":timed-out")));
}

RecordingHarvester::~RecordingHarvester()
{
    m_journal->append(QStringLiteral("harvester%1:deleted").arg(m_type));
}

QHash<int, RecordingStrategy*> installRecorders(ContextManager& manager, RunJournal* journal)
{
    QHash<int, RecordingStrategy*> recorders;
    for (int id = ContextManager::StrategyFavoriteContact; id <= ContextManager::StrategyThirdParty; ++id) {
        const auto type = ContextManager::StrategyType(id);
        if (AbstractStrategy* existing = manager.strategy(type)) {
            // The manager has to let go of the strategy before it is deleted.
            manager.remove(existing);
            delete existing;
        }
        auto* recorder = new RecordingStrategy(type, journal);
        manager.add(recorder);
        recorders.insert(id, recorder);
    }
    return recorders;
}

RecognizerIntent makeIntent(int id, const QString& orthography)
{
    RecognizerIntent intent;
    intent.id = id;
    intent.orthography = orthography;
    return intent;
}

void dropStrategy(ContextManager& manager, ContextManager::StrategyType type)
{
    AbstractStrategy* strategy = manager.strategy(type);
    // Deletes only what the manager really gave up; an id without a strategy is left alone.
    if (strategy && manager.remove(strategy))
        delete strategy;
}
