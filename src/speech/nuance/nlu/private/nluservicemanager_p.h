#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluengine_p.h"
#include "speech/nuance/nlu/private/nluserviceactivity_p.h"
#include "speech/nuance/nlu/private/nluserviceconnection_p.h"
#include "speech/nuance/nlu/private/nluservicerequests_p.h"
#include "speech/nuance/nlu/private/nluserviceresults_p.h"
#include "speech/nuance/nlu/private/nluservicevocabularies_p.h"

#include <QSet>

// The speech service's private object: it holds the engine (the one way to the vendor's library,
// owning its handle and languages) and the jobs that do the service's work, each owning its own
// state, and is the one place that wires them: the engine's answers to the job that handles each,
// the jobs to each other, and what they finish to the service's signals (connectJobs()).
class KOVSPEECH_AUTOTEST_EXPORT NluServiceManagerPrivate
{
public:
    using LanguagePair = NluLanguagePair;

    explicit NluServiceManagerPrivate(NluServiceManager* q);
    virtual ~NluServiceManagerPrivate();

    void scanLanguages();
    // The languages the server reports it has installed take the place of the scanned ones.
    void adoptServerLanguages(const QList<QByteArray>& recognizer, const QList<QByteArray>& prompter);

    NluServiceManager* q = nullptr;
    // The private object behind a public one: how back ends and tests reach it.
    static NluServiceManagerPrivate* get(const NluServiceManager* object) { return object->d.get(); }

    // The installed languages, scanned once at creation.
    QSet<Language> availableRecognizerLanguages;
    QSet<Language> availablePrompterLanguages;

    // The engine first, which the jobs call, and outlives them; then the jobs, the activity
    // first, which the others report to.
    NluEngine engine;
    NluServiceActivity activity;
    NluServiceConnection connection;
    NluServiceRequests requests;
    NluServiceVocabularies vocabularies;
    NluServiceResults results;

private:
    void connectJobs();
    void connectAnswers();
    void connectAnnouncements();
};
