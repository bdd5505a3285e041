// Client side of the platform's MOST service interface "VYQSMOSTServer" (version 4.5) over the
// Vyq middleware: the proxy structure, one function per request, the dispatcher of incoming
// messages, and the write, read, copy, free and init functions of the interface's records.
//
// Vectors are single heap blocks: a 32-bit element count, a second 32-bit word, then the
// elements. A null vector and a count of 0 both mean empty. Everything a reader or a copy
// allocates is released with the matching _Free function.
//
// Readers return VYQ_OK or VYQ_ERROR; after an error the destination holds nothing that needs
// freeing beyond what its _Free releases. A vector count larger than the bytes left in the
// stream can hold is an error (nothing is allocated for it).
#ifndef VYQSMOSTSERVERPROXY_P_H
#define VYQSMOSTSERVERPROXY_P_H

#include "ipc/kovipc_export.h"

#include "vyq/vyq.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VYQSMOSTSERVER_INTERFACE_NAME "VYQSMOSTServer"
#define VYQSMOSTSERVER_VERSION_MAJOR 4
#define VYQSMOSTSERVER_VERSION_MINOR 5
// Sizes requestResult, so request numbers run from 0 to 17. It equals the number of requests
// declared at the end, not counting the Ex forms; a new request has to raise it.
#define VYQSMOSTSERVER_REQUEST_COUNT 18

/* Log code and severity of the proxy's system-log lines. */
#define VYQSMOSTSERVER_SLOG_CODE 10000
#define VYQSMOSTSERVER_SLOG_SEVERITY 2

/* ---- Records ------------------------------------------------------------------------------ */

typedef struct VYQSMOSTServer_DeviceInfo {
    uint16_t deviceId;
    uint16_t functionBlockKey;
} VYQSMOSTServer_DeviceInfo;

// elements[1] is a placeholder for as many elements as count says. Three devices need 8 + 3 * 4 =
// 20 bytes, while sizeof gives 12, room for one. Assigning the struct or placing it on the stack
// therefore loses all elements after the first; use _Alloc and _Copy.
typedef struct VYQSMOSTServer_DeviceInfoVector {
    // Nothing else records the length, so it must match the elements allocated.
    uint32_t count;
    uint32_t reserved;
    VYQSMOSTServer_DeviceInfo elements[1];
} VYQSMOSTServer_DeviceInfoVector;

// Two 16-bit values like VYQSMOSTServer_DeviceInfo, but a separate type, so the compiler keeps the
// two lists apart.
typedef struct VYQSMOSTTypes_RegistryEntry {
    uint16_t first;
    uint16_t second;
} VYQSMOSTTypes_RegistryEntry;

// Same head and element size as the device vector: two entries need 8 + 2 * 4 = 16 bytes.
typedef struct VYQSMOSTTypes_Registry {
    uint32_t count;
    uint32_t reserved;
    VYQSMOSTTypes_RegistryEntry elements[1];
} VYQSMOSTTypes_Registry;

// sizeof is 12 here, not 10, because the 2-byte element is padded to the alignment of count. Five
// keys need 8 + 5 * 2 = 18 bytes; reckoning from sizeof, 12 + 4 * 2, gives 20. Take the offset of
// elements as the base.
typedef struct VYQSMOSTTypes_FBlockKeyVector {
    uint32_t count;
    uint32_t reserved;
    uint16_t elements[1];
} VYQSMOSTTypes_FBlockKeyVector;

// Assigning this struct copies the pointer, and two records would then free one text; _Copy
// duplicates the text instead.
typedef struct VYQSMOSTTypes_FBlockKeyStringType {
    uint16_t functionBlockKey;
    // Null in a zero-filled record and after _Free.
    char* text; /* owned */
} VYQSMOSTTypes_FBlockKeyStringType;

typedef struct VYQSMOSTTypes_FBlockKeyStringVector {
    // _Free walks this many elements: a count lowered by hand leaks the texts past it, a raised
    // one frees memory outside the block.
    uint32_t count;
    // Together with count it puts elements at offset 8, which suits the pointer in each element on
    // 64-bit platforms too.
    uint32_t reserved;
    VYQSMOSTTypes_FBlockKeyStringType elements[1];
} VYQSMOSTTypes_FBlockKeyStringVector;

