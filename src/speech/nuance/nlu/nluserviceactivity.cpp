// The speech service's state and activity flags.

#include "speech/nuance/nlu/private/nluserviceactivity_p.h"

#include "speech/private/logging_p.h"

namespace {

// Compares against the whole mask: a plain non-zero test would also accept a state that shares
// just some of the Initialized bits.
bool isInitializedState(uint state)
{
    return (state & NluServiceManager::Initialized) == NluServiceManager::Initialized;
}

bool hasFlag(uint flags, NluServiceManager::ActivityFlag flag)
{
    return (flags & uint(flag)) != 0;
}

// Qt's flag notation, "QFlags(0x1|0x4)".
QByteArray flagsText(uint flags)
{
    QByteArray text("QFlags(");
    bool first = true;
    // Ends when the shift pushes the bit out of the uint and leaves 0. For flags 0x5, bit 1 adds
    // "0x1" and bit 4 adds "|0x4".
    for (uint bit = 1; bit != 0; bit <<= 1) {
        if (!(flags & bit))
            continue;
        if (!first)
            text += '|';
        text += "0x" + QByteArray::number(bit, 16);
        first = false;
    }
    text += ')';
    return text;
}

} // namespace

NluServiceActivity::NluServiceActivity()
{
    freezeTimer.setInterval(90000);
    // Repeating, so a stuck service is reported again every 90 seconds until the timer is stopped.
    freezeTimer.setSingleShot(false);
    QObject::connect(&freezeTimer, &QTimer::timeout, this, [this] { reportFreeze(); });
}

void NluServiceActivity::reportFreeze()
{
    qCCritical(lcKovSpeech) << Q_FUNC_INFO << "NATP did not reply within" << freezeTimer.interval() / 1000 << "seconds";
    qCCritical(lcKovSpeech) << Q_FUNC_INFO << "Actions still in progress:" << flagsText(m_flags).constData();
}

void NluServiceActivity::announceState()
{
    // Counted before the signal, so that an Announcer open around this call knows the change is
    // already out and does not announce it twice.
    ++m_stateAnnouncements;
    emit stateChanged();
}

void NluServiceActivity::announceFlags()
{
    ++m_flagAnnouncements;
    emit activityFlagsChanged();
}

// Entering Available or Preparing drops all activity flags, without activityFinished for them.
// Signals are sent after the mutex is released, so a slot may call back into this class. With
// notify false the caller has to announce the change, usually through an Announcer.
void NluServiceActivity::setState(const NluServiceManager::State& newState, bool notify)
{
    bool stateChanged = false;
    bool flagsChanged = false;
    {
        QMutexLocker locker(&m_mutex);
        const uint previousFlags = m_flags;
        if (newState != m_state) {
            m_state = newState;
            stateChanged = true;
            if ((newState == NluServiceManager::Available || newState == NluServiceManager::Preparing)
                && m_flags != 0)
                m_flags = 0;
            qCDebug(lcKovSpeech) << Q_FUNC_INFO << newState;
        }
        flagsChanged = m_flags != previousFlags;
    }

    if (notify) {
        if (stateChanged) {
            announceState();
        }
        if (flagsChanged) {
            announceFlags();
        }
    }

    // Calling start() on a running timer begins a new 90-second period, so setting a waiting state
    // again also renews the watch.
    if (m_state == NluServiceManager::Initializing || m_state == NluServiceManager::Preparing
        || m_state == NluServiceManager::Busy)
        freezeTimer.start();
    else
        freezeTimer.stop();
}

