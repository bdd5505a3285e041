// The speech client library stand-in: threads, order, copies, scripting and reset.
#include "nuanceapi/nuance_natp_api.h"
#include "nuanceapi/nuancesimulator.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Decides whether handlerBuffersAreFreedAfterReturn can run or is skipped. GCC defines
// __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That query sits in an #if of
// its own because a preprocessor without __has_feature could not parse it in the same condition.
#define KOV_HAVE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOV_HAVE_ASAN 1
#endif
#endif
#ifdef KOV_HAVE_ASAN
#include <sanitizer/asan_interface.h>
#endif

using namespace NuanceSim;
using namespace std::chrono_literals;

namespace {

// One handler call as a client saw it, copied while the handler ran.
struct Event {
    // The defaults let a braced list stop early: {"StateSet", {}, state} leaves b at 0 and text
    // empty. Handlers pass {} for the thread because Client::record fills it in.
    Event(std::string name = {}, std::thread::id thread = {}, long long a = 0, long long b = 0, std::string text = {})
        : name(std::move(name)), thread(thread), a(a), b(b), text(std::move(text))
    {
    }

    std::string name;
    std::thread::id thread;
    // What a and b hold depends on the handler: status and outcome for a recognition result,
    // sentence count and current sentence for PromptPlaying, the level in a for SoundLevel.
    long long a = 0;
    long long b = 0;
    std::string text;
    // Used by handlers that receive lists. Several lists may share one vector, told apart by a
    // text prefix or an offset of 100.
    std::vector<std::string> strings;
    std::vector<long long> numbers;
};

// Makes owned strings while the handler still runs, because the array is not to be relied on
// afterwards. A count of 0 gives an empty list without touching the pointer, so null is fine then.
std::vector<std::string> copyStrings(char* const* strings, int count)
{
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        list.emplace_back(strings[i]);
    return list;
}

// Widens enum values to long long, so that lists of different enum types can be compared with one
// vector type. A null pointer with count 0 gives an empty list.
template <typename E>
std::vector<long long> copyNumbers(const E* values, int count)
{
    return std::vector<long long>(values, values + count);
}

// A client of the C interface that records every handler call. Hooks let a test run code
// inside a handler.
class Client {
public:
    // Registers the handlers before any connect, so that the first InitStart is not missed. The
    // lambdas capture nothing because the C interface takes plain function pointers; the client
    // travels as user data instead, and self turns it back into a Client.
    Client()
    {
        handle = nuance_natp_HMI_create();
        nuance_natp_HMI_set_user_data(handle, this);
        nuance_natp_HMI_set_signal_HMI_InitStart_handler(handle, [](char* text, void* user) {
            self(user)->record({"InitStart", {}, 0, 0, text});
        });
        nuance_natp_HMI_set_signal_HMI_InitResult_handler(
            handle,
            [](nuance_natp_FB_Status_enum_ status, char* const* recognizer, int recognizerCount, char* const* prompter,
               int prompterCount, char* const* files, int fileCount, const nuance_natp_Nav_Data_Type_enum_* navTypes,
               int navCount, const nuance_natp_Static_Vocab_Type_enum_* staticTypes, int staticCount,
               nuance_natp_Vocon_State_enum_ vocon, nuance_natp_Vocalizer_State_enum_ vocalizer,
               char* recognizerLanguage, char* prompterLanguage, void* user) {
                // Packs two states into b as decimal digits, so vocon 1 with vocalizer 2 would
                // give 12. This can be read back only while the vocalizer state stays below 10.
                Event e{"InitResult", {}, status, vocon * 10 + vocalizer};
                // The bar keeps an empty language visible: en_US with no prompter language gives
                // "en_US|".
                e.text = std::string(recognizerLanguage) + "|" + prompterLanguage;
                e.strings = copyStrings(recognizer, recognizerCount);
                // The prefixes keep three lists apart in one vector: prompter language fr_FR
                // becomes tts:fr_FR and cannot pass for a recognizer language.
                for (const std::string& s : copyStrings(prompter, prompterCount))
                    e.strings.push_back("tts:" + s);
                for (const std::string& s : copyStrings(files, fileCount))
                    e.strings.push_back("file:" + s);
                e.numbers = copyNumbers(navTypes, navCount);
                // Vocabulary types follow the navigation types, moved up by 100 so that equal enum
                // values from the two lists stay distinct.
                for (long long t : copyNumbers(staticTypes, staticCount))
                    e.numbers.push_back(100 + t);
                self(user)->record(e);
            });
        nuance_natp_HMI_set_signal_HMI_PromptPlaying_handler(handle, [](int count, int current, void* user) {
            self(user)->record({"PromptPlaying", {}, count, current});
        });
        nuance_natp_HMI_set_signal_HMI_PromptResult_handler(
            handle, [](nuance_natp_FB_Status_enum_ status, nuance_natp_Prompt_Status_enum_ prompt, void* user) {
                self(user)->record({"PromptResult", {}, status, prompt});
            });
        nuance_natp_HMI_set_signal_HMI_RecogResult_handler(
            handle, [](nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result, char* json, void* user) {
                // Keeps the raw pointer beyond the handler on purpose, so that a test can check
                // that the buffer is gone. It must not be read after the handler returns; the text
                // to compare is the copy in the event.
                self(user)->keptJson = json;
                self(user)->record({"RecogResult", {}, status, result, json});
            });
        nuance_natp_HMI_set_signal_HMI_DictationResult_handler(
            handle, [](nuance_natp_FB_Status_enum_ status, nuance_natp_Recog_Result_enum_ result, char* json, void* user) {
                self(user)->record({"DictationResult", {}, status, result, json});
            });
        nuance_natp_HMI_set_signal_HMI_StateSet_handler(handle, [](nuance_natp_Signal_State_enum_ state, void* user) {
            self(user)->record({"StateSet", {}, state});
        });
        nuance_natp_HMI_set_signal_HMI_PromptLanguageResult_handler(
            handle, [](nuance_natp_FB_Status_enum_ status, nuance_natp_Vocalizer_State_enum_ state, void* user) {
                self(user)->record({"PromptLanguageResult", {}, status, state});
            });
        // The language and vocabulary lists are left unnamed and dropped here; only the status and
        // the recognizer's state are recorded.
        nuance_natp_HMI_set_signal_HMI_RecogLanguageResult_handler(
            handle,
            [](nuance_natp_FB_Status_enum_ status, char* const*, int, char* const*, int, char* const*, int,
               const nuance_natp_Nav_Data_Type_enum_*, int, const nuance_natp_Static_Vocab_Type_enum_*, int,
               nuance_natp_Vocon_State_enum_ vocon, void* user) {
                self(user)->record({"RecogLanguageResult", {}, status, vocon});
            });
        nuance_natp_HMI_set_signal_HMI_AbortResult_handler(handle, [](nuance_natp_FB_Status_enum_ status, void* user) {
            self(user)->record({"AbortResult", {}, status});
        });
        nuance_natp_HMI_set_signal_HMI_StaticVocabResult_handler(
            handle, [](nuance_natp_FB_Status_enum_ status, const nuance_natp_Static_Vocab_Type_enum_* types, int typeCount,
                       const nuance_natp_Update_Action_enum_* actions, int actionCount, void* user) {
                Event e{"StaticVocabResult", {}, status};
                e.numbers = copyNumbers(types, typeCount);
                // Actions go behind the types, moved up by 100: types 1 and 21 with actions 2 and
                // 3 are stored as 1, 21, 102, 103.
                for (long long a : copyNumbers(actions, actionCount))
                    e.numbers.push_back(100 + a);
                self(user)->record(e);
            });
        nuance_natp_HMI_set_signal_HMI_NaviContextResult_handler(
            handle, [](nuance_natp_FB_Status_enum_ status, char* const* files, int fileCount,
                       const nuance_natp_Nav_Data_Type_enum_* types, int typeCount, void* user) {
                Event e{"NaviContextResult", {}, status};
                e.strings = copyStrings(files, fileCount);
                e.numbers = copyNumbers(types, typeCount);
                self(user)->record(e);
            });
        // This signal brings no text, so the handler fetches the message through the handle. That
        // makes a library call on the server thread from inside a handler, which
        // firedCallbacksAndFatalError later looks up in the journal.
        nuance_natp_HMI_set_fatal_error_handler(handle, [](void* user) {
            Client* client = self(user);
            client->record({"FatalError", {}, 0, 0, nuance_natp_HMI_get_error_message(client->handle)});
        });
        nuance_natp_HMI_set_signal_HMI_ADBResult_handler(
            handle, [](nuance_natp_FB_Status_enum_ status, char* file, nuance_natp_Update_Action_enum_ action, void* user) {
                self(user)->record({"ADBResult", {}, status, action, file});
            });
        nuance_natp_HMI_set_signal_HMI_MediaResult_handler(
            handle, [](nuance_natp_FB_Status_enum_ status, char* file, nuance_natp_Update_Action_enum_ action, void* user) {
                self(user)->record({"MediaResult", {}, status, action, file});
            });
        // Here the file comes before the status, unlike in the two handlers above; the status
        // still goes into a.
        nuance_natp_HMI_set_signal_HMI_RecordAudioResult_handler(
            handle, [](char* file, nuance_natp_FB_Status_enum_ status, void* user) {
                self(user)->record({"RecordAudioResult", {}, status, 0, file});
            });
        nuance_natp_HMI_set_signal_HMI_SoundLevel_handler(handle, [](int level, void* user) {
            self(user)->record({"SoundLevel", {}, level});
        });
        nuance_natp_HMI_set_signal_HMI_ForceUpload_handler(handle, [](char* const* ids, int count, void* user) {
            Event e{"ForceUpload"};
            e.strings = copyStrings(ids, count);
            self(user)->record(e);
        });
    }

