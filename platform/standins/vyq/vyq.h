/*
 * Client and connection interface of the Vyq service middleware: our stand-in.
 *
 * Include as "vyq/vyq.h" and link KovVyq. The C++ classes are in "vyq/cvyqconnection.h",
 * "vyq/cvyqclient.h" and "vyq/cvyqserver.h"; the simulated MOST service and the fault injection
 * in "vyq/vyqsimulator.h".
 *
 * Model
 * -----
 * A service is offered by a server under an interface name and an instance name (the MOST
 * service: "VYQSMOSTServer", "MOSTSubSystem", version 4.5, simulated in-process on a thread of
 * its own). A client names the service it wants (VYQClientInit) and is attached to a connection
 * (VYQConnection_AddClient). While the connection's event loop runs (VYQConnection_Start) and
 * the service exists, the client is connected: its hooks are called on the loop's thread,
 * one at a time, in the order the events arrived. Sending (requests, registrations,
 * notifications, internal events) may happen from any thread.
 *
 * When a loop stops, its clients are detached from their services without a hook call (nothing
 * runs on that thread any more); the next start connects them again and calls the connected
 * hook again. When a service goes away while the loop runs, the disconnected hook is called.
 *
 * Messages
 * --------
 * A server sends a client messages of a kind and an id (VYQMessageHeader): request results
 * (VYQ_KIND_RESULT_OK, VYQ_KIND_RESULT_FAILED, VYQ_KIND_RESULT_TIMEOUT; the id is the request
 * code, the header's requestId the request's id), responses and informations
 * (VYQ_KIND_INFORMATION; the id is the response's or information's id), attribute updates
 * (VYQ_KIND_ATTRIBUTE_VALUE with a value, VYQ_KIND_ATTRIBUTE_INVALID without one) and
 * rejections of a request the service does not know (VYQ_KIND_REJECTED). The message's values
 * are read from the stream handed to the dispatch hook; the stream and its bytes belong to the
 * middleware and are valid only while the hook runs.
 *
 * Streams
 * -------
 * A stream is a byte sequence written and read in the same order. Integers of 1, 2 and 4 bytes
 * are stored in the machine's byte order on a boundary of the given alignment, counted from the
 * stream's start; the gap before them is filled with zero bytes when writing and skipped when
 * reading. A text is a 4-byte length (the bytes including the terminating NUL; 0 for a null
 * text) followed by the bytes. A buffer (VYQBuffer) is a 4-byte length followed by the bytes; a
 * null or empty buffer is written as length 0 and read as a null buffer.
 *
 * A read past the end, a text without its terminating NUL or a length larger than the bytes
 * left marks the stream as failed: the read returns VYQ_ERROR, its destination is zero-filled
 * (null for a text or buffer) and every later read fails too. Nothing is allocated for a failed
 * read.
 *
 * Memory: texts and buffers that the middleware allocates come from malloc and are released with
 * VYQFree (or free).
 *
 * Misuse (null pointers, a client that is not initialised, an unknown handle, a connection used
 * after VYQConnection_DeInit, a client added twice) is never dereferenced blindly: the call
 * returns VYQ_ERROR and the problem is listed in the simulator's violations().
 */
#ifndef VYQ_H
#define VYQ_H

#include "vyq/kovvyq_export.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results and kinds -------------------------------------------------------------------- */

enum {
    VYQ_OK = 0,
    VYQ_ERROR = -1,
    VYQ_NOT_CONNECTED = -2 /* the client is not connected to its service */
};

/* Kinds of incoming messages (VYQMessageHeader.kind). */
enum {
    VYQ_KIND_RESULT_OK = 0x000,         /* a request was carried out; id: the request code */
    VYQ_KIND_INFORMATION = 0x200,       /* a response or an information; id: its id */
    VYQ_KIND_REJECTED = 0x201,          /* the service does not know the request; id: its code */
    VYQ_KIND_ATTRIBUTE_VALUE = 0x202,   /* an attribute with its value; id: the attribute */
    VYQ_KIND_ATTRIBUTE_INVALID = 0x203, /* an attribute without a value; id: the attribute */
    VYQ_KIND_RESULT_FAILED = 0x204,     /* a request failed; id: the request code */
    VYQ_KIND_RESULT_TIMEOUT = 0x205     /* a request timed out; id: the request code */
};

