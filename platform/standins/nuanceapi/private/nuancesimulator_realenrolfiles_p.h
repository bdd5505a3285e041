// The enrolment's files and sentences, shared by the adaptation and the simulator's enrolment. Not
// part of the installed interface.
#ifndef NUANCESIMULATOR_REALENROLFILES_P_H
#define NUANCESIMULATOR_REALENROLFILES_P_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NuanceSim {
namespace Real {
namespace enrol {

constexpr const char* MeansFile = "means";
// Beside the means, from this release on; a speaker stored before has means alone.
constexpr const char* VariancesFile = "variances";
constexpr const char* ChoiceFile = "current";
// The model's parameter files are under a megabyte each; twice that bounds a damaged one's read.
constexpr std::size_t MaxParameterBytes = 2 * 1024 * 1024;

// The checksum a model parameter file ends with, of its 32-bit words from `from` to `to` (after the
// byte-order mark up to the checksum itself). The decoder ends the whole process on a wrong one.
std::uint32_t parameterChecksum(const std::string& file, std::size_t from, std::size_t to);

const std::vector<std::string>& sentences();
bool validName(const std::string& name);
bool readText(const std::string& path, std::string* text, std::size_t limit);
// Written beside, flushed and renamed: a power cut leaves the old file or the new one.
bool writeFileAtomically(const std::string& path, const std::string& text);
bool makeFolders(const std::string& path);
void removeTree(const std::string& path);
std::string speakerFolder(const std::string& speaker);
std::string meansPath(const std::string& speaker);
// The chosen speaker's name ("" for none or a name that is none).
std::string chosenName();
// The words of a text, as blanks separate them.
std::vector<std::string> wordsOf(const std::string& text);

} // namespace enrol
} // namespace Real
} // namespace NuanceSim

#endif // NUANCESIMULATOR_REALENROLFILES_P_H
