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

/// \file
/// The process-wide speech service and its debug printers.
/// \ingroup kov_speech

template <class T>
class Singleton;
struct PhonetizerDataFile;
class NluServiceManagerPrivate;

/// The process-wide speech service: the one object through which the layer talks to the speech
/// server.
///
/// Lives in the thread that first calls instance(); every member runs there, and every signal is
/// emitted there (the vendor's callbacks, on a thread of the vendor library, are handed over as
/// queued calls). The service queues no work: a request that cannot run now returns
/// nuance_natp_FB_STATUS_FAILED (1) without calling the server, and its users ask isAvailable()
/// first and retry when stateChanged() or activityFlagsChanged() says so. Every request returns the
/// status of its vendor call, and only nuance_natp_FB_STATUS_OK (4) counts. An accepted request
/// that starts an activity (recognition, dictation, recording, prompt, phonetization, vocabulary
/// load, language change, abort) sets its activity flag and is followed by one result signal that
/// clears it (also when the connection is lost: the running activities then end with FAILED
/// results). A 90-second watchdog
/// logs as critical any activity the server leaves unanswered that long.
/// Created by instance() and owned by SingletonTracker, which deletes it at process exit.
///
/// Needs from the platform: the speech vendor's client library `libNuanceApi` (on a PC our
/// stand-in, whose simulated server NuanceSim::Simulator scripts) and the server's address in
/// `NUANCE_NLU_CONNECTION_ADDRESS` (read once, default "/dev/scp_natp"); the installed languages
/// below "/opt/speech/data/grammar" and "/opt/speech/data/tts/languages" (scanned once, at
/// creation), the checksum store and the optional "microphone_config.json" below
/// "/mnt/share/speech" (all below `KOV_PLATFORM_ROOT` when set).
/// \ingroup kov_speech
class KOVSPEECH_EXPORT NluServiceManager : public QObject
{
    Q_OBJECT
    /// The current state (see State); Available means ready for any request.
    Q_PROPERTY(NluServiceManager::State state READ state NOTIFY stateChanged)
    /// Whether the service is connected (any state with the Connected bit).
    Q_PROPERTY(bool connected READ isConnected NOTIFY stateChanged)
    /// Whether the server has been initialised (Initialized, Preparing, Available or Busy).
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY stateChanged)
    /// The running activities, an OR of ActivityFlag values.
    Q_PROPERTY(uint activityFlags READ activityFlags NOTIFY activityFlagsChanged)

