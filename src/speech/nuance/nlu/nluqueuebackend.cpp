#include "speech/nuance/nlu/private/nluqueuebackend_p.h"

#include "core/speechchecksummanager.h"

void NluQueueBackend::takeBatch(VocabularyDataFile& file)
{
    file.state = 1;
    for (VocabularyData& entry : file.entries)
        entry.checksum = SpeechChecksumManager::generateChecksum(QString::fromLatin1(entry.filePath));
}
