#include "core/private/logging_p.h"

const QLoggingCategory& lcKovCore()
{
    // Never destroyed: threads that still log while the process exits read a live category.
    static const QLoggingCategory& category = *new QLoggingCategory("kov.core");
    return category;
}