public:
    /// Bit combinations, tested by masks.
    enum State {
        Connecting = 1, ///< Connecting to the server.
        Connected = 2, ///< Connected; the initialisation has not begun.
        Initializing = 6, ///< Connected and initialising.
        Initialized = 10, ///< Connected and initialised.
        Preparing = 26, ///< Initialised; the static vocabularies of the recognizer language are still to be loaded.
        Available = 42, ///< Ready for any request.
        Busy = 74, ///< Initialised, with activities running (see ActivityFlag).
        Disconnecting = 128, ///< Closing the connection.
        Disconnected = 352 ///< Not connected (also after a failed connect).
    };
    Q_ENUM(State)

    /// What the service is doing; activityFlags() holds an OR of them.
    enum ActivityFlag {
        Idle = 0, ///< Nothing runs.
        Recognizing = 1, ///< A recognition runs.
        Prompting = 2, ///< A prompt plays.
        PhonetizingAddressBook = 4, ///< An address book is being phonetized.
        PhonetizingMediaLibrary = 8, ///< A media library is being phonetized.
        PrompterLanguageChanging = 16, ///< The prompter language is changing.
        RecognizerLanguageChanging = 32, ///< The recognizer language is changing.
        NavigationContextChanging = 64, ///< Navigation vocabularies or the one-shot filter are being loaded.
        StaticVocabulariesChanging = 128, ///< Static vocabularies are being loaded.
        Aborting = 256, ///< An abort waits for its confirmation.
        Dictating = 512, ///< A dictation runs.
        Recording = 1024 ///< An audio recording runs.
    };
    Q_ENUM(ActivityFlag)

    /// The service, created in the calling thread on first use (which then is its thread).
    static NluServiceManager* instance();
    /// The service if it has been created, else null; never creates it.
    static NluServiceManager* existingInstance();

    /// Ends the connection, if any (the server is sent its exit request; running activities get no
    /// result) and destroys the vendor handle.
    ~NluServiceManager() override;

    /// Whether the service is connected (any state with the Connected bit).
    bool isConnected() const;
    /// Whether the server has been initialised (Initialized, Preparing, Available or Busy).
    bool isInitialized() const;
    /// Whether the state is Preparing.
    bool isPreparing() const;
    /// Whether the state is Busy.
    bool isBusy() const;
    /// The current state.
    State state() const;
    /// The running activities, an OR of ActivityFlag values.
    uint activityFlags() const;
    /// Whether an activity may start now; every user asks this before a request.
    ///
    /// Always true when the service is Available. Otherwise false unless it is initialised, the
    /// activity is not running already, no language is changing and, while Preparing, the
    /// activity is the static vocabulary loading; a recognition, dictation, recording,
    /// phonetization, language or navigation change waits for a running recognition, prompt,
    /// static vocabulary load, dictation or recording, and a prompt may also play during a static
    /// vocabulary load. A static vocabulary load or an abort needs an Available (for the load:
    /// or Preparing) service; Idle asks for a service that is Available.
    bool isAvailable(NluServiceManager::ActivityFlag flag) const;

    /// The server's current recognizer language (Language_None before the initialisation).
    Language recognizerLanguage() const;
    /// The server's current prompter language (Language_None before the initialisation).
    Language prompterLanguage() const;
    /// The recognizer languages installed ("/opt/speech/data/grammar"), read when the service was created.
    const QSet<Language>& availableRecognizerLanguages() const;
    /// The prompter languages installed ("/opt/speech/data/tts/languages"), read when the service was created.
    const QSet<Language>& availablePrompterLanguages() const;
    /// The intent groups of the next recognition.
    const QVector<NluIntentGroup>& intentGroups() const;

    /// Connects to the server at NUANCE_NLU_CONNECTION_ADDRESS (default "/dev/scp_natp") and starts
    /// the initialisation handshake.
    ///
    /// True when connected (also when it already was). False, without trying, until both a
    /// recognizer and a prompter language have been requested, and when the connection fails
    /// (state Disconnected). Without an announcement from the server within 10 seconds the
    /// initialisation goes on as if the server had ignored it. Ends the process when no vendor
    /// handle can be created.
    bool connectToServer();
    /// Closes the connection: running activities end with FAILED results, the server gets its exit
    /// request, and the state becomes Disconnected. Nothing when not connected.
    void disconnectFromServer();

    // Checksum bookkeeping of the phonetizer and the vocabulary back ends.
    /// Whether the file's phonetized content is recorded for the current recognizer language
    /// with the file's present checksum (always false for an unload).
    bool isPhonetized(const PhonetizerDataFile& file) const;
    /// Whether the file was loaded by this connection and isPhonetized().
    bool isLoaded(const PhonetizerDataFile& file) const;
    /// Records the file's checksum for the current recognizer language and marks it loaded (an
    /// unload forgets it); a full update of an address book drops what was recorded on top of it.
    void updateChecksums(const PhonetizerDataFile& file, const QByteArray& checksum, NluUpdateAction action);
    /// Records the checksums of a loaded batch and marks its files loaded (unloaded ones forgotten).
    void updateChecksums(const VocabularyDataFile& batch);
    /// Forgets the file's checksums and its loaded mark, after a failed request.
    void cleanupChecksums(const PhonetizerDataFile& file);
    /// Forgets the checksums and loaded marks of the batch's files, after a failed request.
    void cleanupChecksums(const VocabularyDataFile& batch);

