#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/pulsestream_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <algorithm>
#include <cmath>
#include <deque>


#if KOV_SIM_HAS_POCKETSPHINX
#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#endif

// The real engine's ears: WAV files, the capture device, and where the speech in them is.

namespace NuanceSim {
namespace Real {

namespace {

constexpr int Rate = 16000;

double chunkDbfs(const Samples& samples)
{
    if (samples.empty())
        return -200.0;
    double sum = 0;
    for (int16_t sample : samples)
        sum += double(sample) * double(sample);
    const double rms = std::sqrt(sum / double(samples.size())) / 32768.0;
    return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
}

class WavSource : public AudioSource {
public:
    bool open(const std::string& path, double maxSeconds, std::string* error)
    {
        Pcm pcm;
        if (!readWav(path, &pcm, error, maxSeconds))
            return false;
        m_samples = std::move(pcm.samples);
        return true;
    }
    bool read(std::size_t count, Samples* out) override
    {
        if (m_at >= m_samples.size())
            return false;
        const std::size_t n = std::min(count, m_samples.size() - m_at);
        out->assign(m_samples.begin() + long(m_at), m_samples.begin() + long(m_at + n));
        m_at += n;
        return true;
    }
    std::string error() const override { return std::string(); }

private:
    Samples m_samples;
    std::size_t m_at = 0;
};

// The default capture device: every wait on the sound server is bounded and ends at an abort.
class CaptureSource : public AudioSource {
public:
    bool open(const std::atomic<bool>* cancel, std::string* error)
    {
        // Small fragments: the server's default (seconds) would hand speech over long after it
        // was said, and the end of an utterance with it.
        m_stream = PulseStream::open(PulseStream::Direction::Capture, "command", Rate / 50 * sizeof(int16_t), 0,
                                     [cancel] { return cancel && cancel->load(); }, error);
        if (!m_stream && !error->empty())
            *error = "the default capture device did not open: " + *error;
        return m_stream != nullptr;
    }
    bool read(std::size_t count, Samples* out) override
    {
        out->resize(count);
        std::string error;
        if (!m_stream->read(out->data(), count, &error)) {
            m_error = error.empty() ? error : "the capture device failed: " + error;
            return false;
        }
        return true;
    }
    std::string error() const override { return m_error; }

private:
    std::unique_ptr<PulseStream> m_stream;
    std::string m_error;
};

// The decoder's own voice activity detector: its front end with silence removal, fed the live
// audio; its state after each chunk says whether speech is going on.
class Vad {
public:
#if KOV_SIM_HAS_POCKETSPHINX
    Vad()
    {
        // The library's log is the process's: silenced, as the decoders silence it (-logfn).
        err_set_logfp(nullptr);
        cmd_ln_t* config = cmd_ln_init(nullptr, fe_get_args(), TRUE, "-samprate", "16000", "-remove_noise", "yes",
                                       "-remove_silence", "yes", "-dither", "yes", "-seed", "1", "-vad_threshold",
                                       "3.0", "-vad_postspeech", "30", nullptr);
        if (!config)
            return;
        m_fe = fe_init_auto_r(config);
        cmd_ln_free_r(config);
        if (!m_fe)
            return;
        int shift = 0;
        int size = 0;
        fe_get_input_size(m_fe, &shift, &size);
        m_frames = Rate / 10 / std::max(1, shift) + 2;
        m_cepstra = static_cast<mfcc_t**>(ckd_calloc_2d(std::size_t(m_frames), std::size_t(fe_get_output_size(m_fe)),
                                                        sizeof(mfcc_t)));
        fe_start_utt(m_fe);
    }
    ~Vad()
    {
        if (m_cepstra)
            ckd_free_2d(m_cepstra);
        if (m_fe)
            fe_free(m_fe);
    }
    bool usable() const { return m_fe && m_cepstra; }
    bool inSpeech(const Samples& chunk)
    {
        const int16* at = chunk.data();
        std::size_t left = chunk.size();
        while (left > 0) {
            int32 frames = m_frames;
            int32 index = 0;
            if (fe_process_frames(m_fe, &at, &left, m_cepstra, &frames, &index) < 0 || frames == 0)
                break;
        }
        return fe_get_vad_state(m_fe) != 0;
    }

private:
    fe_t* m_fe = nullptr;
    mfcc_t** m_cepstra = nullptr;
    int m_frames = 0;
#else
    bool usable() const { return false; }
    bool inSpeech(const Samples&) { return false; }
#endif
};

// Files: speech is a chunk this far above the quietest one so far, and at least this loud.
constexpr double SpeechAboveFloorDb = 9.0;
constexpr double SpeechMinimumDbfs = -45.0;
// Live: this much quiet after speech ends the utterance, after the detector's own hang-over of
// 0.3 s: 0.6 s of quiet in all, longer than a pause between the words of a command, short enough
// that the driver's wait for the answer stays under a second.
constexpr std::size_t TrailingQuietChunks = 3;
constexpr std::size_t TrailingQuietChunksByLevel = 8;
constexpr std::size_t PreRollChunks = std::size_t(SpeechDetector::PreRollSeconds * 10);
// Live: less speech than this before the quiet is a click or a breath, not an utterance: the
// detector goes on listening.
constexpr std::size_t MinimumSpeechChunks = 3;
// The detector's hang-over (-vad_postspeech, 30 frames): it still says speech for this long after.
constexpr std::size_t HangOverChunks = 3;
// Samples this close to zero are no sound at all.
constexpr int16_t DigitalSilence = 2;

} // namespace

struct SpeechDetector::Private {
    bool live = false;
    std::unique_ptr<Vad> vad;
    Samples utterance;
    std::deque<Samples> preRoll; // live: the last chunks before the speech
    double floorDb = 0;
    std::size_t chunks = 0;
    std::size_t quiet = 0;
    std::size_t voiced = 0; // live: chunks the detector took for speech since it began
    bool speech = false;
    bool announced = false;
    bool ended = false;

