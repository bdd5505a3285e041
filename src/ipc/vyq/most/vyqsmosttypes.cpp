// Stream forms, copies and releases of the MOST service interface's records.
#include "ipc/vyq/most/private/vyqsmostserverproxy_p.h"
#include "ipc/vyq/most/private/vyqstreamfields_p.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

using namespace VyqStreamFields;

// The fewest stream bytes one element takes, for the count check of vector reads.
template <typename E>
struct WireSize;
template <>
struct WireSize<VYQSMOSTServer_DeviceInfo> { static constexpr uint32_t value = 4; };
template <>
struct WireSize<VYQSMOSTTypes_RegistryEntry> { static constexpr uint32_t value = 4; };
template <>
struct WireSize<uint16_t> { static constexpr uint32_t value = 2; };
template <>
struct WireSize<VYQSMOSTTypes_FBlockKeyStringType> { static constexpr uint32_t value = 6; };
template <>
struct WireSize<VYQSMOSTTypes_MessageType> { static constexpr uint32_t value = 24; };

template <typename V>
using Element = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<V&>().elements[0])>>;

// Returns null both for a count of 0 and for a failed allocation, so callers deal with 0 before
// they treat null as an error. The block comes zeroed from calloc, and a half-filled vector can be
// released because of that: elements not yet reached hold null pointers.
template <typename V>
V* allocVector(uint32_t count)
{
    if (count == 0)
        return nullptr;
    using E = Element<V>;
    // Rejects a count whose byte size would wrap size_t and give a block far too short for its
    // elements. Dividing the limit, rather than multiplying the count, keeps the test itself from
    // overflowing.
    if (count > (SIZE_MAX - offsetof(V, elements)) / sizeof(E))
        return nullptr;
    const std::size_t size = offsetof(V, elements) + static_cast<std::size_t>(count) * sizeof(E);
    // Never goes below sizeof(V), so that the whole struct lies inside the block even when a few
    // small elements end before the struct's own size, padding included.
    auto* vector = static_cast<V*>(std::calloc(1, size < sizeof(V) ? sizeof(V) : size));
    if (vector)
        vector->count = count;
    return vector;
}

// Element releases: plain elements own nothing.
void freeElement(VYQSMOSTServer_DeviceInfo*) {}
void freeElement(VYQSMOSTTypes_RegistryEntry*) {}
void freeElement(uint16_t*) {}
// Releases only what the element owns. The element's own storage is part of the vector's block and
// goes with it in freeVector.
void freeElement(VYQSMOSTTypes_FBlockKeyStringType* e) { VYQSMOSTTypes_FBlockKeyStringType_Free(e); }
void freeElement(VYQSMOSTTypes_MessageType* e) { VYQSMOSTTypes_MessageType_Free(e); }

// Takes the address of the caller's pointer so that it can be cleared: a second call then finds
// null and does nothing. A null address and a null vector are both accepted.
template <typename V>
void freeVector(V** value)
{
    if (!value || !*value)
        return;
    V* vector = *value;
    // Runs from the last element to the first. With an unsigned index the loop counts i from count
    // down to 1 and uses i - 1, so a count of 3 releases elements 2, 1 and 0 and stops without
    // wrapping below zero.
    for (uint32_t i = vector->count; i > 0; --i)
        freeElement(&vector->elements[i - 1]);
    // One free is enough, since count and elements share one block. It has to follow the loop,
    // which still reads the elements.
    std::free(vector);
    *value = nullptr;
}

// The overloads of writeElement, readElement, copyElement and freeElement let the vector templates
// pick the right handling by element type. They must be declared before the templates: uint16_t
// has no associated namespace, so an overload declared later would not be found for it.
int writeElement(VYQStream* s, const VYQSMOSTServer_DeviceInfo* e) { return VYQWriteVYQSMOSTServer_DeviceInfo(s, e); }
int writeElement(VYQStream* s, const VYQSMOSTTypes_RegistryEntry* e) { return VYQWriteVYQSMOSTTypes_RegistryEntry(s, e); }
int writeElement(VYQStream* s, const uint16_t* e) { return write16(s, *e); }
int writeElement(VYQStream* s, const VYQSMOSTTypes_FBlockKeyStringType* e) { return VYQWriteVYQSMOSTTypes_FBlockKeyStringType(s, e); }
int writeElement(VYQStream* s, const VYQSMOSTTypes_MessageType* e) { return VYQWriteVYQSMOSTTypes_MessageType(s, e); }

