/*
 * Holds the controller-side state behind AbstractMostController, on top of the shared event filter
 * data. It overrides only the handling of method messages; property messages and processing errors
 * keep the base class's behaviour.
 */
#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/abstractmostcontroller.h"
#include "ipc/most/private/abstractmosteventfilter_p.h"

class KOVIPC_AUTOTEST_EXPORT AbstractMostControllerPrivate : public AbstractMostEventFilterPrivate
{
public:
    explicit AbstractMostControllerPrivate(AbstractMostController* controller);

    /* The downcast is unchecked: it holds only while a controller's private object is created as
       this class. */
    static AbstractMostControllerPrivate* get(const AbstractMostController* controller)
    {
        return static_cast<AbstractMostControllerPrivate*>(
            AbstractMostEventFilterPrivate::get(controller));
    }

    void processMethodMessage(MostClientId clientId, quint16 functionId, quint8 opType,
                              const QByteArray& payload) override;

    bool alwaysAvailable = false;
    quint16 senderHandleId = 0;
    quint16 senderHandleMask = 0;
    FunctionIdList supportedFunctions;
};
