/*
 * Keeps the table of answers still to be delivered: addActivity and addFbActivity append entries,
 * findFbActivity and activityById look them up, and nextDeliverable picks the one to send next.
 * None of these functions locks, so the caller has to hold the mutex throughout. isIdle reads the
 * same entries to tell whether work is left. Ids grow in order of creation and settle ties between
 * equal due times.
 */
#include "nuanceapi/private/nuancesimulator_p.h"

// The simulated server's activities: the table of what it still has to answer, which the server,
// the real mode and the spoken prompts fill and the server's thread delivers from.

namespace NuanceSim {

SimulatorPrivate::Activity& SimulatorPrivate::addActivity(Handle handle, Reply reply, std::deque<Answer> steps)
{
    Activity activity;
    activity.id = nextActivityId++;
    activity.handle = handle;
    activity.reply = reply;
    activity.steps = std::move(steps);
    // With a delay of 200 ms a Delayed answer is due 200 ms from now; a later setReplyDelay does
    // not move it.
    activity.due = Clock::now() + (reply == Reply::Delayed ? delay : Milliseconds(0));
    activities.push_back(std::move(activity));
    wake.notify_all();
    return activities.back();
}

SimulatorPrivate::Activity& SimulatorPrivate::addFbActivity(Fb fb, Handle handle, std::deque<Answer> steps)
{
    Activity& activity = addActivity(handle, scripts[fbIndex(fb)].reply, std::move(steps));
    activity.hasFb = true;
    activity.fb = fb;
    return activity;
}

void SimulatorPrivate::dropActivities(Handle handle)
{
    activities.remove_if([handle](const Activity& activity) { return activity.handle == handle; });
    changed.notify_all();
}

SimulatorPrivate::Activity* SimulatorPrivate::findFbActivity(Handle handle, Fb fb)
{
    for (Activity& activity : activities) {
        if (activity.handle == handle && activity.hasFb && activity.fb == fb && !activity.steps.empty())
            return &activity;
    }
    return nullptr;
}

SimulatorPrivate::Activity* SimulatorPrivate::activityById(std::uint64_t id)
{
    for (Activity& activity : activities) {
        if (activity.id == id)
            return &activity;
    }
    return nullptr;
}

SimulatorPrivate::Activity* SimulatorPrivate::nextDeliverable()
{
    Activity* best = nullptr;
    for (Activity& activity : activities) {
        // While its engine runs, an activity keeps its last step back: with two steps left the
        // first may go, with one it waits. The activity returned may be due only in the future, so
        // the caller still has to look at due.
        if (activity.steps.empty() || activity.paused || activity.reply == Reply::Never || activity.gate == 0
            || (activity.engineRunning && activity.steps.size() < 2))
            continue;
        if (!best || activity.due < best->due || (activity.due == best->due && activity.id < best->id))
            best = &activity;
    }
    return best;
}

bool SimulatorPrivate::isIdle() const
{
    if (inHandler || busyPlayers > 0)
        return false;
    for (const Activity& activity : activities) {
        if (activity.engineRunning)
            return false;
        // Paused and Never answers do not count, as they would keep the simulator busy without
        // end.
        if (!activity.steps.empty() && !activity.paused && activity.reply != Reply::Never)
            return false;
    }
    return true;
}

} // namespace NuanceSim
