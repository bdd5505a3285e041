// The enrolment's use of Debian's sphinxtrain tools (run as child programs, side by side, bounded
// in time) and of the decoder to judge an adaptation on sentences held out from it. Not part of
// the installed interface.
#ifndef NUANCESIMULATOR_REALENROLTOOLS_P_H
#define NUANCESIMULATOR_REALENROLTOOLS_P_H

#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/nuancesimulator_realenrol_p.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace NuanceSim {
namespace Real {
namespace enrol {

// Where the model and the tools are (KOV_SIM_MODEL_DIR, KOV_SIM_SPHINXTRAIN_DIR move them).
std::string modelDir();
std::string toolsDir();

// What a child program ended with.
struct ToolRun {
    bool started = false;
    bool exited = false;
    int exitCode = -1;
    bool cancelled = false;
    bool timedOut = false;
};

// A child program to run: its arguments and the file its output goes to.
struct ToolJob {
    std::string program;
    std::vector<std::string> args;
    std::string log;
};

// Runs the programs side by side, each with its output to its log, all killed on cancel or past
// the deadline.
std::vector<ToolRun> runTools(const std::vector<ToolJob>& jobs, const std::atomic<bool>& cancel,
                              std::chrono::steady_clock::time_point deadline);
ToolRun runTool(const std::string& program, const std::vector<std::string>& args, const std::string& log,
                const std::atomic<bool>& cancel, std::chrono::steady_clock::time_point deadline);

// The model's definition and mixture weights as sphinxtrain's tools read them, into `work`.
bool writeModelForTools(const std::string& model, const std::string& work, std::string* why);

// One way of moving the model's means toward the speaker.
struct Strength {
    bool mllr;  // first one transform of all the means (MLLR), what few sentences can fill
    bool map;   // then each Gaussian toward its own frames (MAP)
    double tau; // MAP's prior weight in frames; 0: the simple Bayesian update, no prior weight
    bool variances; // MAP moves each Gaussian's variance too (with map only)
};

// The adaptation the server makes (see the definition for how it was chosen).
extern const Strength Adaptation;

// The means (and with strength.variances the variances) adapted from the sums bw counted into the
// folders `sums`, written into the folder `out` (`work` holds the tools' text model). None, or the
// error kind and *why.
EnrolmentError adaptMeans(const Strength& strength, const std::vector<std::string>& sums, const std::string& work,
                          const std::string& out, const std::atomic<bool>& cancel,
                          std::chrono::steady_clock::time_point deadline, std::string* why);

// How well a model hears the speaker: the phones the free phone loop gets wrong over the
// recordings, against their sentences' pronunciations (each word's first in the dictionary), with
// the model's own parameters or the adaptation in the folder `adaptation`. -1 when the decoder
// cannot be made or a word is missing.
long phoneErrors(const std::vector<const EnrolmentRecording*>& recordings, const std::string& dictionaryPath,
                 const std::string& adaptation, const std::atomic<bool>& cancel);

} // namespace enrol
} // namespace Real
} // namespace NuanceSim

#endif // NUANCESIMULATOR_REALENROLTOOLS_P_H
