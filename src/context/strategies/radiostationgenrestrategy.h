#pragma once

#include "context/kovcontext_export.h"
#include "context/strategies/abstractstrategy.h"

#include "core/radiostation.h"

#include <QList>
#include <QObject>

#include <memory>

class RadioStationGenreStrategyPrivate;

// Turns a request for a station by genre into one hint per station of that genre, each with the
// station's name and tuning data; a station name is offered only once per intent.
class KOVCONTEXT_EXPORT RadioStationGenreStrategy : public QObject, public AbstractStrategy
{
    Q_OBJECT

public:
    RadioStationGenreStrategy();
    ~RadioStationGenreStrategy() override;

    using AbstractStrategy::run;
    bool run(RecognizerIntent& intent) override;
    ContextManager::StrategyType id() const override;

    // The radio service's stations of that genre; empty without a service or for no genre.
    QList<RadioStation> findByGenre(RadioStation::Genre genre) const;

public Q_SLOTS:
    void subscribeToService();
    void unsubscribeFromService();

protected:
    bool processValue(RecognizerIntent& intent);

private:
    Q_DISABLE_COPY(RadioStationGenreStrategy)
    friend class RadioStationGenreStrategyPrivate;
    std::unique_ptr<RadioStationGenreStrategyPrivate> const d;
};
