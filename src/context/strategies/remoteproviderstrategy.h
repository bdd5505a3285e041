#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>

class HttpBackendClient;
class HttpData;
class NetworkPermissionsTracker;
class OffboardServices;
class RemoteProviderStrategyPrivate;

// Base of the strategies that send recorded speech to an online provider over HTTP.
//
// It follows the network permissions (capabilities, third party activation), creates the one
// HTTP connection of the strategy on first need (owned by the offboard services, never deleted
// here), reads replies in slices so that an abort is noticed within one slice, and looks up the
// recording a hint names.
//
// Threading: construction, the slots and abort() run in the manager's thread; the rest runs in
// the manager's worker. Every use of the connection holds OffboardServices::httpClientMutex().
//
// Cancellation: abort() sets a flag that the subclass clears when it starts an intent; a
// cancelled manager run (isAborted()) counts as well, so an abort that arrives just before the
// intent starts is not lost.
class KOVCONTEXT_EXPORT RemoteProviderStrategy : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:

    RemoteProviderStrategy();
    ~RemoteProviderStrategy() override;

    void abort() override;

    // Length of one reading slice in ms (500 by default); tests shorten it.
    int sliceLength() const;
    void setSliceLength(int msecs);

    // The head unit's software version, learnt from the first connection.
    QString huVersion() const;
    quint16 capabilities() const;

protected:
    // Computes and stores the request URL of `application`; called for every new connection.
    virtual void createRequestUrl(int application) = 0;

    bool isCapable(quint16 capability);
    bool isBackendReady(int application, quint16 capability);
    void createConnection(int application);
    // One reply from the connection within `msecs`; with `headerSuffices` a reply counts as
    // complete once its header is there. Any status is returned; the caller judges it.
    std::pair<bool, HttpData> waitForReply(int msecs, bool headerSuffices);
    // The file named by slot `slotId` of the intent's first hint (the caller ensures there is
    // one); null when the slot is empty or the file is missing.
    QString getRecordedFile(RecognizerIntent& intent, int slotId, bool remove);

    HttpBackendClient* connection() const;
    OffboardServices* offboardServices() const;
    void setOffboardServices(OffboardServices* services);
    // The work of the subclasses' offboard-services slots. take: stores the registered offboard
    // services (or none) and returns them as the object whose destroyed() the subclass connects
    // to its unsubscribe slot; drop: disconnects every connection from them to this object and
    // forgets them.
    QObject* takeOffboardServices();
    void dropOffboardServices();
    // The subclasses call this when they finish an intent; under the HTTP client lock when the
    // offboard services are known.
    void disconnectFromBackend();
    // Once per process, so that the connection's signals can be delivered across threads.
    static void registerSocketTypes();
    NetworkPermissionsTracker* permissionsTracker() const;

    bool isAbortRequested() const;
    void clearAborted();

public Q_SLOTS:
    void subscribeToNetworkPermissionsTracker();
    void unsubscribeFromNetworkPermissionsTracker();
    void updateCapabilities(ushort newCapabilities);

private:
    friend class RemoteProviderStrategyPrivate;
    std::unique_ptr<RemoteProviderStrategyPrivate> const d;
};
