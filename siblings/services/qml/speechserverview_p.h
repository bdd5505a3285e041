#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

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

private:
    // Reads the simulator's state into the properties, each set before its signal.
    void refresh();

    Engine m_engine = Scripted;
    bool m_microphone = false;
    AudioInput m_audioInput = NoAudio;
    QString m_heard;
    QString m_engineError;
};
