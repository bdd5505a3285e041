#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/private/navigationstrategy_p.h"

#include "core/parsers/ecofile.h"
#include "services/navigationproxy.h"
#include "vyq/vyqresulttype.h"

#include <QMap>
#include <QObject>
#include <QThreadPool>

// The navigation back end of the cars whose navigation is reached through the navigation proxy:
// names and phonetics come from an ECO orthography file the proxy writes, and the recognized
// entries are reported back to it.
class KOVCONTEXT_AUTOTEST_EXPORT NavigationStrategyVyqPrivate : public QObject, public NavigationStrategyAbstractPrivate
{
    Q_OBJECT

public:
    explicit NavigationStrategyVyqPrivate(NavigationStrategy* strategy);
    ~NavigationStrategyVyqPrivate() override;

    bool run(RecognizerIntent& intent) override;
    void abort() override;
    void sendResultsToNavigation() override;

    // Waits until every report started by sendResultsToNavigation() has ended (tests).
    bool waitForReports(int timeoutMs);
    // The stored incomplete intent (tests).
    RecognizerIntent pendingIntentCopy() const;

    // Reading and rewriting with an orthography file; no service involved.
    static bool parseOrthographyFile(const QString& path, QMap<QString, EcoFile::Row>& rows);
    void setOrthographiesFromResult(quint16 idSlot, quint16 nameSlot, const RecognizerIntent& intent,
                                    QMap<QString, EcoFile::Row>& rows);
    void modifyValues(QList<RecognizerHint>& hints, const QMap<QString, EcoFile::Row>& rows);
    void prepareRecognizedSpeechEntries(const RecognizerIntent& intent, const QMap<QString, EcoFile::Row>& rows,
                                        QList<NavigationProxy::RecognizedSpeechEntry>& entries);
    void removeRedundantStates(RecognizerIntent& intent);
    bool containsState(const RecognizerIntent& intent) const;

    static NavigationProxy::InputFieldType inputFieldType(int slot);

public Q_SLOTS:
    void subscribeToNavigationProxy();
    void unsubscribeFromNavigationProxy();

private Q_SLOTS:
    void _q_getSpeechOrthographiesSucceeded(const QString& filePath);
    void _q_getSpeechOrthographiesFailed(VYQ::ResultType result);
    void _q_setRecognizedSpeechInputSucceeded();
    void _q_setRecognizedSpeechInputFailed(VYQ::ResultType result);
    void _q_startSpeechInputSucceeded();
    void _q_startSpeechInputFailed(VYQ::ResultType result);

private:
    enum CallKind { StartSpeechInputCall = 1, OrthographiesCall, RecognizedInputCall };

    void waitForBackgroundWork() override;
    bool hasServiceLocked() const override { return navigationProxy != nullptr; }

    // The intent-level work of one run, once the back end's turn is taken.
    bool runInTurn(RecognizerIntent& intent);
    // A report of the stored intent, in the background.
    void report(RecognizerIntent intent);

    // Blocking calls, each in a task of the global pool; `abortable` for those of a run.
    bool startSpeechInput(NavigationContext::Mode mode, quint16 criterion, bool abortable);
    bool getSpeechOrthographiesFilePath(const QStringList& ids, bool abortable, QString* path);
    bool setRecognizedSpeechInput(const QList<NavigationProxy::RecognizedSpeechEntry>& entries, bool abortable);
    bool blockingCall(CallKind kind, bool abortable, const std::function<void(NavigationProxy*)>& request,
                      QString* value);

    bool processResults(RecognizerIntent& intent, bool abortable);
    bool processResults(RecognizerIntent& intent, const QStringList& ids, bool abortable);
    bool getSpeechOrthographies(const RecognizerIntent& intent, const QStringList& ids, bool abortable,
                                QString* path);
    bool stopped(bool abortable) const;

    NavigationProxy* navigationProxy = nullptr; // guarded by callMutex
    RecognizerIntent pendingIntent;             // guarded by callMutex
    QThreadPool reports;                        // one report at a time, in call order
};