    // destroy returns only after a running handler has finished, so the members the handlers use
    // are still alive until then. The handle is null when a test has destroyed it itself.
    ~Client()
    {
        if (handle)
            nuance_natp_HMI_destroy(handle);
    }

    static Client* self(void* user) { return static_cast<Client*>(user); }

    // Common end of the handlers, run on the thread that calls them. depth rises on entry and
    // falls on exit, so a handler entered before the previous one returned sets nested. The hook
    // runs before the event is stored and outside the mutex: it may call function blocks or
    // takeEvents without a deadlock, but it does not find its own event in the list yet.
    void record(Event event)
    {
        event.thread = std::this_thread::get_id();
        if (++depth > 1)
            nested = true;
        if (hook)
            hook(event);
        {
            // The lock covers the list alone, because the test thread may empty it while the
            // server thread is adding.
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(std::move(event));
        }
        --depth;
    }

    // Hands over the events and leaves the list empty. Tests also use it to throw away the
    // handshake before the part they check; call waitForIdle first, or late events end up in the
    // next batch.
    std::vector<Event> takeEvents()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Event> taken;
        taken.swap(events);
        return taken;
    }

    // Goes through takeEvents and so empties the list too; names and details cannot be taken from
    // the same events in two calls.
    std::vector<std::string> takeNames()
    {
        std::vector<std::string> names;
        for (const Event& e : takeEvents())
            names.push_back(e.name);
        return names;
    }

    // Returns the status of the Init call itself, not of the InitResult that follows on the server
    // thread. A test that needs the handshake finished has to wait for idle afterwards. status
    // starts as IGNORED, so a call that failed to write it would not pass for OK.
    nuance_natp_FB_Status_enum_ connectAndInit()
    {
        nuance_natp_HMI_connect(handle, "/dev/scp_natp");
        nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_IGNORED;
        nuance_natp_HMI_call_HMI_FB_Init(handle, 1, nuance_natp_MICROPHONE_SETUP_ONE, "", "ok.wav", 4, &status);
        return status;
    }

    // Starts a command recognition with its lists given as null with count 0. The return value
    // only tells whether the call was accepted; the outcome comes later through StateSet and
    // RecogResult. Starting from FAILED keeps an unwritten status from looking like success.
    nuance_natp_FB_Status_enum_ recognize(const char* prompt = "")
    {
        nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
        nuance_natp_HMI_call_HMI_FB_Recog(handle, nuance_natp_DIALOG_TYPE_COMMAND, 1, "", nullptr, 0, nullptr, 0,
                                          nullptr, 0, prompt, nuance_natp_PROMPT_TYPE_TEXT, 0, nullptr, 0, "",
                                          nullptr, 0, nullptr, 0, "", 1, 1, nullptr, 0, nullptr, 0, &status);
        return status;
    }

