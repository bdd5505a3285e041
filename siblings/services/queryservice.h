#pragma once

/// \file
/// The common base of the sibling services stand-in's query services.
/// \ingroup kov_standins

#include "services/kovservices_export.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtGlobal>

#include <functional>
#include <memory>

class QMutex;
class QueryServicePrivate;

/// Common base of the query services in our stand-in for libKovServices (the address book,
/// hotline, mobile office, ...). Include as "services/queryservice.h".
///
/// A query service answers from data that a test sets, keeps a journal of the calls it gets and
/// emits its notification signals the way the test asks. A service built on it:
/// \code
/// class PimService : public QueryService {
///     Q_OBJECT
/// public:
///     ~PimService() override { stopDeliveries(); }            // first, see Lifetime
///     PimContact contactById(quint16 id) const {
///         record("contactById", {id});                         // journal, calling thread
///         QMutexLocker locker(&dataMutex());
///         return m_contacts.value(id, PimContact());
///     }
///     void setContacts(const QList<PimContact>& c) {          // test side
///         { QMutexLocker locker(&dataMutex()); ... }
///         deliver([this] { emit contactsChanged(); });        // by delivery()
///     }
/// Q_SIGNALS:
///     void contactsChanged();
/// private:
///     QHash<quint16, PimContact> m_contacts;                   // guarded by dataMutex()
/// };
/// \endcode
/// and is made findable with registerService() (under its class name).
///
/// Threading: queries come from any thread (the context manager's worker); the journal and the
/// subclass's data are guarded by locks, never held while a signal is emitted or user code runs.
/// Signals handed to deliver() are emitted
/// - Synchronously (the default): at once, in the thread that called deliver(), before it returns;
/// - Later: in the service's own delivery thread (deliveryThread()), after deliveryDelay() ms, in
///    the order they were handed over; waitForDeliveries() waits until all have been emitted;
/// - Never: dropped (a service that does not answer).
/// waitForCall() lets a test wait, without polling, until a query has arrived.
///
/// Journal: the latest JournalLimit calls, oldest dropped first, so that a service answering a
/// long harvest or a demo host's whole run keeps bounded memory. Tests read far fewer calls.
///
/// Lifetime: a subclass calls stopDeliveries() first in its destructor, so that no delivery
/// thread emits its signals while it is being destroyed; deliveries not yet emitted then are
/// dropped. The service leaves ServiceFactory when it emits destroyed(). A user in another
/// thread that still holds the pointer must not use it afterwards: the host does not destroy a
/// service while the context manager is processing.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT QueryService : public QObject
{
    Q_OBJECT

public:
    /// When the signals handed to deliver() are emitted (see the class comment).
    enum Delivery { Synchronous, Later, Never };
    Q_ENUM(Delivery)

    /// One journalled query.
    struct Call
    {
        QByteArray name; ///< The query's name, e.g. "contactById".
        QVariantList arguments; ///< Its arguments, in order.
        Qt::HANDLE thread = nullptr; ///< QThread::currentThreadId() of the caller
    };

    /// How many calls the journal keeps (the latest).
    static constexpr int JournalLimit = 10000;

    /// Synchronous delivery, an empty journal.
    explicit QueryService(QObject* parent = nullptr);
    ~QueryService() override;

    /// Registers this object with ServiceFactory under its class name.
    bool registerService();

    /// The journal, oldest first.
    QList<Call> calls() const;
    /// The journalled calls of that name, oldest first.
    QList<Call> calls(const QByteArray& name) const;
    /// How many calls of that name the journal holds.
    int callCount(const QByteArray& name) const;
    /// Empties the journal.
    void clearCalls();
    /// Waits until the journal holds at least `count` calls of that name; false on time-out.
    bool waitForCall(const QByteArray& name, int count = 1, int timeoutMs = 30000) const;

    /// When the following deliveries are emitted.
    void setDelivery(Delivery delivery);
    /// The current delivery.
    Delivery delivery() const;
    /// How long a Later delivery waits before it is emitted.
    void setDeliveryDelay(int milliseconds);
    /// The delay of Later deliveries, in milliseconds.
    int deliveryDelay() const;
    /// The thread that emits Later deliveries (QThread::currentThreadId() form).
    Qt::HANDLE deliveryThread() const;
    /// Waits until every Later delivery handed over so far has been emitted; false on time-out.
    bool waitForDeliveries(int timeoutMs = 30000) const;

protected:
    /// Journals a query under `name` with its arguments, in the calling thread.
    void record(const QByteArray& name, const QVariantList& arguments = QVariantList()) const;
    /// Emits a signal the way delivery() says: `emitSignal` emits it.
    void deliver(std::function<void()> emitSignal);
    /// Guards the subclass's data; not recursive.
    QMutex& dataMutex() const;
    /// Ends the delivery thread and drops deliveries not yet emitted; first in a subclass's destructor.
    void stopDeliveries();

private:
    Q_DISABLE_COPY(QueryService)
    friend class QueryServicePrivate;
    std::unique_ptr<QueryServicePrivate> const d;
};

Q_DECLARE_METATYPE(QueryService::Call)
