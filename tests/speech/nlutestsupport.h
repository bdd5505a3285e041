/*
 * Gives service tests a log of signals as plain strings and a way to start from a new service. A
 * recorder connects to its service on construction and turns each signal into one entry, a name
 * and a value, so a test can compare the whole sequence with an expected list. It also notes
 * whether a signal was emitted outside the service's thread. A recorder has to be built before the
 * signals it is to catch.
 */
#pragma once

// Shared fixtures of the speech service tests: a recorder of the service's signals in the order
// they came, and a fresh service per test.

#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "core/kovglobalinstance.h"

#include <QDebug>
#include <QMetaEnum>
#include <QStringList>
#include <QThread>

class SignalRecorder
{
public:
    explicit SignalRecorder(NluServiceManager* service)
        : m_service(service)
    {
        // The lambdas have no context object, so Qt calls them directly in the emitting thread,
        // which is what lets record() check that thread. The state is read as the signal arrives,
        // giving for example "stateChanged Available".
        add(QObject::connect(service, &NluServiceManager::stateChanged, [this, service]() {
            record(QStringLiteral("stateChanged ")
                   + QLatin1String(QMetaEnum::fromType<NluServiceManager::State>().valueToKey(service->state())));
        }));
        add(QObject::connect(service, &NluServiceManager::activityFlagsChanged, [this, service]() {
            record(QStringLiteral("activityFlagsChanged ") + QString::number(service->activityFlags()));
        }));
        add(QObject::connect(service, &NluServiceManager::activityFinished,
                             [this](NluServiceManager::ActivityFlag flag) {
                                 record(QStringLiteral("activityFinished ") + QString::number(int(flag)));
                             }));
        add(QObject::connect(service, &NluServiceManager::initializationFinished, [this](NluStatus status) {
            record(QStringLiteral("initializationFinished ") + QString::number(int(status)));
        }));
        add(QObject::connect(service, &NluServiceManager::recognizerLanguageChanged, [this](NluStatus status) {
            record(QStringLiteral("recognizerLanguageChanged ") + QString::number(int(status)));
        }));
        add(QObject::connect(service, &NluServiceManager::prompterLanguageChanged, [this](NluStatus status) {
            record(QStringLiteral("prompterLanguageChanged ") + QString::number(int(status)));
        }));
    }

    ~SignalRecorder()
    {
        // The lambdas capture this, so a service that outlives the recorder would otherwise write
        // into a destroyed object.
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
    }

    QStringList events() const { return m_events; }
    void clear() { m_events.clear(); }
    // Whether every event came in the service's thread.
    bool allInServiceThread() const { return m_allInServiceThread; }

private:
    void add(const QMetaObject::Connection& connection) { m_connections.append(connection); }
    void record(const QString& event)
    {
        if (QThread::currentThread() != m_service->thread())
            m_allInServiceThread = false;
        m_events.append(event);
    }

    NluServiceManager* m_service;
    QList<QMetaObject::Connection> m_connections;
    QStringList m_events;
    // Goes false at the first stray signal and stays so: clear() empties the events but not this.
    bool m_allInServiceThread = true;
};

// Deletes the process's service so that the next instance() builds a fresh one.
inline void dropService()
{
    SingletonTracker::erase("NluServiceManager");
}
