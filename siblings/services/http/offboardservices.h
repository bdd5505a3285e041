// The online back-end services, in our stand-in for libKovServices. Include as
// "services/http/offboardservices.h".
//
// Hands out HTTP connections to the back end of an online application and the URL its requests
// go to. Each application's URL is set with setRequestUrl() (by a test, or the demo host from
// its command line); an application without one gets no connection (warning). Only "http"
// URLs are served: this stand-in speaks plain HTTP.
//
// createConnection() makes a new HttpBackendClient for the host and port of the application's
// URL (not connected yet), with the extra headers set here (e.g. "HU-Version"). The services
// object owns every connection it made and deletes them when it is destroyed; a user never
// deletes one. setConnectionsAvailable(false) makes createConnection() give none (a fault to
// inject); connectionsCreated() counts the connections made.
//
// Threading: every function may be called from any thread. httpClientMutex() is the lock users
// hold around their use of a connection; it is recursive, so a holder may lock it again.
//
// Register the object with the ServiceFactory for users to find it; the class does not register
// itself.
#pragma once

#include "services/kovservices_export.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <memory>

class HttpBackendClient;
class OffboardServicesPrivate;

class KOVSERVICES_EXPORT OffboardServices : public QObject
{
    Q_OBJECT

public:
    // The online applications, by their platform numbers.
    enum Application {
        NoApplication = 0,
        OnlineNavigation = 1,
        OnlineWeather = 2,
        SpeechToText = 3,
        OnlineNews = 4,
        ThirdPartyKeyword = 9,
        ThirdPartyDialog = 10
    };
    Q_ENUM(Application)

    explicit OffboardServices(QObject* parent = nullptr);
    ~OffboardServices() override;

    QRecursiveMutex* httpClientMutex() const;

    // A new, unconnected connection to the application's back end; null when none can be made.
    HttpBackendClient* createConnection(Application application);
    // The URL requests of the application go to; empty when none is set.
    QString createRequestUrl(Application application) const;

    void setRequestUrl(Application application, const QString& url);
    QMap<QByteArray, QByteArray> extraHeaders() const;
    void setExtraHeader(const QByteArray& name, const QByteArray& value);
    void setConnectionsAvailable(bool available);
    int connectionsCreated() const;

private:
    friend class OffboardServicesPrivate;
    std::unique_ptr<OffboardServicesPrivate> const d;
};
