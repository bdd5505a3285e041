#pragma once

/// \file
/// The car's navigation over the Vyq middleware, in the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include "core/navigationcontext.h"
#include "vyq/vyqresulttype.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

/// The car's navigation reached over the Vyq middleware, in our stand-in for libKovServices.
/// Include as "services/navigationproxy.h".
///
/// Three asynchronous calls, each answered by a success or a failure signal:
/// - startSpeechInput(): fakeStartSpeechInputSucceeded() / fakeStartSpeechInputFailed(result);
/// - getSpeechOrthographies(ids): writes an ECO orthography file with one row per requested id
///    it knows (columns "Entry_ID", "Entry_Ortho", "Entry_Pho", "Entry_namedObjID" unless a test
///    chooses others) and answers getSpeechOrthographiesSucceeded(path); a file that cannot be
///    written is answered with the failure;
/// - setRecognizedSpeechInput(entries): setRecognizedSpeechInputSucceeded() / ...Failed(result).
/// How each call answers is scripted per call with setAnswer() (Succeed by default, Fail, or
/// Ignore: never), and when with QueryService's delivery: inside the call (Synchronous, the
/// default), later from the service's own thread (Later), or never (Never).
///
/// Threading: the calls may come from any thread; the answer of a Synchronous delivery is
/// emitted in the calling thread before the call returns. Every call is journalled (QueryService)
/// with its arguments: "startSpeechInput" {NavigationContext, bool}, "getSpeechOrthographies"
/// {QStringList}, "setRecognizedSpeechInput" {QList<RecognizedSpeechEntry>},
/// "isStartSpeechInputRunning" {}.
///
/// Files: written below Kov::platformPath("/dev/shmem") unless setOrthographyDirectory() names
/// another folder, as "navigation_orthographies_<n>.eco", and left there.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT NavigationProxy : public QueryService
{
    Q_OBJECT

public:
    /// The kind of one recognized input field; 0 is none.
    enum InputFieldType {
        InputFieldUndefined = 0,
        InputFieldCountryOrState = 1,
        InputFieldCity = 2,
        InputFieldStreet = 3,
        InputFieldIntersection = 4,
        InputFieldHousenumber = 5,
        InputFieldZipCode = 6
    };
    Q_ENUM(InputFieldType)

    /// One recognised field of a spoken address.
    struct KOVSERVICES_EXPORT InputField
    {
        InputFieldType type = InputFieldUndefined; ///< The field's kind.
        QString orthography; ///< How it is written.
        QString phonetic; ///< How it is spoken.
        QString namedObjectId; ///< The navigation's id of the named object.

        /// Equal when every member is.
        bool operator==(const InputField& other) const;
        /// The negation of operator==().
        bool operator!=(const InputField& other) const { return !(*this == other); }
        /// By type, then orthography, phonetic and named-object id.
        bool operator<(const InputField& other) const;
    };

    /// One recognised address, as setRecognizedSpeechInput() hands it to the navigation.
    struct KOVSERVICES_EXPORT RecognizedSpeechEntry
    {
        QList<InputField> fields; ///< Its fields.
        quint16 confidence = 0; ///< The recognizer's confidence.

        /// Equal when fields and confidence are.
        bool operator==(const RecognizedSpeechEntry& other) const;
        /// The negation of operator==().
        bool operator!=(const RecognizedSpeechEntry& other) const { return !(*this == other); }
    };

    /// One entry of the navigation's data that an orthography file can name.
    struct KOVSERVICES_EXPORT Orthography
    {
        QString orthography; ///< Column "Entry_Ortho": how it is written.
        QString phonetic; ///< Column "Entry_Pho": how it is spoken.
        QString namedObjectId; ///< Column "Entry_namedObjID": the navigation's id of the object.
    };

    /// The three asynchronous calls, as setAnswer() names them.
    enum Method { StartSpeechInput, GetSpeechOrthographies, SetRecognizedSpeechInput };
    Q_ENUM(Method)
    /// How a call answers: with its success signal, its failure signal, or not at all.
    enum Answer { Succeed, Fail, Ignore };
    Q_ENUM(Answer)

    /// Every call succeeds, synchronously; no orthographies; speech input not running.
    explicit NavigationProxy(QObject* parent = nullptr);
    ~NavigationProxy() override;

    /// Whether the navigation's speech input runs (as setStartSpeechInputRunning() set it).
    bool isStartSpeechInputRunning() const;
    /// Starts the navigation's speech input; answered by fakeStartSpeechInputSucceeded() or fakeStartSpeechInputFailed().
    void startSpeechInput(const NavigationContext& context, bool voiceInput);
    /// Writes an ECO orthography file with a row per known id; answered by getSpeechOrthographiesSucceeded() with its path or getSpeechOrthographiesFailed().
    void getSpeechOrthographies(const QStringList& ids);
    /// Hands recognised addresses to the navigation; answered by setRecognizedSpeechInputSucceeded() or setRecognizedSpeechInputFailed().
    void setRecognizedSpeechInput(const QList<RecognizedSpeechEntry>& entries);

    /// \name Test side
    /// What a test or a demo host sets; each setter takes effect for the calls that follow it.
    ///@{
    /// How the call answers from now on.
    void setAnswer(Method method, Answer answer);
    /// The result the failure signals carry.
    void setFailureResult(VYQ::ResultType result);
    /// What isStartSpeechInputRunning() answers.
    void setStartSpeechInputRunning(bool running);
    /// The entries by id that getSpeechOrthographies() writes rows for.
    void setOrthographies(const QHash<QString, Orthography>& entries);
    /// The columns written, in order (names as given; an unknown name gets empty fields).
    void setOrthographyColumns(const QStringList& columns);
    /// When not empty, the file is written with exactly these bytes instead of a table.
    void setOrthographyFileContent(const QByteArray& content);
    /// The folder orthography files are written to (default: below Kov::platformPath("/dev/shmem")).
    void setOrthographyDirectory(const QString& directory);
    /// Path of the last file written (empty when none).
    QString lastOrthographyFile() const;

    ///@}
Q_SIGNALS:
    /// startSpeechInput() succeeded.
    void fakeStartSpeechInputSucceeded();
    /// startSpeechInput() failed with the scripted result.
    void fakeStartSpeechInputFailed(VYQ::ResultType result);
    /// getSpeechOrthographies() wrote its file at `filePath`.
    void getSpeechOrthographiesSucceeded(const QString& filePath);
    /// getSpeechOrthographies() failed (scripted, or the file could not be written).
    void getSpeechOrthographiesFailed(VYQ::ResultType result);
    /// setRecognizedSpeechInput() succeeded.
    void setRecognizedSpeechInputSucceeded();
    /// setRecognizedSpeechInput() failed with the scripted result.
    void setRecognizedSpeechInputFailed(VYQ::ResultType result);

private:
    Answer answerOf(Method method) const;
    QString writeOrthographyFile(const QStringList& ids);

    Answer m_answers[3] = {Succeed, Succeed, Succeed}; // guarded by dataMutex()
    VYQ::ResultType m_failure;
    bool m_running = false;
    QHash<QString, Orthography> m_orthographies;
    QStringList m_columns;
    QByteArray m_content;
    QString m_directory;
    QString m_lastFile;
    int m_files = 0;
};

Q_DECLARE_METATYPE(NavigationProxy::InputField)
Q_DECLARE_METATYPE(NavigationProxy::RecognizedSpeechEntry)
Q_DECLARE_METATYPE(QList<NavigationProxy::RecognizedSpeechEntry>)
