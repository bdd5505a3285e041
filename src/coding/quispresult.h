#pragma once

/* Result codes of every coding library operation that reports an outcome. */
enum QuispResult {
    QUISP_RESULT_OK = 0,
    QUISP_RESULT_NOT_FOUND = 1,          /* not in the catalogue, or not in the page */
    QUISP_RESULT_NOT_INTEGER = 2,        /* longer than 4 bytes: no integer value */
    QUISP_RESULT_BAD_FORMAT = 3,         /* the page's format byte is not 1 (or its table does not fit) */
    QUISP_RESULT_VERSION_MISMATCH = 4,   /* stored layout version differs from the expected one */
    QUISP_RESULT_NOT_ATTACHED = 5,       /* the settings page is not mapped */
    QUISP_RESULT_NO_ACCESS_OBJECT = 6,   /* the shared access object is missing */
    QUISP_RESULT_READ_LOCK_FAILED = 7,   /* the shared access object's read lock failed */
    QUISP_RESULT_INVALID_PAGE = 8,       /* the copied page is not valid */
    QUISP_RESULT_BUFFER_TOO_SMALL = 9,
    QUISP_RESULT_NOT_IN_LAYOUT = 10,     /* the item does not exist in the page's layout generation */
    QUISP_RESULT_BAD_ARGUMENT = 11       /* null pointer, empty name, local lock failure, not attached yet */
};
