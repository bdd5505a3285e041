#pragma once

#include "context/harvesters/entertainmentharvester.h"

#include <QMutex>

class EntertainmentHarvesterPrivate
{
public:
    explicit EntertainmentHarvesterPrivate(EntertainmentHarvester* harvester)
        : q(harvester) {}

    static EntertainmentHarvesterPrivate* get(const EntertainmentHarvester* harvester) { return harvester->d.get(); }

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
