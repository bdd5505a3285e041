#pragma once

/// \file
/// \brief This process's client of the MOST service.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"
#include "ipc/most/mostmessage.h"
#include "ipc/vyq/most/mostdeviceinfo.h"

#include <QObject>
#include <QSet>

#include <memory>

class AbstractMostController;
class AbstractMostDevice;
class MostServiceWorker;
class VyqMostClientPrivate;

/// This process's client of the MOST service: the registry of local devices (function blocks
/// implemented here) and controllers (remote function blocks called from here), the routing of
/// incoming messages to them, and the addressing of outgoing messages.
///
/// Lives in the thread that created it; the service's answers arrive as queued calls of its slots
/// from the connection thread. Registered objects become its children until they leave the
/// registry.
/// Owned by MostServiceWorker, which creates it.
/// \ingroup kov_ipc
class KOVIPC_EXPORT VyqMostClient : public QObject
{
    Q_OBJECT
public:
    /// An empty registry without service.
    VyqMostClient();
    /// Deletes the blocks still registered (its children).
    ~VyqMostClient() override;

    /// The worker that carries the requests; not owned.
    void setService(MostServiceWorker* worker);
    /// The bus address the service gave this process; 0 while not registered.
    quint16 mostDeviceId() const;

    /// Registers a device (with the service when registered there) and makes it a child. False for
    /// null or a block key already registered.
    bool add(AbstractMostDevice* device);
    /// Registers a controller, as add(AbstractMostDevice*) does.
    bool add(AbstractMostController* controller);
    /// Starts removing a device: while registered with the service, sends aboutToDeactivate(),
    /// unregisters it and lets it go once the service confirms; otherwise lets it go at once
    /// (no longer a child). False for a device not registered.
    bool remove(AbstractMostDevice* device);
    /// Starts removing a controller, as remove(AbstractMostDevice*) does (aboutToDisconnect()).
    bool remove(AbstractMostController* controller);
    /// Warns the connected controllers (aboutToDisconnect()) and unregisters every controller with
    /// the service; nothing when not registered.
    void removeAllControllers();
    /// Warns the active devices (aboutToDeactivate()) and unregisters every device with the service;
    /// nothing when not registered.
    void removeAllDevices();

    /// Sends the message to `targetDeviceId`, with this process as the source.
    void sendMessage(quint16 targetDeviceId, const MostMessage& message);
    /// Sends to the controller's remote block; a block of this process gets it directly.
    void sendMessage(AbstractMostController* controller, const MostMessage& message);
    /// One copy to each address, in one request.
    void broadcastMessage(const QSet<quint16>& targetDeviceIds, const MostMessage& message);
    /// A message of the device's block to `clientDeviceId`, from this process's address.
    MostMessage createMessage(AbstractMostDevice* device, quint16 clientDeviceId, quint16 functionId,
                              quint8 operationType);
    /// A message to the controller's remote block (address 0 while not connected).
    MostMessage createMessage(AbstractMostController* controller, quint16 functionId, quint8 operationType);
    /// Sends notification control to the controller's remote block (functionId 0: all properties);
    /// nothing while it is not connected.
    void setNotificationEnabled(AbstractMostController* controller, quint16 functionId, bool enabled);

public slots:
    /// The service registered this process as `clientId` at bus address `deviceId`; registers every
    /// block added so far.
    void responseMOSTClient(uint clientId, ushort deviceId);
    /// Remote blocks became reachable: their controllers get connected().
    void informationConnect(QList<MostDeviceInfo> validDevices);
    /// Remote blocks are gone: their controllers get disconnected(), and those being removed leave.
    void informationDisconnect(FBlockKeyList invalidDevices);
    /// Local blocks became reachable: their devices get activated().
    void informationActivate(FBlockKeyList devices);
    /// Local blocks are no longer reachable: their devices get deactivated(), and those being
    /// removed leave.
    void informationDeactivate(FBlockKeyList devices);
    /// Routes an incoming message to the controller of its block, or to the device of its block when
    /// addressed to this process; others are dropped.
    void informationProcessMessage(MostMessage msg);
    /// The connection to the service is up: asks to register this process.
    void componentConnected();
    /// The connection is down: unregisters what was registered, and every controller and device is
    /// told it is no longer connected or active.
    void componentDisconnected();
    /// Ignored: no internal events are used.
    void processInternalEvent(int eventId, void* data);
    /// Logs (warning) a refused registration of controllers.
    void requestRegisterDevCtrlsFailed(int error);
    /// Logs (warning) a refused unregistration of controllers.
    void requestUnregisterDevCtrlsFailed(int error);
    /// Logs (warning) a refused registration of devices.
    void requestRegisterDevicesFailed(int error);
    /// Logs (warning) a refused unregistration of devices.
    void requestUnregisterDevicesFailed(int error);
    /// Logs (warning) a message the service refused to send.
    void requestProcessMessageFailed(int error);

private:
    friend class VyqMostClientPrivate;
    std::unique_ptr<VyqMostClientPrivate> const d;
};
