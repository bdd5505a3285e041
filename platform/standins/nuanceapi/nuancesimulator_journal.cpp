#include "nuanceapi/private/nuancesimulator_p.h"

#include <cstdio>
#include <cstring>

// The journal: every call of the C interface with deep copies of its arguments (the latest
// Simulator::JournalLimit calls); and what the simulator tells the state listeners and stderr.

namespace NuanceSim {

// ---- simulator: journal ------------------------------------------------------------------------

CallRecord SimulatorPrivate::beginRecord(const char* function, Handle handle)
{
    CallRecord record;
    record.function = function;
    record.thread = std::this_thread::get_id();
    record.handle = handle;
    return record;
}

void SimulatorPrivate::finishRecord(CallRecord&& record)
{
    record.sequence = nextSequence++;
    for (const std::string& violation : record.violations)
        violations.push_back(record.function + ": " + violation);
    keepLatest(journal, std::move(record));
    changed.notify_all();
    wake.notify_all();
}

// ---- simulator: what it tells its observers -----------------------------------------------------

void SimulatorPrivate::notify(StateChange change) const
{
    for (const auto& listener : stateListeners)
        listener.second(change);
}

void SimulatorPrivate::engineWarning(const char* function, const std::string& message)
{
    lastEngineError = message;
    std::fprintf(stderr, "kov.platform: %s: %s\n", function, message.c_str());
    notify(StateChange::LastEngineError);
}

} // namespace NuanceSim
