#pragma once

#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/recognizerresult.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

// What a screen reads of the speech service: the QML module's singleton SpeechService. Its state,
// activities and languages only: the service's requests (recognitions, prompts, aborts, vocabulary
// and data writes) stay with the C++ API, behind the Recognizer's and the Prompter's states.
class SpeechServiceView : public QObject
{
    Q_OBJECT
    /// The service's state (see State).
    Q_PROPERTY(SpeechServiceView::State state READ state NOTIFY stateChanged)
    /// Whether the service is connected to the server.
    Q_PROPERTY(bool connected READ isConnected NOTIFY stateChanged)
    /// Whether the server is initialised.
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY stateChanged)
    /// What runs: an OR of ActivityFlag values.
    Q_PROPERTY(uint activityFlags READ activityFlags NOTIFY activityFlagsChanged)
    /// The prompter language's code ("en_US"), empty while none is known.
    Q_PROPERTY(QString prompterLanguageCode READ prompterLanguageCode NOTIFY prompterLanguageChanged)
    /// The recognizer language's code ("en_US"), empty while none is known.
    Q_PROPERTY(QString recognizerLanguageCode READ recognizerLanguageCode NOTIFY recognizerLanguageChanged)
    /// The recognizer languages installed for the server, as codes, ascending; never "00_00".
    Q_PROPERTY(QStringList recognizerLanguageCodes READ recognizerLanguageCodes NOTIFY availableLanguagesChanged)
    /// The prompter languages installed for the server, as codes, ascending; never "00_00".
    Q_PROPERTY(QStringList prompterLanguageCodes READ prompterLanguageCodes NOTIFY availableLanguagesChanged)
    /// The languages the server can dictate in, as codes, ascending; never "00_00". A dictation
    /// runs on the recognizer's language data, so these are the recognizer languages installed.
    Q_PROPERTY(QStringList dictationLanguageCodes READ dictationLanguageCodes NOTIFY availableLanguagesChanged)
    /// The state's name ("Available"), for a screen.
    Q_PROPERTY(QString stateText READ stateText NOTIFY stateChanged)

public:
    /// The service's states, with the numbers of NluServiceManager::State (tested by masks).
    enum State {
        Connecting = NluServiceManager::Connecting, ///< Connecting to the server.
        Connected = NluServiceManager::Connected, ///< Connected; not initialising yet.
        Initializing = NluServiceManager::Initializing, ///< Initialising.
        Initialized = NluServiceManager::Initialized, ///< Initialised.
        Preparing = NluServiceManager::Preparing, ///< Loading the static vocabularies.
        Available = NluServiceManager::Available, ///< Ready for any request.
        Busy = NluServiceManager::Busy, ///< Activities run.
        Disconnecting = NluServiceManager::Disconnecting, ///< Closing the connection.
        Disconnected = NluServiceManager::Disconnected ///< Not connected.
    };
    Q_ENUM(State)

    /// The service's activities, with the numbers of NluServiceManager::ActivityFlag.
    enum ActivityFlag {
        Idle = NluServiceManager::Idle, ///< Nothing runs.
        Recognizing = NluServiceManager::Recognizing, ///< A recognition runs.
        Prompting = NluServiceManager::Prompting, ///< A prompt plays.
        PhonetizingAddressBook = NluServiceManager::PhonetizingAddressBook, ///< Address book.
        PhonetizingMediaLibrary = NluServiceManager::PhonetizingMediaLibrary, ///< Media library.
        PrompterLanguageChanging = NluServiceManager::PrompterLanguageChanging, ///< Prompter language.
        RecognizerLanguageChanging = NluServiceManager::RecognizerLanguageChanging, ///< Recognizer language.
        NavigationContextChanging = NluServiceManager::NavigationContextChanging, ///< Navigation data.
        StaticVocabulariesChanging = NluServiceManager::StaticVocabulariesChanging, ///< Static vocabularies.
        Aborting = NluServiceManager::Aborting, ///< An abort waits for its confirmation.
        Dictating = NluServiceManager::Dictating, ///< A dictation runs.
        Recording = NluServiceManager::Recording ///< An audio recording runs.
    };
    Q_ENUM(ActivityFlag)

    SpeechServiceView() = default;
    static SpeechServiceView* instance();

    State state() const { return State(service()->state()); }
    bool isConnected() const { return service()->isConnected(); }
    bool isInitialized() const { return service()->isInitialized(); }
    uint activityFlags() const { return service()->activityFlags(); }
    QString prompterLanguageCode() const;
    QString recognizerLanguageCode() const;
    QStringList recognizerLanguageCodes() const;
    QStringList prompterLanguageCodes() const;
    QStringList dictationLanguageCodes() const { return recognizerLanguageCodes(); }
    QString stateText() const { return stateName(int(state())); }

    /// Whether the activity `flag` (one ActivityFlag) may start now. A number that is not one
    /// activity is refused with a warning and false.
    Q_INVOKABLE bool isAvailable(int flag) const;
    /// The name of a state ("Available"), empty for a number that is none.
    Q_INVOKABLE QString stateName(int state) const;

Q_SIGNALS:
    /// state changed.
    void stateChanged(SpeechServiceView::State state);
    /// activityFlags changed.
    void activityFlagsChanged();
    /// prompterLanguageCode may have changed.
    void prompterLanguageChanged();
    /// recognizerLanguageCode may have changed.
    void recognizerLanguageChanged();
    /// recognizerLanguageCodes, prompterLanguageCodes and dictationLanguageCodes may have changed.
    void availableLanguagesChanged();

private:
    NluServiceManager* service() const { return NluServiceManager::instance(); }
    // Follows the service of this process (created anew after a test or host dropped it).
    void attach();
    QPointer<NluServiceManager> m_attached;
};

// The kinds of outcome of a recognition, by name for QML (RecognizerResult.Recognized): the
// numbers of RecognizerResult::ResultType that Recognizer.finished and the result's "type" carry.
class RecognizerResultType : public QObject
{
    Q_OBJECT

public:
    /// The kinds of outcome.
    enum ResultType {
        Recognized = RecognizerResult::Recognized, ///< Intents were recognised (possibly none).
        TimedOut = RecognizerResult::TimedOut, ///< Nothing was said in time.
        NotRecognized = RecognizerResult::NotRecognized ///< Rejected, aborted or failed.
    };
    Q_ENUM(ResultType)
};