// With kind 1 or 2 two 32-bit fields are written, with kind 0 or 3 just the kind. Writer and
// reader have to agree on this, or whatever follows in the message is read from the wrong place.
typedef struct VYQSMOSTTypes_tTransmissionVariant {
    uint32_t kind;
    uint32_t value; /* on the wire only for kinds 1 and 2 */
} VYQSMOSTTypes_tTransmissionVariant;

// The fields up to operationType take 9 bytes, and the compiler adds 3 so that reserved starts at
// 12 and the struct is 16 long. The record is therefore written field by field, never as a block
// of memory.
typedef struct VYQSMOSTTypes_MessageHeaderType {
    uint16_t targetDeviceId;
    uint16_t sourceDeviceId;
    // This field, instanceId and functionId form the key of the high channel table: block 0x22,
    // instance 0x01 and function 0x0430 give 0x22010430.
    uint8_t functionBlockId;
    uint8_t instanceId;
    uint16_t functionId;
    // Looked up in the table's list for that key, so one function can use the high channel for
    // some operation types and not for others.
    uint8_t operationType;
    uint32_t reserved;
} VYQSMOSTTypes_MessageHeaderType;

// Needs _Copy rather than assignment, because of the payload it owns.
typedef struct VYQSMOSTTypes_MessageType {
    // Chosen by MostServiceRequests::createVyqMostMessage() when sending; dropped by
    // VyqMostWrapper::fromVyqMostMessage() when receiving.
    uint32_t channel;
    VYQSMOSTTypes_tTransmissionVariant transmission;
    VYQSMOSTTypes_MessageHeaderType header;
    // Two records holding the same buffer would free it twice.
    VYQBuffer* payload; /* owned */
} VYQSMOSTTypes_MessageType;

// Each element owns its payload, so one _Free of the vector releases the payloads as well as the
// block.
typedef struct VYQSMOSTTypes_MessageVector {
    uint32_t count;
    uint32_t reserved;
    VYQSMOSTTypes_MessageType elements[1];
} VYQSMOSTTypes_MessageVector;

/* Allocates a zero-filled vector of `count` elements with its count set; null for 0 or when
 * out of memory. */
KOVIPC_AUTOTEST_EXPORT VYQSMOSTServer_DeviceInfoVector* VYQSMOSTServer_DeviceInfoVector_Alloc(uint32_t count);
// Null for a count above 0 means out of memory, but for 0 it is the ordinary empty vector; test
// the count before treating null as a failure.
KOVIPC_AUTOTEST_EXPORT VYQSMOSTTypes_Registry* VYQSMOSTTypes_Registry_Alloc(uint32_t count);
KOVIPC_AUTOTEST_EXPORT VYQSMOSTTypes_FBlockKeyVector* VYQSMOSTTypes_FBlockKeyVector_Alloc(uint32_t count);
// Zero-filling matters here: texts not yet set are null, not stray pointers, if the vector is
// given up halfway.
KOVIPC_AUTOTEST_EXPORT VYQSMOSTTypes_FBlockKeyStringVector* VYQSMOSTTypes_FBlockKeyStringVector_Alloc(uint32_t count);
// The count is full from the start. When filling ten messages fails at the fourth, the other
// elements still hold null payloads and the whole vector can go to its _Free.
KOVIPC_AUTOTEST_EXPORT VYQSMOSTTypes_MessageVector* VYQSMOSTTypes_MessageVector_Alloc(uint32_t count);