/* ---- Streams and buffers ------------------------------------------------------------------ */

typedef struct VYQStream {
    unsigned char* data;
    uint32_t size;     /* bytes in the stream */
    uint32_t capacity; /* bytes allocated (writing streams) */
    uint32_t position; /* next byte to read */
    int32_t mode;      /* 0 closed, 1 writing, 2 reading */
    int32_t failed;    /* set by a failed read or write; sticky */
    int32_t owned;     /* whether data belongs to the stream */
} VYQStream;

/* A payload block: length, a second word (0), then the bytes. */
typedef struct VYQBuffer {
    uint32_t length;
    uint32_t reserved;
    unsigned char data[1];
} VYQBuffer;

/* Bytes a buffer of `length` payload bytes occupies (use it to allocate one by hand). */
#define VYQ_BUFFER_SIZE(length) (offsetof(VYQBuffer, data) + (size_t)(length))

/* Opens an empty stream for writing. */
KOVVYQ_EXPORT int VYQOpen(VYQStream* stream);
/* Opens a stream that reads `size` bytes at `data` (not copied; they must outlive the stream). */
KOVVYQ_EXPORT int VYQOpenRead(VYQStream* stream, const void* data, uint32_t size);
/* Releases what the stream allocated and zero-fills it. */
KOVVYQ_EXPORT void VYQClose(VYQStream* stream);

/* Writes or reads an integer of `size` bytes (1, 2 or 4) at a multiple of `boundary` (1, 2, 4). */
KOVVYQ_EXPORT int VYQWrite(VYQStream* stream, const void* address, uint32_t size, uint32_t boundary);
KOVVYQ_EXPORT int VYQRead(VYQStream* stream, void* address, uint32_t size, uint32_t boundary);
/* `text` is the address of a text pointer; a read allocates the text (null for length 0). */
KOVVYQ_EXPORT int VYQWriteString2(VYQStream* stream, const char* const* text);
KOVVYQ_EXPORT int VYQReadString(VYQStream* stream, char** text);
/* `buffer` is the address of a buffer pointer; a read allocates the buffer (null for 0 bytes). */
KOVVYQ_EXPORT int VYQWriteBuffer(VYQStream* stream, VYQBuffer* const* buffer);
KOVVYQ_EXPORT int VYQReadBuffer(VYQStream* stream, VYQBuffer** buffer);

/* Bytes left to read; 0 for a failed or closed stream. */
KOVVYQ_EXPORT uint32_t VYQStreamRemaining(const VYQStream* stream);

/* Allocates a buffer of `length` bytes (zero-filled, length set); null when out of memory. */
KOVVYQ_EXPORT VYQBuffer* VYQAllocBuffer(uint32_t length);
KOVVYQ_EXPORT void VYQFree(void* memory);

/* ---- Clients ------------------------------------------------------------------------------ */

struct VYQClient;

/* Header of an incoming message. */
typedef struct VYQMessageHeader {
    uint32_t size;     /* bytes of the message's values */
    uint32_t kind;     /* VYQ_KIND_... */
    uint32_t id;       /* request code, response/information id or attribute id */
    int32_t requestId; /* the request's id for results and responses; 0 otherwise */
} VYQMessageHeader;

/* Component connected (value: the service's component id, data: null), component disconnected
 * (value: the component id, data: null), internal event (value: event id, data: the pointer
 * posted), notification hook (value: attribute id, data: (void*)1 when set, (void*)0 when
 * cleared, after the service confirmed a notification change). */
typedef void (*VYQClientHook)(struct VYQClient* client, int32_t value, void* data);
/* Incoming message: read its values from `stream`. */
typedef void (*VYQDispatchHook)(struct VYQClient* client, VYQStream* stream, const VYQMessageHeader* header);

