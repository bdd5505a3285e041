/*
 * Stands in for the platform's MOST connection in tests. The facade creates it through a factory;
 * from then on, calls such as start, add, send and broadcast are appended as Call entries to one
 * list, from which a test reads or takes them. A mutex guards that list, since messages may be
 * sent from several threads. Starting, stopping, adding and removing also emit the facade's
 * signals, so code that waits for them goes on at once, without a bus.
 */
#include "recordingmostbackend.h"

#include "ipc/most/abstractmostcontroller.h"
#include "ipc/most/abstractmostdevice.h"

#include <algorithm>

namespace {

// Has the plain function form that setFactory() takes; the new object is handed to the caller.
MostServiceManagerPrivate* createRecordingBackend()
{
    return new RecordingMostBackend;
}

// A message to or from a function block, as the MOST client at ownDeviceId addresses it.
template <class FunctionBlock>
MostMessage messageOf(const FunctionBlock* block, quint16 targetDeviceId, quint16 functionId,
                      quint8 operationType)
{
    // The payload stays empty for the caller to fill in. The template serves controllers and
    // devices alike, as both offer functionBlockId() and instanceId().
    MostMessage message;
    message.header.functionBlockId = block->functionBlockId();
    message.header.instanceId = block->instanceId();
    message.header.functionId = functionId;
    message.header.operationType = operationType;
    message.header.sourceDeviceId = RecordingMostBackend::OwnDeviceId;
    message.header.targetDeviceId = targetDeviceId;
    return message;
}

} // namespace

// The factory has to be set before instance() creates the facade. The static_cast isn't checked at
// run time and is right only if the back end came from this factory.
RecordingMostBackend* RecordingMostBackend::install()
{
    MostServiceManagerPrivate::setFactory(&createRecordingBackend);
    return static_cast<RecordingMostBackend*>(
        MostServiceManagerPrivate::get(MostServiceManager::instance()));
}

QList<RecordingMostBackend::Call> RecordingMostBackend::calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_calls;
}

// Swapping under one lock takes the list and empties it in a single step, so a call recorded
// meanwhile by another thread is either in this result or in the next.
QList<RecordingMostBackend::Call> RecordingMostBackend::takeCalls()
{
    QMutexLocker locker(&m_mutex);
    QList<Call> calls;
    calls.swap(m_calls);
    return calls;
}

// Takes the whole list, so entries that are no messages, such as "start" or
// "setNotificationEnabled", are dropped as well. The prefix "send" covers both the controller and
// the address form.
QList<MostMessage> RecordingMostBackend::takeSent()
{
    QList<MostMessage> sent;
    for (const Call& call : takeCalls()) {
        if (call.operation.startsWith(QLatin1String("send")) || call.operation == QLatin1String("broadcast"))
            sent.append(call.message);
    }
    return sent;
}

// Empties the list alone; the running state and initializeCount are kept.
void RecordingMostBackend::clear()
{
    QMutexLocker locker(&m_mutex);
    m_calls.clear();
}

// Takes the lock itself, and QMutex isn't recursive, so this must not be called with m_mutex held.
void RecordingMostBackend::record(const Call& call)
{
    QMutexLocker locker(&m_mutex);
    m_calls.append(call);
}

void RecordingMostBackend::initialize()
{
    ++initializeCount;
}

// A repeated start is recorded too, but connected() is emitted just on the change. The state is
// set before the signal, so a slot that asks isRunning() gets true. stop() mirrors this.
void RecordingMostBackend::start()
{
    record({QStringLiteral("start")});
    if (!m_running) {
        m_running = true;
        emit q->connected();
    }
}

void RecordingMostBackend::stop()
{
    record({QStringLiteral("stop")});
    if (m_running) {
        m_running = false;
        emit q->disconnected();
    }
}

bool RecordingMostBackend::isRunning() const
{
    return m_running;
}

// recorded() runs before the signal goes out, so the call is already in the list when a slot looks
// at it. The other three add and remove functions work the same way.
void RecordingMostBackend::add(AbstractMostController* controller)
{
    emit q->controllerAdded(recorded(QStringLiteral("add(controller)"), controller));
}

void RecordingMostBackend::remove(AbstractMostController* controller)
{
    emit q->controllerRemoved(recorded(QStringLiteral("remove(controller)"), controller));
}

void RecordingMostBackend::add(AbstractMostDevice* device)
{
    emit q->deviceAdded(recorded(QStringLiteral("add(device)"), device));
}

void RecordingMostBackend::remove(AbstractMostDevice* device)
{
    emit q->deviceRemoved(recorded(QStringLiteral("remove(device)"), device));
}

quint16 RecordingMostBackend::mostDeviceId() const
{
    return OwnDeviceId;
}

void RecordingMostBackend::setNotificationEnabled(AbstractMostController* controller,
                                                  quint16 functionId, bool enabled)
{
    // The function id goes into the address field of the entry.
    record({QStringLiteral("setNotificationEnabled"), controller, functionId, enabled});
}

void RecordingMostBackend::send(AbstractMostController* controller, const MostMessage& message)
{
    // The address noted is the fixed remote device, whatever target the message header names.
    Call call{QStringLiteral("send(controller)"), controller, RemoteDeviceId};
    call.message = message;
    record(call);
}

void RecordingMostBackend::send(quint16 targetDeviceId, const MostMessage& message)
{
    Call call{QStringLiteral("send(address)"), nullptr, targetDeviceId};
    call.message = message;
    record(call);
}

void RecordingMostBackend::broadcast(const QSet<quint16>& targetDeviceIds,
                                     const MostMessage& message)
{
    Call call{QStringLiteral("broadcast")};
    call.targets = targetDeviceIds.values();
    // A QSet has no fixed order. Sorted, the targets can be compared with a list: {0x0300, 0x0100}
    // is stored as 0x0100, 0x0300.
    std::sort(call.targets.begin(), call.targets.end());
    call.message = message;
    record(call);
}

// Creating a message isn't recorded; it shows up once it is sent.
MostMessage RecordingMostBackend::createMessage(AbstractMostController* controller,
                                                quint16 functionId, quint8 operationType)
{
    return messageOf(controller, RemoteDeviceId, functionId, operationType);
}

MostMessage RecordingMostBackend::createMessage(AbstractMostDevice* device, quint16 clientDeviceId,
                                                quint16 functionId, quint8 operationType)
{
    return messageOf(device, clientDeviceId, functionId, operationType);
}

void RecordingMostBackend::setDisableMostHighChannel(bool disable)
{
    record({QStringLiteral("setDisableMostHighChannel"), nullptr, 0, disable});
}