int readElement(VYQStream* s, VYQSMOSTServer_DeviceInfo* e) { return VYQReadVYQSMOSTServer_DeviceInfo(s, e); }
int readElement(VYQStream* s, VYQSMOSTTypes_RegistryEntry* e) { return VYQReadVYQSMOSTTypes_RegistryEntry(s, e); }
int readElement(VYQStream* s, uint16_t* e) { return read16(s, e); }
int readElement(VYQStream* s, VYQSMOSTTypes_FBlockKeyStringType* e) { return VYQReadVYQSMOSTTypes_FBlockKeyStringType(s, e); }
int readElement(VYQStream* s, VYQSMOSTTypes_MessageType* e) { return VYQReadVYQSMOSTTypes_MessageType(s, e); }

int copyElement(VYQSMOSTServer_DeviceInfo* d, const VYQSMOSTServer_DeviceInfo* s) { *d = *s; return VYQ_OK; }
int copyElement(VYQSMOSTTypes_RegistryEntry* d, const VYQSMOSTTypes_RegistryEntry* s) { *d = *s; return VYQ_OK; }
int copyElement(uint16_t* d, const uint16_t* s) { *d = *s; return VYQ_OK; }
// Elements that own memory go through their deep copy, because a plain assignment would leave two
// vectors releasing the same block.
int copyElement(VYQSMOSTTypes_FBlockKeyStringType* d, const VYQSMOSTTypes_FBlockKeyStringType* s) { return VYQSMOSTTypes_FBlockKeyStringType_Copy(d, s); }
int copyElement(VYQSMOSTTypes_MessageType* d, const VYQSMOSTTypes_MessageType* s) { return VYQSMOSTTypes_MessageType_Copy(d, s); }

// The count and the elements of an array; a null array writes a count of 0.
template <typename E>
int writeArray(VYQStream* s, const E* elements, uint32_t count)
{
    if (!s)
        return VYQ_ERROR;
    // The count must be cleared before it is written, otherwise the stream would announce elements
    // that never follow.
    if (!elements)
        count = 0;
    if (!succeeded(write32(s, count)))
        return VYQ_ERROR;
    // Stops at the first element that fails. The count and the earlier elements have been written
    // by then, so after an error the stream holds an incomplete array.
    for (uint32_t i = 0; i < count; ++i) {
        if (!succeeded(writeElement(s, &elements[i])))
            return VYQ_ERROR;
    }
    return VYQ_OK;
}

template <typename V>
int writeVector(VYQStream* s, const V* value)
{
    // A null vector and an empty one look the same in the stream, a count of 0, and readVector
    // turns both into null. The cast gives the template a typed pointer, as the element type
    // cannot be deduced from a bare nullptr.
    return value ? writeArray(s, value->elements, value->count) : writeArray(s, static_cast<const Element<V>*>(nullptr), 0);
}

