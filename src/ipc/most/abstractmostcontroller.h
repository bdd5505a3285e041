#pragma once

/// \file
/// \brief Callers of remote MOST function blocks.
/// \ingroup kov_ipc

#include "ipc/kovipc_export.h"
#include "ipc/most/abstractmosteventfilter.h"
#include "ipc/most/functionidlist.h"
#include "ipc/most/senderhandle.h"

#include <QGenericArgument>

class AbstractMostControllerPrivate;

/// Uses a function block elsewhere on the bus: sends method calls and property settings built
/// from typed values, and receives the replies as signals of the subclass (see
/// AbstractMostEventFilter for the naming). Calls of acknowledged methods carry a SenderHandle
/// numbered per method within senderHandleMask; replies whose handle belongs to another
/// controller are dropped. Add the controller to MostServiceManager before use and remove it
/// before destroying it.
/// Lives in the thread of MostServiceManager, whose signals (connected(), ...) it receives in
/// that thread; owned as AbstractMostEventFilter says.
/// \ingroup kov_ipc
class KOVIPC_EXPORT AbstractMostController : public AbstractMostEventFilter
{
    Q_OBJECT

public:
    /// A controller of the remote block with these ids. Calls of acknowledged methods are numbered
    /// in the bits outside `senderHandleMask` and carry `senderHandleId` in the bits under it;
    /// replies whose handle has other bits under the mask are dropped. `alwaysAvailable` is kept for
    /// isAlwaysAvailable(). Registers the standard property 0x000 (the remote function list).
    AbstractMostController(quint8 functionBlockId, quint8 instanceId, bool alwaysAvailable,
                           quint16 senderHandleId, quint16 senderHandleMask);
    /// Destroys the controller; remove it from MostServiceManager first.
    ~AbstractMostController() override;

    /// True between connected() and disconnected().
    bool isConnected() const;
    /// The value given to the constructor.
    bool isAlwaysAvailable() const;
    /// The remote block's function list as last reported (empty before).
    FunctionIdList supportedFunctions() const;

    /// A message to the remote block's address (0 while not connected), from this process's address.
    MostMessage createMessage(quint16 functionId, quint8 opType);
    /// Sends through MostServiceManager; a block that lives in this process gets it directly.
    void send(const MostMessage& message);
    /// Subscribes to (or ends the subscription of) property `functionId` of the remote block; 0 means
    /// all its properties. Nothing is sent while not connected.
    void setNotificationEnabled(quint16 functionId, bool enabled);

