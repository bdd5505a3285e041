#pragma once

/** \file
 * \brief Result codes of the coding library.
 * \ingroup kov_coding
 */

/** Result codes of every coding library operation that reports an outcome.
 *
 * Functions that return an int result code return one of these; the functions' own comments say
 * which. Output arguments are written only with QUISP_RESULT_OK unless a function says otherwise.
 */
enum QuispResult {
    QUISP_RESULT_OK = 0,                 ///< Success; the outputs are written.
    QUISP_RESULT_NOT_FOUND = 1,          ///< Not in the catalogue, or not in the page.
    QUISP_RESULT_NOT_INTEGER = 2,        ///< Longer than 4 bytes: no integer value.
    QUISP_RESULT_BAD_FORMAT = 3,         ///< The page's format byte is not 1 (or its table does not fit).
    QUISP_RESULT_VERSION_MISMATCH = 4,   ///< Stored layout version differs from the expected one.
    QUISP_RESULT_NOT_ATTACHED = 5,       ///< The settings page is not mapped.
    QUISP_RESULT_NO_ACCESS_OBJECT = 6,   ///< The shared access object is missing.
    QUISP_RESULT_READ_LOCK_FAILED = 7,   ///< The shared access object's read lock failed.
    QUISP_RESULT_INVALID_PAGE = 8,       ///< The copied page is not valid.
    QUISP_RESULT_BUFFER_TOO_SMALL = 9,    ///< The caller's buffer is smaller than the item.
    QUISP_RESULT_NOT_IN_LAYOUT = 10,     ///< The item does not exist in the page's layout generation.
    QUISP_RESULT_BAD_ARGUMENT = 11       ///< Null pointer, empty name, local lock failure, not attached yet.
};
