#pragma once

/// \file
/// \brief Handlers that end background work before the application object goes.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <functional>

/// Ends background work before the application object goes. QCoreApplication's destructor waits
/// for the global thread pool, and whatever still runs after it meets the static destructors
/// (Qt's own process-wide objects among them): work that waits on something only its owner would
/// end, or that outlives main, must stop first. A part that keeps such work in flight registers
/// a handler here; the handlers run once, the most recently registered first (an owner is
/// made after its parts, so it ends its own work before theirs), in the application object's
/// thread when that object is destroyed (whether or not its event loop ever ran). Without an
/// application object they never run. A handler may wait for other threads that add or remove
/// handlers meanwhile.
/// Static interface over one process-wide list that the core library owns and never destroys;
/// every function may be called from any thread.
/// \ingroup kov_core
class KOVCORE_EXPORT ApplicationExit
{
public:
    /// Registers `handler` for `owner` (replacing an earlier one of the same owner). A handler that
    /// may wait for another thread gives `interrupt`: remove() calls it, on the removing thread,
    /// when it finds the handler running on another one, and the handler must then return without
    /// waiting any longer (the removing thread may be what it waits for). A handler without one
    /// must never wait for a thread that may remove it.
    static void add(const void* owner, std::function<void()> handler, std::function<void()> interrupt = {});
    /// Removes the handler of `owner`; once this returns, it is not running (unless the caller is
    /// that handler) and never will. A handler running on another thread is interrupted first.
    static void remove(const void* owner);

private:
    /// Not instantiable: a static interface.
    ApplicationExit() = delete;
};
