#include "context/private/logging_p.h"

const QLoggingCategory& lcKovContext()
{
    // Never destroyed: threads that still log while the process exits read a live category.
    static const QLoggingCategory& category = *new QLoggingCategory("kov.context");
    return category;
}
