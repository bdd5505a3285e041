#include "nuanceapi/private/nuancesimulator_realenrol_p.h"
#include "nuanceapi/private/nuancesimulator_realenrolfiles_p.h"
#include "nuanceapi/private/nuancesimulator_realenroltools_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <signal.h>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <dirent.h>

#if KOV_SIM_HAS_POCKETSPHINX
#include <pocketsphinx.h>
#include <sphinxbase/bio.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/fe.h>

#endif
extern char** environ;

// Enrolment: a speaker reads known sentences; sphinxtrain's bw collects how the speaker's audio
// fits the model's Gaussians along those sentences and map_adapt moves each Gaussian's mean toward
// the speaker; the decoder loads the speaker's means in place of the model's when it is made.

namespace NuanceSim {
namespace Real {

// The enrolment's own helpers, apart from the real mode's others that share its build batch.
namespace enrol {

#ifndef KOV_SIM_MODEL_DIR
#define KOV_SIM_MODEL_DIR "/usr/share/pocketsphinx/model/en-us"
#endif
#ifndef KOV_SIM_SPHINXTRAIN_DIR
#define KOV_SIM_SPHINXTRAIN_DIR "/usr/lib/sphinxtrain"
#endif

std::string modelDir()
{
    const char* moved = std::getenv("KOV_SIM_MODEL_DIR");
    return moved && *moved ? moved : KOV_SIM_MODEL_DIR;
}

std::string toolsDir()
{
    const char* moved = std::getenv("KOV_SIM_SPHINXTRAIN_DIR");
    return moved && *moved ? moved : KOV_SIM_SPHINXTRAIN_DIR;
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> list;
    for (std::string word; in >> word;)
        list.push_back(word);
    return list;
}

bool readText(const std::string& path, std::string* text, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text->assign(limit + 1, '\0');
    in.read(&(*text)[0], std::streamsize(limit + 1));
    text->resize(std::size_t(in.gcount()));
    return text->size() <= limit;
}

// Written beside, flushed and renamed: a power cut leaves the old file or the new one.
bool writeFileAtomically(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool makeFolders(const std::string& path)
{
    std::string sofar;
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            sofar = path.substr(0, at);
            if (::mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

void removeTree(const std::string& path)
{
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                ::unlink((path + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(path.c_str());
}

bool validName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.';
    });
}


std::string speakerFolder(const std::string& speaker) { return speakersFolder() + "/" + speaker; }

std::string meansPath(const std::string& speaker) { return speakerFolder(speaker) + "/" + MeansFile; }

std::uint32_t parameterChecksum(const std::string& file, std::size_t from, std::size_t to)
{
    std::uint32_t sum = 0;
    for (std::size_t at = from; at + 4 <= to; at += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, file.data() + at, 4);
        sum = ((sum << 20) | (sum >> 12)) + word;
    }
    return sum;
}

// A speaker's adapted means or variances against the model's own: the same header and layout (the
// model's Gaussians, three streams of 13), and numbers a voice can have (no negative variance).
// False with *why.
bool checkParameters(const std::string& adapted, const std::string& general, bool variances, std::string* why)
{
    const std::size_t end = general.find("endhdr\n");
    // After the header: the byte-order mark, codebooks, streams, densities, each stream's length
    // and the count of the floats that follow.
    const std::size_t floats = end == std::string::npos ? 0 : end + 7 + 4 * 8;
    if (floats == 0 || general.size() < floats) {
        *why = "cannot be checked: the model's own file is not one";
        return false;
    }
    if (adapted.size() != general.size() || adapted.compare(0, floats, general, 0, floats) != 0) {
        *why = "is not a parameter file of the model's shape";
        return false;
    }
    std::uint32_t count = 0;
    std::memcpy(&count, general.data() + floats - 4, 4);
    if (floats + std::size_t(count) * 4 > adapted.size()) {
        *why = "is not a parameter file of the model's shape";
        return false;
    }
    // The decoder checks the file's checksum as it loads it and ends the process on a wrong one: a
    // file damaged within a voice's range must be refused here.
    const std::size_t last = floats + std::size_t(count) * 4;
    const std::size_t checksummed = general.find("chksum0 yes");
    if (checksummed != std::string::npos && checksummed < end) {
        std::uint32_t stored = 0;
        if (last + 4 > adapted.size()) {
            *why = "is not a parameter file of the model's shape";
            return false;
        }
        std::memcpy(&stored, adapted.data() + last, 4);
        if (stored != parameterChecksum(adapted, floats - 4 * 7, last)) {
            *why = "does not match its checksum";
            return false;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        float value = 0;
        std::memcpy(&value, adapted.data() + floats + i * 4, 4);
        // The model's means lie within about a hundred of zero, an adapted one a little further; its
        // variances from 0 (Gaussians never trained, floored when loaded) to a few thousand, an
        // adapted one up to about three times that: far beyond is a damaged file, not a voice.
        const bool sane = std::isfinite(value)
            && (variances ? value >= 0 && value < 1e6f : std::fabs(value) < 1e4f);
        if (!sane) {
            *why = "holds a value out of a voice's range";
            return false;
        }
    }
    return true;
}

std::string chosenName()
{
    std::string name;
    if (!readText(speakersFolder() + "/" + ChoiceFile, &name, 256))
        return std::string();
    while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
        name.pop_back();
    return validName(name) ? name : std::string();
}

#if KOV_SIM_HAS_POCKETSPHINX
// The model's dictionary cut down to the sentences' words (second pronunciations included): the
// tools and the check load it in a blink, where the whole one takes seconds on a busy machine.
bool writeDictionary(const std::vector<EnrolmentRecording>& recordings, const std::string& out)
{
    std::set<std::string> wanted;
    for (const EnrolmentRecording& recording : recordings) {
        for (const std::string& word : wordsOf(recording.sentence))
            wanted.insert(word);
    }
    std::ifstream in(modelDir() + "/cmudict-en-us.dict");
    std::ofstream dictionary(out);
    std::set<std::string> found;
    for (std::string line; std::getline(in, line);) {
        const std::string word = line.substr(0, line.find(' '));
        const std::string base = word.substr(0, word.find('('));
        if (wanted.count(base)) {
            dictionary << line << "\n";
            found.insert(base);
        }
    }
    dictionary.close();
    return bool(dictionary) && found.size() == wanted.size();
}

// How far each recording strays from its sentence: the decoder's score of the sentence said (its
// words in a row, silences between allowed) against the free phone loop's over the same audio, per
// frame. A speaker reading the sentence, accent or not, stays near the loop; other speech (another
// text, another talk) cannot be drawn into the sentence's words without a large loss, or not at all
// (NotFollowed). False when the decoder cannot be made.
constexpr double NotFollowed = 1e9;
// The most a recording that says its sentence strays (log score per frame). Measured: readings of
// their sentences, an accent voice's among them, -4 to -19; other talk under the same sentences
// above 0, or not followed at all.
constexpr double MaxStray = 0;

bool strayOf(const std::vector<const EnrolmentRecording*>& recordings, const std::string& dictionaryPath,
             const std::string& adaptation, const std::atomic<bool>& cancel, std::vector<double>* stray)
{
    const std::string dir = modelDir();
    // Beams wide enough that a speaker whose sounds the model does not expect is still followed to the
    // sentence's end: the default ones lost every path of a quarter of an accent voice's sentences.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (dir + "/en-us").c_str(), "-dict",
                                   dictionaryPath.c_str(), "-logfn", "/dev/null", "-allphone_ci", "yes",
                                   "-dither", "no", "-beam", "1e-80", "-pbeam", "1e-80", "-wbeam", "1e-60", nullptr);
    if (!config)
        return false;
    useAdaptation(config, adaptation);
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder)
        return false;
    bool ok = ps_set_allphone_file(decoder, "phones", (dir + "/en-us-phone.lm.bin").c_str()) >= 0;
    const auto scoreOf = [decoder](const Samples& samples, const char* search, int32* score, int* frames) {
        if (ps_set_search(decoder, search) < 0 || ps_start_stream(decoder) < 0 || ps_start_utt(decoder) < 0)
            return false;
        ps_process_raw(decoder, samples.data(), samples.size(), FALSE, TRUE);
        ps_end_utt(decoder);
        const char* hypothesis = ps_get_hyp(decoder, score);
        *frames = ps_get_n_frames(decoder);
        return hypothesis != nullptr && *hypothesis && *frames > 0;
    };
    for (std::size_t i = 0; ok && i < recordings.size() && !cancel.load(); ++i) {
        // The sentence's words in a row (the search itself allows silence and noise between them).
        const std::vector<std::string> words = wordsOf(recordings[i]->sentence);
        fsg_model_t* fsg = fsg_model_init("sentence", ps_get_logmath(decoder),
                                          cmd_ln_float32_r(ps_get_config(decoder), "-lw"), int32(words.size()) + 1);
        if (!fsg) {
            ok = false;
            break;
        }
        fsg->start_state = 0;
        fsg->final_state = int32(words.size());
        for (std::size_t w = 0; w < words.size(); ++w)
            fsg_model_trans_add(fsg, int32(w), int32(w) + 1, 0, fsg_model_word_add(fsg, words[w].c_str()));
        ok = ps_set_fsg(decoder, "sentence", fsg) >= 0;
        fsg_model_free(fsg); // the search keeps its own reference
        if (!ok)
            break;
        Samples floored(recordings[i]->samples);
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, 10.0);
        for (int16_t& sample : floored)
            sample = int16_t(std::max(-32768.0, std::min(32767.0, sample + noise(random))));
        int32 said = 0;
        int32 loop = 0;
        int frames = 0;
        const bool followed = scoreOf(floored, "sentence", &said, &frames);
        // The full sentence must be reached: a hypothesis cut short is the best partial path.
        const char* hypothesis = followed ? ps_get_hyp(decoder, &said) : nullptr;
        const bool whole = hypothesis && wordsOf(hypothesis) == wordsOf(recordings[i]->sentence);
        if (!whole || !scoreOf(floored, "phones", &loop, &frames)) {
            stray->push_back(NotFollowed);
            continue;
        }
        stray->push_back(double(loop - said) / frames);
    }
    ps_free(decoder);
    return ok;
}

// The recording as the tools' cepstra: a count of floats, then 13 per 10 ms frame, with the
// model's own front-end settings.
bool writeFeatures(const Samples& samples, const std::string& path)
{
    cmd_ln_t* config = cmd_ln_init(nullptr, fe_get_args(), TRUE, "-lowerf", "130", "-upperf", "6800", "-nfilt", "25",
                                   "-transform", "dct", "-lifter", "22", "-samprate", "16000", "-dither", "no",
                                   "-remove_noise", "yes", "-remove_silence", "no", nullptr);
    if (!config)
        return false;
    fe_t* fe = fe_init_auto_r(config);
    cmd_ln_free_r(config);
    if (!fe)
        return false;
    // The decoder's faint noise floor, so that digital silence gives the features something to
    // normalise against as it does when decoding.
    Samples floored(samples);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 10.0);
    for (int16_t& sample : floored)
        sample = int16_t(std::max(-32768.0, std::min(32767.0, sample + noise(random))));
    const int width = fe_get_output_size(fe);
    std::vector<float> out;
    fe_start_utt(fe);
    const int16* at = floored.data();
    std::size_t left = floored.size();
    std::vector<mfcc_t> block(std::size_t(width) * 64);
    std::vector<mfcc_t*> rows(64);
    for (int i = 0; i < 64; ++i)
        rows[std::size_t(i)] = block.data() + i * width;
    while (left > 0) {
        int32 frames = 64;
        if (fe_process_frames(fe, &at, &left, rows.data(), &frames, nullptr) < 0)
            break;
        out.insert(out.end(), block.begin(), block.begin() + frames * width);
        if (frames == 0)
            break;
    }
    int32 last = 0;
    fe_end_utt(fe, block.data(), &last);
    out.insert(out.end(), block.begin(), block.begin() + last * width);
    fe_free(fe);
    std::ofstream file(path, std::ios::binary);
    const int32_t count = int32_t(out.size());
    file.write(reinterpret_cast<const char*>(&count), 4);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size() * sizeof(float)));
    return bool(file) && count > 0;
}