// On entry *value must be null or a vector from allocVector, because it is released before
// anything is read. Once the two arguments have passed the null check, every failure leaves *value
// null, and the caller has nothing to clean up.
template <typename V>
int readVector(VYQStream* s, V** value)
{
    if (!s || !value)
        return VYQ_ERROR;
    freeVector(value);
    uint32_t count = 0;
    if (!succeeded(read32(s, &count)))
        return VYQ_ERROR;
    // An empty vector is a success with a null result, so callers must not take null alone as an
    // error. Leaving here also keeps allocVector's null for 0 from being mistaken for a failed
    // allocation.
    if (count == 0)
        return VYQ_OK;
    // A count that the bytes left cannot hold is corrupt; never allocate for it.
    if (count > VYQStreamRemaining(s) / WireSize<Element<V>>::value) {
        // With 10 bytes left and 4 bytes for each element, 10 / 4 allows 2 elements, so a count of
        // 3 ends here. Dividing the bytes left avoids the overflow that multiplying a large count
        // could cause.
        s->failed = 1;
        return VYQ_ERROR;
    }
    V* vector = allocVector<V>(count);
    if (!vector) {
        // The elements are still unread, so whatever is read next would start in the middle of
        // this vector. The stream is therefore marked as failed although its data may be sound.
        s->failed = 1;
        return VYQ_ERROR;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!succeeded(readElement(s, &vector->elements[i]))) {
            // Elements after the failed one are still zero: freeing them is harmless.
            freeVector(&vector);
            return VYQ_ERROR;
        }
    }
    *value = vector;
    return VYQ_OK;
}

// Sets *destination to null without releasing what it pointed to, so the caller must free an old
// vector first. The result is either a complete copy or null, and an empty source also gives null
// with VYQ_OK.
template <typename V>
int copyVector(V** destination, const V* source)
{
    if (!destination)
        return VYQ_ERROR;
    *destination = nullptr;
    if (!source || source->count == 0)
        return VYQ_OK;
    V* vector = allocVector<V>(source->count);
    if (!vector)
        return VYQ_ERROR;
    for (uint32_t i = 0; i < source->count; ++i) {
        // The deep copies set their pointer to null when an allocation fails, and later elements
        // are still zero, so freeVector can release the partial copy whichever element failed.
        if (!succeeded(copyElement(&vector->elements[i], &source->elements[i]))) {
            freeVector(&vector);
            return VYQ_ERROR;
        }
    }
    *destination = vector;
    return VYQ_OK;
}

// Returns null for a null text as well as for a failed allocation. A caller that must tell them
// apart checks the source text, as VYQSMOSTTypes_FBlockKeyStringType_Copy does.
char* duplicate(const char* text)
{
    if (!text)
        return nullptr;
    // One more byte for the terminator, which memcpy then copies along: "abc" takes 4 bytes.
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

} // namespace

