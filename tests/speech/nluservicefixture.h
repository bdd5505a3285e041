#pragma once

// Brings the speech service up against the simulated server and down again, for the tests of
// its requests and vocabulary uploads.

#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"

#include "nuanceapi/nuancesimulator.h"

#include <QTest>

namespace NluServiceFixture {

inline NuanceSim::Simulator& sim()
{
    return NuanceSim::Simulator::instance();
}

inline NluServiceManager* service()
{
    return NluServiceManager::instance();
}

inline bool isSettled(NluServiceManager* s)
{
    return s->activityFlags() == 0
        && (s->state() == NluServiceManager::Preparing || s->state() == NluServiceManager::Available);
}

// Connects with the given languages and waits until the handshake and the language changes are
// done: the service is then Preparing (a real recognizer language awaits its vocabularies).
inline bool connectService(Language recognizer = Language_de_DE, Language prompter = Language_en_US)
{
    NluServiceManager* s = service();
    bool skipped = false;
    s->setRecognizerLanguage(recognizer, skipped);
    s->setPrompterLanguage(prompter, skipped);
    if (!s->connectToServer())
        return false;
    return QTest::qWaitFor([&] {
        return isSettled(s) && s->recognizerLanguage() == recognizer && s->prompterLanguage() == prompter;
    });
}

// Connects and loads an empty static vocabulary list, which makes the service Available.
inline bool bringUp(Language recognizer = Language_de_DE, Language prompter = Language_en_US)
{
    if (!connectService(recognizer, prompter))
        return false;
    NluServiceManager* s = service();
    s->setStaticVocabularies(NluStaticVocabularies());
    if (s->updateStaticVocabularies() != nuance_natp_FB_STATUS_OK)
        return false;
    return QTest::qWaitFor([&] { return s->state() == NluServiceManager::Available; });
}

// Drops the connection and every stored input, so that the next test starts afresh.
inline void tearDown()
{
    NluServiceManager* s = service();
    s->disconnectFromServer();
    sim().reset();
    NluServiceManagerPrivate* d = NluServiceManagerPrivate::get(s);
    d->requests.intentGroups.clear();
    d->requests.mediaFilter.clear();
    d->requests.navigationFullwordFilter.clear();
    d->requests.dynamicVocabularies.clear();
    d->vocabularies.staticVocabularies.clear();
    d->vocabularies.navigationVocabularies.clear();
    d->requests.gpsPosition = Position();
    d->vocabularies.loadedFiles.clear();
    d->results.pendingAbortKinds.clear();
    // Answers the old connection still had queued for the service.
    QCoreApplication::processEvents();
}

} // namespace NluServiceFixture
