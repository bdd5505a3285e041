// A speaker's enrolment in the simulated speech server's real mode, from WAV files, for the accuracy
// bench (bench/simaccuracy.py --enrol): under the platform root of KOV_PLATFORM_ROOT, the files are
// read as the first enrolment sentences in order, the adaptation is computed and the speaker chosen.
//
//   kov-simenrol --sentences <count>            the sentences to read, one a line
//   kov-simenrol <speaker> <file.wav>...        enrols; prints the adaptation's seconds
//
// Exits 1 with the reason on stderr when a file or the adaptation is refused.
#include "nuanceapi/nuancesimulator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace NuanceSim;

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--sentences") {
        const std::vector<std::string> all = Simulator::enrolmentSentences();
        const std::size_t count = std::min(all.size(), std::size_t(std::max(0, std::atoi(argv[2]))));
        for (std::size_t i = 0; i < count; ++i)
            std::printf("%s\n", all[i].c_str());
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s --sentences <count> | <speaker> <file.wav>...\n", argv[0]);
        return 2;
    }
    Simulator& simulator = Simulator::instance();
    std::string error;
    if (!simulator.startEnrolment(argv[1], argc - 2, &error)) {
        std::fprintf(stderr, "kov-simenrol: %s\n", error.c_str());
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        if (!simulator.addEnrolmentAudio(argv[i], &error)) {
            std::fprintf(stderr, "kov-simenrol: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    if (!simulator.finishEnrolment(&error) || !simulator.waitForEnrolment(Milliseconds(600000))) {
        std::fprintf(stderr, "kov-simenrol: %s\n", error.empty() ? "the adaptation did not end" : error.c_str());
        return 1;
    }
    const EnrolmentStatus status = simulator.enrolmentStatus();
    if (status.state != EnrolmentState::Done) {
        std::fprintf(stderr, "kov-simenrol: %s\n", status.reason.c_str());
        return 1;
    }
    std::printf("%.2f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
