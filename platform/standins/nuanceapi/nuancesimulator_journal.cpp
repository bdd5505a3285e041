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

bool SimulatorPrivate::checkArray(CallRecord& record, const char* name, const void* array, int count)
{
    if (count < 0) {
        record.violations.push_back(std::string("negative count for ") + name);
        return false;
    }
    if (count > 0 && !array) {
        record.violations.push_back(std::string("null array with a count for ") + name);
        return false;
    }
    return true;
}

void SimulatorPrivate::copyText(CallRecord& record, const char* name, const char* text)
{
    record.texts[name] = text ? std::string(text) : std::string();
    if (!text)
        record.nullTexts.insert(name);
}

void SimulatorPrivate::copyStrings(CallRecord& record, const char* name, const char* countName,
                                   char* const* strings, int count)
{
    record.numbers[countName] = count;
    std::vector<std::string>& list = record.stringArrays[name];
    if (!checkArray(record, name, strings, count))
        return;
    for (int i = 0; i < count; ++i) {
        if (!strings[i]) {
            record.violations.push_back(std::string("null string in ") + name);
            list.emplace_back();
        } else {
            list.emplace_back(strings[i]);
        }
    }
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
