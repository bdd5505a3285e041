// The instrument cluster's controller, in our stand-in for libKovServices. Include as
// "services/kombiinterfacecontroller.h".
//
// It knows the cluster's current date (the car's calendar date, which the weather strategy
// computes spoken dates from). currentDate() may be called from any thread and is journalled as
// "currentDate". Default answer: the host's current date, until a test sets one with
// setCurrentDate(); setting an invalid date makes the cluster report that it has none (an
// invalid QDate). A change emits currentDateChanged() the way delivery() says.
#pragma once

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include <QDate>

#include <memory>

class KombiInterfaceControllerPrivate;

class KOVSERVICES_EXPORT KombiInterfaceController : public QueryService
{
    Q_OBJECT

public:
    explicit KombiInterfaceController(QObject* parent = nullptr);
    ~KombiInterfaceController() override;

    QDate currentDate() const;

    // Test side.
    void setCurrentDate(const QDate& date);
    // Back to the host's current date.
    void resetCurrentDate();

Q_SIGNALS:
    void currentDateChanged();

private:
    Q_DISABLE_COPY(KombiInterfaceController)
    friend class KombiInterfaceControllerPrivate;
    std::unique_ptr<KombiInterfaceControllerPrivate> const d;
};