/* Writers: the fields in record order; a null or empty vector writes one 32-bit 0. */
KOVIPC_AUTOTEST_EXPORT int VYQWriteVYQSMOSTServer_DeviceInfo(VYQStream* stream, const VYQSMOSTServer_DeviceInfo* value);
// Two devices go out as the count 2 followed by four 16-bit values, each deviceId before its key.
KOVIPC_AUTOTEST_EXPORT int VYQWriteVYQSMOSTServer_DeviceInfoVector(VYQStream* stream, const VYQSMOSTServer_DeviceInfoVector* value);
KOVIPC_AUTOTEST_EXPORT int VYQWriteVYQSMOSTTypes_RegistryEntry(VYQStream* stream, const VYQSMOSTTypes_RegistryEntry* value);
KOVIPC_AUTOTEST_EXPORT int VYQWriteVYQSMOSTTypes_Registry(VYQStream* stream, const VYQSMOSTTypes_Registry* value);
KOVIPC_AUTOTEST_EXPORT int VYQWriteVYQSMOSTTypes_FBlockKeyVector(VYQStream* stream, const VYQSMOSTTypes_FBlockKeyVector* value);
KOVIPC_AUTOTEST_EXPORT int VYQWriteVYQSMOSTTypes_FBlockKeyStringType(VYQStream* stream, const VYQSMOSTTypes_FBlockKeyStringType* value);
KOVIPC_AUTOTEST_EXPORT int VYQWriteVYQSMOSTTypes_FBlockKeyStringVector(VYQStream* stream, const VYQSMOSTTypes_FBlockKeyStringVector* value);
// Looks at kind to decide whether value follows.
KOVIPC_AUTOTEST_EXPORT int VYQWriteVYQSMOSTTypes_tTransmissionVariant(VYQStream* stream, const VYQSMOSTTypes_tTransmissionVariant* value);
KOVIPC_AUTOTEST_EXPORT int VYQWriteVYQSMOSTTypes_MessageHeaderType(VYQStream* stream, const VYQSMOSTTypes_MessageHeaderType* value);
// Channel, transmission, header, payload: a change of this order has to be made in the reader as
// well.
KOVIPC_AUTOTEST_EXPORT int VYQWriteVYQSMOSTTypes_MessageType(VYQStream* stream, const VYQSMOSTTypes_MessageType* value);
KOVIPC_AUTOTEST_EXPORT int VYQWriteVYQSMOSTTypes_MessageVector(VYQStream* stream, const VYQSMOSTTypes_MessageVector* value);

/* Readers. Vector readers take the address of the vector pointer and release what it held. */
KOVIPC_AUTOTEST_EXPORT int VYQReadVYQSMOSTServer_DeviceInfo(VYQStream* stream, VYQSMOSTServer_DeviceInfo* value);
// The pointer must be null or hold a valid vector on entry, since the old content is released; an
// uninitialised pointer would be freed as if it were one.
KOVIPC_AUTOTEST_EXPORT int VYQReadVYQSMOSTServer_DeviceInfoVector(VYQStream* stream, VYQSMOSTServer_DeviceInfoVector** value);
KOVIPC_AUTOTEST_EXPORT int VYQReadVYQSMOSTTypes_RegistryEntry(VYQStream* stream, VYQSMOSTTypes_RegistryEntry* value);
// With 8 bytes left after the count, at most two entries of two 16-bit values fit, so a count of
// 1000 gives VYQ_ERROR without an allocation.
KOVIPC_AUTOTEST_EXPORT int VYQReadVYQSMOSTTypes_Registry(VYQStream* stream, VYQSMOSTTypes_Registry** value);
KOVIPC_AUTOTEST_EXPORT int VYQReadVYQSMOSTTypes_FBlockKeyVector(VYQStream* stream, VYQSMOSTTypes_FBlockKeyVector** value);
// Call _Free after VYQ_ERROR too: the text may already have been allocated.
KOVIPC_AUTOTEST_EXPORT int VYQReadVYQSMOSTTypes_FBlockKeyStringType(VYQStream* stream, VYQSMOSTTypes_FBlockKeyStringType* value);
KOVIPC_AUTOTEST_EXPORT int VYQReadVYQSMOSTTypes_FBlockKeyStringVector(VYQStream* stream, VYQSMOSTTypes_FBlockKeyStringVector** value);
KOVIPC_AUTOTEST_EXPORT int VYQReadVYQSMOSTTypes_tTransmissionVariant(VYQStream* stream, VYQSMOSTTypes_tTransmissionVariant* value);
KOVIPC_AUTOTEST_EXPORT int VYQReadVYQSMOSTTypes_MessageHeaderType(VYQStream* stream, VYQSMOSTTypes_MessageHeaderType* value);
// As with the text record, a failed read may leave a payload that _Free has to release.
KOVIPC_AUTOTEST_EXPORT int VYQReadVYQSMOSTTypes_MessageType(VYQStream* stream, VYQSMOSTTypes_MessageType* value);
KOVIPC_AUTOTEST_EXPORT int VYQReadVYQSMOSTTypes_MessageVector(VYQStream* stream, VYQSMOSTTypes_MessageVector** value);

