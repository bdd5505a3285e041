// Byte streams and buffers of the middleware.
#include "vyq/vyq_p.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps sizes below 2^31, so that adding two of them cannot wrap around in 32 bits.
constexpr uint32_t MaxStreamSize = 0x7fffffffu;

// pad and take divide by the boundary, so a 0 has to be refused before it reaches them.
bool validAlignment(uint32_t boundary) { return boundary == 1 || boundary == 2 || boundary == 4; }

bool reserve(VYQStream* s, uint32_t extra)
{
    // Written as a subtraction because `size + extra` could wrap; `size` itself never exceeds the
    // maximum.
    if (extra > MaxStreamSize - s->size)
        return false;
    const uint32_t needed = s->size + extra;
    if (needed <= s->capacity)
        return true;
    // Capacity doubles from 64, which keeps the number of reallocations low. A first request of
    // 100 bytes goes 64, 128 and stops; above half the maximum it takes exactly what is needed,
    // since doubling would pass the limit.
    uint32_t capacity = s->capacity ? s->capacity : 64;
    while (capacity < needed)
        capacity = capacity > MaxStreamSize / 2 ? needed : capacity * 2;
    // When realloc fails the old block is still valid. The result is therefore kept apart until it
    // is checked, and the stream goes on owning its old memory for VYQClose to free.
    auto* data = static_cast<unsigned char*>(std::realloc(s->data, capacity));
    if (!data)
        return false;
    s->data = data;
    s->capacity = capacity;
    return true;
}

// Zero bytes up to the next multiple of `boundary`.
bool pad(VYQStream* s, uint32_t boundary)
{
    // At size 5 with boundary 4 the gap is (4 - 1) % 4 = 3; at size 8 the inner part gives 4 and
    // the outer modulo turns it into 0.
    const uint32_t gap = (boundary - s->size % boundary) % boundary;
    if (gap == 0)
        return true;
    if (!reserve(s, gap))
        return false;
    std::memset(s->data + s->size, 0, gap);
    s->size += gap;
    return true;
}

bool append(VYQStream* s, const void* bytes, uint32_t count)
{
    if (!reserve(s, count))
        return false;
    // A null or empty string or buffer arrives here as a null pointer or a count of 0, and memcpy
    // must not be given null even for 0 bytes.
    if (count)
        std::memcpy(s->data + s->size, bytes, count);
    s->size += count;
    return true;
}

// Mode 1 is writing and mode 2 reading. A closed stream is all zero and so neither, and a failure
// sticks: every later call on that stream is refused.
bool writable(const VYQStream* s) { return s && s->mode == 1 && !s->failed; }
bool readable(const VYQStream* s) { return s && s->mode == 2 && !s->failed; }

// Marks only a write stream as failed, so that a write tried on a read stream does not spoil its
// reading. It always returns VYQ_ERROR, which lets callers return its result directly.
int failWrite(VYQStream* s)
{
    if (s && s->mode == 1)
        s->failed = 1;
    return VYQ_ERROR;
}

// Skips the gap before a value of `boundary` alignment and checks that `count` bytes follow.
bool take(VYQStream* s, uint32_t boundary, uint32_t count)
{
    const uint32_t gap = (boundary - s->position % boundary) % boundary;
    // `position` never passes `size`, and the gap is checked first, so neither subtraction can
    // wrap. With 8 bytes, position 5, boundary 4 and count 4, the gap of 3 fits but leaves 0
    // bytes, and the read fails.
    if (gap > s->size - s->position || count > s->size - s->position - gap) {
        s->failed = 1;
        return false;
    }
    // Only the gap is skipped here; the caller moves past the value once it has copied it.
    s->position += gap;
    return true;
}

bool readLength(VYQStream* s, uint32_t* length)
{
    if (!take(s, 4, 4))
        return false;
    std::memcpy(length, s->data + s->position, 4);
    s->position += 4;
    // Checked against what is really there, so that readCounted can hand out a pointer to `length`
    // readable bytes.
    if (*length > s->size - s->position) {
        s->failed = 1;
        return false;
    }
    return true;
}

// A field of a 32-bit length and that many bytes.
int writeCounted(VYQStream* s, const void* bytes, uint32_t length)
{
    // The length is aligned to 4 but the bytes after it are not padded; the next aligned write
    // adds its own gap. If the bytes do not fit, their length is already in the stream, so the
    // stream has to be marked as failed.
    if (VYQWrite(s, &length, 4, 4) != VYQ_OK || !append(s, bytes, length))
        return failWrite(s);
    return VYQ_OK;
}

// Reads a field of a 32-bit length and that many bytes. Unless the length is 0, `keep` gets the
// bytes and returns whether it could keep them; the stream fails when it could not.
template <typename Keep>
int readCounted(VYQStream* s, Keep keep)
{
    if (!readable(s))
        return VYQ_ERROR;
    uint32_t length = 0;
    if (!readLength(s, &length))
        return VYQ_ERROR;
    // A length of 0 succeeds without calling `keep`, so the callers' output stays the null they
    // set beforehand.
    if (length == 0)
        return VYQ_OK;
    if (!keep(s->data + s->position, length)) {
        s->failed = 1;
        return VYQ_ERROR;
    }
    s->position += length;
    return VYQ_OK;
}

} // namespace