public Q_SLOTS:
    /// Asks the server for the recognizer language.
    ///
    /// `skipped` is set when nothing needs to change now: the language is already the server's,
    /// or the service is not connected (the language is then used by the next connection). A
    /// change that cannot start now stays pending and is sent after the running activity. The
    /// outcome comes with recognizerLanguageChanged(). The prompter language goes first when both
    /// are to change.
    NluStatus setRecognizerLanguage(Language language, bool& skipped);
    /// Asks the server for the prompter language, as setRecognizerLanguage() does; the outcome
    /// comes with prompterLanguageChanged().
    NluStatus setPrompterLanguage(Language language, bool& skipped);
    /// Sets the language of the next dictations; Language_00_00 is refused with a warning and
    /// leaves none set.
    void setDictationLanguage(Language language);
    /// Sets the microphone setup (1 or 2) of the next initialisation; the "microphones" value of
    /// "/mnt/share/speech/microphone_config.json", when that file exists, takes precedence. Another
    /// number is taken as one microphone, with a warning, at the initialisation.
    void setNumberOfMicrophones(uint numberOfMicrophones);
    /// Sets the radio region of the next initialisation; an unknown value is logged as a warning
    /// and taken as the rest of the world.
    void setRadioCountry(KovRadioCountrySetting setting);
    /// Sets the online recognizer's address of the next initialisation; an invalid URL is ignored.
    void setOffboardAddress(QUrl url);
    /// Sets the online user id, sent (hex-encoded) with every recognition and dictation.
    void setOffboardUserId(QByteArray userId);
    /// The online user id.
    QByteArray OffboardUserId();
    /// Sets the vehicle position that recognitions with GPS tracking send.
    void setGpsPosition(Position position);
    /// Sets the current city that recognitions send.
    void setCurrentCity(QString city);

    // Inputs of the next recognition.
    /// Sets the engine intent groups of the next recognition.
    void setIntentGroups(QVector<NluIntentGroup> intentGroups);
    /// Sets the media filter of the next recognitions.
    void setMediaFilter(NluMediaFilter filter);
    /// Sets the navigation full-word filter; each recognition sends the part its intent groups need.
    void setNavigationFullwordFilter(NluNavigationFilter filter);

    /// Starts a recognition with the stored intent groups, dynamic vocabularies and filters, and
    /// `promptText` of type `promptType` as its prompt.
    ///
    /// The outcome comes with recognitionFinished(); recognitionStateChanged() and
    /// soundLevelChanged() follow it meanwhile. FAILED when a recognition cannot start now.
    NluStatus recognize(NluDialogType dialogType, bool nluEnabled, bool bargeInEnabled, QString promptText,
                        NluPrompterType promptType, bool hybridEnabled, bool gpsTrackingEnabled);
    /// Starts a dictation in the dictation language; the outcome comes with recognitionFinished().
    /// FAILED, with a warning, without a dictation language or when a dictation cannot start now.
    NluStatus dictate(QString promptText, NluPrompterType promptType, bool bargeIn);
    /// Asks the server to end the running dictation (its result still follows); FAILED with a
    /// warning when none runs or the server refuses.
    NluStatus stopDictate();
    /// Starts an audio recording into `filePath`; the outcome comes with recordingFinished().
    NluStatus recordAudio(QString filePath, QString promptText, NluPrompterType promptType, bool bargeInEnabled);
    /// Plays a prompt; progress comes with promptPositionChanged(), the end with promptFinished().
    /// FAILED, with a warning, when a prompt cannot play now.
    NluStatus promptPlay(QString text, NluPrompterDomain domain, NluPrompterType type);
    /// Pauses the playing prompt; FAILED when none plays.
    NluStatus promptPause();
    /// Resumes the paused prompt, skipping `skipSentenceCount` sentences; FAILED when none plays.
    NluStatus promptResume(int skipSentenceCount);

    /// Aborts the address-book phonetization (abort kind 1).
    ///
    /// Every abort is refused (FAILED) unless the service is Busy; an accepted one sets Aborting
    /// and is confirmed by aborted() with its kind.
    NluStatus abortPhonetizeAddressBook();
    /// Aborts everything (abort kind 2); its confirmation also emits readyToShutdown().
    NluStatus abort();
    /// Aborts the dictation (abort kind 3).
    NluStatus abortDictate();
    /// Aborts the media-library phonetization (abort kind 5).
    NluStatus abortPhonetizeMediaLibrary();
    /// Aborts the navigation vocabulary loading (abort kind 6).
    NluStatus abortLoadNavigationVocabulary();
    /// Aborts the prompt (abort kind 8).
    NluStatus abortPromptPlay();
    /// Aborts the recognition (abort kind 10).
    NluStatus abortRecognize();
    /// Aborts the audio recording (abort kind 11).
    NluStatus abortRecording();
    /// Aborts the static vocabulary loading (abort kind 12).
    NluStatus abortLoadStaticVocabulary();

    // Vocabularies, phonetization, the server phone book and persistence.
    /// Sets the static vocabularies of the next updateStaticVocabularies().
    void setStaticVocabularies(NluStaticVocabularies vocabularies);
    /// Sets the navigation vocabularies of the next updateNavigationVocabularies().
    void setNavigationVocabularies(NluNavigationVocabularies vocabularies);
    /// Sets the dynamic vocabularies that the next recognitions send.
    void setDynamicVocabularies(NluDynamicVocabularies vocabularies);
    /// Loads the stored static vocabularies, leaving out those the server holds unchanged and only
    /// loading (not phonetizing) those whose content it phonetized before.
    ///
    /// The outcome comes with staticVocabulariesChanged(); with nothing left to send, OK is
    /// returned and that signal follows from the event loop. FAILED while another static upload's
    /// answer is still due (also one with nothing to send), so that no answer is taken for another's.
    NluStatus updateStaticVocabularies();
    /// Loads the stored navigation vocabularies, leaving out those the server reported loaded
    /// and unchanged; the outcome comes with navigationContextChanged() (queued when nothing is sent).
    NluStatus updateNavigationVocabularies();
    /// Stores the one-shot filter's province and city ids for updateNavigationOneShotFilter().
    void setNavigationOneShotFilter(QByteArray provinceId, QByteArray cityId);
    /// Sends the stored one-shot filter; the outcome comes with navigationFilterChanged().
    NluStatus updateNavigationOneShotFilter();
    /// Loads one static vocabulary file; only while the service is Available. The outcome comes
    /// with staticVocabulariesChanged().
    NluStatus phonetizeVocabulary(QString filePath, NluStaticVocabularyType type, NluUpdateAction action);
    /// Has the server phonetize an address book (named by the file's base name); the outcome comes
    /// with addressBookPhonetized(). FAILED, with a warning, when it cannot start now.
    NluStatus phonetizeAddressBook(QString filePath, NluUpdateAction updateAction);
    /// Has the server phonetize a media library (named by the file's base name); the outcome comes
    /// with mediaLibraryPhonetized().
    NluStatus phonetizeMediaLibrary(QString filePath, NluUpdateAction updateAction);
    /// Tells the server which phones' address-book data to use: phone id to checksum. A failure is
    /// logged as a warning.
    NluStatus activatePhonebookData(QHash<QByteArray, QByteArray> phoneIdsToChecksum);
    /// activatePhonebookData() with no phones.
    void activateEmptyPhonebook();
    /// Has the server save its persistent data, then writes the checksum file; the checksum file
    /// is removed first, so that a failed save leaves none claiming data the server may not have
    /// kept. Blocks for as long as the server takes. FAILED when not connected.
    NluStatus writePersistentData();