/* Copies: the destination is overwritten (not freed); a null or empty source vector gives a null
 * copy. Texts and payload buffers are duplicated. VYQ_ERROR when out of memory (the destination
 * then holds nothing). */
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTServer_DeviceInfoVector_Copy(VYQSMOSTServer_DeviceInfoVector** destination, const VYQSMOSTServer_DeviceInfoVector* source);
// Unlike the readers, a copy does not release what the destination held; a vector still stored
// there leaks unless it is freed first.
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTTypes_Registry_Copy(VYQSMOSTTypes_Registry** destination, const VYQSMOSTTypes_Registry* source);
// Judge success by the return value: a null copy stands for an empty source as well as for a
// failure.
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTTypes_FBlockKeyVector_Copy(VYQSMOSTTypes_FBlockKeyVector** destination, const VYQSMOSTTypes_FBlockKeyVector* source);
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTTypes_FBlockKeyStringType_Copy(VYQSMOSTTypes_FBlockKeyStringType* destination, const VYQSMOSTTypes_FBlockKeyStringType* source);
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTTypes_FBlockKeyStringVector_Copy(VYQSMOSTTypes_FBlockKeyStringVector** destination, const VYQSMOSTTypes_FBlockKeyStringVector* source);
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTTypes_tTransmissionVariant_Copy(VYQSMOSTTypes_tTransmissionVariant* destination, const VYQSMOSTTypes_tTransmissionVariant* source);
// The copy has its own payload, so the source may be freed while the copy is still in use.
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTTypes_MessageType_Copy(VYQSMOSTTypes_MessageType* destination, const VYQSMOSTTypes_MessageType* source);
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTTypes_MessageVector_Copy(VYQSMOSTTypes_MessageVector** destination, const VYQSMOSTTypes_MessageVector* source);

/* Frees: texts, buffers and vectors (elements from the last to the first, then the block); the
 * record is zero-filled, a vector pointer set to null. */
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_DeviceInfoVector_Free(VYQSMOSTServer_DeviceInfoVector** value);
// Takes the address of the pointer in order to null it; a repeated call then finds an empty vector
// instead of a dangling block.
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTTypes_Registry_Free(VYQSMOSTTypes_Registry** value);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTTypes_FBlockKeyVector_Free(VYQSMOSTTypes_FBlockKeyVector** value);
// Releases the text, not the record itself, whose memory stays with whoever holds it. The same
// goes for the message record.
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTTypes_FBlockKeyStringType_Free(VYQSMOSTTypes_FBlockKeyStringType* value);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTTypes_FBlockKeyStringVector_Free(VYQSMOSTTypes_FBlockKeyStringVector** value);
// The variant owns no memory, so zero-filling is all there is to do.
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTTypes_tTransmissionVariant_Free(VYQSMOSTTypes_tTransmissionVariant* value);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTTypes_MessageType_Free(VYQSMOSTTypes_MessageType* value);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTTypes_MessageVector_Free(VYQSMOSTTypes_MessageVector** value);

KOVIPC_AUTOTEST_EXPORT void VYQSMOSTTypes_tTransmissionVariant_Init(VYQSMOSTTypes_tTransmissionVariant* value);

/* ---- Argument lists ----------------------------------------------------------------------- */

