#pragma once

#include "coding/kovcoding_export.h"
#include "coding/quispresult.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** \file
 * \brief The POSIX names of the settings page, its access object and its creation semaphore.
 * \ingroup kov_coding
 *
 * On the head unit the names are fixed. On a PC, where several platform roots
 * (KOV_PLATFORM_ROOT) may live on one machine side by side, each root gets names of its own, so
 * that two roots never share a page: the fixed name, "-" and 16 hex digits of a hash of the
 * root's absolute path. Without KOV_PLATFORM_ROOT (or with it empty or "/") the names stay the
 * fixed ones. The coding facade (get_coding(), get_long_vin()) and the access object's creation
 * semaphore resolve their names so; callers of QuispPageGetSh_attach() pass names they resolved
 * with QuispPageName_resolve(). A process stays with the page it attached to;
 * QuispShAcc_resetAttachStatus() makes its next attach take the names anew.
 */

/// Fixed POSIX name of the settings page.
#define QUISP_PAGE_NAME "/quisppage"
/// Fixed POSIX name of the settings page's shared access object.
#define QUISP_PAGE_LOCK_NAME "/quisppage-lock"
/// Size of a buffer that holds any name QuispPageName_resolve() gives for the fixed names above
/// and QUISP_CREATE_LOCK_SEMAPHORE, terminating zero included.
#define QUISP_PAGE_NAME_MAX 64u

/** The name to use for one of the fixed names under the current platform root.
 *
 * Reads KOV_PLATFORM_ROOT at every call. A relative root is taken from the current folder;
 * "." and ".." parts and repeated "/" are resolved in the text, links are not followed.
 * \param fixedName a fixed name such as QUISP_PAGE_NAME.
 * \param dst receives the name with its terminating zero.
 * \param dstSize bytes at dst; QUISP_PAGE_NAME_MAX suffices for the fixed names.
 * \return QUISP_RESULT_OK; QUISP_RESULT_BUFFER_TOO_SMALL (dst untouched);
 * QUISP_RESULT_BAD_ARGUMENT (null or empty fixedName, null dst, or a root that cannot be resolved:
 * relative while the current folder cannot be found, or longer than PATH_MAX once absolute; dst
 * untouched). Any thread; nothing is logged.
 */
KOVCODING_EXPORT int QuispPageName_resolve(const char* fixedName, char* dst, uint32_t dstSize);

#ifdef __cplusplus
}
#endif
