#include "nuanceapi/private/nuancesimulator_real_p.h"
#include "nuanceapi/private/pulsestream_p.h"
#include "nuanceapi/private/speechaudio_p.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if KOV_SIM_HAS_SAMPLERATE
#include <samplerate.h>
#endif

#if KOV_SIM_HAS_POCKETSPHINX
#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#endif

// The real engine's ears: WAV files read (at 16 kHz), the capture device, where the speech in
// them is, and one recognition's listening from the source's opening to the utterance.

namespace NuanceSim {

// ---- WAV files in ---------------------------------------------------------------------------

namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatExtensible = 0xFFFE;

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

// A refused file's reason, naming it first.
bool refuse(std::string* error, const std::string& path, const std::string& what)
{
    if (error)
        *error = "\"" + path + "\": " + what;
    return false;
}

// One sample of the given format as a value in [-1, 1].
double sampleValue(const unsigned char* p, std::uint16_t format, int bits)
{
    if (format == FormatFloat) {
        float value;
        std::uint32_t raw = le32(p);
        std::memcpy(&value, &raw, sizeof value);
        if (!std::isfinite(value))
            return 0.0;
        return std::clamp(static_cast<double>(value), -1.0, 1.0);
    }
    switch (bits) {
    case 8:
        return (int(p[0]) - 128) / 128.0;
    case 16:
        return static_cast<std::int16_t>(le16(p)) / 32768.0;
    case 24: {
        std::int32_t value = std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24);
        return (value >> 8) / 8388608.0;
    }
    default:
        return static_cast<std::int32_t>(le32(p)) / 2147483648.0;
    }
}

std::int16_t toSample(double value)
{
    const double scaled = std::round(value * 32767.0);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

} // namespace

namespace {

// A file read by position, closed with it.
class PositionedFile {
public:
    explicit PositionedFile(int fd) : m_fd(fd) {}
    ~PositionedFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;
    bool readAt(std::uint64_t offset, unsigned char* into, std::size_t count) const
    {
        while (count > 0) {
            const ssize_t got = ::pread(m_fd, into, count, off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            into += got;
            offset += std::uint64_t(got);
            count -= std::size_t(got);
        }
        return true;
    }

private:
    int m_fd;
};

// Where the samples are and how they are laid out.
struct DataLayout {
    std::uint64_t offset;
    std::uint16_t format;
    int bits;
    int channels;
    int blockAlign;
};

// Reads `frames` frames as mono 16-bit, block by block, so that only what is kept is held.
bool readFrames(const PositionedFile& file, const DataLayout& layout, std::size_t frames, std::vector<std::int16_t>* out)
{
    constexpr std::size_t BlockBytes = 64 * 1024;
    const std::size_t frameBytes = std::size_t(layout.blockAlign);
    const std::size_t bytesPerSample = std::size_t(layout.bits / 8);
    const std::size_t framesPerBlock = std::max<std::size_t>(1, BlockBytes / frameBytes);
    std::vector<unsigned char> block(framesPerBlock * frameBytes);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t count = std::min(framesPerBlock, frames - done);
        if (!file.readAt(layout.offset + std::uint64_t(done) * frameBytes, block.data(), count * frameBytes))
            return false;
        const unsigned char* data = block.data();
        if (layout.format == FormatPcm && layout.bits == 16 && layout.channels == 1) {
            for (std::size_t i = 0; i < count; ++i)
                out->push_back(static_cast<std::int16_t>(le16(data + 2 * i)));
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                double sum = 0.0;
                for (int c = 0; c < layout.channels; ++c)
                    sum += sampleValue(data + i * frameBytes + std::size_t(c) * bytesPerSample, layout.format,
                                       layout.bits);
                out->push_back(toSample(sum / layout.channels));
            }
        }
        done += count;
    }
    return true;
}

} // namespace

