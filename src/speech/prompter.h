#pragma once

#include "speech/kovspeech_export.h"

#include "core/language.h"
#include "core/promptdata.h"

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <memory>

class OffboardSynthesizerInterface;
class PrompterPrivate;

/// \file
/// The host's prompt player and its debug printers.
/// \ingroup kov_speech

/// The host-facing prompt player. The host hands it one prompt at a time and tells it to play,
/// pause, resume, stop or jump; state, sentence progress, language and failures come back as
/// signals. Lives in the host's event-loop thread, like the speech service: call it and receive
/// its signals there.
///
/// Typical use: setLanguage() (the service connects once a recognizer language is requested too),
/// wait for stateChanged() to Idle (the service is available), then play(PromptData::parse(text,
/// context), context) (from QML: playText()). While it plays, progressChanged() gives progress()
/// sentence by sentence; pause() and resume() are confirmed by paused() and resumed(). Every prompt
/// ends with finished(), once the prompter is Idle again (its state passes Aborting); a prompt that
/// stop() ended gives aborted() just before. Refused requests come as error(). State and Progress
/// have debug printers.
/// Text, audio-file and prompt-file prompts play on the speech server; off-board prompts are
/// synthesised chunk by chunk by the host's OffboardSynthesizerInterface and the chunks played on
/// the server.
/// Created and owned by the host; it owns its back end and the off-board synthesiser it is given.
///
/// Needs from the platform: as Recognizer, the vendor library `libNuanceApi` and its server at
/// `NUANCE_NLU_CONNECTION_ADDRESS`, reached through NluServiceManager, and a recognizer language set
/// too; the prompt sound table ("share/tts/common.json" beside the program's folder) for sound ids.
/// \ingroup kov_speech
class KOVSPEECH_EXPORT Prompter : public QObject
{
    Q_OBJECT
    /// The current state (see State).
    Q_PROPERTY(Prompter::State state READ state NOTIFY stateChanged)
    /// The prompter language as a Language number, as the speech server has it.
    Q_PROPERTY(int language READ language NOTIFY languageChanged)
    /// The prompter language as its code ("en_US"); empty while none is known. Writing asks for
    /// the language as setLanguage() does; an unknown code is refused with
    /// error(LanguageChangeFailed) and errorString saying why.
    Q_PROPERTY(QString languageCode READ languageCode WRITE setLanguageCode NOTIFY languageChanged)
    /// The text of the stored prompt (what the next play() plays).
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    /// The mode of the stored prompt: one of Mode (the same numbers as PromptMode).
    Q_PROPERTY(Prompter::Mode mode READ modeValue NOTIFY modeChanged)
    /// The context of the next play(): a Context, that is a number from 0 to 19, named ones in
    /// Context (the same numbers as PromptContext). Writing it from QML checks the range.
    Q_PROPERTY(Prompter::Context context READ contextValue WRITE setContextValue NOTIFY contextChanged)
    /// The sentence (off board: chunk) of the playing prompt, from 0, and how many there are; both
    /// 0 before the first sentence. Set before progressChanged(); kept after the prompt's end
    /// until the next prompt starts.
    Q_PROPERTY(int progressCurrent READ progressCurrent NOTIFY progressChanged)
    /// The number of sentences (off board: chunks) of the playing prompt; see progressCurrent.
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY progressChanged)
    /// The sentence a resume goes on from, as position() but without a warning when no prompt
    /// plays (then the last prompt's, or 0). Set before positionChanged().
    Q_PROPERTY(int position READ lastPosition NOTIFY positionChanged)
    /// Why the last error() came: a sentence for a log or the screen. Set before error() is
    /// emitted; emptied (with errorStringChanged()) when a request starts (play and its forms,
    /// pause(), resume(), stop(), setPosition(), moveTo(), setLanguage()), so after a request that
    /// succeeded it holds no older failure.
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)
    /// The state's name ("Idle", "Playing", ...), for a screen.
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    /// The prompter languages the server offers, as codes ("en_US"), ascending; never the
    /// placeholder "00_00".
    Q_PROPERTY(QStringList availableLanguageCodes READ availableLanguageCodes NOTIFY availableLanguagesChanged)

