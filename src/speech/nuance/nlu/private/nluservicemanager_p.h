#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluserviceactivity_p.h"
#include "speech/nuance/nlu/private/nluserviceconnection_p.h"
#include "speech/nuance/nlu/private/nluservicerequests_p.h"
#include "speech/nuance/nlu/private/nluserviceresults_p.h"
#include "speech/nuance/nlu/private/nluservicevocabularies_p.h"

#include <QSet>

// The speech service's private object: it holds the jobs that do the service's work, each owning
// its own state, and is the one place that wires them to each other (connect()) and lends them
// what they share (the vendor handle and the engine's recognizer language, both the
// connection's). The vendor's thread reaches it only through NluApiWrapper, which posts each
// answer to the job that handles it.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceManagerPrivate
{
public:
    using LanguagePair = NluLanguagePair;

    explicit NluServiceManagerPrivate(NluServiceManager* q);
    virtual ~NluServiceManagerPrivate();

    void scanLanguages();

    NluServiceManager* q = nullptr;
    // The private object behind a public one: how back ends and tests reach it.
    static NluServiceManagerPrivate* get(const NluServiceManager* object) { return object->d.get(); }

    // The installed languages, scanned once at creation.
    QSet<Language> availableRecognizerLanguages;
    QSet<Language> availablePrompterLanguages;

    // The jobs; the activity first, which the others report to, and the connection before
    // those that borrow its handle and language.
    NluServiceActivity activity;
    NluServiceConnection connection;
    NluServiceRequests requests;
    NluServiceVocabularies vocabularies;
    NluServiceResults results;

private:
    void connectJobs();
};
