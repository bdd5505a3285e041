#include "services/private/logging_p.h"

const QLoggingCategory& lcKovPlatform()
{
    // Never destroyed: threads that still log while the process exits read a live category.
    static const QLoggingCategory& category = *new QLoggingCategory("kov.platform");
    return category;
}
