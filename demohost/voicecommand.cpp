// One voice command of the demo host, step by step against the simulated speech server.

#include "voicecommand.h"

#include "resultprinter.h"

#include "speech/dialogspec.h"
#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/prompter.h"
#include "speech/recognizer.h"

#include "core/promptdata.h"

#include "nuanceapi/nuancesimulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaEnum>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace {

// How long the host waits for the next sign of progress (a state, a prompt's progress) before it
// gives up: the server answers each request, and a recognition ends in the server's own answer or
// failure (a time-out of its own when nobody speaks). These bounds catch a server that hangs, not a
// slow one: a sanitized build on a few loaded cores takes many seconds for a first recognition.
const int StepBoundMs = 60000;
const int RecognitionBoundMs = 300000;

template <typename E>
QString enumName(E value)
{
    const char* name = QMetaEnum::fromType<E>().valueToKey(int(value));
    return name ? QString::fromLatin1(name) : QString::number(int(value));
}

QString groupName(quint16 id)
{
    const auto& names = DialogSpec::intentGroupNames();
    const auto found = names.find(id);
    return found == names.end() ? QStringLiteral("?") : QString::fromStdString(found->second);
}

quint16 groupId(const char* name)
{
    for (const auto& entry : DialogSpec::intentGroupNames()) {
        if (entry.second == name)
            return quint16(entry.first);
    }
    return 0;
}

// Drives the one voice command step by step, each step started by the signal that ends the last.
class VoiceCommand : public QObject
{
public:
    VoiceCommand(const QByteArray& json, Language language, const QString& promptFolder, bool verbose)
        : m_language(language)
        , m_verbose(verbose)
        , m_listening(json.isEmpty())
        , m_promptFolder(promptFolder)
    {
        if (!m_listening)
            NuanceSim::Simulator::instance().setRecognitionResult(nuance_natp_RECOG_RESULT_OK, json.toStdString());
        NuanceSim::Simulator::instance().setPromptFolder(QFile::encodeName(promptFolder).toStdString());

        m_recognizer.reset(new Recognizer);
        m_prompter.reset(new Prompter);

        connect(m_recognizer.get(), &Recognizer::stateChanged, this, &VoiceCommand::recognizerStateChanged);
        connect(m_recognizer.get(), &Recognizer::finished, this, &VoiceCommand::finished);
        connect(m_recognizer.get(), &Recognizer::error, this, [this](Recognizer::Error error) {
            fail(QStringLiteral("the recognizer reported %1: %2").arg(enumName(error), m_recognizer->errorString()));
        });
        connect(m_prompter.get(), &Prompter::stateChanged, this, &VoiceCommand::prompterStateChanged);
        connect(m_prompter.get(), &Prompter::progressChanged, this, &VoiceCommand::prompterProgressChanged);
        connect(m_prompter.get(), &Prompter::error, this, [this](Prompter::Error error) {
            if (error == Prompter::PlayFailed && m_step == Step::Prompting) {
                out() << "  prompt failed\n";
                fail(QStringLiteral("the prompt was not played: ") + m_prompter->errorString());
                return;
            }
            fail(QStringLiteral("the prompter reported %1: %2").arg(enumName(error), m_prompter->errorString()));
        });

        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            fail(QStringLiteral("nothing happened for %1 seconds %2 (recognizer %3)")
                     .arg(m_timeout.interval() / 1000)
                     .arg(stepName())
                     .arg(enumName(m_recognizer->state())));
        });
    }

    ~VoiceCommand() override
    {
        // Gone before the service, whose signals they follow.
        m_recognizer.reset();
        m_prompter.reset();
    }

    void run()
    {
        const QString iso = QString::fromLatin1(convertLanguageIdToIso(m_language));
        out() << "Connecting to the simulated speech server (recognizer and prompter language " << iso << ")\n";
        m_states.append(enumName(m_recognizer->state()));
        out() << "  recognizer state: " << m_states.last() << "\n";
        out().flush();
        m_step = Step::Connecting;
        progressed();
        // Both back ends ask the service to connect once both languages are requested.
        m_recognizer->setLanguage(m_language);
        m_prompter->setLanguage(m_language);
        advance();
    }

    int exitCode() const { return m_exitCode; }
    RecognizerResult::ResultType resultType() const { return m_resultType; }
    const RecognizerResult& result() const { return m_result; }

