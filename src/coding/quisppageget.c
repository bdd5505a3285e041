/*
 * Finds items in a settings page by walking its lookup table, and returns them as a number, a copy
 * or a pointer into the page. A read parses the header into a view, checks the stored version,
 * locates the item's bytes and only then touches them. The functions without a page argument work
 * on the page and view that the last init left in static variables. The mapped variants first
 * translate the caller's id into the layout generation that the page's own block version names,
 * then go through the same reads.
 */
#include "coding/quisppageget.h"
#include "coding/private/quisppagegetsh_p.h"

#include "coding/quispitemid.h"
#include "coding/private/quisplayoutmap_p.h"

#include <stdatomic.h>
#include <string.h>

/* Bytes from the start of the lookup table to the end of the page: every offset the reader
 * uses is checked against this, because the page comes from another process. */
#define QUISP_LOOKUP_SPACE (QUISP_PAGE_SIZE - QUISP_PAGE_HEADER_SIZE)

static const uint8_t* s_currentPage = 0;
static QuispPageView s_currentView = { 0, 0, 0 };
/* Changed by every init, which runs under the client's write lock; read without it by the
 * client's lock-free check of an unchanged page. */
static _Atomic uint32_t s_pageGeneration = 1;

static uint16_t readU16(const uint8_t* p)
{
    /* Assembling the value byte by byte needs no alignment and gives the same result on any host:
       bytes 0x34, 0x12 give 0x1234. */
    return (uint16_t)(p[0] | (p[1] << 8));
}

