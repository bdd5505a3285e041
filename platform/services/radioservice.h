// The radio service, in our stand-in for libKovServices. Include as "services/radioservice.h".
//
// It keeps the list of receivable stations of every tuner (wave band, DAB, satellite) as
// RadioStation values, in the order a test sets them.
//
// Queries (any thread, each journalled under its name with its argument):
// - findByName(name): the stations whose name equals `name` ignoring letter case, in list order;
//   empty for an empty name or when none matches.
// - findByGenre(genre): the stations whose genres contain `genre`, in list order; empty for
//   Genre_NotSet or when none matches.
// Default answers: no stations, until a test sets them.
//
// Test side: setStations() replaces the list and emits stationsChanged() the way delivery() says.
#pragma once

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include "core/radiostation.h"

#include <QList>
#include <QString>

#include <memory>

class RadioServicePrivate;

class KOVSERVICES_EXPORT RadioService : public QueryService
{
    Q_OBJECT

public:
    explicit RadioService(QObject* parent = nullptr);
    ~RadioService() override;

    QList<RadioStation> findByName(const QString& name) const;
    QList<RadioStation> findByGenre(RadioStation::Genre genre) const;

    // Test side.
    void setStations(const QList<RadioStation>& stations);
    QList<RadioStation> stations() const;

Q_SIGNALS:
    void stationsChanged();

private:
    Q_DISABLE_COPY(RadioService)
    friend class RadioServicePrivate;
    std::unique_ptr<RadioServicePrivate> const d;
};
