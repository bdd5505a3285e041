// The simulator's control interface: what tests set, inject and read back.
#include "vyq/vyq_p.h"

#include <algorithm>

namespace VyqSim {

// The object is created on first use and never deleted, so it is still there while static objects
// are destroyed at exit.
Simulator& Simulator::instance()
{
    static Simulator* simulator = new Simulator;
    return *simulator;
}

Simulator::Simulator()
{
    (void)SimulatorPrivate::get();
}

Simulator::~Simulator() = default;

namespace {
SimulatorPrivate& sp() { return SimulatorPrivate::get(); }
} // namespace

std::thread::id Simulator::threadId() const { return sp().serviceThreadId; }

// Returns the simulator to its defaults without detaching clients. It first lets queued work and
// deliveries finish, so that they do not leak into the fresh state; when that wait times out, the
// reset goes ahead all the same.
void Simulator::reset()
{
    // Must come before the lock is taken, because waitForIdle locks the same mutex and a
    // std::mutex cannot be locked twice by one thread.
    waitForIdle();
    std::unique_lock<std::mutex> lock(sp().mutex);
    sp().restoreDefaults();
    // The entries themselves stay, since the clients are still attached; only their service-side
    // state and what they subscribed to start over.
    for (auto& entry : sp().mostClients) {
        entry.second = MostClientState();
        entry.first->subscriptions.clear();
        entry.first->notifications.clear();
    }
    if (!sp().serviceAvailable) {
        sp().serviceAvailable = true;
        sp().publish(&sp().most);
    }
}

void Simulator::setServiceAvailable(bool available)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    // Without this check a repeated call would publish or withdraw the service a second time.
    if (available == sp().serviceAvailable)
        return;
    sp().serviceAvailable = available;
    if (available) {
        sp().publish(&sp().most);
    } else {
        sp().withdraw(&sp().most, true);
        // The map is keyed by client pointers, so no state is kept past the withdrawal; a later
        // publish starts with an empty map.
        sp().mostClients.clear();
    }
}

bool Simulator::isServiceAvailable() const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    return sp().serviceAvailable;
}

std::vector<uint32_t> Simulator::attachedClients() const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    std::vector<uint32_t> handles;
    for (ClientCore* client : sp().most.clients)
        handles.push_back(client->handle);
    // Sorted by handle, so that the result does not depend on the order in which the service holds
    // its clients.
    std::sort(handles.begin(), handles.end());
    return handles;
}

// Waits until exactly `count` clients are attached, not at least that many. A number that is
// reached and left again before the predicate runs goes unnoticed. A condition that already holds
// returns true without waiting.
bool Simulator::waitForAttachedClients(std::size_t count, Milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    return sp().changed.wait_for(lock, timeout, [&] { return sp().most.clients.size() == count; });
}

void Simulator::setRegistration(uint32_t clientId, uint16_t deviceId)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    sp().registrationClientId = clientId;
    sp().registrationAddress = deviceId;
}

void Simulator::setRequestResult(uint32_t number, uint32_t kind)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    // One result is kept for each request number, and a later call replaces it.
    sp().requestResults[number] = kind;
}

void Simulator::setRequestsHeld(uint32_t number, bool held)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    if (held) {
        // The numbers form a set, so holding one twice still needs a single release.
        sp().heldRequests.insert(number);
        return;
    }
    sp().heldRequests.erase(number);
    // Carried out in arrival order, on the service thread, after what is queued there already.
    for (auto& answer : sp().heldAnswers)
        sp().queueService(std::move(answer));
    // The answers have been moved into the queue, and the emptied shells must not be queued again
    // by the next release.
    sp().heldAnswers.clear();
}

void Simulator::setConfirmRegistrations(bool confirm)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    sp().confirmRegistrations = confirm;
}

void Simulator::addRemoteFunctionBlock(uint16_t key, uint16_t deviceId)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    // Only queued here, so the block may not be known yet when the call returns; waitForIdle tells
    // when it is. The arguments are captured by value because the task runs after this call has
    // ended.
    sp().queueService([key, deviceId](std::unique_lock<std::mutex>&) {
        sp().remoteBlocks[key] = deviceId;
        sp().connectControllers({key});
    });
}

void Simulator::removeRemoteFunctionBlock(uint16_t key)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    sp().queueService([key](std::unique_lock<std::mutex>&) {
        // A key that was not known sends nothing, so a second removal causes no second disconnect.
        if (!sp().remoteBlocks.erase(key))
            return;
        for (ClientCore* client : sp().registeredClients()) {
            // Only clients that have a controller for this key are told.
            if (sp().mostClients[client].controllers.count(key))
                sp().sendInformation(client, InformationDisconnect, keyVectorBytes({key}));
        }
    });
}

void Simulator::setResponder(Responder responder)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    sp().responder = std::move(responder);
}

void Simulator::setAttribute(uint32_t attributeId, std::optional<std::vector<uint8_t>> value)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    sp().queueService([attributeId, value](std::unique_lock<std::mutex>&) {
        sp().attributes[attributeId] = value;
        // Loops over a copy of the set, so that a client leaving or joining while attributes are
        // sent cannot invalidate the iteration.
        for (ClientCore* client : std::set<ClientCore*>(sp().most.clients)) {
            if (client->notifications.count(attributeId))
                sp().sendAttribute(client, attributeId);
        }
    });
}

