#pragma once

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

// This process's client of the MOST service: the registry of local devices (function blocks
// implemented here) and controllers (remote function blocks called from here), the routing of
// incoming messages to them, and the addressing of outgoing messages.
//
// Lives in the thread that created it; the service's answers arrive as queued calls of its slots
// from the connection thread. Registered objects become its children until they leave the
// registry.
class KOVIPC_EXPORT VyqMostClient : public QObject
{
    Q_OBJECT
public:
    VyqMostClient();
    ~VyqMostClient() override;

    void setService(MostServiceWorker* worker);
    // The bus address the service gave this process; 0 while not registered.
    quint16 mostDeviceId() const;

    bool add(AbstractMostDevice* device);
    bool add(AbstractMostController* controller);
    bool remove(AbstractMostDevice* device);
    bool remove(AbstractMostController* controller);
    void removeAllControllers();
    void removeAllDevices();

    void sendMessage(quint16 targetDeviceId, const MostMessage& message);
    void sendMessage(AbstractMostController* controller, const MostMessage& message);
    void broadcastMessage(const QSet<quint16>& targetDeviceIds, const MostMessage& message);
    MostMessage createMessage(AbstractMostDevice* device, quint16 clientDeviceId, quint16 functionId,
                              quint8 operationType);
    MostMessage createMessage(AbstractMostController* controller, quint16 functionId, quint8 operationType);
    void setNotificationEnabled(AbstractMostController* controller, quint16 functionId, bool enabled);

public slots:
    void responseMOSTClient(uint clientId, ushort deviceId);
    void informationConnect(QList<MostDeviceInfo> validDevices);
    void informationDisconnect(FBlockKeyList invalidDevices);
    void informationActivate(FBlockKeyList devices);
    void informationDeactivate(FBlockKeyList devices);
    void informationProcessMessage(MostMessage msg);
    void componentConnected();
    void componentDisconnected();
    void processInternalEvent(int eventId, void* data);
    void requestRegisterDevCtrlsFailed(int error);
    void requestUnregisterDevCtrlsFailed(int error);
    void requestRegisterDevicesFailed(int error);
    void requestUnregisterDevicesFailed(int error);
    void requestProcessMessageFailed(int error);

private:
    friend class VyqMostClientPrivate;
    std::unique_ptr<VyqMostClientPrivate> const d;
};
