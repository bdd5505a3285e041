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

/// Base of the strategies that send recorded speech to an online provider over HTTP.
///
/// It follows the network permissions (capabilities, third party activation), creates the one HTTP
/// connection of the strategy on first need (owned by the offboard services, never deleted here),
/// reads replies in slices so that an abort is noticed within one slice, and looks up the recording
/// a hint names.
///
/// Threading: construction, the slots and abort() run in the manager's thread; the rest runs in the
/// manager's worker. Every use of the connection holds OffboardServices::httpClientMutex().
///
/// Cancellation: abort() sets a flag that the subclass clears when it starts an intent; a cancelled
/// manager run (isAborted()) counts as well, so an abort that arrives just before the intent starts
/// is not lost.
///
/// The subclasses are created and owned by the ContextManager and live in the manager's thread. The
/// network permissions tracker and the offboard services are not owned.
/// \ingroup kov_context
class KOVCONTEXT_EXPORT RemoteProviderStrategy : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:

    /// Creates the strategy and asks the service registry for the network permissions tracker.
    RemoteProviderStrategy();
    /// Disconnects from the network permissions tracker.
    ~RemoteProviderStrategy() override;

    /// Sets the abort flag that a reply wait checks at least once per slice; returns at once. From
    /// the manager's thread.
    void abort() override;

    /// Length of one reading slice in ms (500 by default); tests shorten it.
    int sliceLength() const;
    /// Sets the slice length in ms; values below 1 count as 1. Any thread.
    void setSliceLength(int msecs);

    /// The head unit's software version, learnt from the first connection; empty before.
    QString huVersion() const;
    /// The network capabilities (bit mask) last reported by the permissions tracker; 0 until one
    /// was reported, kept when the tracker goes.
    quint16 capabilities() const;

protected:
    /// For the library's own remote strategies: the strategy keeps `dd`, its one private object,
    /// which derives from RemoteProviderStrategy's and which the base owns from now on.
    explicit RemoteProviderStrategy(RemoteProviderStrategyPrivate& dd);

    /// Computes and stores the request URL of `application`; called for every new connection.
    virtual void createRequestUrl(int application) = 0;

    /// Whether the capabilities hold the bits of `capability` and bit 0, which is always required;
    /// false is logged as a warning. Any thread.
    bool isCapable(quint16 capability);
    /// Whether `application` (an OffboardServices application) may be used now, with a usable
    /// connection.
    ///
    /// Speech-to-text needs isCapable(capability); the third-party keyword and dialog applications
    /// need the tracker to report the third party active (logged at debug level otherwise). Then
    /// the offboard services must be there and the connection is made on first need and reconnected
    /// when needed; a missing one is logged as a warning. In the worker; takes the HTTP client
    /// lock.
    bool isBackendReady(int application, quint16 capability);
    /// Asks the offboard services for the connection of `application`, follows its error and state
    /// signals, calls createRequestUrl() and starts connecting; learns huVersion() from the first
    /// one.
    ///
    /// Without the offboard services it logs a warning; when they give no connection the previous
    /// one stays. Takes the HTTP client lock.
    void createConnection(int application);
    /// One reply from the connection within `msecs`; with `headerSuffices` a reply counts as
    /// complete once its header is there. Any status is returned; the caller judges it.
    ///
    /// The pair's flag is false, with an empty reply, on time-out, an unreadable reply, a
    /// connection closed before the reply was complete or a requested abort (each logged as a
    /// warning), and without the offboard services or a connection. Reads in slices of
    /// sliceLength() ms, each under the HTTP client lock. In the worker.
    std::pair<bool, HttpData> waitForReply(int msecs, bool headerSuffices);
    /// The file named by slot `slotId` of the intent's first hint (the caller ensures there is
    /// one); null when the slot is empty or the file is missing (logged as a warning).
    ///
    /// With `remove` the slot is taken out of the hint; without, a missing slot is added empty.
    QString getRecordedFile(RecognizerIntent& intent, int slotId, bool remove);

    /// The strategy's HTTP connection, or null before the first one was made; owned by the offboard
    /// services.
    HttpBackendClient* connection() const;
    /// The offboard services the strategy uses, or null; not owned. Any thread.
    OffboardServices* offboardServices() const;
    /// Sets the offboard services to use, or null; not owned. Any thread.
    void setOffboardServices(OffboardServices* services);
    /// Stores the registered offboard services (or none) and returns them as the object whose
    /// destroyed() the subclass connects to its unsubscribe slot; null when there are none.
    ///
    /// With dropOffboardServices(), the work of the subclasses' offboard-services slots.
    QObject* takeOffboardServices();
    /// Disconnects every connection from the offboard services to this object and forgets them.
    void dropOffboardServices();
    /// Closes the connection, if any.
    ///
    /// The subclasses call this when they finish an intent; under the HTTP client lock when the
    /// offboard services are known.
    void disconnectFromBackend();
    /// Registers the socket state and error types as meta types.
    ///
    /// Once per process, so that the connection's signals can be delivered across threads. Any
    /// thread.
    static void registerSocketTypes();
    /// The network permissions tracker followed, or null; not owned. Any thread.
    NetworkPermissionsTracker* permissionsTracker() const;

    /// True once abort() was called since the last clearAborted(), or once the manager's run is
    /// cancelled. Any thread.
    bool isAbortRequested() const;
    /// Clears the flag abort() sets; the subclasses call it when they start an intent.
    void clearAborted();

private:
    /// Takes the network permissions tracker registered now (or none), copies its capabilities and
    /// follows their changes and its destruction. Called by the service registry, queued in the
    /// strategy's thread, for the tracker present at construction and for each one registered
    /// later.
    void subscribeToNetworkPermissionsTracker();
    /// Forgets the tracker and disconnects from it; the capabilities keep their last value.
    void unsubscribeFromNetworkPermissionsTracker();
    /// Stores the capabilities the tracker reports (bit mask).
    void updateCapabilities(ushort newCapabilities);

private:
    friend class RemoteProviderStrategyPrivate;
    // The one private object, which the base owns, as this class's own type.
    RemoteProviderStrategyPrivate* const d;
};
