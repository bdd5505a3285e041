// The simulated speech server's real mode: a recognition of spoken commands through the vendor
// interface (WAV read, signals, grammar pass, phone-loop pass, JSON answer) against PocketSphinx
// alone decoding the same audio with the same grammar and the same two passes. Prints the
// real-time factor of both and the server's start-up (first recognition: model, dictionary,
// grammar). A second row says how long a person waits from the end of speech to the result,
// through a file and through the microphone (a private PulseAudio daemon's null sink, where
// pulseaudio is installed). A third times it with an address book of thousands of contacts.
#include "benchsupport.h"

#include "nuanceapi/nuance_natp_api.h"
#include "nuanceapi/nuancesimulator.h"
#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <pocketsphinx.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

const char* const Commands[] = {"call Hanna Kurz on mobile", "tune to Radio Eins", "play the song Night Drive",
                                "navigate to Hauptstrasse five in Berlin", "take me to Johanna Lind",
                                "play music by The Long Roads", "switch on the radio", "dial Anna Berg at work"};

struct Fixture {
    std::vector<std::string> files;
    std::vector<double> trailingQuiet; // seconds after each file's speech ends
    std::vector<std::vector<int16_t>> audio;
    double seconds = 0;
    std::string fsgPath;
    std::string dictionaryPath;
    // For the baseline's value check: each word of the grammar that gives a slot its value, with
    // its class and value, and each class's such words.
    std::map<std::string, NuanceSim::Real::Decoder::SlotValue> slotWords;
    std::map<std::string, std::vector<std::string>> classWords;
    bool ok = false;
    std::string error;
};

// How long a file goes on after its speech: the quiet after the last 10 ms that come within 30 dB
// of the loudest (the noise floor lies 20 dB below the speech's average, further below its peaks).
double trailingQuietSeconds(const std::vector<int16_t>& samples)
{
    const std::size_t frame = 160;
    std::vector<double> levels;
    for (std::size_t at = 0; at + frame <= samples.size(); at += frame) {
        double energy = 0;
        for (std::size_t i = at; i < at + frame; ++i)
            energy += double(samples[i]) * samples[i];
        levels.push_back(10 * std::log10(energy / frame + 1e-9));
    }
    if (levels.empty())
        return 0;
    const double loudest = *std::max_element(levels.begin(), levels.end());
    std::size_t last = levels.size();
    while (last > 0 && levels[last - 1] < loudest - 30)
        --last;
    return double(samples.size()) / 16000.0 - double(last * frame) / 16000.0;
}

// The spoken commands (espeak-ng, a seeded noise floor 20 dB down) and the grammar the server
// builds for the top-level group over the demo host's sample data.
const Fixture& fixture()
{
    static const Fixture* const made = [] {
        auto* f = new Fixture;
        unsigned seed = 1;
        for (const char* text : Commands) {
            NuanceSim::Pcm pcm;
            if (!NuanceSim::Espeak::synthesize(text, NuanceSim::Espeak::Voice(), &pcm, &f->error))
                return f;
            std::mt19937 random(seed++);
            std::normal_distribution<double> noise(0.0, 32768.0 * std::pow(10.0, (NuanceSim::rmsDbfs(pcm) - 20) / 20));
            for (int16_t& sample : pcm.samples)
                sample = int16_t(std::max(-32768.0, std::min(32767.0, sample + noise(random))));
            const std::string path = KovBench::tempPath(QStringLiteral("command-%1.wav").arg(seed)).toStdString();
            if (!NuanceSim::writeWav(path, pcm, &f->error))
                return f;
            f->files.push_back(path);
            f->trailingQuiet.push_back(trailingQuietSeconds(pcm.samples));
            f->seconds += double(pcm.samples.size()) / 16000.0;
            f->audio.push_back(pcm.samples);
        }
        NuanceSim::Real::Vocabularies vocabularies;
        const std::string folder = KOV_SAMPLE_VOCABULARIES;
        const std::pair<const char*, const char*> kinds[] = {{"contacts.eco", ""}, {"media.eco", ""},
            {"stations.eco", "station"}, {"cities.eco", "city"}, {"streets.eco", "street"}};
        for (const auto& kind : kinds) {
            if (!NuanceSim::Real::readEcoVocabulary(folder + "/" + kind.first, kind.second, &vocabularies, &f->error))
                return f;
        }
        NuanceSim::Real::Pronouncer pronouncer(NuanceSim::Real::Decoder::dictionaryPath());
        const auto grammar = NuanceSim::Real::Grammar::build(NuanceSim::Real::Patterns::builtIn(), {105}, vocabularies,
                                                             pronouncer, &f->error);
        if (!grammar)
            return f;
        f->fsgPath = KovBench::tempPath(QStringLiteral("grammar.fsg")).toStdString();
        FILE* network = std::fopen(f->fsgPath.c_str(), "w");
        if (!network)
            return f;
        const std::string text = grammar->fsgText();
        std::fwrite(text.data(), 1, text.size(), network);
        std::fclose(network);
        f->dictionaryPath = KovBench::tempPath(QStringLiteral("grammar.dict")).toStdString();
        FILE* dictionary = std::fopen(f->dictionaryPath.c_str(), "w");
        if (!dictionary)
            return f;
        std::fwrite(grammar->dictionary.data(), 1, grammar->dictionary.size(), dictionary);
        std::fclose(dictionary);
        f->slotWords = NuanceSim::Real::Decoder::slotWordsOf(*grammar);
        for (const std::string& word : grammar->words) {
            const auto slotWord = f->slotWords.find(word);
            if (slotWord != f->slotWords.end())
                f->classWords[slotWord->second.slotClass].push_back(word);
        }
        f->ok = true;
        return f;
    }();
    return *made;
}

