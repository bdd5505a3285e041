// The reason a call failed, kept per thread until its facade takes it.
#include "contextdatabase/private/callfailure_p.h"

namespace {

// One small text per thread, empty unless the thread's call in progress failed.
thread_local QString t_noted;

} // namespace

void CallFailure::begin()
{
    t_noted.clear();
}

void CallFailure::note(const QString& reason)
{
    if (t_noted.isEmpty())
        t_noted = reason;
}

bool CallFailure::pending()
{
    return !t_noted.isEmpty();
}

QString CallFailure::take()
{
    QString reason;
    reason.swap(t_noted);
    return reason;
}
