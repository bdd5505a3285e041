#pragma once
// Spoken test audio made by the tests themselves: commands said by several synthetic voices at
// several speeds, with a seeded noise floor, for the simulated speech server's real mode.
#include "nuanceapi/private/speechaudio_p.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SpokenAudio {

using NuanceSim::Pcm;

// Who speaks: espeak-ng (in this process) or flite (its program, a voice made independently).
enum class Engine { Espeak, Flite };

struct Voice {
    Engine engine = Engine::Espeak;
    std::string name = "en-us"; // an espeak-ng voice ("en-us", "en-us+f3") or a flite one ("slt")
    double speed = 1.0;         // 1.0 is the voice's normal pace; 1.2 is a fifth faster
};

// A readable name for test rows: "espeak en-us x1.2".
std::string describe(const Voice& voice);

// Whether the flite program is installed; the test set leaves its voices out otherwise.
bool fliteAvailable();

// The test set's speakers: several espeak-ng voices and speeds, and flite voices where flite is
// installed.
std::vector<Voice> voices();

// The text spoken by the voice, at 16 kHz, with `leadMs` of quiet before and `tailMs` after, and
// white noise `snrDb` below the speech's level (computed over the speech alone) over all of it,
// the same for the same seed. snrDb >= 200 adds no noise. Empty with *error on failure.
Pcm speak(const std::string& text, const Voice& voice, double snrDb, std::uint32_t seed, std::string* error,
          int leadMs = 300, int tailMs = 600);

// Noise alone, as a microphone hears an empty car: `ms` long at `dbfs` (e.g. -40).
Pcm noise(int ms, double dbfs, std::uint32_t seed);

// Adds seeded white noise at `dbfs` to the audio.
void addNoise(Pcm* audio, double dbfs, std::uint32_t seed);

} // namespace SpokenAudio
