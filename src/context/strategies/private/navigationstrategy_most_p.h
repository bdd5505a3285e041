#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/private/navigationstrategy_p.h"

#include "services/navigationstdcontroller.h"

#include <QObject>
#include <QThreadPool>

#include <functional>

// The navigation back end of the cars whose navigation is a MOST controller: the hints' ids are
// translated into location input results inside an array window, whose texts fill the name and
// phonetic slots.
class KOVCONTEXT_AUTOTEST_EXPORT NavigationStrategyMostPrivate : public QObject, public NavigationStrategyAbstractPrivate
{
    Q_OBJECT

public:
    explicit NavigationStrategyMostPrivate(NavigationStrategy* strategy);
    ~NavigationStrategyMostPrivate() override;

    bool run(RecognizerIntent& intent) override;
    void abort() override;

    // Waits until every window closing started in the background has ended (tests).
    bool waitForCleanups(int timeoutMs);

    // The selection-criterion codes whose texts belong to the slot (none for other slots).
    static QList<quint16> criteria(quint16 slot);
    QString generateTranslationOptions(const RecognizerIntent& intent) const;
    void addMissingIdsIfNeeded(RecognizerIntent& intent);
    // Fills the hints from the given results.
    void addOrthographies(RecognizerIntent& intent, const QList<LocationInputResult>& results);
    void removeDuplicatedSpecialCities(RecognizerIntent& intent);
    void removeDuplicatedResults(RecognizerIntent& intent);
    QSet<QString> extractsIds(const RecognizerHint& hint) const;

public Q_SLOTS:
    void subscribeToNavigationStdController();
    void unsubscribeFromNavigationStdController();

private Q_SLOTS:
    void _q_inputResultListChanged();
    void _q_sdsTranslateListFailed(quint8 code, const QByteArray& info);
    void _q_createArrayWindowSucceeded(const SenderHandle& handle, quint16 window);
    void _q_createArrayWindowFailed(const SenderHandle& handle, quint8 code, const QByteArray& info);
    void _q_destroyArrayWindowSucceeded(const SenderHandle& handle);
    void _q_destroyArrayWindowFailed(const SenderHandle& handle, quint8 code, const QByteArray& info);

private:
    enum CallKind { CreateWindowCall = 1, DestroyWindowCall, TranslateCall };

    void waitForBackgroundWork() override;
    bool hasServiceLocked() const override { return navigationStdController != nullptr; }

    // Blocking calls, each in a task of the global pool; true when their own answer was a
    // success.
    bool createArrayWindow();
    bool destroyArrayWindow();
    bool callSdsTranslateList(const QString& ids, const QString& options);
    bool blockingCall(CallKind kind, bool abortable,
                      const std::function<SenderHandle(NavigationStdController*)>& request, bool withHandle);
    void cleanupArrayWindow(bool wait);

    NavigationStdController* navigationStdController = nullptr; // guarded by callMutex
    QThreadPool cleanups;
};
