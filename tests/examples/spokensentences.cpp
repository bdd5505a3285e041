// Writes what the QML example's walk reads aloud in its voice training: the enrolment's first
// sentences and one command, said by the spoken-audio generator's first voice over a quiet noise
// floor, as "sentence-1.wav", "sentence-2.wav", ... and "command.wav" in the folder given. The
// example itself stays QML alone: it takes the files as a driver's recordings.
//
// Usage: kov-test-spokensentences <folder> <sentence count> <command>

#include "spokenaudio.h"

#include "nuanceapi/nuancesimulator.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool write(const std::string& text, const std::string& path)
{
    std::string error;
    const SpokenAudio::Pcm spoken =
        SpokenAudio::speak(text, SpokenAudio::voices().front(), 20.0, 1000, &error, 200, 200);
    if (spoken.samples.empty() || !NuanceSim::writeWav(path, spoken, &error)) {
        std::fprintf(stderr, "kov-test-spokensentences: cannot write %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kov-test-spokensentences <folder> <sentence count> <command>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        std::fprintf(stderr, "kov-test-spokensentences: cannot make %s: %s\n", folder.c_str(), made.message().c_str());
        return 1;
    }
    const int count = std::atoi(argv[2]);
    const std::vector<std::string> sentences = NuanceSim::Simulator::enrolmentSentences();
    if (count < 1 || count > int(sentences.size())) {
        std::fprintf(stderr, "kov-test-spokensentences: the count must be 1 to %d\n", int(sentences.size()));
        return 2;
    }
    for (int i = 0; i < count; ++i) {
        if (!write(sentences[std::size_t(i)], folder + "/sentence-" + std::to_string(i + 1) + ".wav"))
            return 1;
    }
    return write(argv[3], folder + "/command.wav") ? 0 : 1;
}
