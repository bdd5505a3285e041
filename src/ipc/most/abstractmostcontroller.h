#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/abstractmosteventfilter.h"
#include "ipc/most/functionidlist.h"
#include "ipc/most/senderhandle.h"

#include <QGenericArgument>

class AbstractMostControllerPrivate;

// Uses a function block elsewhere on the bus: sends method calls and property settings built
// from generic arguments (Q_ARG), and receives the replies as signals of the subclass (see
// AbstractMostEventFilter for the naming). Calls of acknowledged methods carry a SenderHandle
// numbered per method within senderHandleMask; replies whose handle belongs to another
// controller are dropped. Add the controller to MostServiceManager before use and remove it
// before destroying it.
class KOVIPC_EXPORT AbstractMostController : public AbstractMostEventFilter
{
    Q_OBJECT

public:
    AbstractMostController(quint8 functionBlockId, quint8 instanceId, bool alwaysAvailable,
                           quint16 senderHandleId, quint16 senderHandleMask);
    ~AbstractMostController() override;

    bool isConnected() const;
    bool isAlwaysAvailable() const;
    FunctionIdList supportedFunctions() const;

    MostMessage createMessage(quint16 functionId, quint8 opType);
    void send(const MostMessage& message);
    void setNotificationEnabled(quint16 functionId, bool enabled);

    SenderHandle invokeMostMethod(quint16 functionId, quint8 opType,
                                  QGenericArgument val0 = QGenericArgument(),
                                  QGenericArgument val1 = QGenericArgument(),
                                  QGenericArgument val2 = QGenericArgument(),
                                  QGenericArgument val3 = QGenericArgument(),
                                  QGenericArgument val4 = QGenericArgument(),
                                  QGenericArgument val5 = QGenericArgument(),
                                  QGenericArgument val6 = QGenericArgument(),
                                  QGenericArgument val7 = QGenericArgument(),
                                  QGenericArgument val8 = QGenericArgument(),
                                  QGenericArgument val9 = QGenericArgument());
    SenderHandle methodStart(quint16 functionId, QGenericArgument val0 = QGenericArgument(),
                             QGenericArgument val1 = QGenericArgument(),
                             QGenericArgument val2 = QGenericArgument(),
                             QGenericArgument val3 = QGenericArgument(),
                             QGenericArgument val4 = QGenericArgument(),
                             QGenericArgument val5 = QGenericArgument(),
                             QGenericArgument val6 = QGenericArgument(),
                             QGenericArgument val7 = QGenericArgument(),
                             QGenericArgument val8 = QGenericArgument(),
                             QGenericArgument val9 = QGenericArgument());
    SenderHandle methodAbort(quint16 functionId, QGenericArgument val0 = QGenericArgument(),
                             QGenericArgument val1 = QGenericArgument(),
                             QGenericArgument val2 = QGenericArgument(),
                             QGenericArgument val3 = QGenericArgument(),
                             QGenericArgument val4 = QGenericArgument(),
                             QGenericArgument val5 = QGenericArgument(),
                             QGenericArgument val6 = QGenericArgument(),
                             QGenericArgument val7 = QGenericArgument(),
                             QGenericArgument val8 = QGenericArgument(),
                             QGenericArgument val9 = QGenericArgument());
    SenderHandle methodStartResult(quint16 functionId, QGenericArgument val0 = QGenericArgument(),
                                   QGenericArgument val1 = QGenericArgument(),
                                   QGenericArgument val2 = QGenericArgument(),
                                   QGenericArgument val3 = QGenericArgument(),
                                   QGenericArgument val4 = QGenericArgument(),
                                   QGenericArgument val5 = QGenericArgument(),
                                   QGenericArgument val6 = QGenericArgument(),
                                   QGenericArgument val7 = QGenericArgument(),
                                   QGenericArgument val8 = QGenericArgument(),
                                   QGenericArgument val9 = QGenericArgument());
    void setMostProperty(quint16 functionId, QGenericArgument val0 = QGenericArgument(),
                         QGenericArgument val1 = QGenericArgument(),
                         QGenericArgument val2 = QGenericArgument(),
                         QGenericArgument val3 = QGenericArgument(),
                         QGenericArgument val4 = QGenericArgument(),
                         QGenericArgument val5 = QGenericArgument(),
                         QGenericArgument val6 = QGenericArgument(),
                         QGenericArgument val7 = QGenericArgument(),
                         QGenericArgument val8 = QGenericArgument(),
                         QGenericArgument val9 = QGenericArgument());

    void processMessage(const MostMessage& message) override;

public Q_SLOTS:
    // Asks the remote block for its function list (answered by supportedFunctionsChanged).
    void updateSupportedFunctions();

Q_SIGNALS:
    void connected(quint16 deviceId);
    void disconnected();
    void aboutToDisconnect();
    void supportedFunctionsChanged(FunctionIdList functions);

private Q_SLOTS:
    void _q_setSupportedFunctions(FunctionIdList functions);

private:
    Q_DISABLE_COPY(AbstractMostController)
    friend class AbstractMostControllerPrivate;
};