Q_SIGNALS:
    /// An address-book phonetization ended with `status`.
    void addressBookPhonetized(NluStatus status);
    /// A media-library phonetization ended with `status`.
    void mediaLibraryPhonetized(NluStatus status);
    /// The initialisation ended (OK, or IGNORED when the server ignored it or did not announce itself).
    void initializationFinished(NluStatus status);
    /// activityFlags() changed.
    void activityFlagsChanged();
    /// The activity `flag` ended (its flag was cleared); comes before activityFlagsChanged().
    void activityFinished(NluServiceManager::ActivityFlag flag);
    /// The playing prompt reached sentence `currentSentence` of `sentenceCount`.
    void promptPositionChanged(int sentenceCount, int currentSentence);
    /// A prompt ended: the request's status and the prompt's outcome.
    void promptFinished(NluStatus status, NluPrompterStatus prompterStatus);
    /// A recognition or dictation ended: status, outcome, and the JSON answer (outside input,
    /// possibly empty).
    void recognitionFinished(NluStatus status, NluRecognizerError error, QByteArray json);
    /// An audio recording ended: status and the data naming the recorded file.
    void recordingFinished(NluStatus status, QByteArray json);
    /// The server's signal state during a recognition changed.
    void recognitionStateChanged(NluState state);
    /// The recognizer language changed; not emitted when a change failed or was overtaken.
    void recognizerLanguageChanged(NluStatus status);
    /// The prompter language changed; not emitted when a change failed or was overtaken.
    void prompterLanguageChanged(NluStatus status);
    /// A navigation vocabulary load ended with `status`.
    void navigationContextChanged(NluStatus status);
    /// A one-shot filter upload ended: true when the server took it.
    void navigationFilterChanged(bool changed);
    /// A static vocabulary load ended with `status`, for the vocabulary types given.
    void staticVocabulariesChanged(NluStatus status, QList<NluStaticVocabularyType> types);
    /// The microphone's sound level, as the server reports it.
    void soundLevelChanged(int soundLevel);
    /// An abort was confirmed: its status and the kind of abort (the abort functions' kinds).
    void aborted(NluStatus status, NluType kind);
    /// state() changed.
    void stateChanged();
    /// The abort of everything (abort()) was confirmed.
    void readyToShutdown();
    /// The server asks for the address books of these phone ids to be uploaded again.
    void forceUploadRequested(QList<QByteArray> idList);
    /// The server refused to change the recognizer language to `language` (its status given):
    /// recognizerLanguage() stays as it was and recognizerLanguageChanged() is not emitted.
    void recognizerLanguageRefused(NluStatus status, Language language);
    /// The server refused to change the prompter language to `language`, as
    /// recognizerLanguageRefused() for the recognizer.
    void prompterLanguageRefused(NluStatus status, Language language);
    /// availableRecognizerLanguages() or availablePrompterLanguages() changed: the server
    /// reported the languages it has installed, which take the place of those found installed
    /// on this system.
    void availableLanguagesChanged();

private:
    friend class Singleton<NluServiceManager>;
    friend class NluServiceManagerPrivate;
    NluServiceManager();
    Q_DISABLE_COPY(NluServiceManager)

    std::unique_ptr<NluServiceManagerPrivate> const d;
};

/// Writes "NluServiceManager::ActivityFlag { " and the enumerator's name (empty for a combination) and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluServiceManager::ActivityFlag flag);
/// Writes "NluServiceManager::State { " and the enumerator's name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, NluServiceManager::State state);
