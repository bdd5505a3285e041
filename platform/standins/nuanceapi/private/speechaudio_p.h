// Audio of the simulated speech server's real mode: WAV files, resampling and the espeak-ng
// voice. Not part of the installed interface; exported for the project's own tests only.
#ifndef SPEECHAUDIO_P_H
#define SPEECHAUDIO_P_H

#include "nuanceapi/kovnuanceapi_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NuanceSim {

// 16 kHz mono signed 16-bit: the format the recognizer decodes and the prompts are written in.
struct Pcm {
    int sampleRate = 16000;
    std::vector<int16_t> samples;
};

// The largest WAV file readWav() takes (about six minutes of 48 kHz stereo): a command or a
// prompt is seconds long, so anything larger is a mistake, not audio to load into memory.
constexpr std::uintmax_t MaxWavBytes = 64u * 1024u * 1024u;
// The sample rates a WAV file may have, read or written.
constexpr int MinWavRate = 8000;
constexpr int MaxWavRate = 192000;
// The most channels a WAV file may have for readWav() to mix it down.
constexpr int MaxWavChannels = 8;

// WAV in: 16 kHz mono 16-bit as it is; other rates (8 to 192 kHz), channel counts (up to
// MaxWavChannels) and sample formats (8, 16, 24 and 32-bit integer PCM, 32-bit float) converted
// to 16 kHz mono 16-bit. Anything else (not RIFF/WAVE, a compressed format, a broken or truncated
// header or data chunk, a file larger than MaxWavBytes, anything but a regular file: a FIFO would
// keep the reader waiting for a writer) is refused: false, *error names the file and what is wrong
// with it, and *out is left as it was. maxSeconds > 0 reads no more than that much of the audio
// (the header is checked whole): memory then follows what is heard, not the file's size.
KOVNUANCEAPI_AUTOTEST_EXPORT bool readWav(const std::string& path, Pcm* out, std::string* error,
                                          double maxSeconds = 0);
// Writes pcm as a 16-bit mono WAV at its own sample rate. The file appears whole or not at all (it
// is written beside and renamed); false with *error naming the file when it cannot be written.
KOVNUANCEAPI_AUTOTEST_EXPORT bool writeWav(const std::string& path, const Pcm& pcm, std::string* error);
// The audio at another sample rate (band-limited, through libsamplerate where the build has it).
KOVNUANCEAPI_AUTOTEST_EXPORT Pcm resampled(const Pcm& in, int sampleRate);
// Root mean square of the samples in dB below full scale (-inf dB is returned as -200 for silence).
KOVNUANCEAPI_AUTOTEST_EXPORT double rmsDbfs(const Pcm& pcm);

// The process's one espeak-ng instance (it keeps global state): every call serialised.
class KOVNUANCEAPI_AUTOTEST_EXPORT Espeak {
public:
    // Whether the build has espeak-ng and its data loads; *error says why not.
    static bool available(std::string* error = nullptr);
    struct Voice {
        std::string name = "en-us";
        int rate = 175; // words per minute (80 to 450)
        int pitch = 50; // 0 to 100
    };
    // The espeak-ng voice for one of the simulator's language codes (as the vendor API names
    // languages: "en_US" or "eng-USA"); "" for a language espeak-ng does not speak.
    static std::string voiceForLanguage(const std::string& simulatorLanguage);
    // Speaks the UTF-8 text (at most MaxTextBytes) into *out at 16 kHz. False with *error when
    // espeak-ng is missing, the voice is unknown or the text too long; *out is then untouched.
    static bool synthesize(const std::string& text, const Voice& voice, Pcm* out, std::string* error);
    // espeak-ng's phoneme mnemonics for a word (its ASCII phoneme names, phonemes separated by
    // spaces... as espeak-ng writes them, words by spaces), for pronunciations; "" when espeak-ng
    // is missing or the voice unknown.
    static std::string phonemes(const std::string& word, const std::string& voiceName);

    static constexpr std::size_t MaxTextBytes = 64 * 1024;
};

} // namespace NuanceSim

#endif // SPEECHAUDIO_P_H
