#pragma once

#include <QList>

class Prompter;
class Recognizer;

// The process's live recognizers and prompters, in the host's event-loop thread that owns them.
// A process has one of each: a second gets a warning at its construction, since both would act on
// every request and outcome of the one speech service. A recognizer's readiness also depends on
// the prompter's state, which is how it finds the prompter.
namespace SpeechInstances {

QList<Recognizer*>& recognizers();
QList<Prompter*>& prompters();
// Every live recognizer looks at its readiness again (a prompter's state changed, or it went).
void updateReadiness();

} // namespace SpeechInstances
