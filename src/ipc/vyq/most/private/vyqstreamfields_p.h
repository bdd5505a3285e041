// The fixed-size fields of the MOST service's stream form, written and read one way for the
// proxy's requests and the records' stream forms.
#ifndef VYQSTREAMFIELDS_P_H
#define VYQSTREAMFIELDS_P_H

#include "vyq/vyq.h"

#include <cstdint>

namespace VyqStreamFields {

inline bool succeeded(int result) { return result == VYQ_OK; }

inline int write8(VYQStream* s, uint8_t v) { return VYQWrite(s, &v, 1, 1); }
inline int write16(VYQStream* s, uint16_t v) { return VYQWrite(s, &v, 2, 2); }
inline int write32(VYQStream* s, uint32_t v) { return VYQWrite(s, &v, 4, 4); }
inline int read8(VYQStream* s, uint8_t* v) { return VYQRead(s, v, 1, 1); }
inline int read16(VYQStream* s, uint16_t* v) { return VYQRead(s, v, 2, 2); }
inline int read32(VYQStream* s, uint32_t* v) { return VYQRead(s, v, 4, 4); }

} // namespace VyqStreamFields

#endif // VYQSTREAMFIELDS_P_H