    nuance_natp_HMI_handle handle = nullptr;
    // Has no lock of its own and is read on the server thread, so set or clear it only while no
    // callback can arrive: before connect, or after waitForIdle.
    std::function<void(const Event&)> hook;
    // Atomic because the server thread changes both while it runs handlers and the test thread
    // reads nested.
    std::atomic<int> depth{0};
    std::atomic<bool> nested{false};
    const char* keptJson = nullptr;

private:
    std::mutex mutex;
    std::vector<Event> events;
};

Simulator& sim() { return Simulator::instance(); }

} // namespace

// The simulator is one instance shared by the tests, so init resets its scripts and cleanup
// insists that it has gone idle, which keeps late callbacks out of the next test. A typical test
// connects, waits for idle, discards the handshake events, scripts an answer, makes the call,
// waits for idle again and compares what the client recorded.
class TestNuanceSimulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void handshakeOnServerThreadInOrder();
    void callsFromHandlersAreAnsweredAfterwards();
    void journalKeepsDeepCopies();
    void journalKeepsTheLatestEntries();
    void misuseIsRecordedNotDereferenced();
    void handlerBuffersAreFreedAfterReturn();
    void replies_data();
    void replies();
    void promptsAndAborts();
    void abortOrder_data();
    void abortOrder();
    void delayedAnswerErasedDuringWait_data();
    void delayedAnswerErasedDuringWait();
    void firedCallbacksAndFatalError();
    void destroyWaitsForRunningHandler();
    void resetRestoresDefaults();
    void engineFromEnvironment_data();
    void engineFromEnvironment();
};

// Qt Test calls init and cleanup around each data row as well, so the rows of a data-driven test
// also start from default scripts.
void TestNuanceSimulator::init() { sim().reset(); }

// Runs after the test function has returned, when its local Client is already destroyed.
void TestNuanceSimulator::cleanup()
{
    QVERIFY(sim().waitForIdle());
}

