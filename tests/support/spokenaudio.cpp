/*
 * Makes test audio: speak() has espeak-ng or the flite program say a text, pads the samples with
 * silence and lays noise over the whole, at a level reckoned from the speech alone. speak() and
 * noise() both get their noise from addNoise(). Lengths are counted as 16 samples per millisecond.
 */
#include "spokenaudio.h"

#include "childprocess.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace SpokenAudio {

std::string describe(const Voice& voice)
{
    char speed[16];
    // Two significant digits without trailing zeros: 1.0 gives "x1" and 0.85 gives "x0.85".
    std::snprintf(speed, sizeof speed, "%.2g", voice.speed);
    return std::string(voice.engine == Engine::Espeak ? "espeak " : "flite ") + voice.name + " x" + speed;
}

bool fliteAvailable() { return !QStandardPaths::findExecutable(QStringLiteral("flite")).isEmpty(); }

std::vector<Voice> voices()
{
    std::vector<Voice> list = {
        {Engine::Espeak, "en-us", 1.0},       {Engine::Espeak, "en-us+f3", 0.85},
        {Engine::Espeak, "en-gb-x-rp", 1.1},  {Engine::Espeak, "en-us+klatt2", 0.95},
        {Engine::Espeak, "en-gb", 1.2},
    };
    if (fliteAvailable()) {
        for (const char* name : {"slt", "kal16", "awb", "rms"})
            list.push_back({Engine::Flite, name, 1.0});
    }
    return list;
}

namespace {

bool speakWithFlite(const std::string& text, const Voice& voice, Pcm* out, std::string* error)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        *error = "no temporary folder for flite";
        return false;
    }
    // Speeds below 0.25 count as 0.25, so the stretch stays at 4 or less and a speed of 0 divides
    // nothing by zero.
    const QString path = folder.filePath(QStringLiteral("spoken.wav"));
    // flite's duration stretch is the inverse of a speed.
    const QString stretch = QString::number(1.0 / std::max(0.25, voice.speed));
    const ChildResult result = runChild(ChildProgram::buildMachine(
        QStringLiteral("flite"),
        {QStringLiteral("-voice"), QString::fromStdString(voice.name), QStringLiteral("--setf"),
         QStringLiteral("duration_stretch=") + stretch, QStringLiteral("-t"), QString::fromStdString(text),
         QStringLiteral("-o"), path}));
    if (!result.exited || result.exitCode != 0 || !QFileInfo::exists(path)) {
        *error = "flite failed: " + result.stdErr.toStdString();
        return false;
    }
    // Read before the return, when `folder` deletes itself and the WAV with it.
    return NuanceSim::readWav(path.toStdString(), out, error);
}

// Level of the loud part only: the quiet between words would make any SNR look better than it is.
double speechDbfs(const Pcm& audio)
{
    const std::size_t frame = 320; // 20 ms
    std::vector<double> energies;
    // An incomplete last frame is left out; audio shorter than one frame yields none and is
    // measured whole below.
    for (std::size_t at = 0; at + frame <= audio.samples.size(); at += frame) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + frame; ++i)
            sum += double(audio.samples[i]) * double(audio.samples[i]);
        energies.push_back(sum / double(frame));
    }
    if (energies.empty())
        return NuanceSim::rmsDbfs(audio);
    const double loudest = *std::max_element(energies.begin(), energies.end());
    double sum = 0.0;
    std::size_t count = 0;
    for (double energy : energies) {
        // The energies are mean squares, so 30 dB is a factor of 1000 here. All-zero audio passes
        // no frame, leaves `count` at 0 and ends at -200.
        if (energy > loudest / 1000.0) { // within 30 dB of the loudest frame
            sum += energy;
            ++count;
        }
    }
    const double rms = std::sqrt(sum / double(std::max<std::size_t>(count, 1))) / 32768.0;
    return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
}

} // namespace

void addNoise(Pcm* audio, double dbfs, std::uint32_t seed)
{
    std::mt19937 random(seed);
    // The level becomes the standard deviation in sample units: -40 dBFS is 32768 / 100, about
    // 328.
    std::normal_distribution<double> gauss(0.0, 32768.0 * std::pow(10.0, dbfs / 20.0));
    for (std::int16_t& sample : audio->samples) {
        const double value = double(sample) + gauss(random);
        // Clamped before the cast, so that loud samples stop at the 16-bit limits instead of
        // wrapping round.
        sample = static_cast<std::int16_t>(std::clamp(std::round(value), -32768.0, 32767.0));
    }
}

Pcm noise(int ms, double dbfs, std::uint32_t seed)
{
    Pcm audio;
    audio.samples.assign(static_cast<std::size_t>(std::max(0, ms)) * 16, 0);
    addNoise(&audio, dbfs, seed);
    return audio;
}

Pcm speak(const std::string& text, const Voice& voice, double snrDb, std::uint32_t seed, std::string* error,
          int leadMs, int tailMs)
{
    // The engines write their reason here because the caller's `error` may be null.
    std::string why;
    Pcm spoken;
    bool ok = false;
    if (voice.engine == Engine::Espeak) {
        // espeak-ng draws the noise of its consonants from rand(): seeded too.
        std::srand(seed);
        NuanceSim::Espeak::Voice espeak;
        espeak.name = voice.name;
        // A speed of 1.2 gives a rate of 210; 0.85 gives 148.75, rounded to 149.
        espeak.rate = static_cast<int>(std::lround(175.0 * voice.speed));
        ok = NuanceSim::Espeak::synthesize(text, espeak, &spoken, &why);
    } else {
        ok = speakWithFlite(text, voice, &spoken, &why);
    }
    if (!ok) {
        if (error)
            *error = describe(voice) + " could not say \"" + text + "\": " + why;
        return {};
    }
    Pcm audio;
    audio.samples.assign(static_cast<std::size_t>(std::max(0, leadMs)) * 16, 0);
    audio.samples.insert(audio.samples.end(), spoken.samples.begin(), spoken.samples.end());
    audio.samples.resize(audio.samples.size() + static_cast<std::size_t>(std::max(0, tailMs)) * 16, 0);
    // Measured on `spoken`, without the padding: speech at -20 dBFS with an SNR of 15 gets noise
    // at -35 dBFS.
    if (snrDb < 200.0)
        addNoise(&audio, speechDbfs(spoken) - snrDb, seed);
    return audio;
}

} // namespace SpokenAudio
