// The speech service's state and activity flags.

#include "speech/nuance/nlu/private/nluserviceactivity_p.h"

#include "speech/nuance/nlu/private/nluservicemanager_p.h"
#include "speech/private/logging_p.h"

namespace {

bool isInitializedState(uint state)
{
    return (state & NluServiceManager::Initialized) == NluServiceManager::Initialized;
}

bool hasFlag(uint flags, NluServiceManager::ActivityFlag flag)
{
    return (flags & uint(flag)) != 0;
}

} // namespace

NluServiceActivity::NluServiceActivity(NluServiceManagerPrivate* d)
    : d(d)
{
}

void NluServiceActivity::setState(const NluServiceManager::State& newState, bool notify)
{
    bool stateChanged = false;
    bool flagsChanged = false;
    {
        QMutexLocker locker(&d->mutex);
        const uint previousFlags = d->activityFlags;
        if (newState != d->state) {
            d->state = newState;
            stateChanged = true;
            if ((newState == NluServiceManager::Available || newState == NluServiceManager::Preparing)
                && d->activityFlags != 0)
                d->activityFlags = 0;
            qCDebug(lcKovSpeech) << Q_FUNC_INFO << newState;
        }
        flagsChanged = d->activityFlags != previousFlags;
    }

    if (notify) {
        if (stateChanged) {
            ++d->stateAnnouncements;
            emit d->q->stateChanged();
        }
        if (flagsChanged) {
            ++d->flagAnnouncements;
            emit d->q->activityFlagsChanged();
        }
    }

    if (d->state == NluServiceManager::Initializing || d->state == NluServiceManager::Preparing
        || d->state == NluServiceManager::Busy)
        d->freezeTimer.start();
    else
        d->freezeTimer.stop();
}

void NluServiceActivity::setActivityFlag(const NluServiceManager::ActivityFlag& flag, bool keepAvailable,
                                         bool set, bool notify)
{
    bool changed = false;
    NluServiceManager::State previousState;
    {
        QMutexLocker locker(&d->mutex);
        previousState = d->state;
        // Only an initialised service derives its state from the flags: a result that arrives
        // after a disconnection or during a new initialisation must not make it look ready.
        const bool initialized = isInitializedState(d->state);
        if (initialized)
            d->freezeTimer.stop();

        const bool isSet = flag == NluServiceManager::Idle ? d->activityFlags == 0
                                                           : (d->activityFlags & uint(flag)) == uint(flag);
        if (isSet != set) {
            if (set)
                d->activityFlags |= uint(flag);
            else
                d->activityFlags ^= uint(flag);
            qCDebug(lcKovSpeech) << Q_FUNC_INFO << flag << "->" << set;
            changed = true;
        }

        if (initialized) {
            if (d->activityFlags != 0) {
                d->state = NluServiceManager::Busy;
                d->freezeTimer.start();
            } else {
                d->state = keepAvailable ? NluServiceManager::Available : NluServiceManager::Preparing;
            }
        }
    }

    if (changed && !set)
        emit d->q->activityFinished(flag);

    if (notify) {
        if (changed) {
            ++d->flagAnnouncements;
            emit d->q->activityFlagsChanged();
        }
        if (d->state != previousState) {
            ++d->stateAnnouncements;
            emit d->q->stateChanged();
        }
    }
}

bool NluServiceActivity::isRunnable(NluServiceManager::ActivityFlag flag) const
{
    if (!isInitialized())
        return false;
    if (d->activityFlags != 0 && flag != NluServiceManager::Idle && (d->activityFlags & uint(flag)) == uint(flag))
        return false;
    if (hasFlag(d->activityFlags, NluServiceManager::PrompterLanguageChanging)
        || hasFlag(d->activityFlags, NluServiceManager::RecognizerLanguageChanging))
        return false;
    if (d->state == NluServiceManager::Preparing)
        return flag == NluServiceManager::StaticVocabulariesChanging;

    const uint blocking = NluServiceManager::Recognizing | NluServiceManager::Prompting
        | NluServiceManager::StaticVocabulariesChanging | NluServiceManager::Dictating
        | NluServiceManager::Recording;
    const bool blocked = (d->activityFlags & blocking) != 0;

    switch (flag) {
    case NluServiceManager::Prompting:
        return hasFlag(d->activityFlags, NluServiceManager::StaticVocabulariesChanging) || !blocked;
    case NluServiceManager::Recognizing:
    case NluServiceManager::PhonetizingAddressBook:
    case NluServiceManager::PhonetizingMediaLibrary:
    case NluServiceManager::PrompterLanguageChanging:
    case NluServiceManager::RecognizerLanguageChanging:
    case NluServiceManager::NavigationContextChanging:
    case NluServiceManager::Dictating:
    case NluServiceManager::Recording:
        return !blocked;
    default:
        return false;
    }
}

bool NluServiceActivity::isConnected() const
{
    return (d->state & NluServiceManager::Connected) != 0;
}

bool NluServiceActivity::isInitialized() const
{
    return isInitializedState(d->state);
}

bool NluServiceActivity::isPreparing() const
{
    return (d->state & NluServiceManager::Preparing) == NluServiceManager::Preparing;
}

bool NluServiceActivity::isBusy() const
{
    return (d->state & NluServiceManager::Busy) == NluServiceManager::Busy;
}

bool NluServiceActivity::isAvailable(NluServiceManager::ActivityFlag flag) const
{
    if ((d->state & NluServiceManager::Available) == NluServiceManager::Available)
        return true;
    if (flag == NluServiceManager::Idle)
        return false;
    return isRunnable(flag);
}

NluServiceActivity::Announcer::Announcer(NluServiceManagerPrivate* d)
    : d(d)
    , state(d->state)
    , flags(d->activityFlags)
    , stateAnnouncements(d->stateAnnouncements)
    , flagAnnouncements(d->flagAnnouncements)
{
}

void NluServiceActivity::Announcer::announce(bool includeFlags)
{
    if (includeFlags && d->flagAnnouncements == flagAnnouncements && d->activityFlags != flags) {
        ++d->flagAnnouncements;
        emit d->q->activityFlagsChanged();
    }
    if (d->stateAnnouncements == stateAnnouncements && d->state != state) {
        ++d->stateAnnouncements;
        emit d->q->stateChanged();
    }
}
