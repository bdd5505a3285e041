#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

// What a QML screen chooses of the simulated speech server on a PC: the module's singleton
// SpeechServer. It only forwards to NuanceSim::Simulator, which holds the state (and is
// thread-safe), so that C++ and QML see the same choice.
class SpeechServerView : public QObject
{
    Q_OBJECT
    /// Which engine answers: SpeechServer.Scripted (scripted answers) or SpeechServer.Real
    /// (speech heard from a file or the microphone).
    Q_PROPERTY(SpeechServerView::Engine engine READ engine WRITE setEngine NOTIFY engineChanged)
    /// Whether this build and machine can run the real engine.
    Q_PROPERTY(bool realEngineAvailable READ realEngineAvailable CONSTANT)
    /// Why the real engine cannot run here; empty when it can.
    Q_PROPERTY(QString realEngineMissing READ realEngineMissing CONSTANT)
    /// Whether a recognition with no file queued listens to the default capture device: the only
    /// way to the microphone (an empty path or file: URL is refused, never heard as it).
    Q_PROPERTY(bool microphone READ microphone WRITE setMicrophone NOTIFY microphoneChanged)
    /// What the next recognition listens to: SpeechServer.NoAudio, SpeechServer.AudioFile (the
    /// next queued file, or a refused entry that fails it) or SpeechServer.Microphone.
    Q_PROPERTY(SpeechServerView::AudioInput audioInput READ audioInput NOTIFY audioInputChanged)
    /// What the last real recognition heard ("call hanna kurz on mobile"); empty when rejected.
    Q_PROPERTY(QString heard READ heard NOTIFY heardChanged)
    /// Why the real engine last failed; empty when it has not.
    Q_PROPERTY(QString engineError READ engineError NOTIFY engineErrorChanged)
    /// The folder prompts are spoken into, one WAV file each ("prompt-1.wav", ...), in either
    /// engine; empty (the default): the real engine speaks to the sound server, the scripted one
    /// says nothing. A path or a file: URL; the folder is made when it is missing.
    Q_PROPERTY(QString promptFolder READ promptFolder WRITE setPromptFolder NOTIFY promptFolderChanged)
    /// The folder below which the stand-ins keep the platform's files (KOV_PLATFORM_ROOT; empty
    /// when it is unset): a screen's own files go below it ("/tmp/prompts" there).
    Q_PROPERTY(QString platformRoot READ platformRoot CONSTANT)
    /// Why the screen's last request to this object was refused (a vocabulary, a prompt folder);
    /// emptied by the next accepted one.
    Q_PROPERTY(QString requestError READ requestError NOTIFY requestErrorChanged)
    /// What kind of refusal requestError tells (SpeechServer.InvalidArgument, ...); NoError while
    /// it is empty. Set with requestError, before requestErrorChanged.
    Q_PROPERTY(SpeechServerView::RequestError requestErrorKind READ requestErrorKind NOTIFY requestErrorChanged)

public:
    /// The engines, with the numbers of NuanceSim::Engine.
    enum Engine {
        Scripted = 0, ///< Scripted answers (the default).
        Real = 1 ///< Speech heard and recognised.
    };
    Q_ENUM(Engine)
    /// What a recognition listens to, with the numbers of NuanceSim::AudioInput.
    enum AudioInput {
        NoAudio = 0, ///< Nothing: the recognition fails and says so.
        AudioFile = 1, ///< The next queued file (or a refused entry: the recognition fails with why).
        Microphone = 2 ///< The default capture device.
    };
    Q_ENUM(AudioInput)
    /// The kinds of refusal of a screen's request (requestErrorKind).
    enum RequestError {
        NoError = 0, ///< The last request was accepted, or none was refused.
        InvalidArgument = 1, ///< A kind, entry, list, path, URL or answer the server cannot take.
        FileError = 2 ///< A file or folder the request needs could not be made, written or read.
    };
    Q_ENUM(RequestError)

    static SpeechServerView* instance();
    SpeechServerView();

    Engine engine() const { return m_engine; }
    void setEngine(int engine);
    bool realEngineAvailable() const;
    QString realEngineMissing() const;
    bool microphone() const { return m_microphone; }
    void setMicrophone(bool enabled);
    AudioInput audioInput() const { return m_audioInput; }
    QString heard() const { return m_heard; }
    QString engineError() const { return m_engineError; }
    QString promptFolder() const { return m_promptFolder; }
    void setPromptFolder(const QString& folder);
    QString requestError() const { return m_requestError; }
    RequestError requestErrorKind() const { return m_requestErrorKind; }
    QString platformRoot() const;

