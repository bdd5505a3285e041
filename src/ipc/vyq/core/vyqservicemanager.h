#pragma once

/// \file
/// \brief The shared Vyq middleware connection and its thread.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"

#include <QThread>

#include <memory>

class CVyqClient;
class CVyqServer;
class VyqServiceManagerPrivate;

/// One Vyq middleware connection shared by the components of the process, run in the thread
/// "VyqService.Thread". Servers and clients added to it are served in that thread.
/// The process-wide object (instance()) is owned by the singleton registry; the QThread object
/// itself belongs to the thread that created it.
/// \ingroup kov_ipc
class KOVIPC_EXPORT VyqServiceManager : public QThread
{
    Q_OBJECT

public:
    /// The process-wide object, created on first use; the singleton registry deletes it at exit.
    static VyqServiceManager* instance();

    /// A connection whose thread is named "VyqService.Thread"; not started.
    VyqServiceManager();
    /// Stops the connection (as stop()).
    ~VyqServiceManager() override;

    /// Starts the thread and returns once it runs; nothing when it runs already.
    void start();
    /// Stops the connection and waits for the thread. A connection that does not stop ends the
    /// process after about a minute.
    void stop();

    /// Called directly in the caller's thread; the connection allows them while it runs.
    void add(CVyqServer& server);
    /// Withdraws a server added before; the caller keeps owning it.
    void remove(CVyqServer& server);
    /// Adds a client to the connection; the caller keeps owning it and removes it before deleting it.
    void add(CVyqClient& client);
    /// Withdraws a client added before.
    void remove(CVyqClient& client);

protected:
    /// The thread: runs the connection until stop().
    void run() override;

private:
    Q_DISABLE_COPY(VyqServiceManager)
    friend class VyqServiceManagerPrivate;
    std::unique_ptr<VyqServiceManagerPrivate> const d;
};