// Connect, InitStart, Init and a language change: handlers run on the server thread, never on
// the caller's, one at a time and in the server's order, with the data the server holds.
void TestNuanceSimulator::handshakeOnServerThreadInOrder()
{
    // Set before the connection because InitResult reports this state. The empty prompter language
    // must come through as empty and not be replaced by a default.
    sim().setServerLanguages("en_US", "");
    sim().setLoadedVocabularies({"/dev/shmem/nav.eco"}, {nuance_natp_NAV_STATES},
                                {nuance_natp_STATIC_VOCAB_RADIO_GENRE});
    Client client;
    QCOMPARE(client.connectAndInit(), nuance_natp_FB_STATUS_OK);
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_PromptLanguageChanged(client.handle, "de_DE", &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    // The call is accepted although the language has no data; the refusal shows only in the status
    // of the later callback.
    nuance_natp_HMI_call_HMI_FB_RecogLanguageChanged(client.handle, "xx_XX", &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForIdle());

    const std::vector<Event> events = client.takeEvents();
    QCOMPARE(events.size(), size_t(4));
    QCOMPARE(events[0].name, std::string("InitStart"));
    QCOMPARE(events[1].name, std::string("InitResult"));
    QCOMPARE(events[1].a, (long long)nuance_natp_FB_STATUS_OK);
    QCOMPARE(events[1].text, std::string("en_US|"));
    QVERIFY(std::find(events[1].strings.begin(), events[1].strings.end(), "de_DE") != events[1].strings.end());
    QVERIFY(std::find(events[1].strings.begin(), events[1].strings.end(), "tts:fr_FR") != events[1].strings.end());
    QVERIFY(std::find(events[1].strings.begin(), events[1].strings.end(), "file:/dev/shmem/nav.eco")
            != events[1].strings.end());
    // 122 is the radio genre type, 22, with the client's offset of 100.
    QCOMPARE(events[1].numbers, (std::vector<long long>{nuance_natp_NAV_STATES, 122}));
    QCOMPARE(events[2].name, std::string("PromptLanguageResult"));
    QCOMPARE(events[2].a, (long long)nuance_natp_FB_STATUS_OK);
    // A language without data is refused by the server and changes nothing.
    QCOMPARE(events[3].name, std::string("RecogLanguageResult"));
    QCOMPARE(events[3].a, (long long)nuance_natp_FB_STATUS_FAILED);
    QCOMPARE(events[3].b, (long long)nuance_natp_VOCON_FAILED);
    QCOMPARE(sim().serverPrompterLanguage(), std::string("de_DE"));
    QCOMPARE(sim().serverRecognizerLanguage(), std::string("en_US"));

    for (const Event& e : events) {
        QCOMPARE(e.thread, sim().threadId());
        QVERIFY(e.thread != std::this_thread::get_id());
    }
    // Set if a handler was entered while another was still running, so this is the check for one
    // at a time.
    QVERIFY(!client.nested);
    // The simulator's own record has to agree with the threads the client saw.
    for (const DeliveredCallback& c : sim().delivered())
        QCOMPARE(c.thread, sim().threadId());
    QVERIFY(sim().violations().empty());
}

// A handler that calls a function block sees its answer only after it returned.
void TestNuanceSimulator::callsFromHandlersAreAnsweredAfterwards()
{
    Client client;
    std::atomic<bool> initResultInsideHandler{false};
    // Runs on the server thread inside the InitStart handler. If Init delivered its answer during
    // the call, the InitResult handler would start within this one and find depth above 1; that is
    // what the second branch catches.
    client.hook = [&client, &initResultInsideHandler](const Event& e) {
        if (e.name == "InitStart") {
            nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_IGNORED;
            nuance_natp_HMI_call_HMI_FB_Init(client.handle, 1, nuance_natp_MICROPHONE_SETUP_TWO, "", "", 4, &status);
        } else if (e.name == "InitResult" && client.depth > 1) {
            initResultInsideHandler = true;
        }
    };
    nuance_natp_HMI_connect(client.handle, "/dev/scp_natp");
    QVERIFY(sim().waitForCallback(Callback::InitResult));
    QVERIFY(!initResultInsideHandler);
    QVERIFY(!client.nested);
    const auto init = sim().waitForCall(Fb::Init);
    QVERIFY(init);
    // The call was made in a handler, so its recorded thread is the server's and not the test's.
    QCOMPARE(init->thread, sim().threadId());
    QCOMPARE(client.takeNames(), (std::vector<std::string>{"InitStart", "InitResult"}));
    // The journal orders a reaction after what it answers, though the handler had not returned.
    const std::vector<DeliveredCallback> delivered = sim().delivered();
    const auto initStart = std::find_if(delivered.begin(), delivered.end(),
                                        [](const DeliveredCallback& c) { return c.callback == Callback::InitStart; });
    QVERIFY(initStart != delivered.end());
    QVERIFY(initStart->sequence < init->sequence);
}

// A long run keeps the latest calls and delivered callbacks only, the oldest dropped first, so
// that a demo or soak run stays flat.
void TestNuanceSimulator::journalKeepsTheLatestEntries()
{
    Client client;
    nuance_natp_HMI_connect(client.handle, "/dev/scp_natp");
    // A signed copy of the limit, so that the sums and differences with the loop counter stay in
    // long long.
    const long long limit = Simulator::JournalLimit;
    // One hundred more than fit, so the calls numbered 0 to 99 must be gone and the oldest one
    // kept is made - limit, which is 100.
    const long long made = limit + 100;
    // Each round adds one call and one callback, so both lists overflow. What the connect left in
    // them is older and drops out first.
    for (long long i = 0; i < made; ++i) {
        nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
        nuance_natp_HMI_call_HMI_FB_PromptResume(client.handle, int(i), &status);
        QVERIFY(sim().fireSoundLevel(int(i)));
    }
    // Ten thousand callbacks take far longer than one wait's default on a loaded machine.
    QVERIFY(sim().waitForIdle(std::chrono::minutes(5)));

    const std::vector<CallRecord> journal = sim().journal();
    QCOMPARE(journal.size(), Simulator::JournalLimit);
    QCOMPARE(journal.front().number("skipSentenceCount"), made - limit);
    QCOMPARE(journal.back().number("skipSentenceCount"), made - 1);
    QVERIFY(journal.front().sequence < journal.back().sequence);
    // As many PromptResume calls as the journal has entries, so the earlier connect call is no
    // longer among them.
    QCOMPARE(sim().calls(Fb::PromptResume).size(), Simulator::JournalLimit);

    const std::vector<DeliveredCallback> delivered = sim().delivered();
    QCOMPARE(delivered.size(), Simulator::JournalLimit);
    QVERIFY(std::all_of(delivered.begin(), delivered.end(),
                        [](const DeliveredCallback& c) { return c.callback == Callback::SoundLevel; }));
    // Calls and callbacks share one sequence, which makes this comparison meaningful: the last
    // sound level is delivered after the last call was made.
    QVERIFY(delivered.back().sequence > journal.back().sequence);
    const std::vector<Event> events = client.takeEvents();
    // The limit cuts the records only; the client itself still received the last callback.
    QCOMPARE(events.back().name, std::string("SoundLevel"));
    QCOMPARE(events.back().a, made - 1);
}

// The journal owns copies of every argument: the caller's buffers may change or go at once.
void TestNuanceSimulator::journalKeepsDeepCopies()
{
    Client client;
    client.connectAndInit();
    {
        // The buffers live in an inner scope, so they are gone before the journal is read. A
        // journal that had merely kept the pointers could not return the original paths below.
        std::string path1 = "/dev/shmem/contacts.eco";
        std::string path2 = "/dev/shmem/media.eco";
        std::vector<char*> paths{&path1[0], &path2[0]};
        std::vector<nuance_natp_Static_Vocab_Type_enum_> types{nuance_natp_STATIC_VOCAB_APP_MENU,
                                                              nuance_natp_STATIC_VOCAB_RADIO_CHANNEL};
        std::vector<nuance_natp_Update_Action_enum_> actions{nuance_natp_UPDATE_ACTION_LOAD,
                                                            nuance_natp_UPDATE_ACTION_UNLOAD};
        nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
        nuance_natp_HMI_call_HMI_FB_StaticVocabChanged(client.handle, paths.data(), 2, types.data(), 2,
                                                       actions.data(), 2, &status);
        QCOMPARE(status, nuance_natp_FB_STATUS_OK);
        // Spoils a path and a type right after the call has returned, while the server may not
        // have answered yet. The journal and the callback must still show the values from the
        // call.
        std::memset(&path1[0], 'x', path1.size());
        types[0] = nuance_natp_STATIC_VOCAB_NAV_MENU;
    }
    const auto call = sim().waitForCall(Fb::StaticVocabChanged);
    QVERIFY(call);
    QCOMPARE(call->function, std::string("nuance_natp_HMI_call_HMI_FB_StaticVocabChanged"));
    QCOMPARE(call->thread, std::this_thread::get_id());
    QCOMPARE(call->handle, client.handle);
    // The status argument is recorded twice: as the caller had set it, FAILED, and as the call
    // left it, OK.
    QCOMPARE(call->statusOnEntry, int(nuance_natp_FB_STATUS_FAILED));
    QCOMPARE(call->status, int(nuance_natp_FB_STATUS_OK));
    QCOMPARE(call->strings("paths"),
             (std::vector<std::string>{"/dev/shmem/contacts.eco", "/dev/shmem/media.eco"}));
    QCOMPARE(call->number("pathCount"), 2LL);
    // Types 1 and 21 are the app menu and the radio channel; actions 2 and 3 are load and unload.
    // The first type must still be 1 although the caller has changed its array since.
    QCOMPARE(call->numberList("types"), (std::vector<long long>{1, 21}));
    QCOMPARE(call->numberList("actions"), (std::vector<long long>{2, 3}));

    QVERIFY(sim().waitForCallback(Callback::StaticVocabResult));
    const std::vector<Event> events = client.takeEvents();
    QCOMPARE(events.back().name, std::string("StaticVocabResult"));
    QCOMPARE(events.back().numbers, (std::vector<long long>{1, 21, 102, 103}));
    // The unload of a type that was not loaded leaves only the loaded one.
    QCOMPARE(sim().loadedStaticTypes(),
             (std::vector<nuance_natp_Static_Vocab_Type_enum_>{nuance_natp_STATIC_VOCAB_APP_MENU}));
}

// What a real library would crash on is recorded and answered INVALID, never dereferenced.
void TestNuanceSimulator::misuseIsRecordedNotDereferenced()
{
    Client client;
    client.connectAndInit();
    QVERIFY(sim().waitForIdle());
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    // A null list with a count of 3 contradicts itself and counts as misuse. Null with count 0 is
    // an ordinary empty list, as recognize passes it.
    nuance_natp_HMI_call_HMI_FB_StaticVocabChanged(client.handle, nullptr, 3, nullptr, 0, nullptr, 0, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_INVALID);
    nuance_natp_HMI_call_HMI_FB_PromptPlay(nullptr, "Hello.", nuance_natp_PROMPT_TYPE_TEXT,
                                           nuance_natp_PROMPT_DOMAIN_DEFAULT, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_INVALID);
    QCOMPARE(sim().violations().size(), size_t(2));
    // Violations are kept in the order of the calls, so index 1 belongs to the null handle.
    QVERIFY(sim().violations()[1].find("null handle") != std::string::npos);

    // A disconnected handle is not misuse, the server just does not answer.
    nuance_natp_HMI_call_HMI_FB_Exit(client.handle, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QCOMPARE(client.recognize(), nuance_natp_FB_STATUS_FAILED);
    QVERIFY(sim().waitForIdle());
    // The two are InitStart and InitResult from the beginning; neither Exit nor the refused
    // recognition adds a callback.
    QCOMPARE(sim().delivered().size(), size_t(2));
}

// Uses AddressSanitizer's poison check because reading the freed buffer to test it would itself be
// an error. In a build without the sanitizer the test is skipped.
void TestNuanceSimulator::handlerBuffersAreFreedAfterReturn()
{
#ifndef KOV_HAVE_ASAN
    QSKIP("needs AddressSanitizer to look at freed memory without reading it");
#else
    sim().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, "{\"results\":[{\"intent\":\"X\"}]}");
    Client client;
    client.connectAndInit();
    QCOMPARE(client.recognize(), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::RecogResult));
    // The buffer is released only after the handler has returned, so the check below has to wait
    // for that too.
    QVERIFY(sim().waitForIdle());
    // Shows first that the handler ran and was given a buffer; the poison check would prove
    // nothing about a null pointer.
    QVERIFY(client.keptJson);
    // The pointer the handler kept is dead: a shallow copy would be reported at first use.
    QVERIFY(__asan_address_is_poisoned(client.keptJson));
    // The copy made inside the handler must still hold the whole text.
    QCOMPARE(client.takeEvents().back().text, std::string("{\"results\":[{\"intent\":\"X\"}]}"));
#endif
}

