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
    /// Whether a recognition with no file queued listens to the default capture device.
    Q_PROPERTY(bool microphone READ microphone WRITE setMicrophone NOTIFY microphoneChanged)

public:
    /// The engines, with the numbers of NuanceSim::Engine.
    enum Engine {
        Scripted = 0, ///< Scripted answers (the default).
        Real = 1 ///< Speech heard and recognised.
    };
    Q_ENUM(Engine)

    static SpeechServerView* instance();

    Engine engine() const;
    void setEngine(int engine);
    bool realEngineAvailable() const;
    QString realEngineMissing() const;
    bool microphone() const { return m_microphone; }
    void setMicrophone(bool enabled);

    /// The next recognition listens to this WAV file (a path or a file: URL); a later call
    /// replaces what was queued. A file that cannot be read ends that recognition with the
    /// recognizer's error(Recognizer.RecognitionFailed) and errorString naming it.
    Q_INVOKABLE void listenToFile(const QString& path);
    /// The next recognitions listen to these files, one each, in order.
    Q_INVOKABLE void listenToFiles(const QStringList& paths);
    /// What the last real recognition heard ("call hanna kurz on mobile"); empty when rejected.
    Q_INVOKABLE QString lastHeard() const;
    /// Why the real engine last failed; empty when it has not.
    Q_INVOKABLE QString lastError() const;

Q_SIGNALS:
    /// engine changed.
    void engineChanged();
    /// microphone changed.
    void microphoneChanged();

private:
    bool m_microphone = false;
};