private:
    enum class Step { Connecting, Prompting, Listening, Finishing, Done };

    // Something happened: the wait for the next thing starts again, as long as the step allows.
    void progressed()
    {
        if (m_step == Step::Done)
            return;
        m_timeout.start(m_step == Step::Listening ? RecognitionBoundMs : StepBoundMs);
    }

    QString stepName() const
    {
        switch (m_step) {
        case Step::Connecting:
            return QStringLiteral("while connecting");
        case Step::Prompting:
            return QStringLiteral("while the prompt played");
        case Step::Listening:
            return QStringLiteral("while the server listened and recognized");
        case Step::Finishing:
            return QStringLiteral("after the result");
        case Step::Done:
            break;
        }
        return QString();
    }

    void recognizerStateChanged(Recognizer::State state)
    {
        progressed();
        m_states.append(enumName(state));
        out() << "  recognizer state: " << enumName(state) << "\n";
        out().flush();
        advance();
    }

    void prompterStateChanged()
    {
        progressed();
        if (m_step == Step::Prompting) {
            out() << "  prompter state: " << enumName(m_prompter->state()) << "\n";
            out().flush();
            if (m_prompter->state() == Prompter::Playing)
                m_promptStarted = true;
        }
        advance();
    }

    void prompterProgressChanged()
    {
        progressed();
        if (m_step != Step::Prompting)
            return;
        const Prompter::Progress progress = m_prompter->progress();
        out() << "  prompt progress: sentence " << progress.current << " of " << progress.total << "\n";
        out().flush();
    }

    // Moves on when the current step's end condition holds.
    void advance()
    {
        switch (m_step) {
        case Step::Connecting:
            if (m_recognizer->state() == Recognizer::Idle && m_prompter->state() == Prompter::Idle
                && NluServiceManager::instance()->state() == NluServiceManager::Available)
                startPrompt();
            break;
        case Step::Prompting:
            if (m_prompter->state() == Prompter::Idle && (m_promptStarted || !serverFailure().isEmpty()))
                promptEnded();
            break;
        case Step::Finishing:
            if (m_recognizer->state() == Recognizer::Idle)
                finish();
            break;
        case Step::Listening:
        case Step::Done:
            break;
        }
    }

    void startPrompt()
    {
        const QString text = QStringLiteral("Welcome. What can I do for you?");
        out() << "Prompt: \"" << text << "\"\n";
        out().flush();
        m_step = Step::Prompting;
        progressed();
        m_failureBefore = NuanceSim::Simulator::instance().lastEngineError();
        m_prompter->play(PromptData::parse(text, PromptContext_Default), PromptContext_Default);
    }

    // The prompter tells no more than that the prompt is over; whether the server spoke it, only
    // the server knows.
    void promptEnded()
    {
        const QString why = serverFailure();
        if (!why.isEmpty()) {
            out() << "  prompt failed\n";
            fail(QStringLiteral("the prompt was not played: ") + why);
            return;
        }
        out() << "  prompt played\n";
        if (!m_promptFolder.isEmpty())
            reportSpokenPrompt();
        startListening();
    }

    // With --prompts-to: the file the simulated server spoke the prompt into.
    void reportSpokenPrompt()
    {
        const std::vector<std::string> files = NuanceSim::Simulator::instance().promptFiles();
        if (!files.empty()) {
            out() << "  prompt spoken into " << QString::fromStdString(files.back()) << "\n";
            out().flush();
        }
    }

    void startListening()
    {
        // Spoken, any command family goes: the top-level group takes them all.
        const QList<quint16> rules = m_listening
            ? QList<quint16>{groupId("INTENTGROUP_TOPLEVEL")}
            : QList<quint16>{groupId("INTENTGROUP_TOPLEVEL"), groupId("INTENTGROUP_PHONE")};
        QStringList names;
        for (const quint16 rule : rules)
            names.append(groupName(rule));
        out() << "Listening with the rules " << names.join(QStringLiteral(", ")) << "\n";
        out().flush();
        m_step = Step::Listening;
        progressed();
        m_failureBefore = NuanceSim::Simulator::instance().lastEngineError();
        m_recognizer->setRules(rules);
        // Queued: the prompt's end is still being announced.
        QMetaObject::invokeMethod(m_recognizer.get(), qOverload<>(&Recognizer::start), Qt::QueuedConnection);
    }

    void finished(RecognizerResult::ResultType type, const RecognizerResult& result)
    {
        // A recognition the server could not run ends as an ordinary NotRecognized.
        const QString why = serverFailure();
        if (type != RecognizerResult::Recognized && !why.isEmpty()) {
            fail(QStringLiteral("the recognition failed: ") + why);
            return;
        }
        if (m_listening && m_verbose) {
            const std::string heard = NuanceSim::Simulator::instance().lastHeard();
            out() << "  heard: " << (heard.empty() ? QStringLiteral("nothing the grammar takes")
                                                   : QLatin1Char('"') + QString::fromStdString(heard) + QLatin1Char('"'))
                  << "\n";
        }
        printResult(QStringLiteral("Result"), type, result);
        m_resultType = type;
        m_result = result;
        m_step = Step::Finishing;
        progressed();
        // The recognizer returns to Idle right after it has emitted the result.
        QMetaObject::invokeMethod(this, [this] { advance(); }, Qt::QueuedConnection);
    }

    void finish()
    {
        m_step = Step::Done;
        m_timeout.stop();
        out() << "Recognizer states: " << m_states.join(QStringLiteral(" -> ")) << "\n";
        out().flush();
        m_exitCode = 0;
        QCoreApplication::exit(0);
    }

    void fail(const QString& why)
    {
        if (m_step == Step::Done)
            return;
        m_step = Step::Done;
        m_timeout.stop();
        errorLine(QStringLiteral("Failed: ") + why);
        m_exitCode = 1;
        QCoreApplication::exit(1);
    }

    // Why the simulated server's engines failed since the current step began, or "" when they did
    // not: the server says so only on its standard error and in its last engine error.
    QString serverFailure() const
    {
        const std::string now = NuanceSim::Simulator::instance().lastEngineError();
        return now == m_failureBefore ? QString() : QString::fromStdString(now);
    }

    Language m_language;
    bool m_verbose = false;
    bool m_listening = false;
    std::string m_failureBefore;
    QString m_promptFolder;
    std::unique_ptr<Recognizer> m_recognizer;
    std::unique_ptr<Prompter> m_prompter;
    QTimer m_timeout;
    Step m_step = Step::Connecting;
    bool m_promptStarted = false;
    QStringList m_states;
    int m_exitCode = 1;
    RecognizerResult::ResultType m_resultType = RecognizerResult::NotRecognized;
    RecognizerResult m_result;
};

} // namespace

VoiceCommandOutcome runVoiceCommand(const QByteArray& json, Language language, const QString& promptFolder,
                                    bool verbose)
{
    VoiceCommand command(json, language, promptFolder, verbose);
    command.run();
    QCoreApplication::exec();
    VoiceCommandOutcome outcome;
    outcome.exitCode = command.exitCode();
    outcome.type = command.resultType();
    outcome.result = command.result();
    return outcome;
}
