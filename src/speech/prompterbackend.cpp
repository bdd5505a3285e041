/*
 * Gives the prompter one object for playing prompts and keeps the prompt's data, progress and
 * state behind it. The public class passes calls to the private object made by
 * createPrompterBackend() and reads its fields for the getters. The private setters store a value
 * and emit the matching signal through the public object, which is how the strategies learn of
 * changes. The playback methods of the private class have empty bodies here.
 */
#include "speech/prompterbackend.h"

#include "speech/private/backends_p.h"
#include "speech/private/prompterbackend_p.h"
#include "speech/private/setandnotify_p.h"
#include "speech/private/logging_p.h"

#include <QMetaEnum>

// ---- PrompterBackend ----------------------------------------------------------------------------

PrompterBackend::PrompterBackend()
    : QObject(nullptr)
    , d(Kov::Backends::createPrompterBackend())
{
    // Must come before initialize(), as the setters emit their signals through q.
    d->q = this;
    d->initialize();
}

// Defaulted here rather than in the header, where PrompterBackendPrivate is only declared and
// unique_ptr could not delete it.
PrompterBackend::~PrompterBackend() = default;

void PrompterBackend::initialize()
{
    d->initialize();
}

void PrompterBackend::play()
{
    d->play();
}

void PrompterBackend::pause()
{
    d->pause();
}

void PrompterBackend::resume()
{
    d->resume();
}

void PrompterBackend::stop()
{
    d->stop();
}

void PrompterBackend::setLanguage(Language language)
{
    d->setLanguage(language);
}

void PrompterBackend::setProgress(const Prompter::Progress& progress)
{
    d->setProgress(progress);
}

void PrompterBackend::setPosition(int position)
{
    d->setPosition(position);
}

void PrompterBackend::setText(const QString& text)
{
    d->setText(text);
}

void PrompterBackend::setMode(PromptMode mode)
{
    d->setMode(mode);
}

void PrompterBackend::setContext(PromptContext context)
{
    d->setContext(context);
}

void PrompterBackend::setIsDeleteNeeded(bool isDeleteNeeded)
{
    d->setIsDeleteNeeded(isDeleteNeeded);
}

Language PrompterBackend::language() const
{
    return d->language;
}

// The reference points into the private object and is valid only while this back end lives.
const QList<Language>& PrompterBackend::availableLanguages() const
{
    return d->availableLanguages;
}

Prompter::Progress PrompterBackend::progress() const
{
    return d->progress;
}

int PrompterBackend::position() const
{
    return d->position;
}

QString PrompterBackend::text() const
{
    return d->text;
}

PromptMode PrompterBackend::mode() const
{
    return d->mode;
}

PromptContext PrompterBackend::context() const
{
    return d->context;
}

PrompterBackend::State PrompterBackend::state() const
{
    return d->state;
}

QDebug operator<<(QDebug debug, PrompterBackend::State state)
{
    // Restores the stream's settings on return, so that nospace() does not affect what the caller
    // writes next.
    QDebugStateSaver saver(debug);
    const QMetaEnum metaEnum = QMetaEnum::fromType<PrompterBackend::State>();
    debug.nospace() << "PrompterBackend::State { " << metaEnum.valueToKey(int(state)) << " }";
    return debug;
}

// ---- PrompterBackendPrivate -----------------------------------------------------------------------

PrompterBackendPrivate::PrompterBackendPrivate()
    : QObject(nullptr)
{
}

PrompterBackendPrivate::~PrompterBackendPrivate() = default;

void PrompterBackendPrivate::initialize()
{
}

void PrompterBackendPrivate::play()
{
}

void PrompterBackendPrivate::pause()
{
}

void PrompterBackendPrivate::resume()
{
}

void PrompterBackendPrivate::stop()
{
}

void PrompterBackendPrivate::setLanguage(Language newLanguage)
{
    Kov::setAndNotify(language, newLanguage, q, &PrompterBackend::languageChanged);
}

void PrompterBackendPrivate::setProgress(const Prompter::Progress& newProgress)
{
    if (progress == newProgress)
        return;
    progress = newProgress;
    // A resume continues from the sentence being spoken.
    position = newProgress.current;
    // The position has moved with the progress by now, but only progressChanged() tells of it;
    // positionChanged() is left to setPosition().
    if (q)
        Q_EMIT q->progressChanged();
}

void PrompterBackendPrivate::setPosition(int newPosition)
{
    if (newPosition == position)
        return;
    // Keeps the position within the sentences, counted from 0: with a total of 5, a request for 9
    // gives 4 and one for -2 gives 0. With a total of 0 the upper bound is -1, and the outer
    // qMax() still gives 0.
    position = qMax(0, qMin(progress.total - 1, newPosition));
    if (q)
        Q_EMIT q->positionChanged();
}

void PrompterBackendPrivate::setText(const QString& newText)
{
    Kov::setAndNotify(text, newText, q, &PrompterBackend::textChanged);
}

void PrompterBackendPrivate::setMode(PromptMode newMode)
{
    Kov::setAndNotify(mode, newMode, q, &PrompterBackend::modeChanged);
}

void PrompterBackendPrivate::setContext(PromptContext newContext)
{
    Kov::setAndNotify(context, newContext, q, &PrompterBackend::contextChanged);
}

// The public class has no setter for the state. The stateChanged() sent from here lets the onboard
// strategy carry out a waiting pause or stop.
void PrompterBackendPrivate::setState(const PrompterBackend::State& newState)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "PrompterBackend state" << state << "->" << newState;
    Kov::setAndNotify(state, newState, q, &PrompterBackend::stateChanged);
}

void PrompterBackendPrivate::setIsDeleteNeeded(bool value)
{
    isDeleteNeeded = value;
}
