// The coding page reader on any 8192 bytes as a page. Bytes beyond the page name further ids to
// query, 4 bytes each; every id of the page's own lookup table is queried too.
#include "fuzzsupport.h"

#include "coding/quisppageget.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Data handed out by the reader lies inside the page.
void checkInside(const uint8_t* page, const void* data, uint32_t length)
{
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    KOV_FUZZ_CHECK(begin >= page && begin <= page + QUISP_PAGE_SIZE);
    KOV_FUZZ_CHECK(length <= uint32_t(page + QUISP_PAGE_SIZE - begin));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // An exact heap buffer, so that AddressSanitizer reports any read past the page.
    const std::unique_ptr<uint8_t[]> page(new uint8_t[QUISP_PAGE_SIZE]());
    std::memcpy(page.get(), data, size < QUISP_PAGE_SIZE ? size : QUISP_PAGE_SIZE);

    std::vector<uint32_t> ids = {0, 1, 3, 62, 0xF0001002u, 0x800C07E8u, 0x5F000030u, 0xFFFFFFFFu};
    for (std::size_t offset = QUISP_PAGE_SIZE; offset + 4 <= size && ids.size() < 64; offset += 4)
        ids.push_back(le32(data + offset));

    QuispPageGet_init(page.get());
    uint16_t tableLength = 0;
    const void* table = nullptr;
    if (QuispPageGet_getLookupTable(&tableLength, &table) == QUISP_RESULT_OK) {
        checkInside(page.get(), table, tableLength);
        QuispPageView view{page[0], tableLength, page.get() + QUISP_PAGE_HEADER_SIZE};
        for (uint32_t index = 0; index < 1400 && ids.size() < 1500; ++index) {
            uint32_t id = 0;
            uint16_t entrySize = 0;
            if (QuispPageGet_readLookupEntry(&view, index, &id, &entrySize) != QUISP_RESULT_OK)
                break;
            ids.push_back(id);
        }
    }

    uint8_t buffer[300];
    for (const uint32_t id : ids) {
        uint16_t version = 0;
        QuispPageGet_getDataVersion(id, &version);
        for (const uint32_t expected : {uint32_t(version), 0u, 0x0613u}) {
            uint32_t value = 0;
            QuispPageGet_getValue(id, expected, &value);
            uint32_t length = 0;
            if (QuispPageGet_getBuffer(id, expected, buffer, sizeof buffer, &length) == QUISP_RESULT_OK)
                KOV_FUZZ_CHECK(length <= sizeof buffer);
            const void* itemData = nullptr;
            if (QuispPageGet_getBuffer_internal(page.get(), id, expected, &itemData, &length)
                == QUISP_RESULT_OK)
                checkInside(page.get(), itemData, length);
            QuispPageGet_getMappedCbValue(id, expected, &value);
            if (QuispPageGet_getMappedCbBuffer(id, expected, buffer, sizeof buffer, &length)
                == QUISP_RESULT_OK)
                KOV_FUZZ_CHECK(length <= sizeof buffer);
        }
    }
    return 0;
}
