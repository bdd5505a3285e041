// The QML module Kov.Standins: the PC stand-ins' choices in QML.

#include "speechserverview_p.h"
#include "speakerenrolmentview_p.h"

#include "core/private/neverdestroyed_p.h"
#include "core/private/qmlmodule_p.h"
#include "nuanceapi/nuancesimulator.h"

#include <QLoggingCategory>
#include <QMetaEnum>
#include <QUrl>

#include <string>
#include <vector>

namespace {

// The stand-ins log as "kov.platform", so that one rule quiets them all.
const QLoggingCategory& lcKovStandinsQml()
{
    static const Kov::NeverDestroyed<QLoggingCategory> category("kov.platform");
    return *category;
}

// A path as QML hands it: a plain path, or a file: URL from a file dialog. A URL that names no
// local file ("file:", what an empty chooser gives) is refused, saying why.
NuanceSim::QueuedAudio queuedAudio(const QString& path)
{
    NuanceSim::QueuedAudio entry;
    if (!path.startsWith(QLatin1String("file:"))) {
        entry.path = path.toStdString();
        return entry;
    }
    const QUrl url(path);
    const QString local = url.isValid() ? url.toLocalFile() : QString();
    if (local.isEmpty()) {
        entry.path = path.toStdString();
        entry.refusal = "the URL names no local file";
        return entry;
    }
    entry.path = local.toStdString();
    return entry;
}

SpeechServerView::AudioInput audioInputOf(NuanceSim::AudioInput input)
{
    switch (input) {
    case NuanceSim::AudioInput::File: return SpeechServerView::AudioFile;
    case NuanceSim::AudioInput::Microphone: return SpeechServerView::Microphone;
    case NuanceSim::AudioInput::None: break;
    }
    return SpeechServerView::NoAudio;
}

} // namespace

SpeechServerView* SpeechServerView::instance()
{
    // Lives as long as the process, as the simulator it forwards to.
    static Kov::NeverDestroyed<SpeechServerView> view;
    return &view.get();
}

SpeechServerView::SpeechServerView()
{
    refresh();
    // The simulator changes on other threads too (a recognition's words, C++ hosts): the news is
    // handed to this object's thread, where the properties change.
    NuanceSim::Simulator::instance().addStateListener([this](NuanceSim::StateChange) {
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
}

void SpeechServerView::refresh()
{
    NuanceSim::Simulator& simulator = NuanceSim::Simulator::instance();
    const Engine engine = simulator.engine() == NuanceSim::Engine::Real ? Real : Scripted;
    const bool microphone = simulator.microphoneInput();
    const AudioInput input = audioInputOf(simulator.nextAudioInput());
    const QString heard = QString::fromStdString(simulator.lastHeard());
    const QString error = QString::fromStdString(simulator.lastEngineError());
    // Every value first, then the signals: a handler of one reads the others current.
    const bool engineChanges = engine != m_engine;
    const bool microphoneChanges = microphone != m_microphone;
    const bool inputChanges = input != m_audioInput;
    const bool heardChanges = heard != m_heard;
    const bool errorChanges = error != m_engineError;
    m_engine = engine;
    m_microphone = microphone;
    m_audioInput = input;
    m_heard = heard;
    m_engineError = error;
    if (engineChanges)
        Q_EMIT engineChanged();
    if (microphoneChanges)
        Q_EMIT microphoneChanged();
    if (inputChanges)
        Q_EMIT audioInputChanged();
    if (heardChanges)
        Q_EMIT heardChanged();
    if (errorChanges)
        Q_EMIT engineErrorChanged();
}

void SpeechServerView::setEngine(int engine)
{
    if (!QMetaEnum::fromType<Engine>().valueToKey(engine)) {
        qCWarning(lcKovStandinsQml) << Q_FUNC_INFO << engine
                                    << "is not one of SpeechServer's engines (SpeechServer.Scripted, "
                                       "SpeechServer.Real); refused";
        return;
    }
    if (engine == this->engine())
        return;
    std::string missing;
    if (engine == Real && !NuanceSim::Simulator::realEngineAvailable(&missing))
        qCWarning(lcKovStandinsQml).noquote() << Q_FUNC_INFO << "The real engine cannot run here:"
                                              << QString::fromStdString(missing);
    NuanceSim::Simulator::instance().setEngine(engine == Real ? NuanceSim::Engine::Real : NuanceSim::Engine::Scripted);
    refresh();
}

bool SpeechServerView::realEngineAvailable() const
{
    return NuanceSim::Simulator::realEngineAvailable();
}

QString SpeechServerView::realEngineMissing() const
{
    std::string missing;
    return NuanceSim::Simulator::realEngineAvailable(&missing) ? QString() : QString::fromStdString(missing);
}

void SpeechServerView::setMicrophone(bool enabled)
{
    if (m_microphone == enabled)
        return;
    NuanceSim::Simulator::instance().setMicrophoneInput(enabled);
    refresh();
}

void SpeechServerView::listenToFile(const QString& path)
{
    listenToFiles({path});
}

void SpeechServerView::listenToFiles(const QStringList& paths)
{
    std::vector<NuanceSim::QueuedAudio> files;
    files.reserve(std::size_t(paths.size()));
    for (const QString& path : paths) {
        files.push_back(queuedAudio(path));
        if (!files.back().refusal.empty() || path.isEmpty())
            qCWarning(lcKovStandinsQml).noquote()
                << Q_FUNC_INFO << QStringLiteral("\"%1\" names no audio file: the recognition that takes it fails "
                                                 "(the microphone is chosen with SpeechServer.microphone)")
                                      .arg(path);
    }
    NuanceSim::Simulator::instance().setAudioQueue(files);
    refresh();
}

QString SpeechServerView::lastHeard() const
{
    return QString::fromStdString(NuanceSim::Simulator::instance().lastHeard());
}

QString SpeechServerView::lastError() const
{
    return QString::fromStdString(NuanceSim::Simulator::instance().lastEngineError());
}

const char* kovQmlModuleUri()
{
    return "Kov.Standins";
}

QList<Kov::Qml::QmlType> kovQmlModuleTypes()
{
    using namespace Kov::Qml;
    return {singleton<SpeechServerView, &SpeechServerView::instance>("SpeechServer"),
            singleton<SpeakerEnrolmentView, &SpeakerEnrolmentView::instance>("SpeakerEnrolment")};
}
