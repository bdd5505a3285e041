#pragma once

/// \file
/// The radio service of the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include "core/radiostation.h"

#include <QList>
#include <QString>

#include <memory>

class RadioServicePrivate;

/// The radio service, in our stand-in for libKovServices. Include as "services/radioservice.h".
///
/// It keeps the list of receivable stations of every tuner (wave band, DAB, satellite) as
/// RadioStation values, in the order a test sets them.
///
/// Queries (any thread, each journalled under its name with its argument):
/// - findByName(name): the stations whose name equals `name` ignoring letter case, in list order;
///    empty for an empty name or when none matches.
/// - findByGenre(genre): the stations whose genres contain `genre`, in list order; empty for
///    Genre_NotSet or when none matches.
/// Default answers: no stations, until a test sets them.
///
/// Test side: setStations() replaces the list and emits stationsChanged() the way delivery() says.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT RadioService : public QueryService
{
    Q_OBJECT

public:
    /// No stations.
    explicit RadioService(QObject* parent = nullptr);
    ~RadioService() override;

    /// The stations whose name equals `name` ignoring letter case, in list order; empty for an empty name.
    QList<RadioStation> findByName(const QString& name) const;
    /// The stations whose genres contain `genre`, in list order; empty for Genre_NotSet.
    QList<RadioStation> findByGenre(RadioStation::Genre genre) const;

    /// \name Test side
    /// What a test or a demo host sets; each setter takes effect for the calls that follow it.
    ///@{
    /// Replaces the station list and delivers stationsChanged().
    void setStations(const QList<RadioStation>& stations);
    /// The station list as set.
    QList<RadioStation> stations() const;

    ///@}
Q_SIGNALS:
    /// The station list was replaced.
    void stationsChanged();

private:
    Q_DISABLE_COPY(RadioService)
    friend class RadioServicePrivate;
    std::unique_ptr<RadioServicePrivate> const d;
};