bool readWav(const std::string& path, Pcm* out, std::string* error, double maxSeconds)
{
    // Never blocking: a FIFO opens at once here and is refused below, instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(error, path, std::string("cannot be opened: ") + std::strerror(errno));
    const PositionedFile file(fd);
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return refuse(error, path, "cannot be read");
    if (S_ISFIFO(info.st_mode))
        return refuse(error, path, "is a FIFO, not a regular file: audio is read from files only");
    if (!S_ISREG(info.st_mode))
        return refuse(error, path, "is not a regular file");
    const std::uint64_t size = std::uint64_t(info.st_size);
    if (size > MaxWavBytes)
        return refuse(error, path, "is larger than " + std::to_string(MaxWavBytes) + " bytes");

    unsigned char head[12];
    if (size < 12 || !file.readAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0
        || std::memcmp(head + 8, "WAVE", 4) != 0)
        return refuse(error, path, "is not a WAV file (no RIFF/WAVE header)");

    // The chunks' headers only; the format's body is short, the data is read below.
    std::vector<unsigned char> fmtBytes;
    bool haveFmt = false;
    std::uint32_t fmtSize = 0;
    bool haveData = false;
    std::uint64_t dataOffset = 0;
    std::uint32_t dataSize = 0;
    std::uint64_t pos = 12;
    while (pos + 8 <= size) {
        unsigned char chunk[8];
        if (!file.readAt(pos, chunk, 8))
            return refuse(error, path, "cannot be read");
        const std::uint32_t chunkSize = le32(chunk + 4);
        const std::uint64_t left = size - pos - 8;
        if (chunkSize > left)
            return refuse(error, path, "is truncated: its \"" + std::string(reinterpret_cast<const char*>(chunk), 4)
                            + "\" chunk claims " + std::to_string(chunkSize) + " bytes, " + std::to_string(left)
                            + " follow");
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFmt) {
            haveFmt = true;
            fmtSize = chunkSize;
            fmtBytes.resize(std::min<std::uint32_t>(chunkSize, 40));
            if (!file.readAt(pos + 8, fmtBytes.data(), fmtBytes.size()))
                return refuse(error, path, "cannot be read");
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            haveData = true;
            dataOffset = pos + 8;
            dataSize = chunkSize;
        }
        // Chunks are padded to an even size.
        pos += 8 + std::uint64_t(chunkSize) + (chunkSize & 1u);
    }
    if (!haveFmt)
        return refuse(error, path, "has no \"fmt \" chunk");
    if (fmtSize < 16)
        return refuse(error, path, "has a \"fmt \" chunk of " + std::to_string(fmtSize) + " bytes (at least 16)");
    if (!haveData)
        return refuse(error, path, "has no \"data\" chunk");
    const unsigned char* fmt = fmtBytes.data();

    std::uint16_t format = le16(fmt);
    const int channels = le16(fmt + 2);
    const std::uint32_t rate = le32(fmt + 4);
    const int blockAlign = le16(fmt + 12);
    const int bits = le16(fmt + 14);
    if (format == FormatExtensible) {
        if (fmtSize < 40)
            return refuse(error, path, "has an extensible format header shorter than 40 bytes");
        format = le16(fmt + 24); // the sub-format GUID begins with the format code
    }
    if (format != FormatPcm && format != FormatFloat)
        return refuse(error, path, "has sample format " + std::to_string(format) + ", not PCM (1) or float (3)");
    const bool bitsOk = format == FormatFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!bitsOk)
        return refuse(error, path, "has " + std::to_string(bits) + "-bit samples (8, 16, 24 or 32-bit PCM, 32-bit float)");
    if (channels < 1 || channels > MaxWavChannels)
        return refuse(error, path, "has " + std::to_string(channels) + " channels (1 to " + std::to_string(MaxWavChannels)
                        + ")");
    if (rate < std::uint32_t(MinWavRate) || rate > std::uint32_t(MaxWavRate))
        return refuse(error, path, "has a sample rate of " + std::to_string(rate) + " Hz (" + std::to_string(MinWavRate)
                        + " to " + std::to_string(MaxWavRate) + ")");
    const int bytesPerSample = bits / 8;
    if (blockAlign != channels * bytesPerSample)
        return refuse(error, path, "has a block size of " + std::to_string(blockAlign) + " bytes, "
                        + std::to_string(channels * bytesPerSample) + " expected");
    if (dataSize % std::uint32_t(blockAlign) != 0)
        return refuse(error, path, "has a data chunk that ends inside a frame");

    Pcm pcm;
    pcm.sampleRate = static_cast<int>(rate);
    std::size_t frames = dataSize / std::uint32_t(blockAlign);
    if (maxSeconds > 0)
        frames = std::min(frames, static_cast<std::size_t>(std::ceil(maxSeconds * double(rate))));
    pcm.samples.reserve(frames);
    if (!readFrames(file, DataLayout{dataOffset, format, bits, channels, blockAlign}, frames, &pcm.samples))
        return refuse(error, path, "cannot be read");
    if (pcm.sampleRate != 16000)
        pcm = resampled(pcm, 16000);
    if (out)
        *out = std::move(pcm);
    return true;
}

