/*
 * Declares the back end that carries the facade's operations to the Vyq worker and its client.
 */
#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/private/mostservicemanager_p.h"

// Forward declarations suffice for pointers and keep the middleware headers out of this one.
class MostServiceWorker;
class VyqMostClient;

// The MOST service over the Vyq middleware: forwards to the worker (connection thread) and its
// client object (registry and addressing), and turns their results into the facade's signals.
class KOVIPC_AUTOTEST_EXPORT MostServiceManagerVyqPrivate : public MostServiceManagerPrivate
{
public:
    MostServiceManagerVyqPrivate();
    ~MostServiceManagerVyqPrivate() override;

    void start() override;
    void stop() override;
    bool isRunning() const override;
    // add() and remove() are chosen by the pointer type, so a bare nullptr is ambiguous.
    void add(AbstractMostController* controller) override;
    void remove(AbstractMostController* controller) override;
    void add(AbstractMostDevice* device) override;
    void remove(AbstractMostDevice* device) override;
    quint16 mostDeviceId() const override;
    void setNotificationEnabled(AbstractMostController* controller, quint16 functionId, bool enabled) override;
    void send(AbstractMostController* controller, const MostMessage& message) override;
    // A literal 0 as the first argument fits both send() overloads and does not compile;
    // quint16(0) selects this one.
    void send(quint16 targetDeviceId, const MostMessage& message) override;
    void broadcast(const QSet<quint16>& targetDeviceIds, const MostMessage& message) override;
    MostMessage createMessage(AbstractMostController* controller, quint16 functionId, quint8 operationType) override;
    MostMessage createMessage(AbstractMostDevice* device, quint16 clientDeviceId, quint16 functionId,
                              quint8 operationType) override;
    void setDisableMostHighChannel(bool disable) override;

    // The pointer stays the same for the life of this object, across stop() and a new start().
    MostServiceWorker* const worker;

private:
    // The worker owns the client and deletes it in its destructor, so the result must not be kept
    // beyond the worker.
    VyqMostClient* client() const;
};
