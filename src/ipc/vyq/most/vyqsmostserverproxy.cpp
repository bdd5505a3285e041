// The MOST service interface's proxy: life cycle, hooks, requests and the dispatcher.
#include "ipc/vyq/most/private/vyqsmostserverproxy_p.h"
#include "ipc/vyq/most/private/vyqstreamfields_p.h"

#include "qnxslog/slog.h"

#include <cstring>

#include <unistd.h>

namespace {

// The two casts hold only while `client` is at the start of VYQSMOSTServerProxy; a member placed
// before it would break every call into the runtime and every hook.
VYQClient* clientOf(VYQSMOSTServerProxy* proxy) { return reinterpret_cast<VYQClient*>(proxy); }
// A null client stays null, which the hooks and the dispatcher test for.
VYQSMOSTServerProxy* proxyOf(VYQClient* client) { return reinterpret_cast<VYQSMOSTServerProxy*>(client); }

using namespace VyqStreamFields;

// Runs after VYQClientInit() in both Init and Start, so the hooks set here are the ones in force
// when the client runs.
void enterHooks(VYQSMOSTServerProxy* proxy)
{
    if (!proxy)
        return;
    proxy->client.onConnected = VYQSMOSTServerProxy_OnConnected;
    proxy->client.onDisconnected = VYQSMOSTServerProxy_OnDisconnected;
    proxy->client.dispatch = VYQSMOSTServerProxy_Dispatch;
    proxy->client.onInternalEvent = VYQSMOSTServerProxy_OnInternalEvent;
    proxy->client.onNotification = VYQSMOSTServerProxy_OnNotification;
}

// The cast to int makes information and attribute ids appear as negative numbers: 0x8000000A is
// logged as -2147483638.
void logUnknownId(uint32_t id)
{
    slogf(VYQSMOSTSERVER_SLOG_CODE, VYQSMOSTSERVER_SLOG_SEVERITY, "%06d %d %s: %s %d", static_cast<int>(getpid()), 1,
          "ERR", "VYQSMOSTServer: receive unknown id: ", static_cast<int>(id));
}

// For results only: the first number is the request number the result names, the second the kind
// of result.
void logUnknownResult(uint32_t id, uint32_t kind)
{
    slogf(VYQSMOSTSERVER_SLOG_CODE, VYQSMOSTSERVER_SLOG_SEVERITY, "%06d %d %s: %s %d for %d",
          static_cast<int>(getpid()), 1, "ERR", "VYQSMOSTServer: receive unknown id: ", static_cast<int>(id),
          static_cast<int>(kind));
}

// Values that cannot be read are dropped: no callback sees half a message.
void logMalformed(uint32_t id)
{
    slogf(VYQSMOSTSERVER_SLOG_CODE, VYQSMOSTSERVER_SLOG_SEVERITY, "%06d %d %s: %s %d", static_cast<int>(getpid()), 1,
          "ERR", "VYQSMOSTServer: receive malformed values for id: ", static_cast<int>(id));
}

// Writes the arguments (`write` returns false on failure) and sends the request. A request whose
// arguments could not be written completely is not sent.
template <typename Write>
int32_t sendRequest(VYQSMOSTServerProxy* proxy, uint32_t number, Write write, bool registering = false,
                    const uint32_t* ids = nullptr, uint32_t count = 0)
{
    VYQClient* client = clientOf(proxy);
    // The registration and the request below carry this one id, so it is created before either is
    // sent.
    const int32_t requestId = VYQCreateId(client);
    // The information ids travel with the registration, ahead of the request; they are not among
    // the arguments `write` puts in the stream.
    if (registering)
        VYQClientSendRegister(client, ids, count, requestId);
    VYQStream stream;
    VYQOpen(&stream);
    // Both checks count: `write` reports the step that failed, `failed` is the stream's own
    // record.
    const bool written = write(&stream) && !stream.failed;
    if (written)
        VYQClientSendRequest(client, number, requestId, &stream);
    // Reached with or without a sent request, so the stream is closed on both paths.
    VYQClose(&stream);
    // The id tells that the request was handed to the runtime, not that the service accepted it.
    // The outcome comes later, through the requestResult slot of the request's number.
    return written ? requestId : -1;
}

// The fields of a request, true when written.
bool put8(VYQStream* s, uint8_t v) { return succeeded(write8(s, v)); }
bool put16(VYQStream* s, uint16_t v) { return succeeded(write16(s, v)); }
bool put32(VYQStream* s, uint32_t v) { return succeeded(write32(s, v)); }

// The count and then the elements; a null array counts as empty, so that the count written
// always matches the elements that follow.
bool writeKeys(VYQStream* s, const uint16_t* keys, uint32_t count)
{
    // With null keys and a count of 3, the stream gets the count 0 and nothing after it.
    if (!keys)
        count = 0;
    if (!put32(s, count))
        return false;
    // The first failed element ends the loop; the false return makes sendRequest() drop the whole
    // request, so a count without all its elements is not sent.
    for (uint32_t i = 0; i < count; ++i) {
        if (!put16(s, keys[i]))
            return false;
    }
    return true;
}

// The layout of writeKeys(), with each element written by its type's own writer.
bool writeKeyTexts(VYQStream* s, const VYQSMOSTTypes_FBlockKeyStringType* devices, uint32_t count)
{
    if (!devices)
        count = 0;
    if (!put32(s, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!succeeded(VYQWriteVYQSMOSTTypes_FBlockKeyStringType(s, &devices[i])))
            return false;
    }
    return true;
}

// As writeKeyTexts(), for whole messages.
bool writeMessages(VYQStream* s, const VYQSMOSTTypes_MessageType* messages, uint32_t count)
{
    if (!messages)
        count = 0;
    if (!put32(s, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!succeeded(VYQWriteVYQSMOSTTypes_MessageType(s, &messages[i])))
            return false;
    }
    return true;
}

// The form for a key vector: `value` first, then the keys. The lambda may capture by reference
// because sendRequest() runs it before returning.
int32_t keyRequest(VYQSMOSTServerProxy* proxy, uint32_t number, uint32_t value, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    return sendRequest(proxy, number, [&](VYQStream* s) {
        return put32(s, value) && succeeded(VYQWriteVYQSMOSTTypes_FBlockKeyVector(s, keys));
    });
}

// The form for a plain array. It is used with the same request numbers as keyRequest(), so what
// writeKeys() writes has to match the layout of the vector's writer.
int32_t keyRequestEx(VYQSMOSTServerProxy* proxy, uint32_t number, uint32_t value, const uint16_t* keys, uint32_t count)
{
    return sendRequest(proxy, number, [&](VYQStream* s) { return put32(s, value) && writeKeys(s, keys, count); });
}

// Reads a key-vector information and calls its two slots.
void dispatchKeys(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t id, VYQSMOSTServer_KeyVectorCallback vectorSlot,
                  VYQSMOSTServer_KeyArrayCallback arraySlot)
{
    // Starts as null so that the free below has a defined pointer even when the read fails at
    // once.
    VYQSMOSTTypes_FBlockKeyVector* keys = nullptr;
    if (!succeeded(VYQReadVYQSMOSTTypes_FBlockKeyVector(stream, &keys))) {
        // A failed read may have allocated part of the vector already, so it is freed on this path
        // too.
        VYQSMOSTTypes_FBlockKeyVector_Free(&keys);
        logMalformed(id);
        return;
    }
    // Both slots get the same memory, which stays owned here. It is valid only during the call, so
    // a slot copies what it wants to keep.
    if (vectorSlot)
        vectorSlot(proxy, keys);
    // The array slot gets null and 0 when there is no vector, so it never has to look at the
    // vector itself.
    if (arraySlot)
        arraySlot(proxy, keys ? keys->elements : nullptr, keys ? keys->count : 0);
    VYQSMOSTTypes_FBlockKeyVector_Free(&keys);
}

// The type of the variable passed in decides how wide the field is. The handlers' local types
// therefore describe the message layout, and changing one shifts the fields read after it.
template <typename T>
bool readValue(VYQStream* stream, T* value)
{
    return succeeded(VYQRead(stream, value, sizeof(T), sizeof(T)));
}

// Updates a numeric attribute stored in the proxy. Any kind other than VYQ_KIND_ATTRIBUTE_VALUE
// counts as loss: the state changes to NO_VALUE while the last number stays in place, so a reader
// has to check the state before the value.
template <typename T>
void dispatchAttribute(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t kind, uint32_t id, T* value, int32_t* state)
{
    if (kind == VYQ_KIND_ATTRIBUTE_VALUE) {
        // Read into a local first, so malformed input leaves the stored value and its state as
        // they were and reports no update.
        T read = 0;
        if (!readValue(stream, &read)) {
            logMalformed(id);
            return;
        }
        *value = read;
    }
    *state = kind == VYQ_KIND_ATTRIBUTE_VALUE ? VYQSMOSTSERVER_ATTRIBUTE_VALUE : VYQSMOSTSERVER_ATTRIBUTE_NO_VALUE;
    // Called after value and state are both set. Only the id is passed; the receiver reads the
    // rest from the proxy.
    if (proxy->attributeUpdate)
        proxy->attributeUpdate(proxy, id);
}

} // namespace