extern "C" {

int VYQOpen(VYQStream* stream)
{
    if (!stream)
        return VYQ_ERROR;
    // Clears the structure without looking at it, so a stream that still owns memory must be
    // closed before it is opened again. Memory is first allocated by a write.
    std::memset(stream, 0, sizeof *stream);
    stream->mode = 1;
    stream->owned = 1;
    return VYQ_OK;
}

int VYQOpenRead(VYQStream* stream, const void* data, uint32_t size)
{
    if (!stream)
        return VYQ_ERROR;
    std::memset(stream, 0, sizeof *stream);
    // The stream has been cleared by now and keeps mode 0, so reads after this error are refused
    // too.
    if (!data && size)
        return VYQ_ERROR;
    // Borrowed, not copied: `owned` stays 0, VYQClose leaves the memory alone, and the caller has
    // to keep it alive. The const_cast is never used for writing, because mode 2 refuses writes.
    stream->data = static_cast<unsigned char*>(const_cast<void*>(data));
    stream->size = size;
    stream->mode = 2;
    return VYQ_OK;
}

void VYQClose(VYQStream* stream)
{
    if (!stream)
        return;
    if (stream->owned)
        std::free(stream->data);
    std::memset(stream, 0, sizeof *stream);
}

int VYQWrite(VYQStream* stream, const void* address, uint32_t size, uint32_t boundary)
{
    if (!writable(stream) || !address || (size != 1 && size != 2 && size != 4) || !validAlignment(boundary))
        return failWrite(stream);
    // Gaps count from the start of the stream. A 1-byte value followed by a 4-byte one puts 3 zero
    // bytes between them and ends at 8. Values keep the byte order of the host.
    if (!pad(stream, boundary) || !append(stream, address, size))
        return failWrite(stream);
    return VYQ_OK;
}

int VYQRead(VYQStream* stream, void* address, uint32_t size, uint32_t boundary)
{
    if (!address || (size != 1 && size != 2 && size != 4))
        return VYQ_ERROR;
    // Done before the stream is checked, so that a caller who ignores the result finds 0 and not
    // leftover memory.
    std::memset(address, 0, size);
    if (!readable(stream) || !validAlignment(boundary))
        return VYQ_ERROR;
    if (!take(stream, boundary, size))
        return VYQ_ERROR;
    std::memcpy(address, stream->data + stream->position, size);
    stream->position += size;
    return VYQ_OK;
}

int VYQWriteString2(VYQStream* stream, const char* const* text)
{
    if (!writable(stream) || !text)
        return failWrite(stream);
    const char* value = *text;
    // The terminating zero is counted, so an empty string has length 1 and a null one length 0,
    // and the reader can tell them apart.
    const std::size_t length = value ? std::strlen(value) + 1 : 0;
    if (length > MaxStreamSize)
        return failWrite(stream);
    return writeCounted(stream, value, static_cast<uint32_t>(length));
}

int VYQReadString(VYQStream* stream, char** text)
{
    if (!text)
        return VYQ_ERROR;
    *text = nullptr;
    return readCounted(stream, [text](const unsigned char* bytes, uint32_t length) {
        // The length is at least 1 here, because readCounted deals with 0 itself. Requiring the
        // final zero lets callers use the copy as a C string. The copy is theirs to release with
        // VYQFree.
        if (bytes[length - 1] != '\0')
            return false;
        char* copy = static_cast<char*>(std::malloc(length));
        if (!copy)
            return false;
        std::memcpy(copy, bytes, length);
        *text = copy;
        return true;
    });
}

int VYQWriteBuffer(VYQStream* stream, VYQBuffer* const* buffer)
{
    if (!writable(stream) || !buffer)
        return failWrite(stream);
    const VYQBuffer* value = *buffer;
    // A null buffer and one of length 0 are written alike, and both are read back as null.
    return writeCounted(stream, value ? value->data : nullptr, value ? value->length : 0);
}

int VYQReadBuffer(VYQStream* stream, VYQBuffer** buffer)
{
    if (!buffer)
        return VYQ_ERROR;
    *buffer = nullptr;
    return readCounted(stream, [buffer](const unsigned char* bytes, uint32_t length) {
        VYQBuffer* copy = VYQAllocBuffer(length);
        if (!copy)
            return false;
        std::memcpy(copy->data, bytes, length);
        *buffer = copy;
        return true;
    });
}

uint32_t VYQStreamRemaining(const VYQStream* stream)
{
    // A failed stream gives 0 too, so 0 alone does not show that everything was read.
    if (!readable(stream))
        return 0;
    return stream->size - stream->position;
}

VYQBuffer* VYQAllocBuffer(uint32_t length)
{
    int failing = VyqSim::failingBufferAllocations.load();
    while (failing != 0) {
        if (failing < 0)
            return nullptr;
        // Several threads may allocate at once. The exchange lets each planned failure be used up
        // by one call only; when it loses a race it reloads `failing`, and the loop decides
        // afresh.
        if (VyqSim::failingBufferAllocations.compare_exchange_weak(failing, failing - 1))
            return nullptr;
    }
    auto* buffer = static_cast<VYQBuffer*>(std::calloc(1, VYQ_BUFFER_SIZE(length)));
    if (buffer)
        buffer->length = length;
    return buffer;
}

void VYQFree(void* memory) { std::free(memory); }

} // extern "C"

