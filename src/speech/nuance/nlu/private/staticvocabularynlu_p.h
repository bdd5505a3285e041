#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nlutypes.h"
#include "speech/nuance/nlu/private/nluserviceretry_p.h"
#include "speech/private/staticvocabulary_p.h"

#include "core/language.h"

#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointer>

class NluServiceManager;

// The static vocabulary on the speech server of the vendor's engine.
class KOVSPEECH_AUTOTEST_EXPORT StaticVocabularyNluPrivate : public QObject, public StaticVocabularyPrivate
{
    Q_OBJECT

public:
    // Intent id -> entry id -> the entry's texts.
    typedef QHash<quint16, QMultiHash<quint16, QString>> Vocabularies;

    StaticVocabularyNluPrivate();
    ~StaticVocabularyNluPrivate() override;

    void initialize() override;
    void add(const QString& filePath, StaticVocabularyType type, FileType fileType, UpdateAction action) override;
    void add(const VocabularyDataFile& file, bool prepend) override;
    bool tryToAbort() override;

    // HMI_SPEECH_DIR when set, else the installed speech data directory.
    static QString speechDataDirectory();
    // "<directory>/staticvocab_<iso>.json".
    static QString vocabularyFilePath(const QString& directory, Language language);
    // The static vocabulary of a dialog intent; StaticVocabulary_None when it has none.
    static StaticVocabularyType staticVocabularyType(int intentId);
    // Reads the texts of a static vocabulary document, choosing brand-specific texts by `brand`.
    static Vocabularies parseStaticVocabularies(const QJsonDocument& document, const QString& brand);

    void extractStaticVocabularies(const QString& directory, Language language);
    // Both return false when a file could not be written (logged with its path).
    bool generateEcoFileForRadioGenres(VocabularyDataFile& file);
    bool generateEcoFilesForStaticVocabularies(VocabularyDataFile& file, bool mandatory);
    void loadMandatoryVocabularies();
    NluStatus loadVocabulary(const VocabularyDataFile& file);
    void updateActive();
    // The types of the batch that the server holds unchanged (left out of the upload as sent).
    QVector<NluStaticVocabularyType> heldUnchanged(const VocabularyDataFile& file) const;
    // Counts the queue and the batch in flight in or out of what the recognizers' `ready` waits for.
    void updatePending();

    Vocabularies staticVocabularies;
    // The recognizer language the extracted texts belong to.
    Language extractedLanguage = Language_None;

    // While the service is preparing, every pass regenerates the mandatory files, so a server
    // that keeps refusing them would be asked again at once, for ever: refusals back off, and the
    // service still becomes available by itself once the server takes them.
    NluServiceRetry retry{[this]() { resumeLoading(); }};

public Q_SLOTS:
    void checkResult(NluStatus result, QList<NluStaticVocabularyType> loadedTypes);
    void checkAborted(NluStatus result, NluType type);
    void resumeLoading();
    void load() override;
    void loadOptionalVocabularies();

private:
    // Another upload's answer was handed out: true when a batch waited for it and may go now.
    bool takeWaitingBatch();

    QPointer<NluServiceManager> m_service;
    bool m_pendingCounted = false;
    // The queue waits for another upload's answer (see load()).
    bool m_waitingForChannel = false;
    // Another upload's answer is being handed out: nothing is sent until it was.
    bool m_foreignAnswerDue = false;
};
