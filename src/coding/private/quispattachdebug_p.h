#pragma once

/* The instrumented attach's records (QuispShAccObj_attachImplDebug). Not part of the interface. */

#include <semaphore.h>
#include <stdint.h>

#define QUISP_DEBUG_GUARD_SIZE 64
#define QUISP_DEBUG_SNAPSHOTS 8
#define QUISP_DEBUG_LABEL_SIZE 24

typedef struct QuispDebugGuard {
    uint32_t simulateCorruption;
    uint8_t guard[QUISP_DEBUG_GUARD_SIZE];
} QuispDebugGuard;

typedef struct QuispDebugSnapshot {
    char label[QUISP_DEBUG_LABEL_SIZE + 1];
    int32_t semDesc[6];
    sem_t* semaphore;
    int errorNumber;
} QuispDebugSnapshot;

typedef struct QuispDebugContext {
    uint32_t count;
    QuispDebugSnapshot snapshots[QUISP_DEBUG_SNAPSHOTS];
    uint32_t simulatedPostErrors;
    int32_t descCounter;
    int32_t semPostErrCnt;
    uint32_t simuSemDesc;
    uint32_t verbose;
    QuispDebugGuard* guard;
} QuispDebugContext;

/* Sets up the guard and the context from the QUISPPAGE_DEBUG_... environment variables. */
void quispAttachDebug_setUp(QuispDebugGuard* guard, QuispDebugContext* context);
/* Checks the guard and takes a snapshot of the semaphore; errno is kept. */
void quispAttachDebug_checkpoint(QuispDebugContext* context, const char* label, sem_t* sem, int line);
/* Posts the creation semaphore, up to 5 attempts, failures simulated when asked; 1 when posted. */
int quispAttachDebug_post(QuispDebugContext* context, sem_t* sem, int line);
