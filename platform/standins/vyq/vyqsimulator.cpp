// The simulated MOST service: its thread, its side of the middleware and its answers.
#include "vyq/vyq_p.h"

#include <algorithm>

namespace VyqSim {

// The local static is initialised once even when several threads make the first call, since C++
// guarantees that for function-local statics. Later calls return the same object.
SimulatorPrivate& SimulatorPrivate::get()
{
    // Never destroyed: connections and clients of other static objects may outlive any order.
    static SimulatorPrivate* instance = new SimulatorPrivate;
    return *instance;
}

// The service thread starts last because serviceLoop() reads the queue, the flags and the scripted
// state at once; defaults and the published service have to be in place before it runs.
SimulatorPrivate::SimulatorPrivate()
{
    most.interfaceName = MostInterfaceName;
    most.instanceName = MostInstanceName;
    most.majorVersion = 4;
    most.componentId = nextHandle++;
    restoreDefaults();
    published.push_back(&most);
    serviceThread = std::thread([this] { serviceLoop(); });
    serviceThreadId = serviceThread.get_id();
}

SimulatorPrivate::~SimulatorPrivate()
{
    {
        // quit changes under the mutex so that the service thread cannot see it false, miss this
        // notification and then wait for good.
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        serviceWake.notify_all();
    }
    // Joined after the lock's scope has closed: the woken thread must retake the mutex to get out
    // of its wait. Tasks still queued at that point are not run.
    if (serviceThread.joinable())
        serviceThread.join();
}

// Resets scripts, journals and counters but leaves mostClients, the service queue and
// outstandingDeliveries alone, so registrations and messages under way survive this call. Clearing
// heldAnswers discards those requests without an answer.
void SimulatorPrivate::restoreDefaults()
{
    registrationClientId = 1;
    registrationAddress = 0x0100;
    requestResults.clear();
    heldRequests.clear();
    heldAnswers.clear();
    confirmRegistrations = true;
    remoteBlocks.clear();
    responder = nullptr;
    attributes.clear();
    // Each id gets an entry without a value; sendAttribute() reports that the same way as an id
    // that has no entry.
    for (uint32_t id = Attribute0; id <= Attribute4; ++id)
        attributes[id] = std::nullopt;
    requestJournal.clear();
    messageJournal.clear();
    deliveryJournal.clear();
    messagesSent = 0;
    violationList.clear();
    pendingSubscriptions.clear();
    stopsIgnored = 0;
    ignoredStopCount = 0;
    failingBufferAllocations = 0;
    // Starts at 1 because sendToClient() takes a sequence of 0 to mean "not numbered yet".
    nextSequence = 1;
}

// Runs tasks one at a time, in the order queued, with the mutex held. Each task receives the lock
// so that it can release it around a call to outside code, as carryOut() does for the responder;
// it must hold it again when it returns.
void SimulatorPrivate::serviceLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!quit) {
        if (serviceQueue.empty()) {
            // The wait has no condition of its own; going back to the loop head checks quit and
            // the queue again, which also covers spurious wake-ups.
            serviceWake.wait(lock);
            continue;
        }
        // Taken off the queue before it runs, as a task may let go of the lock and others may then
        // append.
        auto task = std::move(serviceQueue.front());
        serviceQueue.pop_front();
        // An empty queue alone does not mean idle, since the running task has already left it;
        // this flag covers that gap.
        serviceBusy = true;
        task(lock);
        serviceBusy = false;
        changed.notify_all();
    }
}

void SimulatorPrivate::queueService(std::function<void(std::unique_lock<std::mutex>&)> task)
{
    serviceQueue.push_back(std::move(task));
    serviceWake.notify_all();
}

// ---- the service's side of the middleware (lock held) -----------------------------------------

void MostServiceCore::clientConnected(ClientCore* client)
{
    SimulatorPrivate::get().mostClients[client] = MostClientState();
}

void MostServiceCore::clientDisconnected(ClientCore* client)
{
    SimulatorPrivate::get().mostClients.erase(client);
}