static uint32_t readU32(const uint8_t* p)
{
    /* Each byte is widened before its shift; a top byte of 0x80 or more shifted by 24 as a signed
       int would overflow. */
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static void parseView(const uint8_t* page, QuispPageView* view)
{
    view->format = page[0];
    view->lookupLength = readU16(page + 1);
    view->lookup = page + QUISP_PAGE_HEADER_SIZE;
}

/* Entries whose 6 bytes lie inside both the table and the page. */
static uint32_t entryCount(const QuispPageView* view)
{
    /* The space is 8192 - 3 = 8189 bytes, so a claimed length of 65535 still gives only 8189 / 6 =
       1364 entries. A remainder is dropped: a length of 20 gives 3 entries and the last 2 bytes
       are ignored. */
    uint32_t length = view->lookupLength;
    if (length > QUISP_LOOKUP_SPACE)
        length = QUISP_LOOKUP_SPACE;
    return length / QUISP_LOOKUP_ENTRY_SIZE;
}

static int fitsInPage(uint32_t offset, uint32_t size)
{
    /* The offset is tested first, so the subtraction cannot wrap below zero. An empty item at
       offset 8189, the very end of the page, still fits. */
    return offset <= QUISP_LOOKUP_SPACE && size <= QUISP_LOOKUP_SPACE - offset;
}

int QuispPageGet_readLookupEntry(const QuispPageView* view, uint32_t index, uint32_t* id, uint16_t* size)
{
    const uint8_t* entry;
    if (!view || !view->lookup || !id || !size)
        return QUISP_RESULT_BAD_ARGUMENT;
    if (index >= entryCount(view))
        return QUISP_RESULT_NOT_FOUND;
    entry = view->lookup + index * QUISP_LOOKUP_ENTRY_SIZE;
    *id = readU32(entry);
    *size = readU16(entry + 4);
    return QUISP_RESULT_OK;
}

/* Walks the entries with their running data offset and stops at the first for which `match`
 * says yes. An entry whose data would reach past the page is never handed out. */
typedef int (*EntryMatch)(uint32_t entryId, uint32_t wanted);

static int matchExact(uint32_t entryId, uint32_t wanted) { return entryId == wanted; }
/* Takes the first adjustment entry whatever its id, because locateItem() finds a single adjustment
   by the offset and length in its own id, inside that entry. */
static int matchAdjust(uint32_t entryId, uint32_t wanted)
{
    (void)wanted;
    return quispId_kind(entryId) == QUISP_KIND_ADJ;
}

static int walkEntries(const QuispPageView* view, uint32_t wanted, EntryMatch match, QuispItemLocation* location)
{
    const uint32_t count = entryCount(view);
    /* Data starts right behind the table, so with a 12-byte table and entries of 10 and 4 bytes
       the data lies at 12 and 22. The length is used as claimed, not clamped as in entryCount(): a
       table said to be 9000 bytes long puts even the first entry's data past the page, and nothing
       is found. */
    uint32_t offset = view->lookupLength;
    uint32_t i;
    for (i = 0; i < count; ++i) {
        uint32_t entryId;
        uint16_t size;
        /* The result needs no check: the index is below the count, and both callers have already
           refused a null view or lookup pointer. */
        QuispPageGet_readLookupEntry(view, i, &entryId, &size);
        if (match(entryId, wanted)) {
            /* The first match decides. When its data does not fit, the search ends there and a
               later entry with the same id is not tried. */
            if (!fitsInPage(offset, size))
                return QUISP_RESULT_NOT_FOUND;
            location->entryId = entryId;
            location->size = size;
            location->dataOffset = offset;
            location->version = 0;
            return QUISP_RESULT_OK;
        }
        /* Cannot overflow: the offset starts as a 16-bit length, is at most 8189 on each later
           round, and grows by a 16-bit size. */
        offset += size;
        if (offset > QUISP_LOOKUP_SPACE)
            break; /* every later entry's data lies beyond the page */
    }
    return QUISP_RESULT_NOT_FOUND;
}

int QuispPageGet_findEntry(const QuispPageView* view, uint32_t id, QuispItemLocation* location)
{
    if (!view || !view->lookup || !location)
        return QUISP_RESULT_BAD_ARGUMENT;
    return walkEntries(view, id, matchExact, location);
}

/* Works on a local copy that is stored only at the end, so a failure leaves the caller's location
   untouched. The entryId in the result is that of the entry found, which for a field is its block
   and not the field's own id. */
int QuispPageGet_locateItem(const QuispPageView* view, uint32_t id, QuispItemLocation* location)
{
    QuispItemLocation entry;
    int result;
    if (!view || !view->lookup || !location)
        return QUISP_RESULT_BAD_ARGUMENT;

    switch (quispId_kind(id)) {
    case QUISP_KIND_CB:
        result = walkEntries(view, id, matchExact, &entry);
        if (result != QUISP_RESULT_OK)
            return result;
        if (entry.size < 2)
            return QUISP_RESULT_NOT_FOUND; /* no room for the block's version */
        /* A block's data begins with its u16 version, which is not part of the item. An entry of
           10 bytes at offset 12 has its version at 12 and gives an item of 8 bytes at 14. */
        entry.version = readU16(view->lookup + entry.dataOffset);
        entry.dataOffset += 2;
        entry.size = (uint16_t)(entry.size - 2);
        break;
    case QUISP_KIND_CBF: {
        const uint32_t offset = quispId_fieldOffset(id);
        /* An id that is not multi-byte, such as a bit field, is located as the one byte that
           contains it. */
        const uint32_t size = quispId_isMultiByte(id) ? quispId_fieldLength(id) : 1u;
        result = walkEntries(view, quispId_fieldBlock(id), matchExact, &entry);
        if (result != QUISP_RESULT_OK)
            return result;
        /* The order of the tests matters because the arithmetic is unsigned: each one makes sure
           that the next subtraction does not wrap. In a 10-byte entry, 8 bytes follow the version,
           so a field at offset 6 may be at most 2 bytes long. Passing also means that the size
           fits the 16-bit cast below. */
        if (entry.size < 2 || offset > entry.size - 2u || size > entry.size - 2u - offset)
            return QUISP_RESULT_NOT_FOUND; /* the field lies beyond the stored block */
        entry.version = readU16(view->lookup + entry.dataOffset);
        /* Field offsets count from behind the version, hence the extra 2. */
        entry.dataOffset += 2 + offset;
        entry.size = (uint16_t)size;
        break;
    }
    case QUISP_KIND_ADJ: {
        const uint32_t offset = quispId_adjOffset(id);
        const uint32_t size = quispId_adjLength(id);
        result = walkEntries(view, id, matchAdjust, &entry);
        if (result != QUISP_RESULT_OK)
            return result;
        /* Unlike a field's, an adjustment's offset counts from the start of the entry, header
           included, so nothing is subtracted for the header. The first test guards the read of the
           version byte, the other two the item itself. */
        if (entry.size < QUISP_ADJ_HEADER_SIZE || offset > entry.size || size > entry.size - offset)
            return QUISP_RESULT_NOT_FOUND; /* no header, or the item lies beyond the entry */
        entry.version = view->lookup[entry.dataOffset + QUISP_ADJ_VERSION_BYTE];
        entry.dataOffset += offset;
        entry.size = (uint16_t)size;
        break;
    }
    default:
        /* Other kinds, keys among them, are the whole entry and keep the version 0 that
           walkEntries() set. */
        result = walkEntries(view, id, matchExact, &entry);
        if (result != QUISP_RESULT_OK)
            return result;
        break;
    }
    *location = entry;
    return QUISP_RESULT_OK;
}

int QuispPageGet_getItemVersion(const QuispPageView* view, uint32_t id, uint16_t* version)
{
    QuispItemLocation location;
    int result;
    if (!version)
        return QUISP_RESULT_BAD_ARGUMENT;
    if (!view || !view->lookup || view->format != QUISP_PAGE_FORMAT)
        return QUISP_RESULT_BAD_FORMAT;
    result = QuispPageGet_locateItem(view, id, &location);
    if (result == QUISP_RESULT_OK)
        *version = location.version;
    return result;
}

int QuispPageGet_checkVersion(const QuispPageView* view, uint32_t id, uint32_t expected)
{
    uint16_t stored = 0;
    int result;
    /* Keys pass without a lookup, so this answer does not say that the key is in the page; the
       readers find that out when they locate it. */
    if (quispId_kind(id) == QUISP_KIND_KEY)
        return QUISP_RESULT_OK;
    /* For blocks and fields only the high byte has to agree: stored 0x0412 satisfies an expected
       0x0400 but not 0x0300. */
    result = QuispPageGet_getItemVersion(view, id, &stored);
    if (result != QUISP_RESULT_OK)
        return result;
    if (quispId_kind(id) == QUISP_KIND_ADJ)
        return stored == expected ? QUISP_RESULT_OK : QUISP_RESULT_VERSION_MISMATCH;
    /* Blocks and fields: minor versions are compatible. */
    return (uint32_t)(stored >> 8) == (expected >> 8) ? QUISP_RESULT_OK : QUISP_RESULT_VERSION_MISMATCH;
}

int QuispPageGet_init(const void* page)
{
    static const QuispPageView empty = { 0, 0, 0 };
    /* A separate load and store, not one atomic increment: two inits at the same time could count
       as one, so callers have to be serialised. */
    uint32_t generation = atomic_load_explicit(&s_pageGeneration, memory_order_relaxed) + 1;
    s_currentView = empty;
    /* The count moves on before the page is examined, so a null or unreadable page also changes
       the generation. After 0xFFFFFFFF it goes to 1, so 0 never appears as a generation. */
    atomic_store_explicit(&s_pageGeneration, generation ? generation : 1u, memory_order_relaxed);
    if (!page)
        return QUISP_RESULT_BAD_ARGUMENT;
    s_currentPage = (const uint8_t*)page;
    parseView(s_currentPage, &s_currentView);
    return s_currentView.format == QUISP_PAGE_FORMAT ? QUISP_RESULT_OK : QUISP_RESULT_BAD_FORMAT;
}

int quispPageGet_isReadable(const void* page)
{
    /* Parses into a local view, so a candidate page can be tested without disturbing the current
       one. Only the format byte decides; the lookup table is not examined. */
    QuispPageView view;
    if (!page)
        return 0;
    parseView((const uint8_t*)page, &view);
    return view.format == QUISP_PAGE_FORMAT;
}

uint32_t quispPageGet_generation(void)
{
    /* A relaxed load orders no other memory: the number tells that an init took place, not that
       the page's bytes are visible to this thread. */
    return atomic_load_explicit(&s_pageGeneration, memory_order_relaxed);
}

int QuispPageGet_getLookupTable(uint16_t* length, const void** table)
{
    if (!length || !table || !s_currentView.lookup || s_currentView.lookupLength == 0)
        return QUISP_RESULT_BAD_ARGUMENT;
    /* A table reaching past the page cannot be handed out whole. */
    if (s_currentView.lookupLength > QUISP_LOOKUP_SPACE)
        return QUISP_RESULT_BAD_FORMAT;
    *length = s_currentView.lookupLength;
    *table = s_currentView.lookup;
    return QUISP_RESULT_OK;
}

int QuispPageGet_getDataVersion(uint32_t id, uint16_t* version)
{
    return QuispPageGet_getItemVersion(&s_currentView, id, version);
}

int QuispPageGet_getBuffer_internal(const void* page, uint32_t id, uint32_t expectedVersion, const void** data,
                                    uint32_t* length)
{
    QuispPageView view;
    QuispItemLocation location;
    int result;
    if (!page)
        return QUISP_RESULT_BAD_ARGUMENT;
    parseView((const uint8_t*)page, &view);
    if (!data || !length)
        return QUISP_RESULT_BAD_ARGUMENT;
    if (view.format != QUISP_PAGE_FORMAT)
        return QUISP_RESULT_BAD_FORMAT;
    /* The version check and the location each walk the table, so the page must not change between
       the two. */
    result = QuispPageGet_checkVersion(&view, id, expectedVersion);
    if (result != QUISP_RESULT_OK)
        return result;
    result = QuispPageGet_locateItem(&view, id, &location);
    if (result != QUISP_RESULT_OK)
        return result;
    *length = location.size;
    *data = view.lookup + location.dataOffset;
    return QUISP_RESULT_OK;
}

int QuispPageGet_getValue_internal(const void* page, uint32_t id, uint32_t expectedVersion, uint32_t* value)
{
    QuispPageView view;
    QuispItemLocation location;
    const uint8_t* bytes;
    int result;
    if (!page || !value)
        return QUISP_RESULT_BAD_ARGUMENT;
    parseView((const uint8_t*)page, &view);
    if (view.format != QUISP_PAGE_FORMAT)
        return QUISP_RESULT_BAD_FORMAT;
    result = QuispPageGet_checkVersion(&view, id, expectedVersion);
    if (result != QUISP_RESULT_OK)
        return result;
    result = QuispPageGet_locateItem(&view, id, &location);
    if (result != QUISP_RESULT_OK)
        return result;
    /* The limit is on the located item, not its entry: a 2-byte field of a large block is still
       readable as a number. */
    if (location.size > 4)
        return QUISP_RESULT_NOT_INTEGER;
    /* The id goes along with the bytes because the location of a bit field covers its whole byte
       and does not say which bits are meant. */
    bytes = view.lookup + location.dataOffset;
    *value = quispId_decodeValue(id, bytes, location.size);
    return QUISP_RESULT_OK;
}

int QuispPageGet_getValue(uint32_t id, uint32_t expectedVersion, uint32_t* value)
{
    return QuispPageGet_getValue_internal(s_currentPage, id, expectedVersion, value);
}

int QuispPageGet_getBuffer(uint32_t id, uint32_t expectedVersion, void* dst, uint32_t dstSize, uint32_t* length)
{
    const void* data = 0;
    int result;
    if (!dst)
        return QUISP_RESULT_BAD_ARGUMENT;
    /* The length pointer is passed straight through, so the needed size is already stored when the
       buffer turns out too small. A null length is refused in there, before it is read below. */
    result = QuispPageGet_getBuffer_internal(s_currentPage, id, expectedVersion, &data, length);
    if (result != QUISP_RESULT_OK)
        return result;
    if (*length > dstSize)
        return QUISP_RESULT_BUFFER_TOO_SMALL;
    memcpy(dst, data, *length);
    return QUISP_RESULT_OK;
}

static int containsId(const uint32_t* ids, uint32_t count, uint32_t id)
{
    /* Binary search over the half-open range from low to high; the ids must be sorted ascending or
       present ones are missed. Looking for 40 in 10, 20, 30, 40, 50 tries indexes 2, 4 and 3. A
       count of 0 finds nothing. */
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (ids[mid] == id)
            return 1;
        if (ids[mid] < id)
            low = mid + 1;
        else
            high = mid;
    }
    return 0;
}

