// Readers and writers of the settings page killed at random moments, by the hundred, while others
// go on: killed while they hold the lock, while they try it, while they create the access object or
// halfway through publishing; readers stopped and continued. Whatever state the killed ones leave,
// every call of the survivors returns within its bound, every writer publishes, no reader reads a
// value nobody published, a call that answers nothing says why, and afterwards the page works for
// everyone. The calls that answered nothing are counted by the step and reason their warning gives
// and printed (KOV_CODING_KILLS_SEED repeats a round).
//
// The test counts kills, not time, and never waits for a moment to pass: the moments come from the
// random choice of how far each victim gets before it is killed. The victims are forked from one
// single-threaded child of the test, which runs the whole round of kills, so that hundreds of them
// cost little, under an emulator too; they use the coding library only.
#include "childprocess.h"
#include "codingtestsupport.h"
#include "coding/codingquery.h"
#include "coding/quisppagegetsh.h"
#include "codingpage/codingpage.h"
#include "coding/quispresult.h"
#include "qnxslog/slog.h"

#include <QtTest>

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t Flag = QUISP_CODING_FLAG_SPEECH_DIALOG_VARIANT;
const char* const Vin = "WVWZZZ1KZAW000001";
// The writers publish the values 1 to 3, one after the other.
const uint32_t Values = 3;
// A reader's call waits 2 s at most, a publish 10 s; what takes this much longer says the bound
// failed, on a loaded machine or under an emulator too.
const int64_t ReaderLimitMs = 2000 + 5000;
const int64_t WriterLimitMs = 10000 + 10000;
// How long the round waits for a victim's line before it calls the victim stuck.
const int LineWaitMs = 120000;

const int Kills = 300;
const int Readers = 4;
const int ReaderBurst = 10;

int64_t nowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void say(int out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(int out, const char* format, ...)
{
    char line[128];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length > 0 && write(out, line, size_t(length)) < 0)
        _exit(3);
}

// The last warning or error the coding library said in this victim (single-threaded), so that a
// call that answered nothing can be told by the step that said why.
char s_lastWarning[512];

void noteWarning(int, int severity, const char* text, void*)
{
    if (severity <= 3)
        std::snprintf(s_lastWarning, sizeof s_lastWarning, "%s", text);
}

// The kind of a failed call: the reporting function and the words of its reason, without the
// names and numbers that differ from call to call.
std::string failureKind()
{
    std::string text(s_lastWarning);
    const size_t function = text.find("F=");
    const size_t level = text.find("] ");
    std::string kind = function != std::string::npos && level != std::string::npos
        ? text.substr(function + 2, text.find("()", function) - function - 2) : std::string("?");
    std::string reason = level != std::string::npos ? text.substr(level + 2) : text;
    std::string words;
    bool quoted = false;
    for (char c : reason) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && !(c >= '0' && c <= '9'))
            words += c == ' ' ? '_' : c;
        if (words.size() >= 48)
            break;
    }
    return kind + ":" + words;
}

// A victim's loop: reads the flag and the change attributes, as a host does, a burst of rounds for
// each byte it reads. Says "ready" after its first burst; after that what is wrong (a call that
// answered nothing without a warning saying why among it), and each call that answered nothing
// with a warning as "unanswered <call> <kind>" (see failureKind()).
int readerLoop(int in, int out)
{
    bool said = false;
    char go;
    kovSlogSetHook(noteWarning, nullptr);
    while (read(in, &go, 1) == 1) {
        for (int round = 0; round < ReaderBurst; ++round) {
            uint32_t value = 0;
            s_lastWarning[0] = '\0';
            int64_t start = nowMs();
            const int answered = get_coding(Flag, &value);
            if (nowMs() - start > ReaderLimitMs)
                say(out, "slow get_coding %lld\n", static_cast<long long>(nowMs() - start));
            if (answered && (value < 1 || value > Values))
                say(out, "bad value %u\n", unsigned(value));
            if (!answered && !s_lastWarning[0])
                say(out, "get_coding answered nothing and said not why\n");
            else if (!answered)
                say(out, "unanswered get_coding %s\n", failureKind().c_str());
            uint32_t change[2] = {};
            s_lastWarning[0] = '\0';
            start = nowMs();
            const int changeResult = QuispPageGetSh_getChangeAttr(change);
            if (nowMs() - start > ReaderLimitMs)
                say(out, "slow getChangeAttr %lld\n", static_cast<long long>(nowMs() - start));
            if (changeResult != QUISP_RESULT_OK && !s_lastWarning[0])
                say(out, "getChangeAttr failed with %d and said not why\n", changeResult);
            else if (changeResult != QUISP_RESULT_OK)
                say(out, "unanswered getChangeAttr %d %s\n", changeResult, failureKind().c_str());
        }
        if (!said)
            say(out, "ready\n");
        said = true;
    }
    return 0;
}