// A client of the vendor interface that waits for each recognition's answer.
struct Client {
    std::mutex mutex;
    std::condition_variable changed;
    int answers = 0;
    int recognised = 0;
    int levels = 0;
    nuance_natp_HMI_handle handle = nullptr;

    Client()
    {
        handle = nuance_natp_HMI_create();
        nuance_natp_HMI_set_user_data(handle, this);
        nuance_natp_HMI_set_signal_HMI_RecogResult_handler(
            handle, [](nuance_natp_FB_Status_enum_, nuance_natp_Recog_Result_enum_ result, char*, void* user) {
                auto* self = static_cast<Client*>(user);
                std::lock_guard<std::mutex> lock(self->mutex);
                ++self->answers;
                if (result == nuance_natp_RECOG_RESULT_OK)
                    ++self->recognised;
                self->changed.notify_all();
            });
        nuance_natp_HMI_set_signal_HMI_SoundLevel_handler(handle, [](int, void* user) {
            auto* self = static_cast<Client*>(user);
            std::lock_guard<std::mutex> lock(self->mutex);
            ++self->levels;
            self->changed.notify_all();
        });
        nuance_natp_HMI_connect(handle, "bench");
        nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
        nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged(handle, "en_US", &status);
    }

    // Asks for a recognition of the top-level group; the answers and sound levels so far.
    std::pair<int, int> request()
    {
        std::pair<int, int> before;
        {
            std::lock_guard<std::mutex> lock(mutex);
            before = {answers, levels};
        }
        const nuance_natp_Intent_Group_enum_ group = nuance_natp_INTENT_GROUP_TOPLEVEL;
        nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
        nuance_natp_HMI_call_HMI_FB_Recog(handle, nuance_natp_Dialog_Type_enum_(0), 1, "", nullptr, 0, nullptr, 0,
                                          nullptr, 0, "", nuance_natp_Prompt_Type_enum_(0), 0, &group, 1, "", nullptr,
                                          0, nullptr, 0, "", 1, 0, nullptr, 0, nullptr, 0, &status);
        return before;
    }
    bool waitForAnswer(int before)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return answers > before; });
    }
    bool waitForLevel(int before)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return levels > before; });
    }

    // Hands an address book to the server as the phonetizer does (or takes it back).
    void addressBook(const std::string& path, nuance_natp_Update_Action_enum_ action)
    {
        nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
        nuance_natp_HMI_call_HMI_FB_ADBChanged(handle, "phone_bench", path.c_str(), action, &status);
    }

    // One recognition of each file; false when one is not answered.
    bool recogniseAll(const Fixture& f)
    {
        NuanceSim::Simulator::instance().setAudioFiles(f.files);
        std::vector<std::string> vocabularies;
        for (std::size_t i = 0; i < f.files.size(); ++i) {
            const nuance_natp_Intent_Group_enum_ group = nuance_natp_INTENT_GROUP_TOPLEVEL;
            nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
            int before = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                before = answers;
            }
            nuance_natp_HMI_call_HMI_FB_Recog(handle, nuance_natp_Dialog_Type_enum_(0), 1, "", nullptr, 0, nullptr, 0,
                                              nullptr, 0, "", nuance_natp_Prompt_Type_enum_(0), 0, &group, 1, "",
                                              nullptr, 0, nullptr, 0, "", 1, 0, nullptr, 0, nullptr, 0, &status);
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return answers > before; }))
                return false;
        }
        return true;
    }
};

