// The entertainment (media) service, in our stand-in for libKovServices. Include as
// "services/entertainmentservice.h".
//
// What the phonetization status needs of it: whether a media device is still being
// initialised (its media library then cannot be searched by voice yet).
// isAnyDeviceInInitialization() may be called from any thread and is journalled under its name.
// Default answer: false (no device initialising), until a test sets it. A change emits
// devicesInitializationChanged() the way delivery() says.
#pragma once

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include <memory>

class EntertainmentServicePrivate;

class KOVSERVICES_EXPORT EntertainmentService : public QueryService
{
    Q_OBJECT

public:
    explicit EntertainmentService(QObject* parent = nullptr);
    ~EntertainmentService() override;

    bool isAnyDeviceInInitialization() const;

    // Test side.
    void setAnyDeviceInInitialization(bool initializing);

Q_SIGNALS:
    void devicesInitializationChanged();

private:
    Q_DISABLE_COPY(EntertainmentService)
    friend class EntertainmentServicePrivate;
    std::unique_ptr<EntertainmentServicePrivate> const d;
};
