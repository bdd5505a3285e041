#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

#include <QMutex>
#include <QObject>
#include <QTimer>

class NluServiceActivity;

// A recognizer and a prompter language; Language_None means none.
struct KOVSPEECH_AUTOTEST_EXPORT NluLanguagePair
{
    NluLanguagePair() = default;
    NluLanguagePair(Language recognizer, Language prompter)
        : recognizer(recognizer)
        , prompter(prompter)
    {
    }

    void clear()
    {
        recognizer = Language_None;
        prompter = Language_None;
    }
    bool isRecognizerValid() const { return recognizer != Language_None; }
    bool isPrompterValid() const { return prompter != Language_None; }
    bool isValid() const { return isRecognizerValid() && isPrompterValid(); }
    bool isEmpty() const { return !isRecognizerValid() && !isPrompterValid(); }
    bool operator==(const NluLanguagePair& other) const
    {
        return recognizer == other.recognizer && prompter == other.prompter;
    }
    bool operator!=(const NluLanguagePair& other) const { return !(*this == other); }

    Language recognizer = Language_None;
    Language prompter = Language_None;
};

// The speech service's life towards the server: the vendor handle, connection, initialisation
// handshake and its configuration, engine languages (one change at a time, with pending and
// in-flight languages), the retry of a pending language change when an activity ends, fatal
// errors and disconnection. Owns all of that state; the other jobs read the handle and the
// recognizer language through references it lends, and hear of a lost connection and of the
// engine's vocabulary reports through its signals.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceConnection : public QObject
{
    Q_OBJECT

public:
    // `callbackData` is what the vendor hands back to every callback (the service's private object).
    NluServiceConnection(NluServiceManager* q, NluServiceActivity& activity, void* callbackData);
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
    // Destroys a handle left from a failed connect attempt (at the service's end).
    void releaseHandle();
    // The vendor's last fatal error text, read under the handle lock from the vendor's thread.
    QByteArray fatalErrorMessage();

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

    // The engine's answers, posted by NluApiWrapper.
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

    // Written only in the service's thread, under handleMutex; the vendor's thread reads it
    // under the same lock (fatal-error callback).
    nuance_natp_HMI_handle handle = nullptr;
    QMutex handleMutex;
    QByteArray connectionAddress;
    // The languages the engine runs with, those requested and not yet sent, those sent and awaited.
    NluLanguagePair currentLanguages;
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

private:
    // Clears `flag` silently, applies a pending language change and then announces whatever
    // changed that the change did not announce itself (a refused change sends nothing).
    void finalizeAndApplyPendingLanguage(const NluServiceManager::ActivityFlag& flag, bool keepAvailable);
    // A language change the engine never confirmed stays requested and is sent again by the
    // next connection's initialisation; its flag ends now.
    void dropLanguageChangesInFlight();
    void bindHandle();

    NluServiceManager* const q;
    NluServiceActivity& activity;
    void* const callbackData;
    // A refused connection with one language requested looks again once the host's event loop
    // has run (the other language usually follows in the same start-up code), and warns once.
    bool missingLanguageCheckPosted = false;
    bool missingLanguageWarned = false;
};
