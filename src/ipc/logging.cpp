/*
 * Creates the kov.ipc logging category on first use, enabled from info level up.
 */
#include "ipc/private/logging_p.h"

#include "core/private/neverdestroyed_p.h"

const QLoggingCategory& lcKovIpc()
{
    static const Kov::NeverDestroyed<QLoggingCategory> category("kov.ipc", QtInfoMsg);
    return *category;
}
