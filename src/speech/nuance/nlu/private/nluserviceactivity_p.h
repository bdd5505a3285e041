#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

#include <QMutex>
#include <QObject>
#include <QTimer>

// The speech service's state and activity flags: the one place where they change, which activity
// they let start, the announcement of each change and the freeze watchdog. Every other job of the
// service reads and changes them only through this class, which announces each change through
// its own signals (the service's signals of the same names). Runs in the service's thread; the
// flags and the state are guarded by its mutex.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceActivity : public QObject
{
    Q_OBJECT

public:
    NluServiceActivity();

    void setState(const NluServiceManager::State& newState, bool notify);
    void setActivityFlag(const NluServiceManager::ActivityFlag& flag, bool keepAvailable, bool set, bool notify);
    bool isRunnable(NluServiceManager::ActivityFlag flag) const;

    NluServiceManager::State state() const { return m_state; }
    uint flags() const { return m_flags; }
    // Whether `flag` is among the running activities.
    bool isRunning(NluServiceManager::ActivityFlag flag) const { return (m_flags & uint(flag)) != 0; }
    bool isConnected() const;
    bool isInitialized() const;
    bool isPreparing() const;
    bool isBusy() const;
    bool isAvailable(NluServiceManager::ActivityFlag flag) const;

    // Tests only: puts the service into `state` with `flags` running, bypassing the rules and
    // announcing nothing.
    void overrideForTest(NluServiceManager::State state, uint flags)
    {
        m_state = state;
        m_flags = flags;
    }

    // Logs what is still running when the server has not answered for a watchdog period.
    void reportFreeze();

    // Remembers the state and flags before steps that change them silently, and announces
    // afterwards what changed without being announced.
    class KOVSPEECH_AUTOTEST_EXPORT Announcer
    {
    public:
        explicit Announcer(NluServiceActivity& activity);
        void announce(bool includeFlags = true);

    private:
        NluServiceActivity& activity;
        NluServiceManager::State state;
        uint flags;
        quint64 stateAnnouncements;
        quint64 flagAnnouncements;
    };

    // Runs while the server owes an answer (Initializing, Preparing, Busy); settable by tests.
    QTimer freezeTimer;

Q_SIGNALS:
    void stateChanged();
    void activityFlagsChanged();
    void activityFinished(NluServiceManager::ActivityFlag flag);

private:
    void announceState();
    void announceFlags();

    NluServiceManager::State m_state = NluServiceManager::Disconnected;
    uint m_flags = 0;
    QMutex m_mutex;
    // Counts of the announcements made, so that silent steps can tell what is still unannounced.
    quint64 m_stateAnnouncements = 0;
    quint64 m_flagAnnouncements = 0;
};
