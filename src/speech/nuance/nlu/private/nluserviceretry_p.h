#pragma once

#include "speech/kovspeech_export.h"

#include <QObject>
#include <QTimer>

#include <functional>

class NluServiceManager;

// Readiness and retry of an engine back end that feeds the speech server from a queue (static and
// navigation vocabularies, phonetizer). It calls the back end's resume function whenever the
// speech service changes its state, queued by default: the service announces its states from
// inside the very requests the back end makes, and a resume from there would re-enter the back end.
// After a refusal it calls resume again later: the first retry waits initialInterval, every
// further one twice as long up to maximumInterval, and retries never stop, so the back end is
// back at work soon after the server accepts again without flooding a server that keeps
// refusing. burstEnded() tells when the first `burst` retries have gone by, the moment a back end
// reports the trouble. Lives in the back end's thread; the back end owns it.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceRetry : public QObject
{
    Q_OBJECT

public:
    explicit NluServiceRetry(std::function<void()> resume, QObject* parent = nullptr);
    ~NluServiceRetry() override;

    // Resumes on every state change of the service. The static vocabulary asks for a direct call:
    // it must see the state change before the answer that caused it.
    void watch(NluServiceManager* service, Qt::ConnectionType type = Qt::QueuedConnection);

    // The server refused: resume after the next interval. True when this refusal is the last of
    // the burst (report it then, once).
    bool refused();
    // The server took a request: the next refusal starts a new burst.
    void accepted();
    // Forgets the refusals and any pending retry.
    void reset();
    // A retry is pending; the back end sends nothing meanwhile.
    bool isWaiting() const { return m_timer.isActive(); }
    // Refusals since the last accepted request.
    int refusals() const { return m_refusals; }
    // The wait before the retry of the given refusal (1 for the first).
    int interval(int refusal) const;

    // Settable so that tests need not wait.
    int initialInterval = 1000;
    int maximumInterval = 60000;
    int burst = 3;

private:
    std::function<void()> m_resume;
    QTimer m_timer;
    int m_refusals = 0;
};
