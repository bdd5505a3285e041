#include "speech/private/logging_p.h"

const QLoggingCategory& lcKovSpeech()
{
    // Never destroyed: threads that still log while the process exits read a live category.
    static const QLoggingCategory& category = *new QLoggingCategory("kov.speech");
    return category;
}
