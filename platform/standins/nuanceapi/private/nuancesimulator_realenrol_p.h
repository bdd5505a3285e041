// A speaker's own voice for the simulated server's real mode: the enrolment sentences, the
// checks on what a speaker read, the adaptation of the model's means to the speaker (an MLLR
// transform made with Debian's sphinxtrain tools) and the transforms kept per speaker under the
// platform root. Not part of the installed interface.
#ifndef NUANCESIMULATOR_REALENROL_P_H
#define NUANCESIMULATOR_REALENROL_P_H

#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/nuancesimulator_real_p.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace NuanceSim {
namespace Real {

// Where the speakers' transforms live: <KOV_PLATFORM_ROOT>/mnt/share/speech/speakers.
KOVNUANCEAPI_AUTOTEST_EXPORT std::string speakersFolder();

// A transform as mllr_solve writes it: one class, three streams of 13, each an A matrix, a b
// vector and a variance scale. False with *why when the text is not one or its numbers are not a
// sane speaker's adaptation (a damaged file must not bend the model out of shape).
KOVNUANCEAPI_AUTOTEST_EXPORT bool checkTransform(const std::string& text, std::string* why);

// The transform the next decoder applies: the chosen speaker's file, checked ("" for the general
// model: none chosen, or the chosen one's file missing or damaged, then *problem says why).
// `content` receives the file's text, which tells a changed transform from the one in use.
KOVNUANCEAPI_AUTOTEST_EXPORT std::string activeTransform(std::string* content, std::string* problem);

// A recording of an enrolment sentence, checked: it holds speech and does not stop while the
// speaker is still speaking. False with the error kind and *why otherwise.
KOVNUANCEAPI_AUTOTEST_EXPORT bool checkEnrolmentAudio(const Samples& samples, const std::string& sentence,
                                                      EnrolmentError* kind, std::string* why);

// One sentence as read.
struct EnrolmentRecording {
    std::string sentence;
    Samples samples;
};

// What an adaptation made: the transform's text, or the error kind and why not.
struct AdaptationResult {
    EnrolmentError error = EnrolmentError::None;
    std::string reason;
    std::string transform;
    int aligned = 0; // sentences the tools could follow
};

// The whole adaptation, on the calling thread, within `seconds`; progress (0..100) is reported as
// it goes; *cancel stops it (Cancelled). Works in a private temporary folder, removed on return.
KOVNUANCEAPI_AUTOTEST_EXPORT AdaptationResult adapt(const std::vector<EnrolmentRecording>& recordings,
                                                    const std::atomic<bool>& cancel, double seconds,
                                                    const std::function<void(int)>& progress);

} // namespace Real
} // namespace NuanceSim

#endif // NUANCESIMULATOR_REALENROL_P_H
