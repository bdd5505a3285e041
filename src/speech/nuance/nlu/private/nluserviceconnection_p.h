#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

#include <functional>

class NluServiceManagerPrivate;

// The speech service's life towards the server: connection, initialisation handshake, engine
// languages (one change at a time, with pending and in-flight languages), the completion of
// activities that retries a pending language change, fatal errors and disconnection.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceConnection
{
public:
    explicit NluServiceConnection(NluServiceManagerPrivate* d);

    // What a closing connection calls to end every activity in flight with a failed result.
    void setActivitiesEnder(std::function<void()> ender);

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

    NluStatus setRecognizerLanguage(Language language, bool& skipped);
    NluStatus setPrompterLanguage(Language language, bool& skipped);
    NluStatus applyPendingLanguage(bool& skipped);
    NluStatus applyRecognizerLanguage();
    NluStatus applyPrompterLanguage();
    bool hasAborting() const;
    void finalizeActivity(const NluServiceManager::ActivityFlag& flag);
    void finalizeLanguageChangeActivity(const NluServiceManager::ActivityFlag& flag);
    // Clears `flag` without signals, applies a pending language change and then announces
    // whatever changed that the change did not announce itself (a refused change sends nothing).
    void finalizeAndApplyPendingLanguage(const NluServiceManager::ActivityFlag& flag, bool keepAvailable);
    void initialize();
    NluMictophoneSetup numberOfMicrophones();

    void _q_notifyInitStart(const QByteArray& text);
    void _q_initialize();
    void _q_notifyInitResult(NluStatus status, const QList<QByteArray>& list1, const QList<QByteArray>& list2,
                             const QList<QByteArray>& list3,
                             const QList<NluNavigationVocabularyType>& navigationTypes,
                             const QList<NluStaticVocabularyType>& staticTypes, NluVoconState voconState,
                             NluVocalizerState vocalizerState, Language recognizer, Language prompter);
    void _q_notifyRecognizerLanguageResult(NluStatus status, const QList<QByteArray>& list1,
                                           const QList<QByteArray>& list2, const QList<QByteArray>& list3,
                                           const QList<NluNavigationVocabularyType>& navigationTypes,
                                           const QList<NluStaticVocabularyType>& staticTypes,
                                           NluVoconState voconState);
    void _q_notifyPrompterLanguageResult(NluStatus status, NluVocalizerState vocalizerState);
    void _q_notifyHmiFatalError(const QByteArray& message);

private:
    NluServiceManagerPrivate* const d;
    std::function<void()> m_endActivities;
};