public:
    /// The prompter's state.
    ///
    /// Aborting lies between the end of any prompt and the deletion of the object that played it.
    enum State {
        Initializing = 0, ///< The speech service is not available (connecting, changing a language).
        Idle = 1, ///< Ready to play.
        Playing = 2, ///< A prompt is playing (also while it is being prepared).
        Aborting = 3, ///< The prompt has ended; the prompter returns to Idle.
        Paused = 4, ///< The prompt is paused.
        UnknownState = 5 ///< Never entered.
    };
    Q_ENUM(State)

    /// What error() reports.
    enum Error {
        NotInitialized = 0, ///< Not emitted by the prompter.
        PlayFailed = 1, ///< play() was refused (a prompt is active, the prompter is not Idle, an off-board
                        ///< prompt has no synthesiser, a mode or context is out of range), or the
                        ///< speech server refused or could not play the prompt.
        PauseFailed = 2, ///< pause() without a prompt, or the speech server refused the pause (the prompt plays on).
        ResumeFailed = 3, ///< resume() without a prompt, or the speech server refused the resume (the prompt stays paused).
        StopFailed = 4, ///< stop() without a prompt, or the speech server refused the stop (the prompt plays on to its end).
        MoveFailed = 5, ///< setPosition() or moveTo() without a prompt, or the speech server refused the move (the prompt plays on).
        LanguageChangeFailed = 6, ///< The speech service refused the language change.
        UserError = 255 ///< Never emitted.
    };
    Q_ENUM(Error)

    /// How a prompt's text is used, by name for QML (`Prompter.TextMode`): the numbers of
    /// PromptMode.
    enum Mode : int {
        FileMode = FilePrompt, ///< The text is the path of a prompt file.
        AudioMode = AudioPrompt, ///< The text is the path of an audio file.
        TextMode = TextPrompt, ///< The text is spoken.
        OffboardMode = OffboardPrompt ///< The text is synthesised by the host's off-board synthesiser.
    };
    Q_ENUM(Mode)

    /// The named dialog situations of a prompt, by name for QML (`Prompter.DefaultContext`): the
    /// numbers of PromptContext. The unnamed numbers up to 19 are valid contexts too (held in an
    /// int, so that each is a value of the enumeration).
    enum Context : int {
        DefaultContext = PromptContext_Default, ///< Any ordinary dialog situation.
        BrandSoundContext = PromptContext_BrandSound, ///< The text is the id of a branded sound.
        AppsMarkupContext = PromptContext_AppsMarkup ///< The text is apps-domain markup.
    };
    Q_ENUM(Context)

    // Of int: moveTo() is handed any number (QML passes one) and refuses what is no direction; a
    // number outside an enumeration of no fixed type would be undefined before the check.
    /// Where moveTo() jumps.
    enum Direction : int {
        Forward = 0, ///< `count` sentences after the current one.
        Backward = 1, ///< `count` sentences before the current one.
        ToStart = 2, ///< To the first sentence.
        ToEnd = 3 ///< To the last sentence.
    };
    Q_ENUM(Direction)

    /// Sentence (or, for off-board prompts, chunk) being played, zero-based, and how many there
    /// are; both 0 while nothing is known.
    struct Progress
    {
        int current = 0; ///< The sentence being played, from 0.
        int total = 0; ///< The number of sentences.

        /// Equal when both fields are.
        bool operator==(const Progress& other) const { return current == other.current && total == other.total; }
        /// The negation of operator==().
        bool operator!=(const Progress& other) const { return !(*this == other); }
    };

    /// The prompter owns `synthesizer` (may be null: off-board prompts then cannot be played).
    ///
    /// Creates the back end, which asks the speech service (created on first use in this thread)
    /// to connect when it is not connected yet; the service connects once both a recognizer and a
    /// prompter language have been requested. When only one of them has been requested by the
    /// time the event loop runs, a warning names the call still needed (Recognizer::setLanguage()
    /// or setLanguage()), once.
    explicit Prompter(OffboardSynthesizerInterface* synthesizer = nullptr);
    /// Deletes the running prompt's player at once, the synthesiser and the back end; the server's
    /// prompt is not aborted.
    ~Prompter() override;

    /// The current state.
    State state() const;
    /// The context set for the next play().
    PromptContext context() const;
    /// The sentence position of the prompt being played (where a resume goes on); 0 (with a
    /// warning) when none is.
    int position() const;
    /// The progress of the prompt being played; {0, 0} (with a warning) when none is.
    Progress progress() const;
    /// The prompter language, as the speech server has it.
    Language language() const;
    /// The prompter languages installed, as known when the prompter was created.
    QList<Language> availableLanguages() const;
    /// The text of the stored prompt.
    QString text() const;
    /// The mode of the stored prompt.
    PromptMode mode() const;
    /// mode() as a Mode (the property `mode`).
    Prompter::Mode modeValue() const;
    /// context() as a Context (the property `context`).
    Prompter::Context contextValue() const;
    /// The prompter language's code ("en_US"), or an empty string while none is known.
    QString languageCode() const;
    /// Why the last error() came; empty when none came since the last request started.
    QString errorString() const;
    /// The name of state() ("Idle", "Playing", ...).
    QString stateName() const;
    /// availableLanguages() as codes ("en_US"), without the placeholder.
    QStringList availableLanguageCodes() const;

