/*
 * Creates the context log category on first use.
 */
#include "context/private/logging_p.h"

#include "core/private/neverdestroyed_p.h"

const QLoggingCategory& lcKovContext()
{
    // QtInfoMsg keeps debug output off unless logging rules enable it.
    static const Kov::NeverDestroyed<QLoggingCategory> category("kov.context", QtInfoMsg);
    return *category;
}
