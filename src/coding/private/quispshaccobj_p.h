#pragma once

/* Steps of the shared access object for the page client. Not part of the interface. */

#include "coding/quispshaccobj.h"

#include <stdint.h>
#include <sys/types.h>

/* Which shared-memory object a mapping shows: two mappings of the same identity share their
 * memory. `known` is 0 when it could not be found out. */
typedef struct QuispShAccObjIdentity {
    int known;
    dev_t device;
    ino_t inode;
    /* Set by the caller: keep the object's descriptor open in `fd` (for the lock's marks, see
     * QuispShAccObj_lockMarked) instead of closing it; -1 when the attach failed. */
    int keepDescriptor;
    int fd;
    /* Set by the caller: the deadline of the creation semaphore's wait, in ms on the monotonic
     * clock (see quispMarkedLock_nowMs); 0 for the attach's own bound. */
    int64_t deadlineMs;
} QuispShAccObjIdentity;

/* QuispShAccObj_attach that also gives the identity of the object it mapped. */
int quispShAccObj_attachIdentified(const char* name, QuispShAccObj** object, QuispShAccObjIdentity* identity);
