#pragma once

/* Steps of the shared-page client for the coding facade. Not part of the interface. */

#include <stdint.h>

/* Takes the client's process-local lock for reading; 0 when that failed (nothing to release). */
int quispPageGetSh_lockRead(void);
/* Releases it; a failure is reported under the caller's name, as the reads do. */
void quispPageGetSh_unlockRead(const char* function);

/* Counts the pages handed to the page reader; a value seen under the read lock names the current
 * page's contents for as long as that lock is held. Never 0. */
uint32_t quispPageGet_generation(void);