namespace {

// Runs a task on the service thread and returns its count once it ran.
int onServiceThread(std::function<int()> task)
{
    // Queues the task and sleeps on `changed`, which gives up the mutex so that the service thread
    // can get on. There is no timeout, and a call made on the service thread itself would wait for
    // a task that only this thread can run.
    std::unique_lock<std::mutex> lock(sp().mutex);
    // Shared between the waiting caller and the queued task. The optional tells a task that has
    // not run yet from one that ran and reached 0 clients.
    auto result = std::make_shared<std::optional<int>>();
    sp().queueService([task, result](std::unique_lock<std::mutex>&) { *result = task(); });
    sp().changed.wait(lock, [&] { return result->has_value(); });
    return **result;
}

// Counts the registered clients for which sending returned VYQ_OK, so 0 can mean that none is
// registered or that every send failed. The callers run it through onServiceThread.
int informAll(uint32_t id, const std::vector<uint8_t>& bytes)
{
    int reached = 0;
    for (ClientCore* client : sp().registeredClients()) {
        if (sp().sendInformation(client, id, bytes) == VYQ_OK)
            ++reached;
    }
    return reached;
}

} // namespace

int Simulator::injectMessage(const Message& message)
{
    // The message is copied into the task, and the number that routeMessage returns comes back to
    // the caller.
    return onServiceThread([message] { return sp().routeMessage(message, true); });
}

int Simulator::sendConnect(const std::vector<DeviceInfo>& devices)
{
    return onServiceThread([devices] { return informAll(InformationConnect, deviceInfoBytes(devices)); });
}

int Simulator::sendDisconnect(const std::vector<uint16_t>& keys)
{
    return onServiceThread([keys] { return informAll(InformationDisconnect, keyVectorBytes(keys)); });
}

int Simulator::sendActivate(const std::vector<uint16_t>& keys)
{
    return onServiceThread([keys] { return informAll(InformationActivate, keyVectorBytes(keys)); });
}

int Simulator::sendDeactivate(const std::vector<uint16_t>& keys)
{
    return onServiceThread([keys] { return informAll(InformationDeactivate, keyVectorBytes(keys)); });
}

// Unlike the send methods above, this one addresses every attached client, registered or not, and
// passes kind, id and bytes on as given, with no encoding step.
int Simulator::sendRaw(uint32_t kind, uint32_t id, int32_t requestId, const std::vector<uint8_t>& bytes)
{
    return onServiceThread([kind, id, requestId, bytes] {
        int reached = 0;
        for (ClientCore* client : std::set<ClientCore*>(sp().most.clients)) {
            if (sp().sendToClient(client, kind, id, requestId, bytes) == VYQ_OK)
                ++reached;
        }
        return reached;
    });
}

std::vector<RequestRecord> Simulator::requests() const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    return {sp().requestJournal.begin(), sp().requestJournal.end()};
}

std::vector<RequestRecord> Simulator::requests(uint32_t number) const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    std::vector<RequestRecord> list;
    for (const RequestRecord& record : sp().requestJournal) {
        if (record.number == number)
            list.push_back(record);
    }
    return list;
}

// `occurrence` counts matching records from 1. If the journal holds the numbers 5, 7, 5, asking
// for the second 5 gives the third record. A value of 0 or less matches nothing and runs into the
// timeout, which returns an empty optional.
std::optional<RequestRecord> Simulator::waitForRequest(uint32_t number, Milliseconds timeout, int occurrence) const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    std::optional<RequestRecord> found;
    sp().changed.wait_for(lock, timeout, [&] {
        // The count starts again at each wake-up because the whole journal is searched anew,
        // including records from before the call.
        int seen = 0;
        for (const RequestRecord& record : sp().requestJournal) {
            if (record.number == number && ++seen == occurrence) {
                found = record;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<MessageRecord> Simulator::messages() const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    return {sp().messageJournal.begin(), sp().messageJournal.end()};
}

uint64_t Simulator::messageCount() const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    return sp().messagesSent;
}

bool Simulator::waitForMessages(std::size_t count, Milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    // Looks at the running total and accepts more than `count`, so messages that arrive in a burst
    // do not make the wait miss its mark.
    return sp().changed.wait_for(lock, timeout, [&] { return sp().messagesSent >= count; });
}

std::vector<DeliveryRecord> Simulator::deliveries() const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    return {sp().deliveryJournal.begin(), sp().deliveryJournal.end()};
}

bool Simulator::waitForDelivery(uint32_t kind, uint32_t id, Milliseconds timeout, int occurrence) const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    // Counts matches as waitForRequest does, but both kind and id have to agree, and only success
    // is reported, not the record.
    return sp().changed.wait_for(lock, timeout, [&] {
        int seen = 0;
        for (const DeliveryRecord& record : sp().deliveryJournal) {
            if (record.kind == kind && record.id == id && ++seen == occurrence)
                return true;
        }
        return false;
    });
}

bool Simulator::waitForIdle(Milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    // The service thread would be waiting for its own task to end, so it gets false at once
    // instead of sitting out the timeout.
    if (std::this_thread::get_id() == sp().serviceThreadId)
        return false;
    return sp().changed.wait_for(lock, timeout, [] {
        // All three conditions are needed: a task taken off the queue may still be running, and a
        // finished task may have left deliveries that clients have yet to handle.
        return sp().serviceQueue.empty() && !sp().serviceBusy && sp().outstandingDeliveries == 0;
    });
}

void Simulator::setStopsIgnored(int count)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    sp().stopsIgnored = count;
}

void Simulator::setBufferAllocationsFailing(int count)
{
    // Set without the lock because the counter is atomic and VYQAllocBuffer changes it without the
    // mutex. A count of 3 fails the next three allocations, a negative one fails them all until it
    // is set again, and 0 ends the failures.
    failingBufferAllocations = count;
}

int Simulator::ignoredStops() const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    return sp().ignoredStopCount;
}

std::vector<std::string> Simulator::violations() const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    return sp().violationList;
}

} // namespace VyqSim
