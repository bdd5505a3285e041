#pragma once

#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/nuance/nlu/private/nluserviceretry_p.h"

#include <QObject>

// What the engine back ends that feed the speech server from a queue (static and navigation
// vocabularies, phonetizer) do alike: how they hook up to the speech service, how they read the
// server's answer to a request, and how they hand a vocabulary batch over.
namespace NluQueueBackend {

constexpr NluStatus StatusAborted = nuance_natp_FB_STATUS_ABORTED;
constexpr NluStatus StatusFailed = nuance_natp_FB_STATUS_FAILED;
constexpr NluStatus StatusIgnored = nuance_natp_FB_STATUS_IGNORED;
constexpr NluStatus StatusInvalid = nuance_natp_FB_STATUS_INVALID;
constexpr NluStatus StatusOk = nuance_natp_FB_STATUS_OK;
constexpr NluStatus StatusPartial = nuance_natp_FB_STATUS_PARTIAL;

// How the server took a request.
enum class Reply {
    Accepted, // the request is with the server; its result comes later
    Refused,  // aborted, ignored or invalid: the server is busy elsewhere, worth sending again
    Failed,   // anything else
};

inline Reply replyTo(NluStatus status)
{
    switch (status) {
    case StatusOk:
        return Reply::Accepted;
    case StatusAborted:
    case StatusIgnored:
    case StatusInvalid:
        return Reply::Refused;
    default:
        return Reply::Failed;
    }
}

// Connects a back end to the speech service singleton and returns the service: the facade's
// enabledChanged() calls `resume` (automatic connection), and so does every state change of the
// service, through the retry (see NluServiceRetry::watch()).
template <class Facade, class Backend>
NluServiceManager* attach(Facade* facade, Backend* backend, void (Backend::*resume)(), NluServiceRetry& retry,
                          Qt::ConnectionType stateChanges = Qt::QueuedConnection)
{
    NluServiceManager* service = NluServiceManager::instance();
    QObject::connect(facade, &Facade::enabledChanged, backend, resume);
    retry.watch(service, stateChanges);
    return service;
}

// First thing in a back end's destructor: no signal of the facade or the service reaches it
// while its members go.
inline void detach(QObject* backend, QObject* facade, QObject* service)
{
    if (facade)
        QObject::disconnect(facade, nullptr, backend, nullptr);
    if (service)
        QObject::disconnect(service, nullptr, backend, nullptr);
}

// Stores whether a request is with the server; true when that changed.
inline bool setActive(bool& active, bool nowActive)
{
    const bool changed = nowActive != active;
    active = nowActive;
    return changed;
}

// A vocabulary back end after the server's result for the batch in flight: nothing is in flight
// any more; it reports its queue done, or else sends the next batch, unless the result was an
// abort, after which whoever aborted decides what comes next.
template <class Backend>
void finishBatch(Backend& backend, NluStatus result, bool queueEmpty)
{
    backend.current.clear();
    backend.updateActive();
    if (queueEmpty)
        emit backend.q->finished();
    else if (result != StatusAborted)
        backend.resumeLoading();
}

// Counts a vocabulary back end in or out of the uploads the recognizers' `ready` waits for (see
// SpeechInstances::vocabularyUploadsChanged()): pending while it is enabled and has a batch queued
// or with the server. `counted` holds whether it is counted now.
void countPending(bool& counted, bool pending, QObject* context);

// A batch taken from the queue to be sent: it counts as queued (state 1) and every file gets the
// checksum of its current content.
void takeBatch(VocabularyDataFile& file);

// The batch's files for a person to read: their paths, separated by ", ".
QString fileNames(const VocabularyDataFile& file);
// Same for some of a batch's files.
QString fileNames(const QVector<VocabularyData>& entries);

// A batch in the shape of the engine's vocabulary call, file types and actions converted.
template <typename T>
NluVocabularies<T> engineVocabularies(const VocabularyDataFile& file)
{
    NluVocabularies<T> vocabularies;
    for (const VocabularyData& entry : file.entries) {
        vocabularies.append(T(entry.type), entry.filePath,
                            NluTypes::fileTypes.value(FileType(entry.fileType), nuance_natp_File_Type_enum_(0)),
                            NluTypes::updateActions.value(UpdateAction(entry.updateAction), NluUpdateAction(0)));
    }
    return vocabularies;
}

} // namespace NluQueueBackend
