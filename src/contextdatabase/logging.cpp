#include "contextdatabase/private/logging_p.h"

const QLoggingCategory& lcKovContextDatabase()
{
    // Never destroyed: threads that still log while the process exits read a live category.
    static const QLoggingCategory& category = *new QLoggingCategory("kov.contextdatabase");
    return category;
}