// Enums travel as int columns, which need no meta type registration, and replies casts them back.
// Each expected entry is an event name with its field a, so RecogResult:4 is a result with status
// 4.
void TestNuanceSimulator::replies_data()
{
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("callStatus");
    QTest::addColumn<int>("resultStatus");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("expected");

    // The course of a recognition that hears speech: three state changes, then the result. How the
    // answer is timed must not alter it.
    const QStringList full{"StateSet:1", "StateSet:2", "StateSet:0", "RecogResult:4"};
    QTest::newRow("immediate") << int(Reply::Immediate) << 4 << 4 << 3 << full;
    QTest::newRow("delayed") << int(Reply::Delayed) << 4 << 4 << 3 << full;
    QTest::newRow("never, then released") << int(Reply::Never) << 4 << 4 << 3 << full;
    // Outcome 2 stands for silence, so state 2 must be missing from the sequence.
    QTest::newRow("initial time-out: no speech") << int(Reply::Immediate) << 4 << 4 << 2
                                                 << QStringList{"StateSet:1", "StateSet:0", "RecogResult:4"};
    QTest::newRow("result failed") << int(Reply::Immediate) << 4 << 1 << 3
                                   << QStringList{"StateSet:1", "StateSet:2", "StateSet:0", "RecogResult:1"};
    // A refusal in the call itself, status 3, means that no callback follows; the scripted result
    // status and outcome then have no effect.
    QTest::newRow("call refused: no answer") << int(Reply::Immediate) << 3 << 4 << 3 << QStringList();
}

// Scripted status, outcome and timing of a function block's answer.
void TestNuanceSimulator::replies()
{
    QFETCH(int, reply);
    QFETCH(int, callStatus);
    QFETCH(int, resultStatus);
    QFETCH(int, outcome);
    QFETCH(QStringList, expected);

    Client client;
    client.connectAndInit();
    QVERIFY(sim().waitForIdle());
    // Drops the handshake, so that seen holds nothing but the recognition's events.
    client.takeEvents();
    sim().setReply(Fb::Recog, Reply(reply));
    // Set for each row but matters only for the delayed one.
    sim().setReplyDelay(100ms);
    sim().setCallStatus(Fb::Recog, nuance_natp_FB_Status_enum_(callStatus));
    sim().setResultStatus(Fb::Recog, nuance_natp_FB_Status_enum_(resultStatus));
    sim().setRecognitionResult(nuance_natp_Recog_Result_enum_(outcome), "{\"r\":[]}");

    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(int(client.recognize()), callStatus);
    if (Reply(reply) == Reply::Never) {
        // A held answer counts as pending, and 50 ms of silence shows that nothing leaks out
        // early. It has to be released here, since waitForIdle does not wait for held answers and
        // the expected events would be missing.
        QCOMPARE(sim().pendingCount(Fb::Recog), 1);
        QVERIFY(!sim().waitForCallback(Callback::StateSet, 50ms));
        QVERIFY(sim().releaseHeld(Fb::Recog));
    }
    QVERIFY(sim().waitForIdle());
    // The delay applies before each of the four callbacks and not once per answer, so at least 4 *
    // 100 = 400 ms must have passed. The steady clock keeps changes of the system time out of
    // this.
    if (Reply(reply) == Reply::Delayed)
        QVERIFY(std::chrono::steady_clock::now() - start >= 4 * 100ms);

    QStringList seen;
    for (const Event& e : client.takeEvents()) {
        seen << QString::fromStdString(e.name) + ':' + QString::number(e.a);
        if (e.name == "RecogResult") {
            QCOMPARE(e.b, (long long)outcome);
            QCOMPARE(e.text, std::string("{\"r\":[]}"));
        }
    }
    QCOMPARE(seen, expected);
    QCOMPARE(sim().pendingCount(Fb::Recog), 0);
}

