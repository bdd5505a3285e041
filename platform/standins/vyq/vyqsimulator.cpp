// The simulated MOST service and the simulator's control interface.
#include "vyq/vyq_p.h"

#include <algorithm>

namespace VyqSim {

namespace {

std::vector<uint8_t> keyVectorBytes(const std::vector<uint16_t>& keys)
{
    VYQStream s;
    VYQOpen(&s);
    writeU32(s, static_cast<uint32_t>(keys.size()));
    for (uint16_t key : keys)
        writeU16(s, key);
    std::vector<uint8_t> bytes = streamBytes(s);
    VYQClose(&s);
    return bytes;
}

std::vector<uint8_t> deviceInfoBytes(const std::vector<DeviceInfo>& devices)
{
    VYQStream s;
    VYQOpen(&s);
    writeU32(s, static_cast<uint32_t>(devices.size()));
    for (const DeviceInfo& device : devices) {
        writeU16(s, device.deviceId);
        writeU16(s, device.key);
    }
    std::vector<uint8_t> bytes = streamBytes(s);
    VYQClose(&s);
    return bytes;
}

bool readU8(VYQStream& s, uint8_t& v) { return VYQRead(&s, &v, 1, 1) == VYQ_OK; }
bool readU16(VYQStream& s, uint16_t& v) { return VYQRead(&s, &v, 2, 2) == VYQ_OK; }
bool readU32(VYQStream& s, uint32_t& v) { return VYQRead(&s, &v, 4, 4) == VYQ_OK; }

bool readValue32(VYQStream& s, RequestRecord& r)
{
    uint32_t v = 0;
    if (!readU32(s, v))
        return false;
    r.values.push_back(v);
    return true;
}

// A count of elements that take at least `minimum` bytes each must fit in what is left.
bool readCount(VYQStream& s, uint32_t& count, uint32_t minimum)
{
    return readU32(s, count) && count <= VYQStreamRemaining(&s) / minimum;
}

bool readKeys(VYQStream& s, RequestRecord& r)
{
    uint32_t count = 0;
    if (!readCount(s, count, 2))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t key = 0;
        if (!readU16(s, key))
            return false;
        r.keys.push_back(key);
    }
    return true;
}

// Reads the arguments of a request as the service interface defines them.
bool decodeRequest(RequestRecord& r)
{
    VYQStream s;
    VYQOpenRead(&s, r.bytes.data(), static_cast<uint32_t>(r.bytes.size()));
    bool ok = true;
    switch (r.number) {
    case RequestRegisterDevices:
    case RequestRegisterDevCtrls:
    case RequestUnregisterDevices:
    case RequestUnregisterDevCtrls:
    case RequestSetRegistryFilter:
        ok = readValue32(s, r) && readKeys(s, r);
        break;
    case RequestProcessMessage: {
        Message m;
        ok = readValue32(s, r) && readMessage(s, m);
        if (ok)
            r.messages.push_back(m);
        break;
    }
    case RequestChangeInstID: {
        uint16_t v16 = 0;
        uint8_t v8 = 0;
        ok = readValue32(s, r) && readU16(s, v16) && readU8(s, v8);
        r.values.push_back(v16);
        r.values.push_back(v8);
        break;
    }
    case RequestCleanUp:
    case RequestSetCommunicationCtrl:
    case RequestEnableNotificationProxy:
        ok = readValue32(s, r);
        break;
    case RegisterMOSTSubnet: {
        uint16_t v16 = 0;
        ok = readU16(s, v16);
        r.values.push_back(v16);
        break;
    }
    case RequestRegisterExtDevices: {
        uint32_t count = 0;
        ok = readValue32(s, r) && readCount(s, count, 6);
        for (uint32_t i = 0; ok && i < count; ++i) {
            uint16_t key = 0;
            char* text = nullptr;
            ok = readU16(s, key) && VYQReadString(&s, &text) == VYQ_OK;
            r.keyTexts.emplace_back(key, text ? text : "");
            VYQFree(text);
        }
        break;
    }
    case RequestProcessMessageVector: {
        uint32_t count = 0;
        ok = readValue32(s, r) && readCount(s, count, 24);
        for (uint32_t i = 0; ok && i < count; ++i) {
            Message m;
            ok = readMessage(s, m);
            if (ok)
                r.messages.push_back(m);
        }
        break;
    }
    case RegisterMOSTClientExt: {
        char* text = nullptr;
        ok = VYQReadString(&s, &text) == VYQ_OK;
        r.text = text ? text : "";
        VYQFree(text);
        break;
    }
    default:
        break;
    }
    ok = ok && VYQStreamRemaining(&s) == 0 && !s.failed;
    VYQClose(&s);
    return ok;
}

} // namespace

