/*
 * Spaces out repeated attempts: each refusal restarts a single-shot timer with a longer, capped
 * wait, and its expiry, like a state change of the watched service, calls the stored resume
 * function.
 */
#include "speech/nuance/nlu/private/nluserviceretry_p.h"

#include "speech/nuance/nlu/nluservicemanager.h"

#include <algorithm>
#include <utility>

NluServiceRetry::NluServiceRetry(std::function<void()> resume, QObject* parent)
    : QObject(parent)
    , m_resume(std::move(resume))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this]() { m_resume(); });
}

NluServiceRetry::~NluServiceRetry() = default;

void NluServiceRetry::watch(NluServiceManager* service, Qt::ConnectionType type)
{
    connect(service, &NluServiceManager::stateChanged, this, [this]() { m_resume(); }, type);
}

int NluServiceRetry::interval(int refusal) const
{
    // Doubling without overflow: stop once the cap is reached.
    qint64 wait = std::max(initialInterval, 0);
    for (int i = 1; i < refusal && wait < maximumInterval; ++i)
        wait *= 2;
    // With 100 as the initial wait and a cap of 1000, refusals 1 to 5 give 100, 200, 400, 800 and
    // 1000.
    return int(std::min<qint64>(wait, std::max(maximumInterval, initialInterval)));
}

bool NluServiceRetry::refused()
{
    ++m_refusals;
    m_timer.start(interval(m_refusals));
    // True once per run of refusals, on the first one past the burst.
    return m_refusals == burst + 1;
}

void NluServiceRetry::accepted()
{
    m_refusals = 0;
}

void NluServiceRetry::reset()
{
    m_timer.stop();
    m_refusals = 0;
}
