#pragma once

/* The shared-memory and semaphore wrappers' common pieces. Not part of the interface. */

#include "coding/private/quisplog_p.h"

#include <sys/types.h>

/* Every user's reader takes the lock inside the access object, and every user may create the
 * creation semaphore: both are readable and writable for every user. */
#define QUISP_ACCESS_OBJECT_MODE 0666

/* shm_open() with the wrappers' logging; a missing object is logged at `missingLevel`. */
int quispShm_open(const char* function, const char* name, int flags, mode_t mode, QuispLogLevel missingLevel);
