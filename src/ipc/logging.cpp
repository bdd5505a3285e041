#include "ipc/private/logging_p.h"

const QLoggingCategory& lcKovIpc()
{
    // Never destroyed: threads that still log while the process exits read a live category.
    static const QLoggingCategory& category = *new QLoggingCategory("kov.ipc");
    return category;
}
