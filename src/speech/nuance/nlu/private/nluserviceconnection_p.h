#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluengine_p.h"

#include <QObject>
#include <QTimer>

class NluServiceActivity;

// The speech service's life towards the server: connection, initialisation handshake and its
// configuration, the choice of the engine languages (one change at a time, with pending and
// in-flight languages), the retry of a pending language change when an activity ends, fatal
// errors and disconnection. Owns that state; opens and closes the engine's handle and writes the
// languages the engine confirmed into it, where the other jobs read them. Tells the other jobs
// of a lost connection and of the engine's vocabulary reports, and the service of what it
// finished, through its signals.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceConnection : public QObject
{
    Q_OBJECT

public:
    NluServiceConnection(NluEngine& engine, NluServiceActivity& activity);
    ~NluServiceConnection() override;

    bool connectToServer();
    // The public call still needed before the service connects when only one of the two
    // languages was requested ("Prompter::setLanguage()" or "Recognizer::setLanguage()"); empty
    // otherwise (connected, both or neither requested).
    QString missingLanguageCall() const;
    // Warns once per service, naming that call, while it is still needed.
    void warnMissingLanguage();
    void disconnectFromServer();
    // Disconnects; with endActivities, every activity in flight first ends with a failed result.
    void closeConnection(bool endActivities);

    // Configuration of the next initialisation.
    void setNumberOfMicrophones(quint32 count);
    void setRadioCountry(KovRadioCountrySetting setting);
    NluMictophoneSetup numberOfMicrophones();

    NluStatus setRecognizerLanguage(Language language, bool& skipped);
    NluStatus setPrompterLanguage(Language language, bool& skipped);
    NluStatus applyPendingLanguage(bool& skipped);
    NluStatus applyRecognizerLanguage();
    NluStatus applyPrompterLanguage();
    // Clears `flag` (an ended phonetization, vocabulary load or abort) and sends a language change
    // that waited for it.
    void finalizeActivity(NluServiceManager::ActivityFlag flag);
    void finalizeLanguageChangeActivity(const NluServiceManager::ActivityFlag& flag);
    // Sends a pending language change, if any (after a request's result has been reported).
    void retryPendingLanguage();
    void initialize();

    // The engine's answers.
    void handleInitStart(const QByteArray& text);
    void handleInitResult(NluStatus status, const QList<QByteArray>& list1, const QList<QByteArray>& list2,
                          const QList<QByteArray>& list3, const QList<NluNavigationVocabularyType>& navigationTypes,
                          const QList<NluStaticVocabularyType>& staticTypes, NluVoconState voconState,
                          NluVocalizerState vocalizerState, Language recognizer, Language prompter);
    void handleRecognizerLanguageResult(NluStatus status, const QList<QByteArray>& list1,
                                        const QList<QByteArray>& list2, const QList<QByteArray>& list3,
                                        const QList<NluNavigationVocabularyType>& navigationTypes,
                                        const QList<NluStaticVocabularyType>& staticTypes, NluVoconState voconState);
    void handlePrompterLanguageResult(NluStatus status, NluVocalizerState vocalizerState);
    void handleHmiFatalError(const QByteArray& message);
    // The server did not announce itself in time after connecting.
    void initializeUnannounced();

    QByteArray connectionAddress;
    // The languages requested and not yet sent, and those sent and awaited (the engine keeps
    // those it runs with).
    NluLanguagePair pendingLanguages;
    NluLanguagePair inFlightLanguages;
    QByteArray offboardAddress;
    quint32 numberOfMicrophonesValue = 0;
    int radioCountry = 4;
    // Fallback when the server's InitStart does not come after connecting; one per connection,
    // so that an earlier connection's fallback cannot fire into a later one.
    QTimer initializationTimer;

Q_SIGNALS:
    // The server forgot what it was doing (the connection closed, or the server restarted): the
    // activities in flight are to end now, with failed results.
    void activitiesLost();
    // The engine reported what it holds loaded (initialisation or a new recognizer language).
    void vocabulariesReported(const QList<QByteArray>& navigationFiles,
                              const QList<NluNavigationVocabularyType>& navigationTypes,
                              const QList<NluStaticVocabularyType>& staticTypes);
    // What the service announces to its users, in the order the connection reaches it.
    void initializationFinished(NluStatus status);
    void recognizerLanguageChanged(NluStatus status);
    void prompterLanguageChanged(NluStatus status);
    void recognizerLanguageRefused(NluStatus status, Language language);
    // The server's installed recognizer and prompter languages, as it reports them.
    void languagesReported(const QList<QByteArray>& recognizer, const QList<QByteArray>& prompter);
    void prompterLanguageRefused(NluStatus status, Language language);

private:
    // Clears `flag` silently, applies a pending language change and then announces whatever
    // changed that the change did not announce itself (a refused change sends nothing).
    void finalizeAndApplyPendingLanguage(const NluServiceManager::ActivityFlag& flag, bool keepAvailable);
    // A language change the engine never confirmed stays requested and is sent again by the
    // next connection's initialisation; its flag ends now.
    void dropLanguageChangesInFlight();
    // The server will send no InitResult (it ignored the initialisation or never announced
    // itself): the service goes on as that answer with IGNORED would have let it, the engine's
    // languages and vocabularies unknown.
    void continueWithoutInitResult();
    // Adopts what an initialisation left (a real answer or none at all).
    void finishInitialization(NluStatus status, const QList<QByteArray>& navigationFiles,
                              const QList<NluNavigationVocabularyType>& navigationTypes,
                              const QList<NluStaticVocabularyType>& staticTypes, const NluLanguagePair& languages);

    NluEngine& engine;
    NluServiceActivity& activity;
    // A refused connection with one language requested looks again once the host's event loop
    // has run (the other language usually follows in the same start-up code), and warns once.
    bool missingLanguageCheckPosted = false;
    bool missingLanguageWarned = false;
};
