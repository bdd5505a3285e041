#include "core/speechchecksummanager.h"

#include "core/jsonfile.h"
#include "core/platformpath.h"
#include "core/private/logging_p.h"
#include "core/private/neverdestroyed_p.h"
#include "core/private/speechchecksummanager_p.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// Class-wide: every constructor sets it, and it redirects every store's file operations.
QString& checksumFilePath()
{
    static Kov::NeverDestroyed<QString> path;
    return *path;
}

// Plain literals, so that nothing here is destroyed at exit.
const QLatin1String PathMember("filePath");
const QLatin1String LanguageMember("language");
const QLatin1String TypeMember("type");
const QLatin1String ChecksumMember("checksum");

} // namespace

const char* const SpeechChecksumManager::FileVariable = "KOV_SPEECH_CHECKSUM_FILE";

SpeechChecksumManager::ChecksumKey::ChecksumKey(const QString& filePath, Language language,
                                                ChecksumType type)
    : filePath(filePath)
    , language(language)
    , type(type)
{
}

SpeechChecksumManager::ChecksumKey::ChecksumKey(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return;
    filePath = parts.at(0);
    language = convertIsoToLanguageId(parts.at(1).toUtf8());
    type = static_cast<ChecksumType>(parts.at(2).toInt());
}

QString SpeechChecksumManager::ChecksumKey::toString() const
{
    // One pass, so that a "%1" inside the path is not substituted again.
    return QStringLiteral("%1;%2;%3")
        .arg(filePath, QString::fromUtf8(convertLanguageIdToIso(language)),
             QString::number(static_cast<int>(type)));
}

bool SpeechChecksumManager::ChecksumKey::operator==(const ChecksumKey& other) const
{
    return filePath == other.filePath && language == other.language && type == other.type;
}

QDebug& operator<<(QDebug& debug, const SpeechChecksumManager::ChecksumKey& key)
{
    debug.nospace() << "ChecksumKey { filePath: " << key.filePath << ", language: ";
    debug << key.language; // ends with its own space
    debug.nospace() << ", type: " << int(key.type) << " }";
    debug.space();
    return debug;
}

SpeechChecksumManager::SpeechChecksumManager()
    : d(new SpeechChecksumManagerPrivate)
{
    if (qEnvironmentVariableIsSet(FileVariable))
        checksumFilePath() = qEnvironmentVariable(FileVariable);
    else
        checksumFilePath() = Kov::platformPath(QStringLiteral("/mnt/share/speech/checksum.json"));

    // No store yet is how every first start begins, not a fault: only a store that is there and
    // cannot be read is worth a warning (the loader's).
    if (!QFileInfo::exists(checksumFilePath())) {
        qCDebug(lcKovCore) << Q_FUNC_INFO << "No checksum store yet:" << checksumFilePath();
        return;
    }
    const QJsonDocument document = JsonFile::loadDocument(checksumFilePath());
    const QJsonArray records = document.array(); // empty unless the document is an array
    for (const QJsonValue& element : records) {
        // A broken element is skipped rather than turned into a record of defaults.
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        // Missing or wrongly typed members read as their defaults.
        const QJsonValue checksumValue = object.value(ChecksumMember);
        const ChecksumKey key(object.value(PathMember).toString(),
                              static_cast<Language>(object.value(LanguageMember).toInt(0)),
                              static_cast<ChecksumType>(object.value(TypeMember).toInt(0)));
        SpeechChecksumManagerPrivate::Record record;
        record.key = key;
        if (checksumValue.isString())
            record.checksum = checksumValue.toString().toUtf8();
        d->checksums.insert(key.toString(), record);
    }
}

SpeechChecksumManager::~SpeechChecksumManager() = default;

QByteArray SpeechChecksumManager::checksum(const QString& filePath, Language language,
                                           ChecksumType type) const
{
    const auto it = d->checksums.constFind(ChecksumKey(filePath, language, type).toString());
    return it == d->checksums.constEnd() ? QByteArray() : it->checksum;
}

void SpeechChecksumManager::insert(const QString& filePath, Language language,
                                   const QByteArray& checksum, ChecksumType type)
{
    if (checksum.isNull())
        return;
    const ChecksumKey key(filePath, language, type);
    d->checksums.insert(key.toString(), SpeechChecksumManagerPrivate::Record{key, checksum});
}

void SpeechChecksumManager::insert(const QString& filePath, Language language, ChecksumType type)
{
    insert(filePath, language, generateChecksum(filePath), type);
}

void SpeechChecksumManager::remove(const QString& filePath, Language language)
{
    d->checksums.remove(ChecksumKey(filePath, language, RegularChecksum).toString());
    d->checksums.remove(ChecksumKey(filePath, language, BaseChecksum).toString());
}

QByteArray SpeechChecksumManager::generateChecksum(const QString& filePath)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        // Streams the file in blocks; address books and media libraries run to many megabytes.
        // Blocks of 256 KB read straight into a buffer that stays in the cache keep the cost
        // close to that of hashing alone.
        constexpr int BlockSize = 256 * 1024;
        QByteArray block(BlockSize, Qt::Uninitialized);
        qint64 read = 0;
        while ((read = file.read(block.data(), BlockSize)) > 0) {
            block.resize(int(read)); // shrinking keeps the buffer
            hash.addData(block);
            block.resize(BlockSize);
        }
        if (read < 0)
            qCWarning(lcKovCore) << Q_FUNC_INFO << "Could not calculate checksum for" << filePath;
    }
    return hash.result().toHex();
}

void SpeechChecksumManager::removeFile()
{
    const QString path = checksumFilePath();
    if (QFile::exists(path) && !QFile::remove(path))
        qCCritical(lcKovCore) << Q_FUNC_INFO << "Could not remove old file:" << path;
}

bool SpeechChecksumManager::writePersistentData()
{
    QJsonArray records;
    // In the order of the key texts: the same table gives the same file, whatever the hash's order.
    QStringList keys = d->checksums.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& keyText : std::as_const(keys)) {
        const auto it = d->checksums.constFind(keyText);
        // The record is written as its key text reads back, so that records sharing a key text
        // are written alike; a path holding ";" does not read back and keeps its own fields.
        ChecksumKey key(it.key());
        if (key.toString() != it.key())
            key = it->key;
        QJsonObject object;
        object.insert(PathMember, key.filePath);
        object.insert(LanguageMember, static_cast<int>(key.language));
        object.insert(TypeMember, static_cast<int>(key.type));
        object.insert(ChecksumMember, it->checksum.isNull()
                          ? QJsonValue(QJsonValue::Null)
                          : QJsonValue(QString::fromUtf8(it->checksum)));
        records.append(object);
    }

    // Written beside the target and renamed over it, so that a failed or partial write never
    // leaves a truncated store in place of a good one.
    const QString path = checksumFilePath();
    Kov::makeFolderFor(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcKovCore) << "Unable to open file for writing" << path;
        return false;
    }
    const QByteArray content = QJsonDocument(records).toJson(QJsonDocument::Indented);
    // QSaveFile buffers, and does not notice a failed flush of its buffer on commit: flush here.
    if (file.write(content) != content.size() || !file.flush()) {
        qCWarning(lcKovCore) << Q_FUNC_INFO << "Unable to write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcKovCore) << Q_FUNC_INFO << "Unable to write" << path << file.errorString();
        return false;
    }
    return true;
}

QString SpeechChecksumManager::filePath()
{
    return checksumFilePath();
}

int SpeechChecksumManager::count() const
{
    return d->checksums.size();
}