#endif

} // namespace enrol

using namespace enrol;

std::string speakersFolder()
{
    const char* root = std::getenv("KOV_PLATFORM_ROOT");
    return std::string(root && *root ? root : "") + "/mnt/share/speech/speakers";
}

void useAdaptation(cmd_ln_s* config, const std::string& folder)
{
#if KOV_SIM_HAS_POCKETSPHINX
    if (folder.empty())
        return;
    cmd_ln_set_str_r(config, "-mean", (folder + "/" + MeansFile).c_str());
    const std::string variances = folder + "/" + VariancesFile;
    if (::access(variances.c_str(), R_OK) == 0)
        cmd_ln_set_str_r(config, "-var", variances.c_str());
#else
    (void)config;
    (void)folder;
#endif
}

bool checkAdaptation(const std::string& folder, std::string* why)
{
    const std::string model = enrol::modelDir() + "/en-us/";
    for (const char* name : {MeansFile, VariancesFile}) {
        const bool variances = name == std::string(VariancesFile);
        if (variances && ::access((folder + "/" + name).c_str(), F_OK) != 0 && errno == ENOENT)
            continue;
        std::string adapted;
        std::string general;
        if (!readText(model + name, &general, MaxParameterBytes)) {
            *why = "cannot be checked: the model's " + std::string(name) + " cannot be read (" + model + ")";
            return false;
        }
        if (!readText(folder + "/" + name, &adapted, MaxParameterBytes)) {
            *why = std::string(name) + " cannot be read or is too large";
            return false;
        }
        std::string wrong;
        if (!checkParameters(adapted, general, variances, &wrong)) {
            *why = std::string(name) + " " + wrong;
            return false;
        }
    }
    return true;
}

