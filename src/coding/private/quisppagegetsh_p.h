#pragma once

/* Steps of the shared-page client for the coding facade. Not part of the interface. */

#include "coding/kovcoding_export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* QuispPageGetSh_attach that keeps the client's process-local lock held for writing when it
 * answers 0 (*held 1), so that the caller reads the page it has just taken in without another
 * lock round trip; quispPageGetSh_unlock() releases it. On any other answer nothing is held. */
int quispPageGetSh_attachHoldingLock(const char* pageName, const char* lockName, int* held);
void quispPageGetSh_unlock(const char* function);

/* Answers whether an attach now would change nothing, without taking the client's local lock:
 * 1 when the client is attached and the writer's change counter, read under the access object's
 * read lock as a refresh reads it, has not grown past the snapshot's; *generation then names the
 * snapshot's contents (see quispPageGet_generation). 0 when the full attach has to run. */
int quispPageGetSh_unchangedSince(uint32_t* generation);

/* Counts the pages handed to the page reader; a value seen under the client's lock names the current
 * page's contents for as long as that lock is held. Never 0. */
uint32_t quispPageGet_generation(void);

/* 1 when the page (QUISP_PAGE_SIZE bytes) is one the page reader can read (its format byte). */
int quispPageGet_isReadable(const void* page);

/* Tests: `hook` is called each time a refresh has found the page it copied not readable and
 * before it looks again; null removes it. Process-wide, set while no refresh runs. */
KOVCODING_AUTOTEST_EXPORT void quispPageGetSh_setUnreadableCopyHook(void (*hook)(void* context), void* context);
/* Tests: `hook` is called when an attach has found the page object smaller than a page and begins
 * to wait for its writer to size it; null removes it. Process-wide, set while no attach runs. */
KOVCODING_AUTOTEST_EXPORT void quispPageGetSh_setSmallPageHook(void (*hook)(void* context), void* context);

#ifdef __cplusplus
}
#endif