Client& client()
{
    static Client* const made = [] {
        NuanceSim::Simulator& simulator = NuanceSim::Simulator::instance();
        simulator.setEngine(NuanceSim::Engine::Real);
        const std::string folder = KOV_SAMPLE_VOCABULARIES;
        simulator.loadVocabularyFile(folder + "/contacts.eco", "contact");
        simulator.loadVocabularyFile(folder + "/media.eco", "");
        simulator.loadVocabularyFile(folder + "/stations.eco", "station");
        simulator.loadVocabularyFile(folder + "/cities.eco", "city");
        simulator.loadVocabularyFile(folder + "/streets.eco", "street");
        auto* c = new Client;
        // The first recognition loads the model and builds the grammar: the server's start-up.
        const Fixture& f = fixture();
        const Clock::time_point start = Clock::now();
        NuanceSim::Simulator::instance().setAudioFiles({f.files.front()});
        Fixture first;
        first.files = {f.files.front()};
        c->recogniseAll(first);
        std::printf("simulated server start-up (first recognition of %.2f s of audio): %.3f s\n",
                    double(f.audio.front().size()) / 16000.0,
                    std::chrono::duration<double>(Clock::now() - start).count());
        return c;
    }();
    return *made;
}

void ours(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    Client& c = client();
    double busy = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!c.recogniseAll(f))
            state.SkipWithError("a recognition was not answered");
        busy += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["rtf"] = busy / (f.seconds * double(state.iterations()));
    state.counters["recognised"] = double(c.recognised);
}

// Decodes `samples` over a row of words, the one at `at` (if any) replaced by any of `instead`:
// the value check's network, made the plain way.
void decodeRow(ps_decoder_t* decoder, const std::vector<int16_t>& samples, const std::vector<std::string>& row,
               std::size_t at, const std::vector<std::string>& instead)
{
    fsg_model_t* network = fsg_model_init("row", ps_get_logmath(decoder), 7.5f, int(row.size()) + 1);
    network->start_state = 0;
    network->final_state = int(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        for (const std::string& word : i == at ? instead : std::vector<std::string>{row[i]})
            fsg_model_trans_add(network, int(i), int(i) + 1, 0, fsg_model_word_add(network, word.c_str()));
    }
    ps_set_fsg(decoder, "row", network);
    fsg_model_free(network);
    int32 score = 0;
    ps_set_search(decoder, "row");
    ps_start_utt(decoder);
    ps_process_raw(decoder, samples.data(), samples.size(), FALSE, TRUE);
    ps_end_utt(decoder);
    KovBench::keep(ps_get_hyp(decoder, &score));
}