    double roomDb = 0; // live: the quietest chunk so far, the room's own noise

    // Live: whether the chunk stands out of the room's noise as speech would.
    bool aboveRoom(double level) const { return level >= SpeechMinimumDbfs && level >= roomDb + SpeechAboveFloorDb; }

    bool loudByLevel(double level)
    {
        roomDb = chunks == 1 ? level : std::min(roomDb, level);
        floorDb = chunks == 1 ? std::min(level, -50.0) : std::min(floorDb, level);
        return level >= SpeechMinimumDbfs && level >= floorDb + SpeechAboveFloorDb;
    }
};

SpeechDetector::SpeechDetector(bool live)
    : d(new Private)
{
    d->live = live;
    if (live) {
        d->vad.reset(new Vad);
        if (!d->vad->usable())
            d->vad.reset();
    }
}

SpeechDetector::~SpeechDetector() = default;

bool SpeechDetector::speech() const { return d->speech; }

SpeechDetector::Step SpeechDetector::add(const Samples& chunk)
{
    Step step;
    ++d->chunks;
    step.dbfs = chunkDbfs(chunk);
    const bool byLevel = d->loudByLevel(step.dbfs);
    if (!d->live) {
        d->utterance.insert(d->utterance.end(), chunk.begin(), chunk.end());
        if (byLevel && !d->speech)
            d->speech = d->announced = step.speechBegan = true;
        return step;
    }
    if (d->ended)
        return step;
    const bool voiced = d->vad ? d->vad->inSpeech(chunk) : byLevel;
    if (!d->speech) {
        d->preRoll.push_back(chunk);
        if (d->preRoll.size() > PreRollChunks + 1)
            d->preRoll.pop_front();
        if (!voiced)
            return step;
        // The detector needs some speech to be sure: what came just before belongs to it.
        d->speech = true;
        step.speechBegan = !d->announced; // said once, even after a false start
        d->announced = true;
        for (const Samples& kept : d->preRoll)
            d->utterance.insert(d->utterance.end(), kept.begin(), kept.end());
        d->preRoll.clear();
        return step;
    }
    d->utterance.insert(d->utterance.end(), chunk.begin(), chunk.end());
    // Quiet is what neither the detector nor the level takes for speech: in noise the detector can
    // lose a soft word's start for a chunk, which with the short hang-over would end the utterance
    // in a pause between words.
    d->quiet = voiced || d->aboveRoom(step.dbfs) ? 0 : d->quiet + 1;
    d->voiced += voiced ? 1 : 0;
    const std::size_t ending = d->vad ? TrailingQuietChunks : TrailingQuietChunksByLevel;
    if (d->quiet >= ending && d->voiced < MinimumSpeechChunks + (d->vad ? HangOverChunks : 0)) {
        // A false start: back to listening, with what was heard as the pre-roll.
        d->speech = false;
        d->quiet = 0;
        d->voiced = 0;
        d->preRoll.clear();
        d->preRoll.push_back(Samples(d->utterance.end() - long(std::min(d->utterance.size(), PreRollChunks * chunk.size())),
                                     d->utterance.end()));
        d->utterance.clear();
        return step;
    }
    if (d->quiet >= ending)
        d->ended = step.speechEnded = true;
    return step;
}

Samples SpeechDetector::takeUtterance()
{
    Samples taken;
    taken.swap(d->utterance);
    d->preRoll.clear();
    if (d->live) {
        // Digital silence (a stream before and after anything plays into it) carries nothing and
        // would teach the decoder a noise floor the speech does not have: it is left out.
        const auto audible = [](int16_t sample) { return sample > DigitalSilence || sample < -DigitalSilence; };
        const auto first = std::find_if(taken.begin(), taken.end(), audible);
        const auto last = std::find_if(taken.rbegin(), taken.rend(), audible).base();
        taken = first < last ? Samples(first, last) : Samples();
    }
    return taken;
}

std::unique_ptr<AudioSource> openWavSource(const std::string& path, double maxSeconds, std::string* error)
{
    auto source = std::make_unique<WavSource>();
    if (!source->open(path, maxSeconds, error))
        return nullptr;
    return source;
}

std::unique_ptr<AudioSource> openCaptureSource(const std::atomic<bool>* cancel, std::string* error)
{
    auto source = std::make_unique<CaptureSource>();
    if (!source->open(cancel, error))
        return nullptr;
    return source;
}

} // namespace Real
} // namespace NuanceSim
