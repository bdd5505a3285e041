#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// A speaker's own voice for a QML screen on a PC: the module's singleton SpeakerEnrolment. It
// forwards to NuanceSim::Simulator's enrolment, which holds the state, so that C++ and QML see the
// same enrolment and the same chosen speaker.
class SpeakerEnrolmentView : public QObject
{
    Q_OBJECT
    /// Where the enrolment stands: SpeakerEnrolment.Idle, Reading, Recording, Adapting, Done or Failed.
    Q_PROPERTY(SpeakerEnrolmentView::State state READ state NOTIFY stateChanged)
    /// The sentence to read next; empty when none is to be read.
    Q_PROPERTY(QString nextSentence READ nextSentence NOTIFY nextSentenceChanged)
    /// The sentences read so far and how many are asked for.
    Q_PROPERTY(int sentencesRead READ sentencesRead NOTIFY sentencesReadChanged)
    /// How many sentences the enrolment asks for.
    Q_PROPERTY(int sentencesWanted READ sentencesWanted NOTIFY sentencesReadChanged)
    /// The adaptation's progress, 0 to 100.
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    /// The last refusal's kind (SpeakerEnrolment.NoError when none).
    Q_PROPERTY(SpeakerEnrolmentView::Error error READ error NOTIFY errorChanged)
    /// What was wrong, for the speaker; empty without error.
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorChanged)
    /// The speaker whose adaptation the recognitions apply; empty for the general model.
    Q_PROPERTY(QString speaker READ speaker NOTIFY speakersChanged)
    /// The speakers with a stored adaptation.
    Q_PROPERTY(QStringList speakers READ speakers NOTIFY speakersChanged)

public:
    /// The states, with the numbers of NuanceSim::EnrolmentState.
    enum State {
        Idle = 0, ///< None started, or cancelled.
        Reading = 1, ///< The speaker reads nextSentence.
        Recording = 2, ///< A sentence is recorded from the microphone.
        Adapting = 3, ///< The adaptation is computed in the background.
        Done = 4, ///< The adaptation is stored and the speaker chosen.
        Failed = 5 ///< Refused: error and errorString say why.
    };
    Q_ENUM(State)
    /// The refusals, with the numbers of NuanceSim::EnrolmentError.
    enum Error {
        NoError = 0, ///< No error.
        BadName = 1, ///< The speaker's name is not one.
        NotReading = 2, ///< No enrolment is being read.
        Unreadable = 3, ///< The audio cannot be read.
        NoSpeech = 4, ///< A recording holds no speech.
        CutOff = 5, ///< A recording stops while the speaker speaks.
        TooFew = 6, ///< Too few sentences read.
        Mismatch = 7, ///< The recordings are not the sentences read.
        ToolsMissing = 8, ///< The adaptation's tools or the model are missing.
        TimedOut = 9, ///< The adaptation took too long.
        Cancelled = 10, ///< Cancelled.
        Storage = 11, ///< The adaptation cannot be stored.
        BadAdaptation = 12, ///< An adaptation is damaged.
        UnknownSpeaker = 13 ///< No adaptation is stored for that speaker.
    };
    Q_ENUM(Error)

    static SpeakerEnrolmentView* instance();
    SpeakerEnrolmentView();

    State state() const { return m_state; }
    QString nextSentence() const { return m_nextSentence; }
    int sentencesRead() const { return m_sentencesRead; }
    int sentencesWanted() const { return m_sentencesWanted; }
    int progress() const { return m_progress; }
    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }
    QString speaker() const { return m_speaker; }
    QStringList speakers() const { return m_speakers; }

    /// Starts an enrolment of `sentences` sentences (10 up to all) for the speaker; false with
    /// error and errorString for a bad name or count.
    Q_INVOKABLE bool start(const QString& speaker, int sentences = 20);
    /// Takes the WAV file (a path or a file: URL) as the speaker reading nextSentence.
    Q_INVOKABLE bool addRecording(const QString& path);
    /// Records nextSentence from the microphone, in the background.
    Q_INVOKABLE bool record();
    /// Computes the adaptation in the background: state Adapting, then Done or Failed.
    Q_INVOKABLE bool finish();
    /// Stops the enrolment; nothing of it is stored.
    Q_INVOKABLE void cancel();
    /// Chooses the speaker whose adaptation the recognitions apply (empty: the general model).
    Q_INVOKABLE bool choose(const QString& speaker);
    /// Removes the speaker's adaptation.
    Q_INVOKABLE bool forget(const QString& speaker);

Q_SIGNALS:
    /// state changed.
    void stateChanged();
    /// nextSentence changed.
    void nextSentenceChanged();
    /// sentencesRead or sentencesWanted changed.
    void sentencesReadChanged();
    /// progress changed.
    void progressChanged();
    /// error or errorString changed.
    void errorChanged();
    /// speaker or speakers changed.
    void speakersChanged();

private:
    // Reads the simulator's enrolment into the properties, each set before its signal.
    void refresh();
    bool failed(const std::string& why);

    State m_state = Idle;
    QString m_nextSentence;
    int m_sentencesRead = 0;
    int m_sentencesWanted = 0;
    int m_progress = 0;
    Error m_error = NoError;
    QString m_errorString;
    QString m_speaker;
    QStringList m_speakers;
};
