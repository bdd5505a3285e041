#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

#include "speech/phonetizerdatafile.h"

#include "core/speechchecksummanager.h"

#include <QHash>
#include <QObject>
#include <QStringList>

class NluEngine;
class NluServiceActivity;

// The speech service's vocabularies: static and navigation vocabulary uploads, the one-shot
// filter, phonetization, the server phone book, persistence, and the checksum bookkeeping that
// keeps files the engine already holds from being sent again. Owns the stored vocabularies, the
// checksum store and what the engine reported loaded; sends through the engine and reads the
// engine's recognizer language there.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceVocabularies : public QObject
{
    Q_OBJECT

public:
    NluServiceVocabularies(NluServiceActivity& activity, NluEngine& engine);

    // Checksums of one upload: each file is read once however often it is tested.
    class ChecksumCache
    {
    public:
        QByteArray checksum(const QString& path);

    private:
        QHash<QString, QByteArray> m_checksums;
    };

    void setStaticVocabularies(const NluStaticVocabularies& vocabularies);
    void setNavigationVocabularies(const NluNavigationVocabularies& vocabularies);
    NluStatus updateStaticVocabularies();
    NluStatus updateNavigationVocabularies();
    void setNavigationOneShotFilter(const QByteArray& provinceId, const QByteArray& cityId);
    NluStatus updateNavigationOneShotFilter();
    NluStatus phonetizeVocabulary(const QString& filePath, NluStaticVocabularyType type, NluUpdateAction action);
    NluStatus phonetizeAddressBook(const QString& filePath, NluUpdateAction updateAction);
    NluStatus phonetizeMediaLibrary(const QString& filePath, NluUpdateAction updateAction);
    NluStatus activatePhonebookData(const QHash<QByteArray, QByteArray>& phoneIdsToChecksum);
    void activateEmptyPhonebook();
    NluStatus writePersistentData();

    bool isPhonetized(const QString& path, SpeechChecksumManager::ChecksumType type, const QByteArray& checksum) const;
    bool isLoaded(const QString& path) const;
    bool isLoaded(const QString& path, ChecksumCache& cache) const;
    bool isPhonetized(const PhonetizerDataFile& file) const;
    bool isLoaded(const PhonetizerDataFile& file) const;
    void updateChecksums(const PhonetizerDataFile& file, const QByteArray& checksum, NluUpdateAction action);
    void updateChecksums(const VocabularyDataFile& batch);
    void cleanupChecksums(const PhonetizerDataFile& file);
    void cleanupChecksums(const VocabularyDataFile& batch);
    SpeechChecksumManager::ChecksumType checksumType(const PhonetizerDataFile& file) const;
    bool matchesStoredChecksum(const QString& path, SpeechChecksumManager::ChecksumType type,
                               ChecksumCache& cache) const;
    void updateLoadingActions(NluStaticVocabularies& list, ChecksumCache& cache);
    QVector<NluStaticVocabularyType> skipLoadedStaticFiles(NluStaticVocabularies& list, ChecksumCache& cache);
    QVector<NluNavigationVocabularyType> skipLoadedNavigationFiles(NluNavigationVocabularies& list);

    // The engine's report of what it holds loaded, for the language it now runs.
    void adoptEngineReport(const QList<QByteArray>& navigationFiles,
                           const QList<NluNavigationVocabularyType>& navigationTypes,
                           const QList<NluStaticVocabularyType>& staticTypes);

    NluNavigationVocabularies navigationVocabularies;
    NluStaticVocabularies staticVocabularies;
    QByteArray oneShotProvinceId;
    QByteArray oneShotCityId;
    // The engine's last report (initialisation or recognizer language): navigation files (good
    // for one navigation update), navigation and static types.
    QList<QByteArray> loadedNavigationFiles;
    QList<NluNavigationVocabularyType> loadedNavigationTypes;
    QList<NluStaticVocabularyType> loadedStaticTypes;
    // Loaded from its file at creation; written only by writePersistentData().
    SpeechChecksumManager checksums;
    // Files this connection loaded for the current recognizer language.
    QStringList loadedFiles;

Q_SIGNALS:
    // Nothing was left to send (the engine holds every file already): the upload is done without
    // an engine answer; emitted from the event loop after the call has returned, as an answer would be.
    void staticUploadSkipped(const QList<NluStaticVocabularyType>& types);
    void navigationUploadSkipped();
    // The server took a one-shot filter: the next navigation answer is the filter's.
    void oneShotFilterSent();

private:
    Language recognizerLanguage() const;

    NluServiceActivity& activity;
    NluEngine& engine;
};
