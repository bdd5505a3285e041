#include "nuanceapi/private/speechaudio_p.h"
#include "nuanceapi/nuancesimulator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include <endian.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if KOV_SIM_HAS_SAMPLERATE
#include <samplerate.h>
#endif

// WAV files and resampling for the real mode's recognizer input and prompt output.

namespace NuanceSim {

namespace {

constexpr int MinWavRate = 8000;
constexpr int MaxWavRate = 192000;
constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatExtensible = 0xFFFE;

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

// WAV fields are little-endian whatever the host's order.
template <typename T>
void appendLittleEndian(std::vector<unsigned char>& out, T value)
{
    static_assert(sizeof(T) == 2 || sizeof(T) == 4, "a WAV field");
    if constexpr (sizeof(T) == 2)
        value = htole16(value);
    else
        value = htole32(value);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

bool fail(std::string* error, const std::string& path, const std::string& what)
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

bool writeAll(int fd, const unsigned char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t done = ::write(fd, data, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        count -= std::size_t(done);
    }
    return true;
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
        return fail(error, path, std::string("cannot be opened: ") + std::strerror(errno));
    const PositionedFile file(fd);
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return fail(error, path, "cannot be read");
    if (S_ISFIFO(info.st_mode))
        return fail(error, path, "is a FIFO, not a regular file: audio is read from files only");
    if (!S_ISREG(info.st_mode))
        return fail(error, path, "is not a regular file");
    const std::uint64_t size = std::uint64_t(info.st_size);
    if (size > MaxWavBytes)
        return fail(error, path, "is larger than " + std::to_string(MaxWavBytes) + " bytes");

    unsigned char head[12];
    if (size < 12 || !file.readAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0
        || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail(error, path, "is not a WAV file (no RIFF/WAVE header)");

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
            return fail(error, path, "cannot be read");
        const std::uint32_t chunkSize = le32(chunk + 4);
        const std::uint64_t left = size - pos - 8;
        if (chunkSize > left)
            return fail(error, path, "is truncated: its \"" + std::string(reinterpret_cast<const char*>(chunk), 4)
                            + "\" chunk claims " + std::to_string(chunkSize) + " bytes, " + std::to_string(left)
                            + " follow");
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFmt) {
            haveFmt = true;
            fmtSize = chunkSize;
            fmtBytes.resize(std::min<std::uint32_t>(chunkSize, 40));
            if (!file.readAt(pos + 8, fmtBytes.data(), fmtBytes.size()))
                return fail(error, path, "cannot be read");
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            haveData = true;
            dataOffset = pos + 8;
            dataSize = chunkSize;
        }
        // Chunks are padded to an even size.
        pos += 8 + std::uint64_t(chunkSize) + (chunkSize & 1u);
    }
    if (!haveFmt)
        return fail(error, path, "has no \"fmt \" chunk");
    if (fmtSize < 16)
        return fail(error, path, "has a \"fmt \" chunk of " + std::to_string(fmtSize) + " bytes (at least 16)");
    if (!haveData)
        return fail(error, path, "has no \"data\" chunk");
    const unsigned char* fmt = fmtBytes.data();

    std::uint16_t format = le16(fmt);
    const int channels = le16(fmt + 2);
    const std::uint32_t rate = le32(fmt + 4);
    const int blockAlign = le16(fmt + 12);
    const int bits = le16(fmt + 14);
    if (format == FormatExtensible) {
        if (fmtSize < 40)
            return fail(error, path, "has an extensible format header shorter than 40 bytes");
        format = le16(fmt + 24); // the sub-format GUID begins with the format code
    }
    if (format != FormatPcm && format != FormatFloat)
        return fail(error, path, "has sample format " + std::to_string(format) + ", not PCM (1) or float (3)");
    const bool bitsOk = format == FormatFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!bitsOk)
        return fail(error, path, "has " + std::to_string(bits) + "-bit samples (8, 16, 24 or 32-bit PCM, 32-bit float)");
    if (channels < 1 || channels > MaxWavChannels)
        return fail(error, path, "has " + std::to_string(channels) + " channels (1 to " + std::to_string(MaxWavChannels)
                        + ")");
    if (rate < std::uint32_t(MinWavRate) || rate > std::uint32_t(MaxWavRate))
        return fail(error, path, "has a sample rate of " + std::to_string(rate) + " Hz (" + std::to_string(MinWavRate)
                        + " to " + std::to_string(MaxWavRate) + ")");
    const int bytesPerSample = bits / 8;
    if (blockAlign != channels * bytesPerSample)
        return fail(error, path, "has a block size of " + std::to_string(blockAlign) + " bytes, "
                        + std::to_string(channels * bytesPerSample) + " expected");
    if (dataSize % std::uint32_t(blockAlign) != 0)
        return fail(error, path, "has a data chunk that ends inside a frame");

