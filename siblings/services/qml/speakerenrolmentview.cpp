// Kov.Standins' SpeakerEnrolment: a speaker's own voice from QML.

#include "speakerenrolmentview_p.h"

#include "core/private/neverdestroyed_p.h"
#include "nuanceapi/nuancesimulator.h"

#include <QLoggingCategory>
#include <QUrl>

namespace {

// The stand-ins log as "kov.platform", so that one rule quiets them all.
const QLoggingCategory& lcKovEnrolmentQml()
{
    static const Kov::NeverDestroyed<QLoggingCategory> category("kov.platform", QtInfoMsg);
    return *category;
}

std::string localPath(const QString& path)
{
    if (!path.startsWith(QLatin1String("file:")))
        return path.toStdString();
    return QUrl(path).toLocalFile().toStdString();
}

} // namespace

SpeakerEnrolmentView* SpeakerEnrolmentView::instance()
{
    // Lives as long as the process, as the simulator it forwards to.
    static Kov::NeverDestroyed<SpeakerEnrolmentView> view;
    return &view.get();
}

SpeakerEnrolmentView::SpeakerEnrolmentView()
{
    refresh();
    // The enrolment changes on its own thread (a recording, the adaptation): the news is handed to
    // this object's thread, where the properties change.
    NuanceSim::Simulator::instance().addEnrolmentListener(
        [this] { QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection); });
}

void SpeakerEnrolmentView::refresh()
{
    NuanceSim::Simulator& simulator = NuanceSim::Simulator::instance();
    // A recording or an adaptation that is over has its thread joined here, on this object's
    // thread, before the view says so: none is left once the state reads Done or Failed. Its
    // thread only has the other listeners to tell; the bound keeps one that blocks from hanging
    // the screen (its thread is then joined by a later call).
    const NuanceSim::EnrolmentState now = simulator.enrolmentStatus().state;
    if (now != NuanceSim::EnrolmentState::Recording && now != NuanceSim::EnrolmentState::Adapting)
        simulator.waitForEnrolment(NuanceSim::Milliseconds(1000));
    const NuanceSim::EnrolmentStatus status = simulator.enrolmentStatus();
    const State state = State(int(status.state));
    const QString next = QString::fromStdString(simulator.nextEnrolmentSentence());
    const Error error = Error(int(status.error));
    const QString errorString = QString::fromStdString(status.reason);
    const QString speaker = QString::fromStdString(simulator.speaker());
    QStringList speakers;
    for (const std::string& name : simulator.speakers())
        speakers.append(QString::fromStdString(name));
    // Every value first, then the signals: a handler of one reads the others current.
    const bool stateChanges = state != m_state;
    const bool nextChanges = next != m_nextSentence;
    const bool readChanges = status.sentencesRead != m_sentencesRead || status.sentencesWanted != m_sentencesWanted;
    const bool progressChanges = status.progress != m_progress;
    const bool errorChanges = error != m_error || errorString != m_errorString;
    const bool speakersChange = speaker != m_speaker || speakers != m_speakers;
    m_state = state;
    m_nextSentence = next;
    m_sentencesRead = status.sentencesRead;
    m_sentencesWanted = status.sentencesWanted;
    m_progress = status.progress;
    m_error = error;
    m_errorString = errorString;
    m_speaker = speaker;
    m_speakers = speakers;
    if (stateChanges)
        Q_EMIT stateChanged();
    if (nextChanges)
        Q_EMIT nextSentenceChanged();
    if (readChanges)
        Q_EMIT sentencesReadChanged();
    if (progressChanges)
        Q_EMIT progressChanged();
    if (errorChanges)
        Q_EMIT errorChanged();
    if (speakersChange)
        Q_EMIT speakersChanged();
}

bool SpeakerEnrolmentView::failed(const std::string& why)
{
    qCWarning(lcKovEnrolmentQml).noquote() << "SpeakerEnrolment:" << QString::fromStdString(why);
    refresh();
    return false;
}

bool SpeakerEnrolmentView::start(const QString& speaker, int sentences)
{
    std::string why;
    if (!NuanceSim::Simulator::instance().startEnrolment(speaker.toStdString(), sentences, &why))
        return failed(why);
    refresh();
    return true;
}

bool SpeakerEnrolmentView::addRecording(const QString& path)
{
    std::string why;
    if (!NuanceSim::Simulator::instance().addEnrolmentAudio(localPath(path), &why))
        return failed(why);
    refresh();
    return true;
}

bool SpeakerEnrolmentView::record()
{
    std::string why;
    if (!NuanceSim::Simulator::instance().recordEnrolmentSentence(&why))
        return failed(why);
    refresh();
    return true;
}

bool SpeakerEnrolmentView::finish()
{
    std::string why;
    if (!NuanceSim::Simulator::instance().finishEnrolment(&why))
        return failed(why);
    refresh();
    return true;
}

void SpeakerEnrolmentView::cancel()
{
    NuanceSim::Simulator::instance().cancelEnrolment();
    refresh();
}

bool SpeakerEnrolmentView::choose(const QString& speaker)
{
    std::string why;
    if (!NuanceSim::Simulator::instance().setSpeaker(speaker.toStdString(), &why))
        return failed(why);
    refresh();
    return true;
}

bool SpeakerEnrolmentView::forget(const QString& speaker)
{
    std::string why;
    if (!NuanceSim::Simulator::instance().forgetSpeaker(speaker.toStdString(), &why))
        return failed(why);
    refresh();
    return true;
}
