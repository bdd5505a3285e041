#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nlutypes.h"

#include "core/language.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>

template <class T>
class Singleton;
struct PhonetizerDataFile;
class NluServiceManagerPrivate;

// The process-wide speech service: the one object through which the layer talks to the speech
// server. Lives in the thread that first calls instance(); every member runs there.
// Created by instance() and owned by SingletonTracker, which deletes it at process exit.
class KOVSPEECH_EXPORT NluServiceManager : public QObject
{
    Q_OBJECT

public:
    // Bit combinations, tested by masks.
    enum State {
        Connecting = 1,
        Connected = 2,
        Initializing = 6,
        Initialized = 10,
        Preparing = 26,
        Available = 42,
        Busy = 74,
        Disconnecting = 128,
        Disconnected = 352
    };
    Q_ENUM(State)

    enum ActivityFlag {
        Idle = 0,
        Recognizing = 1,
        Prompting = 2,
        PhonetizingAddressBook = 4,
        PhonetizingMediaLibrary = 8,
        PrompterLanguageChanging = 16,
        RecognizerLanguageChanging = 32,
        NavigationContextChanging = 64,
        StaticVocabulariesChanging = 128,
        Aborting = 256,
        Dictating = 512,
        Recording = 1024
    };
    Q_ENUM(ActivityFlag)

    static NluServiceManager* instance();
    // The service if it has been created, else null; never creates it.
    static NluServiceManager* existingInstance();

    ~NluServiceManager() override;

    bool isConnected() const;
    bool isInitialized() const;
    bool isPreparing() const;
    bool isBusy() const;
    State state() const;
    uint activityFlags() const;
    // Whether an activity may start now; every user asks this before a request.
    bool isAvailable(NluServiceManager::ActivityFlag flag) const;

    Language recognizerLanguage() const;
    Language prompterLanguage() const;
    const QSet<Language>& availableRecognizerLanguages() const;
    const QSet<Language>& availablePrompterLanguages() const;
    const QVector<NluIntentGroup>& intentGroups() const;

    bool connectToServer();
    void disconnectFromServer();

    // Checksum bookkeeping of the phonetizer and the vocabulary back ends.
    bool isPhonetized(const PhonetizerDataFile& file) const;
    bool isLoaded(const PhonetizerDataFile& file) const;
    void updateChecksums(const PhonetizerDataFile& file, const QByteArray& checksum, NluUpdateAction action);
    void updateChecksums(const VocabularyDataFile& batch);
    void cleanupChecksums(const PhonetizerDataFile& file);
    void cleanupChecksums(const VocabularyDataFile& batch);

public Q_SLOTS:
    NluStatus setRecognizerLanguage(Language language, bool& skipped);
    NluStatus setPrompterLanguage(Language language, bool& skipped);
    void setDictationLanguage(Language language);
    void setNumberOfMicrophones(uint numberOfMicrophones);
    void setRadioCountry(KovRadioCountrySetting setting);
    void setOffboardAddress(QUrl url);
    void setOffboardUserId(QByteArray userId);
    QByteArray OffboardUserId();
    void setGpsPosition(Position position);
    void setCurrentCity(QString city);

    // Inputs of the next recognition.
    void setIntentGroups(QVector<NluIntentGroup> intentGroups);
    void setMediaFilter(NluMediaFilter filter);
    void setNavigationFullwordFilter(NluNavigationFilter filter);

    NluStatus recognize(NluDialogType dialogType, bool nluEnabled, bool bargeInEnabled, QString promptText,
                        NluPrompterType promptType, bool hybridEnabled, bool gpsTrackingEnabled);
    NluStatus dictate(QString promptText, NluPrompterType promptType, bool bargeIn);
    NluStatus stopDictate();
    NluStatus recordAudio(QString filePath, QString promptText, NluPrompterType promptType, bool bargeInEnabled);
    NluStatus promptPlay(QString text, NluPrompterDomain domain, NluPrompterType type);
    NluStatus promptPause();
    NluStatus promptResume(int skipSentenceCount);

    NluStatus abortPhonetizeAddressBook();
    NluStatus abort();
    NluStatus abortDictate();
    NluStatus abortPhonetizeMediaLibrary();
    NluStatus abortLoadNavigationVocabulary();
    NluStatus abortPromptPlay();
    NluStatus abortRecognize();
    NluStatus abortRecording();
    NluStatus abortLoadStaticVocabulary();

