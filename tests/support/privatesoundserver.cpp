#include "privatesoundserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstring>
#include <sys/prctl.h>

namespace {

// A daemon under a sanitizer on a loaded machine: generous, and only a bound on a hang.
constexpr int StartMs = 30000;
constexpr int PlayMs = 60000;
// What a player queues ahead: more than the longest file a test plays.
constexpr int PlayQueueMs = 30000;
// The microphone's feed: its format, what its pipe holds, and the quiet after each speech (the
// listener ends an utterance after 0.6 s of quiet; PulseAudio's pipe source adds none of its own).
constexpr int FeedRate = 16000;
constexpr int FeedPipeBytes = 1 << 20;
constexpr int FeedQuietBytes = 2 * FeedRate * 2;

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

PrivateSoundServer::PrivateSoundServer(Kind kind, int quantum)
    : m_kind(kind)
    , m_quantum(quantum)
{
}

PrivateSoundServer::~PrivateSoundServer() { kill(); }

bool PrivateSoundServer::available(QString* why)
{
    for (const char* program : {"pulseaudio", "pacat", "parec", "pactl"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            *why = QStringLiteral("%1 is not installed (pulseaudio, pulseaudio-utils)").arg(QLatin1String(program));
            return false;
        }
    }
    return true;
}

bool PrivateSoundServer::available(Kind kind, QString* why)
{
    // pacat and parec play and record through either server; pactl asks PipeWire's whether it is ready.
    const QStringList programs = kind == Kind::PipeWire
        ? QStringList{QStringLiteral("pipewire"), QStringLiteral("wireplumber"), QStringLiteral("pipewire-pulse"),
                      QStringLiteral("pacat"), QStringLiteral("parec"), QStringLiteral("pactl")}
        : QStringList{QStringLiteral("pulseaudio"), QStringLiteral("pacat"), QStringLiteral("parec"),
                      QStringLiteral("pactl")};
    const QString packages = kind == Kind::PipeWire ? QStringLiteral("pipewire, wireplumber, pipewire-pulse, pulseaudio-utils")
                                                    : QStringLiteral("pulseaudio, pulseaudio-utils");
    for (const QString& program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            *why = QStringLiteral("%1 is not installed (%2)").arg(program, packages);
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
    if (m_kind == Kind::PipeWire)
        return startPipeWire(socket, why);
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

QString PrivateSoundServer::logOf(const QString& program) const
{
    QFile logFile(m_dir.filePath(program + QStringLiteral(".log")));
    return QString::fromLocal8Bit(logFile.open(QIODevice::ReadOnly) ? logFile.readAll() : QByteArray());
}

bool PrivateSoundServer::startDaemon(ChildProcess& daemon, const QString& program, const QStringList& arguments,
                                     const QProcessEnvironment& env, QString* why)
{
    daemon.setProcessEnvironment(env);
    // Its log into a file: a pipe nobody reads while the test waits would stop the daemon.
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    daemon.setStandardOutputFile(m_dir.filePath(program + QStringLiteral(".log")));
    daemon.start(program, arguments);
    if (!daemon.waitForStarted(StartMs)) {
        *why = program + QStringLiteral(" did not start: ") + daemon.errorString();
        return false;
    }
    return true;
}

bool PrivateSoundServer::writeFile(const QString& name, const QByteArray& text, QString* why)
{
    QFile file(m_dir.filePath(name));
    if (!QDir().mkpath(QFileInfo(file).path()) || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        *why = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool PrivateSoundServer::startPipeWire(const QString& socket, QString* why)
{
    // The graph: its drivers, the null sink, and what clients and the session manager need. No
    // device monitor: nothing of the machine's. The processing threads of the graph and of the
    // PulseAudio server ask for real-time scheduling, as a head unit's sound server has it: on a
    // busy processor a cycle that misses its deadline leaves a hole in what every client plays
    // and hears. Where the system refuses, they run as they are.
    QByteArray clock;
    if (m_quantum > 0) {
        const QByteArray frames = QByteArray::number(m_quantum);
        clock = "    default.clock.quantum = " + frames + "\n    default.clock.min-quantum = " + frames
            + "\n    default.clock.max-quantum = " + frames + "\n";
    }
    // The plugins every process of the server loads.
    const QByteArray spaLibs = "context.spa-libs = {\n"
                               "    audio.convert.* = audioconvert/libspa-audioconvert\n"
                               "    support.* = support/libspa-support\n"
                               "}\n";
    const QByteArray graph = "context.properties = {\n"
                             "    core.daemon = true\n"
                             "    core.name = pipewire-0\n"
                             "    link.max-buffers = 16\n"
        + clock
        + "}\n" + spaLibs
        + "context.modules = [\n"
          "    { name = libpipewire-module-rt args = { nice.level = -11 rt.prio = 88 rlimits.enabled = false }\n"
          "        flags = [ ifexists nofail ] }\n"
          "    { name = libpipewire-module-protocol-native }\n"
          "    { name = libpipewire-module-metadata }\n"
          "    { name = libpipewire-module-spa-node-factory }\n"
          "    { name = libpipewire-module-client-node }\n"
          "    { name = libpipewire-module-client-device }\n"
          "    { name = libpipewire-module-access }\n"
          "    { name = libpipewire-module-adapter }\n"
          "    { name = libpipewire-module-link-factory }\n"
          "    { name = libpipewire-module-session-manager }\n"
          "]\n"
          "context.objects = [\n"
          "    { factory = spa-node-factory args = { factory.name = support.node.driver node.name = Dummy-Driver\n"
          "        node.group = pipewire.dummy priority.driver = 20000 } }\n"
          "    { factory = spa-node-factory args = { factory.name = support.node.driver node.name = Freewheel-Driver\n"
          "        priority.driver = 19000 node.group = pipewire.freewheel node.freewheel = true } }\n"
          "    { factory = adapter args = { factory.name = support.null-audio-sink node.name = kovsink\n"
          "        node.description = kovsink media.class = Audio/Sink audio.position = [ FL FR ]\n"
          "        object.linger = true monitor.channel-volumes = true } }\n"
          "]\n";
    // The PulseAudio server, a client of the graph, on the socket of this server's own.
    const QByteArray pulse = spaLibs
        + "context.modules = [\n"
          "    { name = libpipewire-module-rt args = { nice.level = -11 rt.prio = 88 rlimits.enabled = false }\n"
          "        flags = [ ifexists nofail ] }\n"
          "    { name = libpipewire-module-protocol-native }\n"
          "    { name = libpipewire-module-client-node }\n"
          "    { name = libpipewire-module-adapter }\n"
          "    { name = libpipewire-module-metadata }\n"
          "    { name = libpipewire-module-protocol-pulse }\n"
          "]\n"
          "pulse.properties = {\n"
          "    server.address = [ \"unix:"
        + QFile::encodeName(socket)
        + "\" ]\n"
          "}\n";
    // The session manager links streams to the default sink and source. Its scripts as installed,
    // but not the Bluetooth part, no device monitor, and no portal (which needs a session bus).
    const QByteArray sessionManager = "context.properties = { log.level = 2 wireplumber.script-engine = lua-scripting }\n"
        + spaLibs
        + "context.modules = [\n"
          "    { name = libpipewire-module-protocol-native }\n"
          "    { name = libpipewire-module-client-node }\n"
          "    { name = libpipewire-module-client-device }\n"
          "    { name = libpipewire-module-adapter }\n"
          "    { name = libpipewire-module-metadata }\n"
          "    { name = libpipewire-module-session-manager }\n"
          "]\n"
          "wireplumber.components = [\n"
          "    { name = libwireplumber-module-lua-scripting, type = module }\n"
          "    { name = main.lua, type = config/lua }\n"
          "    { name = policy.lua, type = config/lua }\n"
          "]\n";
    // Read after the installed settings (50-...) and before they take effect (90-enable-all.lua).
    const QByteArray sessionSettings = "alsa_monitor.enabled = false\n"
                                       "v4l2_monitor.enabled = false\n"
                                       "libcamera_monitor.enabled = false\n"
                                       "default_access.properties[\"enable-flatpak-portal\"] = false\n";
    if (!writeFile(QStringLiteral("pipewire/pipewire.conf"), graph, why)
        || !writeFile(QStringLiteral("pipewire/pipewire-pulse.conf"), pulse, why)
        || !writeFile(QStringLiteral("config/wireplumber/wireplumber.conf"), sessionManager, why)
        || !writeFile(QStringLiteral("config/wireplumber/main.lua.d/51-kov-no-devices.lua"), sessionSettings, why))
        return false;

    QProcessEnvironment env = environment();
    const QString root = m_dir.path();
    env.insert(QStringLiteral("PIPEWIRE_CONFIG_DIR"), root + QStringLiteral("/pipewire"));
    env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), root);
    env.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    // A bus that is not there: never the user's session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));

    const QString graphSocket = m_dir.filePath(QStringLiteral("pipewire-0"));
    if (!startDaemon(m_daemon, QStringLiteral("pipewire"), {}, env, why))
        return false;
    // Each socket appears once its daemon listens; nothing announces it, so it is looked for.
    QDeadlineTimer deadline(StartMs);
    while (!QFileInfo(graphSocket).exists()) {
        if (m_daemon.waitForFinished(50) || deadline.hasExpired()) {
            *why = QStringLiteral("pipewire did not come up: ") + logOf(QStringLiteral("pipewire"));
            kill();
            return false;
        }
    }
    if (!startDaemon(m_sessionManager, QStringLiteral("wireplumber"), {}, env, why)
        || !startDaemon(m_pulseServer, QStringLiteral("pipewire-pulse"), {}, env, why)) {
        kill();
        return false;
    }
    // Ready once the session manager has chosen the null sink as the default (its monitor is then
    // the default source): before that a stream would be left unlinked.
    QString info;
    while (!info.contains(QLatin1String("Default Sink: kovsink"))
           || !info.contains(QLatin1String("Default Source: kovsink.monitor"))) {
        const bool gone = m_daemon.state() != QProcess::Running || m_sessionManager.state() != QProcess::Running
            || m_pulseServer.state() != QProcess::Running;
        if (gone || deadline.hasExpired()) {
            *why = QStringLiteral("PipeWire did not come up (%1): %2 %3 %4")
                       .arg(info, logOf(QStringLiteral("pipewire")), logOf(QStringLiteral("wireplumber")),
                            logOf(QStringLiteral("pipewire-pulse")));
            kill();
            return false;
        }
        QProcess pactl;
        pactl.setProcessEnvironment(env);
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        if (!pactl.waitForFinished(StartMs)) {
            pactl.kill();
            pactl.waitForFinished(StartMs);
        }
        info = QString::fromLocal8Bit(pactl.readAllStandardOutput());
        m_daemon.waitForFinished(50);
    }
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_keptServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(socket));
    m_changedEnvironment = true;
    return true;
}

namespace {

bool signalAll(std::initializer_list<const QProcess*> processes, int signal)
{
    bool any = false;
    for (const QProcess* process : processes) {
        if (process->state() == QProcess::Running && process->processId() > 0) {
            any = ::kill(pid_t(process->processId()), signal) == 0 || any;
        }
    }
    return any;
}

} // namespace

bool PrivateSoundServer::suspend()
{
    if (!signalAll({&m_daemon, &m_sessionManager, &m_pulseServer}, SIGSTOP))
        return false;
    // Returns once each has stopped: the kernel tells its parent (the stop stays to be seen).
    for (const QProcess* process : {&m_daemon, &m_sessionManager, &m_pulseServer}) {
        if (process->state() != QProcess::Running || process->processId() <= 0)
            continue;
        siginfo_t info{};
        while (::waitid(P_PID, id_t(process->processId()), &info, WSTOPPED | WNOWAIT) != 0 && errno == EINTR) {
        }
    }
    return true;
}

bool PrivateSoundServer::resume() { return signalAll({&m_daemon, &m_sessionManager, &m_pulseServer}, SIGCONT); }

void PrivateSoundServer::kill()
{
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.kill();
        m_recorder.waitForFinished(StartMs);
    }
    // PipeWire's PulseAudio server and session manager first, then the graph.
    for (ChildProcess* daemon : {&m_pulseServer, &m_sessionManager}) {
        if (daemon->state() != QProcess::NotRunning)
            daemon->kill();
    }
    for (ChildProcess* daemon : {&m_pulseServer, &m_sessionManager})
        daemon->waitForFinished(StartMs);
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
    return readyPlayer(wavPath, why) && playReady(why);
}

namespace {

// The format and samples of a 16-bit PCM WAV file; false with *why. Only what a test speaks.
bool readPcmWav(const QString& path, int* rate, int* channels, QByteArray* pcm, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (64 << 20)) {
        *why = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray wav = file.readAll();
    const auto u32 = [&wav](int at) { return quint32(quint8(wav[at])) | quint32(quint8(wav[at + 1])) << 8
                                             | quint32(quint8(wav[at + 2])) << 16 | quint32(quint8(wav[at + 3])) << 24; };
    const auto u16 = [&wav](int at) { return quint16(quint8(wav[at]) | quint8(wav[at + 1]) << 8); };
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") {
        *why = QStringLiteral("%1 is no WAV file").arg(path);
        return false;
    }
    bool haveFormat = false;
    for (int at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const qint64 size = u32(at + 4);
        const qint64 body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= wav.size()) {
            if (u16(int(body)) != 1 || u16(int(body) + 14) != 16) {
                *why = QStringLiteral("%1 is not 16-bit PCM").arg(path);
                return false;
            }
            *channels = u16(int(body) + 2);
            *rate = int(u32(int(body) + 4));
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            *pcm = wav.mid(int(body), int(qMin<qint64>(size, wav.size() - body)));
            return true;
        }
        at = int(body + size + (size & 1));
    }
    *why = QStringLiteral("%1 has no format and data").arg(path);
    return false;
}

} // namespace