// Only queues the work, so the caller never runs the service's handling itself. The captured
// shared pointer keeps the client alive until the task has run, even if it disconnects first.
void MostServiceCore::request(ClientCore* client, uint32_t code, int32_t requestId, std::vector<uint8_t> bytes)
{
    SimulatorPrivate& sim = SimulatorPrivate::get();
    std::shared_ptr<ClientCore> keep = client->shared_from_this();
    auto data = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    sim.queueService([keep, code, requestId, data](std::unique_lock<std::mutex>& lock) {
        SimulatorPrivate::get().handleRequest(lock, keep.get(), code, requestId, *data);
    });
}

void MostServiceCore::subscribe(ClientCore* client, const std::vector<uint32_t>& ids, int32_t requestId)
{
    ServerCore::subscribe(client, ids, requestId);
    // The ids are parked under the request's id until handleRequest() moves them into that
    // request's journal record. Repeated calls with the same id add up.
    std::vector<uint32_t>& pending = SimulatorPrivate::get().pendingSubscriptions[requestId];
    pending.insert(pending.end(), ids.begin(), ids.end());
}

void MostServiceCore::notificationChanged(ClientCore* client, uint32_t attributeId, bool set)
{
    SimulatorPrivate& sim = SimulatorPrivate::get();
    std::shared_ptr<ClientCore> keep = client->shared_from_this();
    sim.queueService([this, keep, attributeId, set](std::unique_lock<std::mutex>&) {
        SimulatorPrivate& sim = SimulatorPrivate::get();
        // The client may have left between queueing and now; registering it here would leave a
        // notification for a client this service no longer has.
        if (keep->server != this)
            return;
        ServerCore::notificationChanged(keep.get(), attributeId, set);
        if (set)
            sim.sendAttribute(keep.get(), attributeId);
    });
}

// Returns what deliver() answers. The journal entry is written by the completion callback, not
// here, so a message under way shows up in outstandingDeliveries but not yet in the journal.
int SimulatorPrivate::sendToClient(ClientCore* client, uint32_t kind, uint32_t id, int32_t requestId,
                                   std::vector<uint8_t> bytes)
{
    auto record = std::make_shared<DeliveryRecord>();
    record->clientHandle = client->handle;
    record->kind = kind;
    record->id = id;
    record->requestId = requestId;
    // Copied here because the bytes are moved into deliver() below.
    record->bytes = bytes;
    // Numbered as the client's hook is called, so that what the client does in answer comes after
    // it in the journals; one dropped unread is numbered as it is dropped.
    const auto number = [this, record] {
        if (!record->sequence)
            record->sequence = nextSequence++;
    };
    const int result = deliver(&most, client, kind, id, requestId, std::move(bytes), [this, record, number] {
        number();
        keepLatest(deliveryJournal, *record);
        --outstandingDeliveries;
        changed.notify_all();
    }, number);
    // Counted only when accepted, to match the one decrement in the completion callback; counting
    // a refused message would keep the total above zero.
    if (result == VYQ_OK)
        ++outstandingDeliveries;
    return result;
}

int SimulatorPrivate::sendInformation(ClientCore* client, uint32_t id, std::vector<uint8_t> bytes)
{
    // An unsubscribed client gets nothing, and nothing is journaled; callers that count receivers
    // compare the result with VYQ_OK.
    if (!client->subscriptions.count(id))
        return VYQ_NOT_CONNECTED;
    return sendToClient(client, VYQ_KIND_INFORMATION, id, 0, std::move(bytes));
}

int SimulatorPrivate::sendAttribute(ClientCore* client, uint32_t attributeId)
{
    auto it = attributes.find(attributeId);
    if (it == attributes.end() || !it->second)
        return sendToClient(client, VYQ_KIND_ATTRIBUTE_INVALID, attributeId, 0, {});
    return sendToClient(client, VYQ_KIND_ATTRIBUTE_VALUE, attributeId, 0, *it->second);
}

std::vector<ClientCore*> SimulatorPrivate::registeredClients() const
{
    std::vector<ClientCore*> list;
    for (const auto& entry : mostClients) {
        if (entry.second.registered)
            list.push_back(entry.first);
    }
    // The map is keyed by pointer, whose order can differ between runs; sorting by handle makes
    // delivery order, and the choice of provider in connectControllers(), repeatable.
    std::sort(list.begin(), list.end(), [](ClientCore* a, ClientCore* b) { return a->handle < b->handle; });
    return list;
}

