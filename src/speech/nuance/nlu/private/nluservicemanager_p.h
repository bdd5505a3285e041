#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

#include "speech/phonetizerdatafile.h"

#include "core/speechchecksummanager.h"

#include <QHash>
#include <QMutex>
#include <QQueue>
#include <QStringList>
#include <QTimer>

// Everything the speech service keeps. Members run in the service's thread; the vendor's thread
// reaches this object only through NluApiWrapper, which reads `q` and (under handleMutex) `handle`.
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

    // State and activity flags.
    void setState(const NluServiceManager::State& newState, bool notify);
    void setActivityFlag(const NluServiceManager::ActivityFlag& flag, bool keepAvailable, bool set, bool notify);
    bool isRunnable(NluServiceManager::ActivityFlag flag) const;

    // Connection and languages.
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
    void endActivitiesAtLoss();
    // A result of a closed connection whose activity has already been ended.
    bool isStaleResult(NluServiceManager::ActivityFlag flag) const;
    // Sends a language change that waited for a running activity, once one has ended.
    void retryPendingLanguage();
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
    // End of an abort of a navigation or static vocabulary load: clears `flag` without signals
    // (the load's own result announces them) and applies a pending language change.
    void finalizeAbortVocabularyActivity(const NluServiceManager::ActivityFlag& flag);
    void initialize();

    // Remembers the state and flags before steps that change them silently, and announces
    // afterwards what changed without being announced.
    class KOVSPEECH_AUTOTEST_EXPORT Announcer
    {
    public:
        explicit Announcer(NluServiceManagerPrivate* d);
        void announce(bool includeFlags = true);

    private:
        NluServiceManagerPrivate* d;
        NluServiceManager::State state;
        uint flags;
        quint64 stateAnnouncements;
        quint64 flagAnnouncements;
    };

    // Configuration.
    void setDictationLanguage(Language language);
    void setNumberOfMicrophones(quint32 numberOfMicrophones);
    NluMictophoneSetup numberOfMicrophones();
    void setRadioCountry(KovRadioCountrySetting setting);
    void scanLanguages();

    // Requests.
    void setIntentGroups(const QVector<NluIntentGroup>& groups);
    void setMediaFilter(const NluMediaFilter& filter);
    void setNavigationFullwordFilter(const NluNavigationFilter& filter);
    QByteArray gpsText(bool gpsTrackingEnabled) const;
    NluNavigationFilter recognitionNavigationFilter() const;
    NluStatus recognize(NluDialogType dialogType, bool nluEnabled, bool bargeInEnabled, const QString& promptText,
                        NluPrompterType promptType, bool hybridEnabled, bool gpsTrackingEnabled);
    NluStatus dictate(const QString& promptText, NluPrompterType promptType, bool bargeIn);
    NluStatus stopDictate();
    NluStatus recordAudio(const QString& filePath, const QString& promptText, NluPrompterType promptType,
                          bool bargeInEnabled);
    NluStatus promptPlay(const QString& text, NluPrompterDomain domain, NluPrompterType type);
    NluStatus promptPause();
    NluStatus promptResume(int skipSentenceCount);
    NluStatus abort(NluType kind);
    // The kind of the abort whose result is due: the oldest one still unanswered.
    NluType takeAbortKind();

    // Checksums of one upload: each file is read once however often it is tested.
    class ChecksumCache
    {
    public:
        QByteArray checksum(const QString& path);

    private:
        QHash<QString, QByteArray> m_checksums;
    };

    // Vocabularies, phonetization, the server phone book and persistence.
    void setStaticVocabularies(const NluStaticVocabularies& vocabularies);
    void setNavigationVocabularies(const NluNavigationVocabularies& vocabularies);
    void setDynamicVocabularies(const NluDynamicVocabularies& vocabularies);
    NluStatus updateStaticVocabularies();
    NluStatus updateNavigationVocabularies();
    void setNavigationOneShotFilter(const QByteArray& provinceId, const QByteArray& cityId);
    NluStatus updateNavigationOneShotFilter();
    NluStatus phonetizeVocabulary(const QString& filePath, NluStaticVocabularyType type, NluUpdateAction action);
    NluStatus phonetizeAddressBook(const QString& filePath, NluUpdateAction updateAction);
    NluStatus phonetizeMediaLibrary(const QString& filePath, NluUpdateAction updateAction);
    NluStatus activatePhonebookData(const QHash<QByteArray, QByteArray>& phoneIdsToChecksum);
    void activateEmptyPhonebook();
    NluStatus writePersistentData();

    bool isPhonetized(const QString& path, SpeechChecksumManager::ChecksumType type, const QByteArray& checksum) const;
    bool isLoaded(const QString& path) const;
    bool isLoaded(const QString& path, ChecksumCache& cache) const;
    bool isPhonetized(const PhonetizerDataFile& file) const;
    bool isLoaded(const PhonetizerDataFile& file) const;
    void updateChecksums(const PhonetizerDataFile& file, const QByteArray& checksum, NluUpdateAction action);
    void updateChecksums(const VocabularyDataFile& batch);
    void cleanupChecksums(const PhonetizerDataFile& file);
    void cleanupChecksums(const VocabularyDataFile& batch);
    SpeechChecksumManager::ChecksumType checksumType(const PhonetizerDataFile& file) const;
    bool matchesStoredChecksum(const QString& path, SpeechChecksumManager::ChecksumType type,
                               ChecksumCache& cache) const;
    void updateLoadingActions(NluStaticVocabularies& list);
    void updateLoadingActions(NluStaticVocabularies& list, ChecksumCache& cache);
    QVector<NluStaticVocabularyType> skipLoadedStaticFiles(NluStaticVocabularies& list);
    QVector<NluStaticVocabularyType> skipLoadedStaticFiles(NluStaticVocabularies& list, ChecksumCache& cache);
    QVector<NluNavigationVocabularyType> skipLoadedNavigationFiles(NluNavigationVocabularies& list);

    // Result slots.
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
    void _q_notifyFreeze();
    void _q_notifyPromptPlaying(int sentenceCount, int currentSentence);
    void _q_notifyPromptResult(NluStatus status, NluPrompterStatus prompterStatus);
    void _q_notifyRecognizeResult(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void _q_notifyDictationResult(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void notifyResult(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void _q_notifyRecordAudioResult(NluStatus status, const QByteArray& filename);
    void _q_notifyAdbChangeResult(NluStatus status, const QByteArray& fileName, NluUpdateAction action);
    void _q_notifyMediaChangeResult(NluStatus status, const QByteArray& fileName, NluUpdateAction action);
    void _q_notifyNaviContextChangeResult(NluStatus status);
    void _q_notifyStaticVocabulariesChangeResult(NluStatus status, const QList<NluStaticVocabularyType>& types,
                                                 const QList<NluUpdateAction>& actions);
    void _q_notifyStateSet(NluState state);
    void _q_notifySoundLevel(int soundLevel);
    void _q_notifyAbortResult(NluStatus status);
    void _q_notifyForceUpload(const QList<QByteArray>& idList);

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
};
