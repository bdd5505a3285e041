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

// WAV files written (the prompts' audio, recordings) and levels. WAV files are read, and audio
// resampled, where the real engine listens: nuancesimulator_realaudio.cpp.

namespace NuanceSim {

namespace {

constexpr std::uint16_t WrittenFormatPcm = 1; // the format tag of the samples written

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

} // namespace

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
    appendLittleEndian<std::uint16_t>(header, WrittenFormatPcm);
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
