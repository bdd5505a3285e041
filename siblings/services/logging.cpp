/*
 * Creates the shared log category on first use, with debug messages off by default.
 */
#include "services/private/logging_p.h"

#include "core/private/neverdestroyed_p.h"

const QLoggingCategory& lcKovPlatform()
{
    static const Kov::NeverDestroyed<QLoggingCategory> category("kov.platform", QtInfoMsg);
    return *category;
}