public Q_SLOTS:
    /// Asks the speech service for the prompter language; languageChanged() follows once it has
    /// changed (at once when the service had nothing to change), error(LanguageChangeFailed) when
    /// refused.
    void setLanguage(Language language);
    /// setLanguage() for a language code ("en_US"). An unknown code is refused: a warning,
    /// errorString and error(LanguageChangeFailed); the language stays.
    void setLanguageCode(const QString& code);
    /// Stores the prompt of the next play(); emits textChanged() and modeChanged() when they change.
    void setPromptData(PromptData data);
    /// Stores the context of the next play(); emits contextChanged() when it changes.
    void setContext(PromptContext context);
    /// Plays a text prompt, parsed with its embedded tags (PromptData::parse()) in the stored
    /// context: play() for a caller that has only the text, such as QML.
    void playText(QString text);
    /// Plays a text prompt (parsed as playText() does) in `context` (0 to 19, see Context): the
    /// context is stored for later prompts too. A context out of range is refused with a warning,
    /// errorString and error(PlayFailed); nothing is played or stored.
    void playTextInContext(QString text, int context);
    /// Plays `text` used as `mode` says (see Mode) in the stored context, without parsing markup.
    /// A mode out of range is refused with a warning, errorString and error(PlayFailed).
    void playWithMode(QString text, int mode);
    /// Jumps to sentence `position` (from 0) of the prompt being played; a position outside the
    /// prompt is clamped (off-board: ignored). error(MoveFailed) when no prompt is played. While
    /// paused, the jump takes effect on resume.
    void setPosition(int position);
    /// Plays the stored prompt in the stored context.
    ///
    /// error(PlayFailed) when the prompter is not Idle, a prompt is still active, or the prompt
    /// is off-board and there is no synthesiser (logged as critical). A prompt the server cannot
    /// play ends like any other (the state returns to Idle through Aborting).
    void play();
    /// Stores the prompt and context, then play().
    void play(PromptData data, PromptContext context);
    /// Plays the prompt file at `path` (a FilePrompt) in the given context.
    void playFromFile(QString path, PromptContext context);
    /// Pauses the prompt being played; error(PauseFailed) when none is. Asked before the server
    /// has started the prompt, the pause is sent as soon as the server can take it.
    void pause();
    /// Resumes the paused prompt; error(ResumeFailed) when none is.
    void resume();
    /// Ends the prompt being played (the state passes Aborting to Idle, then aborted() and
    /// finished()); asked before the server has started the prompt, the prompt is not started or
    /// is aborted as soon as the server can take it. error(StopFailed) when
    /// none is.
    void stop();
    /// Jumps by `count` sentences, or to the first or last sentence (see Direction), as setPosition().
    /// A direction outside Direction (from QML) is refused with a warning, errorString and
    /// error(MoveFailed).
    void moveTo(Prompter::Direction direction, uint count);

Q_SIGNALS:
    /// A request was refused or failed (see Error); errorString says why. A prompt that the
    /// speech server refused or could not play gives error(PlayFailed) once it has ended (the
    /// state is Aborting), before the state returns to Idle and finished() comes.
    void error(Prompter::Error error);
    /// The prompt was paused (the state is Paused).
    void paused();
    /// The paused prompt plays again (the state went from Paused back to Playing).
    void resumed();
    /// The prompt ended before its end (stop(), also one given before the server started it); the
    /// prompter is Idle and finished() follows at once. Not emitted for a prompt that played out.
    void aborted();
    /// state() changed to `state`. A receiver without arguments still connects.
    void stateChanged(Prompter::State state);
    /// language() changed.
    void languageChanged();
    /// availableLanguages() changed.
    void availableLanguagesChanged();
    /// progress() changed.
    void progressChanged();
    /// position() changed.
    void positionChanged();
    /// text() changed.
    void textChanged();
    /// mode() changed.
    void modeChanged();
    /// context() changed.
    void contextChanged();
    /// A prompt has ended (played out, stopped or failed) and the prompter is Idle again, so a
    /// play() from this signal's slot is accepted. Once per prompt that reached Playing.
    void finished();
    /// errorString() changed.
    void errorStringChanged();

private:
    void setContextValue(int context);
    int progressCurrent() const;
    int progressTotal() const;
    int lastPosition() const;

    friend class PrompterPrivate;
    Q_DISABLE_COPY(Prompter)
    // Not const: a prompter deleted from one of its own signals hands its private object over
    // to the event loop, which deletes it once the emission is over.
    std::unique_ptr<PrompterPrivate> d;
};

Q_DECLARE_METATYPE(Prompter::Progress)

/// Writes "Prompter::Progress { current = ..., total = ... }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, const Prompter::Progress& progress);
/// Writes "Prompter::Error { " and the enumerator's name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, Prompter::Error error);
/// Writes "Prompter::State { " and the enumerator's name and " }".
KOVSPEECH_EXPORT QDebug operator<<(QDebug debug, Prompter::State state);
