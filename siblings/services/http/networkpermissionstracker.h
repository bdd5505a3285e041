// The network permissions of online functions, in our stand-in for libKovServices. Include as
// "services/http/networkpermissionstracker.h".
//
// currentCapabilities() is a bit mask of what the platform allows now (bit 0: the network may
// be used at all; bit 1: online speech; further bits for other online functions);
// isThirdPartyActive() tells whether a third party dialog provider has been activated. A test or
// the demo host sets both; each change emits its signal in the setter's thread.
//
// Defaults: no capabilities, third party inactive. Every function may be called from any
// thread. Register the object with the ServiceFactory; it does not register itself.
#pragma once

#include "services/kovservices_export.h"

#include <QObject>

#include <memory>

class NetworkPermissionsTrackerPrivate;

class KOVSERVICES_EXPORT NetworkPermissionsTracker : public QObject
{
    Q_OBJECT

public:
    enum Capability : quint16 {
        NetworkAvailable = 0x0001,
        OnlineSpeech = 0x0002,
        OnlineServices = 0x0004
    };

    explicit NetworkPermissionsTracker(QObject* parent = nullptr);
    ~NetworkPermissionsTracker() override;

    quint16 currentCapabilities() const;
    bool isThirdPartyActive() const;

    void setCapabilities(quint16 capabilities);
    void setThirdPartyActive(bool active);

Q_SIGNALS:
    void capabilitiesChanged(quint16 capabilities);
    void thirdPartyActiveChanged(bool active);

private:
    friend class NetworkPermissionsTrackerPrivate;
    std::unique_ptr<NetworkPermissionsTrackerPrivate> const d;
};