// Returns how many clients accepted the message. With clients at 0x0100 and 0x0101, a message to
// 0x0101 goes to the second alone. One to 0x0200 goes to both if it comes from the bus, but to
// none if a client sent it. Clients sharing an address all receive it.
int SimulatorPrivate::routeMessage(const Message& message, bool fromBus)
{
    int reached = 0;
    std::vector<ClientCore*> targets;
    for (ClientCore* client : registeredClients()) {
        if (mostClients[client].address == message.targetDeviceId)
            targets.push_back(client);
    }
    if (targets.empty() && fromBus)
        targets = registeredClients();
    for (ClientCore* client : targets) {
        if (sendInformation(client, InformationProcessMessage, encodeMessage(message)) == VYQ_OK)
            ++reached;
    }
    return reached;
}

// Looks at the controllers of all registered clients, not just the caller's, so a pair connects
// whichever side registers first. If one client controls 0x2201 (block 0x22, instance 1) and
// another at 0x0101 registers that device, the first is told {0x0101, 0x2201}. Each client gets at
// most one information, holding all its matches.
void SimulatorPrivate::connectControllers(const std::set<uint16_t>& keys)
{
    for (ClientCore* client : registeredClients()) {
        std::vector<DeviceInfo> entries;
        for (uint16_t key : mostClients[client].controllers) {
            if (!keys.count(key))
                continue;
            auto remote = remoteBlocks.find(key);
            // A remote block takes precedence over a local device with the same key; among local
            // providers the lowest handle wins.
            if (remote != remoteBlocks.end()) {
                entries.push_back({remote->second, key});
                continue;
            }
            for (ClientCore* provider : registeredClients()) {
                if (mostClients[provider].devices.count(key)) {
                    entries.push_back({mostClients[provider].address, key});
                    break;
                }
            }
        }
        if (!entries.empty())
            sendInformation(client, InformationConnect, deviceInfoBytes(entries));
    }
}

void SimulatorPrivate::handleRequest(std::unique_lock<std::mutex>& lock, ClientCore* client, uint32_t code,
                                     int32_t requestId, const std::vector<uint8_t>& bytes)
{
    RequestRecord record;
    record.sequence = nextSequence++;
    record.number = code;
    record.requestId = requestId;
    record.clientHandle = client->handle;
    record.bytes = bytes;
    auto pending = pendingSubscriptions.find(requestId);
    if (pending != pendingSubscriptions.end()) {
        record.subscribed = pending->second;
        pendingSubscriptions.erase(pending);
    }
    // An unknown number is not decoded at all and stays marked as undecoded.
    record.decoded = code <= RequestEnableNotificationProxy && decodeRequest(record);
    keepLatest(requestJournal, record);
    changed.notify_all();
    // Checked after journaling, so a test can wait for a held request to arrive and then release
    // it. The closure owns a copy of the record and keeps the client alive.
    if (heldRequests.count(code)) {
        std::shared_ptr<ClientCore> keep = client->shared_from_this();
        heldAnswers.push_back([keep, record](std::unique_lock<std::mutex>& held) {
            SimulatorPrivate::get().carryOut(held, keep.get(), record);
        });
        return;
    }
    carryOut(lock, client, record);
}

