/*
 * Records and plays 16 kHz mono samples through PulseAudio without ever waiting unboundedly on the
 * server. PulseStream runs its main loop on the calling thread: open, read, write and drain wait
 * through waitFor(), and fail() turns a wait that went wrong into the caller's error text, left
 * empty for an abort. PulseCapture adds a reader thread that moves fragments from a capture stream
 * into a ring, from which its read() takes them under a mutex. Once that thread runs, the stream
 * belongs to it until stop() has joined it. Without libpulse, open() only reports that there is no
 * sound server.
 */
#include "nuanceapi/private/pulsestream_p.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if KOV_SIM_HAS_PULSE
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#endif

// The real mode's road to the sound server. libpulse's simple API blocks without a time-out in
// every call (a stopped server holds the caller for ever, and an abort cannot reach it), so the
// stream runs on a main loop of its own, driven here in short slices: each wait looks at the
// clock and at the caller's abort between them.

namespace NuanceSim {

#if KOV_SIM_HAS_PULSE

namespace {

using PulseClock = std::chrono::steady_clock;
constexpr std::uint32_t PulseRate = 16000;
// 16000 samples of 2 bytes make 32000 bytes a second, which holds only for the single channel that
// open() asks for.
constexpr std::size_t BytesPerSecond = PulseRate * sizeof(std::int16_t);

enum class PulseWait { Done, Cancelled, TimedOut, Failed };

std::chrono::microseconds durationOf(std::size_t bytes)
{
    return std::chrono::microseconds(static_cast<long long>(bytes * 1000000 / BytesPerSecond));
}

// Rounds up, so that a bound of 1500 ms reads as 2 s and one below a second does not read as 0.
long long secondsOf(std::chrono::milliseconds bound) { return static_cast<long long>((bound.count() + 999) / 1000); }

} // namespace

// Owns the libpulse objects, which open() creates one after another, so after a failed open the
// later ones are still null. The loop has no locking: one thread at a time may use it.
struct PulseStream::Private {
    Direction direction = Direction::Capture;
    // Asked on the waiting thread between slices, so it should return quickly; it may be empty.
    Cancelled cancelled;
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Capture: the fragment the server handed over (null data: a hole, heard as silence), and how
    // much of it was read; valid until it is dropped.
    const unsigned char* fragment = nullptr;
    std::size_t fragmentBytes = 0;
    // Stays below fragmentBytes while peeked is set, since read() drops the fragment as soon as
    // the two meet.
    std::size_t fragmentAt = 0;
    // Kept apart from the pointer, because a hole has a null pointer and must be dropped all the
    // same.
    bool peeked = false;
    // Capture: the bytes of holes read, which the server dropped.
    std::uint64_t holeBytes = 0;
    // Playback: when what was queued will have been heard.
    PulseClock::time_point heardBy = PulseClock::now();

    // Undoes open() in reverse: the held fragment belongs to the stream, the stream to the
    // context, and both run on the loop, which therefore goes last.
    ~Private()
    {
        // None of these waits for the server: a stopped one cannot hold the caller here.
        if (peeked)
            pa_stream_drop(stream);
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_mainloop_free(loop);
    }

    // Needs a context. A stream not made yet does not count as failed, so open() can already wait
    // for the connection with this check in place.
    bool failed() const
    {
        const pa_context_state_t contextState = pa_context_get_state(context);
        if (contextState == PA_CONTEXT_FAILED || contextState == PA_CONTEXT_TERMINATED)
            return true;
        if (!stream)
            return false;
        const pa_stream_state_t streamState = pa_stream_get_state(stream);
        return streamState == PA_STREAM_FAILED || streamState == PA_STREAM_TERMINATED;
    }