extern "C" {

// ---- life cycle -------------------------------------------------------------------------------

int VYQSMOSTServerProxy_Init(VYQSMOSTServerProxy* proxy, const char* instanceName)
{
    VYQInit();
    // Clears the callback slots along with everything else, so they are assigned after this call.
    // Nothing is freed here: a proxy that still holds a registry goes through
    // VYQSMOSTServerProxy_Free() first.
    if (proxy)
        std::memset(proxy, 0, sizeof *proxy);
    VYQClientInit(clientOf(proxy), VYQSMOSTSERVER_INTERFACE_NAME, instanceName, VYQSMOSTSERVER_VERSION_MAJOR,
                  VYQSMOSTSERVER_VERSION_MINOR);
    enterHooks(proxy);
    return 0;
}

// Repeats the set-up of Init without the zeroing, which keeps the callbacks assigned in between.
// The usual order is Init, assign the slots, Start. The result is that of VYQClientRun().
int VYQSMOSTServerProxy_Start(VYQSMOSTServerProxy* proxy, const char* instanceName)
{
    VYQInit();
    VYQClientInit(clientOf(proxy), VYQSMOSTSERVER_INTERFACE_NAME, instanceName, VYQSMOSTSERVER_VERSION_MAJOR,
                  VYQSMOSTSERVER_VERSION_MINOR);
    enterHooks(proxy);
    return VYQClientRun(clientOf(proxy));
}

int VYQSMOSTServerProxy_Stop(VYQSMOSTServerProxy* proxy) { return VYQClientStop(clientOf(proxy)); }

// Releases what the proxy holds, not the proxy's own memory.
void VYQSMOSTServerProxy_Free(VYQSMOSTServerProxy* proxy)
{
    if (!proxy)
        return;
    // Has to come before the memset, which would erase the only pointer to the stored registry.
    VYQSMOSTTypes_Registry_Free(&proxy->attributeC0000001);
    VYQClientFree(&proxy->client);
    std::memset(proxy, 0, sizeof *proxy);
}

int VYQSMOSTServerProxy_SetNotification(VYQSMOSTServerProxy* proxy, uint32_t attributeId)
{
    return VYQClientSetNotification(clientOf(proxy), attributeId);
}

int VYQSMOSTServerProxy_ClearNotification(VYQSMOSTServerProxy* proxy, uint32_t attributeId)
{
    return VYQClientClearNotification(clientOf(proxy), attributeId);
}

int VYQSMOSTServerProxy_ClearAllNotifications(VYQSMOSTServerProxy* proxy)
{
    return VYQClientClearAllNotifications(clientOf(proxy));
}

// Checks for null itself because it reads the two handles out of the proxy, where the functions
// above only pass the pointer on.
int VYQSMOSTServerProxy_SendInternalEvent(VYQSMOSTServerProxy* proxy, int32_t eventId, void* data)
{
    if (!proxy)
        return VYQ_ERROR;
    return VYQSendInternalEvent(proxy->client.clientHandle, proxy->client.channelHandle, 0, eventId, data);
}

int VYQSMOSTServerProxy_PostInternalEvent(VYQSMOSTServerProxy* proxy, int32_t eventId, void* data)
{
    if (!proxy)
        return VYQ_ERROR;
    return VYQPostInternalEvent(proxy->client.clientHandle, proxy->client.channelHandle, 0, eventId, data);
}

// ---- hooks ------------------------------------------------------------------------------------

void VYQSMOSTServerProxy_OnConnected(VYQClient* client, int32_t value, void* data)
{
    // The runtime hands back the embedded client, from which the proxy is recovered. An empty slot
    // means that nobody listens, and the event is dropped without a log entry; the other three
    // hooks work the same way.
    VYQSMOSTServerProxy* proxy = proxyOf(client);
    if (proxy && proxy->componentConnected)
        proxy->componentConnected(proxy, value, data);
}

void VYQSMOSTServerProxy_OnDisconnected(VYQClient* client, int32_t value, void* data)
{
    VYQSMOSTServerProxy* proxy = proxyOf(client);
    if (proxy && proxy->componentDisconnected)
        proxy->componentDisconnected(proxy, value, data);
}

void VYQSMOSTServerProxy_OnInternalEvent(VYQClient* client, int32_t value, void* data)
{
    VYQSMOSTServerProxy* proxy = proxyOf(client);
    if (proxy && proxy->internalEvent)
        proxy->internalEvent(proxy, value, data);
}

void VYQSMOSTServerProxy_OnNotification(VYQClient* client, int32_t value, void* data)
{
    VYQSMOSTServerProxy* proxy = proxyOf(client);
    if (proxy && proxy->notification)
        proxy->notification(proxy, value, data);
}

} // extern "C"

