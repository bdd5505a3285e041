#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nlutypes.h"

#include <QByteArray>
#include <QList>
#include <QMetaMethod>
#include <QMutex>
#include <QObject>

#include <atomic>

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

// The one object through which the speech service reaches the vendor's client library: it owns
// the vendor handle and the languages the engine runs with, makes every call of the library
// (each returns the call's status; without a handle nothing is sent and the call fails) and
// turns every callback into one typed signal of its own, emitted in the service's thread. An
// answer that the library queued for a handle since taken away (a closed connection) is
// dropped here, so that no job hears it in a later connection. Lives in the service's thread
// and belongs to the service's private object; the jobs call it and listen to its signals.
//
// A new vendor function is one call, or one callback with its signal, here (declared in this
// header, defined in nluengine.cpp), and the job that uses it.
class KOVSPEECH_AUTOTEST_EXPORT NluEngine : public QObject
{
    Q_OBJECT

public:
    NluEngine();
    ~NluEngine() override;

    // ---- The handle and the connection -------------------------------------------------------
    bool hasHandle() const { return handle != nullptr; }
    // Creates the handle unless one is kept from an earlier attempt; false when the library
    // could not create one.
    bool createHandle();
    // Registers every callback on the handle; answers come as this object's signals.
    void bindCallbacks();
    // The library's connect result: non-zero when connected.
    int connectTo(const QByteArray& address);
    void startDialogManager();
    // Ends the session (Exit) and destroys the handle; answers still queued for it are dropped.
    void closeHandle();
    // Destroys the handle without ending a session (one left from a failed connect attempt).
    void releaseHandle();

    // The languages the engine runs with; written by the connection as the engine confirms them.
    const NluLanguagePair& languages() const { return m_languages; }
    Language recognizerLanguage() const { return m_languages.recognizer; }
    void adoptLanguages(const NluLanguagePair& languages) { m_languages = languages; }
    void adoptRecognizerLanguage(Language language) { m_languages.recognizer = language; }
    void adoptPrompterLanguage(Language language) { m_languages.prompter = language; }

    // ---- The vendor's function blocks (arguments as the library takes them) ------------------
    NluStatus init(NluMictophoneSetup microphones, const QByteArray& offboardAddress, const QByteArray& soundPath,
                   int radioCountry);
    NluStatus changeRecognizerLanguage(const QByteArray& isoCode);
    NluStatus changePrompterLanguage(const QByteArray& isoCode);
    NluStatus recognize(NluDialogType dialogType, bool nluEnabled, const QByteArray& currentCity,
                        const NluDynamicVocabularies& vocabularies, const QByteArray& promptText,
                        NluPrompterType promptType, bool hybridEnabled, const QVector<NluIntentGroup>& intentGroups,
                        const QByteArray& gpsCoordinates, const NluMediaFilter& mediaFilter,
                        const QByteArray& offboardUserId, bool bargeInEnabled,
                        const NluNavigationFilter& navigationFilter);
    NluStatus dictate(const QByteArray& isoCode, const QByteArray& promptText, NluPrompterType promptType,
                      const QByteArray& offboardUserId, bool bargeInEnabled);
    NluStatus stopDictation();
    NluStatus recordAudio(const QByteArray& filePath, const QByteArray& promptText, NluPrompterType promptType,
                          bool bargeInEnabled);
    NluStatus playPrompt(const QByteArray& text, NluPrompterType type, NluPrompterDomain domain);
    NluStatus pausePrompt();
    NluStatus resumePrompt(int skipSentenceCount);
    NluStatus abort(NluType kind);
    NluStatus changeAddressBook(const QByteArray& name, const QByteArray& filePath, NluUpdateAction action);
    NluStatus changeMediaLibrary(const QByteArray& name, const QByteArray& filePath, NluUpdateAction action);
    NluStatus changeStaticVocabularies(char* const* paths, int pathCount, const NluStaticVocabularyType* types,
                                       int typeCount, const NluUpdateAction* actions, int actionCount);
    NluStatus changeNavigationVocabularies(const NluNavigationVocabularies& vocabularies);
    NluStatus changeNavigationOneShotFilter(const QByteArray& cityId, const QByteArray& provinceId);
    NluStatus changeServerVocabulary(char* const* ids, int idCount, char* const* checksums, int checksumCount);
    NluStatus writePersistentData();

