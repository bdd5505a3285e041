/*
 * Turns numbered MOST messages into slot calls and signal emissions on an object whose members are
 * found by name through the Qt meta-object. Registration comes first: it builds the member names
 * that can serve a function id, looks them up, caches their method indices and lists those that
 * could not be called. A later message is matched by function id to the registered name, its
 * operation type picks the prefix or suffix, and the payload is decoded into the member's
 * parameters. Both phases share the name builders, the lookup and the index cache, so a change to
 * naming affects both.
 */
#include "ipc/most/abstractmosteventfilter.h"

#include "ipc/most/mostdatastream.h"
#include "ipc/most/private/abstractmosteventfilter_p.h"
#include "ipc/private/logging_p.h"
#include "core/private/qtcompat_p.h"

#include <QDebug>
#include <QMetaObject>

#include <cstring>
#include <utility>

namespace {

// The arrays in invokeMethod and the written-out argument list passed to QMetaMethod::invoke both
// depend on this number, so they have to change together.
constexpr int MaxArguments = 10;

// A value of the type as its default constructor leaves it, on zeroed storage: plain integers
// would otherwise start with whatever the memory held, and a parameter the payload does not
// reach keeps that value.
void* createDefault(int type)
{
    const QMetaType metaType(type);
    // At least one byte is requested, even for a type whose reported size is 0.
    const int size = qMax(int(metaType.sizeOf()), 1);
    void* storage = ::operator new(size_t(size));
    std::memset(storage, 0, size_t(size));
    // The object is built in place inside the zeroed block, so this pointer is also the one the
    // memory must later be released by.
    return metaType.construct(storage, nullptr);
}

// Undoes createDefault in two steps, because destruct runs the type's destructor but leaves the
// memory alone. The type id must be the one the value was created with.
void destroyDefault(int type, void* value)
{
    QMetaType(type).destruct(value);
    ::operator delete(value);
}

} // namespace

AbstractMostEventFilterPrivate::AbstractMostEventFilterPrivate(AbstractMostEventFilter* filter)
    : q(filter)
{
}

AbstractMostEventFilterPrivate::~AbstractMostEventFilterPrivate() = default;

// The arguments are dropped, so with this implementation a refused or failed message gets no
// answer.
void AbstractMostEventFilterPrivate::sendMessageProcessingError(MostError, MostClientId, quint16,
                                                                quint8, const QByteArray&)
{
}

// Joins the parts in camel case: "set" and "volume" give "setVolume". With an empty prefix the
// first letter is lowered instead, and an empty name returns the prefix alone.
QByteArray AbstractMostEventFilterPrivate::slotifyName(const QByteArray& prefix,
                                                       const QByteArray& name)
{
    QByteArray tail = name;
    // An empty array has no first byte to read. Going through uchar keeps a byte above 0x7F from
    // being sign-extended into a huge code point before the case conversion.
    if (!tail.isEmpty())
        tail[0] = prefix.isEmpty() ? char(QChar::toLower(uint(uchar(tail.at(0)))))
                                   : char(QChar::toUpper(uint(uchar(tail.at(0)))));
    return prefix + tail;
}

// Joins first and lowers afterwards, so "Volume" and "Changed" give "volumeChanged", and an empty
// name would give "changed".
QByteArray AbstractMostEventFilterPrivate::signalifyName(const QByteArray& name,
                                                         const QByteArray& suffix)
{
    QByteArray result = name + suffix;
    if (!result.isEmpty())
        result[0] = char(QChar::toLower(uint(uchar(result.at(0)))));
    return result;
}