extern "C" {

// The allocators give the caller a zeroed vector with its count already set, to be released with
// the matching _Free function. They return null for a count of 0 too.
VYQSMOSTServer_DeviceInfoVector* VYQSMOSTServer_DeviceInfoVector_Alloc(uint32_t count) { return allocVector<VYQSMOSTServer_DeviceInfoVector>(count); }
VYQSMOSTTypes_Registry* VYQSMOSTTypes_Registry_Alloc(uint32_t count) { return allocVector<VYQSMOSTTypes_Registry>(count); }
VYQSMOSTTypes_FBlockKeyVector* VYQSMOSTTypes_FBlockKeyVector_Alloc(uint32_t count) { return allocVector<VYQSMOSTTypes_FBlockKeyVector>(count); }
VYQSMOSTTypes_FBlockKeyStringVector* VYQSMOSTTypes_FBlockKeyStringVector_Alloc(uint32_t count) { return allocVector<VYQSMOSTTypes_FBlockKeyStringVector>(count); }
VYQSMOSTTypes_MessageVector* VYQSMOSTTypes_MessageVector_Alloc(uint32_t count) { return allocVector<VYQSMOSTTypes_MessageVector>(count); }

// ---- writers ----------------------------------------------------------------------------------

int VYQWriteVYQSMOSTServer_DeviceInfo(VYQStream* s, const VYQSMOSTServer_DeviceInfo* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    // The order of the fields is the stream format and must stay the same as in the matching
    // reader. The && chain stops at the first failed write, leaving the earlier fields in the
    // stream.
    return succeeded(write16(s, v->deviceId)) && succeeded(write16(s, v->functionBlockKey)) ? VYQ_OK : VYQ_ERROR;
}

// Unlike the writers of single records, the vector writers accept a null record and write it as a
// count of 0.
int VYQWriteVYQSMOSTServer_DeviceInfoVector(VYQStream* s, const VYQSMOSTServer_DeviceInfoVector* v) { return writeVector(s, v); }

int VYQWriteVYQSMOSTTypes_RegistryEntry(VYQStream* s, const VYQSMOSTTypes_RegistryEntry* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    return succeeded(write16(s, v->first)) && succeeded(write16(s, v->second)) ? VYQ_OK : VYQ_ERROR;
}

int VYQWriteVYQSMOSTTypes_Registry(VYQStream* s, const VYQSMOSTTypes_Registry* v) { return writeVector(s, v); }
int VYQWriteVYQSMOSTTypes_FBlockKeyVector(VYQStream* s, const VYQSMOSTTypes_FBlockKeyVector* v) { return writeVector(s, v); }

int VYQWriteVYQSMOSTTypes_FBlockKeyStringType(VYQStream* s, const VYQSMOSTTypes_FBlockKeyStringType* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    // The string writer wants the address of a string pointer, so it gets that of a local one and
    // not of the record's own member.
    const char* text = v->text;
    return succeeded(write16(s, v->functionBlockKey)) && succeeded(VYQWriteString2(s, &text)) ? VYQ_OK : VYQ_ERROR;
}

int VYQWriteVYQSMOSTTypes_FBlockKeyStringVector(VYQStream* s, const VYQSMOSTTypes_FBlockKeyStringVector* v) { return writeVector(s, v); }

int VYQWriteVYQSMOSTTypes_tTransmissionVariant(VYQStream* s, const VYQSMOSTTypes_tTransmissionVariant* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    if (!succeeded(write32(s, v->kind)))
        return VYQ_ERROR;
    // Only kinds 1 and 2 are followed by a value; any other kind is written alone. The reader
    // tests the same two kinds, and a change to one side only would shift everything that follows
    // in the stream.
    if ((v->kind == 1 || v->kind == 2) && !succeeded(write32(s, v->value)))
        return VYQ_ERROR;
    return VYQ_OK;
}

int VYQWriteVYQSMOSTTypes_MessageHeaderType(VYQStream* s, const VYQSMOSTTypes_MessageHeaderType* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    // The fields go out one by one instead of as a memory block, which keeps the struct's padding
    // out of the stream. The reserved field is part of the format and has to be written as well.
    const bool written = succeeded(write16(s, v->targetDeviceId)) && succeeded(write16(s, v->sourceDeviceId))
        && succeeded(write8(s, v->functionBlockId)) && succeeded(write8(s, v->instanceId)) && succeeded(write16(s, v->functionId))
        && succeeded(write8(s, v->operationType)) && succeeded(write32(s, v->reserved));
    return written ? VYQ_OK : VYQ_ERROR;
}

int VYQWriteVYQSMOSTTypes_MessageType(VYQStream* s, const VYQSMOSTTypes_MessageType* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    // The transmission part varies in length with its kind, so the header has no fixed offset
    // within a message and can only be found by reading the parts in this order.
    const bool written = succeeded(write32(s, v->channel)) && succeeded(VYQWriteVYQSMOSTTypes_tTransmissionVariant(s, &v->transmission))
        && succeeded(VYQWriteVYQSMOSTTypes_MessageHeaderType(s, &v->header)) && succeeded(VYQWriteBuffer(s, &v->payload));
    return written ? VYQ_OK : VYQ_ERROR;
}

int VYQWriteVYQSMOSTTypes_MessageVector(VYQStream* s, const VYQSMOSTTypes_MessageVector* v) { return writeVector(s, v); }

// ---- readers ----------------------------------------------------------------------------------

int VYQReadVYQSMOSTServer_DeviceInfo(VYQStream* s, VYQSMOSTServer_DeviceInfo* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    // A failure on the second field leaves the first already overwritten, so the record's contents
    // count only when VYQ_OK is returned.
    return succeeded(read16(s, &v->deviceId)) && succeeded(read16(s, &v->functionBlockKey)) ? VYQ_OK : VYQ_ERROR;
}

// The vector readers release the vector that *v points to before they read, so the caller must
// initialise *v, to null if there is none.
int VYQReadVYQSMOSTServer_DeviceInfoVector(VYQStream* s, VYQSMOSTServer_DeviceInfoVector** v) { return readVector(s, v); }

int VYQReadVYQSMOSTTypes_RegistryEntry(VYQStream* s, VYQSMOSTTypes_RegistryEntry* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    return succeeded(read16(s, &v->first)) && succeeded(read16(s, &v->second)) ? VYQ_OK : VYQ_ERROR;
}

int VYQReadVYQSMOSTTypes_Registry(VYQStream* s, VYQSMOSTTypes_Registry** v) { return readVector(s, v); }
int VYQReadVYQSMOSTTypes_FBlockKeyVector(VYQStream* s, VYQSMOSTTypes_FBlockKeyVector** v) { return readVector(s, v); }

int VYQReadVYQSMOSTTypes_FBlockKeyStringType(VYQStream* s, VYQSMOSTTypes_FBlockKeyStringType* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    // Within a vector read the text starts as null, because allocVector zeroes the block. If this
    // fails there, readVector releases the whole vector, this element included.
    return succeeded(read16(s, &v->functionBlockKey)) && succeeded(VYQReadString(s, &v->text)) ? VYQ_OK : VYQ_ERROR;
}

int VYQReadVYQSMOSTTypes_FBlockKeyStringVector(VYQStream* s, VYQSMOSTTypes_FBlockKeyStringVector** v) { return readVector(s, v); }

int VYQReadVYQSMOSTTypes_tTransmissionVariant(VYQStream* s, VYQSMOSTTypes_tTransmissionVariant* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    // Clears the value first, since most kinds bring none: a record that held kind 1 and value 7
    // and now reads kind 0 ends with value 0, not a stale 7.
    VYQSMOSTTypes_tTransmissionVariant_Init(v);
    if (!succeeded(read32(s, &v->kind)))
        return VYQ_ERROR;
    if ((v->kind == 1 || v->kind == 2) && !succeeded(read32(s, &v->value)))
        return VYQ_ERROR;
    return VYQ_OK;
}

int VYQReadVYQSMOSTTypes_MessageHeaderType(VYQStream* s, VYQSMOSTTypes_MessageHeaderType* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    const bool read = succeeded(read16(s, &v->targetDeviceId)) && succeeded(read16(s, &v->sourceDeviceId))
        && succeeded(read8(s, &v->functionBlockId)) && succeeded(read8(s, &v->instanceId)) && succeeded(read16(s, &v->functionId))
        && succeeded(read8(s, &v->operationType)) && succeeded(read32(s, &v->reserved));
    return read ? VYQ_OK : VYQ_ERROR;
}

int VYQReadVYQSMOSTTypes_MessageType(VYQStream* s, VYQSMOSTTypes_MessageType* v)
{
    if (!s || !v)
        return VYQ_ERROR;
    // Nothing is released here on failure, so the record stays the caller's to free; readVector
    // does so through freeVector. The payload is read last, so an error in an earlier part leaves
    // the payload member as it was.
    const bool read = succeeded(read32(s, &v->channel)) && succeeded(VYQReadVYQSMOSTTypes_tTransmissionVariant(s, &v->transmission))
        && succeeded(VYQReadVYQSMOSTTypes_MessageHeaderType(s, &v->header)) && succeeded(VYQReadBuffer(s, &v->payload));
    return read ? VYQ_OK : VYQ_ERROR;
}

int VYQReadVYQSMOSTTypes_MessageVector(VYQStream* s, VYQSMOSTTypes_MessageVector** v) { return readVector(s, v); }

// ---- copies -----------------------------------------------------------------------------------

int VYQSMOSTServer_DeviceInfoVector_Copy(VYQSMOSTServer_DeviceInfoVector** d, const VYQSMOSTServer_DeviceInfoVector* s) { return copyVector(d, s); }
// The vector copies overwrite *d without freeing it, so a vector already held there must be
// released first.
int VYQSMOSTTypes_Registry_Copy(VYQSMOSTTypes_Registry** d, const VYQSMOSTTypes_Registry* s) { return copyVector(d, s); }
int VYQSMOSTTypes_FBlockKeyVector_Copy(VYQSMOSTTypes_FBlockKeyVector** d, const VYQSMOSTTypes_FBlockKeyVector* s) { return copyVector(d, s); }

// Overwrites d->text without releasing it, so d must not own a text on entry. The copied text
// belongs to d.
int VYQSMOSTTypes_FBlockKeyStringType_Copy(VYQSMOSTTypes_FBlockKeyStringType* d, const VYQSMOSTTypes_FBlockKeyStringType* s)
{
    if (!d || !s)
        return VYQ_ERROR;
    d->functionBlockKey = s->functionBlockKey;
    d->text = duplicate(s->text);
    // Null is a valid text and copies as null. The copy has failed only when the source has a text
    // and the duplicate is null.
    return !s->text || d->text ? VYQ_OK : VYQ_ERROR;
}

int VYQSMOSTTypes_FBlockKeyStringVector_Copy(VYQSMOSTTypes_FBlockKeyStringVector** d, const VYQSMOSTTypes_FBlockKeyStringVector* s) { return copyVector(d, s); }

int VYQSMOSTTypes_tTransmissionVariant_Copy(VYQSMOSTTypes_tTransmissionVariant* d, const VYQSMOSTTypes_tTransmissionVariant* s)
{
    if (!d || !s)
        return VYQ_ERROR;
    *d = *s;
    return VYQ_OK;
}

// A copy owns its own payload, so that the source and the copy can both be freed.
int VYQSMOSTTypes_MessageType_Copy(VYQSMOSTTypes_MessageType* d, const VYQSMOSTTypes_MessageType* s)
{
    if (!d || !s)
        return VYQ_ERROR;
    // The first three members are copied by value; only the payload needs memory of its own. An
    // old payload in d is not released, and d and s must be different records, because d->payload
    // is cleared before s->payload is tested.
    d->channel = s->channel;
    d->transmission = s->transmission;
    d->header = s->header;
    // Cleared before the allocation, so that d can still be passed to
    // VYQSMOSTTypes_MessageType_Free if malloc fails.
    d->payload = nullptr;
    if (s->payload) {
        // The size covers the whole buffer record for that length, so the single memcpy below
        // brings over the length field together with the bytes.
        d->payload = static_cast<VYQBuffer*>(std::malloc(VYQ_BUFFER_SIZE(s->payload->length)));
        if (!d->payload)
            return VYQ_ERROR;
        std::memcpy(d->payload, s->payload, VYQ_BUFFER_SIZE(s->payload->length));
    }
    return VYQ_OK;
}

int VYQSMOSTTypes_MessageVector_Copy(VYQSMOSTTypes_MessageVector** d, const VYQSMOSTTypes_MessageVector* s) { return copyVector(d, s); }

// ---- releases ---------------------------------------------------------------------------------

void VYQSMOSTServer_DeviceInfoVector_Free(VYQSMOSTServer_DeviceInfoVector** v) { freeVector(v); }
void VYQSMOSTTypes_Registry_Free(VYQSMOSTTypes_Registry** v) { freeVector(v); }
void VYQSMOSTTypes_FBlockKeyVector_Free(VYQSMOSTTypes_FBlockKeyVector** v) { freeVector(v); }

void VYQSMOSTTypes_FBlockKeyStringType_Free(VYQSMOSTTypes_FBlockKeyStringType* v)
{
    if (!v)
        return;
    VYQFree(v->text);
    // Clears the released pointer so that it cannot be freed twice. The record itself is not
    // freed, as it may be an element inside a vector or a member of another struct.
    std::memset(v, 0, sizeof *v);
}

void VYQSMOSTTypes_FBlockKeyStringVector_Free(VYQSMOSTTypes_FBlockKeyStringVector** v) { freeVector(v); }
// The variant owns no memory, so releasing it only resets it to kind 0 and value 0.
void VYQSMOSTTypes_tTransmissionVariant_Free(VYQSMOSTTypes_tTransmissionVariant* v) { VYQSMOSTTypes_tTransmissionVariant_Init(v); }

void VYQSMOSTTypes_MessageType_Free(VYQSMOSTTypes_MessageType* v)
{
    if (!v)
        return;
    VYQFree(v->payload);
    // Wipes the whole record, not just the payload pointer, so a released message is in the same
    // all-zero state as a new element from allocVector.
    std::memset(v, 0, sizeof *v);
}

void VYQSMOSTTypes_MessageVector_Free(VYQSMOSTTypes_MessageVector** v) { freeVector(v); }

// Kind 0 is the state without a value, which the writer sends as the kind alone.
void VYQSMOSTTypes_tTransmissionVariant_Init(VYQSMOSTTypes_tTransmissionVariant* v)
{
    if (!v)
        return;
    v->kind = 0;
    v->value = 0;
}

// ---- argument lists ---------------------------------------------------------------------------

#define KOV_ARGLIST_FREE(List, body)                                                                                   \
    void VYQSMOSTServer_##List##_Free(VYQSMOSTServer_##List* list)                                                     \
    {                                                                                                                  \
        if (!list)                                                                                                     \
            return;                                                                                                    \
        body;                                                                                                          \
        std::memset(list, 0, sizeof *list);                                                                            \
    }

// Each line below defines one release function for an argument list. The list's owned member is
// released first, while its pointer is still there, and then the list is zeroed, so releasing it
// again finds no old pointer. The list's own storage stays with the caller.
KOV_ARGLIST_FREE(InformationConnectArgList, VYQSMOSTServer_DeviceInfoVector_Free(&list->devices))
KOV_ARGLIST_FREE(InformationDisconnectArgList, VYQSMOSTTypes_FBlockKeyVector_Free(&list->keys))
KOV_ARGLIST_FREE(InformationActivateArgList, VYQSMOSTTypes_FBlockKeyVector_Free(&list->keys))
KOV_ARGLIST_FREE(InformationDeactivateArgList, VYQSMOSTTypes_FBlockKeyVector_Free(&list->keys))
KOV_ARGLIST_FREE(InformationRegistryArgList, VYQSMOSTTypes_Registry_Free(&list->registry))
KOV_ARGLIST_FREE(InformationProcessMessageArgList, VYQSMOSTTypes_MessageType_Free(&list->message))
KOV_ARGLIST_FREE(RegisterMOSTClientExtArgList, VYQFree(list->text))
KOV_ARGLIST_FREE(RequestRegisterDevicesArgList, VYQSMOSTTypes_FBlockKeyVector_Free(&list->keys))
KOV_ARGLIST_FREE(RequestRegisterDevCtrlsArgList, VYQSMOSTTypes_FBlockKeyVector_Free(&list->keys))
KOV_ARGLIST_FREE(RequestUnregisterDevicesArgList, VYQSMOSTTypes_FBlockKeyVector_Free(&list->keys))
KOV_ARGLIST_FREE(RequestUnregisterDevCtrlsArgList, VYQSMOSTTypes_FBlockKeyVector_Free(&list->keys))
KOV_ARGLIST_FREE(RequestSetRegistryFilterArgList, VYQSMOSTTypes_FBlockKeyVector_Free(&list->keys))
KOV_ARGLIST_FREE(RequestProcessMessageArgList, VYQSMOSTTypes_MessageType_Free(&list->message))
KOV_ARGLIST_FREE(RequestProcessMessageVectorArgList, VYQSMOSTTypes_MessageVector_Free(&list->messages))
KOV_ARGLIST_FREE(RequestRegisterExtDevicesArgList, VYQSMOSTTypes_FBlockKeyStringVector_Free(&list->devices))

} // extern "C"
