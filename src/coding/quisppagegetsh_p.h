#pragma once

/* Steps of the shared-page client for the coding facade. Not part of the interface. */

#include <stdint.h>

/* QuispPageGetSh_attach that keeps the client's process-local lock held for writing when it
 * answers 0 (*held 1), so that the caller reads the page it has just taken in without another
 * lock round trip; quispPageGetSh_unlock() releases it. On any other answer nothing is held. */
int quispPageGetSh_attachHoldingLock(const char* pageName, const char* lockName, int* held);
void quispPageGetSh_unlock(const char* function);

/* Counts the pages handed to the page reader; a value seen under the client's lock names the current
 * page's contents for as long as that lock is held. Never 0. */
uint32_t quispPageGet_generation(void);
