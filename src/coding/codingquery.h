#pragma once

#include "coding/kovcoding_export.h"
#include "coding/quisppagename.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** \file
 * \brief Coding queries for callers that know neither item ids nor versions.
 * \ingroup kov_coding
 *
 * Each call attaches to the shared settings page (QUISP_PAGE_NAME, access object
 * QUISP_PAGE_LOCK_NAME; below a platform root the names QuispPageName_resolve() gives) if need
 * be and takes in the writer's latest changes first. Any thread may call them. Results: 1 for
 * success, 0 for failure (page not attached, unknown index, item missing or malformed); outputs
 * are written only on success. These functions do not return QuispResult codes.
 *
 * When they answer 0 because the settings page does not exist, the coding log says so once per
 * process, naming the page. On a PC the platform stand-in's tool kov-codingpage writes a page.
 */

/// Number of coding flags that get_coding() answers (indexes 0 to 7).
#define QUISP_CODING_FLAG_COUNT 8u
/// Length of the vehicle identification number in bytes, as get_long_vin() writes it.
#define QUISP_VIN_LENGTH 17u

/** \name Coding flag indexes
 * The indexes get_coding() takes, named after the coding item each one reads (see get_coding()).
 * @{
 */
/// Speech dialog variant the vehicle is coded for: item SPEECH_DIALOG_VARIANT (0x438429E0).
#define QUISP_CODING_FLAG_SPEECH_DIALOG_VARIANT 0u
/// Voice guidance variant of the navigation: item NAV_VOICE_GUIDANCE_VARIANT (0x44804878).
#define QUISP_CODING_FLAG_NAV_VOICE_GUIDANCE_VARIANT 1u
/// Where traffic announcements come from: item TRAFFIC_ANNOUNCEMENT_SOURCE (0x4080A8C0).
#define QUISP_CODING_FLAG_TRAFFIC_ANNOUNCEMENT_SOURCE 2u
/// Whether online speech is coded on: item ONLINE_SPEECH_ENABLED (0x43830880).
#define QUISP_CODING_FLAG_ONLINE_SPEECH_ENABLED 3u
/// Whether the vehicle has a push-to-talk button coded: item SPEECH_PUSH_TO_TALK (0x43803008).
#define QUISP_CODING_FLAG_SPEECH_PUSH_TO_TALK 4u
/// How DAB announcements are handled: item DAB_ANNOUNCEMENT_MODE (0x4081B980).
#define QUISP_CODING_FLAG_DAB_ANNOUNCEMENT_MODE 5u
/// Region the tuner is coded for: item TUNER_REGION (0x40800078).
#define QUISP_CODING_FLAG_TUNER_REGION 6u
/// Country set of the navigation map: item NAV_MAP_COUNTRY_SET (0x448137F0).
#define QUISP_CODING_FLAG_NAV_MAP_COUNTRY_SET 7u
/** @} */

/** Item id of a coding flag.
 * \return the id, or 0 for an index of QUISP_CODING_FLAG_COUNT or above. Not a result code.
 * Reads a constant table: any thread, no lock.
 */
KOVCODING_EXPORT uint32_t flagToId(uint32_t index);
/** Copies the vehicle identification number from the settings page.
 * \param dst receives the 17 bytes (QUISP_VIN_LENGTH; no terminating zero); room for 17 bytes.
 * \return 1, or 0 when the page cannot be attached, the key is missing or its version differs, or
 * the stored number is not 17 bytes long. dst may have been written when the stored number is
 * shorter.
 */
KOVCODING_EXPORT int get_long_vin(void* dst);
/** Reads a coding flag by its index.
 *
 * Each flag is a bit field of a coding block; its value is the field's bits, shifted down. The
 * compiled-in default answers when the page lacks the flag's block.
 *
 * | index | name (QUISP_CODING_FLAG_...) | item id | block, byte, mask | values | what it says about the vehicle | default |
 * |---|---|---|---|---|---|---|
 * | 0 | SPEECH_DIALOG_VARIANT | 0x438429E0 | HMI (7), 133, 0x3C | 0 to 15 | the speech dialog variant it is coded for | 0 |
 * | 1 | NAV_VOICE_GUIDANCE_VARIANT | 0x44804878 | NAVIGATION (9), 9, 0x0F | 0 to 15 | the navigation's voice guidance variant | 0 |
 * | 2 | TRAFFIC_ANNOUNCEMENT_SOURCE | 0x4080A8C0 | AUDIO_TUNER_TRAFFIC (1), 21, 0x18 | 0 to 3 | where its traffic announcements come from | 0 |
 * | 3 | ONLINE_SPEECH_ENABLED | 0x43830880 | HMI (7), 97, 0x10 | 0, 1 | 1: online speech is coded on | 0 |
 * | 4 | SPEECH_PUSH_TO_TALK | 0x43803008 | HMI (7), 6, 0x01 | 0, 1 | 1: it has a push-to-talk button | 0 |
 * | 5 | DAB_ANNOUNCEMENT_MODE | 0x4081B980 | AUDIO_TUNER_TRAFFIC (1), 55, 0x30 | 0 to 3 | how DAB announcements are handled | 0 |
 * | 6 | TUNER_REGION | 0x40800078 | AUDIO_TUNER_TRAFFIC (1), 0, 0x0F | 0 to 15 | the region its tuner is coded for | 0 |
 * | 7 | NAV_MAP_COUNTRY_SET | 0x448137F0 | NAVIGATION (9), 38, 0xFE | 0 to 127 | the navigation map's country set | 2 |
 *
 * \param index the flag's index, 0 to QUISP_CODING_FLAG_COUNT - 1 (QUISP_CODING_FLAG_...).
 * \param value receives the flag's value from the page, or its compiled-in default when the page
 * lacks the flag's block.
 * \return 1, or 0 (page not attached, index beyond the table, null value, version mismatch).
 * Each flag's answer is kept until the writer changes the page; a call on an unchanged page
 * answers from it without taking this process's lock.
 */
KOVCODING_EXPORT int get_coding(uint32_t index, uint32_t* value);
/// Same as get_coding(), under its other exported name.
KOVCODING_EXPORT int get_jexwuz_coding(uint32_t index, uint32_t* value);

#ifdef __cplusplus
}
#endif
