/*
 * Composes an image of the coding page from default blocks, flag values and an optional VIN, and
 * publishes it in POSIX shared memory. kovCodingPage_compose checks the input and collects
 * entries, which kovCodingPage_layout turns into header, lookup rows and data. A writer keeps the
 * page and its access object mapped from open to close, and each publish copies an image while
 * holding the lock. kovCodingPage_write runs this path once, and kovCodingPage_remove unlinks the
 * shared names. KOV_CODING_PAGE_SYSTEM_ERROR goes with a cause in errno.
 */
#define _GNU_SOURCE
#include "codingpage/codingpage.h"

#include "coding/codingquery.h"
#include "coding/quispdefaults.h"
#include "coding/quispitemid.h"
#include "coding/quisppagename.h"

#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define HEADER_SIZE 3u   /* format byte and lookup length */
#define ENTRY_SIZE 6u    /* u32 id, u16 size */
#define VIN_KEY 0xF0001002u
#define MAX_BLOCK 63u
/* One entry for each block, one for the adjust block and one for the VIN: 65 at most. */
#define MAX_ENTRIES (MAX_BLOCK + 2u)

/* ---- flags ---- */

#define FLAG_NAME(name) [QUISP_CODING_FLAG_##name] = #name
/* Placed by flag number, so the order of the rows does not matter. Every flag needs a name here,
   because kovCodingPage_flagIndex hands each slot to strcmp and a gap would be a null pointer. */
static const char* const kFlagNames[QUISP_CODING_FLAG_COUNT] = {
    FLAG_NAME(SPEECH_DIALOG_VARIANT), FLAG_NAME(NAV_VOICE_GUIDANCE_VARIANT), FLAG_NAME(TRAFFIC_ANNOUNCEMENT_SOURCE),
    FLAG_NAME(ONLINE_SPEECH_ENABLED), FLAG_NAME(SPEECH_PUSH_TO_TALK),        FLAG_NAME(DAB_ANNOUNCEMENT_MODE),
    FLAG_NAME(TUNER_REGION),          FLAG_NAME(NAV_MAP_COUNTRY_SET),
};

int kovCodingPage_flagIndex(const char* name)
{
    uint32_t i;
    /* A null name skips the loop and gives -1, like an unknown one. The comparison is exact,
       including case. */
    for (i = 0; name && i < QUISP_CODING_FLAG_COUNT; ++i) {
        if (strcmp(name, kFlagNames[i]) == 0)
            return (int)i;
    }
    return -1;
}

const char* kovCodingPage_flagName(uint32_t index)
{
    return index < QUISP_CODING_FLAG_COUNT ? kFlagNames[index] : 0;
}

uint32_t kovCodingPage_flagMaximum(uint32_t index)
{
    /* The mask moved down to bit 0 is the largest value the field can hold: 0x30 shifted by 4
       gives 3. An empty mask gives 0, so that its shift is never asked for. */
    const uint32_t mask = quispId_fieldMask(flagToId(index));
    return mask ? mask >> quispId_maskShift(mask) : 0;
}

/* ---- page images ---- */

/* The page is little-endian whatever the host's order; memcpy keeps unaligned rows legal. */
static void storeLe16(uint8_t* at, uint32_t v)
{
    const uint16_t le = htole16((uint16_t)v);
    memcpy(at, &le, sizeof le);
}

static void storeLe32(uint8_t* at, uint32_t v)
{
    const uint32_t le = htole32(v);
    memcpy(at, &le, sizeof le);
}

/* Copies what fits of `length` bytes to `page` at `*offset`; 0 when something was cut. */
static int copyInto(uint8_t* page, uint32_t* offset, const void* data, uint32_t length)
{
    /* The offset stops at the end of the page, so once it is full, later calls copy nothing and
       report a cut for any data that is not empty. */
    const uint32_t room = *offset < KOV_CODING_PAGE_SIZE ? KOV_CODING_PAGE_SIZE - *offset : 0;
    const uint32_t n = length < room ? length : room;
    if (n)
        memcpy(page + *offset, data, n);
    *offset += n;
    return n == length;
}

/* Writes the header, then all rows, then all data. Rows hold no offsets, so a reader has to add up
   the sizes: with entries of 10 and 4 bytes the lookup takes 12, the data start at 3 + 12 = 15 and
   the second entry at 25. A `lookupLength` or `sizeField` of 0 or more is written as given, even
   if it contradicts the real lengths; a negative one is worked out. */
