#pragma once

#include "context/strategies/private/abstractstrategy_p.h"

#include "context/kovcontext_export.h"
#include "context/strategies/navigationstrategy.h"

#include "core/navigationcontext.h"
#include "ipc/most/senderhandle.h"
#include "speech/dialogspecgen.h"
#include "speech/recognizerresult.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>

// What both navigation back ends share: the host's settings, the slot tables, the id lists and
// duplicate removal, and the bookkeeping of blocking service calls.
//
// A blocking call is opened before its request is sent, so an answer given inside the request
// (or from another thread before the caller waits) is kept; it then waits under `callMutex`
// with a predicate until its own answer, the run's cancellation, the service going away or the
// time-out. Answers that match no open call are dropped.
class KOVCONTEXT_AUTOTEST_EXPORT NavigationStrategyAbstractPrivate : public AbstractStrategyPrivate
{
public:
    explicit NavigationStrategyAbstractPrivate(NavigationStrategy* strategy);
    virtual ~NavigationStrategyAbstractPrivate();

    static NavigationStrategyAbstractPrivate* get(const NavigationStrategy* strategy)
    {
        return strategy->d;
    }

    virtual bool run(RecognizerIntent& intent) = 0;
    virtual void abort();
    virtual void sendResultsToNavigation();
    // Ends every wait for good and waits for the back end's background work; the back end
    // takes no further call. Run by each back end's destructor, or earlier at process exit.
    void shutDown();

    // The intents the strategy processes.
    static constexpr gen::NluIntent NavigationIntents[] = {
        gen::INTENT_Nav_EnterCitySlot, gen::INTENT_Nav_EnterCountrySlot, gen::INTENT_Nav_EnterHousenumberSlot,
        gen::INTENT_Nav_EnterIntersectionSlot, gen::INTENT_Nav_EnterStateProvinceSlot,
        gen::INTENT_Nav_EnterDistrictSlot, gen::INTENT_Nav_EnterStreetSlot, gen::INTENT_Nav_EnterZIPSlot,
        gen::INTENT_Nav_SetDestinationByAddress, gen::INTENT_Nav_SetDestinationByAddressSlot,
        gen::INTENT_Nav_SpellCitySlot, gen::INTENT_Nav_SpellIntersectionSlot, gen::INTENT_Nav_SpellStreetSlot,
        gen::INTENT_Nav_SpellCity, gen::INTENT_Nav_SpellIntersection, gen::INTENT_Nav_SpellStreet};
    static bool isNavigationIntent(int id);
    // The intents that set an address as the destination.
    static constexpr gen::NluIntent AddressIntents[] = {gen::INTENT_Nav_SetDestinationByAddress,
                                                        gen::INTENT_Nav_SetDestinationByAddressSlot};

    quint16 slotIdToSlotName(quint16 id) const;
    quint16 slotIdToSlotPhonetic(quint16 id) const;
    QSet<int> recognizedSlots(const RecognizerIntent& intent) const;
    bool isIncomplete(const RecognizerIntent& intent);
    void prepareIdListVyq(const RecognizerIntent& intent, QStringList& ids) const;
    void prepareIdListMost(const RecognizerIntent& intent, QStringList& ids) const;
    void removeDuplicatedAddresses(RecognizerIntent& intent);
    void removeDuplicatedSlots(RecognizerIntent& intent, quint16 slot);

    void setSpecialCitiesMapping(const QHash<QByteArray, QByteArray>& mapping);
    void setNavigationFilter(const QHash<unsigned short, QByteArray>& filter);
    void setNavigationContext(const NavigationContext& context);
    void setEcoFilePath(const QString& path);

    // Limit of every wait for a service answer (tests shorten it).
    void setTimeout(int milliseconds) { timeout.store(milliseconds); }
    int timeoutMs() const { return timeout.load(); }

    NavigationStrategy* const q;
    std::atomic<int> timeout{10000};
    const QSet<quint16> idSlots;
    const QSet<quint16> housenumberSlots;
    QString ecoFilePath;
    NavigationContext navigationContext;
    // Whether the host has heard that its navigation context is read by nothing.
    std::atomic<bool> warnedNavigationContext{false};
    QHash<unsigned short, QByteArray> navigationFilter;
    QHash<QByteArray, QByteArray> specialCitiesMapping;

protected:
    // One blocking service call.
    struct ServiceCall
    {
        int kind = 0;
        bool abortable = true; // ends when the run is cancelled
        bool handleKnown = false;
        SenderHandle handle;
        QList<QPair<SenderHandle, bool>> early; // answers that came before the handle was known
        bool answered = false;
        bool succeeded = false;
        QString value;
    };

    // True once the run the strategy runs in has been cancelled (false outside a run).
    bool isAborted() const;

    // All of these take `callMutex`.
    void openCall(ServiceCall* call);
    // The request's handle; an invalid one means nothing was sent and ends the call.
    void setCallHandle(ServiceCall* call, const SenderHandle& handle);
    // An answer without a handle, for the open call of that kind.
    void answerCall(int kind, bool succeeded, const QString& value = QString());
    void answerCall(int kind, const SenderHandle& handle, bool succeeded);
    // Waits for the call's answer; closes the call and tells whether it was answered.
    bool waitForCall(ServiceCall* call);
    // Wakes every waiter after something they test changed (under `callMutex`).
    void wakeCalls() { callChanged.wakeAll(); }

    // Takes the back end's turn for a run (abortable) or a background job; false when the run
    // was cancelled (or the back end is going away) first.
    bool acquireTurn(bool abortable);
    void releaseTurn();

    // Under `callMutex`: whether the service the back end talks to is there.
    virtual bool hasServiceLocked() const = 0;
    // Waits until the back end's own pool has no job left (a back end without one has none).
    virtual void waitForBackgroundWork() {}

    mutable QMutex callMutex;
    QWaitCondition callChanged;
    QList<ServiceCall*> openCalls;
    bool busy = false;
    bool shuttingDown = false;

private:
    bool stopsLocked(const ServiceCall* call) const;
};
