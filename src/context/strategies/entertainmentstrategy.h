#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include <QByteArray>

#include <memory>

class EntertainmentStrategyPrivate;

// Rewrites the hints of the playlist and music intents with what the entertainment harvester
// knows of their media ids: each id becomes the item's uuid in hexadecimal, the name slot gets
// the item's name and the source slot the speech dialog's entertainment source. Music hints
// whose items lie on more than one source are dropped first, unless that would drop them all.
// Without an attached harvester the intents are left as they are.
class KOVCONTEXT_EXPORT EntertainmentStrategy : public AbstractStrategy
{
public:
    EntertainmentStrategy();
    ~EntertainmentStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;
    // Only an EntertainmentHarvester is taken; it may be attached from another thread than
    // the one that runs the strategy.
    void attachHarvester(AbstractHarvester* harvester) override;
    void detachHarvester(int type) override;

    // The uuid in lower-case hexadecimal, two digits per byte, as the host expects ids.
    QByteArray convertToHmiId(const QByteArray& uuid) const;

protected:
    bool processPlaylistValue(RecognizerIntent& intent);
    bool processMediumValue(RecognizerIntent& intent);
    bool isHintWithUniqueSource(const RecognizerHint& hint) const;
    void eraseHintsWithNonUniqueSources(RecognizerIntent& intent) const;

private:
    Q_DISABLE_COPY(EntertainmentStrategy)
    friend class EntertainmentStrategyPrivate;
    std::unique_ptr<EntertainmentStrategyPrivate> const d;
};