// Maps the operation type to a member name and kind, then leaves decoding and calling to
// invokeMethod. For the property "volume", type 0x3 calls incrementVolume and type 0xC emits
// volumeChanged. An unregistered function id is dropped without a log entry or an error.
void AbstractMostEventFilterPrivate::processPropertyMessage(MostClientId clientId,
                                                            quint16 functionId, quint8 opType,
                                                            const QByteArray& payload)
{
    const auto it = properties.constFind(functionId);
    if (it == properties.constEnd())
        return;
    const QByteArray& name = it->name;
    QByteArray member;
    QMetaMethod::MethodType kind = QMetaMethod::Slot;
    switch (opType) {
    // Both types lead to the same set slot, which is not told which of the two arrived.
    case 0x0:
    case 0x2:
        member = slotifyName("set", name);
        break;
    case 0x3:
        member = slotifyName("increment", name);
        break;
    case 0x4:
        member = slotifyName("decrement", name);
        break;
    case 0x5:
        member = slotifyName("getInterface", name);
        break;
    // Invoking a meta-method of the signal kind emits it, so incoming replies take the same path
    // as requests and differ only in kind.
    case 0xC:
        member = signalifyName(name, "Changed");
        kind = QMetaMethod::Signal;
        break;
    case 0xF:
        member = signalifyName(name, "Failed");
        kind = QMetaMethod::Signal;
        break;
    // These types are answered with an error at once, whereas the default branch below only logs
    // and sends none.
    case 0x6:
    case 0x7:
    case 0x8:
        sendMessageProcessingError(MostError::OperationNotAvailable, clientId, functionId, opType,
                                   payload);
        return;
    default:
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Trying to invoke an invalid method:" << functionId
                   << int(opType);
        return;
    }
    MostError error = MostError::OperationNotAvailable;
    if (!invokeMethod(clientId, payload, member, kind, error)) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Invoke method failed when trying to execute:"
                   << member.constData();
        sendMessageProcessingError(error, clientId, functionId, opType, payload);
    }
}

// Works like processPropertyMessage, but the acknowledged flag stored at registration selects one
// of two operation tables. For "play", startPlay is reached by 0x8 when the flag is set and by 0x0
// when it is not.
void AbstractMostEventFilterPrivate::processMethodMessage(MostClientId clientId,
                                                          quint16 functionId, quint8 opType,
                                                          const QByteArray& payload)
{
    const auto it = methods.constFind(functionId);
    if (it == methods.constEnd())
        return;
    const QByteArray& name = it->name;
    QByteArray member;
    QMetaMethod::MethodType kind = QMetaMethod::Slot;
    if (it->ack) {
        switch (opType) {
        case 0x5: member = slotifyName("getInterface", name); break;
        case 0x6: member = slotifyName("startResult", name); break;
        case 0x7: member = slotifyName("abort", name); break;
        case 0x8: member = slotifyName("start", name); break;
        case 0x9: member = signalifyName(name, "Failed"); kind = QMetaMethod::Signal; break;
        case 0xA: member = signalifyName(name, "Accepted"); kind = QMetaMethod::Signal; break;
        case 0xD: member = signalifyName(name, "Succeeded"); kind = QMetaMethod::Signal; break;
        default: break;
        }
    } else {
        switch (opType) {
        case 0x0: member = slotifyName("start", name); break;
        case 0x1: member = slotifyName("abort", name); break;
        case 0x2: member = slotifyName("startResult", name); break;
        case 0xB: member = signalifyName(name, "Accepted"); kind = QMetaMethod::Signal; break;
        case 0xC: member = signalifyName(name, "Succeeded"); kind = QMetaMethod::Signal; break;
        case 0xF: member = signalifyName(name, "Failed"); kind = QMetaMethod::Signal; break;
        default: break;
        }
    }
    // An operation type absent from the selected table leaves the name empty. For example, 0x0 on
    // an acknowledged method ends here with an error and no call.
    if (member.isEmpty()) {
        sendMessageProcessingError(MostError::OperationNotAvailable, clientId, functionId, opType,
                                   payload);
        return;
    }
    MostError error = MostError::OperationNotAvailable;
    if (!invokeMethod(clientId, payload, member, kind, error))
        sendMessageProcessingError(error, clientId, functionId, opType, payload);
}