// Prompts report each sentence; pause holds them, resume skips; an abort ends the running
// activity with ABORTED after the abort's own answer.
void TestNuanceSimulator::promptsAndAborts()
{
    Client client;
    client.connectAndInit();
    QVERIFY(sim().waitForIdle());
    client.takeEvents();

    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    // The three sentences end in a full stop, an exclamation mark and a question mark, to show
    // that each of them divides the text. Three PromptPlaying events and one PromptResult make the
    // four expected below.
    nuance_natp_HMI_call_HMI_FB_PromptPlay(client.handle, "One. Two! Three?", nuance_natp_PROMPT_TYPE_TEXT,
                                           nuance_natp_PROMPT_DOMAIN_DEFAULT, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForIdle());
    std::vector<Event> events = client.takeEvents();
    QCOMPARE(events.size(), size_t(4));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(events[i].name, std::string("PromptPlaying"));
        QCOMPARE(events[i].a, 3LL);
        // The current sentence is counted from 1, so the loop's 0 to 2 becomes 1 to 3.
        QCOMPARE(events[i].b, (long long)i + 1);
    }
    QCOMPARE(events[3].name, std::string("PromptResult"));
    QCOMPARE(events[3].b, (long long)nuance_natp_PROMPT_RESULT_OK);

    // Paused after its first sentence, resumed skipping one: sentences 1 and 3.
    sim().setReply(Fb::PromptPlay, Reply::Delayed);
    sim().setReplyDelay(20ms);
    // Pausing inside the first sentence's handler fixes the moment exactly: handlers run one at a
    // time, so sentence 2 cannot have been reported yet. Sentence 3 comes with b equal to 3 and
    // does not pause again.
    client.hook = [&client](const Event& e) {
        if (e.name == "PromptPlaying" && e.b == 1) {
            nuance_natp_FB_Status_enum_ paused = nuance_natp_FB_STATUS_FAILED;
            nuance_natp_HMI_call_HMI_FB_PromptPause(client.handle, &paused);
        }
    };
    nuance_natp_HMI_call_HMI_FB_PromptPlay(client.handle, "One. Two. Three.", nuance_natp_PROMPT_TYPE_TEXT,
                                           nuance_natp_PROMPT_DOMAIN_DEFAULT, &status);
    // Makes sure the pause has really been called before the idle check. A prompt that is still
    // pending on an idle simulator is then a paused one, since a running delayed answer would keep
    // it busy.
    QVERIFY(sim().waitForCall(Fb::PromptPause));
    QVERIFY(sim().waitForIdle());
    QCOMPARE(sim().pendingCount(Fb::PromptPlay), 1);
    // The prompt stopped after sentence 1; skipping one leaves out 2 and goes on with 3.
    nuance_natp_HMI_call_HMI_FB_PromptResume(client.handle, 1, &status);
    QVERIFY(sim().waitForIdle());
    QCOMPARE(sim().pendingCount(Fb::PromptPlay), 0);
    // Cleared while the simulator is idle, because the server thread reads the hook without a
    // lock.
    client.hook = nullptr;
    events = client.takeEvents();
    QCOMPARE(events.size(), size_t(3));
    QCOMPARE(events[0].b, 1LL);
    QCOMPARE(events[1].b, 3LL);
    QCOMPARE(events[2].name, std::string("PromptResult"));

    // Abort of the held recognition: AbortResult, then the recognition's own end.
    sim().setReply(Fb::Recog, Reply::Never);
    // Held as well, to show that an abort naming only the recognition leaves other work alone.
    sim().setReply(Fb::ADBChanged, Reply::Never);
    QCOMPARE(client.recognize(), nuance_natp_FB_STATUS_OK);
    nuance_natp_HMI_call_HMI_FB_ADBChanged(client.handle, "contacts", "/dev/shmem/contacts.eco",
                                           nuance_natp_UPDATE_ACTION_INCREMENTAL, &status);
    nuance_natp_HMI_call_HMI_FB_Abort(client.handle, nuance_natp_FB_RECOG, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    // Returns although the ADBChanged answer is still held: held answers do not count as activity.
    QVERIFY(sim().waitForIdle());
    events = client.takeEvents();
    QCOMPARE(events.size(), size_t(2));
    QCOMPARE(events[0].name, std::string("AbortResult"));
    QCOMPARE(events[1].name, std::string("RecogResult"));
    QCOMPARE(events[1].a, (long long)nuance_natp_FB_STATUS_ABORTED);
    QCOMPARE(events[1].b, (long long)nuance_natp_RECOG_RESULT_ABORTED);
    QCOMPARE(sim().pendingCount(Fb::ADBChanged), 1);

    // Abort of everything takes the phonetization too.
    nuance_natp_HMI_call_HMI_FB_Abort(client.handle, nuance_natp_FB_ALL, &status);
    QVERIFY(sim().waitForIdle());
    events = client.takeEvents();
    QCOMPARE(events.size(), size_t(2));
    QCOMPARE(events[1].name, std::string("ADBResult"));
    QCOMPARE(events[1].a, (long long)nuance_natp_FB_STATUS_ABORTED);
    // The aborted answer repeats the file and the action of its request, so the client can tell
    // which update has ended.
    QCOMPARE(events[1].text, std::string("/dev/shmem/contacts.eco"));
    QCOMPARE(events[1].b, (long long)nuance_natp_UPDATE_ACTION_INCREMENTAL);
}

// The aborted recognition's end and the abort's own answer come in the order asked for.
void TestNuanceSimulator::abortOrder_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("names");
    // The same order that promptsAndAborts sees without setting one.
    QTest::newRow("confirmation first") << int(AbortOrder::ConfirmationFirst)
                                        << QStringList{"AbortResult", "RecogResult"};
    QTest::newRow("outcome first") << int(AbortOrder::OutcomeFirst) << QStringList{"RecogResult", "AbortResult"};
}

void TestNuanceSimulator::abortOrder()
{
    QFETCH(int, order);
    QFETCH(QStringList, names);

    Client client;
    client.connectAndInit();
    QVERIFY(sim().waitForIdle());
    client.takeEvents();

    sim().setAbortOrder(AbortOrder(order));
    // Holding the answer keeps the recognition open, so the abort is sure to find something to end
    // in either order.
    sim().setReply(Fb::Recog, Reply::Never);
    QCOMPARE(client.recognize(), nuance_natp_FB_STATUS_OK);
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_Abort(client.handle, nuance_natp_FB_RECOG, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForIdle());
    QStringList seen;
    for (const std::string& name : client.takeNames())
        seen.append(QString::fromStdString(name));
    QCOMPARE(seen, names);
}

