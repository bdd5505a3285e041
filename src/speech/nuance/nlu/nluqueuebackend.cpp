/*
 * Keeps a shared count of pending uploads in step, stamps a file batch with checksums when it is
 * taken, and joins file names into one text.
 */
#include "speech/nuance/nlu/private/nluqueuebackend_p.h"

#include "core/speechchecksummanager.h"
#include "speech/private/speechinstances_p.h"

#include <QStringList>

// The caller's flag remembers what was last reported, so repeated calls with the same value add
// nothing and every +1 is matched by one -1.
void NluQueueBackend::countPending(bool& counted, bool pending, QObject* context)
{
    if (pending == counted)
        return;
    counted = pending;
    SpeechInstances::vocabularyUploadsChanged(pending ? 1 : -1, context);
}

void NluQueueBackend::takeBatch(VocabularyDataFile& file)
{
    file.state = 1;
    for (VocabularyData& entry : file.entries)
        entry.checksum = SpeechChecksumManager::generateChecksum(QString::fromLatin1(entry.filePath));
}

QString NluQueueBackend::fileNames(const QVector<VocabularyData>& entries)
{
    QStringList names;
    for (const VocabularyData& entry : entries)
        names.append(QString::fromLatin1(entry.filePath));
    return names.join(QStringLiteral(", "));
}

QString NluQueueBackend::fileNames(const VocabularyDataFile& file)
{
    return fileNames(file.entries);
}
