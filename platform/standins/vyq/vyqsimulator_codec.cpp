// The simulated MOST service's encodings: the key and device lists it sends and the requests it
// decodes for the journal.
#include "vyq/vyq_p.h"

namespace VyqSim {

namespace {

// VYQRead sets its target to 0 before it looks at the stream, so a failed read leaves 0 in `v` for
// these three helpers. Each also skips the gap in front of an aligned value.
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
    // Dividing what is left avoids the overflow that `count * minimum` could have. With 10 bytes
    // left and a minimum of 2, a count of 5 passes and 6 is refused before a loop starts.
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

} // namespace

// The result is a 32-bit count followed by the keys, 2 bytes each: three keys give 4 + 6 = 10
// bytes. An empty list still yields the 4 bytes of its count.
std::vector<uint8_t> keyVectorBytes(const std::vector<uint16_t>& keys)
{
    VYQStream s;
    VYQOpen(&s);
    writeU32(s, static_cast<uint32_t>(keys.size()));
    for (uint16_t key : keys)
        writeU16(s, key);
    // The bytes are copied out before the close, which frees the stream's own memory.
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

// Picks the argument layout by `r.number` and appends what it reads to the record's lists. What
// was read before a failure stays in the record, so the result has to be checked before the lists
// are relied on.
bool decodeRequest(RequestRecord& r)
{
    VYQStream s;
    // The stream only borrows `r.bytes`, so that vector must not change until the close.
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
        // Both are recorded even when a read failed, and are then 0.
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
        // An entry takes at least 6 bytes, a 2-byte key and the 4-byte length of its text.
        // Alignment can add to that, so the loop still stops on the first failed read.
        ok = readValue32(s, r) && readCount(s, count, 6);
        for (uint32_t i = 0; ok && i < count; ++i) {
            uint16_t key = 0;
            char* text = nullptr;
            ok = readU16(s, key) && VYQReadString(&s, &text) == VYQ_OK;
            r.keyTexts.emplace_back(key, text ? text : "");
            // The text is a heap copy owned by this loop; it is null for a text of length 0, which
            // the record keeps as an empty string.
            VYQFree(text);
        }
        break;
    }
    case RequestProcessMessageVector: {
        uint32_t count = 0;
        // A message without payload takes 28 bytes with its gaps, so the bound of 24 refuses no
        // count that could be met.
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
    // Bytes left over make a request invalid, also for a number that has no case above. A failed
    // stream reports 0 bytes remaining as well, so the flag has to be tested on its own.
    ok = ok && VYQStreamRemaining(&s) == 0 && !s.failed;
    VYQClose(&s);
    return ok;
}

} // namespace VyqSim