// The server thread waits for a delayed answer's due time; whatever drops that answer meanwhile
// (an abort, a fatal error, Exit, reset) must not leave the wait reading the dropped activity.
void TestNuanceSimulator::delayedAnswerErasedDuringWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("names"); // what the client gets afterwards
    // An abort still gives the prompt an end of its own. After a fatal error the client hears only
    // of the error, and Exit and reset drop the prompt without a word.
    QTest::newRow("abort") << "abort" << QStringList{"AbortResult", "PromptResult"};
    QTest::newRow("fatal error") << "fatal" << QStringList{"FatalError"};
    QTest::newRow("exit") << "exit" << QStringList{};
    QTest::newRow("reset") << "reset" << QStringList{};
}

void TestNuanceSimulator::delayedAnswerErasedDuringWait()
{
    QFETCH(QString, how);
    QFETCH(QStringList, names);

    Client client;
    client.connectAndInit();
    QVERIFY(sim().waitForIdle());
    client.takeEvents();

    // Far beyond the test's run: the answer only goes away by being dropped.
    sim().setReply(Fb::PromptPlay, Reply::Delayed);
    sim().setReplyDelay(std::chrono::hours(1));
    nuance_natp_FB_Status_enum_ status = nuance_natp_FB_STATUS_FAILED;
    nuance_natp_HMI_call_HMI_FB_PromptPlay(client.handle, "One.", nuance_natp_PROMPT_TYPE_TEXT,
                                           nuance_natp_PROMPT_DOMAIN_DEFAULT, &status);
    QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    // Once this answer has been delivered, the server thread holds its lock until it waits for
    // the prompt's due time: it is in that wait when waitForCallback returns.
    QVERIFY(sim().fireSoundLevel(1));
    QVERIFY(sim().waitForCallback(Callback::SoundLevel));
    QCOMPARE(sim().pendingCount(Fb::PromptPlay), 1);
    // Removes the sound level used for timing, so that only the effects of the drop remain to be
    // compared.
    client.takeEvents();

    if (how == "abort") {
        nuance_natp_HMI_call_HMI_FB_Abort(client.handle, nuance_natp_FB_PROMPT_PLAY, &status);
        QCOMPARE(status, nuance_natp_FB_STATUS_OK);
    } else if (how == "fatal") {
        QVERIFY(sim().fireFatalError("lost"));
    } else if (how == "exit") {
        nuance_natp_HMI_call_HMI_FB_Exit(client.handle, &status);
    } else {
        sim().reset();
    }
    // A delayed answer counts as activity. Were the prompt still queued, due in an hour, this wait
    // would run into its time-out instead of returning true.
    QVERIFY(sim().waitForIdle());
    QCOMPARE(sim().pendingCount(Fb::PromptPlay), 0);
    // The server goes on answering.
    if (how == "abort") {
        // Tried only after the abort, which keeps the connection; a fatal error, for example,
        // leaves none to fire on.
        QVERIFY(sim().fireSoundLevel(2));
        QVERIFY(sim().waitForIdle());
        names.append("SoundLevel");
    }
    QStringList seen;
    for (const std::string& name : client.takeNames())
        seen.append(QString::fromStdString(name));
    QCOMPARE(seen, names);
}

// Unrequested callbacks fired by hand; a fatal error loses the connection until the next one.
void TestNuanceSimulator::firedCallbacksAndFatalError()
{
    Client client;
    client.connectAndInit();
    QVERIFY(sim().waitForIdle());
    client.takeEvents();
    // The simulator fires at the connected handle, so this must be the client's before anything is
    // fired by hand.
    QCOMPARE(sim().currentHandle(), client.handle);

    QVERIFY(sim().fireStateSet(nuance_natp_SIGNAL_STATE_SPEECH_DETECTED));
    QVERIFY(sim().fireSoundLevel(42));
    QVERIFY(sim().fireForceUpload({"phonebook-1", "phonebook-2"}));
    QVERIFY(sim().fireInitStart("restarted"));
    // Fired last because it ends the connection. The four callbacks queued before it must still
    // arrive first, in the order they were fired.
    QVERIFY(sim().fireFatalError("server lost"));
    QVERIFY(sim().waitForIdle());
    std::vector<Event> events = client.takeEvents();
    QCOMPARE(events.size(), size_t(5));
    QCOMPARE(events[0].a, (long long)nuance_natp_SIGNAL_STATE_SPEECH_DETECTED);
    QCOMPARE(events[1].a, 42LL);
    QCOMPARE(events[2].strings, (std::vector<std::string>{"phonebook-1", "phonebook-2"}));
    QCOMPARE(events[3].text, std::string("restarted"));
    QCOMPARE(events[4].name, std::string("FatalError"));
    QCOMPARE(events[4].text, std::string("server lost"));
    // Made by the client's own fatal error handler, hence on the server thread.
    const auto message = sim().waitForCall("nuance_natp_HMI_get_error_message");
    QVERIFY(message);
    QCOMPARE(message->thread, sim().threadId());

    // Without a connection there is no current handle; firing then reports false and calls are
    // answered with FAILED.
    QVERIFY(!sim().currentHandle());
    QVERIFY(!sim().fireSoundLevel(1));
    QCOMPARE(client.recognize(), nuance_natp_FB_STATUS_FAILED);

    // The next connect brings the server back with a new InitStart.
    QCOMPARE(nuance_natp_HMI_connect(client.handle, "/dev/scp_natp"), 1);
    // Waits for the third InitStart: the first came from the opening connect, the second was fired
    // by hand as "restarted", the third belongs to this connect. A lower count would already be
    // met by the earlier ones.
    QVERIFY(sim().waitForCallback(Callback::InitStart, DefaultWaitTimeout, 3));
    QCOMPARE(client.recognize(), nuance_natp_FB_STATUS_OK);
}