bool PrivateSoundServer::readyPlayer(const QString& wavPath, QString* why)
{
    int rate = 0;
    int channels = 0;
    if (!readPcmWav(wavPath, &rate, &channels, &m_playerPcm, why))
        return false;
    m_player.setProcessEnvironment(environment());
    m_player.setProcessChannelMode(QProcess::MergedChannels);
    // --verbose says when the stream stands; the queue holds the whole file, as play()'s does.
    m_player.start(QStringLiteral("pacat"),
                   {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--verbose"),
                    QStringLiteral("--device=") + sink(), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=%1").arg(channels),
                    QStringLiteral("--latency-msec=%1").arg(PlayQueueMs)});
    QByteArray said;
    const QDeadlineTimer deadline(StartMs);
    while (!said.contains("Stream successfully created")) {
        if (m_player.state() == QProcess::NotRunning || deadline.hasExpired()
            || !m_player.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (m_player.state() == QProcess::NotRunning || deadline.hasExpired()) {
                *why = QStringLiteral("pacat did not connect: ") + QString::fromLocal8Bit(said + m_player.readAll())
                       + m_player.errorString();
                m_player.kill();
                m_player.waitForFinished(StartMs);
                return false;
            }
        }
        said += m_player.readAll();
    }
    return true;
}

