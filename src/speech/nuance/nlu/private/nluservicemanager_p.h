#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluserviceactivity_p.h"
#include "speech/nuance/nlu/private/nluserviceconnection_p.h"
#include "speech/nuance/nlu/private/nluservicerequests_p.h"
#include "speech/nuance/nlu/private/nluserviceresults_p.h"
#include "speech/nuance/nlu/private/nluservicevocabularies_p.h"

#include "speech/phonetizerdatafile.h"

#include "core/speechchecksummanager.h"

#include <QHash>
#include <QMutex>
#include <QQueue>
#include <QStringList>
#include <QTimer>

// Everything the speech service keeps, and the classes that do its jobs on it. Members run in the
// service's thread; the vendor's thread reaches this object only through NluApiWrapper, which reads
// `q` and (under handleMutex) `handle`.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceManagerPrivate
{
public:
    struct KOVSPEECH_AUTOTEST_EXPORT LanguagePair
    {
        LanguagePair() = default;
        LanguagePair(Language recognizer, Language prompter)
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
        bool operator==(const LanguagePair& other) const
        {
            return recognizer == other.recognizer && prompter == other.prompter;
        }
        bool operator!=(const LanguagePair& other) const { return !(*this == other); }

        Language recognizer = Language_None;
        Language prompter = Language_None;
    };

    explicit NluServiceManagerPrivate(NluServiceManager* q);
    virtual ~NluServiceManagerPrivate();

    // Configuration.
    void setDictationLanguage(Language language);
    void setNumberOfMicrophones(quint32 numberOfMicrophones);
    void setRadioCountry(KovRadioCountrySetting setting);
    void scanLanguages();

    void _q_notifyFreeze();

    // The vendor handle as the vendor's thread may read it (fatal-error callback).
    QByteArray fatalErrorMessage();

    NluServiceManager* q = nullptr;
    // The private object behind a public one: how back ends and tests reach it.
    static NluServiceManagerPrivate* get(const NluServiceManager* object) { return object->d.get(); }
    nuance_natp_HMI_handle handle = nullptr;
    QByteArray connectionAddress;
    LanguagePair currentLanguages;
    Language dictationLanguage = Language_00_00;
    QString currentCity;
    QByteArray oneShotProvinceId;
    QByteArray oneShotCityId;
    Position gpsPosition;
    NluMediaFilter mediaFilter;
    NluNavigationFilter navigationFullwordFilter;
    NluServiceManager::State state = NluServiceManager::Disconnected;
    uint activityFlags = 0;
    QMutex mutex;
    LanguagePair pendingLanguages;
    LanguagePair inFlightLanguages;
    QByteArray offboardAddress;
    QSet<Language> availableRecognizerLanguages;
    QSet<Language> availablePrompterLanguages;
    NluDynamicVocabularies dynamicVocabularies;
    NluNavigationVocabularies navigationVocabularies;
    NluStaticVocabularies staticVocabularies;
    QVector<NluIntentGroup> intentGroups;
    QList<QByteArray> loadedNavigationFiles;
    QList<NluNavigationVocabularyType> loadedNavigationTypes;
    QList<NluStaticVocabularyType> loadedStaticTypes;
    QByteArray offboardUserId;
    SpeechChecksumManager checksums;
    QStringList loadedFiles;
    NluType abortKind = NluType(0);
    // Kinds of the accepted aborts whose results are still due, oldest first.
    QQueue<NluType> pendingAbortKinds;
    // Request activities (Recognizing, Dictating, Recording) whose requester was deleted before
    // their outcome came: that outcome is nobody's. Cleared when it comes or a new one starts.
    uint abandonedActivities = 0;
    // True while recognitionFinished or recordingFinished announces such an outcome, so that no
    // recognizer reports it as its own.
    bool announcingAbandoned = false;
    QTimer freezeTimer;
    bool navigationFilterChanging = false;
    quint32 numberOfMicrophonesValue = 0;
    int radioCountry = 4;

    // Guards `handle` against the vendor's thread; the service's thread writes it only under it.
    QMutex handleMutex;
    // Fallback when the server's InitStart does not come after connecting; one per connection,
    // so that an earlier connection's fallback cannot fire into a later one.
    QTimer initializationTimer;
    // Counts of the announcements made, so that silent steps can tell what is still unannounced.
    quint64 stateAnnouncements = 0;
    quint64 flagAnnouncements = 0;
    // A refused connection with one language requested looks again once the host's event loop
    // has run (the other language usually follows in the same start-up code), and warns once.
    bool missingLanguageCheckPosted = false;
    bool missingLanguageWarned = false;

    // The jobs, after the data they work on, so that they go first.
    NluServiceActivity activity;
    NluServiceConnection connection;
    NluServiceRequests requests;
    NluServiceVocabularies vocabularies;
    NluServiceResults results;
};