// Finds the member, decodes the payload into one default-created value per parameter, makes the
// call and then frees the values. It returns false if no call was made, with the cause in error:
// ParameterLength for payload bytes left over, OperationNotAvailable otherwise.
bool AbstractMostEventFilterPrivate::invokeMethod(MostClientId clientId, const QByteArray& payload,
                                                  const QByteArray& memberName,
                                                  QMetaMethod::MethodType kind, MostError& error)
{
    error = MostError::OperationNotAvailable;
    if (memberName.isEmpty())
        return false;

    const QMetaObject* const meta = q->metaObject();
    // The kind is part of the key because a slot and a signal may be looked up under the same
    // name.
    const auto key = qMakePair(memberName, int(kind));
    int index = memberCache.value(key, -1);
    // Members found during registration are already cached. The lookup here covers names absent at
    // that time, and a failed lookup is not cached, so it is repeated for the next message.
    if (index < 0) {
        index = findMember(memberName, kind);
        if (index < 0) {
            qCWarning(lcKovIpc) << Q_FUNC_INFO << (kind == QMetaMethod::Signal ? "Signal" : "Slot")
                       << memberName.constData() << "is not defined in" << meta->className();
            return false;
        }
        memberCache.insert(key, index);
    }
    const QMetaMethod method = meta->method(index);

    QGenericArgument arguments[MaxArguments];
    void* values[MaxArguments] = {};
    int types[MaxArguments] = {};
    int argumentCount = 0;
    // The argument record holds only a pointer, so this copy has to live until the call is made.
    quint16 clientIdValue = clientId.value_or(0);
    // This list must stay in scope until the call, since the argument records point at the type
    // names stored in it.
    const QList<QByteArray> parameterTypes = method.parameterTypes();
    const QList<QByteArray> parameterNames = method.parameterNames();
    // The cap protects the fixed arrays. A member with eleven parameters ends with at most ten
    // arguments and is turned away by the count check before the call.
    const int parameterCount = qMin(method.parameterCount(), MaxArguments);

    int first = 0;
    // This tests whether an id is present, not its value, so a client id of 0 is still passed on.
    if (clientId) {
        if (parameterCount < 1 || parameterNames.value(0) != "clientId") {
            qCCritical(lcKovIpc) << Q_FUNC_INFO << method.methodSignature().constData() << "from"
                        << meta->className() << "does not have first argument \"quint16 clientId\".";
            return false;
        }
        arguments[0] = QGenericArgument("quint16", &clientIdValue);
        argumentCount = 1;
        // Decoding starts at the second parameter because the client id comes from the message's
        // sender and not from the payload. Its slot in values stays null, so the cleanup loop does
        // not try to free the local variable.
        first = 1;
    }

    MostDataStream stream(payload);
    for (int i = first; i < parameterCount; ++i) {
        // A type counts as registered when its name, as the signature spells it, is known (Qt 6
        // would give any complete type an id here, registered or not).
        const int type = Kov::QtCompat::metaTypeId(parameterTypes.value(i));
        if (type == QMetaType::UnknownType) {
            qCCritical(lcKovIpc) << Q_FUNC_INFO << method.methodSignature().constData() << "from"
                        << meta->className() << "has parameter" << parameterNames.value(i).constData()
                        << "of" << parameterTypes.value(i).constData()
                        << "type, which is not registered. Skipping...";
            // Later parameters cannot be decoded either, because the number of bytes this one
            // occupies is unknown.
            break;
        }
        values[i] = createDefault(type);
        types[i] = type;
        // A short payload does not stop the call: parameters it does not reach keep their default
        // values. With two parameters and data for one, the second is passed as created, and the
        // warning is left out only if its type may be empty at the end.
        if (!stream.atEnd()) {
            stream.readCustomType(type, values[i]);
        } else if (i != parameterCount - 1 || !MostDataStream::isAllowedEmptyAtEnd(type)) {
            qCWarning(lcKovIpc) << Q_FUNC_INFO << "Not enough data supplied for" << memberName.constData()
                       << "(trying to read parameter" << i << "of type"
                       << parameterTypes.value(i).constData() << ")";
        }
        arguments[i] = QGenericArgument(parameterTypes.at(i).constData(), values[i]);
        argumentCount = i + 1;
    }

    bool ok = true;
    // Leftover bytes mean that payload and signature disagree, so nothing is called. This is
    // tested first, so an unregistered type with bytes still unread is also reported as
    // ParameterLength.
    if (!stream.atEnd()) {
        qCCritical(lcKovIpc) << Q_FUNC_INFO << memberName.constData()
                    << "did not finish reading the stream! Skipping...";
        error = MostError::ParameterLength;
        ok = false;
    } else if (argumentCount < method.parameterCount()) {
        // An unregistered parameter type stopped the decoding: the call cannot be made.
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Could not invoke" << method.methodSignature().constData()
                   << "from" << meta->className();
        ok = false;
    } else if (!method.invoke(q, Qt::AutoConnection, arguments[0], arguments[1], arguments[2],
                              arguments[3], arguments[4], arguments[5], arguments[6],
                              arguments[7], arguments[8], arguments[9])) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "Could not invoke" << method.methodSignature().constData()
                   << "from" << meta->className();
        ok = false;
    }

    // Runs on success and failure alike once decoding has begun. With AutoConnection a call into
    // another thread is queued, and Qt copies the arguments for it, so the originals can be freed
    // here.
    for (int i = 0; i < MaxArguments; ++i) {
        if (values[i])
            destroyDefault(types[i], values[i]);
    }
    return ok;
}

