#pragma once

#include "core/language.h"
#include "speech/recognizerresult.h"

#include <QByteArray>
#include <QString>

// What became of one voice command.
struct VoiceCommandOutcome
{
    int exitCode = 1; // 0 when every step worked, 1 when one failed (standard error says why)
    RecognizerResult::ResultType type = RecognizerResult::NotRecognized;
    RecognizerResult result;
};

// Plays the host for one voice command: brings the speech service up against the simulated
// speech server, plays a prompt, listens with a few rules and keeps what the recognizer delivers.
// An empty json: the server listens (its real mode) instead of answering with a script.
// promptFolder: where the simulated server speaks the prompts into WAV files ("" for its
// default). verbose: also say what the real mode heard. Runs the application's event loop until
// the command is over or a step failed; a prompt or recognition that failed is a failed step.
VoiceCommandOutcome runVoiceCommand(const QByteArray& json, Language language, const QString& promptFolder,
                                    bool verbose);
