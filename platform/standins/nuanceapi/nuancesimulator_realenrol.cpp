#include "nuanceapi/private/nuancesimulator_realenrol_p.h"
#include "nuanceapi/private/nuancesimulator_realenrolfiles_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <algorithm>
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

extern "C" {
// libpocketsphinx's model definition reader and text writer: the model ships its definition in the
// binary form that the decoder reads, and sphinxtrain's tools read only the text form.
typedef struct bin_mdef_s bin_mdef_t;
bin_mdef_t* bin_mdef_read(cmd_ln_t* config, const char* filename);
int bin_mdef_write_text(bin_mdef_t* mdef, const char* filename);
int bin_mdef_free(bin_mdef_t* mdef);
}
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

// What a child program ended with.
struct ToolRun {
    bool started = false;
    bool exited = false;
    int exitCode = -1;
    bool cancelled = false;
    bool timedOut = false;
};

// Runs the program with its output to `log`, killed on cancel or past the deadline.
ToolRun runTool(const std::string& program, const std::vector<std::string>& args, const std::string& log,
                const std::atomic<bool>& cancel, std::chrono::steady_clock::time_point deadline)
{
    ToolRun run;
    std::vector<char*> argv;
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& arg : all)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    run.started = true;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return run;
        if (cancel.load() || std::chrono::steady_clock::now() > deadline) {
            run.cancelled = cancel.load();
            run.timedOut = !run.cancelled;
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    return run;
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

// A speaker's adapted means against the model's own: the same header and layout (the
// model's Gaussians, three streams of 13), and numbers a voice can have. False with *why.
bool checkMeans(const std::string& adapted, const std::string& general, std::string* why)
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
    for (std::size_t i = 0; i < count; ++i) {
        float value = 0;
        std::memcpy(&value, adapted.data() + floats + i * 4, 4);
        // The model's means lie within about a hundred of zero, an adapted one a little further:
        // far beyond is a damaged file, not a voice.
        const bool sane = std::isfinite(value) && std::fabs(value) < 1e4;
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
// The model's mixture weights, which ship only in the decoder's quantised form (sendump: per
// stream and codeword one byte per senone, a negative log weight shifted right by ten bits), as
// the float file bw reads. The quantisation keeps each weight within a few percent.
bool writeMixtureWeights(const std::string& sendump, const std::string& out, std::string* why)
{
    std::ifstream in(sendump, std::ios::binary);
    const auto readInt = [&in](int32_t* value) { return bool(in.read(reinterpret_cast<char*>(value), 4)); };
    int32_t length = 0;
    int shift = 10;
    int features = 3;
    while (readInt(&length) && length > 0 && length < 4096) {
        std::string header(std::size_t(length), '\0');
        in.read(&header[0], length);
        if (header.compare(0, 11, "mixw_shift ") == 0)
            shift = std::atoi(header.c_str() + 11);
        if (header.compare(0, 14, "feature_count ") == 0)
            features = std::atoi(header.c_str() + 14);
    }
    int32_t codewords = 0;
    int32_t senones = 0;
    if (!in || length != 0 || !readInt(&codewords) || !readInt(&senones) || codewords <= 0 || codewords > 1024
        || senones <= 0 || senones > 1000000 || features <= 0 || features > 4 || shift < 0 || shift > 20) {
        *why = "cannot read the model's mixture weights (" + sendump + ")";
        return false;
    }
    float32*** weights = static_cast<float32***>(
        ckd_calloc_3d(std::size_t(senones), std::size_t(features), std::size_t(codewords), sizeof(float32)));
    std::vector<unsigned char> row(std::size_t(senones), 0);
    bool ok = true;
    for (int f = 0; f < features && ok; ++f) {
        for (int c = 0; c < codewords && ok; ++c) {
            ok = bool(in.read(reinterpret_cast<char*>(row.data()), senones));
            for (int s = 0; s < senones && ok; ++s)
                weights[s][f][c] = float32(std::pow(1.0001, -double(int(row[std::size_t(s)]) << shift)));
        }
    }
    for (int s = 0; s < senones && ok; ++s) {
        for (int f = 0; f < features; ++f) {
            double sum = 0;
            for (int c = 0; c < codewords; ++c)
                sum += weights[s][f][c];
            for (int c = 0; c < codewords; ++c)
                weights[s][f][c] = float32(weights[s][f][c] / sum);
        }
    }
    if (ok) {
        FILE* file = std::fopen(out.c_str(), "wb");
        char version[] = "1.0";
        uint32 checksum = 0;
        ok = file && bio_writehdr_version(file, version) == 0
            && bio_fwrite_3d(reinterpret_cast<void***>(weights), sizeof(float32), uint32(senones), uint32(features),
                             uint32(codewords), file, &checksum)
                >= 0;
        if (file)
            ok = std::fclose(file) == 0 && ok;
    }
    ckd_free_3d(weights);
    if (!ok)
        *why = "cannot convert the model's mixture weights (" + sendump + ")";
    return ok;
}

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

bool strayOf(const std::vector<EnrolmentRecording>& recordings, const std::string& dictionaryPath,
             const std::atomic<bool>& cancel, std::vector<double>* stray)
{
    const std::string dir = modelDir();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (dir + "/en-us").c_str(), "-dict",
                                   dictionaryPath.c_str(), "-logfn", "/dev/null", "-allphone_ci", "yes",
                                   "-dither", "no", nullptr);
    if (!config)
        return false;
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
        const std::vector<std::string> words = wordsOf(recordings[i].sentence);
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
        Samples floored(recordings[i].samples);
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
        const bool whole = hypothesis && wordsOf(hypothesis) == wordsOf(recordings[i].sentence);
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

bool checkAdaptation(const std::string& folder, std::string* why)
{
    const std::string model = enrol::modelDir() + "/en-us/";
    for (const char* name : {MeansFile}) {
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
        if (!checkMeans(adapted, general, &wrong)) {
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
    for (const char* file : {MeansFile}) {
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
    if (!strayOf(recordings, dictionary, cancel, &stray))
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

// The model's definition and mixture weights as sphinxtrain's tools read them, into `work`.
bool writeModelForTools(const std::string& model, const std::string& work, std::string* why)
{
    bin_mdef_t* mdef = bin_mdef_read(nullptr, (model + "/mdef").c_str());
    const bool mdefWritten = mdef && bin_mdef_write_text(mdef, (work + "/mdef.txt").c_str()) == 0;
    if (mdef)
        bin_mdef_free(mdef);
    if (!mdefWritten) {
        *why = "cannot read the model's definition (" + model + "/mdef)";
        return false;
    }
    return writeMixtureWeights(model + "/sendump", work + "/mixture_weights", why);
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

    // The cepstra and the transcripts, the words each sentence says.
    std::string control;
    std::string transcripts;
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        if (cancel.load())
            return fail(EnrolmentError::Cancelled, "the enrolment was cancelled");
        const std::string id = "s" + std::to_string(i + 1);
        if (!writeFeatures(recordings[i].samples, work + "/" + id + ".mfc"))
            return fail(EnrolmentError::Unreadable, "cannot compute the features of sentence " + std::to_string(i + 1));
        control += id + "\n";
        transcripts += recordings[i].sentence + " (" + id + ")\n";
        progress(10 + int(20 * (i + 1) / recordings.size()));
    }
    std::string why;
    if (!writeModelForTools(model, work, &why))
        return fail(EnrolmentError::ToolsMissing, why);
    if (!writeFileAtomically(work + "/ctl", control) || !writeFileAtomically(work + "/lsn", transcripts))
        return fail(EnrolmentError::Storage, "cannot write to the working folder " + work);
    progress(30);

    const std::string bwLog = work + "/bw.log";
    const ToolRun counted = runTool(
        bw,
        {"-hmmdir", model, "-moddeffn", work + "/mdef.txt", "-ts2cbfn", ".ptm.", "-feat", "1s_c_d_dd", "-svspec",
         "0-12/13-25/26-38", "-cmn", "batch", "-agc", "none", "-varnorm", "no", "-mixwfn", work + "/mixture_weights",
         "-meanfn", model + "/means", "-varfn", model + "/variances", "-tmatfn", model + "/transition_matrices",
         "-dictfn", dictionary, "-fdictfn", model + "/noisedict", "-ctlfn", work + "/ctl",
         "-lsnfn", work + "/lsn", "-cepdir", work, "-cepext", "mfc", "-accumdir", work, "-timing", "no"},
        bwLog, cancel, deadline);
    if (counted.cancelled)
        return fail(EnrolmentError::Cancelled, "the enrolment was cancelled");
    if (counted.timedOut)
        return fail(EnrolmentError::TimedOut, "the adaptation took longer than " + std::to_string(int(seconds)) + " s");
    std::string log;
    readText(bwLog, &log, 4 * 1024 * 1024);
    int ignored = 0;
    for (std::size_t at = log.find(" ignored"); at != std::string::npos; at = log.find(" ignored", at + 1))
        ++ignored;
    result.aligned = int(recordings.size()) - ignored;
    if (!counted.exited || counted.exitCode != 0 || ::access((work + "/gauden_counts").c_str(), R_OK) != 0)
        return fail(ignored >= int(recordings.size()) ? EnrolmentError::Mismatch : EnrolmentError::ToolsMissing,
                    ignored >= int(recordings.size()) ? "none of the recordings follows its sentence"
                                                      : "sphinxtrain's bw failed (" + bw + ")");
    // Most sentences must be followed: recordings of another text or talk are not the speaker
    // reading, and a transform from them would fit the model to something else.
    if (result.aligned < Simulator::MinEnrolmentSentences || ignored * 5 > int(recordings.size()))
        return fail(EnrolmentError::Mismatch, std::to_string(ignored) + " of " + std::to_string(recordings.size())
                                                  + " recordings do not follow their sentences");
    progress(80);

    // The speaker's means: each Gaussian moved toward what the speaker's frames gave it, in
    // proportion to how many it had (MAP). Measured on an accent voice's 16 commands, from 6 right:
    // a single MLLR transform over the whole model 7, adapted means and variances 10, the means
    // alone 13 (twenty sentences vary a rarely heard Gaussian's spread more than its voice does).
    const ToolRun mapped = runTool(
        map, {"-moddeffn", work + "/mdef.txt", "-ts2cbfn", ".ptm.", "-meanfn", model + "/means", "-varfn",
              model + "/variances", "-mixwfn", work + "/mixture_weights", "-tmatfn", model + "/transition_matrices",
              "-accumdir", work, "-mapmeanfn", work + "/" + MeansFile, "-mapvarfn", work + "/variances"},
        work + "/map.log", cancel, deadline);
    if (mapped.cancelled)
        return fail(EnrolmentError::Cancelled, "the enrolment was cancelled");
    if (mapped.timedOut)
        return fail(EnrolmentError::TimedOut, "the adaptation took longer than " + std::to_string(int(seconds)) + " s");
    if (!mapped.exited || mapped.exitCode != 0)
        return fail(EnrolmentError::ToolsMissing, "sphinxtrain's map_adapt failed (" + map + ")");
    if (!checkAdaptation(work, &why))
        return fail(EnrolmentError::BadAdaptation, "the computed adaptation is damaged: " + why);
    if (!readText(work + "/" + MeansFile, &result.means, MaxParameterBytes))
        return fail(EnrolmentError::Storage, "cannot read the computed adaptation in " + work);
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
