// A speaker's own voice for the simulated server's real mode: the enrolment sentences, the
// checks on what a speaker read, the adaptation of the model's Gaussians to the speaker (made
// with Debian's sphinxtrain tools) and the adaptations kept per speaker under the
// platform root. Not part of the installed interface.
#ifndef NUANCESIMULATOR_REALENROL_P_H
#define NUANCESIMULATOR_REALENROL_P_H

#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/nuancesimulator_real_p.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct cmd_ln_s;

namespace NuanceSim {
namespace Real {

// A decoder's configuration given the adaptation in `folder` ("": the model's own): its means, and
// its variances where the folder holds them (a speaker stored before them has means alone).
void useAdaptation(cmd_ln_s* config, const std::string& folder);

// Where the speakers' transforms live: <KOV_PLATFORM_ROOT>/mnt/share/speech/speakers.
KOVNUANCEAPI_AUTOTEST_EXPORT std::string speakersFolder();

// Whether a speaker's adaptation (the folder's means and variances if there, the model's own adapted
// to the speaker) is
// whole and of the model's shape, with numbers a voice can have. False with *why: a damaged file
// must not bend the model out of shape.
KOVNUANCEAPI_AUTOTEST_EXPORT bool checkAdaptation(const std::string& folder, std::string* why);

// The adaptation the next decoder applies: the chosen speaker's folder, checked ("" for the
// general model: none chosen, or the chosen one's files missing or damaged, then *problem says why).
KOVNUANCEAPI_AUTOTEST_EXPORT std::string activeAdaptation(std::string* problem);

// What tells the chosen adaptation from the one in use without reading it: the speaker's name and
// its files' sizes and times ("" for none chosen).
KOVNUANCEAPI_AUTOTEST_EXPORT std::string adaptationStamp();

// A recording of an enrolment sentence, checked: it holds speech and does not stop while the
// speaker is still speaking. False with the error kind and *why otherwise.
KOVNUANCEAPI_AUTOTEST_EXPORT bool checkEnrolmentAudio(const Samples& samples, const std::string& sentence,
                                                      EnrolmentError* kind, std::string* why);

// One sentence as read.
struct EnrolmentRecording {
    std::string sentence;
    Samples samples;
};

// How well a model hears sentences the adaptation did not see: the phones the free phone loop gets
// wrong over them, and how far their words fall below that loop (log score per frame, averaged;
// the lower the better).
struct HeldOutFit {
    long phoneErrors = 0;
    double belowLoop = 0;
};

// Whether an adaptation is kept: it must hear the held-out sentences no worse than the general
// model in both measures.
KOVNUANCEAPI_AUTOTEST_EXPORT bool adaptationHearsNoWorse(const HeldOutFit& general, const HeldOutFit& adapted);

// What an adaptation made: the speaker's means (the model's file, adapted), or the error kind and
// why not.
struct AdaptationResult {
    EnrolmentError error = EnrolmentError::None;
    std::string reason;
    std::string means;
    std::string variances; // empty: the model's own
    int aligned = 0; // sentences the tools could follow
    // Whether the means are the speaker's, or the model's own: no adaptation heard the held-out
    // sentences better than the general model.
    bool adapted = true;
    // How the general model and the adaptation made without them heard the held-out sentences.
    std::pair<HeldOutFit, HeldOutFit> heldOut;
};

// The whole adaptation, on the calling thread, within `seconds`; progress (0..100) is reported as
// it goes; *cancel stops it (Cancelled). Works in a private temporary folder, removed on return.
KOVNUANCEAPI_AUTOTEST_EXPORT AdaptationResult adapt(const std::vector<EnrolmentRecording>& recordings,
                                                    const std::atomic<bool>& cancel, double seconds,
                                                    const std::function<void(int)>& progress);

} // namespace Real
} // namespace NuanceSim

#endif // NUANCESIMULATOR_REALENROL_P_H