// PocketSphinx alone: the same model, dictionary and grammar, the audio already in memory, the
// grammar pass, the phone-loop pass and the value check (the heard words in a row, then each word
// that gives a slot its value swapped for the other values' words of its class).
void baseline(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const std::string model = "/usr/share/pocketsphinx/model/en-us";
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (model + "/en-us").c_str(), "-dict",
                                   f.dictionaryPath.c_str(), "-logfn", "/dev/null", "-allphone_ci", "yes", "-dither",
                                   "yes", "-seed", "1", "-fsgusealtpron", "no", "-wbeam", "1e-40", nullptr);
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    fsg_model_t* network = fsg_model_readfile(f.fsgPath.c_str(), ps_get_logmath(decoder), 7.5f);
    ps_set_fsg(decoder, "commands", network);
    fsg_model_free(network);
    ps_set_allphone_file(decoder, "phones", (model + "/en-us-phone.lm.bin").c_str());
    double busy = 0;
    double grammarOnly = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (const std::vector<int16_t>& samples : f.audio) {
            int32 score = 0;
            const Clock::time_point pass = Clock::now();
            ps_set_search(decoder, "commands");
            ps_start_utt(decoder);
            ps_process_raw(decoder, samples.data(), samples.size(), FALSE, TRUE);
            ps_end_utt(decoder);
            KovBench::keep(ps_get_hyp(decoder, &score));
            grammarOnly += std::chrono::duration<double>(Clock::now() - pass).count();
            std::vector<std::string> heard;
            for (ps_seg_t* segment = ps_seg_iter(decoder); segment; segment = ps_seg_next(segment)) {
                const std::string word = ps_seg_word(segment);
                if (ps_lookup_word(decoder, word.c_str()) && word.front() != '<' && word.front() != '[')
                    heard.push_back(word);
            }
            ps_set_search(decoder, "phones");
            ps_start_utt(decoder);
            ps_process_raw(decoder, samples.data(), samples.size(), FALSE, TRUE);
            ps_end_utt(decoder);
            KovBench::keep(ps_get_hyp(decoder, &score));
            bool rowDecoded = false;
            for (std::size_t i = 0; i < heard.size(); ++i) {
                const auto slot = f.slotWords.find(heard[i]);
                if (slot == f.slotWords.end())
                    continue;
                std::vector<std::string> rivals;
                for (const std::string& other : f.classWords.at(slot->second.slotClass)) {
                    if (f.slotWords.at(other).value != slot->second.value)
                        rivals.push_back(other);
                }
                if (rivals.empty())
                    continue;
                if (!rowDecoded)
                    decodeRow(decoder, samples, heard, std::string::npos, {});
                rowDecoded = true;
                decodeRow(decoder, samples, heard, i, rivals);
            }
            ps_set_search(decoder, "commands");
        }
        busy += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["rtf"] = busy / (f.seconds * double(state.iterations()));
    state.counters["rtf_grammar_pass"] = grammarOnly / (f.seconds * double(state.iterations()));
    ps_free(decoder);
}

// A PulseAudio daemon of the benchmark's own, never the machine's: its folders are temporary, one
// null sink whose monitor is the default source.
class SoundServer {
public:
    ~SoundServer()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
        qunsetenv("PULSE_SERVER");
    }
    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty() || !m_dir.isValid())
            return false;
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        m_env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
            m_env.insert(QLatin1String(name), m_dir.path());
        m_env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        m_daemon.setProcessEnvironment(m_env);
        m_daemon.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
                        QStringLiteral("module-null-sink sink_name=kovsink"), QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        const QDeadlineTimer deadline(30000);
        while (!QFileInfo(socket).exists()) {
            if (m_daemon.waitForFinished(50) || deadline.hasExpired())
                return false;
        }
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        return true;
    }
    // Plays the file into the sink; when it has been played.
    bool play(const std::string& path)
    {
        QProcess player;
        player.setProcessEnvironment(m_env);
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=kovsink"), QString::fromStdString(path)});
        return player.waitForFinished(60000) && player.exitCode() == 0;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcessEnvironment m_env;
};

// The CPU time the process has used (all its threads): on an idle core the wait is this, for
// what is computed, plus what the audio itself takes.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double middleValue(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// How long a person waits: from the end of speech to the result. Through a file the whole audio
// is there at once, so it is the time from the request to the answer; through the microphone it
// is the time from the end of the command's speech (the end of its playback, plus the file's own
// trailing quiet) to the answer, the end-of-utterance wait included.
void waiting(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    Client& c = client();
    std::vector<double> fileWaits;
    std::vector<double> fileCpu;
    for (auto _ : state) {
        for (const std::string& file : f.files) {
            NuanceSim::Simulator::instance().setAudioFiles({file});
            const Clock::time_point start = Clock::now();
            const double cpuStart = cpuSeconds();
            if (!c.waitForAnswer(c.request().first))
                state.SkipWithError("a recognition was not answered");
            fileWaits.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            fileCpu.push_back(cpuSeconds() - cpuStart);
        }
    }
    state.counters["file_wait_s"] = middleValue(fileWaits);
    state.counters["file_cpu_s"] = middleValue(fileCpu);
    SoundServer server;
    if (!server.start()) {
        std::printf("no private PulseAudio server (pulseaudio, pulseaudio-utils): the microphone row is left out\n");
        return;
    }
    NuanceSim::Simulator::instance().setMicrophoneInput(true);
    std::vector<double> microphoneWaits;
    std::vector<double> microphoneCpu;
    for (std::size_t i = 0; i < f.files.size(); ++i) {
        const std::pair<int, int> before = c.request();
        if (!c.waitForLevel(before.second) || !server.play(f.files[i]))
            break;
        const Clock::time_point played = Clock::now();
        const double cpuPlayed = cpuSeconds();
        if (!c.waitForAnswer(before.first))
            break;
        microphoneCpu.push_back(cpuSeconds() - cpuPlayed);
        // The speech ended before the playback did, by the file's own trailing quiet.
        microphoneWaits.push_back(std::chrono::duration<double>(Clock::now() - played).count() + f.trailingQuiet[i]);
    }
    NuanceSim::Simulator::instance().setMicrophoneInput(false);
    state.counters["microphone_wait_s"] = middleValue(microphoneWaits);
    state.counters["microphone_cpu_s"] = middleValue(microphoneCpu);
}

