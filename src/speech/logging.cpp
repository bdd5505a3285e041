/*
 * Provides one shared log category, built on first use, debug output off by default.
 */
#include "speech/private/logging_p.h"

#include "core/private/neverdestroyed_p.h"

const QLoggingCategory& lcKovSpeech()
{
    static const Kov::NeverDestroyed<QLoggingCategory> category("kov.speech", QtInfoMsg);
    return *category;
}
