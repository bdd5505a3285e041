#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

class NluServiceManagerPrivate;

// The speech service's state and activity flags: how they change, which activity they let
// start, and the announcement of each change. Works on the service's private object, in the
// service's thread; the flags are guarded by its mutex.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceActivity
{
public:
    explicit NluServiceActivity(NluServiceManagerPrivate* d);

    void setState(const NluServiceManager::State& newState, bool notify);
    void setActivityFlag(const NluServiceManager::ActivityFlag& flag, bool keepAvailable, bool set, bool notify);
    bool isRunnable(NluServiceManager::ActivityFlag flag) const;

    bool isConnected() const;
    bool isInitialized() const;
    bool isPreparing() const;
    bool isBusy() const;
    bool isAvailable(NluServiceManager::ActivityFlag flag) const;

    // Remembers the state and flags before steps that change them silently, and announces
    // afterwards what changed without being announced.
    class KOVSPEECH_AUTOTEST_EXPORT Announcer
    {
    public:
        explicit Announcer(NluServiceManagerPrivate* d);
        void announce(bool includeFlags = true);

    private:
        NluServiceManagerPrivate* d;
        NluServiceManager::State state;
        uint flags;
        quint64 stateAnnouncements;
        quint64 flagAnnouncements;
    };

private:
    NluServiceManagerPrivate* const d;
};