// A victim's loop: opens the page writer and publishes once for each byte it reads, pausing
// halfway through the copy: "ok <ms>" or "fail <errno> <ms>" each time.
int writerLoop(int in, int out)
{
    KovCodingPageWriter* writer = kovCodingPageWriter_open();
    if (!writer) {
        say(out, "fail open %d\n", errno);
        return 1;
    }
    char go;
    for (uint32_t n = 0; read(in, &go, 1) == 1; ++n) {
        uint8_t page[KOV_CODING_PAGE_SIZE];
        const KovCodingPageFlag flag{Flag, 1 + n % Values};
        if (kovCodingPage_compose(&flag, 1, Vin, page) != KOV_CODING_PAGE_OK)
            return 2;
        const int64_t start = nowMs();
        const int result = kovCodingPageWriter_publish(writer, page, sizeof page,
                                                       KOV_CODING_PAGE_COUNT_CHANGE | KOV_CODING_PAGE_SLOWLY);
        if (result == KOV_CODING_PAGE_OK)
            say(out, "ok %lld\n", static_cast<long long>(nowMs() - start));
        else
            say(out, "fail %d %lld\n", errno, static_cast<long long>(nowMs() - start));
    }
    kovCodingPageWriter_close(writer);
    return 0;
}

// A forked victim and the pipes to it.
class Victim
{
public:
    explicit Victim(bool writer)
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        std::fflush(stdout); // nothing of the round's own output goes to the victim
        m_pid = fork();
        if (m_pid == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            _exit(writer ? writerLoop(toChild[0], fromChild[1]) : readerLoop(toChild[0], fromChild[1]));
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
    }
    ~Victim() { signal(SIGKILL); }
    Victim(const Victim&) = delete;
    Victim& operator=(const Victim&) = delete;

    bool isStarted() const { return m_pid > 0; }
    void go() const
    {
        if (m_in >= 0 && write(m_in, "g", 1) != 1)
            std::fprintf(stderr, "a victim no longer reads\n");
    }
    // Sends `number`; SIGKILL also waits for the victim's end and closes the pipes.
    void signal(int number)
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, number);
        if (number != SIGKILL)
            return;
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        close(m_in);
        close(m_out);
        m_in = m_out = -1;
    }
    // The next line the victim says, waiting up to `timeoutMs` for it; empty when none came.
    std::string readLine(int timeoutMs)
    {
        const int64_t deadline = nowMs() + timeoutMs;
        for (;;) {
            const size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                const std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            pollfd readable{m_out, POLLIN, 0};
            const int64_t left = deadline - nowMs();
            if (poll(&readable, 1, int(left > 0 ? left : 0)) <= 0)
                return std::string();
            char buffer[256];
            const ssize_t n = read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                return std::string();
            m_pending.append(buffer, size_t(n));
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
};

// The round of kills, in a child of the test: prints "problem: ..." for whatever went wrong, then
// "done". arguments[0] is the random seed.
class KillRound
{
public:
    explicit KillRound(quint32 seed) : m_random(seed) {}

    void run()
    {
        std::vector<std::unique_ptr<Victim>> readers;
        for (int i = 0; i < Readers; ++i)
            readers.push_back(startReader(true));
        for (int kill = 0; kill < Kills; ++kill) {
            for (const auto& reader : readers) {
                reader->go(); // a burst of reads beside what follows
                takeReaderLines(*reader, 0);
            }
            if (m_random.bounded(5) < 2) {
                killWriter();
                continue;
            }
            std::unique_ptr<Victim>& victim = readers[m_random.bounded(Readers)];
            if (m_random.bounded(8) == 0) {
                // Stopped wherever it is, perhaps with the read lock or the gate: a host that
                // starts meanwhile still gets through its first calls.
                victim->signal(SIGSTOP);
                startReader(true);
                victim->signal(SIGCONT);
            }
            victim = startReader(m_random.bounded(2) == 0); // the old one is killed
        }
        // Afterwards a writer publishes twice (the values 1 and 2).
        Victim writer(true);
        writer.go();
        writer.go();
        takeWriterResult(writer);
        takeWriterResult(writer);
        for (const auto& reader : readers)
            takeReaderLines(*reader, 0);
    }

    void problem(const std::string& what) { std::printf("problem: %s\n", what.c_str()); }

private:
    std::unique_ptr<Victim> startReader(bool waitUntilReady)
    {
        auto reader = std::make_unique<Victim>(false);
        if (!reader->isStarted())
            problem("fork failed");
        reader->go();
        if (!waitUntilReady)
            return reader;
        std::string line = reader->readLine(LineWaitMs);
        for (; line.compare(0, 11, "unanswered ") == 0; line = reader->readLine(LineWaitMs))
            ++m_unanswered[line.substr(11)];
        if (line != "ready")
            problem("a reader started now did not get through its first calls" + (line.empty() ? "" : ": " + line));
        return reader;
    }

    void takeReaderLines(Victim& reader, int timeoutMs)
    {
        for (std::string line = reader.readLine(timeoutMs); !line.empty(); line = reader.readLine(0)) {
            if (line.compare(0, 11, "unanswered ") == 0)
                ++m_unanswered[line.substr(11)];
            else if (line != "ready")
                problem("reader: " + line);
        }
    }

public:
    // Prints "unanswered <count> <call> <kind>" for each kind of call that answered nothing.
    void sayUnanswered() const
    {
        for (const auto& kind : m_unanswered)
            std::printf("unanswered %d %s\n", kind.second, kind.first.c_str());
    }

private:
    std::map<std::string, int> m_unanswered;

    bool takeWriterResult(Victim& writer)
    {
        const std::string line = writer.readLine(LineWaitMs);
        if (line.compare(0, 3, "ok ") != 0 || std::stoll(line.substr(3)) > WriterLimitMs) {
            problem("writer: " + (line.empty() ? std::string("no result") : line));
            return false;
        }
        return true;
    }

    // A writer: 0 to 2 publishes, then killed at once, in the open or in a publish.
    void killWriter()
    {
        Victim writer(true);
        const quint32 publishes = m_random.bounded(3);
        for (quint32 i = 0; i <= publishes; ++i)
            writer.go();
        for (quint32 i = 0; i < publishes; ++i) {
            if (!takeWriterResult(writer))
                break;
        }
    }

    QRandomGenerator m_random;
};

int threadCount()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 8, "Threads:") == 0)
            return std::stoi(line.substr(8));
    }
    return -1;
}