    // How many receivers one of the signals below has: the service connects each to one job.
    int receiverCount(const QMetaMethod& signal) const;

Q_SIGNALS:
    // ---- The vendor's answers, in the service's thread ---------------------------------------
    void initStarted(const QByteArray& text);
    void initAnswered(NluStatus status, const QList<QByteArray>& list1, const QList<QByteArray>& list2,
                      const QList<QByteArray>& list3, const QList<NluNavigationVocabularyType>& navigationTypes,
                      const QList<NluStaticVocabularyType>& staticTypes, NluVoconState voconState,
                      NluVocalizerState vocalizerState, Language recognizer, Language prompter);
    void recognizerLanguageAnswered(NluStatus status, const QList<QByteArray>& list1,
                                    const QList<QByteArray>& list2, const QList<QByteArray>& list3,
                                    const QList<NluNavigationVocabularyType>& navigationTypes,
                                    const QList<NluStaticVocabularyType>& staticTypes, NluVoconState voconState);
    void prompterLanguageAnswered(NluStatus status, NluVocalizerState vocalizerState);
    // The library reported a fatal error; `message` is its text.
    void fatalError(const QByteArray& message);
    void promptPlaying(int sentenceCount, int currentSentence);
    void promptAnswered(NluStatus status, NluPrompterStatus prompterStatus);
    void recognitionAnswered(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void dictationAnswered(NluStatus status, NluRecognizerError error, const QByteArray& json);
    void recordingAnswered(NluStatus status, const QByteArray& fileName);
    void recognitionStateSet(NluState state);
    void soundLevelChanged(int soundLevel);
    void abortAnswered(NluStatus status);
    void addressBookAnswered(NluStatus status, const QByteArray& fileName, NluUpdateAction action);
    void mediaLibraryAnswered(NluStatus status, const QByteArray& fileName, NluUpdateAction action);
    void staticVocabulariesAnswered(NluStatus status, const QList<NluStaticVocabularyType>& types,
                                    const QList<NluUpdateAction>& actions);
    void navigationContextAnswered(NluStatus status);
    void forceUploadRequested(const QList<QByteArray>& ids);

public:
    // The vendor's callbacks, registered by bindCallbacks(): each runs on the vendor's thread,
    // copies its arguments into values that own their data and emits the matching signal in the
    // engine's thread. `userData` is the engine.
    struct Callbacks
    {
        static void initStart(char* text, void* userData);
        static void initResult(nuance_natp_FB_Status_enum_ status, char* const* list1, int count1, char* const* list2,
                               int count2, char* const* list3, int count3,
                               const nuance_natp_Nav_Data_Type_enum_* navigationTypes, int navigationTypeCount,
                               const nuance_natp_Static_Vocab_Type_enum_* staticTypes, int staticTypeCount,
                               nuance_natp_Vocon_State_enum_ voconState,
                               nuance_natp_Vocalizer_State_enum_ vocalizerState, char* recognizerLanguage,
                               char* prompterLanguage, void* userData);
        static void recognizerLanguageResult(nuance_natp_FB_Status_enum_ status, char* const* list1, int count1,
                                             char* const* list2, int count2, char* const* list3, int count3,
                                             const nuance_natp_Nav_Data_Type_enum_* navigationTypes,
                                             int navigationTypeCount,
                                             const nuance_natp_Static_Vocab_Type_enum_* staticTypes,
                                             int staticTypeCount, nuance_natp_Vocon_State_enum_ voconState,
                                             void* userData);
        static void prompterLanguageResult(nuance_natp_FB_Status_enum_ status,
                                           nuance_natp_Vocalizer_State_enum_ vocalizerState, void* userData);
        static void fatalError(void* userData);
        static void promptPlaying(int sentenceCount, int currentSentence, void* userData);
        static void promptResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Prompt_Status_enum_ promptStatus,
                                 void* userData);
        static void recognizeResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result,
                                    char* json, void* userData);
        static void dictationResult(nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result,
                                    char* json, void* userData);
        static void recordAudioResult(char* fileName, nuance_natp_FB_Status_enum_ status, void* userData);
        static void stateSet(nuance_natp_Signal_State_enum_ state, void* userData);
        static void soundLevel(int level, void* userData);
        static void abortResult(nuance_natp_FB_Status_enum_ status, void* userData);
        static void adbResult(nuance_natp_FB_Status_enum_ status, char* fileName,
                              nuance_natp_Update_Action_enum_ action, void* userData);
        static void mediaResult(nuance_natp_FB_Status_enum_ status, char* fileName,
                                nuance_natp_Update_Action_enum_ action, void* userData);
        static void staticVocabulariesResult(nuance_natp_FB_Status_enum_ status,
                                             const nuance_natp_Static_Vocab_Type_enum_* types, int typeCount,
                                             const nuance_natp_Update_Action_enum_* actions, int actionCount,
                                             void* userData);
        static void naviContextResult(nuance_natp_FB_Status_enum_ status, char* const* files, int fileCount,
                                      const nuance_natp_Nav_Data_Type_enum_* types, int typeCount, void* userData);
        static void forceUpload(char* const* ids, int count, void* userData);

    private:
        template <typename Signal, typename... Args>
        static void answer(void* userData, Signal signal, Args... args);
        template <typename Signal, typename... Args>
        static void answerWith(Qt::ConnectionType type, void* userData, Signal signal, Args... args);
    };

private:
    friend struct Callbacks;

    template <typename Function, typename... Args>
    NluStatus call(NluStatus status, Function function, Args... args);
    // Takes the handle away under the lock (a callback reads it) and returns it.
    nuance_natp_HMI_handle takeHandle();

    // Written only in the service's thread, under handleMutex; the vendor's thread reads it under
    // the same lock.
    nuance_natp_HMI_handle handle = nullptr;
    QMutex handleMutex;
    // Counts the handles taken away; an answer carries the count of its handle's time.
    std::atomic<quint64> handleSerial{0};
    NluLanguagePair m_languages;
};

// Deep copies of the vendor's arrays, in order; a null array or a negative count gives an
// empty list, a null string an empty byte array.
KOVSPEECH_AUTOTEST_EXPORT QList<QByteArray> convert(char* const* strings, int count);
KOVSPEECH_AUTOTEST_EXPORT QList<NluNavigationVocabularyType> convert(const nuance_natp_Nav_Data_Type_enum_* types, int count);
KOVSPEECH_AUTOTEST_EXPORT QList<NluStaticVocabularyType> convert(const nuance_natp_Static_Vocab_Type_enum_* types, int count);
KOVSPEECH_AUTOTEST_EXPORT QList<NluUpdateAction> convert(const nuance_natp_Update_Action_enum_* actions, int count);
