// Reads a coding flag of the vehicle from the shared settings page. On the head unit the platform
// writes that page; on a PC this example writes one first, with the flag set to another value than
// its compiled-in default, then reads the flag back through get_coding() as any host does.
//
// Build it against an install (see examples/README.md) and run it without arguments. The page is
// POSIX shared memory of this machine; the example removes it at the end.

#include <coding/codingquery.h>
#include <coding/quispdefaults.h>
#include <coding/quispitemid.h>
#include <coding/quispresult.h>
#include <coding/quispshaccobj.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// TODO(names): the named coding flag constants of coding/codingquery.h.
const uint32_t FlagIndex = 0;

// TODO(names): the stand-ins' page writer. Until then, the page is written here.
const char* const PageName = "/quisppage";
const char* const LockName = "/quisppage-lock";
const char* const CreateLockName = "/quisppage-create-lock";
const size_t PageSize = 8192;

void appendLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// A page holding one coding block, the catalogue's default with `value` in the flag's bits:
// format byte, lookup table (id, size) and the block (layout version, payload).
bool buildPage(uint32_t flagId, uint32_t value, std::vector<uint8_t>& page)
{
    const uint32_t block = quispId_fieldBlock(flagId);
    const void* defaults = nullptr;
    uint32_t length = 0;
    if (!quispId_isBitField(flagId) || jexQuispDefaults_getBuffer(block, &defaults, &length) != QUISP_RESULT_OK
        || quispId_fieldOffset(flagId) >= length)
        return false;
    std::vector<uint8_t> payload(static_cast<const uint8_t*>(defaults), static_cast<const uint8_t*>(defaults) + length);
    const uint32_t mask = quispId_fieldMask(flagId);
    uint8_t& byte = payload[quispId_fieldOffset(flagId)];
    byte = uint8_t((byte & ~mask) | ((value << quispId_maskShift(mask)) & mask));

    page.clear();
    page.push_back(1);
    appendLittleEndian(page, 6, 2);
    appendLittleEndian(page, block, 4);
    appendLittleEndian(page, uint32_t(2 + payload.size()), 2);
    appendLittleEndian(page, jexQuispDefaults_getDataVersionById(block), 2);
    page.insert(page.end(), payload.begin(), payload.end());
    page.resize(PageSize, 0);
    return true;
}

// Publishes the page as the platform's writer does: under the access object's write lock, counting
// the change so that readers take it in.
bool publishPage(const std::vector<uint8_t>& page)
{
    const int fd = shm_open(PageName, O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        return false;
    void* address = ftruncate(fd, off_t(PageSize)) == 0
        ? mmap(nullptr, PageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
        : MAP_FAILED;
    close(fd);
    QuispShAccObj* access = nullptr;
    if (address == MAP_FAILED || QuispShAccObj_attach(LockName, &access) != QUISP_RESULT_OK) {
        if (address != MAP_FAILED)
            munmap(address, PageSize);
        return false;
    }
    QuispShAccObj_timedLockWrite(access, -1);
    std::memcpy(address, page.data(), PageSize);
    ++access->changeCounter;
    QuispShAccObj_setCurrentTime(access);
    QuispShAccObj_unlock(access);
    munmap(address, PageSize);
    munmap(access, sizeof(QuispShAccObj));
    return true;
}

void removePage()
{
    shm_unlink(PageName);
    shm_unlink(LockName);
    sem_unlink(CreateLockName);
}

int run()
{
    const uint32_t id = flagToId(FlagIndex);
    uint32_t defaultValue = 0;
    if (jexQuispDefaults_getValue(id, &defaultValue) != QUISP_RESULT_OK) {
        std::printf("Failed: no compiled-in default for coding flag %u\n", unsigned(FlagIndex));
        return 1;
    }
    // Any other value the flag's bits can hold.
    const uint32_t mask = quispId_fieldMask(id);
    const uint32_t written = (defaultValue + 1) & (mask >> quispId_maskShift(mask));

    std::vector<uint8_t> page;
    if (!buildPage(id, written, page) || !publishPage(page)) {
        std::printf("Failed: cannot write the settings page \"%s\"\n", PageName);
        return 1;
    }
    std::printf("Settings page \"%s\" written: coding flag %u (item 0x%08x) = %u, its default %u\n", PageName,
                unsigned(FlagIndex), unsigned(id), unsigned(written), unsigned(defaultValue));

    uint32_t value = 0;
    if (!get_coding(FlagIndex, &value)) {
        std::printf("Failed: get_coding(%u) answered nothing\n", unsigned(FlagIndex));
        return 1;
    }
    std::printf("get_coding(%u) = %u\n", unsigned(FlagIndex), unsigned(value));
    if (value != written) {
        std::printf("Failed: get_coding(%u) answered %u, the page holds %u\n", unsigned(FlagIndex), unsigned(value),
                    unsigned(written));
        return 1;
    }
    return 0;
}

} // namespace

int main()
{
    const int exitCode = run();
    removePage();
    if (exitCode == 0)
        std::printf("Done.\n");
    return exitCode;
}