typedef struct VYQSMOSTServer_InformationConnectArgList { VYQSMOSTServer_DeviceInfoVector* devices; } VYQSMOSTServer_InformationConnectArgList;
// Carries keys without device ids, as the next two lists do. Only the connect list pairs both, so
// a receiver that needs the device later has to remember it from there.
typedef struct VYQSMOSTServer_InformationDisconnectArgList { VYQSMOSTTypes_FBlockKeyVector* keys; } VYQSMOSTServer_InformationDisconnectArgList;
typedef struct VYQSMOSTServer_InformationActivateArgList { VYQSMOSTTypes_FBlockKeyVector* keys; } VYQSMOSTServer_InformationActivateArgList;
typedef struct VYQSMOSTServer_InformationDeactivateArgList { VYQSMOSTTypes_FBlockKeyVector* keys; } VYQSMOSTServer_InformationDeactivateArgList;
typedef struct VYQSMOSTServer_InformationRegistryArgList { VYQSMOSTTypes_Registry* registry; } VYQSMOSTServer_InformationRegistryArgList;
// The message lies in the list by value, so freeing the list ends the record that a callback was
// given.
typedef struct VYQSMOSTServer_InformationProcessMessageArgList { VYQSMOSTTypes_MessageType message; } VYQSMOSTServer_InformationProcessMessageArgList;
typedef struct VYQSMOSTServer_RegisterMOSTClientExtArgList { char* text; } VYQSMOSTServer_RegisterMOSTClientExtArgList;
// clientId is the id delivered to responseMOSTClient, not the request id that a request returns.
typedef struct VYQSMOSTServer_RequestRegisterDevicesArgList { uint32_t clientId; VYQSMOSTTypes_FBlockKeyVector* keys; } VYQSMOSTServer_RequestRegisterDevicesArgList;
typedef struct VYQSMOSTServer_RequestRegisterDevCtrlsArgList { uint32_t clientId; VYQSMOSTTypes_FBlockKeyVector* keys; } VYQSMOSTServer_RequestRegisterDevCtrlsArgList;
typedef struct VYQSMOSTServer_RequestUnregisterDevicesArgList { uint32_t clientId; VYQSMOSTTypes_FBlockKeyVector* keys; } VYQSMOSTServer_RequestUnregisterDevicesArgList;
typedef struct VYQSMOSTServer_RequestUnregisterDevCtrlsArgList { uint32_t clientId; VYQSMOSTTypes_FBlockKeyVector* keys; } VYQSMOSTServer_RequestUnregisterDevCtrlsArgList;
typedef struct VYQSMOSTServer_RequestSetRegistryFilterArgList { uint32_t value; VYQSMOSTTypes_FBlockKeyVector* keys; } VYQSMOSTServer_RequestSetRegistryFilterArgList;
typedef struct VYQSMOSTServer_RequestProcessMessageArgList { uint32_t clientId; VYQSMOSTTypes_MessageType message; } VYQSMOSTServer_RequestProcessMessageArgList;
// One client id covers all messages of the vector.
typedef struct VYQSMOSTServer_RequestProcessMessageVectorArgList { uint32_t clientId; VYQSMOSTTypes_MessageVector* messages; } VYQSMOSTServer_RequestProcessMessageVectorArgList;
typedef struct VYQSMOSTServer_RequestRegisterExtDevicesArgList { uint32_t value; VYQSMOSTTypes_FBlockKeyStringVector* devices; } VYQSMOSTServer_RequestRegisterExtDevicesArgList;