// Compares names only, so among overloads the lowest index wins. Inherited methods are numbered
// before those of the subclass, which means a base class member hides a later one of the same name
// and kind. Returns -1 if there is none.
int AbstractMostEventFilterPrivate::findMember(const QByteArray& memberName,
                                               QMetaMethod::MethodType kind) const
{
    const QMetaObject* const meta = q->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod candidate = meta->method(i);
        if (candidate.methodType() == kind && candidate.name() == memberName)
            return i;
    }
    return -1;
}

// Checks at registration what invokeMethod would otherwise trip over on the first message. An
// empty result means the member can be called; otherwise the text completes the warning in
// resolveMembers.
QByteArray AbstractMostEventFilterPrivate::unfitReason(const QMetaMethod& method) const
{
    if (method.parameterCount() > MaxArguments)
        return QByteArrayLiteral("takes more than ten parameters");
    const QList<QByteArray> types = method.parameterTypes();
    const QList<QByteArray> names = method.parameterNames();
    int first = 0;
    // With this flag set the rule covers signals as well as slots. The type is compared by id, so
    // the parameter may be spelled with another registered name for the same type.
    if (requestsCarryClientId) {
        if (types.isEmpty() || names.value(0) != "clientId"
            || Kov::QtCompat::metaTypeId(types.value(0)) != QMetaType::UShort)
            return QByteArrayLiteral("does not have first argument \"quint16 clientId\"");
        first = 1;
    }
    for (int i = first; i < types.size(); ++i) {
        if (Kov::QtCompat::metaTypeId(types.at(i)) == QMetaType::UnknownType)
            return "has parameter " + names.value(i) + " of " + types.at(i)
                + " type, which is not registered";
    }
    return QByteArray();
}

// Looks up every member that could serve the name and caches those that exist. False tells the
// caller not to store the function id; a single unfit member does not cause that.
bool AbstractMostEventFilterPrivate::resolveMembers(const QByteArray& name,
                                                    Registration registration)
{
    struct Candidate
    {
        QByteArray member;
        QMetaMethod::MethodType kind;
    };
    const auto slot = [&name](const char* prefix) {
        return Candidate{slotifyName(prefix, name), QMetaMethod::Slot};
    };
    const auto signal = [&name](const char* suffix) {
        return Candidate{signalifyName(name, suffix), QMetaMethod::Signal};
    };
    QList<Candidate> candidates;
    // These lists mirror the operation tables in processPropertyMessage and processMethodMessage.
    // A prefix or suffix added there but not here would go unchecked until its first message.
    switch (registration) {
    case Registration::Property:
        candidates = {slot("set"), slot("increment"), slot("decrement"), slot("getInterface"),
                      signal("Changed"), signal("Failed")};
        break;
    case Registration::Method:
        candidates = {slot("start"), slot("abort"), slot("startResult"), signal("Accepted"),
                      signal("Succeeded"), signal("Failed")};
        break;
    case Registration::AckMethod:
        candidates = {slot("start"), slot("abort"), slot("startResult"), slot("getInterface"),
                      signal("Accepted"), signal("Succeeded"), signal("Failed")};
        break;
    }

    // The payload types of the library's own values are known before any member is resolved.
    MostDataStream::registerCustomStreamableMetaTypes();
    const QMetaObject* const meta = q->metaObject();
    bool any = false;
    for (const Candidate& candidate : std::as_const(candidates)) {
        const int index = findMember(candidate.member, candidate.kind);
        if (index < 0)
            continue;
        const QMetaMethod method = meta->method(index);
        // An unfit member is cached and counted as found too, so the function id stays registered
        // and a message for it fails in invokeMethod.
        memberCache.insert(qMakePair(candidate.member, int(candidate.kind)), index);
        any = true;
        const QByteArray reason = unfitReason(method);
        if (!reason.isEmpty()) {
            qCWarning(lcKovIpc).noquote()
                << Q_FUNC_INFO << "MOST member" << name << "refused:" << method.methodSignature()
                << "from" << meta->className() << reason;
            // Overlapping registrations can meet the same member again, so the list is kept free
            // of duplicates.
            if (!refusedMembers.contains(candidate.member))
                refusedMembers.append(candidate.member);
        }
    }
    // Only methods whose requests carry a client id are refused for having no member; other
    // registrations succeed even if nothing was found. The warning names the first candidate,
    // which is startPlay for "play".
    if (!any && requestsCarryClientId && registration != Registration::Property) {
        qCWarning(lcKovIpc).noquote()
            << Q_FUNC_INFO << "MOST member" << name << "refused:" << meta->className()
            << "has no slot" << candidates.at(0).member << "nor any other that serves it";
        if (!refusedMembers.contains(name))
            refusedMembers.append(name);
        return false;
    }
    return true;
}

