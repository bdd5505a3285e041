#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/abstractmosteventfilter.h"
#include "ipc/most/senderhandle.h"

#include <QByteArray>
#include <QGenericArgument>
#include <QHash>
#include <QMap>
#include <QMetaMethod>
#include <QPair>

#include <optional>

class MostDataStream;

// MOST error codes of an error reply.
enum class MostError : quint8 {
    OperationNotAvailable = 0x04, // operation type not accepted, member missing, call failed
    ParameterLength = 0x05,       // payload longer than the member's parameters
};

struct MostPropertyDescriptor
{
    QByteArray name;
    bool notifiable = false;
};

struct MostMethodDescriptor
{
    QByteArray name;
    bool ack = false;
    SenderHandle counter; // `handle` numbers the calls of an acknowledged method
};

// The caller's bus address where the member takes one: requests reaching a device carry it,
// replies reaching a controller do not. Kept apart from its value, since 0 is an address too.
using MostClientId = std::optional<quint16>;

class KOVIPC_AUTOTEST_EXPORT AbstractMostEventFilterPrivate
{
public:
    explicit AbstractMostEventFilterPrivate(AbstractMostEventFilter* filter);
    virtual ~AbstractMostEventFilterPrivate();

    static AbstractMostEventFilterPrivate* get(const AbstractMostEventFilter* filter)
    {
        return filter->d.get();
    }

    virtual void sendMessageProcessingError(MostError error, MostClientId clientId,
                                            quint16 functionId, quint8 opType,
                                            const QByteArray& payload);
    virtual void processPropertyMessage(MostClientId clientId, quint16 functionId, quint8 opType,
                                        const QByteArray& payload);
    virtual void processMethodMessage(MostClientId clientId, quint16 functionId, quint8 opType,
                                      const QByteArray& payload);

    // Decodes the payload into the member's parameters and calls it (directly in the filter's
    // thread, queued otherwise). On failure `error` says what a peer is to be told.
    bool invokeMethod(MostClientId clientId, const QByteArray& payload, const QByteArray& memberName,
                      QMetaMethod::MethodType kind, MostError& error);

    // Writes the arguments up to the first one without a value, each by its type name.
    static void writeArgumentStream(MostDataStream& stream, const QGenericArgument* arguments,
                                    int count);
    // Writes every value of a typed call, each by its type.
    static void writeTypedArguments(MostDataStream& stream, const MostTypedArgument* arguments,
                                    int count);

    // What a registered name stands for; each is served by its own set of members.
    enum class Registration { Property, Method, AckMethod };
    // Resolves, in the subclass's meta-object, every member that can serve `name` and caches it.
    // A member that cannot be called (more than ten parameters, a device's member without
    // "quint16 clientId" first, a parameter type that is not registered) is refused: a warning
    // names it and why, and refusedMembers records it. False, refusing the registration, when a
    // device's method has no member at all: every request for it would fail. A device's property
    // may have none (its Get goes to notifyPropertyChanged), and a controller's registration
    // numbers its calls even when it takes no replies.
    bool resolveMembers(const QByteArray& name, Registration registration);
    // The lowest-index member of that name and kind, or -1.
    int findMember(const QByteArray& memberName, QMetaMethod::MethodType kind) const;
    // Empty when `method` can be called with what a message brings, else why not.
    QByteArray unfitReason(const QMetaMethod& method) const;

    static QByteArray slotifyName(const QByteArray& prefix, const QByteArray& name);
    static QByteArray signalifyName(const QByteArray& name, const QByteArray& suffix);

    AbstractMostEventFilter* q;
    quint8 functionBlockId = 0;
    quint8 instanceId = 0;
    quint16 functionBlockKey = 0;
    QMap<quint16, MostPropertyDescriptor> properties;
    QMap<quint16, MostMethodDescriptor> methods;
    bool active = false;
    bool requestsCarryClientId = false; // a device's members take the caller's address first
    QList<QByteArray> refusedMembers;   // in the order found, each once
    QHash<QPair<QByteArray, int>, int> memberCache; // (name, kind) -> meta-method index
};