/* Free what the list owns and zero-fill it. */
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_InformationConnectArgList_Free(VYQSMOSTServer_InformationConnectArgList* list);
// Frees the members, not the list, which may be a local variable.
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_InformationDisconnectArgList_Free(VYQSMOSTServer_InformationDisconnectArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_InformationActivateArgList_Free(VYQSMOSTServer_InformationActivateArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_InformationDeactivateArgList_Free(VYQSMOSTServer_InformationDeactivateArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_InformationRegistryArgList_Free(VYQSMOSTServer_InformationRegistryArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_InformationProcessMessageArgList_Free(VYQSMOSTServer_InformationProcessMessageArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_RegisterMOSTClientExtArgList_Free(VYQSMOSTServer_RegisterMOSTClientExtArgList* list);
// Requests take const vectors that remain the caller's. A list that merely borrows such a vector
// must not come here, or the caller's block is freed under it.
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_RequestRegisterDevicesArgList_Free(VYQSMOSTServer_RequestRegisterDevicesArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_RequestRegisterDevCtrlsArgList_Free(VYQSMOSTServer_RequestRegisterDevCtrlsArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_RequestUnregisterDevicesArgList_Free(VYQSMOSTServer_RequestUnregisterDevicesArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_RequestUnregisterDevCtrlsArgList_Free(VYQSMOSTServer_RequestUnregisterDevCtrlsArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_RequestSetRegistryFilterArgList_Free(VYQSMOSTServer_RequestSetRegistryFilterArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_RequestProcessMessageArgList_Free(VYQSMOSTServer_RequestProcessMessageArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_RequestProcessMessageVectorArgList_Free(VYQSMOSTServer_RequestProcessMessageVectorArgList* list);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServer_RequestRegisterExtDevicesArgList_Free(VYQSMOSTServer_RequestRegisterExtDevicesArgList* list);

/* ---- The proxy ---------------------------------------------------------------------------- */

struct VYQSMOSTServerProxy;
// Declared ahead of the struct because the callback types name the proxy and the struct in turn
// holds the callbacks.
typedef struct VYQSMOSTServerProxy VYQSMOSTServerProxy;

// Brings the client id that later requests need; until it has arrived, devices and controllers
// cannot be registered under it.
typedef void (*VYQSMOSTServer_ResponseMOSTClientCallback)(VYQSMOSTServerProxy* proxy, uint32_t clientId, uint16_t deviceId);
/* The record (and its payload) belongs to the dispatcher and is freed after the call. */
typedef void (*VYQSMOSTServer_ProcessMessageCallback)(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_MessageType* message);
typedef void (*VYQSMOSTServer_Information2Callback)(VYQSMOSTServerProxy* proxy, uint16_t first, uint8_t second);
typedef void (*VYQSMOSTServer_DeviceInfoVectorCallback)(VYQSMOSTServerProxy* proxy, const VYQSMOSTServer_DeviceInfoVector* devices);
// Same data as the vector form, with the length passed separately; read no further than count.
typedef void (*VYQSMOSTServer_DeviceInfoArrayCallback)(VYQSMOSTServerProxy* proxy, const VYQSMOSTServer_DeviceInfo* devices, uint32_t count);
typedef void (*VYQSMOSTServer_KeyVectorCallback)(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_FBlockKeyVector* keys);
typedef void (*VYQSMOSTServer_KeyArrayCallback)(VYQSMOSTServerProxy* proxy, const uint16_t* keys, uint32_t count);
typedef void (*VYQSMOSTServer_Information7Callback)(VYQSMOSTServerProxy* proxy, uint32_t first, uint16_t second, uint16_t third);
typedef void (*VYQSMOSTServer_Information8Callback)(VYQSMOSTServerProxy* proxy, uint32_t value);
typedef void (*VYQSMOSTServer_RegistryCallback)(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_Registry* registry);
typedef void (*VYQSMOSTServer_RegistryArrayCallback)(VYQSMOSTServerProxy* proxy, const VYQSMOSTTypes_RegistryEntry* entries, uint32_t count);
/* A request's result: the kind (VYQ_KIND_RESULT_OK, _FAILED, _TIMEOUT) and the header. */
typedef void (*VYQSMOSTServer_RequestResultCallback)(VYQSMOSTServerProxy* proxy, uint32_t kind, const VYQMessageHeader* header);
typedef void (*VYQSMOSTServer_RejectedCallback)(VYQSMOSTServerProxy* proxy, uint32_t id, const VYQMessageHeader* header);
// Shared by four slots, so the meaning of value and data depends on the slot that is called.
typedef void (*VYQSMOSTServer_HookCallback)(VYQSMOSTServerProxy* proxy, int32_t value, void* data);
// Passes the id alone; value and state are read from the proxy's attribute fields.
typedef void (*VYQSMOSTServer_AttributeCallback)(VYQSMOSTServerProxy* proxy, uint32_t attributeId);

/* Attribute states. */
enum {
    // Being 0, it is the state that zero-filling a proxy gives.
    VYQSMOSTSERVER_ATTRIBUTE_NEVER = 0,
    // Keeps a missing value apart from a real 0: the attribute field means something only in the
    // state VALUE.
    VYQSMOSTSERVER_ATTRIBUTE_NO_VALUE = 1,
    VYQSMOSTSERVER_ATTRIBUTE_VALUE = 2
};

struct VYQSMOSTServerProxy {
    // The hooks get a VYQClient* and can take it for the proxy only while this member is at offset
    // 0; a member placed before it would shift all their accesses.
    VYQClient client; /* first: the proxy is passed to the middleware as its client */

    uint32_t attributeC0000000;
    // Each attribute is followed by its state, one of the three above; check it before using the
    // value.
    int32_t attributeC0000000State;
    // To keep the registry beyond the life of the proxy, duplicate it with
    // VYQSMOSTTypes_Registry_Copy().
    VYQSMOSTTypes_Registry* attributeC0000001; /* owned */
    int32_t attributeC0000001State;
    uint16_t attributeC0000002;
    int32_t attributeC0000002State;
    uint32_t attributeC0000003;
    int32_t attributeC0000003State;
    uint16_t attributeC0000004;
    int32_t attributeC0000004State;

    // The number beside a slot is the id of the message that it serves. The slots run in the
    // connection's thread, so a handler must not touch objects of other threads directly;
    // VyqMostWrapper queues calls to the client instead.
    VYQSMOSTServer_ResponseMOSTClientCallback responseMOSTClient;          /* 0x80000000 */
    // A handler that passes the message on to another thread has to copy it first, as the record
    // is gone once the handler returns.
    VYQSMOSTServer_ProcessMessageCallback informationProcessMessage;       /* 0x80000001 */
    VYQSMOSTServer_Information2Callback information80000002;
    VYQSMOSTServer_DeviceInfoVectorCallback informationConnect;            /* 0x80000003 */
    // Second slot for the same message, for handlers that want an array and a count; the key and
    // registry messages have such pairs too.
    VYQSMOSTServer_DeviceInfoArrayCallback informationConnectArray;
    VYQSMOSTServer_KeyVectorCallback informationDisconnect;                /* 0x80000004 */
    VYQSMOSTServer_KeyArrayCallback informationDisconnectArray;
    VYQSMOSTServer_KeyVectorCallback informationActivate;                  /* 0x80000005 */
    VYQSMOSTServer_KeyArrayCallback informationActivateArray;
    VYQSMOSTServer_KeyVectorCallback informationDeactivate;                /* 0x80000006 */
    VYQSMOSTServer_KeyArrayCallback informationDeactivateArray;
    VYQSMOSTServer_Information7Callback information80000007;
    VYQSMOSTServer_Information8Callback information80000008;
    VYQSMOSTServer_RegistryCallback informationRegistry;                   /* 0x80000009 */
    VYQSMOSTServer_RegistryArrayCallback informationRegistryArray;
    // Valid indexes are 0 to 17; a number taken from a received header has to be checked against
    // the count before it is used here.
    VYQSMOSTServer_RequestResultCallback requestResult[VYQSMOSTSERVER_REQUEST_COUNT]; /* by request number */
    // One slot for all requests, in contrast to requestResult, so the handler tells them apart by
    // the id.
    VYQSMOSTServer_RejectedCallback rejected;                              /* kind 0x201 */
    VYQSMOSTServer_HookCallback componentConnected;
    VYQSMOSTServer_HookCallback componentDisconnected;
    VYQSMOSTServer_AttributeCallback attributeUpdate;
    VYQSMOSTServer_HookCallback internalEvent;
    VYQSMOSTServer_HookCallback notification;
};

/* Life cycle. */
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTServerProxy_Init(VYQSMOSTServerProxy* proxy, const char* instanceName);
// MostServiceWorker::run() does without this and Stop: it calls Init, adds the proxy to a
// connection of its own and ends with Free.
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTServerProxy_Start(VYQSMOSTServerProxy* proxy, const char* instanceName);
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTServerProxy_Stop(VYQSMOSTServerProxy* proxy);
// Releases what the proxy holds, not the struct, which run() deletes afterwards. The proxy must
// have left its connection by then.
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServerProxy_Free(VYQSMOSTServerProxy* proxy);
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTServerProxy_SetNotification(VYQSMOSTServerProxy* proxy, uint32_t attributeId);
// Takes back a single attribute; the next function needs no id because it covers them all.
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTServerProxy_ClearNotification(VYQSMOSTServerProxy* proxy, uint32_t attributeId);
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTServerProxy_ClearAllNotifications(VYQSMOSTServerProxy* proxy);
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTServerProxy_SendInternalEvent(VYQSMOSTServerProxy* proxy, int32_t eventId, void* data);
KOVIPC_AUTOTEST_EXPORT int VYQSMOSTServerProxy_PostInternalEvent(VYQSMOSTServerProxy* proxy, int32_t eventId, void* data);

/* Hooks entered into the middleware's client part. */
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServerProxy_OnConnected(VYQClient* client, int32_t value, void* data);
// Meant for the middleware to call, which knows the proxy merely as a VYQClient.
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServerProxy_OnDisconnected(VYQClient* client, int32_t value, void* data);
// Uses the header to tell which message the stream holds, reads its arguments and calls the
// matching slot; what it read is freed once the slot returns.
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServerProxy_Dispatch(VYQClient* client, VYQStream* stream, const VYQMessageHeader* header);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServerProxy_OnInternalEvent(VYQClient* client, int32_t value, void* data);
KOVIPC_AUTOTEST_EXPORT void VYQSMOSTServerProxy_OnNotification(VYQClient* client, int32_t value, void* data);

/* Requests: each returns the request id, or -1 when its arguments could not be written (nothing
 * is sent then). The Ex forms take an element array and a count instead of a vector. */
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestRegisterDevices(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_FBlockKeyVector* keys);
// Saves building a vector when the keys already lie in an array, such as the data of a
// QList<quint16>.
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestRegisterDevicesEx(VYQSMOSTServerProxy* proxy, uint32_t clientId, const uint16_t* keys, uint32_t count);
// An id other than -1 says that the request was written, not that the service carried it out; the
// outcome comes later through requestResult.
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestRegisterDevCtrls(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_FBlockKeyVector* keys);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestRegisterDevCtrlsEx(VYQSMOSTServerProxy* proxy, uint32_t clientId, const uint16_t* keys, uint32_t count);
// The message is const and stays the caller's, who frees its payload after the call, also when -1
// comes back.
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestProcessMessage(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_MessageType* message);
// Returns a request id like the others; the client id follows in responseMOSTClient.
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RegisterMOSTClient(VYQSMOSTServerProxy* proxy, const uint32_t* informationIds, uint32_t count);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestUnregisterDevices(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_FBlockKeyVector* keys);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestUnregisterDevicesEx(VYQSMOSTServerProxy* proxy, uint32_t clientId, const uint16_t* keys, uint32_t count);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestUnregisterDevCtrls(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_FBlockKeyVector* keys);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestUnregisterDevCtrlsEx(VYQSMOSTServerProxy* proxy, uint32_t clientId, const uint16_t* keys, uint32_t count);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestChangeInstID(VYQSMOSTServerProxy* proxy, uint32_t first, uint16_t second, uint8_t third);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestCleanUp(VYQSMOSTServerProxy* proxy, uint32_t value);
// Takes no client id, in contrast to the requests for devices and controllers: the proxy alone
// says who is leaving.
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_UnRegisterMOSTClient(VYQSMOSTServerProxy* proxy);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RegisterMOSTSubnet(VYQSMOSTServerProxy* proxy, uint16_t value, const uint32_t* informationIds, uint32_t count);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_UnRegisterMOSTSubnet(VYQSMOSTServerProxy* proxy);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestSetRegistryFilter(VYQSMOSTServerProxy* proxy, uint32_t value, const VYQSMOSTTypes_FBlockKeyVector* keys);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestSetRegistryFilterEx(VYQSMOSTServerProxy* proxy, uint32_t value, const uint16_t* keys, uint32_t count);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestSetCommunicationCtrl(VYQSMOSTServerProxy* proxy, uint32_t value);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestRegisterExtDevices(VYQSMOSTServerProxy* proxy, uint32_t value, const VYQSMOSTTypes_FBlockKeyStringVector* devices);
// The texts in the array remain the caller's.
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestRegisterExtDevicesEx(VYQSMOSTServerProxy* proxy, uint32_t value, const VYQSMOSTTypes_FBlockKeyStringType* devices, uint32_t count);
// Sends the whole vector under one request id, so a result applies to the request and does not
// single out a message.
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestProcessMessageVector(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_MessageVector* messages);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestProcessMessageVectorEx(VYQSMOSTServerProxy* proxy, uint32_t clientId, const VYQSMOSTTypes_MessageType* messages, uint32_t count);
// Differs from RegisterMOSTClient by the text; its counterpart is UnRegisterMOSTClientExt.
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RegisterMOSTClientExt(VYQSMOSTServerProxy* proxy, const char* text, const uint32_t* informationIds, uint32_t count);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_UnRegisterMOSTClientExt(VYQSMOSTServerProxy* proxy);
KOVIPC_AUTOTEST_EXPORT int32_t VYQSMOSTServer_RequestEnableNotificationProxy(VYQSMOSTServerProxy* proxy, uint32_t value);

#ifdef __cplusplus
}
#endif

#endif /* VYQSMOSTSERVERPROXY_P_H */
