/*
 * Builds the kov.core logging category on first use, logging from info level up.
 */
#include "core/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"

const QLoggingCategory& lcKovCore()
{
    static const Kov::NeverDestroyed<QLoggingCategory> category("kov.core", QtInfoMsg);
    return *category;
}