SimulatorPrivate& SimulatorPrivate::get()
{
    // Never destroyed: connections and clients of other static objects may outlive any order.
    static SimulatorPrivate* instance = new SimulatorPrivate;
    return *instance;
}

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
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        serviceWake.notify_all();
    }
    if (serviceThread.joinable())
        serviceThread.join();
}

void SimulatorPrivate::restoreDefaults()
{
    registrationClientId = 1;
    registrationAddress = 0x0100;
    requestResults.clear();
    confirmRegistrations = true;
    remoteBlocks.clear();
    responder = nullptr;
    attributes.clear();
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
    nextSequence = 1;
}

void SimulatorPrivate::serviceLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!quit) {
        if (serviceQueue.empty()) {
            serviceWake.wait(lock);
            continue;
        }
        auto task = std::move(serviceQueue.front());
        serviceQueue.pop_front();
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
    std::vector<uint32_t>& pending = SimulatorPrivate::get().pendingSubscriptions[requestId];
    pending.insert(pending.end(), ids.begin(), ids.end());
}

void MostServiceCore::notificationChanged(ClientCore* client, uint32_t attributeId, bool set)
{
    SimulatorPrivate& sim = SimulatorPrivate::get();
    std::shared_ptr<ClientCore> keep = client->shared_from_this();
    sim.queueService([this, keep, attributeId, set](std::unique_lock<std::mutex>&) {
        SimulatorPrivate& sim = SimulatorPrivate::get();
        if (keep->server != this)
            return;
        ServerCore::notificationChanged(keep.get(), attributeId, set);
        if (set)
            sim.sendAttribute(keep.get(), attributeId);
    });
}

int SimulatorPrivate::sendToClient(ClientCore* client, uint32_t kind, uint32_t id, int32_t requestId,
                                   std::vector<uint8_t> bytes)
{
    auto record = std::make_shared<DeliveryRecord>();
    record->clientHandle = client->handle;
    record->kind = kind;
    record->id = id;
    record->requestId = requestId;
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
    if (result == VYQ_OK)
        ++outstandingDeliveries;
    return result;
}

int SimulatorPrivate::sendInformation(ClientCore* client, uint32_t id, std::vector<uint8_t> bytes)
{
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
    std::sort(list.begin(), list.end(), [](ClientCore* a, ClientCore* b) { return a->handle < b->handle; });
    return list;
}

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