// Stops at the first argument without data, so a caller may pass a full-size array whose unused
// tail is default-constructed. An empty argument in the middle also cuts off those after it.
void AbstractMostEventFilterPrivate::writeArgumentStream(MostDataStream& stream,
                                                         const QGenericArgument* arguments,
                                                         int count)
{
    for (int i = 0; i < count; ++i) {
        if (!arguments[i].data())
            break;
        stream.writeCustomType(Kov::QtCompat::metaTypeId(arguments[i].name()), arguments[i].data());
    }
}

// Has no end marker, unlike writeArgumentStream: count must be exact, and each of those entries
// must hold a valid type id and value.
void AbstractMostEventFilterPrivate::writeTypedArguments(MostDataStream& stream,
                                                         const MostTypedArgument* arguments,
                                                         int count)
{
    for (int i = 0; i < count; ++i)
        stream.writeCustomType(arguments[i].type, arguments[i].value);
}

AbstractMostEventFilter::AbstractMostEventFilter(quint8 functionBlockId, quint8 instanceId)
    : AbstractMostEventFilter(functionBlockId, instanceId, nullptr)
{
}

// Takes ownership of dd, or creates the plain private object when it is null. The object has no
// parent at this point.
AbstractMostEventFilter::AbstractMostEventFilter(quint8 functionBlockId, quint8 instanceId,
                                                 AbstractMostEventFilterPrivate* dd)
    : QObject(nullptr), d(dd ? dd : new AbstractMostEventFilterPrivate(this))
{
    d->functionBlockId = functionBlockId;
    d->instanceId = instanceId;
    // Block id 0x22 with instance id 0x01 gives the key 0x2201.
    d->functionBlockKey = quint16((functionBlockId << 8) | instanceId);
}

// Defined here because destroying the unique_ptr needs the complete private type, which the public
// header only declares.
AbstractMostEventFilter::~AbstractMostEventFilter() = default;

void AbstractMostEventFilter::virtual_hook(int id, void* data)
{
    Q_UNUSED(id)
    Q_UNUSED(data)
}

quint8 AbstractMostEventFilter::functionBlockId() const
{
    return d->functionBlockId;
}

quint8 AbstractMostEventFilter::instanceId() const
{
    return d->instanceId;
}

quint16 AbstractMostEventFilter::functionBlockKey() const
{
    return d->functionBlockKey;
}

void AbstractMostEventFilter::addMostProperty(quint16 functionId, const QByteArray& name)
{
    using Registration = AbstractMostEventFilterPrivate::Registration;
    // When resolution fails, nothing is inserted and an entry already held under this id stays as
    // it was.
    if (d->resolveMembers(name, Registration::Property))
        d->properties.insert(functionId, MostPropertyDescriptor{name, false});
}