int kovCodingPage_layout(uint8_t format, int32_t lookupLength, const KovCodingPageEntry* entries, uint32_t count,
                         uint8_t* page)
{
    uint8_t header[HEADER_SIZE];
    uint32_t offset = 0;
    uint32_t i;
    int fits = 1;
    if (!page || (count && !entries))
        return 0;
    memset(page, 0, KOV_CODING_PAGE_SIZE);
    header[0] = format;
    storeLe16(header + 1, lookupLength < 0 ? count * ENTRY_SIZE : (uint32_t)lookupLength);
    /* A cut does not end the work: the page gets as much as fits, and the result becomes 0. */
    fits &= copyInto(page, &offset, header, sizeof header);
    for (i = 0; i < count; ++i) {
        uint8_t row[ENTRY_SIZE];
        storeLe32(row, entries[i].id);
        storeLe16(row + 4, entries[i].sizeField < 0 ? entries[i].length : (uint32_t)entries[i].sizeField);
        fits &= copyInto(page, &offset, row, sizeof row);
    }
    for (i = 0; i < count; ++i)
        fits &= copyInto(page, &offset, entries[i].data, entries[i].length);
    return fits;
}

int kovCodingPage_isVin(const char* text)
{
    /* Its alphabet: the digits and the capital letters but I, O and Q, which read like 1 and 0. */
    static const char alphabet[] = "0123456789ABCDEFGHJKLMNPRSTUVWXYZ";
    uint32_t i;
    if (!text)
        return 0;
    for (i = 0; i < QUISP_VIN_LENGTH; ++i) {
        /* The end of the text needs its own test, because strchr also finds the terminating zero
           of the alphabet. Stopping there also keeps a short text from being read past its end. */
        if (!text[i] || !strchr(alphabet, text[i]))
            return 0;
    }
    return text[QUISP_VIN_LENGTH] == '\0';
}

int kovCodingPage_compose(const KovCodingPageFlag* flags, uint32_t count, const char* vin, uint8_t* page)
{
    /* Every block's version and payload, the adjust block and the VIN, one after the other. */
    uint8_t data[KOV_CODING_PAGE_SIZE];
    KovCodingPageEntry entries[MAX_ENTRIES];
    uint32_t used = 0;
    uint32_t n = 0;
    uint32_t block;
    uint32_t i;
    const void* bytes;
    uint32_t length;
    if (!page || (count && !flags))
        return KOV_CODING_PAGE_BAD_ARGUMENT;
    /* All flags and the VIN are checked before anything is composed, so bad input leaves the
       caller's page untouched. */
    for (i = 0; i < count; ++i) {
        if (flags[i].index >= QUISP_CODING_FLAG_COUNT)
            return KOV_CODING_PAGE_UNKNOWN_FLAG;
        if (flags[i].value > kovCodingPage_flagMaximum(flags[i].index))
            return KOV_CODING_PAGE_BAD_VALUE;
    }
    if (vin && !kovCodingPage_isVin(vin))
        return KOV_CODING_PAGE_BAD_VIN;

    for (block = 1; block <= MAX_BLOCK; ++block) {
        uint8_t* payload;
        /* Numbers without a default block are passed over, so the page lists the others in
           ascending order. */
        if (jexQuispDefaults_getBuffer(block, &bytes, &length) != QUISP_RESULT_OK)
            continue;
        storeLe16(data + used, quispDefaults_getCBVersion());
        /* Field offsets count from the payload, which starts after the 2-byte version; the entry's
           length below covers both. */
        payload = data + used + 2;
        /* Flags are set in this copy, so the defaults stay as they are for the next call. */
        memcpy(payload, bytes, length);
        for (i = 0; i < count; ++i) {
            const uint32_t id = flagToId(flags[i].index);
            const uint32_t mask = quispId_fieldMask(id);
            if (quispId_fieldBlock(id) != block || quispId_fieldOffset(id) >= length)
                continue;
            /* Replaces only the bits of the field: a byte of 0xF5 with mask 0x30, shift 4 and
               value 2 becomes 0xC5 | 0x20 = 0xE5. When a flag is listed twice, the later value
               wins. */
            payload[quispId_fieldOffset(id)] = (uint8_t)((payload[quispId_fieldOffset(id)] & ~mask)
                                                 | ((flags[i].value << quispId_maskShift(mask)) & mask));
        }
        entries[n].id = block;
        entries[n].data = data + used;
        entries[n].length = length + 2;
        entries[n].sizeField = -1;
        used += length + 2;
        ++n;
    }
    if (jexQuispDefaults_getBuffer(quispDefaults_getAdjBlockId(), &bytes, &length) == QUISP_RESULT_OK) {
        entries[n].id = quispDefaults_getAdjBlockId();
        /* Points straight at the default bytes, with no version in front and no flags applied. */
        entries[n].data = bytes;
        entries[n].length = length;
        entries[n].sizeField = -1;
        ++n;
    }
    if (vin) {
        entries[n].id = VIN_KEY;
        entries[n].data = vin;
        /* The terminating zero is left out. */
        entries[n].length = QUISP_VIN_LENGTH;
        entries[n].sizeField = -1;
        ++n;
    }
    return kovCodingPage_layout(1, -1, entries, n, page) ? KOV_CODING_PAGE_OK : KOV_CODING_PAGE_BAD_ARGUMENT;
}

