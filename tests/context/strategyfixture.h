#pragma once

#include "context/contextmanager.h"
#include "context/harvesters/abstractharvester.h"
#include "context/strategies/abstractstrategy.h"

#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>

// What the test strategies did, in order, from whichever thread they ran in.
class RunJournal
{
public:
    void append(const QString& entry);
    QStringList entries() const;
    QSet<Qt::HANDLE> threads() const;
    // Waits until the entry has been appended; false after 30 s.
    bool waitFor(const QString& entry) const;
    void clear();

private:
    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    QStringList m_entries;
    QSet<Qt::HANDLE> m_threads;
};

// A strategy of a given id that appends its tag whenever it runs. It can wait in its first runs
// until the run is aborted (appending "<tag>:waiting", then "<tag>:aborted", or "<tag>:timed-out"
// when nothing woke it within a minute), and appends "<tag>:deleted" when it is destroyed.
class RecordingStrategy : public AbstractStrategy
{
public:
    enum Level { ResultLevel, IntentLevel };

    RecordingStrategy(ContextManager::StrategyType type, RunJournal* journal, const QString& tag = QString(),
                      Level level = ResultLevel, bool resultTypeNeeded = false);
    ~RecordingStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerResult& result, RecognizerResult::ResultType type) override;
    bool run(RecognizerIntent& intent) override;
    bool run(RecognizerIntent& intent, RecognizerResult::ResultType type) override;
    ContextManager::StrategyType id() const override { return m_type; }
    void abort() override;

    // The next `count` runs (result-level) or intents (intent-level) wait until aborted.
    void setWaitingRuns(int count) { m_waitingRuns = count; }
    int abortCalls() const { return m_abortCalls.load(); }
    QString tag() const { return m_tag; }

private:
    void waitUntilAborted();

    const ContextManager::StrategyType m_type;
    RunJournal* const m_journal;
    const QString m_tag;
    const Level m_level;
    std::atomic<int> m_waitingRuns{0};
    std::atomic<int> m_abortCalls{0};
    QMutex m_mutex;
    QWaitCondition m_wake;
};

class RecordingHarvester : public AbstractHarvester
{
public:
    RecordingHarvester(ContextManager::HarvesterType type, RunJournal* journal)
        : AbstractHarvester(nullptr), m_type(type), m_journal(journal) {}
    ~RecordingHarvester() override;
    ContextManager::HarvesterType id() const override { return m_type; }

private:
    const ContextManager::HarvesterType m_type;
    RunJournal* const m_journal;
};

// Replaces whatever the manager holds under every strategy id with a recorder whose tag is the
// id; returns the recorders by id.
QHash<int, RecordingStrategy*> installRecorders(ContextManager& manager, RunJournal* journal);

RecognizerIntent makeIntent(int id, const QString& orthography = QString());

// Takes the manager's strategy of that id out and deletes it, so that a test of another strategy
// sees only that one's changes (the offboard status strategy, for one, marks every hint).
void dropStrategy(ContextManager& manager, ContextManager::StrategyType type);