static int isKnownMajor(uint32_t major)
{
    return major == 3 || major == 4 || major == 6;
}

uint32_t QuispPageGet_mapCbId(uint32_t callerMajor, uint32_t pageMajor, uint32_t id)
{
    int i;
    if (!isKnownMajor(callerMajor) || !isKnownMajor(pageMajor))
        return QUISP_MAPPED_ID_ABSENT;
    if (callerMajor == pageMajor)
        return id;
    /* Renames are consulted before the absent sets, so an id listed in both is translated and not
       reported absent. */
    for (i = 0; i < QUISP_LAYOUT_RENAME_COUNT; ++i) {
        const QuispLayoutRename* r = &quispLayoutRenames[i];
        if (r->callerMajor == callerMajor && r->pageMajor == pageMajor && r->from == id)
            return r->to;
    }
    for (i = 0; i < QUISP_LAYOUT_PAIR_COUNT; ++i) {
        const QuispLayoutAbsentSet* set = &quispLayoutAbsentSets[i];
        /* The first set for this pair of generations settles the answer. An id in neither table is
           taken to be the same in both generations, as is any unrenamed id when the pair has no
           set. */
        if (set->callerMajor == callerMajor && set->pageMajor == pageMajor)
            return containsId(set->ids, set->count, id) ? QUISP_MAPPED_ID_ABSENT : id;
    }
    return id;
}