    // Vocabularies, phonetization, the server phone book and persistence.
    void setStaticVocabularies(NluStaticVocabularies vocabularies);
    void setNavigationVocabularies(NluNavigationVocabularies vocabularies);
    void setDynamicVocabularies(NluDynamicVocabularies vocabularies);
    NluStatus updateStaticVocabularies();
    NluStatus updateNavigationVocabularies();
    void setNavigationOneShotFilter(QByteArray provinceId, QByteArray cityId);
    NluStatus updateNavigationOneShotFilter();
    NluStatus phonetizeVocabulary(QString filePath, NluStaticVocabularyType type, NluUpdateAction action);
    NluStatus phonetizeAddressBook(QString filePath, NluUpdateAction updateAction);
    NluStatus phonetizeMediaLibrary(QString filePath, NluUpdateAction updateAction);
    NluStatus activatePhonebookData(QHash<QByteArray, QByteArray> phoneIdsToChecksum);
    void activateEmptyPhonebook();
    NluStatus writePersistentData();

Q_SIGNALS:
    void addressBookPhonetized(NluStatus status);
    void mediaLibraryPhonetized(NluStatus status);
    void initializationFinished(NluStatus status);
    void activityFlagsChanged();
    void activityFinished(NluServiceManager::ActivityFlag flag);
    void promptPositionChanged(int sentenceCount, int currentSentence);
    void promptFinished(NluStatus status, NluPrompterStatus prompterStatus);
    void recognitionFinished(NluStatus status, NluRecognizerError error, QByteArray json);
    void recordingFinished(NluStatus status, QByteArray json);
    void recognitionStateChanged(NluState state);
    void recognizerLanguageChanged(NluStatus status);
    void prompterLanguageChanged(NluStatus status);
    void navigationContextChanged(NluStatus status);
    void navigationFilterChanged(bool changed);
    void staticVocabulariesChanged(NluStatus status, QList<NluStaticVocabularyType> types);
    void soundLevelChanged(int soundLevel);
    void aborted(NluStatus status, NluType kind);
    void stateChanged();
    void readyToShutdown();
    void forceUploadRequested(QList<QByteArray> idList);

private Q_SLOTS:
    void _q_notifyInitStart(QByteArray text);
    void _q_notifyInitResult(NluStatus status, QList<QByteArray> list1, QList<QByteArray> list2,
                             QList<QByteArray> list3, QList<NluNavigationVocabularyType> navigationTypes,
                             QList<NluStaticVocabularyType> staticTypes, NluVoconState voconState,
                             NluVocalizerState vocalizerState, Language recognizer, Language prompter);
    void _q_notifyPromptPlaying(int sentenceCount, int currentSentence);
    void _q_notifyPromptResult(NluStatus status, NluPrompterStatus prompterStatus);
    void _q_notifyRecognizeResult(NluStatus status, NluRecognizerError error, QByteArray json);
    void _q_notifyDictationResult(NluStatus status, NluRecognizerError error, QByteArray json);
    void _q_notifyAdbChangeResult(NluStatus status, QByteArray fileName, NluUpdateAction action);
    void _q_notifyMediaChangeResult(NluStatus status, QByteArray fileName, NluUpdateAction action);
    void _q_notifyRecordAudioResult(NluStatus status, QByteArray filename);
    void _q_notifyNaviContextChangeResult(NluStatus status);
    void _q_notifyStaticVocabulariesChangeResult(NluStatus status, QList<NluStaticVocabularyType> types,
                                                 QList<NluUpdateAction> actions);
    void _q_notifyStateSet(NluState state);
    void _q_notifyPrompterLanguageResult(NluStatus status, NluVocalizerState vocalizerState);
    void _q_notifyRecognizerLanguageResult(NluStatus status, QList<QByteArray> list1, QList<QByteArray> list2,
                                           QList<QByteArray> list3,
                                           QList<NluNavigationVocabularyType> navigationTypes,
                                           QList<NluStaticVocabularyType> staticTypes, NluVoconState voconState);
    void _q_notifySoundLevel(int soundLevel);
    void _q_notifyAbortResult(NluStatus status);
    void _q_notifyHmiFatalError(QByteArray message);
    void _q_initialize();
    void _q_notifyFreeze();
    void _q_notifyForceUpload(QList<QByteArray> idList);

private:
    friend class Singleton<NluServiceManager>;
    friend class NluServiceManagerPrivate;
    NluServiceManager();
    Q_DISABLE_COPY(NluServiceManager)

    std::unique_ptr<NluServiceManagerPrivate> const d;
};

KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluServiceManager::ActivityFlag flag);
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluServiceManager::State state);
