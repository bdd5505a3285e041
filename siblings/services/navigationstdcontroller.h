#pragma once

/// \file
/// The car's navigation as a MOST controller, in the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include "core/navigationcontext.h"
#include "ipc/most/senderhandle.h"

#include <QByteArray>
#include <QList>
#include <QString>

/// The car's navigation reached as a MOST controller, in our stand-in for libKovServices.
/// Include as "services/navigationstdcontroller.h".
///
/// The navigation translates database ids into location input results inside an array window:
/// - initializeArrayWindow() returns the call's SenderHandle and is answered by
///    createArrayWindowSucceeded(handle, window) or createArrayWindowFailed(handle, code, info);
/// - destroyArrayWindow() likewise with destroyArrayWindowSucceeded(handle) / ...Failed(...);
/// - sdsTranslateList(ids, a, b, options) publishes the results a test set with
///    setTranslation() as locationInputResultList() and emits inputResultListChanged(), or emits
///    sdsTranslateListFailed(code, info).
/// How each call answers is scripted per call with setAnswer() (Succeed by default, Fail, or
/// Ignore: never), and when with QueryService's delivery: inside the call (Synchronous, the
/// default), later from the service's own thread (Later), or never (Never). Handles of each
/// method count up from 0x1000 (valid), as an acknowledged MOST method's do; a test can emit an
/// answer for any handle with injectAnswer().
///
/// Threading: calls from any thread; a Synchronous answer is emitted in the calling thread
/// before the call returns. Journal entries: "initializeArrayWindow" {handle},
/// "destroyArrayWindow" {handle}, "sdsTranslateList" {ids, a, b, options},
/// "locationInputResultList" {}.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT NavigationStdController : public QueryService
{
    Q_OBJECT

public:
    /// The three calls, as setAnswer() names them.
    enum Method { CreateArrayWindow, DestroyArrayWindow, SdsTranslateList };
    Q_ENUM(Method)
    /// How a call answers: with its success signal, its failure signal, or not at all.
    enum Answer { Succeed, Fail, Ignore };
    Q_ENUM(Answer)

    /// Every call succeeds, synchronously; nothing published.
    explicit NavigationStdController(QObject* parent = nullptr);
    ~NavigationStdController() override;

    /// Opens an array window; answered by createArrayWindowSucceeded() or createArrayWindowFailed() with the handle returned.
    SenderHandle initializeArrayWindow();
    /// Closes the array window; answered by destroyArrayWindowSucceeded() or destroyArrayWindowFailed() with the handle returned.
    SenderHandle destroyArrayWindow();
    /// Translates database ids: publishes the scripted results (inputResultListChanged()) or emits sdsTranslateListFailed().
    void sdsTranslateList(const QString& ids, const QString& first, const QString& second,
                          const QString& options);
    /// The published location input results.
    QList<LocationInputResult> locationInputResultList() const;

    /// \name Test side
    /// What a test or a demo host sets; each setter takes effect for the calls that follow it.
    ///@{
    /// How the call answers from now on.
    void setAnswer(Method method, Answer answer);
    /// The error code and information the failure signals carry.
    void setError(quint8 code, const QByteArray& info);
    /// What the next successful translation publishes.
    void setTranslation(const QList<LocationInputResult>& results);
    /// Replaces the published list at once and notifies (a change no call asked for).
    void setLocationInputResultList(const QList<LocationInputResult>& results);
    /// Emits an answer of `method` carrying `handle` (for translations the handle is unused).
    void injectAnswer(Method method, const SenderHandle& handle, bool succeeded);

    ///@}
Q_SIGNALS:
    /// locationInputResultList() has new results.
    void inputResultListChanged();
    /// sdsTranslateList() failed.
    void sdsTranslateListFailed(quint8 code, const QByteArray& info);
    /// The array window of the call with `handle` is open.
    void createArrayWindowSucceeded(const SenderHandle& handle, quint16 window);
    /// The array window of the call with `handle` could not be opened.
    void createArrayWindowFailed(const SenderHandle& handle, quint8 code, const QByteArray& info);
    /// The array window of the call with `handle` is closed.
    void destroyArrayWindowSucceeded(const SenderHandle& handle);
    /// The array window of the call with `handle` could not be closed.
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
