/*
 * Converts between raw 16-bit PCM files and a stream of Speex frames, each led by a length byte.
 * Both directions check the mode, open the files, create one codec state for the whole file and
 * ask it for the frame size that sizes the sample buffer. Encoding then works block by block from
 * the input, while decoding loads the whole input and collects all the PCM before writing. Output
 * goes through a QSaveFile, so the target path changes only when commit() succeeds; each earlier
 * return leaves it as it was.
 */
#include "services/speex/speexcodec.h"
#include "services/private/logging_p.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include <speex/speex.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Lets a unique_ptr own the untyped encoder state, so every early return destroys it; a null state
// never reaches the deleter.
struct EncoderDeleter {
    void operator()(void* state) const { speex_encoder_destroy(state); }
};
struct DecoderDeleter {
    void operator()(void* state) const { speex_decoder_destroy(state); }
};

// Ties the bit buffer's init and destroy to a scope, since the loops below can return from the
// middle.
struct Bits {
    Bits() { speex_bits_init(&bits); }
    ~Bits() { speex_bits_destroy(&bits); }
    SpeexBits bits;
};

} // namespace

bool SpeexCodec::encodeFile(const QString& pcmPath, const QString& spxPath, const EncoderConfig& config)
{
    if (!config.mode) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "No Speex mode given";
        return false;
    }
    QFile input(pcmPath);
    if (!input.open(QIODevice::ReadOnly)) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Could not read" << pcmPath << ":" << input.errorString();
        return false;
    }
    QSaveFile output(spxPath);
    if (!output.open(QIODevice::WriteOnly)) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Could not write" << spxPath << ":" << output.errorString();
        return false;
    }

    std::unique_ptr<void, EncoderDeleter> encoder(speex_encoder_init(config.mode));
    if (!encoder) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Could not create the Speex encoder";
        return false;
    }
    // The ctl calls take their arguments by address, so the constant and the const config fields
    // are copied into plain ints.
    int quality = Quality;
    int vbr = config.vbr;
    int complexity = config.complexity;
    int frameSize = 0;
    speex_encoder_ctl(encoder.get(), SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(encoder.get(), SPEEX_SET_VBR, &vbr);
    speex_encoder_ctl(encoder.get(), SPEEX_SET_COMPLEXITY, &complexity);
    speex_encoder_ctl(encoder.get(), SPEEX_GET_FRAME_SIZE, &frameSize);
    if (frameSize <= 0) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "The Speex mode has no frame size";
        return false;
    }

    Bits bits;
    std::vector<spx_int16_t> samples(size_t(frameSize), 0);
    // Two bytes per sample: a frame size of 320 gives blocks of 640 bytes, so a 1000-byte input is
    // read as 640 and then 360.
    const qint64 frameBytes = qint64(frameSize) * 2;
    for (;;) {
        const QByteArray block = input.read(frameBytes);
        // An empty block means either end of file or a read failure; only the error state tells
        // them apart, and a failure must not commit a shortened output.
        if (block.isEmpty()) {
            if (input.error() != QFileDevice::NoError) {
                qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Could not read" << pcmPath << ":" << input.errorString();
                output.cancelWriting();
                return false;
            }
            break;
        }
        const int count = block.size() / 2;
        if (count == 0)
            break; // a trailing odd byte
        // Clears the previous frame's samples, so a short last block is followed by silence: 360
        // bytes fill 180 of 320 samples and leave 140 at zero.
        std::fill(samples.begin(), samples.end(), spx_int16_t(0));
        const auto* bytes = reinterpret_cast<const uchar*>(block.constData());
        for (int i = 0; i < count; ++i)
            samples[size_t(i)] = spx_int16_t(quint16(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        // Without the reset, this frame's bits would be added after those of the frame before.
        speex_bits_reset(&bits.bits);
        speex_encode_int(encoder.get(), samples.data(), &bits.bits);
        char frame[256];
        // The payload starts at index 1 to leave room for the length byte, and its limit of 255
        // bytes is also the largest value that byte can hold.
        const int length = speex_bits_write(&bits.bits, frame + 1, int(sizeof frame) - 1);
        frame[0] = char(length);
        if (output.write(frame, length + 1) != length + 1) {
            qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Could not write" << spxPath << ":" << output.errorString();
            output.cancelWriting();
            return false;
        }
        if (block.size() < frameBytes)
            break;
    }
    if (!output.commit()) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Could not write" << spxPath << ":" << output.errorString();
        return false;
    }
    return true;
}

bool SpeexCodec::decodeFile(const QString& spxPath, const QString& pcmPath, const SpeexMode* mode)
{
    if (!mode) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "No Speex mode given";
        return false;
    }
    QFile input(spxPath);
    if (!input.open(QIODevice::ReadOnly)) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Could not read" << spxPath << ":" << input.errorString();
        return false;
    }
    const QByteArray encoded = input.readAll();
    QSaveFile output(pcmPath);
    if (!output.open(QIODevice::WriteOnly)) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Could not write" << pcmPath << ":" << output.errorString();
        return false;
    }
    std::unique_ptr<void, DecoderDeleter> decoder(speex_decoder_init(mode));
    if (!decoder)
        return false;
    int frameSize = 0;
    speex_decoder_ctl(decoder.get(), SPEEX_GET_FRAME_SIZE, &frameSize);
    if (frameSize <= 0)
        return false;
    Bits bits;
    std::vector<spx_int16_t> samples(static_cast<size_t>(frameSize));
    QByteArray pcm;
    int pos = 0;
    while (pos < encoded.size()) {
        // Read as unsigned, so lengths from 128 to 255 do not turn negative.
        const int length = uchar(encoded.at(pos));
        // Checked before libspeex gets the pointer. In a 10-byte file at offset 0, length 9 just
        // fits (0 + 1 + 9 = 10), while length 10 is refused.
        if (length == 0 || pos + 1 + length > encoded.size()) {
            qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Truncated or malformed frame at offset" << pos << "of" << spxPath;
            output.cancelWriting();
            return false;
        }
        speex_bits_read_from(&bits.bits, encoded.constData() + pos + 1, length);
        if (speex_decode_int(decoder.get(), &bits.bits, samples.data()) != 0) {
            qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Undecodable frame at offset" << pos << "of" << spxPath;
            output.cancelWriting();
            return false;
        }
        // Appends the whole frame, low byte first, so silence added by the encoder stays in the
        // result: 0x1234 becomes 0x34, 0x12.
        for (spx_int16_t sample : samples) {
            pcm.append(char(quint16(sample) & 0xff));
            pcm.append(char(quint16(sample) >> 8));
        }
        pos += 1 + length;
    }
    if (output.write(pcm) != pcm.size() || !output.commit()) {
        qCWarning(lcKovPlatform) << Q_FUNC_INFO << "Could not write" << pcmPath << ":" << output.errorString();
        return false;
    }
    return true;
}
