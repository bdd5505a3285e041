#include "privatesoundserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace {

// A daemon under a sanitizer on a loaded machine: generous, and only a bound on a hang.
constexpr int StartMs = 30000;
constexpr int PlayMs = 60000;

} // namespace

namespace {

void dieWithParent() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }

} // namespace

PrivateSoundServer::ChildProcess::ChildProcess()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    setChildProcessModifier(dieWithParent);
#endif
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
void PrivateSoundServer::ChildProcess::setupChildProcess() { dieWithParent(); }
#endif

PrivateSoundServer::~PrivateSoundServer() { kill(); }

bool PrivateSoundServer::available(QString* why)
{
    for (const char* program : {"pulseaudio", "paplay", "parec"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            *why = QStringLiteral("%1 is not installed (pulseaudio, pulseaudio-utils)").arg(QLatin1String(program));
            return false;
        }
    }
    return true;
}

QProcessEnvironment PrivateSoundServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString root = m_dir.path();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/pulse"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), root + QStringLiteral("/state"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + root + QStringLiteral("/native"));
    return env;
}

bool PrivateSoundServer::start(QString* why)
{
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder for the sound server");
        return false;
    }
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    m_daemon.setProcessEnvironment(environment());
    // Its log into a file: a pipe nobody reads while the test waits would stop the daemon.
    const QString log = m_dir.filePath(QStringLiteral("pulseaudio.log"));
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.setStandardOutputFile(log);
    m_daemon.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                    QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"), QStringLiteral("-L"),
                    QStringLiteral("module-null-sink sink_name=kovsink"), QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!m_daemon.waitForStarted(StartMs)) {
        *why = QStringLiteral("pulseaudio did not start: ") + m_daemon.errorString();
        return false;
    }
    // The socket appears once the daemon listens; nothing announces it, so it is looked for.
    const QDeadlineTimer deadline(StartMs);
    while (!QFileInfo(socket).exists()) {
        if (m_daemon.waitForFinished(50) || deadline.hasExpired()) {
            QFile logFile(log);
            *why = QStringLiteral("pulseaudio did not come up: ")
                + QString::fromLocal8Bit(logFile.open(QIODevice::ReadOnly) ? logFile.readAll() : QByteArray());
            m_daemon.kill();
            m_daemon.waitForFinished(StartMs);
            return false;
        }
    }
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_keptServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(socket));
    m_changedEnvironment = true;
    return true;
}

void PrivateSoundServer::kill()
{
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.kill();
        m_recorder.waitForFinished(StartMs);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(StartMs);
    }
    if (m_changedEnvironment) {
        if (m_hadServer)
            qputenv("PULSE_SERVER", m_keptServer);
        else
            qunsetenv("PULSE_SERVER");
        m_changedEnvironment = false;
    }
}

bool PrivateSoundServer::play(const QString& wavPath, QString* why)
{
    QProcess player;
    player.setProcessEnvironment(environment());
    player.setProcessChannelMode(QProcess::MergedChannels);
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink(), wavPath});
    if (!player.waitForFinished(PlayMs) || player.exitStatus() != QProcess::NormalExit || player.exitCode() != 0) {
        *why = QStringLiteral("paplay failed: ") + QString::fromLocal8Bit(player.readAll()) + player.errorString();
        player.kill();
        player.waitForFinished(PlayMs);
        return false;
    }
    return true;
}

bool PrivateSoundServer::startRecording(QString* why)
{
    m_recorder.setProcessEnvironment(environment());
    // Straight into a file: a pipe nobody reads while the test waits would stop the recorder.
    m_recorder.setStandardOutputFile(m_dir.filePath(QStringLiteral("recorded.raw")));
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("--device=") + sink() + QStringLiteral(".monitor"), QStringLiteral("--rate=16000"),
                      QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"), QStringLiteral("--raw"),
                      QStringLiteral("--latency-msec=20")});
    if (!m_recorder.waitForStarted(StartMs)) {
        *why = QStringLiteral("parec did not start: ") + m_recorder.errorString();
        return false;
    }
    return true;
}

std::vector<std::int16_t> PrivateSoundServer::takeRecording()
{
    m_recorder.terminate();
    m_recorder.waitForFinished(StartMs);
    QFile file(m_dir.filePath(QStringLiteral("recorded.raw")));
    const QByteArray raw = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    std::vector<std::int16_t> samples(std::size_t(raw.size()) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<unsigned char>(raw[int(2 * i)]);
        const auto hi = static_cast<unsigned char>(raw[int(2 * i + 1)]);
        samples[i] = static_cast<std::int16_t>(lo | hi << 8);
    }
    return samples;
}
