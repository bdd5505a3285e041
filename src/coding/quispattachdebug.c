/*
 * Watches an attach by keeping a guard buffer and a short history of the creation semaphore in a
 * caller-owned context. quispAttachDebug_setUp() must run first, because the checkpoints follow
 * the context's guard pointer without testing it. Each checkpoint verifies the guard and then
 * appends a snapshot; quispAttachDebug_post() makes one after every attempt and logs the whole
 * history when a post failed or verbose output was asked for. Failures are simulated only as the
 * environment variables read at set-up demand.
 */
#define _GNU_SOURCE
/* The instrumented attach's guard and snapshots of the creation semaphore (QUISPPAGE_DEBUG_WUZ). */
#include "coding/quispshaccobj.h"

#include "coding/private/quispattachdebug_p.h"
#include "coding/private/quisplog_p.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define DEBUG_POST_ATTEMPTS 5

static void debugSleep50ms(void)
{
    struct timespec pause = { 0, 50 * 1000 * 1000 };
    /* nanosleep() writes the time left back into the same struct, so a signal only splits the
       pause and does not restart it. */
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

static void debugTakeSnapshot(QuispDebugContext* context, const char* label, sem_t* sem)
{
    QuispDebugSnapshot* s;
    /* Once all 8 entries are used, later snapshots are dropped and the earliest are kept; a post
       that needs 5 attempts uses 5 of them. */
    if (!context || !label || !sem || context->count >= QUISP_DEBUG_SNAPSHOTS)
        return;
    s = &context->snapshots[context->count];
    memset(s, 0, sizeof *s);
    s->errorNumber = errno;
    s->semaphore = sem;
    /* SEM_FAILED is no readable address, so its entry keeps zeros. Otherwise the copy is bounded
       by the smaller of the two sizes. */
    if (sem != SEM_FAILED)
        memcpy(s->semDesc, sem, sizeof s->semDesc < sizeof(sem_t) ? sizeof s->semDesc : sizeof(sem_t));
    /* At most 24 characters are copied into a field of 25 bytes that was zeroed above, so a longer
       label is cut but still terminated. */
    strncpy(s->label, label, QUISP_DEBUG_LABEL_SIZE);
    /* Alters only the recorded copy, not the semaphore: the first word becomes -1, -2, -3 and so
       on, which makes the dump report each entry after the first as changed. */
    if (context->simuSemDesc) {
        --context->descCounter;
        s->semDesc[0] = context->descCounter;
    }
    ++context->count;
}

void quispAttachDebug_checkpoint(QuispDebugContext* context, const char* label, sem_t* sem, int line)
{
    const int savedErrno = errno;
    QuispDebugGuard* g = context->guard;
    int i;
    if (g->simulateCorruption) {
        quispLog("QuispPageDebug_guardSimuCB", QUISP_LOG_ERROR, "Simulate guard buffer corruption..");
        g->guard[0] = 0xAA;
        g->simulateCorruption = 0; /* once; later checkpoints find it still broken */
    }
    /* Stops at the first byte that differs from the set-up's fill value; reaching the full size
       means the guard is intact. */
    for (i = 0; i < QUISP_DEBUG_GUARD_SIZE; ++i) {
        if (g->guard[i] != 0xFE)
            break;
    }
    if (i < QUISP_DEBUG_GUARD_SIZE) {
        quispLog("QuispPageDebug_guardVerify", QUISP_LOG_ERROR, "Guard buffer corrupted! [F=%s,Line=%i]:",
                 "QuispShAccObj_attachImplDebug", line);
        for (i = 0; i < QUISP_DEBUG_GUARD_SIZE; i += 8) {
            const uint8_t* b = &g->guard[i];
            quispLog("QuispPageDebug_guardDump", QUISP_LOG_INFO, "  %x %x %x %x %x %x %x %x", b[0], b[1], b[2], b[3],
                     b[4], b[5], b[6], b[7]);
        }
    }
    /* The snapshot records errno, so it has to be the value the caller arrived with. */
    errno = savedErrno;
    debugTakeSnapshot(context, label, sem);
    errno = savedErrno;
}

static void debugDump(const QuispDebugContext* context, int ok)
{
    uint32_t i;
    quispLog("QuispShAccObj_attachImplDebug", QUISP_LOG_INFO, "Final sem_post() result: '%s'", ok ? "OK" : "ERROR");
    quispLog("QuispPageDebug_contextDump", QUISP_LOG_INFO,
             "Debug context: snapshots_cnt=%u config [simu_sem_post=%i,simu_sem_desc=%i,is_verbose=%i]:",
             context->count, context->semPostErrCnt, (int)context->simuSemDesc, (int)context->verbose);
    for (i = 0; i < context->count; ++i) {
        const QuispDebugSnapshot* s = &context->snapshots[i];
        int changed = 0;
        /* The first entry has no predecessor and is reported as unchanged. */
        if (i > 0) {
            const QuispDebugSnapshot* p = &context->snapshots[i - 1];
            changed = s->errorNumber != p->errorNumber || s->semaphore != p->semaphore ||
                      memcmp(s->semDesc, p->semDesc, sizeof s->semDesc) != 0;
        }
        quispLog("QuispPageDebug_contextDump", QUISP_LOG_INFO, "  snapshot entry '%s', is_changed=%i", s->label,
                 changed);
        quispLog("QuispPageDebug_contextDump", QUISP_LOG_INFO, "    errno <%i|%s>", s->errorNumber,
                 strerror(s->errorNumber));
        quispLog("QuispPageDebug_contextDump", QUISP_LOG_INFO, "    semDescPtr=%p", (void*)s->semaphore);
        quispLog("QuispPageDebug_contextDump", QUISP_LOG_INFO,
                 "    semDescFull [o.count=%i, o.owner=%u, refcnt=%i, dev=%i, ino=%i, link=%p]", s->semDesc[0],
                 (unsigned)s->semDesc[1], s->semDesc[2], s->semDesc[3], s->semDesc[4],
                 (void*)(uintptr_t)(uint32_t)s->semDesc[5]);
    }
}

int quispAttachDebug_post(QuispDebugContext* context, sem_t* sem, int line)
{
    int ok = 0;
    int failedBefore = 0;
    int attempt;
    for (attempt = 0; attempt < DEBUG_POST_ATTEMPTS; ++attempt) {
        /* A simulated failure leaves the semaphore unposted. With a count of 2, attempts one and
           two fail and the third really posts; with 5 or more, a fresh context uses up all
           attempts and the result is 0. */
        if ((int32_t)context->simulatedPostErrors < context->semPostErrCnt) {
            ++context->simulatedPostErrors;
            quispLog("QuispPageDebug_UnlockSemaphore", QUISP_LOG_ERROR, "Simulate EBADF sem_post error (%i/%i)...",
                     (int)context->simulatedPostErrors, context->semPostErrCnt);
            errno = EBADF;
            debugSleep50ms();
            ok = 0;
        } else {
            ok = QUISP_UNLOCK_SEMAPHORE(sem);
            if (!ok)
                debugSleep50ms();
        }
        quispAttachDebug_checkpoint(context, "4+:sem_post", sem, line);
        if (ok)
            break;
        failedBefore = 1;
    }
    /* A post that succeeded only after a retry is dumped too; a clean first attempt stays silent
       unless verbose. */
    if (!ok || failedBefore || context->verbose)
        debugDump(context, ok);
    return ok;
}

/* The context keeps a pointer to the guard, so the guard must live as long as the context is used.
   The switches test only whether a variable exists: even the value 0 turns them on. */
void quispAttachDebug_setUp(QuispDebugGuard* guard, QuispDebugContext* context)
{
    const char* value;
    memset(guard, 0, sizeof *guard);
    memset(guard->guard, 0xFE, sizeof guard->guard);
    memset(context, 0, sizeof *context);
    context->guard = guard;
    if (getenv("QUISPPAGE_DEBUG_WUZ_SIMU_GCORRUPT"))
        guard->simulateCorruption = 1;
    if (getenv("QUISPPAGE_DEBUG_VERBOSE"))
        context->verbose = 1;
    if (getenv("QUISPPAGE_DEBUG_WUZ_SIMU_SEMDESCCORRUPT"))
        context->simuSemDesc = 1;
    value = getenv("QUISPPAGE_DEBUG_WUZ_SIMU_SEMPOSTERRCNT");
    /* Text that is not a number gives 0, and neither 0 nor a negative count simulates a failure. */
    if (value)
        context->semPostErrCnt = (int32_t)strtol(value, 0, 10);
}
