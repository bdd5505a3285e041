#pragma once

/// \file
/// \brief The base of MOST function-block objects.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"
#include "ipc/most/mostmessage.h"

#include <QByteArray>
#include <QGenericArgument>
#include <QList>
#include <QMetaMethod>
#include <QMetaType>
#include <QObject>

#include <array>
#include <memory>
#include <type_traits>

class AbstractMostEventFilterPrivate;

/// One value of a typed MOST call: the meta-type id of its type and the value, which the caller
/// keeps alive for the call. Made by the typed overloads of AbstractMostController and
/// AbstractMostDevice; a plain value, used in the calling thread.
/// \ingroup kov_ipc
struct MostTypedArgument
{
    int type;          ///< The meta-type id of the value's type.
    const void* value; ///< The value.
};

namespace Kov {
/// What the typed MOST calls accept, checked by the compiler.
namespace MostTyped {
/// The type of a value as the call writes it.
template <typename T>
using Plain = std::remove_cv_t<std::remove_reference_t<T>>;
/// True for a value the typed calls take: a declared meta type (Q_DECLARE_METATYPE or built in)
/// that is not a pointer. What the untyped calls take (QGenericArgument, Q_ARG(), a C string)
/// is left to them, so that a call written for them keeps its meaning.
template <typename T>
constexpr bool isValue = !std::is_convertible<const Plain<T>&, QGenericArgument>::value
    && !std::is_pointer<Plain<T>>::value && bool(QMetaTypeId2<Plain<T>>::Defined);
/// Enables a typed overload for up to ten values (none: a message without payload).
template <typename... Args>
using Enable = std::enable_if_t<(sizeof...(Args) <= 10 && (isValue<Args> && ...)), int>;
/// Enables the registration by a member pointer; a name (a string) keeps the by-name form.
template <typename Member>
using EnableMember = std::enable_if_t<std::is_member_function_pointer<Member>::value, int>;
/// The record of one value.
template <typename T>
MostTypedArgument argument(const T& value)
{
    return MostTypedArgument{qMetaTypeId<Plain<T>>(), &value};
}
} // namespace MostTyped
} // namespace Kov

/// Base of the MOST function-block objects. It knows the block's ids and the table of its
/// properties and methods (function id to member name), and turns each incoming message into a
/// call of a slot or the emission of a signal of the subclass, chosen by the member name and the
/// operation type, with the payload decoded into the member's parameters.
///
/// Naming: a member registered as "play" is served by the slots startPlay, abortPlay,
/// startResultPlay, getInterfacePlay and answered by the signals playSucceeded, playAccepted,
/// playFailed; a property "volume" by setVolume, incrementVolume, decrementVolume,
/// getInterfaceVolume and the signals volumeChanged, volumeFailed. Every parameter type must be a
/// registered meta type with stream operators (see MostDataStream).
/// A block lives in the thread of MostServiceManager and is owned by its creator; while
/// registered it is also a child of the MOST client, which deletes the blocks still registered
/// when the facade goes.
/// \ingroup kov_ipc
class KOVIPC_EXPORT AbstractMostEventFilter : public QObject
{
    Q_OBJECT

public:
    /// A block with the given ids and no members; the subclass registers its members with the
    /// add... functions before the block is added to MostServiceManager.
    AbstractMostEventFilter(quint8 functionBlockId, quint8 instanceId);
    /// Destroys the block; remove it from MostServiceManager first.
    ~AbstractMostEventFilter() override;

    /// The function block id.
    quint8 functionBlockId() const;
    /// The instance id.
    quint8 instanceId() const;
    /// functionBlockId * 256 + instanceId.
    quint16 functionBlockKey() const;

