#pragma once

#include "context/harvesters/private/abstractharvester_p.h"

#include "context/harvesters/entertainmentharvester.h"

#include <QMutex>

class EntertainmentHarvesterPrivate : public AbstractHarvesterPrivate
{
public:
    explicit EntertainmentHarvesterPrivate(EntertainmentHarvester* harvester)
        : AbstractHarvesterPrivate(harvester, nullptr)
        , q(harvester) {}

    static EntertainmentHarvesterPrivate* get(const EntertainmentHarvester* harvester) { return harvester->d; }

    // Takes the services registered now (for tests, which do not wait for the registry).
    void subscribeToServices() { q->subscribeToServices(); }

    // The id the recognizer uses for "unknown" of the tag, read once per process.
    static quint32 unknownId(EntertainmentService::Tag tag);

    // One track lookup; `name` and `uuid` are the Track fields of the tag.
    EntertainmentHarvester::Track track(quint32 id, EntertainmentService::Tag tag, const char* word,
                                        QByteArray EntertainmentHarvester::Track::*name,
                                        QByteArray EntertainmentHarvester::Track::*uuid) const;

    // Disconnects from the held service and forgets it; `mutex` is held by the caller.
    void clearService();

    EntertainmentHarvester* const q;
    // Held for a whole lookup, so that the service cannot be swapped in the middle of one.
    mutable QMutex mutex;
    EntertainmentService* service = nullptr;
    // The same object, kept as the QObject it is while it emits destroyed().
    QObject* serviceObject = nullptr;
};