Pcm resampled(const Pcm& in, int sampleRate)
{
    Pcm out;
    out.sampleRate = sampleRate;
    if (in.sampleRate == sampleRate || in.samples.empty() || in.sampleRate <= 0 || sampleRate <= 0) {
        out.samples = in.samples;
        return out;
    }
    const double ratio = double(sampleRate) / double(in.sampleRate);
#if KOV_SIM_HAS_SAMPLERATE
    std::vector<float> input(in.samples.size());
    src_short_to_float_array(in.samples.data(), input.data(), static_cast<int>(input.size()));
    std::vector<float> output(static_cast<std::size_t>(std::ceil(double(input.size()) * ratio)) + 16);
    SRC_DATA job{};
    job.data_in = input.data();
    job.input_frames = static_cast<long>(input.size());
    job.data_out = output.data();
    job.output_frames = static_cast<long>(output.size());
    job.src_ratio = ratio;
    if (src_simple(&job, SRC_SINC_MEDIUM_QUALITY, 1) == 0) {
        out.samples.resize(static_cast<std::size_t>(job.output_frames_gen));
        src_float_to_short_array(output.data(), out.samples.data(), static_cast<int>(out.samples.size()));
        return out;
    }
#endif
    // Without the library (or should it fail): a moving average as a crude low-pass when going
    // down, then linear interpolation. Good enough for speech in tests and prompts.
    std::vector<double> source(in.samples.begin(), in.samples.end());
    if (ratio < 1.0) {
        const int width = std::max(1, static_cast<int>(std::lround(1.0 / ratio)));
        std::vector<double> smooth(source.size());
        double sum = 0.0;
        for (std::size_t i = 0; i < source.size(); ++i) {
            sum += source[i];
            if (i >= std::size_t(width))
                sum -= source[i - std::size_t(width)];
            smooth[i] = sum / double(std::min<std::size_t>(i + 1, std::size_t(width)));
        }
        source.swap(smooth);
    }
    const std::size_t count = static_cast<std::size_t>(std::floor(double(source.size()) * ratio));
    out.samples.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double at = double(i) / ratio;
        const std::size_t left = std::min(static_cast<std::size_t>(at), source.size() - 1);
        const std::size_t right = std::min(left + 1, source.size() - 1);
        const double fraction = at - double(left);
        const double value = source[left] * (1.0 - fraction) + source[right] * fraction;
        out.samples.push_back(static_cast<std::int16_t>(std::clamp(std::round(value), -32768.0, 32767.0)));
    }
    return out;
}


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

// The audio of one recognition, in 16 kHz mono, read chunk by chunk.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Up to `count` samples; false at the end of the audio (or on an error, then error() says why).
    virtual bool read(std::size_t count, Samples* out) = 0;
    virtual std::string error() const = 0;
};