std::string adaptationStamp()
{
    const std::string name = chosenName();
    if (name.empty())
        return std::string();
    std::string stamp = name;
    for (const char* file : {MeansFile, VariancesFile}) {
        struct stat info {};
        if (::stat((speakerFolder(name) + "/" + file).c_str(), &info) == 0)
            stamp += " " + std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "."
                + std::to_string(info.st_mtim.tv_nsec) + "#" + std::to_string(info.st_ino);
    }
    return stamp;
}

std::string activeAdaptation(std::string* problem)
{
    problem->clear();
    const std::string name = chosenName();
    if (name.empty())
        return std::string();
    const std::string folder = speakerFolder(name);
    std::string why;
    if (!checkAdaptation(folder, &why)) {
        *problem = "the adaptation of speaker " + name + " (" + folder + ") is damaged: " + why
            + "; the general model is used";
        return std::string();
    }
    return folder;
}

// The recordings must be the speaker reading the sentences: an adaptation from another text or
// talk would fit the model to something else. False with the result's error set.
bool checkFollowed(const std::vector<EnrolmentRecording>& recordings, const std::string& dictionary,
                   const std::atomic<bool>& cancel, AdaptationResult* result)
{
    const auto fail = [result](EnrolmentError error, const std::string& reason) {
        result->error = error;
        result->reason = reason;
        return false;
    };
    const std::string model = enrol::modelDir() + "/en-us";
    if (!writeDictionary(recordings, dictionary))
        return fail(EnrolmentError::ToolsMissing, "the model's dictionary lacks a sentence's word (" + enrol::modelDir() + ")");
    std::vector<double> stray;
    std::vector<const EnrolmentRecording*> all;
    for (const EnrolmentRecording& recording : recordings)
        all.push_back(&recording);
    if (!strayOf(all, dictionary, std::string(), cancel, &stray))
        return fail(EnrolmentError::ToolsMissing, "the decoder cannot be made to check the recordings (" + model + ")");
    if (cancel.load())
        return fail(EnrolmentError::Cancelled, "the enrolment was cancelled");
    int astray = 0;
    std::string which;
    for (std::size_t i = 0; i < stray.size(); ++i) {
        if (stray[i] > MaxStray) {
            ++astray;
            which += (which.empty() ? "" : ", ") + std::to_string(i + 1);
        }
    }
    if (astray * 5 > int(stray.size()))
        return fail(EnrolmentError::Mismatch, std::to_string(astray) + " of " + std::to_string(stray.size())
                                                  + " recordings do not say their sentences (" + which + ")");
    return true;
}

