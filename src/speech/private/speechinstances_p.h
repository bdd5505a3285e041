#pragma once

#include <QList>

class QObject;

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

// Address books, media libraries and playlists that a phonetizer was given, and static and
// navigation vocabulary files, that the server does not hold yet (jobs waiting in an enabled
// back end, or with the server): a recognizer is not ready until they are there, so that a start
// at `ready` hears their words. A phonetizer or vocabulary back end counts itself
// in (+1) or out (-1) from any thread; the recognizers look again in the thread of `context`
// (the speech service, whose thread is theirs).
void vocabularyUploadsChanged(int delta, QObject* context);
bool vocabularyUploadsPending();

} // namespace SpeechInstances
