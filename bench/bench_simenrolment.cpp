// A speaker's enrolment in the simulated speech server's real mode: how long 20 sentences take to
// adapt (run it under `taskset -c` two cores for the bound's figure), and what a recognition costs
// with the speaker's adaptation applied against one with the general model, both decoders made once
// and kept as the server keeps its decoder between recognitions. The commands are said by the
// voice that read the sentences (espeak-ng's Caribbean English).
#include "benchsupport.h"

#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace NuanceSim;

const char* const Commands[] = {"call Hanna Kurz on mobile", "tune to Radio Eins", "play the song Night Drive",
                                "take me to Leipzig", "play music by The Long Roads", "turn on the radio",
                                "dial Anna Berg at work", "next track"};

constexpr int Sentences = 20;

// Resident memory of the process, in KiB.
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

// Processor seconds of this process and of its children that ended (the adaptation's tools).
double processorSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// The voice's speech as a push-to-talk recording holds it: quiet before and after, a noise floor
// 30 dB below the speech.
bool speak(const std::string& text, std::uint32_t seed, Pcm* out, std::string* error)
{
    Espeak::Voice voice;
    voice.name = "en-029";
    Pcm speech;
    if (!Espeak::synthesize(text, voice, &speech, error))
        return false;
    *out = speech;
    out->samples.assign(std::size_t(0.4 * speech.sampleRate), 0);
    out->samples.insert(out->samples.end(), speech.samples.begin(), speech.samples.end());
    out->samples.insert(out->samples.end(), std::size_t(0.4 * speech.sampleRate), 0);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 32768.0 * std::pow(10.0, (rmsDbfs(speech) - 30) / 20));
    for (int16_t& sample : out->samples)
        sample = int16_t(std::max(-32768.0, std::min(32767.0, sample + noise(random))));
    return true;
}

struct Fixture {
    std::vector<std::vector<int16_t>> commands;
    std::shared_ptr<const Real::Grammar> grammar;
    std::unique_ptr<Real::Decoder> general;
    std::unique_ptr<Real::Decoder> adapted;
    double adaptationSeconds = 0;
    double adaptationProcessorSeconds = 0; // what it takes where it has its cores to itself
    long generalKiB = 0;
    long adaptedKiB = 0;
    bool ok = false;
    std::string error;
};

// Under a platform root of its own, the voice reads the sentences and is enrolled; a decoder is
// made with its adaptation and one with the general model.
Fixture& fixture()
{
    static Fixture* const made = [] {
        auto* f = new Fixture;
        qputenv("KOV_PLATFORM_ROOT", KovBench::tempPath(QStringLiteral("root")).toLocal8Bit());
        Simulator& simulator = Simulator::instance();
        if (!simulator.startEnrolment("reader", Sentences, &f->error))
            return f;
        for (int i = 0; i < Sentences; ++i) {
            Pcm pcm;
            const std::string path = KovBench::tempPath(QStringLiteral("sentence-%1.wav").arg(i)).toStdString();
            if (!speak(simulator.nextEnrolmentSentence(), std::uint32_t(100 + i), &pcm, &f->error)
                || !writeWav(path, pcm, &f->error) || !simulator.addEnrolmentAudio(path, &f->error))
                return f;
        }
        const Clock::time_point start = Clock::now();
        const double processorStart = processorSeconds();
        if (!simulator.finishEnrolment(&f->error) || !simulator.waitForEnrolment(Milliseconds(600000)))
            return f;
        f->adaptationSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        f->adaptationProcessorSeconds = processorSeconds() - processorStart;
        if (simulator.enrolmentStatus().state != EnrolmentState::Done) {
            f->error = simulator.enrolmentStatus().reason;
            return f;
        }
        for (std::size_t i = 0; i < sizeof Commands / sizeof *Commands; ++i) {
            Pcm pcm;
            if (!speak(Commands[i], std::uint32_t(900 + i), &pcm, &f->error))
                return f;
            f->commands.push_back(pcm.samples);
        }
        Real::Vocabularies vocabularies;
        const std::string folder = KOV_SAMPLE_VOCABULARIES;
        const std::pair<const char*, const char*> kinds[] = {{"contacts.eco", ""}, {"media.eco", ""},
            {"stations.eco", "station"}, {"cities.eco", "city"}, {"streets.eco", "street"}};
        for (const auto& kind : kinds) {
            if (!Real::readEcoVocabulary(folder + "/" + kind.first, kind.second, &vocabularies, &f->error))
                return f;
        }
        Real::Pronouncer pronouncer(Real::Decoder::dictionaryPath());
        f->grammar = Real::Grammar::build(Real::Patterns::builtIn(), {105}, vocabularies, pronouncer, &f->error);
        if (!f->grammar)
            return f;
        // What each decoder holds: the adapted means take the place of the model's.
        long before = residentKiB();
        f->adapted.reset(new Real::Decoder);
        if (!f->adapted->setGrammar(*f->grammar, &f->error))
            return f;
        f->adaptedKiB = residentKiB() - before;
        if (!simulator.setSpeaker("", &f->error))
            return f;
        before = residentKiB();
        f->general.reset(new Real::Decoder);
        if (!f->general->setGrammar(*f->grammar, &f->error))
            return f;
        f->generalKiB = residentKiB() - before;
        f->ok = true;
        return f;
    }();
    return *made;
}

void recognise(benchmark::State& state, bool adapted)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    Real::Decoder& decoder = adapted ? *f.adapted : *f.general;
    const std::atomic<bool> cancel{false};
    int heard = 0;
    for (auto _ : state) {
        for (const std::vector<int16_t>& samples : f.commands) {
            const Real::DecodeResult decoded = decoder.decode(samples, cancel, true);
            Real::Grammar::Match match;
            heard += f.grammar->match(decoded.words, &match) && Real::acceptCommand(decoded, match) ? 1 : 0;
        }
    }
    state.counters["accepted"] = double(heard) / double(state.iterations());
    state.counters["decoder_made_kib"] = double(adapted ? f.adaptedKiB : f.generalKiB);
}

void adaptation(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state)
        KovBench::keep(f.adaptationSeconds);
    state.counters["adaptation_s"] = f.adaptationSeconds;
    state.counters["adaptation_cpu_s"] = f.adaptationProcessorSeconds;
    std::printf("adaptation of %d sentences: %.1f s (%.1f s of processor time)\n", Sentences, f.adaptationSeconds,
                f.adaptationProcessorSeconds);
}

const bool registered = [] {
    // Target: 20 sentences in 30 s on two cores.
    benchmark::RegisterBenchmark("simulated server real mode, an enrolment of 20 sentences adapted (target 30 s "
                                 "on two cores)",
                                 adaptation)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(1);
    // Target: a recognition with the adaptation within 1.1 times one with the general model.
    KovBench::registerLongPair("simenrolment_8_commands_adapted_vs_general_model", 1.1,
        [](benchmark::State& state) { recognise(state, true); },
        [](benchmark::State& state) { recognise(state, false); }, 9);
    return true;
}();

} // namespace
