/*
 * Builds the log category on the first call; debug messages are off by default.
 */
#include "contextdatabase/private/logging_p.h"

#include "core/private/neverdestroyed_p.h"

const QLoggingCategory& lcKovContextDatabase()
{
    static const Kov::NeverDestroyed<QLoggingCategory> category("kov.contextdatabase", QtInfoMsg);
    return *category;
}