// How a model hears held-out sentences: see HeldOutFit. phoneErrors is -1 when the decoder cannot be
// made.
HeldOutFit fitOf(const std::vector<const EnrolmentRecording*>& recordings, const std::string& dictionary,
                 const std::string& adaptation, const std::atomic<bool>& cancel)
{
    HeldOutFit fit;
    fit.phoneErrors = phoneErrors(recordings, dictionary, adaptation, cancel);
    std::vector<double> stray;
    if (fit.phoneErrors < 0 || !strayOf(recordings, dictionary, adaptation, cancel, &stray)) {
        fit.phoneErrors = -1;
        return fit;
    }
    int followed = 0;
    for (double perFrame : stray) {
        // A sentence the model cannot follow to its end counts as far below the loop as the worst
        // reading of a sentence measured.
        fit.belowLoop += perFrame == NotFollowed ? 30.0 : perFrame;
        ++followed;
    }
    fit.belowLoop = followed ? fit.belowLoop / followed : 0;
    return fit;
}

bool adaptationHearsNoWorse(const HeldOutFit& general, const HeldOutFit& adapted)
{
    return adapted.phoneErrors <= general.phoneErrors && adapted.belowLoop <= general.belowLoop;
}

// The adaptation from the read part (sums[0]) alone, judged on the held-out sentences against the
// general model: how many of their phones the free phone loop gets wrong, and how far each
// sentence's words fall below the loop (what the recogniser's decision weighs). Worse in either, and
// the speaker keeps the general model; otherwise it is made again from all the sentences. Fills
// *result's means and its judgement; false with its error set.
bool judgeAndMake(const std::vector<const EnrolmentRecording*>& heldOut, const std::vector<std::string>& sums,
                  const std::string& dictionary, const std::string& work, const std::atomic<bool>& cancel,
                  std::chrono::steady_clock::time_point deadline, double seconds,
                  const std::function<void(int)>& progress, AdaptationResult* result)
{
    const auto fail = [result](EnrolmentError error, const std::string& reason) {
        result->error = error;
        result->reason = reason;
        return false;
    };
    const std::string model = enrol::modelDir() + "/en-us";
    const std::string tooLong = "the adaptation took longer than " + std::to_string(int(seconds)) + " s";
    const std::string tried = work + "/tried";
    std::string why;
    EnrolmentError made = adaptMeans(Adaptation, {sums[0]}, work, tried, cancel, deadline, &why);
    if (made != EnrolmentError::None)
        return fail(made, made == EnrolmentError::TimedOut ? tooLong : why);
    progress(80);
    const HeldOutFit general = fitOf(heldOut, dictionary, std::string(), cancel);
    const HeldOutFit adapted = fitOf(heldOut, dictionary, tried, cancel);
    if (cancel.load())
        return fail(EnrolmentError::Cancelled, "the enrolment was cancelled");
    if (general.phoneErrors < 0 || adapted.phoneErrors < 0)
        return fail(EnrolmentError::ToolsMissing, "the decoder cannot be made to judge the adaptation (" + model + ")");
    result->heldOut = {general, adapted};
    progress(90);
    if (!adaptationHearsNoWorse(general, adapted)) {
        result->adapted = false;
        if (!readText(model + "/means", &result->means, MaxParameterBytes))
            return fail(EnrolmentError::ToolsMissing, "cannot read the model's means (" + model + ")");
        result->variances.clear();
        return true;
    }
    made = adaptMeans(Adaptation, sums, work, work, cancel, deadline, &why);
    if (made != EnrolmentError::None)
        return fail(made, made == EnrolmentError::TimedOut ? tooLong : why);
    if (!checkAdaptation(work, &why))
        return fail(EnrolmentError::BadAdaptation, "the computed adaptation is damaged: " + why);
    if (!readText(work + "/" + MeansFile, &result->means, MaxParameterBytes)
        || (Adaptation.variances && !readText(work + "/" + VariancesFile, &result->variances, MaxParameterBytes)))
        return fail(EnrolmentError::Storage, "cannot read the computed adaptation in " + work);
    return true;
}