void SimulatorPrivate::carryOut(std::unique_lock<std::mutex>& lock, ClientCore* client, const RequestRecord& record)
{
    const uint32_t code = record.number;
    const int32_t requestId = record.requestId;
    // A scripted kind overrides this default, even for unknown numbers. Number 18 is normally
    // rejected; scripted as OK, it fails the decoding check below and ends as a violation with a
    // failed result.
    uint32_t kind = code <= RequestEnableNotificationProxy ? VYQ_KIND_RESULT_OK : VYQ_KIND_REJECTED;
    auto scripted = requestResults.find(code);
    if (scripted != requestResults.end())
        kind = scripted->second;
    if (kind == VYQ_KIND_RESULT_OK && !record.decoded) {
        violation("request " + std::to_string(code) + " carries malformed arguments");
        kind = VYQ_KIND_RESULT_FAILED;
    }
    // Must come before the lookup below, whose operator[] would create a new entry for a client
    // that has gone.
    if (client->server != &most)
        return; // the client went away meanwhile

    MostClientState& state = mostClients[client];
    const bool forThisClient = record.values.empty() || !state.registered || record.values[0] == state.clientId;
    if (kind == VYQ_KIND_RESULT_OK) {
        switch (code) {
        case RegisterMOSTClient:
        case RegisterMOSTSubnet:
        case RegisterMOSTClientExt: {
            // A scripted client id of 0 leaves the client unregistered, yet the response still
            // goes out with id 0 and the result is still OK. Registering again keeps the devices
            // and controllers already recorded.
            state.registered = registrationClientId != 0;
            state.clientId = registrationClientId;
            state.address = registrationAddress;
            VYQStream s;
            VYQOpen(&s);
            writeU32(s, registrationClientId);
            writeU16(s, registrationAddress);
            sendToClient(client, VYQ_KIND_INFORMATION, ResponseMOSTClient, requestId, streamBytes(s));
            VYQClose(&s);
            break;
        }
        case UnRegisterMOSTClient:
        case UnRegisterMOSTSubnet:
        case UnRegisterMOSTClientExt:
            state = MostClientState();
            break;
        case RequestRegisterDevices:
        case RequestRegisterDevCtrls:
        case RequestUnregisterDevices:
        case RequestUnregisterDevCtrls: {
            // Needs a registration and a matching client id: a client registered as 1 that writes
            // 2 gets a failed result, and its keys stay as they were.
            if (!state.registered || !forThisClient) {
                kind = VYQ_KIND_RESULT_FAILED;
                break;
            }
            const bool devices = code == RequestRegisterDevices || code == RequestUnregisterDevices;
            std::set<uint16_t>& keys = devices ? state.devices : state.controllers;
            std::vector<uint16_t> confirmed;
            const bool registering = code == RequestRegisterDevices || code == RequestRegisterDevCtrls;
            for (uint16_t key : record.keys) {
                // Registering confirms a key even if it was already there, while unregistering
                // confirms just those removed: with 0x2201 held, a request to drop 0x2201 and
                // 0x2202 confirms 0x2201.
                if (registering) {
                    keys.insert(key);
                    confirmed.push_back(key);
                } else if (keys.erase(key) > 0) {
                    confirmed.push_back(key);
                }
            }
            if (registering && devices) {
                // Switching confirmations off suppresses this information but not the connects
                // that follow it.
                if (confirmRegistrations && !confirmed.empty())
                    sendInformation(client, InformationActivate, keyVectorBytes(confirmed));
                connectControllers(std::set<uint16_t>(record.keys.begin(), record.keys.end()));
            } else if (registering) {
                connectControllers(std::set<uint16_t>(record.keys.begin(), record.keys.end()));
            } else if (confirmRegistrations && !confirmed.empty()) {
                sendInformation(client, devices ? InformationDeactivate : InformationDisconnect,
                                keyVectorBytes(confirmed));
            }
            break;
        }
        case RequestProcessMessage:
        case RequestProcessMessageVector: {
            // Answers are collected and sent after the loop, so all messages of a vector are
            // journaled and looped back before the first answer. Answers are neither journaled as
            // sent messages nor shown to the responder, so they cannot trigger further answers.
            std::vector<Message> answers;
            for (const Message& message : record.messages) {
                MessageRecord journaled;
                journaled.sequence = nextSequence++;
                journaled.clientId = record.values.empty() ? 0 : record.values[0];
                journaled.requestId = requestId;
                journaled.message = message;
                journaled.loopedBack = routeMessage(message, false) > 0;
                keepLatest(messageJournal, journaled);
                ++messagesSent;
                changed.notify_all();
                if (responder) {
                    // Copied because the scripted responder may be replaced while the lock is
                    // released. It is released so that the responder can call the simulator
                    // without deadlocking.
                    Simulator::Responder respond = responder;
                    lock.unlock();
                    std::vector<Message> more = respond(message);
                    lock.lock();
                    answers.insert(answers.end(), more.begin(), more.end());
                }
            }
            for (const Message& answer : answers)
                routeMessage(answer, true);
            break;
        }
        default:
            break;
        }
    }
    // Checked again since the client may have disconnected while the responder ran unlocked. The
    // result goes last, after the request's own responses and informations.
    if (client->server == &most)
        sendToClient(client, kind, code, requestId, {});
}

} // namespace VyqSim