// A WAV file: at most maxSeconds of it are read, whatever its size.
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
// Read by a thread of its own into a ring longer than the longest listening reads, so that the
// listening's own work may fall behind on a busy processor; samples lost all the same are counted
// and said when it closes.
class CaptureSource : public AudioSource {
public:
    bool open(const std::atomic<bool>* cancel, std::string* error)
    {
        // Fragments of the listening's step (100 ms): the server's default (seconds) would hand
        // speech over long after it was said, and a sound server sizes its processing cycle by
        // the smallest fragment its clients ask for: a busy processor misses a short cycle's
        // deadline, which leaves a hole in what every client plays and hears. The ring, and what
        // the server keeps for a reader thread held back, hold more than the longest listening
        // (15 s) reads.
        m_capture = PulseCapture::open(Rate / 10, 20 * Rate, 20 * Rate * sizeof(int16_t),
                                       [cancel] { return cancel && cancel->load(); }, error);
        if (!m_capture && !error->empty())
            *error = "the default capture device did not open: " + *error;
        return m_capture != nullptr;
    }
    bool read(std::size_t count, Samples* out) override
    {
        out->resize(count);
        std::string error;
        if (!m_capture->read(out->data(), count, &error)) {
            m_error = error.empty() ? error : "the capture device failed: " + error;
            return false;
        }
        return true;
    }
    std::string error() const override { return m_error; }

private:
    std::unique_ptr<PulseCapture> m_capture;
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

namespace {

// 0.1 s of audio: the step of the signals (sound level, speech detection) and of an abort's check.
constexpr std::size_t ChunkSamples = 1600;
// Without speech for this long the recognition ends in its initial time-out.
constexpr std::size_t InitialTimeoutChunks = 50;
// A command is never longer: nothing is heard past this.
constexpr std::size_t MaxUtteranceChunks = 150;

// Why a WAV file could not be heard, as "cannot read <path>: <why>" (the reader names the file in
// quotes first; said once is enough).
std::string unreadableFile(const std::string& path, const std::string& error)
{
    const std::string named = "\"" + path + "\": ";
    const bool prefixed = error.compare(0, named.size(), named) == 0;
    return "cannot read " + path + ": " + (prefixed ? error.substr(named.size()) : error);
}

// The request's source, open; null with *error saying why not (empty when an abort ended the
// opening).
std::unique_ptr<AudioSource> openSource(const ListenRequest& request, const std::atomic<bool>& cancel,
                                        std::string* error)
{
    switch (request.input) {
    case AudioInput::None:
        *error = "no audio to listen to: queue a WAV file (Simulator::setAudioFiles, in QML "
                 "SpeechServer.listenToFile) or listen to the capture device (Simulator::setMicrophoneInput, in "
                 "QML SpeechServer.microphone)";
        return nullptr;
    case AudioInput::Microphone: {
        auto source = std::make_unique<CaptureSource>();
        if (source->open(&cancel, error))
            return source;
        if (!error->empty())
            *error = "cannot open the microphone: " + *error;
        return nullptr;
    }
    case AudioInput::File: {
        if (!request.refusal.empty()) {
            *error = "no audio file to listen to: \"" + request.file + "\" was refused: " + request.refusal;
            return nullptr;
        }
        auto source = std::make_unique<WavSource>();
        if (source->open(request.file, double(MaxUtteranceChunks * ChunkSamples) / Rate, error))
            return source;
        *error = unreadableFile(request.file, *error);
        return nullptr;
    }
    }
    return nullptr;
}

} // namespace

std::uint64_t capturedSamplesLost() { return PulseCapture::lostInProcess(); }

Heard listen(const ListenRequest& request, const std::atomic<bool>& cancel, const ListenHooks& hooks)
{
    Heard heard;
    std::unique_ptr<AudioSource> source = openSource(request, cancel, &heard.error);
    if (!source) {
        // An abort while the microphone was opening: the abort has answered.
        heard.outcome = cancel.load() ? Heard::Gone : Heard::Failed;
        return heard;
    }
    if (hooks.opened)
        hooks.opened();
    SpeechDetector detector(request.input == AudioInput::Microphone);
    Samples chunk;
    std::size_t chunks = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!cancel.load() && chunks < MaxUtteranceChunks && source->read(ChunkSamples, &chunk)) {
        ++chunks;
        const SpeechDetector::Step step = detector.add(chunk);
        if (hooks.chunk && !hooks.chunk(step)) {
            heard.outcome = Heard::Gone;
            return heard;
        }
        if ((!detector.speech() && chunks >= InitialTimeoutChunks) || step.speechEnded)
            break;
        // The file speaks at its own pace.
        if (request.paced && hooks.waitUntil)
            hooks.waitUntil(start + std::chrono::milliseconds(100 * chunks));
    }
    if (cancel.load()) {
        heard.outcome = Heard::Gone;
        return heard;
    }
    heard.error = source->error();
    if (!heard.error.empty())
        return heard; // Failed
    heard.outcome = detector.speech() ? Heard::Speech : Heard::Silence;
    heard.utterance = detector.takeUtterance();
    return heard;
}

} // namespace Real
} // namespace NuanceSim
