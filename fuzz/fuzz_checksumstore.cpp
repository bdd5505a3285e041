// Checksum store loading any file content; what it loads is written and reads back the same.
#include "fuzzsupport.h"

#include "core/speechchecksummanager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

QString storePath;

// The records of the written file, in a fixed order (the store's own order is its hash's).
QStringList writtenRecords()
{
    QFile file(storePath);
    KOV_FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    KOV_FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isArray());
    QStringList records;
    for (const QJsonValue& record : document.array())
        records.append(QString::fromUtf8(
            QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact)));
    std::sort(records.begin(), records.end());
    return records;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KovFuzz::quietQt();
    storePath = KovFuzz::scratchPath(QStringLiteral("checksum.json"));
    qputenv(SpeechChecksumManager::FileVariable, storePath.toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    KovFuzz::writeFile(storePath, data, size);

    SpeechChecksumManager loaded;
    const int count = loaded.count();
    loaded.checksum(QStringLiteral("/a"), Language_de_DE);
    KOV_FUZZ_CHECK(loaded.writePersistentData());
    const QStringList written = writtenRecords();
    KOV_FUZZ_CHECK(written.size() == count);

    // Once written, the store reads back as it was and writes the same records again.
    SpeechChecksumManager reloaded;
    KOV_FUZZ_CHECK(reloaded.count() == count);
    KOV_FUZZ_CHECK(reloaded.writePersistentData());
    KOV_FUZZ_CHECK(writtenRecords() == written);
    return 0;
}
