/*
 * Each of the three calls is journalled, looks up its scripted outcome under the data mutex and
 * passes it to answer(), which turns it into a signal handed to the base class's deliver(). The
 * two window calls also draw a handle first, and the signal carries it back so that the caller can
 * match answer to call. A translation has no handle; its success copies the scripted results into
 * the published list before notifying. The mutex guards the script, the counters and both lists,
 * and is released before each delivery.
 */
#include "services/navigationstdcontroller.h"

#include <QMutexLocker>

NavigationStdController::NavigationStdController(QObject* parent)
    : QueryService(parent)
{
}

NavigationStdController::~NavigationStdController()
{
    // Deliveries capture this and use its members, so they have to end here; by the time the base
    // destructor runs, those members are gone.
    stopDeliveries();
}

SenderHandle NavigationStdController::initializeArrayWindow()
{
    const SenderHandle handle = nextHandle(CreateArrayWindow);
    record("initializeArrayWindow", {QVariant::fromValue(handle)});
    Answer how;
    {
        QMutexLocker locker(&dataMutex());
        how = m_answers[CreateArrayWindow];
    }
    // With synchronous delivery the signal fires inside this line, so a slot sees the handle
    // before the caller has received it.
    answer(CreateArrayWindow, handle, how);
    return handle;
}

SenderHandle NavigationStdController::destroyArrayWindow()
{
    const SenderHandle handle = nextHandle(DestroyArrayWindow);
    record("destroyArrayWindow", {QVariant::fromValue(handle)});
    Answer how;
    {
        QMutexLocker locker(&dataMutex());
        how = m_answers[DestroyArrayWindow];
    }
    answer(DestroyArrayWindow, handle, how);
    return handle;
}

void NavigationStdController::sdsTranslateList(const QString& ids, const QString& first,
                                               const QString& second, const QString& options)
{
    record("sdsTranslateList", {ids, first, second, options});
    Answer how;
    {
        QMutexLocker locker(&dataMutex());
        how = m_answers[SdsTranslateList];
    }
    answer(SdsTranslateList, SenderHandle(), how);
}

QList<LocationInputResult> NavigationStdController::locationInputResultList() const
{
    record("locationInputResultList");
    // Held until the returned copy has been made, so a delivery in another thread cannot replace
    // the list halfway.
    QMutexLocker locker(&dataMutex());
    return m_published;
}

void NavigationStdController::setAnswer(Method method, Answer answer)
{
    QMutexLocker locker(&dataMutex());
    m_answers[method] = answer;
}

void NavigationStdController::setError(quint8 code, const QByteArray& info)
{
    QMutexLocker locker(&dataMutex());
    m_code = code;
    m_info = info;
}

void NavigationStdController::setTranslation(const QList<LocationInputResult>& results)
{
    QMutexLocker locker(&dataMutex());
    m_translation = results;
}

void NavigationStdController::setLocationInputResultList(const QList<LocationInputResult>& results)
{
    {
        QMutexLocker locker(&dataMutex());
        m_published = results;
    }
    // Emitted after the lock is released, because a slot run synchronously may well call
    // locationInputResultList(), which takes the same mutex.
    deliver([this] { emit inputResultListChanged(); });
}

void NavigationStdController::injectAnswer(Method method, const SenderHandle& handle, bool succeeded)
{
    // Bypasses the outcome set with setAnswer() but otherwise acts as a real answer: a successful
    // translation still publishes the scripted results.
    answer(method, handle, succeeded ? Succeed : Fail);
}

SenderHandle NavigationStdController::nextHandle(Method method)
{
    QMutexLocker locker(&dataMutex());
    // Handles run from 0x1000 to 0x1FFF: counter 0 gives 0x1000, counter 5 gives 0x1005, and after
    // 4096 calls the sequence starts over. Each method counts separately, so a create and a
    // destroy can carry equal handles.
    const quint16 value = quint16(0x1000 | (m_counters[method] & 0x0FFF));
    m_counters[method] = quint16((m_counters[method] + 1) & 0x0FFF);
    return SenderHandle(value, true);
}

void NavigationStdController::answer(Method method, const SenderHandle& handle, Answer how)
{
    if (how == Ignore)
        return;
    // Code and info are copied now and captured by value, so a later setError() does not alter a
    // failure already waiting for delivery.
    quint8 code;
    QByteArray info;
    {
        QMutexLocker locker(&dataMutex());
        code = m_code;
        info = m_info;
    }
    const bool ok = how == Succeed;
    switch (method) {
    case CreateArrayWindow: {
        quint16 window;
        {
            QMutexLocker locker(&dataMutex());
            // Advances for a failed answer too, so the numbers of successful windows can have
            // gaps; the first answer takes 1.
            window = ++m_window;
        }
        if (ok)
            deliver([this, handle, window] { emit createArrayWindowSucceeded(handle, window); });
        else
            deliver([this, handle, code, info] { emit createArrayWindowFailed(handle, code, info); });
        break;
    }
    case DestroyArrayWindow:
        if (ok)
            deliver([this, handle] { emit destroyArrayWindowSucceeded(handle); });
        else
            deliver([this, handle, code, info] { emit destroyArrayWindowFailed(handle, code, info); });
        break;
    case SdsTranslateList:
        if (ok) {
            // Published when the answer is given, so a later answer never shows early.
            deliver([this] {
                {
                    QMutexLocker locker(&dataMutex());
                    m_published = m_translation;
                }
                emit inputResultListChanged();
            });
        } else {
            deliver([this, code, info] { emit sdsTranslateListFailed(code, info); });
        }
        break;
    }
}
