#include "nuanceapi/private/nuancesimulator_realenroltools_p.h"
#include "nuanceapi/private/nuancesimulator_realenrolfiles_p.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if KOV_SIM_HAS_POCKETSPHINX
#include <pocketsphinx.h>
#include <sphinxbase/bio.h>
#include <sphinxbase/ckd_alloc.h>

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

namespace NuanceSim {
namespace Real {
namespace enrol {

// Runs the programs side by side, each with its output to its log, all killed on cancel or past
// the deadline.
std::vector<ToolRun> runTools(const std::vector<ToolJob>& jobs, const std::atomic<bool>& cancel,
                              std::chrono::steady_clock::time_point deadline)
{
    std::vector<ToolRun> runs(jobs.size());
    std::vector<pid_t> pids(jobs.size(), 0);
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        std::vector<char*> argv;
        std::vector<std::string> all{jobs[j].program};
        all.insert(all.end(), jobs[j].args.begin(), jobs[j].args.end());
        for (std::string& arg : all)
            argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, jobs[j].log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned
            = ::posix_spawn(&pids[j], jobs[j].program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        runs[j].started = spawned == 0;
        if (spawned != 0)
            pids[j] = 0;
    }
    const auto reap = [&pids, &runs](std::size_t j, int options) {
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pids[j], &status, options)) < 0 && errno == EINTR) {
        }
        if (done == 0)
            return false;
        if (done == pids[j]) {
            runs[j].exited = WIFEXITED(status);
            runs[j].exitCode = runs[j].exited ? WEXITSTATUS(status) : -1;
        }
        pids[j] = 0;
        return true;
    };
    for (;;) {
        bool running = false;
        for (std::size_t j = 0; j < jobs.size(); ++j)
            running = (pids[j] != 0 && !reap(j, WNOHANG)) || running;
        if (!running)
            return runs;
        if (cancel.load() || std::chrono::steady_clock::now() > deadline) {
            for (std::size_t j = 0; j < jobs.size(); ++j) {
                if (pids[j] == 0)
                    continue;
                runs[j].cancelled = cancel.load();
                runs[j].timedOut = !runs[j].cancelled;
                ::kill(pids[j], SIGKILL);
                reap(j, 0);
            }
            return runs;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ToolRun runTool(const std::string& program, const std::vector<std::string>& args, const std::string& log,
                const std::atomic<bool>& cancel, std::chrono::steady_clock::time_point deadline)
{
    return runTools({ToolJob{program, args, log}}, cancel, deadline).front();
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

// The adaptation the server makes: one MLLR transform of every mean first, then MAP over the
// transformed means with the simple Bayesian update. Measured on the accuracy bench (four voices, 20
// sentences, 60 commands each, clean and at 10 dB): MAP alone moved the Gaussians toward the
// sentences so far that voices the model already heard lost a third of their freely said commands
// (and a well-heard voice's "turn on the radio" became "i might turn on the radio", refused); with
// the transform first, what the sentences did not fill moves with the rest, and no voice lost a
// command it had while the accent voices gained more. MAP with a prior weight of 10 frames over the
// transform kept the well-heard voices too, but gave the accents less. MAP of the variances as well
// lifted an accent voice read in quiet and heard in noise in the suite's test (Caribbean English 12
// to 15 of 16), but the accuracy bench heard both accent voices worse with it (13 of 240 commands
// fewer, in noise as in quiet), so the variances stay the model's.
const Strength Adaptation{true, true, 0, false};

EnrolmentError adaptMeans(const Strength& strength, const std::vector<std::string>& sums, const std::string& work,
                          const std::string& out, const std::atomic<bool>& cancel,
                          std::chrono::steady_clock::time_point deadline, std::string* why)
{
    const std::string model = enrol::modelDir() + "/en-us";
    const auto ended = [why](const ToolRun& run, const std::string& tool) {
        if (run.cancelled) {
            *why = "the enrolment was cancelled";
            return EnrolmentError::Cancelled;
        }
        if (run.timedOut)
            return EnrolmentError::TimedOut;
        if (!run.exited || run.exitCode != 0) {
            *why = "sphinxtrain's " + tool + " failed (" + toolsDir() + "/" + tool + ")";
            return EnrolmentError::ToolsMissing;
        }
        return EnrolmentError::None;
    };
    // The tools take a list of folders as one argument, comma-separated.
    std::string folders;
    for (const std::string& folder : sums)
        folders += (folders.empty() ? "" : ",") + folder;
    if (!makeFolders(out)) {
        *why = "cannot write to the working folder " + out;
        return EnrolmentError::Storage;
    }
    const std::string means = out + "/" + MeansFile;
    std::string prior = model + "/means";
    if (strength.mllr) {
        const std::vector<std::string> args{"-meanfn", prior, "-varfn", model + "/variances", "-moddeffn",
                                            work + "/mdef.txt", "-outmllrfn", work + "/transform", "-accumdir",
                                            folders};
        EnrolmentError error = ended(runTool(toolsDir() + "/mllr_solve", args, work + "/mllr_solve.log", cancel,
                                             deadline), "mllr_solve");
        if (error != EnrolmentError::None)
            return error;
        const std::string moved = strength.map ? work + "/transformed" : means;
        error = ended(runTool(toolsDir() + "/mllr_transform",
                              {"-inmeanfn", prior, "-outmeanfn", moved, "-mllrmat", work + "/transform"},
                              work + "/mllr_transform.log", cancel, deadline), "mllr_transform");
        if (error != EnrolmentError::None || !strength.map)
            return error;
        prior = moved;
    }
    std::vector<std::string> args{"-moddeffn", work + "/mdef.txt", "-ts2cbfn", ".ptm.", "-meanfn", prior, "-varfn",
                                  model + "/variances", "-mixwfn", work + "/mixture_weights", "-tmatfn",
                                  model + "/transition_matrices", "-mapmeanfn", means, "-mapvarfn",
                                  strength.variances ? out + "/" + VariancesFile : work + "/unused-variances"};
    if (strength.tau > 0)
        args.insert(args.end(), {"-bayesmean", "no", "-fixedtau", "yes", "-tau", std::to_string(strength.tau)});
    args.insert(args.end(), {"-accumdir", folders});
    const EnrolmentError error
        = ended(runTool(toolsDir() + "/map_adapt", args, work + "/map_adapt.log", cancel, deadline), "map_adapt");
    return error;
}

long phoneErrors(const std::vector<const EnrolmentRecording*>& recordings, const std::string& dictionaryPath,
                 const std::string& adaptation, const std::atomic<bool>& cancel)
{
    std::map<std::string, std::vector<std::string>> pronunciations;
    std::ifstream in(dictionaryPath);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields = wordsOf(line);
        if (fields.size() >= 2 && fields.front().find('(') == std::string::npos)
            pronunciations[fields.front()].assign(fields.begin() + 1, fields.end());
    }
    const std::string dir = modelDir();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (dir + "/en-us").c_str(), "-dict",
                                   dictionaryPath.c_str(), "-logfn", "/dev/null", "-allphone_ci", "yes",
                                   "-dither", "no", nullptr);
    if (!config)
        return -1;
    useAdaptation(config, adaptation);
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder)
        return -1;
    long errors = ps_set_allphone_file(decoder, "phones", (dir + "/en-us-phone.lm.bin").c_str()) >= 0
            && ps_set_search(decoder, "phones") >= 0
        ? 0
        : -1;
    for (std::size_t i = 0; errors >= 0 && i < recordings.size() && !cancel.load(); ++i) {
        std::vector<std::string> said;
        for (const std::string& word : wordsOf(recordings[i]->sentence)) {
            const auto found = pronunciations.find(word);
            if (found == pronunciations.end()) {
                errors = -1;
                break;
            }
            said.insert(said.end(), found->second.begin(), found->second.end());
        }
        Samples floored(recordings[i]->samples);
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, 10.0);
        for (int16_t& sample : floored)
            sample = int16_t(std::max(-32768.0, std::min(32767.0, sample + noise(random))));
        if (errors < 0 || ps_start_stream(decoder) < 0 || ps_start_utt(decoder) < 0) {
            errors = -1;
            break;
        }
        ps_process_raw(decoder, floored.data(), floored.size(), FALSE, TRUE);
        ps_end_utt(decoder);
        int32 score = 0;
        const char* hypothesis = ps_get_hyp(decoder, &score);
        std::vector<std::string> heard;
        for (const std::string& phone : wordsOf(hypothesis ? hypothesis : "")) {
            // Silence and the model's noises are no phone of a word.
            if (phone != "SIL" && phone[0] != '+' && phone[0] != '<')
                heard.push_back(phone);
        }
        // No bound: a reading's phones differ by at most the longer one's count.
        errors += phoneDistance(said, heard, int(std::max(said.size(), heard.size())));
    }
    ps_free(decoder);
    return errors;
}
#endif

} // namespace enrol
} // namespace Real
} // namespace NuanceSim