    /// Registers property `name` under `functionId` (replacing an earlier member of that id); it
    /// cannot be subscribed to.
    ///
    /// Each add... function resolves the members that serve `name` (see the naming above) in this
    /// object's class at once, so call it from the constructor of the class that declares them,
    /// with their parameter types registered. A member that cannot be called (more than ten
    /// parameters; on a device, a first parameter other than "quint16 clientId"; a parameter type
    /// that is not a registered meta type) is refused there: a warning names it and why,
    /// refusedMostMembers() lists it, and a message for it still fails (a device answers an error).
    /// A device's method without any member is refused whole: the warning names it,
    /// refusedMostMembers() lists the name and hasMostFunction() stays false for a new id. A
    /// device's property may have no member (a Get reaches notifyPropertyChanged()), and a
    /// controller's member without replies still numbers its calls.
    void addMostProperty(quint16 functionId, const QByteArray& name);
    /// Registers property `name` under `functionId`, one that others may subscribe to.
    void addMostNotifiableProperty(quint16 functionId, const QByteArray& name);
    /// Registers method `name` under `functionId`, called without a SenderHandle.
    void addMostMethod(quint16 functionId, const QByteArray& name);
    /// Registers acknowledged method `name` under `functionId`: calls and replies carry a
    /// SenderHandle as their first field.
    void addMostAckMethod(quint16 functionId, const QByteArray& name);
    /// True when `functionId` is registered, as a property or a method; false after a refused
    /// registration of a new id.
    bool hasMostFunction(quint16 functionId) const;
    /// Registers property `functionId` by its signal (`&Controller::volumeChanged` or
    /// `volumeFailed`), which the compiler checks: a controller's statuses then reach that very
    /// signal. The name is the signal's without the suffix. False, with a warning, for a member
    /// that is not a signal, has another suffix or is refused as the by-name form refuses it.
    template <typename Signal, Kov::MostTyped::EnableMember<Signal> = 0>
    bool addMostProperty(quint16 functionId, Signal signal)
    {
        return addMostMember(functionId, QMetaMethod::fromSignal(signal), 0);
    }
    /// addMostProperty() by signal, for a property others may subscribe to.
    template <typename Signal, Kov::MostTyped::EnableMember<Signal> = 0>
    bool addMostNotifiableProperty(quint16 functionId, Signal signal)
    {
        return addMostMember(functionId, QMetaMethod::fromSignal(signal), 1);
    }
    /// Registers method `functionId` by one of its reply signals (`&Controller::playSucceeded`,
    /// `playAccepted` or `playFailed`), as addMostProperty() by signal does.
    template <typename Signal, Kov::MostTyped::EnableMember<Signal> = 0>
    bool addMostMethod(quint16 functionId, Signal signal)
    {
        return addMostMember(functionId, QMetaMethod::fromSignal(signal), 2);
    }
    /// addMostMethod() by signal, for an acknowledged method.
    template <typename Signal, Kov::MostTyped::EnableMember<Signal> = 0>
    bool addMostAckMethod(quint16 functionId, Signal signal)
    {
        return addMostMember(functionId, QMetaMethod::fromSignal(signal), 3);
    }
    /// The members refused by the add... functions, in the order found: slot and signal names,
    /// or the registered name of a device's method that has none. Empty when all were resolved.
    QList<QByteArray> refusedMostMembers() const;

    /// Turns one incoming message of this block into a call of the subclass's slot or signal;
    /// unknown members and undecodable payloads are logged (warning). Called by the MOST client in
    /// the thread the block lives in.
    virtual void processMessage(const MostMessage& message) = 0;

protected:
    /// For subclasses that bring their own private object (taken over; null: a plain one).
    AbstractMostEventFilter(quint8 functionBlockId, quint8 instanceId,
                            AbstractMostEventFilterPrivate* dd);
    /// Kept for a virtual function a later release adds without changing the virtual table (the
    /// release names each `id` and what `data` points to); does nothing for an unknown `id`. A
    /// subclass that overrides it passes every id it does not know to its base class.
    virtual void virtual_hook(int id, void* data);

protected Q_SLOTS:
    /// Lets the block's messages through; the subclass connects it to its own signal that the
    /// peer is there.
    void _q_activateFilter();
    /// Holds the block's messages back again; connected like _q_activateFilter().
    void _q_deactivateFilter();

private:
    bool addMostMember(quint16 functionId, const QMetaMethod& signal, int registration);

    Q_DISABLE_COPY(AbstractMostEventFilter)
    friend class AbstractMostEventFilterPrivate;

protected:
    /// The private object, shared with the subclasses' private classes.
    std::unique_ptr<AbstractMostEventFilterPrivate> const d;
};