    /// Sends a call of `functionId` with operation type `opType` and the arguments (up to ten, each a
    /// registered streamable type, the first empty one ends the list). For an acknowledged method the
    /// operation types 0 (start), 1 (abort) and 2 (start-result) become their acknowledged forms 8, 7
    /// and 6, and a new SenderHandle is written first and returned; another type is logged (warning)
    /// and sent as it is. For other methods the returned handle is invalid.
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `invokeMostMethod(functionId, opType, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, invokeMostMethod(functionId, opType, values...)")
    SenderHandle invokeMostMethod(quint16 functionId, quint8 opType,
                                  QGenericArgument val0,
                                  QGenericArgument val1 = QGenericArgument(),
                                  QGenericArgument val2 = QGenericArgument(),
                                  QGenericArgument val3 = QGenericArgument(),
                                  QGenericArgument val4 = QGenericArgument(),
                                  QGenericArgument val5 = QGenericArgument(),
                                  QGenericArgument val6 = QGenericArgument(),
                                  QGenericArgument val7 = QGenericArgument(),
                                  QGenericArgument val8 = QGenericArgument(),
                                  QGenericArgument val9 = QGenericArgument());
    /// invokeMostMethod() with operation type 0 (start).
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `methodStart(functionId, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, methodStart(functionId, values...)")
    SenderHandle methodStart(quint16 functionId, QGenericArgument val0,
                             QGenericArgument val1 = QGenericArgument(),
                             QGenericArgument val2 = QGenericArgument(),
                             QGenericArgument val3 = QGenericArgument(),
                             QGenericArgument val4 = QGenericArgument(),
                             QGenericArgument val5 = QGenericArgument(),
                             QGenericArgument val6 = QGenericArgument(),
                             QGenericArgument val7 = QGenericArgument(),
                             QGenericArgument val8 = QGenericArgument(),
                             QGenericArgument val9 = QGenericArgument());
    /// invokeMostMethod() with operation type 1 (abort).
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `methodAbort(functionId, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, methodAbort(functionId, values...)")
    SenderHandle methodAbort(quint16 functionId, QGenericArgument val0,
                             QGenericArgument val1 = QGenericArgument(),
                             QGenericArgument val2 = QGenericArgument(),
                             QGenericArgument val3 = QGenericArgument(),
                             QGenericArgument val4 = QGenericArgument(),
                             QGenericArgument val5 = QGenericArgument(),
                             QGenericArgument val6 = QGenericArgument(),
                             QGenericArgument val7 = QGenericArgument(),
                             QGenericArgument val8 = QGenericArgument(),
                             QGenericArgument val9 = QGenericArgument());
    /// invokeMostMethod() with operation type 2 (start-result).
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `methodStartResult(functionId, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, methodStartResult(functionId, values...)")
    SenderHandle methodStartResult(quint16 functionId, QGenericArgument val0,
                                   QGenericArgument val1 = QGenericArgument(),
                                   QGenericArgument val2 = QGenericArgument(),
                                   QGenericArgument val3 = QGenericArgument(),
                                   QGenericArgument val4 = QGenericArgument(),
                                   QGenericArgument val5 = QGenericArgument(),
                                   QGenericArgument val6 = QGenericArgument(),
                                   QGenericArgument val7 = QGenericArgument(),
                                   QGenericArgument val8 = QGenericArgument(),
                                   QGenericArgument val9 = QGenericArgument());
    /// Sets property `functionId` of the remote block (operation type 0) to the arguments.
    /// \deprecated Kept for hosts built against it: the values go as Q_ARG() and a wrong
    /// type is found only when the message is written. Call `setMostProperty(functionId, values...)`.
    Q_DECL_DEPRECATED_X("Q_ARG() values: pass the values themselves, setMostProperty(functionId, values...)")
    void setMostProperty(quint16 functionId, QGenericArgument val0,
                         QGenericArgument val1 = QGenericArgument(),
                         QGenericArgument val2 = QGenericArgument(),
                         QGenericArgument val3 = QGenericArgument(),
                         QGenericArgument val4 = QGenericArgument(),
                         QGenericArgument val5 = QGenericArgument(),
                         QGenericArgument val6 = QGenericArgument(),
                         QGenericArgument val7 = QGenericArgument(),
                         QGenericArgument val8 = QGenericArgument(),
                         QGenericArgument val9 = QGenericArgument());

    /// invokeMostMethod() with typed values instead of Q_ARG(): none to ten, each of a declared
    /// meta type with MOST stream operators, written in order. The compiler checks that each is a
    /// value of such a type: `invokeMostMethod(0x200, 0x0, quint16(5), QStringLiteral("xy"))`.
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    SenderHandle invokeMostMethod(quint16 functionId, quint8 opType, const Args&... values)
    {
        const std::array<MostTypedArgument, sizeof...(Args)> arguments{{Kov::MostTyped::argument(values)...}};
        return invokeTyped(functionId, opType, arguments.data(), int(arguments.size()));
    }
    /// methodStart() with typed values (see the typed invokeMostMethod()).
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    SenderHandle methodStart(quint16 functionId, const Args&... values)
    {
        return invokeMostMethod(functionId, quint8(0x0), values...);
    }
    /// methodAbort() with typed values (see the typed invokeMostMethod()).
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    SenderHandle methodAbort(quint16 functionId, const Args&... values)
    {
        return invokeMostMethod(functionId, quint8(0x1), values...);
    }
    /// methodStartResult() with typed values (see the typed invokeMostMethod()).
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    SenderHandle methodStartResult(quint16 functionId, const Args&... values)
    {
        return invokeMostMethod(functionId, quint8(0x2), values...);
    }
    /// setMostProperty() with typed values (see the typed invokeMostMethod()).
    template <typename... Args, Kov::MostTyped::Enable<Args...> = 0>
    void setMostProperty(quint16 functionId, const Args&... values)
    {
        invokeMostMethod(functionId, quint8(0x0), values...);
    }

    /// Turns a reply or status of the remote block into the subclass's signal.
    void processMessage(const MostMessage& message) override;

public Q_SLOTS:
    /// Asks the remote block for its function list (answered by supportedFunctionsChanged).
    void updateSupportedFunctions();

Q_SIGNALS:
    /// The remote block is reachable at bus address `deviceId`. Emitted in the facade's thread.
    void connected(quint16 deviceId);
    /// The remote block is gone, or the connection to the MOST service ended.
    void disconnected();
    /// The controller is being removed from the running service; disconnected() follows.
    void aboutToDisconnect();
    /// The remote block reported its function list (see updateSupportedFunctions()).
    void supportedFunctionsChanged(FunctionIdList functions);

private Q_SLOTS:
    void _q_setSupportedFunctions(FunctionIdList functions);

private:
    SenderHandle invokeTyped(quint16 functionId, quint8 opType, const MostTypedArgument* arguments,
                             int count);

    Q_DISABLE_COPY(AbstractMostController)
    friend class AbstractMostControllerPrivate;
};