bool PrivateSoundServer::playReady(QString* why)
{
    m_player.write(m_playerPcm);
    m_player.closeWriteChannel();
    if (!m_player.waitForFinished(PlayMs) || m_player.exitStatus() != QProcess::NormalExit || m_player.exitCode() != 0) {
        *why = QStringLiteral("pacat failed: ") + QString::fromLocal8Bit(m_player.readAll()) + m_player.errorString();
        m_player.kill();
        m_player.waitForFinished(PlayMs);
        return false;
    }
    return true;
}

bool PrivateSoundServer::runPactl(const QStringList& arguments, QString* output, QString* why) const
{
    QProcess pactl;
    pactl.setProcessEnvironment(environment());
    pactl.start(QStringLiteral("pactl"), arguments);
    if (!pactl.waitForFinished(StartMs) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0) {
        *why = QStringLiteral("pactl %1 failed: %2 %3")
                   .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(pactl.readAllStandardError()),
                        pactl.errorString());
        pactl.kill();
        pactl.waitForFinished(StartMs);
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(pactl.readAllStandardOutput());
    return true;
}

bool PrivateSoundServer::feedMicrophone(QString* why)
{
    const QString fifo = m_dir.filePath(QStringLiteral("feed"));
    if (!runPactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"), QStringLiteral("source_name=kovfeed"),
                   QStringLiteral("file=") + fifo, QStringLiteral("format=s16le"),
                   QStringLiteral("rate=%1").arg(FeedRate), QStringLiteral("channels=1")},
                  nullptr, why))
        return false;
    // PulseAudio's pipe source reads its pipe whenever it runs, and drops what nobody captures:
    // suspended while idle, it leaves the queued speech for the next capture. PipeWire's reads
    // only while a capture is linked to it.
    if (m_kind == Kind::PulseAudio
        && !runPactl({QStringLiteral("load-module"), QStringLiteral("module-suspend-on-idle"), QStringLiteral("timeout=0")},
                     nullptr, why))
        return false;
    if (!runPactl({QStringLiteral("set-default-source"), QStringLiteral("kovfeed")}, nullptr, why))
        return false;
    // PipeWire's session manager makes it the default a moment later; nothing announces it.
    const QDeadlineTimer deadline(StartMs);
    QString info;
    while (!info.contains(QLatin1String("Default Source: kovfeed"))) {
        if (deadline.hasExpired()) {
            *why = QStringLiteral("the feed did not become the default source: ") + info;
            return false;
        }
        if (!runPactl({QStringLiteral("info")}, &info, why))
            return false;
        m_daemon.waitForFinished(20);
    }
    return true;
}

