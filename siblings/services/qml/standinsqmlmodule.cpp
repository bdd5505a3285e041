// The QML module Kov.Standins: the PC stand-ins' choices in QML.

#include "speechserverview_p.h"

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

// A path as QML hands it: a plain path, or a file: URL from a file dialog.
std::string localPath(const QString& path)
{
    const QString local = path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
    return local.toStdString();
}

} // namespace

SpeechServerView* SpeechServerView::instance()
{
    // Lives as long as the process, as the simulator it forwards to.
    static Kov::NeverDestroyed<SpeechServerView> view;
    return &view.get();
}

SpeechServerView::Engine SpeechServerView::engine() const
{
    return NuanceSim::Simulator::instance().engine() == NuanceSim::Engine::Real ? Real : Scripted;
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
    Q_EMIT engineChanged();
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
    m_microphone = enabled;
    NuanceSim::Simulator::instance().setMicrophoneInput(enabled);
    Q_EMIT microphoneChanged();
}

void SpeechServerView::listenToFile(const QString& path)
{
    listenToFiles({path});
}

void SpeechServerView::listenToFiles(const QStringList& paths)
{
    std::vector<std::string> files;
    files.reserve(std::size_t(paths.size()));
    for (const QString& path : paths)
        files.push_back(localPath(path));
    NuanceSim::Simulator::instance().setAudioFiles(files);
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
    return {singleton<SpeechServerView, &SpeechServerView::instance>("SpeechServer")};
}
