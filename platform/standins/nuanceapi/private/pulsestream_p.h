// One stream to or from the sound server (PulseAudio, or PipeWire's PulseAudio server) for the
// simulated speech server's real mode, with every wait on the server bounded by the clock and cut
// short by the caller's abort. Not part of the installed interface.
#ifndef PULSESTREAM_P_H
#define PULSESTREAM_P_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace NuanceSim {

// A frozen (stopped) or hung sound server keeps its socket open and answers nothing: libpulse's
// blocking calls would wait for it for ever. Every wait here gives up after these bounds.
namespace SoundServerBounds {
// Connecting and setting up a stream: a running server answers in milliseconds, a loaded one or
// one under an emulator in a second or two.
constexpr std::chrono::milliseconds Connect{8000};
// No audio captured, or no room in the playback queue, for this long: the server is stuck. It
// hands over audio every 20 to 200 ms while it runs.
constexpr std::chrono::milliseconds Stall{4000};
// How often a wait looks at the caller's abort.
constexpr std::chrono::milliseconds Poll{20};
} // namespace SoundServerBounds

class PulseStream {
public:
    enum class Direction { Capture, Playback };
    // Whether the caller gave up (an abort): every wait asks it each SoundServerBounds::Poll.
    using Cancelled = std::function<bool()>;

    // 16 kHz mono 16-bit, to the default device. fragmentBytes: capture, how much the server
    // hands over at a time; queueBytes: playback, how much it holds ahead of what is heard,
    // capture, how much it keeps for a reader that is late (0: the server's choice). Null with
    // *error saying why (an abort: *error is "").
    static std::unique_ptr<PulseStream> open(Direction direction, const char* role, std::uint32_t fragmentBytes,
                                             std::uint32_t queueBytes, Cancelled cancelled, std::string* error);
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Capture: exactly `count` samples. False on an abort (*error "") or a server that failed,
    // went away or sent nothing for SoundServerBounds::Stall (*error says which).
    bool read(std::int16_t* samples, std::size_t count, std::string* error);
    // Capture: the samples the server dropped (holes in the stream, read as silence) so far.
    std::uint64_t lostSamples() const;
    // Playback: queues the samples, waiting for room as the server plays. False as read().
    bool write(const std::int16_t* samples, std::size_t count, std::string* error);
    // Playback: waits until what was queued has been heard, at most as long as it lasts plus
    // SoundServerBounds::Stall. False as read().
    bool drain(std::string* error);
    // Playback: drops what is queued (after an abort), waiting at most SoundServerBounds::Stall.
    void flush();

private:
    struct Private;
    explicit PulseStream(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

// The capture stream read by a thread of its own, which only copies what the server hands over
// into a ring: the reader's own work (a speech detector, its signals) may fall seconds behind on a
// busy processor without the server running out of room and dropping audio. What is lost all
// the same (a hole the server reports in the stream, or a ring without room) is counted.
class PulseCapture {
public:
    // fragmentSamples: what the server hands over at a time; ringSamples: how far the reader may
    // fall behind; serverBytes: what the server keeps for a late reader thread. Null with *error
    // as PulseStream::open.
    static std::unique_ptr<PulseCapture> open(std::size_t fragmentSamples, std::size_t ringSamples,
                                              std::uint32_t serverBytes, PulseStream::Cancelled cancelled,
                                              std::string* error);
    ~PulseCapture();
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Exactly `count` samples, waiting for the reader thread. False as PulseStream::read.
    bool read(std::int16_t* samples, std::size_t count, std::string* error);
    // Ends the reader thread (no thread is left after the capture); samples lost are added to
    // lostInProcess() and said on standard error. Also done by the destructor.
    void stop();
    // The samples every capture of this process lost.
    static std::uint64_t lostInProcess();

private:
    struct Private;
    explicit PulseCapture(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace NuanceSim

#endif // PULSESTREAM_P_H