namespace VyqSim {

std::atomic<int> failingBufferAllocations{0};

// These helpers drop the result because a failed write stays recorded in the stream.
void writeU8(VYQStream& s, uint8_t v) { VYQWrite(&s, &v, 1, 1); }
void writeU16(VYQStream& s, uint16_t v) { VYQWrite(&s, &v, 2, 2); }
void writeU32(VYQStream& s, uint32_t v) { VYQWrite(&s, &v, 4, 4); }

void writeMessage(VYQStream& s, const Message& m)
{
    writeU32(s, m.channel);
    writeU32(s, m.transmissionKind);
    // The value is present only for kinds 1 and 2. readMessage must follow the same order and the
    // same condition, or every field after this one would be read from the wrong place.
    if (m.transmissionKind == 1 || m.transmissionKind == 2)
        writeU32(s, m.transmissionValue);
    writeU16(s, m.targetDeviceId);
    writeU16(s, m.sourceDeviceId);
    writeU8(s, m.functionBlockId);
    writeU8(s, m.instanceId);
    writeU16(s, m.functionId);
    writeU8(s, m.operationType);
    writeU32(s, m.headerWord);
    const uint32_t length = static_cast<uint32_t>(m.payload.size());
    VYQBuffer* buffer = nullptr;
    if (length) {
        buffer = VYQAllocBuffer(length);
        if (!buffer) {
            // No stream call has failed at this point, so the flag is set by hand; otherwise a
            // message without its payload would pass as complete.
            s.failed = 1;
            return;
        }
        std::memcpy(buffer->data, m.payload.data(), length);
    }
    VYQWriteBuffer(&s, &buffer);
    // VYQWriteBuffer has copied the bytes into the stream, so the buffer can go.
    VYQFree(buffer);
}

bool readMessage(VYQStream& s, Message& m)
{
    // Starts from defaults, so fields that are absent or not reached hold no remains of an earlier
    // message. After a false result `m` may be partly filled.
    m = Message();
    bool ok = VYQRead(&s, &m.channel, 4, 4) == VYQ_OK;
    ok = ok && VYQRead(&s, &m.transmissionKind, 4, 4) == VYQ_OK;
    if (ok && (m.transmissionKind == 1 || m.transmissionKind == 2))
        ok = VYQRead(&s, &m.transmissionValue, 4, 4) == VYQ_OK;
    ok = ok && VYQRead(&s, &m.targetDeviceId, 2, 2) == VYQ_OK;
    ok = ok && VYQRead(&s, &m.sourceDeviceId, 2, 2) == VYQ_OK;
    ok = ok && VYQRead(&s, &m.functionBlockId, 1, 1) == VYQ_OK;
    ok = ok && VYQRead(&s, &m.instanceId, 1, 1) == VYQ_OK;
    ok = ok && VYQRead(&s, &m.functionId, 2, 2) == VYQ_OK;
    ok = ok && VYQRead(&s, &m.operationType, 1, 1) == VYQ_OK;
    ok = ok && VYQRead(&s, &m.headerWord, 4, 4) == VYQ_OK;
    VYQBuffer* buffer = nullptr;
    ok = ok && VYQReadBuffer(&s, &buffer) == VYQ_OK;
    if (buffer) {
        m.payload.assign(buffer->data, buffer->data + buffer->length);
        VYQFree(buffer);
    }
    return ok;
}

std::vector<uint8_t> streamBytes(const VYQStream& s)
{
    if (!s.data || !s.size)
        return {};
    return std::vector<uint8_t>(s.data, s.data + s.size);
}

bool Message::operator==(const Message& o) const
{
    // The transmission value counts only for the kinds that encode it. A message of another kind
    // therefore equals its decoded copy even if that field had been set.
    return channel == o.channel && transmissionKind == o.transmissionKind
        && (transmissionKind != 1 && transmissionKind != 2 ? true : transmissionValue == o.transmissionValue)
        && targetDeviceId == o.targetDeviceId && sourceDeviceId == o.sourceDeviceId
        && functionBlockId == o.functionBlockId && instanceId == o.instanceId && functionId == o.functionId
        && operationType == o.operationType && headerWord == o.headerWord && payload == o.payload;
}

std::vector<uint8_t> encodeMessage(const Message& message)
{
    VYQStream s;
    VYQOpen(&s);
    writeMessage(s, message);
    std::vector<uint8_t> bytes = streamBytes(s);
    VYQClose(&s);
    return bytes;
}

} // namespace VyqSim
