// The car's navigation reached as a MOST controller, in our stand-in for libKovServices.
// Include as "services/navigationstdcontroller.h".
//
// The navigation translates database ids into location input results inside an array window:
// - initializeArrayWindow() returns the call's SenderHandle and is answered by
//   createArrayWindowSucceeded(handle, window) or createArrayWindowFailed(handle, code, info);
// - destroyArrayWindow() likewise with destroyArrayWindowSucceeded(handle) / ...Failed(...);
// - sdsTranslateList(ids, a, b, options) publishes the results a test set with
//   setTranslation() as locationInputResultList() and emits inputResultListChanged(), or emits
//   sdsTranslateListFailed(code, info).
// How each call answers is scripted per call with setAnswer() (Succeed by default, Fail, or
// Ignore: never), and when with QueryService's delivery: inside the call (Synchronous, the
// default), later from the service's own thread (Later), or never (Never). Handles of each
// method count up from 0x1000 (valid), as an acknowledged MOST method's do; a test can emit an
// answer for any handle with injectAnswer().
//
// Threading: calls from any thread; a Synchronous answer is emitted in the calling thread
// before the call returns. Journal entries: "initializeArrayWindow" {handle},
// "destroyArrayWindow" {handle}, "sdsTranslateList" {ids, a, b, options},
// "locationInputResultList" {}.
#pragma once

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include "core/navigationcontext.h"
#include "ipc/most/senderhandle.h"

#include <QByteArray>
#include <QList>
#include <QString>

class KOVSERVICES_EXPORT NavigationStdController : public QueryService
{
    Q_OBJECT

public:
    enum Method { CreateArrayWindow, DestroyArrayWindow, SdsTranslateList };
    Q_ENUM(Method)
    enum Answer { Succeed, Fail, Ignore };
    Q_ENUM(Answer)

    explicit NavigationStdController(QObject* parent = nullptr);
    ~NavigationStdController() override;

    SenderHandle initializeArrayWindow();
    SenderHandle destroyArrayWindow();
    void sdsTranslateList(const QString& ids, const QString& first, const QString& second,
                          const QString& options);
    QList<LocationInputResult> locationInputResultList() const;

    // Test side.
    void setAnswer(Method method, Answer answer);
    void setError(quint8 code, const QByteArray& info);
    // What the next successful translation publishes.
    void setTranslation(const QList<LocationInputResult>& results);
    // Replaces the published list at once and notifies (a change no call asked for).
    void setLocationInputResultList(const QList<LocationInputResult>& results);
    // Emits an answer of `method` carrying `handle` (for translations the handle is unused).
    void injectAnswer(Method method, const SenderHandle& handle, bool succeeded);

Q_SIGNALS:
    void inputResultListChanged();
    void sdsTranslateListFailed(quint8 code, const QByteArray& info);
    void createArrayWindowSucceeded(const SenderHandle& handle, quint16 window);
    void createArrayWindowFailed(const SenderHandle& handle, quint8 code, const QByteArray& info);
    void destroyArrayWindowSucceeded(const SenderHandle& handle);
    void destroyArrayWindowFailed(const SenderHandle& handle, quint8 code, const QByteArray& info);

private:
    SenderHandle nextHandle(Method method);
    void answer(Method method, const SenderHandle& handle, Answer answer);

    Answer m_answers[3] = {Succeed, Succeed, Succeed}; // guarded by dataMutex()
    quint16 m_counters[3] = {0, 0, 0};
    quint8 m_code = 1;
    QByteArray m_info;
    quint16 m_window = 0;
    QList<LocationInputResult> m_translation;
    QList<LocationInputResult> m_published;
};