void SimulatorPrivate::connectControllers(const std::set<uint16_t>& keys)
{
    for (ClientCore* client : registeredClients()) {
        std::vector<DeviceInfo> entries;
        for (uint16_t key : mostClients[client].controllers) {
            if (!keys.count(key))
                continue;
            auto remote = remoteBlocks.find(key);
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
    record.decoded = code <= RequestEnableNotificationProxy && decodeRequest(record);
    keepLatest(requestJournal, record);
    changed.notify_all();

    uint32_t kind = code <= RequestEnableNotificationProxy ? VYQ_KIND_RESULT_OK : VYQ_KIND_REJECTED;
    auto scripted = requestResults.find(code);
    if (scripted != requestResults.end())
        kind = scripted->second;
    if (kind == VYQ_KIND_RESULT_OK && !record.decoded) {
        violation("request " + std::to_string(code) + " carries malformed arguments");
        kind = VYQ_KIND_RESULT_FAILED;
    }
    if (client->server != &most)
        return; // the client went away meanwhile

    MostClientState& state = mostClients[client];
    const bool forThisClient = record.values.empty() || !state.registered || record.values[0] == state.clientId;
    if (kind == VYQ_KIND_RESULT_OK) {
        switch (code) {
        case RegisterMOSTClient:
        case RegisterMOSTSubnet:
        case RegisterMOSTClientExt: {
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
            if (!state.registered || !forThisClient) {
                kind = VYQ_KIND_RESULT_FAILED;
                break;
            }
            const bool devices = code == RequestRegisterDevices || code == RequestUnregisterDevices;
            std::set<uint16_t>& keys = devices ? state.devices : state.controllers;
            std::vector<uint16_t> confirmed;
            const bool registering = code == RequestRegisterDevices || code == RequestRegisterDevCtrls;
            for (uint16_t key : record.keys) {
                if (registering) {
                    keys.insert(key);
                    confirmed.push_back(key);
                } else if (keys.erase(key) > 0) {
                    confirmed.push_back(key);
                }
            }
            if (registering && devices) {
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
    if (client->server == &most)
        sendToClient(client, kind, code, requestId, {});
}

// ---- control ----------------------------------------------------------------------------------

Simulator& Simulator::instance()
{
    static Simulator* simulator = new Simulator;
    return *simulator;
}

Simulator::Simulator()
    : d(nullptr)
{
    (void)SimulatorPrivate::get();
}

Simulator::~Simulator() = default;

namespace {
SimulatorPrivate& sp() { return SimulatorPrivate::get(); }
} // namespace

std::thread::id Simulator::threadId() const { return sp().serviceThreadId; }

void Simulator::reset()
{
    waitForIdle();
    std::unique_lock<std::mutex> lock(sp().mutex);
    sp().restoreDefaults();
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
    if (available == sp().serviceAvailable)
        return;
    sp().serviceAvailable = available;
    if (available) {
        sp().publish(&sp().most);
    } else {
        sp().withdraw(&sp().most, true);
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
    std::sort(handles.begin(), handles.end());
    return handles;
}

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
    sp().requestResults[number] = kind;
}

void Simulator::setConfirmRegistrations(bool confirm)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    sp().confirmRegistrations = confirm;
}

void Simulator::addRemoteFunctionBlock(uint16_t key, uint16_t deviceId)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    sp().queueService([key, deviceId](std::unique_lock<std::mutex>&) {
        sp().remoteBlocks[key] = deviceId;
        sp().connectControllers({key});
    });
}

void Simulator::removeRemoteFunctionBlock(uint16_t key)
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    sp().queueService([key](std::unique_lock<std::mutex>&) {
        if (!sp().remoteBlocks.erase(key))
            return;
        for (ClientCore* client : sp().registeredClients()) {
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
    std::unique_lock<std::mutex> lock(sp().mutex);
    auto result = std::make_shared<std::optional<int>>();
    sp().queueService([task, result](std::unique_lock<std::mutex>&) { *result = task(); });
    sp().changed.wait(lock, [&] { return result->has_value(); });
    return **result;
}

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

std::optional<RequestRecord> Simulator::waitForRequest(uint32_t number, Milliseconds timeout, int occurrence) const
{
    std::unique_lock<std::mutex> lock(sp().mutex);
    std::optional<RequestRecord> found;
    sp().changed.wait_for(lock, timeout, [&] {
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
    if (std::this_thread::get_id() == sp().serviceThreadId)
        return false;
    return sp().changed.wait_for(lock, timeout, [] {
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