void AbstractMostEventFilter::addMostNotifiableProperty(quint16 functionId, const QByteArray& name)
{
    using Registration = AbstractMostEventFilterPrivate::Registration;
    if (d->resolveMembers(name, Registration::Property))
        d->properties.insert(functionId, MostPropertyDescriptor{name, true});
}

void AbstractMostEventFilter::addMostMethod(quint16 functionId, const QByteArray& name)
{
    using Registration = AbstractMostEventFilterPrivate::Registration;
    if (d->resolveMembers(name, Registration::Method))
        d->methods.insert(functionId, MostMethodDescriptor{name, false, SenderHandle()});
}

void AbstractMostEventFilter::addMostAckMethod(quint16 functionId, const QByteArray& name)
{
    using Registration = AbstractMostEventFilterPrivate::Registration;
    // The true flag makes processMethodMessage use the acknowledged operation table for this id.
    if (d->resolveMembers(name, Registration::AckMethod))
        d->methods.insert(functionId, MostMethodDescriptor{name, true, SenderHandle()});
}

bool AbstractMostEventFilter::hasMostFunction(quint16 functionId) const
{
    return d->properties.contains(functionId) || d->methods.contains(functionId);
}

// Derives the registered name from a signal and then goes through the by-name functions. The
// registration codes are those passed by the header's templates: 0 and 1 for properties, 2 and 3
// for methods.
bool AbstractMostEventFilter::addMostMember(quint16 functionId, const QMetaMethod& signal,
                                            int registration)
{
    static const QList<QByteArray> propertySuffixes = {"Changed", "Failed"};
    static const QList<QByteArray> methodSuffixes = {"Succeeded", "Accepted", "Failed"};
    const bool property = registration < 2;
    if (!signal.isValid() || signal.methodType() != QMetaMethod::Signal) {
        qCWarning(lcKovIpc) << Q_FUNC_INFO << "MOST member refused: not a signal of"
                            << metaObject()->className();
        return false;
    }
    const QByteArray member = signal.name();
    QByteArray name;
    for (const QByteArray& suffix : property ? propertySuffixes : methodSuffixes) {
        // The strict size test refuses a signal called just "Changed", which would leave no name.
        // No suffix in either list ends with another, so at most one matches: "playSucceeded"
        // gives "play".
        if (member.size() > suffix.size() && member.endsWith(suffix))
            name = member.left(member.size() - suffix.size());
    }
    if (name.isEmpty()) {
        qCWarning(lcKovIpc).noquote()
            << Q_FUNC_INFO << "MOST member" << member << "refused: it does not end in"
            << (property ? "Changed or Failed" : "Succeeded, Accepted or Failed");
        return false;
    }
    // The signal found by the name must be this one: an overload declared before it would win.
    const QByteArray resolved =
        AbstractMostEventFilterPrivate::signalifyName(name, member.mid(name.size()));
    // A signal starting with a capital letter fails here too, because the rebuilt name starts in
    // lower case and finds a different signal or none.
    if (d->findMember(resolved, QMetaMethod::Signal) != signal.methodIndex()) {
        qCWarning(lcKovIpc).noquote() << Q_FUNC_INFO << "MOST member" << signal.methodSignature()
                                      << "refused: an earlier signal of that name is the one called";
        return false;
    }
    switch (registration) {
    case 0: addMostProperty(functionId, name); break;
    case 1: addMostNotifiableProperty(functionId, name); break;
    case 2: addMostMethod(functionId, name); break;
    default: addMostAckMethod(functionId, name); break;
    }
    // The signal is itself one of the resolved candidates, so an unfit one still gets its id
    // stored and shows up only in refusedMembers. A refused slot of the same name does not affect
    // the result. The name comparison makes sure that the id now holds this registration.
    return hasMostFunction(functionId) && !d->refusedMembers.contains(member)
        && (property ? d->properties.value(functionId).name : d->methods.value(functionId).name)
               == name;
}

QList<QByteArray> AbstractMostEventFilter::refusedMostMembers() const
{
    return d->refusedMembers;
}

void AbstractMostEventFilter::_q_activateFilter()
{
    // Only records the state. Neither processPropertyMessage nor processMethodMessage looks at it,
    // so holding messages back is up to their caller.
    d->active = true;
}

void AbstractMostEventFilter::_q_deactivateFilter()
{
    d->active = false;
}