/* ---- the shared page ---- */

/* How long a publish waits for the access object's lock by default. Readers hold it for one copy
 * of the page and give up their own waits within a few seconds, so that a lock left taken by a
 * process that ended is found stale and recovered well within this time. */
#define DEFAULT_LOCK_WAIT_MS 10000

struct KovCodingPageWriter {
    uint8_t* page;
    QuispShAccObj* access;
    int accessFd; /* holds the writer's mark while it waits for or holds the lock */
    int lockWaitMs;
    void (*midCopyHook)(void*);
    void* midCopyContext;
    char pageName[QUISP_PAGE_NAME_MAX];
};

KovCodingPageWriter* kovCodingPageWriter_open(void)
{
    char lockName[QUISP_PAGE_NAME_MAX];
    struct stat info;
    void* address;
    int fd;
    int error;
    KovCodingPageWriter* writer = calloc(1, sizeof *writer);
    if (!writer)
        return 0;
    /* calloc leaves 0 here, which is a valid descriptor. It has to be -1 before the first jump to
       `failed`, or the close would shut a file that is not the writer's. */
    writer->accessFd = -1;
    writer->lockWaitMs = DEFAULT_LOCK_WAIT_MS;
    if (QuispPageName_resolve(QUISP_PAGE_NAME, writer->pageName, sizeof writer->pageName) != QUISP_RESULT_OK
        || QuispPageName_resolve(QUISP_PAGE_LOCK_NAME, lockName, sizeof lockName) != QUISP_RESULT_OK) {
        /* The platform root cannot be resolved to a folder. */
        errno = ENAMETOOLONG;
        goto failed;
    }
    /* Readable by every user, as the settings service leaves it. */
    fd = shm_open(writer->pageName, O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        goto failed;
    /* A page that already has the right size keeps its contents until the first publish. A new one
       has size 0 and must be extended before it is mapped, since touching a mapping beyond the
       object's end raises SIGBUS. */
    if (fstat(fd, &info) != 0 || (info.st_size != KOV_CODING_PAGE_SIZE && ftruncate(fd, KOV_CODING_PAGE_SIZE) != 0)) {
        error = errno;
        close(fd);
        errno = error;
        goto failed;
    }
    address = mmap(0, KOV_CODING_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    /* The mapping stays valid without the descriptor. errno is saved because close may change it
       before the mapping's result is looked at. */
    error = errno;
    close(fd);
    errno = error;
    if (address == MAP_FAILED)
        goto failed;
    writer->page = address;
    if (QuispShAccObj_attachMarked(lockName, &writer->access, &writer->accessFd) != 0) {
        /* Makes sure that a failed open leaves a cause, even if attaching set none. */
        if (!errno)
            errno = EIO;
        goto failed;
    }
    return writer;

failed:
    error = errno;
    kovCodingPageWriter_close(writer);
    errno = error;
    return 0;
}

/* Also takes a writer that open left half built, so each part is released only if it was obtained.
   The shared page itself lives on until its name is unlinked and no process has it mapped. */
void kovCodingPageWriter_close(KovCodingPageWriter* writer)
{
    if (!writer)
        return;
    if (writer->page)
        munmap(writer->page, KOV_CODING_PAGE_SIZE);
    if (writer->access)
        munmap(writer->access, sizeof(QuispShAccObj));
    if (writer->accessFd >= 0)
        close(writer->accessFd);
    free(writer);
}

/* Copies the image while holding the lock and raises the change counter only afterwards, with
   release order, so that a reader who loads the new count with acquire order also sees the new
   bytes. With KOV_CODING_PAGE_UNCOUNTED the count stays as it was. */
int kovCodingPageWriter_publish(KovCodingPageWriter* writer, const void* image, uint32_t length, int options)
{
    uint32_t n;
    int result;
    if (!writer || !image)
        return KOV_CODING_PAGE_BAD_ARGUMENT;
    /* A longer image is cut to the page; after a shorter one the rest of the page keeps its old
       bytes. */
    n = length < KOV_CODING_PAGE_SIZE ? length : KOV_CODING_PAGE_SIZE;
    /* Bounded, and a lock left taken by a process that ended is taken over. */
    result = QuispShAccObj_lockMarked(writer->access, writer->accessFd, 1, writer->lockWaitMs, 1);
    if (result != 0) {
        /* The lock functions return the error number, and it is put in errno for callers. */
        errno = result;
        return KOV_CODING_PAGE_SYSTEM_ERROR;
    }
    if (options & KOV_CODING_PAGE_SLOWLY) {
        /* Holds the page half written for at least 100 microseconds, with the lock taken. This
           option goes before the hook, which is then not called. Taking `n - n / 2` for the second
           part covers odd lengths: 7 bytes go as 3 and 4. */
        const struct timespec pause = {0, 100 * 1000};
        memcpy(writer->page, image, n / 2);
        nanosleep(&pause, 0);
        memcpy(writer->page + n / 2, (const uint8_t*)image + n / 2, n - n / 2);
    } else if (writer->midCopyHook) {
        memcpy(writer->page, image, n / 2);
        /* Runs with the lock held, when the first half is new and the second still old. */
        writer->midCopyHook(writer->midCopyContext);
        memcpy(writer->page + n / 2, (const uint8_t*)image + n / 2, n - n / 2);
    } else {
        memcpy(writer->page, image, n);
    }
    /* Readers look at the counter without the lock to see whether there is anything new. */
    if (!(options & KOV_CODING_PAGE_UNCOUNTED))
        __atomic_store_n(&writer->access->changeCounter, writer->access->changeCounter + 1, __ATOMIC_RELEASE);
    QuispShAccObj_setCurrentTime(writer->access);
    result = QuispShAccObj_unlockMarked(writer->access, writer->accessFd);
    /* The image is already in place at this point, so an error here does not mean that the page is
       unchanged. */
    if (result != 0) {
        errno = result;
        return KOV_CODING_PAGE_SYSTEM_ERROR;
    }
    return KOV_CODING_PAGE_OK;
}

void kovCodingPageWriter_setLockWait(KovCodingPageWriter* writer, int milliseconds)
{
    /* A negative time brings back the default, while 0 is handed to the lock as it is. */
    if (writer)
        writer->lockWaitMs = milliseconds < 0 ? DEFAULT_LOCK_WAIT_MS : milliseconds;
}

void kovCodingPageWriter_setMidCopyHook(KovCodingPageWriter* writer, void (*hook)(void* context), void* context)
{
    if (!writer)
        return;
    writer->midCopyHook = hook;
    writer->midCopyContext = context;
}

QuispShAccObj* kovCodingPageWriter_accessObject(KovCodingPageWriter* writer)
{
    /* Belongs to the writer and is unmapped by its close, so the pointer must not be used after
       that. */
    return writer ? writer->access : 0;
}

const char* kovCodingPageWriter_pageName(const KovCodingPageWriter* writer)
{
    return writer ? writer->pageName : "";
}

int kovCodingPage_write(const KovCodingPageFlag* flags, uint32_t count, const char* vin)
{
    uint8_t page[KOV_CODING_PAGE_SIZE];
    KovCodingPageWriter* writer;
    /* Composed in local memory first, so invalid flags or a bad VIN never touch the shared page. */
    int result = kovCodingPage_compose(flags, count, vin, page);
    if (result != KOV_CODING_PAGE_OK)
        return result;
    writer = kovCodingPageWriter_open();
    if (!writer)
        return KOV_CODING_PAGE_SYSTEM_ERROR;
    result = kovCodingPageWriter_publish(writer, page, sizeof page, KOV_CODING_PAGE_COUNT_CHANGE);
    kovCodingPageWriter_close(writer);
    return result;
}

/* Unlinks the page, its lock object and the creation semaphore. A failure does not stop the rest,
   and errno ends up with the first one. Names that do not exist count as removed, so a second call
   succeeds. Processes that have the page mapped keep the old memory, while a later open creates a
   new page. */
int kovCodingPage_remove(void)
{
    char name[QUISP_PAGE_NAME_MAX];
    int failed = 0;
    int error = 0;
    if (QuispPageName_resolve(QUISP_PAGE_NAME, name, sizeof name) != QUISP_RESULT_OK) {
        errno = ENAMETOOLONG;
        return KOV_CODING_PAGE_SYSTEM_ERROR;
    }
    if (shm_unlink(name) != 0 && errno != ENOENT) {
        failed = 1;
        error = errno;
    }
    QuispPageName_resolve(QUISP_PAGE_LOCK_NAME, name, sizeof name);
    if (shm_unlink(name) != 0 && errno != ENOENT && !failed) {
        failed = 1;
        error = errno;
    }
    QuispPageName_resolve(QUISP_CREATE_LOCK_SEMAPHORE, name, sizeof name);
    if (sem_unlink(name) != 0 && errno != ENOENT && !failed) {
        failed = 1;
        error = errno;
    }
    if (!failed)
        return KOV_CODING_PAGE_OK;
    errno = error;
    return KOV_CODING_PAGE_SYSTEM_ERROR;
}