AdaptationResult adapt(const std::vector<EnrolmentRecording>& recordings, const std::atomic<bool>& cancel,
                       double seconds, const std::function<void(int)>& progress)
{
    AdaptationResult result;
    const auto fail = [&result](EnrolmentError error, const std::string& reason) {
        result.error = error;
        result.reason = reason;
        return result;
    };
    if (int(recordings.size()) < Simulator::MinEnrolmentSentences)
        return fail(EnrolmentError::TooFew, "an adaptation needs " + std::to_string(Simulator::MinEnrolmentSentences)
                                                + " sentences, " + std::to_string(recordings.size()) + " were read");
#if KOV_SIM_HAS_POCKETSPHINX
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    const std::string model = enrol::modelDir() + "/en-us";
    const std::string bw = toolsDir() + "/bw";
    const std::string map = toolsDir() + "/map_adapt";
    for (const std::string& needed : {bw, map}) {
        if (::access(needed.c_str(), X_OK) != 0)
            return fail(EnrolmentError::ToolsMissing, needed + " is missing (Debian's sphinxtrain)");
    }
    for (const char* part : {"mdef", "sendump", "means", "variances", "transition_matrices", "noisedict"}) {
        if (::access((model + "/" + part).c_str(), R_OK) != 0)
            return fail(EnrolmentError::ToolsMissing, "the model's " + std::string(part) + " is missing (" + model + ")");
    }
    char folderTemplate[] = "/tmp/kov-enrol-XXXXXX";
    if (!::mkdtemp(folderTemplate))
        return fail(EnrolmentError::Storage, "cannot make a working folder in /tmp");
    const std::string work = folderTemplate;
    struct Cleanup {
        std::string folder;
        ~Cleanup() { removeTree(folder); }
    } cleanup{work};

    // The recordings must be the speaker reading the sentences: a transform from another text or
    // talk would fit the model to something else.
    const std::string dictionary = work + "/dictionary";
    if (!checkFollowed(recordings, dictionary, cancel, &result))
        return result;
    progress(10);

    // The cepstra; and the transcripts, the words each sentence says, in two parts: every fifth
    // sentence is held out to judge the adaptation made from the others.
    std::string control[2];
    std::string transcripts[2];
    std::vector<const EnrolmentRecording*> heldOut;
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        if (cancel.load())
            return fail(EnrolmentError::Cancelled, "the enrolment was cancelled");
        const std::string id = "s" + std::to_string(i + 1);
        if (!writeFeatures(recordings[i].samples, work + "/" + id + ".mfc"))
            return fail(EnrolmentError::Unreadable, "cannot compute the features of sentence " + std::to_string(i + 1));
        const bool held = i % 5 == 4;
        if (held)
            heldOut.push_back(&recordings[i]);
        control[held] += id + "\n";
        transcripts[held] += recordings[i].sentence + " (" + id + ")\n";
        progress(10 + int(20 * (i + 1) / recordings.size()));
    }
    std::string why;
    if (!writeModelForTools(model, work, &why))
        return fail(EnrolmentError::ToolsMissing, why);
    const std::string parts[2] = {work + "/read", work + "/held"};
    std::vector<ToolJob> counting;
    for (int part = 0; part < 2; ++part) {
        if (!makeFolders(parts[part]) || !writeFileAtomically(parts[part] + ".ctl", control[part])
            || !writeFileAtomically(parts[part] + ".lsn", transcripts[part]))
            return fail(EnrolmentError::Storage, "cannot write to the working folder " + work);
        counting.push_back(ToolJob{
            bw,
            {"-hmmdir", model, "-moddeffn", work + "/mdef.txt", "-ts2cbfn", ".ptm.", "-feat", "1s_c_d_dd", "-svspec",
             "0-12/13-25/26-38", "-cmn", "batch", "-agc", "none", "-varnorm", "no", "-mixwfn",
             work + "/mixture_weights", "-meanfn", model + "/means", "-varfn", model + "/variances", "-tmatfn",
             model + "/transition_matrices", "-dictfn", dictionary, "-fdictfn", model + "/noisedict", "-ctlfn",
             parts[part] + ".ctl", "-lsnfn", parts[part] + ".lsn", "-cepdir", work, "-cepext", "mfc", "-accumdir",
             parts[part], "-timing", "no"},
            parts[part] + ".log"});
    }
    progress(30);

    // Both parts counted side by side: the sums add up, so the whole costs what one run over all would.
    const std::vector<ToolRun> counted = runTools(counting, cancel, deadline);
    int ignored = 0;
    bool countedAll = true;
    for (int part = 0; part < 2; ++part) {
        if (counted[std::size_t(part)].cancelled)
            return fail(EnrolmentError::Cancelled, "the enrolment was cancelled");
        if (counted[std::size_t(part)].timedOut)
            return fail(EnrolmentError::TimedOut, "the adaptation took longer than " + std::to_string(int(seconds)) + " s");
        std::string log;
        readText(parts[part] + ".log", &log, 4 * 1024 * 1024);
        for (std::size_t at = log.find(" ignored"); at != std::string::npos; at = log.find(" ignored", at + 1))
            ++ignored;
        countedAll = countedAll && counted[std::size_t(part)].exited && counted[std::size_t(part)].exitCode == 0
            && ::access((parts[part] + "/gauden_counts").c_str(), R_OK) == 0;
    }
    result.aligned = int(recordings.size()) - ignored;
    if (!countedAll)
        return fail(ignored >= int(recordings.size()) ? EnrolmentError::Mismatch : EnrolmentError::ToolsMissing,
                    ignored >= int(recordings.size()) ? "none of the recordings follows its sentence"
                                                      : "sphinxtrain's bw failed (" + bw + ")");
    // Most sentences must be followed: recordings of another text or talk are not the speaker
    // reading, and a transform from them would fit the model to something else.
    if (result.aligned < Simulator::MinEnrolmentSentences || ignored * 5 > int(recordings.size()))
        return fail(EnrolmentError::Mismatch, std::to_string(ignored) + " of " + std::to_string(recordings.size())
                                                  + " recordings do not follow their sentences");
    progress(70);

    if (!judgeAndMake(heldOut, {parts[0], parts[1]}, dictionary, work, cancel, deadline, seconds, progress, &result))
        return result;
    progress(95);
    return result;
#else
    (void)cancel;
    (void)seconds;
    (void)progress;
    return fail(EnrolmentError::ToolsMissing, "built without PocketSphinx (libpocketsphinx-dev)");
#endif
}

} // namespace Real
} // namespace NuanceSim
