// Coding facade: one get_coding call on an attached, unchanged page against taking a
// process-shared read lock and reading one byte; a catalogue lookup against a plain binary search
// over the same sorted ids. Uses the fixed shared-memory names: scripts/bench.sh runs it with a
// private /dev/shm where it can.
#include "benchsupport.h"

#include "codingtestsupport.h"
#include "pagebuilder.h"

#include "coding/codingquery.h"
#include "coding/quispdefaults.h"

#include <algorithm>
#include <memory>
#include <pthread.h>
#include <sys/mman.h>
#include <vector>

namespace {

constexpr int Batch = 1024; // lookups per iteration, so that the clock is read rarely

void getCodingOurs(benchmark::State& state)
{
    cleanQuispNames();
    SharedPageWriter writer;
    QByteArray hmi = PageBuilder::defaultPayload(7);
    hmi[133] = char(0x14);
    writer.publish(PageBuilder().block(1, 0x0613, PageBuilder::defaultPayload(1)).block(7, 0x0613, hmi).build());
    uint32_t value = 0;
    if (get_coding(0, &value) != 1 || value != 5)
        state.SkipWithError("page not read");
    for (auto _ : state) {
        for (int i = 0; i < Batch; ++i) {
            get_coding(0, &value);
            KovBench::keep(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}

// A reader/writer lock in shared memory, as another process would share it, and one byte.
void getCodingBaseline(benchmark::State& state)
{
    struct Shared
    {
        pthread_rwlock_t lock;
        unsigned char page[8192];
    };
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* shared = static_cast<Shared*>(memory);
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_rwlock_init(&shared->lock, &attributes);
    shared->page[133] = 0x14;
    for (auto _ : state) {
        for (int i = 0; i < Batch; ++i) {
            pthread_rwlock_rdlock(&shared->lock);
            const unsigned char byte = shared->page[133];
            pthread_rwlock_unlock(&shared->lock);
            KovBench::keep(byte);
        }
    }
    pthread_rwlock_destroy(&shared->lock);
    munmap(memory, sizeof(Shared));
    state.SetItemsProcessed(state.iterations() * Batch);
}

// Catalogue ids in a scattered order, the same for both.
const std::vector<uint32_t>& queries()
{
    static const std::vector<uint32_t> ids = [] {
        std::vector<uint32_t> list;
        for (int i = 0; i < Batch; ++i)
            list.push_back(jexQuispDefaultsCatalogue[(i * 7919u) % QUISP_DEFAULTS_RECORD_COUNT].id);
        return list;
    }();
    return ids;
}

void catalogueOurs(benchmark::State& state)
{
    const std::vector<uint32_t>& ids = queries();
    for (auto _ : state) {
        for (uint32_t id : ids)
            KovBench::keep(jexQuispDefaults_findRecord(id));
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}

void catalogueBaseline(benchmark::State& state)
{
    std::vector<uint32_t> sorted;
    for (const QuispDefaultsRecord& record : jexQuispDefaultsCatalogue)
        sorted.push_back(record.id);
    const std::vector<uint32_t>& ids = queries();
    for (auto _ : state) {
        for (uint32_t id : ids) {
            // The whole job: the record, or none when the id is absent.
            const auto it = std::lower_bound(sorted.begin(), sorted.end(), id);
            KovBench::keep(it != sorted.end() && *it == id ? &jexQuispDefaultsCatalogue[it - sorted.begin()] : nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}

const bool registered = [] {
    KovBench::registerPair("coding_get_coding_x1024", 1.5, getCodingOurs, getCodingBaseline);
    KovBench::registerPair("coding_catalogue_lookup_x1024", 1.2, catalogueOurs, catalogueBaseline);
    return true;
}();

} // namespace