void NluServiceActivity::setActivityFlag(const NluServiceManager::ActivityFlag& flag, bool keepAvailable,
                                         bool set, bool notify)
{
    bool changed = false;
    NluServiceManager::State previousState;
    {
        QMutexLocker locker(&m_mutex);
        previousState = m_state;
        // Only an initialised service derives its state from the flags: a result that arrives
        // after a disconnection or during a new initialisation must not make it look ready.
        const bool initialized = isInitializedState(m_state);
        // Restarted below if flags remain, which gives the remaining activities a fresh 90
        // seconds.
        if (initialized)
            freezeTimer.stop();

        const bool isSet = flag == NluServiceManager::Idle ? m_flags == 0
                                                           : (m_flags & uint(flag)) == uint(flag);
        if (isSet != set) {
            if (set)
                m_flags |= uint(flag);
            else
                m_flags ^= uint(flag);
            // The XOR above clears safely because this branch is reached for clearing only when
            // the flag's bits are set: 0x5 without 0x4 becomes 0x1, and the service stays Busy.
            qCDebug(lcKovSpeech) << Q_FUNC_INFO << flag << "->" << set;
            changed = true;
        }

        if (initialized) {
            if (m_flags != 0) {
                m_state = NluServiceManager::Busy;
                freezeTimer.start();
            } else {
                // keepAvailable matters only when the last flag goes; false sends the service to
                // Preparing, where vocabularies must be loaded first.
                m_state = keepAvailable ? NluServiceManager::Available : NluServiceManager::Preparing;
            }
        }
    }

    if (changed && !set)
        emit activityFinished(flag);

    if (notify) {
        if (changed) {
            announceFlags();
        }
        // Compared after the slots above have run: if one of them started a new activity and the
        // state is Busy again, nothing more is announced here.
        if (m_state != previousState) {
            announceState();
        }
    }
}

// The checks narrow step by step: an initialised service, the activity not already running, no
// language change under way, then the rules of the state and of the blocking activities.
// Phonetizing is not in the blocking mask, so it does not hold up other activities.
bool NluServiceActivity::isRunnable(NluServiceManager::ActivityFlag flag) const
{
    if (!isInitialized())
        return false;
    if (m_flags != 0 && flag != NluServiceManager::Idle && (m_flags & uint(flag)) == uint(flag))
        return false;
    if (hasFlag(m_flags, NluServiceManager::PrompterLanguageChanging)
        || hasFlag(m_flags, NluServiceManager::RecognizerLanguageChanging))
        return false;
    if (m_state == NluServiceManager::Preparing)
        return flag == NluServiceManager::StaticVocabulariesChanging;

    const uint blocking = NluServiceManager::Recognizing | NluServiceManager::Prompting
        | NluServiceManager::StaticVocabulariesChanging | NluServiceManager::Dictating
        | NluServiceManager::Recording;
    const bool blocked = (m_flags & blocking) != 0;

    switch (flag) {
    case NluServiceManager::Prompting:
        // Prompts may run while static vocabularies change; with just that flag set, Prompting
        // passes and Recognizing is refused.
        return hasFlag(m_flags, NluServiceManager::StaticVocabulariesChanging) || !blocked;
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
    return (m_state & NluServiceManager::Connected) != 0;
}

bool NluServiceActivity::isInitialized() const
{
    return isInitializedState(m_state);
}

bool NluServiceActivity::isPreparing() const
{
    return (m_state & NluServiceManager::Preparing) == NluServiceManager::Preparing;
}

bool NluServiceActivity::isBusy() const
{
    return (m_state & NluServiceManager::Busy) == NluServiceManager::Busy;
}

// In the Available state every activity is admitted without asking isRunnable(). In other states
// Idle asks whether the service is free, which it is not, while a real activity may still fit
// beside the running ones.
bool NluServiceActivity::isAvailable(NluServiceManager::ActivityFlag flag) const
{
    if ((m_state & NluServiceManager::Available) == NluServiceManager::Available)
        return true;
    if (flag == NluServiceManager::Idle)
        return false;
    return isRunnable(flag);
}

NluServiceActivity::Announcer::Announcer(NluServiceActivity& activity)
    : activity(activity)
    , state(activity.m_state)
    , flags(activity.m_flags)
    , stateAnnouncements(activity.m_stateAnnouncements)
    , flagAnnouncements(activity.m_flagAnnouncements)
{
}

// Sends a signal only if the value differs from the one at construction and nobody has announced
// it since. Silent changes that end where they began, such as Available to Busy and back, stay
// unseen.
void NluServiceActivity::Announcer::announce(bool includeFlags)
{
    if (includeFlags && activity.m_flagAnnouncements == flagAnnouncements && activity.m_flags != flags)
        activity.announceFlags();
    if (activity.m_stateAnnouncements == stateAnnouncements && activity.m_state != state)
        activity.announceState();
}