    /// The next recognition listens to this WAV file (a path or a file: URL); a later call
    /// replaces what was queued. A file that cannot be read ends that recognition with the
    /// recognizer's error(Recognizer.RecognitionFailed) and errorString naming it; so does an
    /// empty path or a file: URL that names no local file (what an empty file chooser gives),
    /// which is never taken for the microphone.
    Q_INVOKABLE void listenToFile(const QString& path);
    /// The next recognitions listen to these files, one each, in order.
    Q_INVOKABLE void listenToFiles(const QStringList& paths);
    /// What the last real recognition heard, as the property heard (kept for screens that call it).
    Q_INVOKABLE QString lastHeard() const;
    /// Why the real engine last failed, as the property engineError (kept for screens that call it).
    Q_INVOKABLE QString lastError() const;
    /// The WAV files prompts were spoken into (promptFolder), oldest first.
    Q_INVOKABLE QStringList promptFiles() const;

    /// What the server's real engine hears of a vocabulary: `kind` is "city", "street", "station",
    /// "contact", "title", "artist" or "album", `entries` its names (["Springfield", "Shelbyville"]);
    /// an entry's id is its place in the list, from 1. Replaces what an earlier call gave that kind
    /// (an empty list forgets it). A street is heard in an address with a city ("navigate to Main
    /// Street in Springfield"); with no city list, a street said alone is one in the current city
    /// ("navigate to Main Street", with no city slot), so a street list works without one. False, with requestError and a
    /// warning saying why, for a kind of no such name, an entry that is empty or too long or a list
    /// that is too long; what the kind held before stays.
    Q_INVOKABLE bool setVocabulary(const QString& kind, const QStringList& entries);
    /// Adds a vocabulary file (a path or a file: URL) as the client uploads it (beside the lists
    /// setVocabulary() gave; the file is read again at each recognition, so a file rewritten in
    /// place is heard as it is then): a pick list (columns Entry_ID, Entry_Ortho and optionally Entry_Pho in SAMPA) of the
    /// kind, or an address book or media library (whose columns say what they hold). False, with
    /// requestError and a warning naming the file, when it cannot be read; nothing else changes.
    Q_INVOKABLE bool loadVocabulary(const QString& kind, const QString& path);

    /// What the scripted engine answers to the next recognitions (every one, until set again):
    /// the server's answer as an object ({results: [{intent: "INTENT_Phone_DialByContact", ...}]})
    /// or its JSON text, as NuanceSim::Simulator::setRecognitionResult() takes it. False, with
    /// requestError and a warning, for anything else (no object, no "results" list, over 1 MiB);
    /// the answer before stays.
    Q_INVOKABLE bool setRecognitionAnswer(const QVariant& answer);
    /// As setRecognitionAnswer(), for the next dictations ({results: [{intent_ortho: "..."}]}).
    Q_INVOKABLE bool setDictationAnswer(const QVariant& answer);

Q_SIGNALS:
    /// engine changed.
    void engineChanged();
    /// microphone changed.
    void microphoneChanged();
    /// audioInput changed.
    void audioInputChanged();
    /// heard changed.
    void heardChanged();
    /// engineError changed.
    void engineErrorChanged();
    /// promptFolder changed.
    void promptFolderChanged();
    /// requestError changed.
    void requestErrorChanged();

private:
    // Reads the simulator's state into the properties, each set before its signal.
    void refresh();
    // Refuses a request: requestError and its kind, then a warning; returns false.
    bool refuse(const char* function, const QString& why, RequestError kind = InvalidArgument);
    // The answer as the simulator takes it; empty when refused (requestError says why).
    std::string scriptedAnswer(const char* function, const QVariant& answer);
    // An accepted request empties requestError.
    void accept();
    // The folder the vocabularies set from lists are written into, made on first use.
    QString vocabularyFolder();

    Engine m_engine = Scripted;
    bool m_microphone = false;
    AudioInput m_audioInput = NoAudio;
    QString m_heard;
    QString m_engineError;
    QString m_promptFolder;
    QString m_requestError;
    RequestError m_requestErrorKind = NoError;
    // Removed with the application (the view itself lives on).
    std::unique_ptr<QTemporaryDir> m_vocabularyFolder;
    friend void removeVocabularyFolder();
};
