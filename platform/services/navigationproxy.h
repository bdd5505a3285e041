// The car's navigation reached over the Vyq middleware, in our stand-in for libKovServices.
// Include as "services/navigationproxy.h".
//
// Three asynchronous calls, each answered by a success or a failure signal:
// - startSpeechInput(): fakeStartSpeechInputSucceeded() / fakeStartSpeechInputFailed(result);
// - getSpeechOrthographies(ids): writes an ECO orthography file with one row per requested id
//   it knows (columns "Entry_ID", "Entry_Ortho", "Entry_Pho", "Entry_namedObjID" unless a test
//   chooses others) and answers getSpeechOrthographiesSucceeded(path); a file that cannot be
//   written is answered with the failure;
// - setRecognizedSpeechInput(entries): setRecognizedSpeechInputSucceeded() / ...Failed(result).
// How each call answers is scripted per call with setAnswer() (Succeed by default, Fail, or
// Ignore: never), and when with QueryService's delivery: inside the call (Synchronous, the
// default), later from the service's own thread (Later), or never (Never).
//
// Threading: the calls may come from any thread; the answer of a Synchronous delivery is
// emitted in the calling thread before the call returns. Every call is journalled (QueryService)
// with its arguments: "startSpeechInput" {NavigationContext, bool}, "getSpeechOrthographies"
// {QStringList}, "setRecognizedSpeechInput" {QList<RecognizedSpeechEntry>},
// "isStartSpeechInputRunning" {}.
//
// Files: written below Kov::platformPath("/dev/shmem") unless setOrthographyDirectory() names
// another folder, as "navigation_orthographies_<n>.eco", and left there.
#pragma once

#include "services/kovservices_export.h"
#include "services/queryservice.h"

#include "core/navigationcontext.h"
#include "vyq/vyqresulttype.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class KOVSERVICES_EXPORT NavigationProxy : public QueryService
{
    Q_OBJECT

public:
    // The kind of one recognized input field; 0 is none.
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

    struct KOVSERVICES_EXPORT InputField
    {
        InputFieldType type = InputFieldUndefined;
        QString orthography;
        QString phonetic;
        QString namedObjectId;

        bool operator==(const InputField& other) const;
        bool operator!=(const InputField& other) const { return !(*this == other); }
        // By type, then orthography, phonetic and named-object id.
        bool operator<(const InputField& other) const;
    };

    struct KOVSERVICES_EXPORT RecognizedSpeechEntry
    {
        QList<InputField> fields;
        quint16 confidence = 0;

        bool operator==(const RecognizedSpeechEntry& other) const;
        bool operator!=(const RecognizedSpeechEntry& other) const { return !(*this == other); }
    };

    // One entry of the navigation's data that an orthography file can name.
    struct KOVSERVICES_EXPORT Orthography
    {
        QString orthography;
        QString phonetic;
        QString namedObjectId;
    };

    enum Method { StartSpeechInput, GetSpeechOrthographies, SetRecognizedSpeechInput };
    Q_ENUM(Method)
    enum Answer { Succeed, Fail, Ignore };
    Q_ENUM(Answer)

    explicit NavigationProxy(QObject* parent = nullptr);
    ~NavigationProxy() override;

    bool isStartSpeechInputRunning() const;
    void startSpeechInput(const NavigationContext& context, bool voiceInput);
    void getSpeechOrthographies(const QStringList& ids);
    void setRecognizedSpeechInput(const QList<RecognizedSpeechEntry>& entries);

    // Test side.
    void setAnswer(Method method, Answer answer);
    void setFailureResult(VYQ::ResultType result);
    void setStartSpeechInputRunning(bool running);
    // The entries by id that getSpeechOrthographies() writes rows for.
    void setOrthographies(const QHash<QString, Orthography>& entries);
    // The columns written, in order (names as given; an unknown name gets empty fields).
    void setOrthographyColumns(const QStringList& columns);
    // When not empty, the file is written with exactly these bytes instead of a table.
    void setOrthographyFileContent(const QByteArray& content);
    void setOrthographyDirectory(const QString& directory);
    // Path of the last file written (empty when none).
    QString lastOrthographyFile() const;

Q_SIGNALS:
    void fakeStartSpeechInputSucceeded();
    void fakeStartSpeechInputFailed(VYQ::ResultType result);
    void getSpeechOrthographiesSucceeded(const QString& filePath);
    void getSpeechOrthographiesFailed(VYQ::ResultType result);
    void setRecognizedSpeechInputSucceeded();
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
