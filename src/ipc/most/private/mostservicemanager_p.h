#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/mostmessage.h"
#include "ipc/most/mostservicemanager.h"

#include <QSet>

class AbstractMostController;
class AbstractMostDevice;

// Transport behind MostServiceManager. The facade creates exactly one
// (Kov::Backends::createMostServiceManager()), sets `q`, calls initialize() and forwards every
// operation to it unchanged (broadcast to an empty set excepted). A back end emits the facade's
// signals itself (connected(), controllerAdded(), ...) through `q`, synchronously in the calling
// thread.
class KOVIPC_AUTOTEST_EXPORT MostServiceManagerPrivate
{
public:
    using Factory = MostServiceManagerPrivate* (*)();

    MostServiceManagerPrivate();
    virtual ~MostServiceManagerPrivate();

    static MostServiceManagerPrivate* get(const MostServiceManager* manager)
    {
        return manager->d.get();
    }

    // Replaces the back end of facades created from now on (tests); nullptr restores the
    // system's one. Returns the previous factory. Defined where the back ends are chosen
    // (backends.cpp).
    static Factory setFactory(Factory factory);

    virtual void initialize();
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual void add(AbstractMostController* controller) = 0;
    virtual void remove(AbstractMostController* controller) = 0;
    virtual void add(AbstractMostDevice* device) = 0;
    virtual void remove(AbstractMostDevice* device) = 0;
    virtual quint16 mostDeviceId() const = 0;
    virtual void setNotificationEnabled(AbstractMostController* controller, quint16 functionId,
                                        bool enabled) = 0;
    virtual void send(AbstractMostController* controller, const MostMessage& message) = 0;
    virtual void send(quint16 targetDeviceId, const MostMessage& message) = 0;
    virtual void broadcast(const QSet<quint16>& targetDeviceIds, const MostMessage& message) = 0;
    virtual MostMessage createMessage(AbstractMostController* controller, quint16 functionId,
                                      quint8 operationType) = 0;
    virtual MostMessage createMessage(AbstractMostDevice* device, quint16 clientDeviceId,
                                      quint16 functionId, quint8 operationType) = 0;
    virtual void setDisableMostHighChannel(bool disable) = 0;

    MostServiceManager* q = nullptr;

private:
    Q_DISABLE_COPY(MostServiceManagerPrivate)
};
