#pragma once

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

// The process's one entry to the MOST bus: opens and closes the connection to the platform's
// MOST service, registers the local function blocks (devices) and the remote ones this process
// calls (controllers), builds addressed messages and sends them. The transport is the back end's.
// Every operation but instance() belongs to the thread that owns the facade.
class KOVIPC_EXPORT MostServiceManager : public QObject
{
    Q_OBJECT

public:
    static MostServiceManager* instance();
    ~MostServiceManager() override;

    void start();
    void stop();
    bool isRunning() const;

    void add(AbstractMostController* controller);
    void remove(AbstractMostController* controller);
    void add(AbstractMostDevice* device);
    void remove(AbstractMostDevice* device);

    // The bus address the MOST service gave this process; 0 while not registered.
    quint16 mostDeviceId() const;
    void setDisableMostHighChannel(bool disable);

    // functionId 0 means all functions of the controller's remote block.
    void setNotificationEnabled(AbstractMostController* controller, quint16 functionId,
                                bool enabled);
    void send(AbstractMostController* controller, const MostMessage& message);
    void send(quint16 targetDeviceId, const MostMessage& message);
    // One copy to each address; an empty set sends nothing.
    void broadcast(const QSet<quint16>& targetDeviceIds, const MostMessage& message);

    MostMessage createMessage(AbstractMostController* controller, quint16 functionId,
                              quint8 operationType);
    MostMessage createMessage(AbstractMostDevice* device, quint16 clientDeviceId,
                              quint16 functionId, quint8 operationType);

Q_SIGNALS:
    void connected();
    void disconnected();
    void controllerAdded(AbstractMostController* controller);
    void controllerRemoved(AbstractMostController* controller);
    void deviceAdded(AbstractMostDevice* device);
    void deviceRemoved(AbstractMostDevice* device);

private:
    MostServiceManager();
    Q_DISABLE_COPY(MostServiceManager)
    friend class Singleton<MostServiceManager>;
    friend class MostServiceManagerPrivate;
    std::unique_ptr<MostServiceManagerPrivate> const d;
};
