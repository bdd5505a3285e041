#pragma once

/// \file
/// The instrument cluster's controller, in the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include <QDate>

#include <memory>

class KombiInterfaceControllerPrivate;

/// The instrument cluster's controller, in our stand-in for libKovServices. Include as
/// "services/kombiinterfacecontroller.h".
///
/// It knows the cluster's current date (the car's calendar date, which the weather strategy
/// computes spoken dates from). currentDate() may be called from any thread and is journalled as
/// "currentDate". Default answer: the host's current date, until a test sets one with
/// setCurrentDate(); setting an invalid date makes the cluster report that it has none (an
/// invalid QDate). A change emits currentDateChanged() the way delivery() says.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT KombiInterfaceController : public QueryService
{
    Q_OBJECT

public:
    /// Answers the host's current date until a test sets one.
    explicit KombiInterfaceController(QObject* parent = nullptr);
    ~KombiInterfaceController() override;

    /// The cluster's current date; invalid when a test set an invalid one.
    QDate currentDate() const;

    /// \name Test side
    /// What a test or a demo host sets; each setter takes effect for the calls that follow it.
    ///@{
    void setCurrentDate(const QDate& date);
    /// Back to the host's current date.
    void resetCurrentDate();

    ///@}
Q_SIGNALS:
    /// The date was set or reset.
    void currentDateChanged();

private:
    Q_DISABLE_COPY(KombiInterfaceController)
    friend class KombiInterfaceControllerPrivate;
    std::unique_ptr<KombiInterfaceControllerPrivate> const d;
};