// destroy returns only after a running handler of its handle returned; nothing comes after.
void TestNuanceSimulator::destroyWaitsForRunningHandler()
{
    auto client = std::make_unique<Client>();
    client->connectAndInit();
    QVERIFY(sim().waitForIdle());
    client->takeEvents();
    std::atomic<bool> handlerDone{false};
    std::promise<void> handlerEntered;
    client->hook = [&handlerDone, &handlerEntered](const Event& e) {
        if (e.name != "SoundLevel")
            return;
        // A promise can be set only once and a second call throws. That fits the expectation here,
        // as the second sound level must not reach the handler.
        handlerEntered.set_value();
        // Stay inside the handler until destroy has been called.
        Simulator::instance().waitForCall("nuance_natp_HMI_destroy");
        handlerDone = true;
    };
    QVERIFY(sim().fireSoundLevel(1));
    // Queued behind the first while its handler occupies the server thread; destroy has to drop
    // it.
    QVERIFY(sim().fireSoundLevel(2));
    // destroy must not start before the handler is running, or both sound levels could be dropped
    // and nothing would have been waited for.
    QCOMPARE(handlerEntered.get_future().wait_for(DefaultWaitTimeout), std::future_status::ready);

    // A plain bool is enough: the other thread writes it before it ends, and join orders that
    // write before the read below.
    bool doneWhenDestroyReturned = false;
    std::thread destroyer([&] {
        nuance_natp_HMI_destroy(client->handle);
        // Sampled directly after destroy returns, so it is true only if the handler had finished
        // by then.
        doneWhenDestroyReturned = handlerDone;
    });
    destroyer.join();
    QVERIFY(doneWhenDestroyReturned);
    QVERIFY(sim().waitForIdle());
    const std::vector<Event> events = client->takeEvents();
    QCOMPARE(events.size(), size_t(1));
    QCOMPARE(events[0].a, 1LL);
    // The handle is already destroyed; null keeps the Client destructor from destroying it again.
    client->handle = nullptr;
    QVERIFY(sim().violations().empty());
}

// reset drops pending answers and restores every script and the server's state.
void TestNuanceSimulator::resetRestoresDefaults()
{
    Client client;
    // A result of 0 makes connect report failure until the script is changed.
    sim().setConnectResult(0);
    QCOMPARE(nuance_natp_HMI_connect(client.handle, "/dev/scp_natp"), 0);
    // Stays in force until reset, which the successful create at the end of the test confirms.
    sim().setCreateFails(true);
    QVERIFY(!nuance_natp_HMI_create());
    sim().setConnectResult(1);
    // With InitStart held, connect still succeeds but the client hears nothing, which leaves one
    // more pending answer for reset to drop.
    sim().setInitStartReply(Reply::Never);
    QCOMPARE(nuance_natp_HMI_connect(client.handle, "/dev/scp_natp"), 1);
    sim().setReply(Fb::Recog, Reply::Never);
    QCOMPARE(client.recognize(), nuance_natp_FB_STATUS_OK);
    sim().setServerLanguages("de_DE", "de_DE");
    // Takes whichever engine is not the default, so that the reset can be seen with either setting
    // of KOV_SIM_ENGINE.
    const Engine otherEngine = Simulator::defaultEngine() == Engine::Real ? Engine::Scripted : Engine::Real;
    sim().setEngine(otherEngine);
    QCOMPARE(sim().engine(), otherEngine);
    QVERIFY(sim().waitForIdle());
    // Both answers, InitStart and the recognition, are held at this point, so nothing may have
    // arrived.
    QVERIFY(client.takeEvents().empty());

    sim().reset();
    QCOMPARE(sim().engine(), Simulator::defaultEngine());
    QVERIFY(sim().journal().empty());
    QCOMPARE(sim().pendingCount(Fb::Recog), 0);
    QCOMPARE(sim().serverRecognizerLanguage(), std::string());
    // False means that nothing was left to release: the held answer has been dropped, not merely
    // hidden from the count.
    QVERIFY(!sim().releaseHeld(Fb::Recog));
    QVERIFY(sim().waitForIdle());
    QVERIFY(client.takeEvents().empty());

    // The live connection stays; everything answers again as by default.
    QCOMPARE(client.recognize(), nuance_natp_FB_STATUS_OK);
    QVERIFY(sim().waitForCallback(Callback::RecogResult));
    // Shows that the create and connect scripts are back to their defaults, which the first client
    // cannot show as it is already connected. No Client owns this handle, so it is destroyed by
    // hand.
    nuance_natp_HMI_handle second = nuance_natp_HMI_create();
    QVERIFY(second);
    QCOMPARE(nuance_natp_HMI_connect(second, "/dev/scp_natp"), 1);
    nuance_natp_HMI_destroy(second);
}

// Only the exact word "real" chooses the real mode; anything else keeps the scripted one.
void TestNuanceSimulator::engineFromEnvironment_data()
{
    // Separates a missing variable from one that is set but empty; both must choose the scripted
    // engine.
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("real");
    QTest::newRow("unset") << false << QByteArray() << false;
    QTest::newRow("empty") << true << QByteArray("") << false;
    QTest::newRow("real") << true << QByteArray("real") << true;
    QTest::newRow("scripted") << true << QByteArray("scripted") << false;
    QTest::newRow("upper case") << true << QByteArray("REAL") << false;
    QTest::newRow("with space") << true << QByteArray("real ") << false;
}

void TestNuanceSimulator::engineFromEnvironment()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(bool, real);
    // The value alone is not enough to restore the variable, because qgetenv returns an empty
    // array both for an unset and for an empty one. Hence the second flag.
    const QByteArray before = qgetenv("KOV_SIM_ENGINE");
    const bool wasSet = qEnvironmentVariableIsSet("KOV_SIM_ENGINE");
    if (set)
        qputenv("KOV_SIM_ENGINE", value);
    else
        qunsetenv("KOV_SIM_ENGINE");
    const Engine chosen = Simulator::defaultEngine();
    // reset must take the engine from the environment afresh, so it runs while the row's value is
    // still in place.
    sim().reset();
    const Engine afterReset = sim().engine();
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the row's value behind for whatever runs next.
    if (wasSet)
        qputenv("KOV_SIM_ENGINE", before);
    else
        qunsetenv("KOV_SIM_ENGINE");
    // Brings the simulator back in line with the restored environment.
    sim().reset();
    QCOMPARE(chosen, real ? Engine::Real : Engine::Scripted);
    QCOMPARE(afterReset, chosen);
}

QTEST_GUILESS_MAIN(TestNuanceSimulator)
#include "tst_nuancesimulator.moc"
