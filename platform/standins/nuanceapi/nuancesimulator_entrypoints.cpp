#include "nuanceapi/private/nuancesimulator_p.h"

// What the C entry points do with the simulator, on the caller's thread.

namespace NuanceSim {

// ---- simulator: the C entry points -------------------------------------------------------------

Handle SimulatorPrivate::create()
{
    std::lock_guard<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_create", nullptr);
    Handle handle = nullptr;
    if (!createFails) {
        handle = new nuance_natp_HMI_client_;
        handle->id = nextHandleId++;
        live.insert(handle);
    }
    record.handle = handle;
    record.result = handle ? 1 : 0;
    finishRecord(std::move(record));
    return handle;
}

void SimulatorPrivate::setUserData(Handle handle, void* userData)
{
    std::lock_guard<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_set_user_data", handle);
    record.numbers["userData"] = static_cast<long long>(reinterpret_cast<std::uintptr_t>(userData));
    if (!isLive(handle))
        record.violations.push_back("invalid handle");
    else
        handle->userData = userData;
    finishRecord(std::move(record));
}

void SimulatorPrivate::setHandler(Handle handle, Callback callback, nuance_natp_HMI_client_::AnyHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string function = callback == Callback::FatalError
        ? std::string("nuance_natp_HMI_set_fatal_error_handler")
        : "nuance_natp_HMI_set_signal_HMI_" + callbackName(callback) + "_handler";
    CallRecord record = beginRecord(function.c_str(), handle);
    record.numbers["handler"] = static_cast<long long>(reinterpret_cast<std::uintptr_t>(handler));
    if (!isLive(handle))
        record.violations.push_back("invalid handle");
    else
        handle->handlers[callbackIndex(callback)] = handler;
    finishRecord(std::move(record));
}

int SimulatorPrivate::connect(Handle handle, const char* address)
{
    std::lock_guard<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_connect", handle);
    copyText(record, "address", address);
    int result = 0;
    if (!isLive(handle)) {
        record.violations.push_back("invalid handle");
    } else {
        result = connectResult;
        if (result != 0) {
            handle->connected = true;
            handle->lost = false;
            handle->address = address ? address : "";
            current = handle;
            addActivity(handle, initStartReply, {Answer::initStart(initStartText)});
        }
    }
    record.result = result;
    finishRecord(std::move(record));
    return result;
}

int SimulatorPrivate::gdmStart(Handle handle, bool* option1, bool* option2, int startIndex)
{
    std::lock_guard<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_gdm_start", handle);
    // A C client's flag may hold any byte: read as one, not loaded as a bool.
    const auto flag = [](const bool* option) -> long long {
        if (!option)
            return -1;
        unsigned char byte = 0;
        std::memcpy(&byte, option, 1);
        return byte != 0 ? 1 : 0;
    };
    record.numbers["option1"] = flag(option1);
    record.numbers["option2"] = flag(option2);
    record.numbers["startIndex"] = startIndex;
    int result = 0;
    if (!isLive(handle))
        record.violations.push_back("invalid handle");
    else
        result = handle->connected && !handle->lost ? 1 : 0;
    record.result = result;
    finishRecord(std::move(record));
    return result;
}

const char* SimulatorPrivate::errorMessage(Handle handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_get_error_message", handle);
    const char* message = "";
    if (!isLive(handle))
        record.violations.push_back("invalid handle");
    else
        message = handle->errorMessage.c_str();
    record.texts["message"] = message;
    finishRecord(std::move(record));
    return message;
}

void SimulatorPrivate::destroy(Handle handle)
{
    std::unique_lock<std::mutex> lock(mutex);
    CallRecord record = beginRecord("nuance_natp_HMI_destroy", handle);
    const bool valid = isLive(handle);
    if (!valid) {
        record.violations.push_back("invalid handle");
    } else {
        live.erase(handle);
        dropActivities(handle);
        if (current == handle)
            current = nullptr;
    }
    finishRecord(std::move(record));
    if (!valid)
        return;
    // A handler of this handle may be running right now; its user data must stay usable until
    // it returns. From inside that handler there is nothing to wait for.
    if (!onServerThread())
        waitForHandlerEnd(lock, handle);
    delete handle;
}

void SimulatorPrivate::callFb(const FbRequest& request, const std::function<void(CallRecord&)>& fill)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string function = functionName(request.fb);
    CallRecord record = beginRecord(function.c_str(), request.handle);
    if (request.status) {
        record.hasStatus = true;
        // Whatever the caller left there (often nothing set: any int), not loaded as the enum.
        record.statusOnEntry = static_cast<int>(enumValue(*request.status));
    } else {
        record.violations.push_back("null status pointer");
    }
    fill(record);

    nuance_natp_FB_Status_enum_ status;
    if (!request.handle) {
        record.violations.push_back("null handle");
        status = nuance_natp_FB_STATUS_INVALID;
    } else if (!isLive(request.handle)) {
        record.violations.push_back("invalid handle");
        status = nuance_natp_FB_STATUS_INVALID;
    } else if (!record.violations.empty()) {
        status = nuance_natp_FB_STATUS_INVALID;
    } else if (!request.handle->connected || request.handle->lost) {
        status = nuance_natp_FB_STATUS_FAILED;
    } else {
        status = scripts[fbIndex(request.fb)].callStatus;
    }
    if (status == nuance_natp_FB_STATUS_OK)
        respond(request.fb, request.handle, record);
    if (request.status)
        *request.status = status;
    record.status = status;
    finishRecord(std::move(record));
}

} // namespace NuanceSim
