#pragma once

#include <functional>
#include <memory>

// Calls back on every thread that asked to be watched, as that thread ends, whatever started it
// (a QThread, std::thread, pthread_create, or the main thread at exit): what the thread keeps in
// the owner is then closed by the thread itself, after its last use. Qt's own clean-up reaches
// only the threads it started, and an adopted thread's object outlives the thread while anything
// of it is left. Owned by its owner, which stops it before it goes; any thread.
class ThreadEndWatch
{
public:
    // `ended` runs on the ending thread, never on two threads at once.
    explicit ThreadEndWatch(std::function<void()> ended);
    ~ThreadEndWatch() { stop(); }

    // Has `ended` called when the calling thread ends (once, however often it asks). Call it after
    // the first use of what `ended` closes: from then on, a thread that ends while the process is
    // exiting leaves everything as it is, as process-wide tables may already be gone.
    void watchCurrentThread();
    // Waits for a running call; no call starts afterwards.
    void stop();

    // The process's exit then begins before the static destructors of everything created so far.
    // Qt creates some of its objects (the SQL module's among them) at their first use, after the
    // owner's first use: call this once a use of a new kind has ended, naming the kind (0 - 31).
    // Any thread; each kind counts once.
    static void exitBeforeWhatExists(unsigned kind);

    // What the watched threads hold of this watch (defined in the source).
    struct Anchor;

    // One call that may touch what the static destructors take (Qt's SQL module among them):
    // the process's exit waits for the calls admitted, and once it has begun none is admitted.
    // Nests; any thread.
    class ExitGuard
    {
    public:
        ExitGuard();
        ~ExitGuard();
        // False once the process exits: the call must touch nothing.
        explicit operator bool() const { return m_admitted; }

    private:
        ExitGuard(const ExitGuard&) = delete;
        ExitGuard& operator=(const ExitGuard&) = delete;
        bool m_admitted;
    };

private:
    ThreadEndWatch(const ThreadEndWatch&) = delete;
    ThreadEndWatch& operator=(const ThreadEndWatch&) = delete;
    const std::shared_ptr<Anchor> m_anchor;
};