/* Finds the id the current page stores the item under, and the version to expect of it. */
static int translateForPage(uint32_t id, uint32_t callerVersion, uint32_t* translated, uint32_t* version)
{
    /* A field has no version of its own, so its block's version tells the page's generation. With
       callerVersion 0x0300 and a stored 0x0602, the id is mapped from generation 3 to 6 and the
       version to expect becomes 0x0602. */
    const uint32_t block = quispId_kind(id) == QUISP_KIND_CB ? id : quispId_fieldBlock(id);
    uint16_t stored = 0;
    *version = callerVersion;
    /* Without the block's version the caller's own generation is assumed. */
    if (QuispPageGet_getItemVersion(&s_currentView, block, &stored) == QUISP_RESULT_OK)
        *version = stored;
    *translated = QuispPageGet_mapCbId(callerVersion >> 8, *version >> 8, id);
    return *translated == QUISP_MAPPED_ID_ABSENT ? QUISP_RESULT_NOT_IN_LAYOUT : QUISP_RESULT_OK;
}

int QuispPageGet_getMappedCbBuffer(uint32_t id, uint32_t callerVersion, void* dst, uint32_t dstSize,
                                   uint32_t* length)
{
    uint32_t translated;
    uint32_t version;
    int result;
    /* Depends on the numeric order of the kinds: those from QUISP_KIND_ADJ upwards are read
       untranslated, with the caller's own version. */
    if (quispId_kind(id) >= QUISP_KIND_ADJ)
        return QuispPageGet_getBuffer(id, callerVersion, dst, dstSize, length);
    result = translateForPage(id, callerVersion, &translated, &version);
    if (result != QUISP_RESULT_OK)
        return result;
    /* Passes on the version from translateForPage(), not the caller's; with that one,
       checkVersion() would refuse a page of another generation although the id has been translated
       for it. */
    return QuispPageGet_getBuffer(translated, version, dst, dstSize, length);
}

int QuispPageGet_getMappedCbValue(uint32_t id, uint32_t callerVersion, uint32_t* value)
{
    uint32_t translated;
    uint32_t version;
    int result;
    if (quispId_kind(id) >= QUISP_KIND_ADJ)
        return QuispPageGet_getValue(id, callerVersion, value);
    /* When the item is not in the page's layout, this returns before any read and the caller's
       value stays as it was. */
    result = translateForPage(id, callerVersion, &translated, &version);
    if (result != QUISP_RESULT_OK)
        return result;
    return QuispPageGet_getValue(translated, version, value);
}
