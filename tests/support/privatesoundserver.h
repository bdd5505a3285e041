#pragma once
// A PulseAudio daemon of the test's own, never the machine's or a user's: its runtime, state and
// home folders are a temporary folder, it listens on a socket there, and it has one null sink
// ("kovsink") whose monitor is the default source, so that what is played into the sink is what
// a program capturing from the default device hears. While it runs, this process's PULSE_SERVER
// names it.
#include <QByteArray>
#include <QProcess>
#include <QtGlobal>
#include <QString>
#include <QTemporaryDir>

#include <QTest>

#include <cstdint>
#include <vector>

// The set-up of a test function that needs the sound server: declares `server`, skips the test
// when pulseaudio or its tools are not installed, and fails it when the server does not start.
// (A macro, as skipping and failing return from the test function.)
#define KOV_START_PRIVATE_SOUND_SERVER(server)                                                                         \
    PrivateSoundServer server;                                                                                         \
    do {                                                                                                               \
        QString whyNot;                                                                                                \
        if (!PrivateSoundServer::available(&whyNot))                                                                   \
            QSKIP(qPrintable(whyNot));                                                                                 \
        QVERIFY2(server.start(&whyNot), qPrintable(whyNot));                                                           \
    } while (false)

class PrivateSoundServer {
public:
    PrivateSoundServer() = default;
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Whether pulseaudio, paplay and parec are installed; *why names what is missing.
    static bool available(QString* why);

    // Starts the daemon and waits until it answers; false with *why.
    bool start(QString* why);
    // Stops it (at once, as a crash would), and restores PULSE_SERVER.
    void kill();
    bool running() const { return m_daemon.state() == QProcess::Running; }

    QString sink() const { return QStringLiteral("kovsink"); }
    // Plays the WAV file into the sink and waits until it has been played.
    bool play(const QString& wavPath, QString* why);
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

    QTemporaryDir m_dir;
    ChildProcess m_daemon;
    ChildProcess m_recorder;
    QByteArray m_keptServer;
    bool m_hadServer = false;
    bool m_changedEnvironment = false;
};
