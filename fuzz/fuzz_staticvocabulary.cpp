// Static-vocabulary extraction on any document text, and the vocabulary files written from it.
#include "fuzzsupport.h"

#include "speech/nuance/nlu/ecofileparser.h"
#include "speech/nuance/nlu/private/staticvocabularynlu_p.h"

#include <QDir>
#include <QJsonDocument>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    // The vocabulary files go below "/dev/shmem" of a private platform root.
    const QString root = KovFuzz::scratchPath(QStringLiteral("root"));
    QDir().mkpath(root + QStringLiteral("/dev/shmem"));
    qputenv("KOV_PLATFORM_ROOT", root.toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const QString brand = size % 2 ? QStringLiteral("ZOK") : QStringLiteral("xyz");
    const StaticVocabularyNluPrivate::Vocabularies vocabularies =
        StaticVocabularyNluPrivate::parseStaticVocabularies(QJsonDocument::fromJson(json), brand);

    int written = 0;
    for (auto it = vocabularies.cbegin(); it != vocabularies.cend() && written < 4; ++it, ++written) {
        const QString path = EcoFileParser::writeStaticVocabularyEcoFile(Language_de_DE, it.key(), it.value());
        KOV_FUZZ_CHECK(!path.isEmpty());
    }
    return 0;
}
