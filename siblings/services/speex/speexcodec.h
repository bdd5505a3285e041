// Speex encoding of recorded speech files, in our stand-in for libKovServices, over the real
// libspeex. Include as "services/speex/speexcodec.h".
//
// Input: raw PCM, 16-bit signed little-endian mono samples at the mode's rate (16 kHz for the
// wideband mode `speex_wb_mode` of <speex/speex.h>); a last partial frame is padded with
// silence, a trailing odd byte is ignored. Output: the encoded frames one after another, each
// preceded by one byte holding its length (the form speech services know as
// "speex-with-header-byte"), at quality 8. An empty input gives an empty output.
//
// encodeFile() writes the output through a temporary file that replaces `spxPath` only on
// success: a failed encoding (input unreadable, output not writable, no mode) leaves no partial
// file and warns. decodeFile() reverses it (tests, tools). Any thread; no state is shared.
#pragma once

#include "services/kovservices_export.h"

#include <QString>

struct SpeexMode;

class KOVSERVICES_EXPORT SpeexCodec
{
public:
    struct EncoderConfig
    {
        int vbr;                // 0: constant bit rate
        int complexity;         // 1..10
        const SpeexMode* mode;  // e.g. &speex_wb_mode
    };

    static constexpr int Quality = 8;

    static bool encodeFile(const QString& pcmPath, const QString& spxPath, const EncoderConfig& config);
    static bool decodeFile(const QString& spxPath, const QString& pcmPath, const SpeexMode* mode);

private:
    SpeexCodec() = delete;
};