// An address book of `count` contacts as the client writes it: first names of a list of 200,
// surnames of `surnames` (made of syllables, so that the dictionary lacks most of them); ids from
// `firstId` on.
std::string addressBook(int count, int firstId = 1, int surnames = 2000)
{
    static const char* const syllables[] = {"ber", "kan", "tol", "mer", "sun", "dar", "fel", "gon", "hil", "jor",
                                            "lin", "mos", "nor", "pas", "rus", "sel", "tam", "vin", "wal", "zed"};
    const std::string path
        = KovBench::tempPath(QStringLiteral("contacts-%1-%2.eco").arg(count).arg(surnames)).toStdString();
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return std::string();
    std::fprintf(file, "#ECO V1.3 UTF-8;\n#Column1 EDBTableUpdateMode\n#Column2 Entry_ID\n#Column3 Firstname_Ortho\n"
                       "#Column4 Lastname_Ortho\n");
    for (int i = 0; i < count; ++i) {
        const int first = i % 200;
        const int last = int((long long)i * 7919 % surnames);
        std::string firstName = std::string(syllables[first % 20]) + syllables[(first / 20 + 3) % 20] + "a";
        std::string lastName = std::string(syllables[last % 20]) + syllables[(last / 20) % 20] + syllables[(last / 400 + 7) % 20]
            + (last >= 8000 ? syllables[(last / 8000) % 20] : "");
        firstName[0] = char(std::toupper(firstName[0]));
        lastName[0] = char(std::toupper(lastName[0]));
        std::fprintf(file, "a;%d;\"%s\";\"%s\"\n", firstId + i, firstName.c_str(), lastName.c_str());
    }
    std::fclose(file);
    return path;
}