// Counted before main: an emulator's own threads are there already, the program's are not yet.
const int threadsAtStart = threadCount();

KOV_CHILD_SCENARIO(killRound, ChildExit::Immediately)
{
    // A fork keeps every lock that another thread held: the victims come from a single thread.
    CHECK(threadCount() == threadsAtStart);
    signal(SIGPIPE, SIG_IGN);
    KillRound round(arguments.value(0).toUInt());
    round.run();
    round.sayUnanswered();
    std::printf("done\n");
    return 0;
}

// A host started now: prints the flag it reads ("none" without an answer).
KOV_CHILD_SCENARIO(readOnce, ChildExit::Immediately)
{
    uint32_t value = 0;
    if (get_coding(Flag, &value))
        std::printf("%u\n", unsigned(value));
    else
        std::printf("none\n");
    return 0;
}

} // namespace

class TestCodingKills : public QObject
{
    Q_OBJECT

private slots:
    void init() { cleanQuispNames(); }
    void cleanup() { cleanQuispNames(); }

    void killedAtRandom()
    {
        const KovCodingPageFlag one{Flag, 1};
        QCOMPARE(kovCodingPage_write(&one, 1, Vin), int(KOV_CODING_PAGE_OK));
        // KOV_CODING_KILLS_SEED repeats a round (its seed is printed).
        const quint32 seed = qEnvironmentVariableIsSet("KOV_CODING_KILLS_SEED")
            ? quint32(qEnvironmentVariableIntValue("KOV_CODING_KILLS_SEED"))
            : QRandomGenerator::global()->generate();
        qInfo("random seed %u", seed);

        const ChildResult round = runInChildProcess(killRound, {QString::number(seed)}, 900000);
        QVERIFY2(round.exited && round.exitCode == 0, round.stdErr.constData());
        QVERIFY2(!round.stdOut.contains("problem:"), round.stdOut.constData());
        QVERIFY(round.stdOut.endsWith("done\n"));
        // What the readers' calls met, for the record (docs/integration.md keeps the figures).
        for (const QByteArray& line : round.stdOut.split('\n')) {
            if (line.startsWith("unanswered "))
                qInfo("%s", line.constData());
        }

        // Everyone reads the last page, and the next creation finds the semaphore free.
        const ChildResult host = runInChildProcess(readOnce, {}, 120000);
        QCOMPARE(host.stdOut, QByteArray("2\n"));
        QCOMPARE(createLockValue(), 1);
    }
};

KOV_TEST_MAIN(TestCodingKills)
#include "tst_codingkills.moc"
