#pragma once

#include "speech/kovspeech_export.h"

#include "core/language.h"
#include "core/promptdata.h"

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QObject>

#include <memory>

class OffboardSynthesizerInterface;
class PrompterPrivate;

// The host-facing prompt player. The host hands it one prompt at a time and tells it to play,
// pause, resume, stop or jump; state, sentence progress, language and failures come back as
// signals. Lives in the host's event-loop thread, like the speech service.
//
// Typical use: setLanguage() (the service connects once a recognizer language is requested too),
// wait for stateChanged() to Idle (the service is available), then play(PromptData::parse(text,
// context), context). While it plays, progressChanged() gives progress() sentence by sentence;
// the prompt has ended when the state passes Aborting and is Idle again. Refused requests come
// as error(). State and Progress have debug printers.
// Created and owned by the host; it owns its back end and the off-board synthesiser it is given.
class KOVSPEECH_EXPORT Prompter : public QObject
{
    Q_OBJECT

public:
    // Aborting lies between the end of any prompt and the deletion of the object that played it.
    enum State { Initializing = 0, Idle = 1, Playing = 2, Aborting = 3, Paused = 4, UnknownState = 5 };
    Q_ENUM(State)

    enum Error {
        NotInitialized = 0,
        PlayFailed = 1,
        PauseFailed = 2,
        ResumeFailed = 3,
        StopFailed = 4,
        MoveFailed = 5,
        LanguageChangeFailed = 6,
        UserError = 255
    };
    Q_ENUM(Error)

    enum Direction { Forward = 0, Backward = 1, ToStart = 2, ToEnd = 3 };

    // Sentence (or, for off-board prompts, chunk) being played, zero-based, and how many there
    // are; both 0 while nothing is known.
    struct Progress
    {
        int current = 0;
        int total = 0;

        bool operator==(const Progress& other) const { return current == other.current && total == other.total; }
        bool operator!=(const Progress& other) const { return !(*this == other); }
    };

    // The prompter owns `synthesizer` (may be null: off-board prompts then cannot be played).
    explicit Prompter(OffboardSynthesizerInterface* synthesizer = nullptr);
    ~Prompter() override;

    State state() const;
    PromptContext context() const;
    // Of the prompt being played; 0 and {0, 0} (with a warning) when none is.
    int position() const;
    Progress progress() const;
    Language language() const;
    QList<Language> availableLanguages() const;
    void setLanguage(Language language);

public Q_SLOTS:
    void setPromptData(PromptData data);
    void setContext(PromptContext context);
    void setPosition(int position);
    void play();
    void play(PromptData data, PromptContext context);
    void playFromFile(QString path, PromptContext context);
    void pause();
    void resume();
    void stop();
    void moveTo(Prompter::Direction direction, uint count);

Q_SIGNALS:
    void error(Prompter::Error error);
    void paused();
    void resumed();
    void aborted();
    void stateChanged();
    void languageChanged();
    void availableLanguagesChanged();
    void progressChanged();
    void positionChanged();
    void textChanged();
    void modeChanged();
    void contextChanged();

private:
    friend class PrompterPrivate;
    Q_DISABLE_COPY(Prompter)
    std::unique_ptr<PrompterPrivate> const d;
};

Q_DECLARE_METATYPE(Prompter::Progress)

KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, const Prompter::Progress& progress);
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, Prompter::Error error);
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, Prompter::State state);