bool PrivateSoundServer::queueSpeech(const QString& wavPath, QString* why)
{
    int rate = 0;
    int channels = 0;
    QByteArray pcm;
    if (!readPcmWav(wavPath, &rate, &channels, &pcm, why))
        return false;
    if (rate != FeedRate || channels != 1) {
        *why = QStringLiteral("%1 is %2 Hz, %3 channels: the microphone's feed takes %4 Hz mono")
                   .arg(wavPath).arg(rate).arg(channels).arg(FeedRate);
        return false;
    }
    pcm.append(QByteArray(FeedQuietBytes, '\0'));
    const QByteArray fifo = QFile::encodeName(m_dir.filePath(QStringLiteral("feed")));
    // What the last capture left unread (the rest of its quiet) goes first, so that the speech
    // comes at the capture's start.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) {
        *why = QStringLiteral("cannot open the microphone's feed %1 (feedMicrophone() first): %2")
                   .arg(QFile::decodeName(fifo), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    char unread[65536];
    while (::read(reader, unread, sizeof unread) > 0) {
    }
    const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    bool queued = false;
    if (writer >= 0) {
        // Room for the whole file at once: the server reads it later, at its own pace.
        ::fcntl(writer, F_SETPIPE_SZ, FeedPipeBytes);
        const ssize_t written = ::write(writer, pcm.constData(), std::size_t(pcm.size()));
        queued = written == pcm.size();
        if (!queued)
            *why = QStringLiteral("%1 with its quiet is %2 bytes; the microphone's feed took %3 (%4 at most)")
                       .arg(wavPath)
                       .arg(pcm.size())
                       .arg(written)
                       .arg(FeedPipeBytes);
        ::close(writer);
    } else {
        *why = QStringLiteral("cannot write the microphone's feed: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(reader);
    return queued;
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