namespace {

// One incoming message of an information or attribute id, read from `stream` and handed to the
// proxy's callback; `kind` tells an attribute's value from its loss.
using Handler = void (*)(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t kind, uint32_t id);

// The answer to a registration. `clientId` is the value that later requests take as their first
// argument.
void handleResponseMOSTClient(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t, uint32_t id)
{
    uint32_t clientId = 0;
    uint16_t deviceId = 0;
    // The fields are read in wire order, 32 bits and then 16. If either is missing, neither is
    // delivered.
    if (!readValue(stream, &clientId) || !readValue(stream, &deviceId)) {
        logMalformed(id);
        return;
    }
    if (proxy->responseMOSTClient)
        proxy->responseMOSTClient(proxy, clientId, deviceId);
}

void handleProcessMessage(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t, uint32_t id)
{
    VYQSMOSTServer_InformationProcessMessageArgList args;
    // Zeroed so that the free at the end meets null pointers, not random ones, when the read stops
    // early.
    std::memset(&args, 0, sizeof args);
    if (!succeeded(VYQReadVYQSMOSTTypes_MessageType(stream, &args.message))) {
        logMalformed(id);
    } else if (proxy->informationProcessMessage) {
        proxy->informationProcessMessage(proxy, &args.message);
    }
    // Runs on every path, after the callback. The message and its payload are gone once the
    // callback returns, so a receiver that works later needs its own copy.
    VYQSMOSTServer_InformationProcessMessageArgList_Free(&args);
}

// Reads 16 bits and then 8, and calls the slot only when both were read.
void handleInformation80000002(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t, uint32_t id)
{
    uint16_t first = 0;
    uint8_t second = 0;
    if (!readValue(stream, &first) || !readValue(stream, &second)) {
        logMalformed(id);
        return;
    }
    if (proxy->information80000002)
        proxy->information80000002(proxy, first, second);
}

void handleConnect(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t, uint32_t id)
{
    // Null until the read fills it, so the argument list can be freed after a failed read as well.
    VYQSMOSTServer_InformationConnectArgList args{nullptr};
    if (!succeeded(VYQReadVYQSMOSTServer_DeviceInfoVector(stream, &args.devices))) {
        logMalformed(id);
    } else {
        if (proxy->informationConnect)
            proxy->informationConnect(proxy, args.devices);
        // The same elements again as pointer and count; a proxy with both slots set is told twice
        // about one message.
        if (proxy->informationConnectArray)
            proxy->informationConnectArray(proxy, args.devices ? args.devices->elements : nullptr,
                                           args.devices ? args.devices->count : 0);
    }
    // The devices belong to this handler and end here, for both slots.
    VYQSMOSTServer_InformationConnectArgList_Free(&args);
}

// The two slots are read from the proxy before dispatchKeys() starts, so a vector slot that
// replaces the array slot affects the next message, not this one.
void handleDisconnect(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t, uint32_t id)
{
    dispatchKeys(proxy, stream, id, proxy->informationDisconnect, proxy->informationDisconnectArray);
}

void handleActivate(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t, uint32_t id)
{
    dispatchKeys(proxy, stream, id, proxy->informationActivate, proxy->informationActivateArray);
}

void handleDeactivate(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t, uint32_t id)
{
    dispatchKeys(proxy, stream, id, proxy->informationDeactivate, proxy->informationDeactivateArray);
}

// Reads 32, 16 and 16 bits in this order; a short message is logged and not delivered in part.
void handleInformation80000007(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t, uint32_t id)
{
    uint32_t first = 0;
    uint16_t second = 0;
    uint16_t third = 0;
    if (!readValue(stream, &first) || !readValue(stream, &second) || !readValue(stream, &third)) {
        logMalformed(id);
        return;
    }
    if (proxy->information80000007)
        proxy->information80000007(proxy, first, second, third);
}

void handleInformation80000008(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t, uint32_t id)
{
    uint32_t value = 0;
    if (!readValue(stream, &value)) {
        logMalformed(id);
        return;
    }
    if (proxy->information80000008)
        proxy->information80000008(proxy, value);
}

// A registry sent as information is temporary and freed below. The one kept in the proxy comes
// from attribute 0xC0000001 and is not touched here.
void handleRegistry(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t, uint32_t id)
{
    VYQSMOSTServer_InformationRegistryArgList args{nullptr};
    if (!succeeded(VYQReadVYQSMOSTTypes_Registry(stream, &args.registry))) {
        logMalformed(id);
    } else {
        if (proxy->informationRegistry)
            proxy->informationRegistry(proxy, args.registry);
        if (proxy->informationRegistryArray)
            proxy->informationRegistryArray(proxy, args.registry ? args.registry->elements : nullptr,
                                            args.registry ? args.registry->count : 0);
    }
    VYQSMOSTServer_InformationRegistryArgList_Free(&args);
}

// The type of the proxy's field sets the width that is read, here and in the other handlers that
// use dispatchAttribute().
void handleAttributeC0000000(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t kind, uint32_t id)
{
    dispatchAttribute(proxy, stream, kind, id, &proxy->attributeC0000000, &proxy->attributeC0000000State);
}

// The registry attribute keeps a structure of its own, so it is not one of dispatchAttribute()'s.
void handleAttributeC0000001(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t kind, uint32_t id)
{
    if (kind == VYQ_KIND_ATTRIBUTE_VALUE) {
        // Read into a local, so the stored registry is replaced only by one that was read
        // completely.
        VYQSMOSTTypes_Registry* registry = nullptr;
        if (!succeeded(VYQReadVYQSMOSTTypes_Registry(stream, &registry))) {
            // Frees the partly read structure; the registry stored earlier and its state remain,
            // and no update is reported.
            VYQSMOSTTypes_Registry_Free(&registry);
            logMalformed(id);
            return;
        }
        // From here on, pointers taken from the previous registry are invalid. A receiver fetches
        // the registry again at each update.
        VYQSMOSTTypes_Registry_Free(&proxy->attributeC0000001);
        // Ownership moves to the proxy, which keeps the registry until the next value, the loss of
        // the attribute or VYQSMOSTServerProxy_Free().
        proxy->attributeC0000001 = registry;
        proxy->attributeC0000001State = VYQSMOSTSERVER_ATTRIBUTE_VALUE;
    } else {
        // Loss releases the registry, whereas a numeric attribute keeps its last number.
        VYQSMOSTTypes_Registry_Free(&proxy->attributeC0000001);
        proxy->attributeC0000001State = VYQSMOSTSERVER_ATTRIBUTE_NO_VALUE;
    }
    // Reached for a new value and for a loss; the receiver tells them apart by
    // attributeC0000001State.
    if (proxy->attributeUpdate)
        proxy->attributeUpdate(proxy, id);
}

void handleAttributeC0000002(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t kind, uint32_t id)
{
    dispatchAttribute(proxy, stream, kind, id, &proxy->attributeC0000002, &proxy->attributeC0000002State);
}

void handleAttributeC0000003(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t kind, uint32_t id)
{
    dispatchAttribute(proxy, stream, kind, id, &proxy->attributeC0000003, &proxy->attributeC0000003State);
}

void handleAttributeC0000004(VYQSMOSTServerProxy* proxy, VYQStream* stream, uint32_t kind, uint32_t id)
{
    dispatchAttribute(proxy, stream, kind, id, &proxy->attributeC0000004, &proxy->attributeC0000004State);
}

// Pairs an id with its handler. The dispatcher takes the first entry that matches, so an id
// belongs in the table once.
struct Route
{
    uint32_t id;
    Handler handler;
};

// The interface's information and attribute ids, each with the one handler that reads it.
constexpr Route Routes[] = {
    {0x80000000u, handleResponseMOSTClient},
    {0x80000001u, handleProcessMessage},
    {0x80000002u, handleInformation80000002},
    {0x80000003u, handleConnect},
    {0x80000004u, handleDisconnect},
    {0x80000005u, handleActivate},
    {0x80000006u, handleDeactivate},
    {0x80000007u, handleInformation80000007},
    {0x80000008u, handleInformation80000008},
    {0x80000009u, handleRegistry},
    {0xC0000000u, handleAttributeC0000000},
    {0xC0000001u, handleAttributeC0000001},
    {0xC0000002u, handleAttributeC0000002},
    {0xC0000003u, handleAttributeC0000003},
    {0xC0000004u, handleAttributeC0000004},
};

} // namespace

