#pragma once

#include "speech/kovspeech_export.h"
#include "speech/nuance/nlu/nluservicemanager.h"

#include "speech/phonetizerdatafile.h"

#include "core/speechchecksummanager.h"

#include <QHash>

class NluServiceManagerPrivate;

// The speech service's vocabularies: static and navigation vocabulary uploads, the one-shot
// filter, phonetization, the server phone book, persistence, and the checksum bookkeeping that
// keeps files the engine already holds from being sent again.
class KOVSPEECH_AUTOTEST_EXPORT NluServiceVocabularies
{
public:
    explicit NluServiceVocabularies(NluServiceManagerPrivate* d);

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
    void setDynamicVocabularies(const NluDynamicVocabularies& vocabularies);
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

private:
    NluServiceManagerPrivate* const d;
};