// The grammar of the top-level group over an address book, from its file to a decoder ready to
// hear it: the file read, every name's pronunciations (the synthesiser asked once per new word,
// by a pronouncer that knows none of them yet, as after an upload), the network built and loaded.
void grammarBuild(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::string path = addressBook(count, 1, int(state.range(1)));
    std::string why;
    if (path.empty() || !NuanceSim::Real::Decoder::available(&why)) {
        state.SkipWithError(path.empty() ? "cannot write the address book" : why.c_str());
        return;
    }
    for (auto _ : state) {
        NuanceSim::Real::Vocabularies vocabularies;
        std::string error;
        NuanceSim::Real::Pronouncer pronouncer(NuanceSim::Real::Decoder::dictionaryPath());
        NuanceSim::Real::Decoder decoder;
        const Clock::time_point start = Clock::now();
        const double cpuStart = cpuSeconds();
        std::shared_ptr<const NuanceSim::Real::Grammar> grammar;
        if (NuanceSim::Real::readEcoVocabulary(path, "", &vocabularies, &error))
            grammar = NuanceSim::Real::Grammar::build(NuanceSim::Real::Patterns::builtIn(), {105}, vocabularies,
                                                      pronouncer, &error);
        const Clock::time_point built = Clock::now();
        const double cpuBuilt = cpuSeconds();
        if (!grammar || !decoder.setGrammar(*grammar, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.counters["pronounce_and_build_s"] = std::chrono::duration<double>(built - start).count();
        state.counters["load_s"] = std::chrono::duration<double>(Clock::now() - built).count();
        // Processor time: what an idle core would take, whatever runs beside the benchmark.
        state.counters["pronounce_and_build_cpu_s"] = cpuBuilt - cpuStart;
        state.counters["load_cpu_s"] = cpuSeconds() - cpuBuilt;
        state.counters["words"] = double(grammar->words.size());
    }
}

// The process's peak resident memory so far, in MB.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// How long a person waits with a very large address book: the sample data with `count` made-up
// contacts beside its three (whose names the commands say), uploaded as the phonetizer does and
// taken back at the end, from the request to the answer
// through a file. The first recognition is asked right after the upload and waits for the
// upload's preparation (readings, grammar, decoder): `first_recognition_s` runs from the upload
// to its answer (target 5 s at 20,000 contacts), `first_recognition_cpu_s` is the processor time
// of it; the timed ones after it reuse the grammar, as every recognition until the next change of
// the vocabularies does. `contact_wait_s` is the slowest of the commands that name a
// contact, whose value the server checks against the book's other names.
void waitingWithALargeBook(benchmark::State& state)
{
    const Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const std::string book = addressBook(int(state.range(0)), 1001, int(state.range(1)));
    if (book.empty()) {
        state.SkipWithError("cannot write the address book");
        return;
    }
    Client& c = client();
    // From the upload: its preparation and the first recognition's wait for it both count.
    const Clock::time_point start = Clock::now();
    const double cpuStart = cpuSeconds();
    c.addressBook(book, nuance_natp_UPDATE_ACTION_FULLUPDATE);
    NuanceSim::Simulator::instance().setAudioFiles({f.files.front()});
    if (!c.waitForAnswer(c.request().first)) {
        state.SkipWithError("the first recognition was not answered");
        return;
    }
    state.counters["first_recognition_s"] = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["first_recognition_cpu_s"] = cpuSeconds() - cpuStart;
    std::vector<double> waits;
    std::vector<double> cpu;
    double contactWait = 0;
    int recognised = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < f.files.size(); ++i) {
            NuanceSim::Simulator::instance().setAudioFiles({f.files[i]});
            int before = 0;
            {
                std::lock_guard<std::mutex> lock(c.mutex);
                before = c.recognised;
            }
            const Clock::time_point asked = Clock::now();
            const double cpuStart = cpuSeconds();
            if (!c.waitForAnswer(c.request().first))
                state.SkipWithError("a recognition was not answered");
            const double waited = std::chrono::duration<double>(Clock::now() - asked).count();
            waits.push_back(waited);
            cpu.push_back(cpuSeconds() - cpuStart);
            const std::string said = Commands[i];
            if (said.find("Kurz") != std::string::npos || said.find("Lind") != std::string::npos
                || said.find("Berg") != std::string::npos)
                contactWait = std::max(contactWait, waited);
            std::lock_guard<std::mutex> lock(c.mutex);
            recognised += c.recognised - before;
        }
    }
    state.counters["file_wait_s"] = middleValue(waits);
    state.counters["file_cpu_s"] = middleValue(cpu);
    state.counters["contact_wait_s"] = contactWait;
    state.counters["recognised"] = double(recognised) / double(state.iterations());
    state.counters["peak_rss_mb"] = peakMegabytes();
    c.addressBook(book, nuance_natp_UPDATE_ACTION_UNLOAD);
}

const bool registered = [] {
    // Target: 20,000 contacts within a few seconds (5 s), far inside the client's 90 s.
    benchmark::RegisterBenchmark("simulated server real mode, grammar of an address book (target 5 s at 20,000)",
                                 grammarBuild)
        ->Args({1000, 2000})
        ->Args({20000, 2000})
        ->Args({20000, 20000})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("simulated server real mode, from the end of speech to the result", waiting)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    KovBench::registerPair("simulated server real mode, 8 spoken commands (about 12 s of audio)", 1.3, ours,
                           baseline);
    // Target: 0.3 s from the end of speech to the result through a file, as with the sample data;
    // 5 s from an upload of 20,000 contacts to the first answer.
    benchmark::RegisterBenchmark("simulated server real mode, from the end of speech to the result with a large "
                                 "address book (target 0.3 s through a file, 5 s from the upload to the first answer)",
                                 waitingWithALargeBook)
        ->Args({500, 500})
        ->Args({1000, 2000})
        ->Args({3000, 3000})
        ->Args({20000, 2000})
        ->Args({20000, 20000})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    return true;
}();

} // namespace