    Pcm pcm;
    pcm.sampleRate = static_cast<int>(rate);
    std::size_t frames = dataSize / std::uint32_t(blockAlign);
    if (maxSeconds > 0)
        frames = std::min(frames, static_cast<std::size_t>(std::ceil(maxSeconds * double(rate))));
    pcm.samples.reserve(frames);
    if (!readFrames(file, DataLayout{dataOffset, format, bits, channels, blockAlign}, frames, &pcm.samples))
        return fail(error, path, "cannot be read");
    if (pcm.sampleRate != 16000)
        pcm = resampled(pcm, 16000);
    if (out)
        *out = std::move(pcm);
    return true;
}

bool writeWav(const std::string& path, const Pcm& pcm, std::string* error)
{
    if (pcm.sampleRate < MinWavRate || pcm.sampleRate > MaxWavRate)
        return fail(error, path, "cannot be written at a sample rate of " + std::to_string(pcm.sampleRate) + " Hz");
    const std::uintmax_t dataBytes = std::uintmax_t(pcm.samples.size()) * 2u;
    if (dataBytes > std::numeric_limits<std::uint32_t>::max() - 36u)
        return fail(error, path, "cannot hold " + std::to_string(pcm.samples.size()) + " samples");
    std::vector<unsigned char> header;
    header.reserve(44);
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    appendLittleEndian<std::uint32_t>(header, std::uint32_t(36u + dataBytes));
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLittleEndian<std::uint32_t>(header, 16);
    appendLittleEndian<std::uint16_t>(header, FormatPcm);
    appendLittleEndian<std::uint16_t>(header, 1);
    appendLittleEndian<std::uint32_t>(header, std::uint32_t(pcm.sampleRate));
    appendLittleEndian<std::uint32_t>(header, std::uint32_t(pcm.sampleRate) * 2u);
    appendLittleEndian<std::uint16_t>(header, 2);
    appendLittleEndian<std::uint16_t>(header, 16);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    appendLittleEndian<std::uint32_t>(header, std::uint32_t(dataBytes));

    std::vector<unsigned char> body;
    body.reserve(pcm.samples.size() * 2);
    for (std::int16_t sample : pcm.samples)
        appendLittleEndian<std::uint16_t>(body, static_cast<std::uint16_t>(sample));

    // A name of this writer's own beside the file: two writers of one path (two recordings into
    // the same file) each write whole and the last rename wins, instead of mixing their bytes.
    static std::atomic<unsigned long long> partials{0};
    const std::string partial = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++partials);
    {
        const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return fail(error, path, "cannot be created");
        const bool written = writeAll(fd, header.data(), header.size()) && writeAll(fd, body.data(), body.size());
        if (::close(fd) != 0 || !written) {
            std::remove(partial.c_str());
            return fail(error, path, "cannot be written (disk full?)");
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        const std::string reason = std::generic_category().message(errno);
        std::remove(partial.c_str());
        return fail(error, path, "cannot be written: " + reason);
    }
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

double rmsDbfs(const Pcm& pcm)
{
    if (pcm.samples.empty())
        return -200.0;
    double sum = 0.0;
    for (std::int16_t sample : pcm.samples)
        sum += double(sample) * double(sample);
    const double rms = std::sqrt(sum / double(pcm.samples.size())) / 32768.0;
    return rms > 0.0 ? std::max(-200.0, 20.0 * std::log10(rms)) : -200.0;
}

bool Simulator::checkAudioFile(const std::string& path, std::string* why)
{
    // Asked first, so that a pipe without a writer cannot hold the caller in the reader's open.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return fail(why, path, std::string("cannot be opened: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return fail(why, path, S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file");
    // As much as the server would hear of it, so that a large file costs no more than that.
    Pcm pcm;
    return readWav(path, &pcm, why, 15.0);
}

} // namespace NuanceSim
