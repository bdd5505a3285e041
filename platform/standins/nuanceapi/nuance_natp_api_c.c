/* The interface header must stay usable from C, with 32-bit enumerations. */
#include "nuanceapi/nuance_natp_api.h"

_Static_assert(sizeof(nuance_natp_FB_Status_enum_) == 4, "enumerations are 32-bit values");
_Static_assert(sizeof(nuance_natp_Intent_Group_enum_) == 4, "enumerations are 32-bit values");
_Static_assert(sizeof(nuance_natp_HMI_handle) == sizeof(void *), "the handle is pointer-sized");
