#pragma once
// A sound server of the test's own, never the machine's or a user's: its runtime, state and
// home folders are a temporary folder, it listens on a socket there, and it has one null sink
// ("kovsink") whose monitor is the default source, so that what is played into the sink is what
// a program capturing from the default device hears. While it runs, this process's PULSE_SERVER
// names it.
//
// Two kinds serve the PulseAudio protocol: the PulseAudio daemon itself, and PipeWire with its
// PulseAudio server (pipewire, wireplumber and pipewire-pulse, as a desktop runs them, each from a
// configuration the server writes into its folder: no device of the machine, no session bus).
#include <QByteArray>
#include <QProcess>
#include <QtGlobal>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QTest>

#include <cstdint>
#include <vector>

// The set-up of a test function that needs the sound server: declares `server` (constructed from
// the arguments after it: a kind and PipeWire's quantum, or none for PulseAudio), skips the test
// when that server's programs are not installed, and fails it when the server does not start.
// (A macro, as skipping and failing return from the test function.)
#define KOV_START_PRIVATE_SOUND_SERVER(server, ...)                                                                    \
    PrivateSoundServer server{__VA_ARGS__};                                                                            \
    do {                                                                                                               \
        QString whyNot;                                                                                                \
        if (!PrivateSoundServer::available(server.kind(), &whyNot))                                                    \
            QSKIP(qPrintable(whyNot));                                                                                 \
        QVERIFY2(server.start(&whyNot), qPrintable(whyNot));                                                           \
    } while (false)

class PrivateSoundServer {
public:
    enum class Kind { PulseAudio, PipeWire };

    // quantum, PipeWire only: every cycle of its graph that many frames (at 48 kHz), so that audio
    // moves in blocks that long, whatever a stream asks for; 0 for the server's own choice.
    explicit PrivateSoundServer(Kind kind = Kind::PulseAudio, int quantum = 0);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Whether pulseaudio, pacat and parec are installed; *why names what is missing.
    static bool available(QString* why);
    // Whether the programs that kind of server needs are installed; *why names what is missing.
    static bool available(Kind kind, QString* why);

    Kind kind() const { return m_kind; }
    // Starts the daemon and waits until it answers; false with *why.
    bool start(QString* why);
    // Stops it (every process of it at once, as a crash would), and restores PULSE_SERVER.
    void kill();
    bool running() const { return m_daemon.state() == QProcess::Running; }
    // Stops every process of the server (SIGSTOP), as a hung server: its socket stays open and
    // nothing answers. resume() lets it run again (SIGCONT); kill() and the destructor work on a
    // stopped server too. False when the server is not running.
    bool suspend();
    bool resume();

    QString sink() const { return QStringLiteral("kovsink"); }
    // Plays the WAV file into the sink and waits until it has been played.
    bool play(const QString& wavPath, QString* why);
    // The same in two steps, for a test whose listener waits on the clock: readyPlayer() starts a
    // player of the 16-bit PCM WAV file and waits until its stream to the sink stands (process
    // start and connection take seconds on a loaded machine); playReady() then hands it the whole
    // file at once and waits until it has been played. False with *why.
    bool readyPlayer(const QString& wavPath, QString* why);
    bool playReady(QString* why);
    // The microphone fed from files, with no player in real time: feedMicrophone() makes the
    // default source a pipe source ("kovfeed") that the server reads only while something captures
    // from it; queueSpeech() then puts a 16 kHz mono 16-bit PCM WAV file's speech and 2 s of quiet
    // after it into that pipe before the capture starts. What the capture hears then does not
    // depend on when the test, a player or the server runs: nothing is played, so nothing can
    // underrun, and the speech comes first, so no time-out runs before it. False with *why.
    bool feedMicrophone(QString* why);
    bool queueSpeech(const QString& wavPath, QString* why);
    // Records the sink's monitor (16 kHz mono 16-bit) until takeRecording().
    bool startRecording(QString* why);
    std::vector<std::int16_t> takeRecording();

    // What a program started by the test needs to reach this server (and no other): PULSE_SERVER
    // and the runtime, state and home folders, over the test's own environment.
    QProcessEnvironment environment() const;

private:
    // A process that the kernel kills when the test dies, whatever way it dies.
    class ChildProcess : public QProcess {
    public:
        ChildProcess();
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    protected:
        void setupChildProcess() override;
#endif
    };

    bool startPipeWire(const QString& socket, QString* why);
    // Runs pactl against this server; its output into *output when given. False with *why.
    bool runPactl(const QStringList& arguments, QString* output, QString* why) const;
    bool writeFile(const QString& name, const QByteArray& text, QString* why);
    bool startDaemon(ChildProcess& daemon, const QString& program, const QStringList& arguments,
                     const QProcessEnvironment& env, QString* why);
    QString logOf(const QString& program) const;

    Kind m_kind = Kind::PulseAudio;
    int m_quantum = 0;
    QTemporaryDir m_dir;
    ChildProcess m_daemon;
    // PipeWire's session manager and PulseAudio server, beside m_daemon (pipewire itself).
    ChildProcess m_sessionManager;
    ChildProcess m_pulseServer;
    ChildProcess m_recorder;
    ChildProcess m_player;
    QByteArray m_playerPcm;
    QByteArray m_keptServer;
    bool m_hadServer = false;
    bool m_changedEnvironment = false;
};