extern "C" {

// Sorts an incoming message by its kind first and by its id second, because the id means different
// things. With a result kind, id 2 is the request number of VYQSMOSTServer_RequestProcessMessage()
// and selects requestResult[2]. For the kinds left over, id 0x80000003 is an information and leads
// to handleConnect().
void VYQSMOSTServerProxy_Dispatch(VYQClient* client, VYQStream* stream, const VYQMessageHeader* header)
{
    VYQSMOSTServerProxy* proxy = proxyOf(client);
    if (!proxy || !header)
        return;
    // Declared outside the block because `stream` may point to it until the handler returns.
    VYQStream empty;
    if (!stream) {
        // Gives the handlers a stream of length 0 in place of null, so none of them has to test
        // the pointer. The loss of an attribute needs no values and is handled normally.
        VYQOpenRead(&empty, nullptr, 0);
        stream = &empty;
    }
    const uint32_t kind = header->kind;
    const uint32_t id = header->id;

    // Tested before the id is looked at, so a rejection does not reach a request's result slot or
    // a handler.
    if (kind == VYQ_KIND_REJECTED) {
        if (proxy->rejected)
            proxy->rejected(proxy, id, header);
        return;
    }
    if (kind == VYQ_KIND_RESULT_OK || kind == VYQ_KIND_RESULT_FAILED || kind == VYQ_KIND_RESULT_TIMEOUT) {
        // The id comes from the message and is used as an index, so it is checked first.
        if (id < VYQSMOSTSERVER_REQUEST_COUNT) {
            // All three result kinds go to the same slot, which tells success, failure and timeout
            // apart by `kind`. A request without a slot has its result dropped silently.
            if (proxy->requestResult[id])
                proxy->requestResult[id](proxy, kind, header);
        } else {
            logUnknownResult(id, kind);
        }
        return;
    }
    // The kind is not checked again here; only the attribute handlers look at it.
    for (const Route& route : Routes) {
        if (route.id == id) {
            route.handler(proxy, stream, kind, id);
            return;
        }
    }
    logUnknownId(id);
}

// ---- requests ---------------------------------------------------------------------------------

int32_t VYQSMOSTServer_RequestRegisterDevices(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    // The number is the request's identity on the wire and the index of its requestResult slot, so
    // the numbers in these functions cannot be rearranged.
    return keyRequest(proxy, 0, clientId, keys);
}

int32_t VYQSMOSTServer_RequestRegisterDevicesEx(VYQSMOSTServerProxy* proxy, uint32_t clientId, const uint16_t* keys, uint32_t count)
{
    // Shares number 0 with the vector form, so the results of both arrive in requestResult[0].
    return keyRequestEx(proxy, 0, clientId, keys, count);
}

int32_t VYQSMOSTServer_RequestRegisterDevCtrls(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    return keyRequest(proxy, 1, clientId, keys);
}

int32_t VYQSMOSTServer_RequestRegisterDevCtrlsEx(VYQSMOSTServerProxy* proxy, uint32_t clientId, const uint16_t* keys, uint32_t count)
{
    return keyRequestEx(proxy, 1, clientId, keys, count);
}

int32_t VYQSMOSTServer_RequestProcessMessage(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_MessageType* message)
{
    return sendRequest(proxy, 2, [&](VYQStream* s) {
        return put32(s, clientId) && succeeded(VYQWriteVYQSMOSTTypes_MessageType(s, message));
    });
}

// Has no arguments of its own. `informationIds` goes out with the registration that precedes the
// request, and the service's answer comes back as information 0x80000000, with the client id and
// the bus address.
int32_t VYQSMOSTServer_RegisterMOSTClient(VYQSMOSTServerProxy* proxy, const uint32_t* informationIds, uint32_t count)
{
    return sendRequest(proxy, 3, [](VYQStream*) { return true; }, true, informationIds, count);
}

int32_t VYQSMOSTServer_RequestUnregisterDevices(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    return keyRequest(proxy, 4, clientId, keys);
}

int32_t VYQSMOSTServer_RequestUnregisterDevicesEx(VYQSMOSTServerProxy* proxy, uint32_t clientId, const uint16_t* keys, uint32_t count)
{
    return keyRequestEx(proxy, 4, clientId, keys, count);
}

int32_t VYQSMOSTServer_RequestUnregisterDevCtrls(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    return keyRequest(proxy, 5, clientId, keys);
}

int32_t VYQSMOSTServer_RequestUnregisterDevCtrlsEx(VYQSMOSTServerProxy* proxy, uint32_t clientId, const uint16_t* keys, uint32_t count)
{
    return keyRequestEx(proxy, 5, clientId, keys, count);
}

// The order and widths are fixed by the message: 32, 16 and 8 bits.
int32_t VYQSMOSTServer_RequestChangeInstID(VYQSMOSTServerProxy* proxy, uint32_t first, uint16_t second, uint8_t third)
{
    return sendRequest(proxy, 6, [&](VYQStream* s) { return put32(s, first) && put16(s, second) && put8(s, third); });
}

int32_t VYQSMOSTServer_RequestCleanUp(VYQSMOSTServerProxy* proxy, uint32_t value)
{
    return sendRequest(proxy, 7, [&](VYQStream* s) { return put32(s, value); });
}

// Names no client id and writes no arguments, so the request goes out with an empty stream.
int32_t VYQSMOSTServer_UnRegisterMOSTClient(VYQSMOSTServerProxy* proxy)
{
    return sendRequest(proxy, 8, [](VYQStream*) { return true; });
}

// Registers for information ids as VYQSMOSTServer_RegisterMOSTClient() does, but also writes a
// 16-bit argument.
int32_t VYQSMOSTServer_RegisterMOSTSubnet(VYQSMOSTServerProxy* proxy, uint16_t value, const uint32_t* informationIds, uint32_t count)
{
    return sendRequest(proxy, 9, [&](VYQStream* s) { return put16(s, value); }, true, informationIds, count);
}

int32_t VYQSMOSTServer_UnRegisterMOSTSubnet(VYQSMOSTServerProxy* proxy)
{
    return sendRequest(proxy, 10, [](VYQStream*) { return true; });
}

int32_t VYQSMOSTServer_RequestSetRegistryFilter(VYQSMOSTServerProxy* proxy, uint32_t value, const VYQSMOSTTypes_FBlockKeyVector* keys)
{
    return keyRequest(proxy, 11, value, keys);
}

int32_t VYQSMOSTServer_RequestSetRegistryFilterEx(VYQSMOSTServerProxy* proxy, uint32_t value, const uint16_t* keys, uint32_t count)
{
    return keyRequestEx(proxy, 11, value, keys, count);
}

int32_t VYQSMOSTServer_RequestSetCommunicationCtrl(VYQSMOSTServerProxy* proxy, uint32_t value)
{
    return sendRequest(proxy, 12, [&](VYQStream* s) { return put32(s, value); });
}

int32_t VYQSMOSTServer_RequestRegisterExtDevices(VYQSMOSTServerProxy* proxy, uint32_t value, const VYQSMOSTTypes_FBlockKeyStringVector* devices)
{
    return sendRequest(proxy, 13, [&](VYQStream* s) {
        return put32(s, value) && succeeded(VYQWriteVYQSMOSTTypes_FBlockKeyStringVector(s, devices));
    });
}

int32_t VYQSMOSTServer_RequestRegisterExtDevicesEx(VYQSMOSTServerProxy* proxy, uint32_t value, const VYQSMOSTTypes_FBlockKeyStringType* devices, uint32_t count)
{
    return sendRequest(proxy, 13, [&](VYQStream* s) { return put32(s, value) && writeKeyTexts(s, devices, count); });
}

// Carries several messages in one request. If one of them cannot be written, none is sent and the
// result is -1.
int32_t VYQSMOSTServer_RequestProcessMessageVector(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_MessageVector* messages)
{
    return sendRequest(proxy, 14, [&](VYQStream* s) {
        return put32(s, clientId) && succeeded(VYQWriteVYQSMOSTTypes_MessageVector(s, messages));
    });
}

// The array form of request 14. A null array still sends a request, with the count 0.
int32_t VYQSMOSTServer_RequestProcessMessageVectorEx(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_MessageType* messages, uint32_t count)
{
    return sendRequest(proxy, 14, [&](VYQStream* s) { return put32(s, clientId) && writeMessages(s, messages, count); });
}

int32_t VYQSMOSTServer_RegisterMOSTClientExt(VYQSMOSTServerProxy* proxy, const char* text, const uint32_t* informationIds, uint32_t count)
{
    // VYQWriteString2() takes the address of the string pointer, hence `&text`. The parameter
    // lives until sendRequest() returns, which is as long as the lambda needs it.
    return sendRequest(proxy, 15, [&](VYQStream* s) { return succeeded(VYQWriteString2(s, &text)); }, true, informationIds, count);
}

int32_t VYQSMOSTServer_UnRegisterMOSTClientExt(VYQSMOSTServerProxy* proxy)
{
    return sendRequest(proxy, 16, [](VYQStream*) { return true; });
}

// The highest request number here. VYQSMOSTSERVER_REQUEST_COUNT has to be greater than 17 for its
// results to reach a slot, and has to grow with each number added; otherwise the dispatcher logs
// them as unknown.
int32_t VYQSMOSTServer_RequestEnableNotificationProxy(VYQSMOSTServerProxy* proxy, uint32_t value)
{
    return sendRequest(proxy, 17, [&](VYQStream* s) { return put32(s, value); });
}

} // extern "C"