/* The client structure. Zero-fill it, call VYQInit and VYQClientInit, then enter the hooks. The
 * hooks are read when an event is dispatched; change them only while the client is not attached. */
typedef struct VYQClient {
    void* impl;              /* the middleware's state; set by VYQClientInit */
    uint32_t clientHandle;   /* handles for internal events, set by VYQClientInit */
    uint32_t channelHandle;
    VYQClientHook onConnected;
    VYQClientHook onDisconnected;
    VYQDispatchHook dispatch;
    VYQClientHook onInternalEvent;
    VYQClientHook onNotification;
} VYQClient;

/* Readies the middleware; call before every VYQClientInit (further calls do nothing). */
KOVVYQ_EXPORT void VYQInit(void);
/* Names the service the client wants. The hooks are left as they are. */
KOVVYQ_EXPORT int VYQClientInit(VYQClient* client, const char* interfaceName, const char* instanceName,
                                int majorVersion, int minorVersion);
/* Runs the client on a connection of its own in the calling thread until VYQClientStop. */
KOVVYQ_EXPORT int VYQClientRun(VYQClient* client);
KOVVYQ_EXPORT int VYQClientStop(VYQClient* client);
/* Releases the client's middleware state (detaching it from a connection first). The hook slots
 * stay as they are. */
KOVVYQ_EXPORT void VYQClientFree(VYQClient* client);

/* Attribute notifications: the service sends the attribute's value now and on every change. */
KOVVYQ_EXPORT int VYQClientSetNotification(VYQClient* client, uint32_t attributeId);
KOVVYQ_EXPORT int VYQClientClearNotification(VYQClient* client, uint32_t attributeId);
KOVVYQ_EXPORT int VYQClientClearAllNotifications(VYQClient* client);

/* A new request id: positive, process-wide unique until it wraps. 0 for a null client. */
KOVVYQ_EXPORT int32_t VYQCreateId(VYQClient* client);
/* Subscribes to informations by id (added to earlier subscriptions). */
KOVVYQ_EXPORT int VYQClientSendRegister(VYQClient* client, const uint32_t* ids, uint32_t count, int32_t requestId);
/* Sends the stream's bytes as request `requestCode`. The stream stays the caller's. */
KOVVYQ_EXPORT int VYQClientSendRequest(VYQClient* client, uint32_t requestCode, int32_t requestId,
                                       const VYQStream* stream);

/* Internal events: the client's internal-event hook is called on its loop's thread with the
 * event id and data. Post returns at once; Send waits until the hook has returned (or calls it
 * at once on the loop's own thread). `flags` must be 0. VYQ_NOT_CONNECTED when the client's
 * loop does not run. */
KOVVYQ_EXPORT int VYQPostInternalEvent(uint32_t clientHandle, uint32_t channelHandle, int flags, int32_t eventId,
                                       void* data);
KOVVYQ_EXPORT int VYQSendInternalEvent(uint32_t clientHandle, uint32_t channelHandle, int flags, int32_t eventId,
                                       void* data);

/* ---- Connections -------------------------------------------------------------------------- */

/* The caller allocates the block (52 bytes) and zero-fills it. */
typedef struct VYQConnection {
    void* impl;
    unsigned char reserved[52 - sizeof(void*)];
} VYQConnection;

KOVVYQ_EXPORT int VYQConnection_Init(VYQConnection* connection);
KOVVYQ_EXPORT int VYQConnection_AddClient(VYQConnection* connection, VYQClient* client);
KOVVYQ_EXPORT int VYQConnection_RemoveClient(VYQConnection* connection, VYQClient* client);
/* Runs the event loop in the calling thread until a stop; VYQ_OK afterwards. A stop that came
 * before the loop began ends it at once. */
KOVVYQ_EXPORT int VYQConnection_Start(VYQConnection* connection);
/* From any thread, any number of times; `flags` must be 0. */
KOVVYQ_EXPORT int VYQConnection_Stop(VYQConnection* connection, int flags);
KOVVYQ_EXPORT void VYQConnection_DeInit(VYQConnection* connection);

#ifdef __cplusplus
}
#endif

#endif /* VYQ_H */
