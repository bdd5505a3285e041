#pragma once

// Helpers of the prompter tests: the speech service brought up against the simulated server, and
// ways to hold a prompt on the server and report its sentences by hand.

#include "nluservicefixture.h"

#include "speech/prompter.h"
#include "speech/prompterbackend.h"

#include <QMetaEnum>
#include <QStringList>

#include <string>
#include <vector>

namespace PrompterFixture {

using NuanceSim::Answer;
using NuanceSim::Callback;
using NuanceSim::Fb;
using NuanceSim::Reply;

const NluStatus Ok = nuance_natp_FB_STATUS_OK;
const NluStatus Failed = nuance_natp_FB_STATUS_FAILED;

// The server starts the sentence `current` (zero-based) of `total`.
inline bool fireSentence(int total, int current)
{
    Answer answer;
    answer.callback = Callback::PromptPlaying;
    answer.sentenceCount = total;
    answer.currentSentence = current + 1;
    return NluServiceFixture::sim().fire(answer);
}

inline std::vector<std::string> promptTexts()
{
    std::vector<std::string> texts;
    for (const NuanceSim::CallRecord& call : NluServiceFixture::sim().calls(Fb::PromptPlay))
        texts.push_back(call.text("text"));
    return texts;
}

inline std::vector<long long> promptTypes()
{
    std::vector<long long> types;
    for (const NuanceSim::CallRecord& call : NluServiceFixture::sim().calls(Fb::PromptPlay))
        types.push_back(call.number("type"));
    return types;
}

template <typename Enum>
QString enumName(Enum value)
{
    return QLatin1String(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

// The prompter's states in the order it entered them.
class StateRecorder
{
public:
    explicit StateRecorder(Prompter* prompter)
    {
        QObject::connect(prompter, &Prompter::stateChanged, &m_context, [this, prompter] {
            states.append(enumName(prompter->state()));
        });
    }
    QStringList states;

private:
    QObject m_context;
};

} // namespace PrompterFixture