    // Runs the loop until done() holds, the server fails, the caller gives up or the deadline
    // passes.
    template <typename Done>
    PulseWait waitFor(Done done, PulseClock::time_point deadline)
    {
        for (;;) {
            // Failure is checked before done(): on a dead stream the size calls return size_t(-1),
            // which the conditions in read() and write() would take for data or room. done() in
            // turn comes before the abort and the clock, so a condition that already holds wins
            // even at the deadline.
            if (failed())
                return PulseWait::Failed;
            if (done())
                return PulseWait::Done;
            if (cancelled && cancelled())
                return PulseWait::Cancelled;
            const PulseClock::time_point now = PulseClock::now();
            if (now >= deadline)
                return PulseWait::TimedOut;
            // The loop sleeps for one Poll at most and not past the deadline, which bounds how
            // late an abort is noticed. pa_mainloop_prepare takes microseconds.
            const auto slice = std::min(std::chrono::duration_cast<std::chrono::microseconds>(deadline - now),
                                        std::chrono::microseconds(SoundServerBounds::Poll));
            if (pa_mainloop_prepare(loop, static_cast<int>(slice.count())) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                return PulseWait::Failed;
        }
    }

    // Why a wait did not end as asked ("" for an abort); always false, for the callers' returns.
    bool fail(PulseWait wait, const char* doing, std::chrono::milliseconds bound, std::string* error) const
    {
        switch (wait) {
        case PulseWait::Done:
        case PulseWait::Cancelled:
            // An empty text is how callers tell an abort from a failure. The pointer is written
            // unchecked, so it must not be null.
            error->clear();
            break;
        case PulseWait::TimedOut:
            *error = std::string("the sound server did not answer for ") + std::to_string(secondsOf(bound))
                + " s while " + doing + " (is it stopped or hung?)";
            break;
        case PulseWait::Failed:
            *error = std::string("the sound server failed while ") + doing + ": "
                + pa_strerror(pa_context_errno(context));
            break;
        }
        return false;
    }

    // Hands what was queued to the server without waiting.
    void send() { pa_mainloop_iterate(loop, 0, nullptr); }
};

PulseStream::PulseStream(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

PulseStream::~PulseStream() = default;

// Blocks until the stream is ready. A null result with an empty error means the caller aborted; on
// every early return the destructor of Private releases what was made so far. A size of 0 leaves
// that choice to the server.
std::unique_ptr<PulseStream> PulseStream::open(Direction direction, const char* role, std::uint32_t fragmentBytes,
                                               std::uint32_t queueBytes, Cancelled cancelled, std::string* error)
{
    auto d = std::make_unique<Private>();
    d->direction = direction;
    d->cancelled = std::move(cancelled);
    d->loop = pa_mainloop_new();
    if (!d->loop) {
        *error = "libpulse cannot make a main loop";
        return nullptr;
    }
    d->context = pa_context_new(pa_mainloop_get_api(d->loop), "Kov simulated speech server");
    if (!d->context) {
        *error = "libpulse cannot make a context";
        return nullptr;
    }
    // One deadline covers both waits below: time spent on connecting is no longer available for
    // opening the stream.
    const PulseClock::time_point deadline = PulseClock::now() + SoundServerBounds::Connect;
    if (pa_context_connect(d->context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        *error = std::string("no sound server to connect to (is a PulseAudio or PipeWire server running?): ")
            + pa_strerror(pa_context_errno(d->context));
        return nullptr;
    }
    PulseWait wait = d->waitFor([&] { return pa_context_get_state(d->context) == PA_CONTEXT_READY; }, deadline);
    // pa_context_connect only starts the connection, so a missing server may show up only here; it
    // gets the same hint as an immediate refusal.
    if (wait == PulseWait::Failed) {
        *error = std::string("no sound server to connect to (is a PulseAudio or PipeWire server running?): ")
            + pa_strerror(pa_context_errno(d->context));
        return nullptr;
    }
    if (wait != PulseWait::Done) {
        d->fail(wait, "connecting", SoundServerBounds::Connect, error);
        return nullptr;
    }

    // The samples travel as the raw bytes of std::int16_t, so this format fits a little-endian
    // host.
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16LE;
    format.rate = PulseRate;
    format.channels = 1;
    d->stream = pa_stream_new(d->context, role, &format, nullptr);
    if (!d->stream) {
        *error = std::string("the sound server refused a stream: ") + pa_strerror(pa_context_errno(d->context));
        return nullptr;
    }
    pa_buffer_attr buffer{};
    // The value -1 asks for the server's default. For capture, queueBytes caps what the server
    // holds unread and fragmentBytes sets the size of its deliveries; for playback, queueBytes is
    // the fill level the server aims at.
    buffer.maxlength = direction == Direction::Capture && queueBytes > 0 ? queueBytes : std::uint32_t(-1);
    buffer.tlength = direction == Direction::Playback && queueBytes > 0 ? queueBytes : std::uint32_t(-1);
    buffer.prebuf = std::uint32_t(-1);
    buffer.minreq = std::uint32_t(-1);
    buffer.fragsize = direction == Direction::Capture && fragmentBytes > 0 ? fragmentBytes : std::uint32_t(-1);
    const int connected = direction == Direction::Capture
        ? pa_stream_connect_record(d->stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY)
        : pa_stream_connect_playback(d->stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
    if (connected < 0) {
        *error = std::string("the sound server refused a stream: ") + pa_strerror(pa_context_errno(d->context));
        return nullptr;
    }
    wait = d->waitFor([&] { return pa_stream_get_state(d->stream) == PA_STREAM_READY; }, deadline);
    if (wait != PulseWait::Done) {
        d->fail(wait, direction == Direction::Capture ? "opening the capture device" : "opening the playback device",
                SoundServerBounds::Connect, error);
        return nullptr;
    }
    // Nothing is queued yet, so the time spent on connecting must not count as playing time.
    d->heardBy = PulseClock::now();
    return std::unique_ptr<PulseStream>(new PulseStream(std::move(d)));
}

// Fills all of count or returns false, possibly with part of the buffer written. What is left of a
// fragment waits for the next call: 160 samples (320 bytes) out of a 512-byte fragment leave 192
// bytes and fragmentAt at 320.
bool PulseStream::read(std::int16_t* samples, std::size_t count, std::string* error)
{
    auto* into = reinterpret_cast<unsigned char*>(samples);
    std::size_t left = count * sizeof(std::int16_t);
    // Limits the silence of the server, not the whole read: each piece copied starts the time
    // anew.
    PulseClock::time_point deadline = PulseClock::now() + SoundServerBounds::Stall;
    while (left > 0) {
        if (d->peeked) {
            const std::size_t n = std::min(left, d->fragmentBytes - d->fragmentAt);
            if (d->fragment)
                std::memcpy(into, d->fragment + d->fragmentAt, n);
            else {
                // Silence of the same length keeps the samples after the hole at their right place
                // in time.
                std::memset(into, 0, n);
                d->holeBytes += n;
            }
            into += n;
            left -= n;
            d->fragmentAt += n;
            // Dropped only when used up, because the drop ends the life of the memory that
            // fragment points to.
            if (d->fragmentAt == d->fragmentBytes) {
                pa_stream_drop(d->stream);
                d->peeked = false;
            }
            deadline = PulseClock::now() + SoundServerBounds::Stall;
            continue;
        }
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(d->stream, &data, &bytes) < 0)
            return d->fail(PulseWait::Failed, "capturing", SoundServerBounds::Stall, error);
        // Zero bytes mean an empty buffer, which must not be dropped; a hole also has null data
        // but a size above zero.
        if (bytes == 0) {
            const PulseWait wait = d->waitFor([&] { return pa_stream_readable_size(d->stream) != 0; }, deadline);
            if (wait != PulseWait::Done)
                return d->fail(wait, "capturing", SoundServerBounds::Stall, error);
            continue;
        }
        d->peeked = true;
        d->fragment = static_cast<const unsigned char*>(data);
        d->fragmentBytes = bytes;
        d->fragmentAt = 0;
    }
    // An abort between reads is seen here too, not only while waiting.
    if (d->cancelled && d->cancelled()) {
        error->clear();
        return false;
    }
    return true;
}

// Reads a plain counter that read() changes, so no read may be running on another thread;
// PulseCapture asks after joining its reader.
std::uint64_t PulseStream::lostSamples() const { return d->holeBytes / sizeof(std::int16_t); }

// Returns when the last sample is queued, not when it is heard; drain() waits for that. A full
// queue holds the caller here until the server makes room.
bool PulseStream::write(const std::int16_t* samples, std::size_t count, std::string* error)
{
    const auto* from = reinterpret_cast<const unsigned char*>(samples);
    std::size_t left = count * sizeof(std::int16_t);
    PulseClock::time_point deadline = PulseClock::now() + SoundServerBounds::Stall;
    while (left > 0) {
        const std::size_t room = pa_stream_writable_size(d->stream);
        if (room == std::size_t(-1))
            return d->fail(PulseWait::Failed, "playing", SoundServerBounds::Stall, error);
        const std::size_t n = std::min(left, room) & ~std::size_t(1); // whole samples
        if (n == 0) {
            const PulseWait wait = d->waitFor(
                [&] {
                    const std::size_t space = pa_stream_writable_size(d->stream);
                    // Matches the rounding above: a room of 1 byte gives n = 0, and accepting it
                    // here would make the loop spin without writing.
                    return space != 0 && space != 1;
                },
                deadline);
            if (wait != PulseWait::Done)
                return d->fail(wait, "playing", SoundServerBounds::Stall, error);
            continue;
        }
        if (pa_stream_write(d->stream, from, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return d->fail(PulseWait::Failed, "playing", SoundServerBounds::Stall, error);
        from += n;
        left -= n;
        const PulseClock::time_point now = PulseClock::now();
        // New sound starts after what is still queued, or now if the queue has run dry: 3200 bytes
        // (100 ms) written with 40 ms still to play will have been heard 140 ms from now.
        d->heardBy = std::max(d->heardBy, now) + std::chrono::duration_cast<PulseClock::duration>(durationOf(n));
        deadline = now + SoundServerBounds::Stall;
        // pa_stream_write only queues the data; without this turn of the loop it might not leave
        // before the next wait.
        d->send();
    }
    if (d->cancelled && d->cancelled()) {
        error->clear();
        return false;
    }
    return true;
}

bool PulseStream::drain(std::string* error)
{
    pa_operation* operation = pa_stream_drain(d->stream, nullptr, nullptr);
    if (!operation)
        return d->fail(PulseWait::Failed, "playing", SoundServerBounds::Stall, error);
    // The drain ends only after the queue has been played, so the allowance starts at heardBy:
    // with 5 s still queued, the wait may last 5 s plus Stall.
    const PulseClock::time_point deadline = std::max(d->heardBy, PulseClock::now()) + SoundServerBounds::Stall;
    const PulseWait wait = d->waitFor([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, deadline);
    // After a failed wait the operation may still be running and is given up; our reference to it
    // is released in either case.
    if (wait != PulseWait::Done)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return wait == PulseWait::Done || d->fail(wait, "playing", SoundServerBounds::Stall, error);
}

void PulseStream::flush()
{
    // Asked, not waited for: the stream is closed right after, which stops it as well.
    if (pa_operation* operation = pa_stream_flush(d->stream, nullptr, nullptr))
        pa_operation_unref(operation);
    // The request leaves only when the loop runs, and no later wait can be counted on to run it.
    d->send();
}

#else

// Empty, but it must be a complete type for the unique_ptr that holds it to be destroyed.
struct PulseStream::Private {
};

PulseStream::PulseStream(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

PulseStream::~PulseStream() = default;

// No stream is ever handed out here, so the methods below exist only to satisfy the linker.
std::unique_ptr<PulseStream> PulseStream::open(Direction, const char*, std::uint32_t, std::uint32_t, Cancelled,
                                               std::string* error)
{
    *error = "built without PulseAudio (libpulse-dev): no sound server";
    return nullptr;
}

bool PulseStream::read(std::int16_t*, std::size_t, std::string*) { return false; }
std::uint64_t PulseStream::lostSamples() const { return 0; }
bool PulseStream::write(const std::int16_t*, std::size_t, std::string*) { return false; }
bool PulseStream::drain(std::string*) { return false; }
void PulseStream::flush() {}

#endif

// The mutex guards the ring, its counters, ended and why. stopping is atomic because the reader's
// waits on the server look at it without the lock.
struct PulseCapture::Private {
    std::unique_ptr<PulseStream> stream;
    std::size_t fragmentSamples = 0;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<bool> stopping{false};
    std::vector<std::int16_t> ring; // the samples not yet read, `held` of them from `first` on
    std::size_t first = 0;
    std::size_t held = 0;
    std::uint64_t lost = 0; // samples the ring had no room for
    bool ended = false;     // the reader stopped; `why` says why ("" for an abort or a stop)
    std::string why;

    // On the reader thread: copies fragment after fragment until the capture stops or fails.
    void readAll()
    {
        std::vector<std::int16_t> fragment(fragmentSamples);
        for (;;) {
            std::string error;
            // Done before taking the lock, so that a wait for the server does not shut out the
            // consumer.
            const bool read = stream->read(fragment.data(), fragment.size(), &error);
            const std::lock_guard<std::mutex> lock(mutex);
            // A stop discards the fragment just read and leaves the reason empty, whatever the
            // stream reported. The ring stays as it is, and the wake-up releases a consumer still
            // waiting.
            if (!read || stopping) {
                why = stopping ? std::string() : error;
                ended = true;
                ready.notify_all();
                return;
            }
            // When the ring is full the newest samples are lost and the older ones kept: with a
            // ring of 1000, 900 held and a fragment of 160, 100 go in and 60 count as lost.
            const std::size_t n = std::min(ring.size() - held, fragment.size());
            for (std::size_t i = 0; i < n; ++i)
                ring[(first + held + i) % ring.size()] = fragment[i];
            held += n;
            lost += fragment.size() - n;
            ready.notify_all();
        }
    }
};

PulseCapture::PulseCapture(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

// The reader works on Private through a plain pointer, so it must be joined before that is
// destroyed; destroying a joinable std::thread would also end the process.
PulseCapture::~PulseCapture() { stop(); }

std::unique_ptr<PulseCapture> PulseCapture::open(std::size_t fragmentSamples, std::size_t ringSamples,
                                                 std::uint32_t serverBytes, PulseStream::Cancelled cancelled,
                                                 std::string* error)
{
    auto d = std::make_unique<Private>();
    // Stays valid for the reader and the abort check, since moving the unique_ptr does not move
    // the object.
    Private* const p = d.get();
    d->fragmentSamples = fragmentSamples;
    // The reader's waits on the server look at a stop as at an abort.
    d->stream = PulseStream::open(PulseStream::Direction::Capture, "command",
                                  std::uint32_t(fragmentSamples * sizeof(std::int16_t)), serverBytes,
                                  [p, cancelled] { return p->stopping.load() || (cancelled && cancelled()); }, error);
    if (!d->stream)
        return nullptr;
    // At least one whole fragment must fit. The thread starts last, because it uses the stream and
    // the ring at once.
    d->ring.resize(std::max(ringSamples, fragmentSamples));
    d->reader = std::thread([p] { p->readAll(); });
    return std::unique_ptr<PulseCapture>(new PulseCapture(std::move(d)));
}

// Takes all of count or nothing. It has no time limit of its own and relies on the reader, whose
// waits end by data, abort, failure or deadline. The count must not exceed the ring, or it could
// never be reached.
bool PulseCapture::read(std::int16_t* samples, std::size_t count, std::string* error)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    d->ready.wait(lock, [&] { return d->held >= count || d->ended; });
    // What was captured before the end is still served: with 500 samples held, three reads of 160
    // succeed and the fourth fails, leaving 20.
    if (d->held < count) {
        *error = d->why;
        return false;
    }
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = d->ring[(d->first + i) % d->ring.size()];
    // Wraps with the ring: in a ring of 1000, taking 160 from position 900 moves first to 60.
    d->first = (d->first + count) % d->ring.size();
    d->held -= count;
    return true;
}

namespace {
// The sum over captures already stopped; atomic, as captures may stop on different threads.
std::atomic<std::uint64_t> capturesLost{0};
} // namespace

std::uint64_t PulseCapture::lostInProcess() { return capturesLost.load(); }

void PulseCapture::stop()
{
    // Only the first call does the work, so the destructor may follow an explicit stop() without
    // counting the losses twice.
    if (d->stopping.exchange(true))
        return;
    // The reader sees the flag at its next look, at the latest after the current slice of its
    // wait. It must not be the thread calling this, as it would join itself.
    if (d->reader.joinable())
        d->reader.join();
    // Read without the lock, which is sound only after the join. It adds the samples the full ring
    // turned away to those the server dropped as holes.
    const std::uint64_t lost = d->lost + (d->stream ? d->stream->lostSamples() : 0);
    if (lost == 0)
        return;
    capturesLost.fetch_add(lost);
    std::fprintf(stderr,
                 "kov.platform: listen: the capture lost %llu samples (%.2f s): the sound server dropped them or "
                 "handed them over faster than the listening took them\n",
                 static_cast<unsigned long long>(lost), double(lost) / 16000.0); // 16 kHz
}

} // namespace NuanceSim
