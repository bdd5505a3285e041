#pragma once

/// \file
/// \brief The process's entry to the MOST bus.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"
#include "ipc/most/mostmessage.h"

#include <QObject>
#include <QSet>

#include <memory>

class AbstractMostController;
class AbstractMostDevice;
class MostServiceManagerPrivate;
template <class T>
class Singleton;

/// The process's one entry to the MOST bus: opens and closes the connection to the platform's
/// MOST service, registers the local function blocks (devices) and the remote ones this process
/// calls (controllers), builds addressed messages and sends them. The transport is the back end's.
/// Every operation but instance() belongs to the thread that owns the facade.
/// One process-wide instance (instance()), owned by the singleton registry.
///
/// Needs from the platform: the Vyq service middleware libraries and the MOST service
/// "VYQSMOSTServer" they reach (on a PC our stand-in with its simulated service, VyqSim::Simulator).
/// \ingroup kov_ipc
class KOVIPC_EXPORT MostServiceManager : public QObject
{
    Q_OBJECT

public:
    /// The process-wide facade, created on first use in the calling thread (where it then lives); the
    /// singleton registry deletes it at exit. Any thread may call this.
    static MostServiceManager* instance();
    /// Stops the connection (waiting for it) and deletes the client with the blocks still registered.
    ~MostServiceManager() override;

    /// Starts the connection to the MOST service in its own thread and emits connected(); nothing when
    /// it runs already. Registration with the service follows asynchronously.
    void start();
    /// Unregisters every block, stops the connection and waits for its thread, then emits
    /// disconnected(); nothing when it does not run. A connection that does not stop within a minute
    /// ends the process (logged, fatal).
    void stop();
    /// True while the connection's thread runs.
    bool isRunning() const;

    /// Registers a controller (registered with the service now or once connected) and emits
    /// controllerAdded(); the controller becomes a child of the MOST client until it is removed.
    /// Nothing for null or a second controller of the same block key.
    void add(AbstractMostController* controller);
    /// Unregisters a controller and emits controllerRemoved(); while connected, the controller first
    /// gets aboutToDisconnect() and leaves the registry once the service confirms. Nothing for a
    /// controller not registered.
    void remove(AbstractMostController* controller);
    /// Registers a device, as add(AbstractMostController*) does, and emits deviceAdded().
    void add(AbstractMostDevice* device);
    /// Unregisters a device, as remove(AbstractMostController*) does (aboutToDeactivate() first),
    /// and emits deviceRemoved().
    void remove(AbstractMostDevice* device);

    /// The bus address the MOST service gave this process; 0 while not registered.
    quint16 mostDeviceId() const;
    /// Sends every message over the control channel, also those that belong on the high channel
    /// (each such message is logged, critical). A process-wide debug option.
    void setDisableMostHighChannel(bool disable);

    /// functionId 0 means all functions of the controller's remote block.
    void setNotificationEnabled(AbstractMostController* controller, quint16 functionId,
                                bool enabled);
    /// Sends to the controller's remote block; a block of this process gets it directly.
    void send(AbstractMostController* controller, const MostMessage& message);
    /// Sends to bus address `targetDeviceId`, with this process as the source.
    void send(quint16 targetDeviceId, const MostMessage& message);
    /// One copy to each address; an empty set sends nothing.
    void broadcast(const QSet<quint16>& targetDeviceIds, const MostMessage& message);

    /// A message to the controller's remote block (address 0 while not connected).
    MostMessage createMessage(AbstractMostController* controller, quint16 functionId,
                              quint8 operationType);
    /// A message of the device's block to bus address `clientDeviceId`.
    MostMessage createMessage(AbstractMostDevice* device, quint16 clientDeviceId,
                              quint16 functionId, quint8 operationType);

Q_SIGNALS:
    /// The connection to the MOST service was started. Emitted in the facade's thread.
    void connected();
    /// The connection to the MOST service ended.
    void disconnected();
    /// A controller was registered.
    void controllerAdded(AbstractMostController* controller);
    /// A controller's removal was started.
    void controllerRemoved(AbstractMostController* controller);
    /// A device was registered.
    void deviceAdded(AbstractMostDevice* device);
    /// A device's removal was started.
    void deviceRemoved(AbstractMostDevice* device);

private:
    MostServiceManager();
    Q_DISABLE_COPY(MostServiceManager)
    friend class Singleton<MostServiceManager>;
    friend class MostServiceManagerPrivate;
    std::unique_ptr<MostServiceManagerPrivate> const d;
};
