#pragma once

#include <functional>

// Runs `job` on a thread of the global thread pool, where the context manager runs its
// strategies (pool threads may have smaller stacks than the main thread), and waits for it while
// the calling thread handles its events. QFuture::result() is no substitute: it may run a task
// that has not started yet on the waiting thread. True when the job ran on a pool thread.
bool runOnPoolThread(const std::function<void()>& job);
