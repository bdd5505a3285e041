#pragma once

#include "ipc/kovipc_export.h"

#include <QThread>

#include <memory>

class CVyqClient;
class CVyqServer;
class VyqServiceManagerPrivate;

// One Vyq middleware connection shared by the components of the process, run in the thread
// "VyqService.Thread". Servers and clients added to it are served in that thread.
class KOVIPC_EXPORT VyqServiceManager : public QThread
{
    Q_OBJECT

public:
    // The process-wide object, created on first use; the singleton registry deletes it at exit.
    static VyqServiceManager* instance();

    VyqServiceManager();
    ~VyqServiceManager() override;

    // Starts the thread and returns once it runs; nothing when it runs already.
    void start();
    // Stops the connection and waits for the thread. A connection that does not stop ends the
    // process after about a minute.
    void stop();

    // Called directly in the caller's thread; the connection allows them while it runs.
    void add(CVyqServer& server);
    void remove(CVyqServer& server);
    void add(CVyqClient& client);
    void remove(CVyqClient& client);

protected:
    void run() override;

private:
    Q_DISABLE_COPY(VyqServiceManager)
    friend class VyqServiceManagerPrivate;
    std::unique_ptr<VyqServiceManagerPrivate> const d;
};
