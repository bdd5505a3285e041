// Vocabulary side of the speech service: static and navigation vocabulary uploads, the one-shot
// filter, phonetization, the server phone book, persistence, and the checksum bookkeeping that
// keeps files the engine already holds from being sent again.

#include "speech/nuance/nlu/private/nluservicevocabularies_p.h"

#include "speech/nuance/nlu/private/nluengine_p.h"
#include "speech/nuance/nlu/private/nluserviceactivity_p.h"
#include "speech/nuance/nlu/private/nluqueuebackend_p.h"
#include "speech/private/logging_p.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

using NluQueueBackend::StatusFailed;
using NluQueueBackend::StatusOk;

namespace {

const NluUpdateAction ActionFullUpdate = nuance_natp_UPDATE_ACTION_FULLUPDATE;
const NluUpdateAction ActionLoad = nuance_natp_UPDATE_ACTION_LOAD;
const NluUpdateAction ActionUnload = nuance_natp_UPDATE_ACTION_UNLOAD;

// Phonetizer file types from this value on are unload requests and carry no checksum.
const int FirstUnloadType = 256;

inline QString pathText(const QByteArray& path)
{
    return QString::fromUtf8(path);
}

// An index outside the action list, such as the -1 that indexOf() gives for a missing type, counts
// as not being an unload.
bool isUnload(const QVector<NluUpdateAction>& actions, int index)
{
    return index >= 0 && index < actions.size() && actions.at(index) == ActionUnload;
}

template <typename T>
QByteArray pathAt(const NluVocabularies<T>& list, int index)
{
    return index >= 0 && index < list.paths.size() ? list.paths.at(index) : QByteArray();
}

} // namespace

NluServiceVocabularies::NluServiceVocabularies(NluServiceActivity& activity, NluEngine& engine)
    : activity(activity)
    , engine(engine)
{
    staticVocabularies.clear();
    navigationVocabularies.clear();
}

// Replaces the lists read by the skip tests with the engine's own report. Files this object had
// noted as loaded are forgotten, so isLoaded() answers false for each path until an update notes
// it again.
void NluServiceVocabularies::adoptEngineReport(const QList<QByteArray>& navigationFiles,
                                               const QList<NluNavigationVocabularyType>& navigationTypes,
                                               const QList<NluStaticVocabularyType>& staticTypes)
{
    loadedFiles.clear();
    loadedNavigationFiles = navigationFiles;
    loadedNavigationTypes = navigationTypes;
    loadedStaticTypes = staticTypes;
}

// Computes a path's checksum once per cache object. Callers create the cache inside one operation,
// so repeated tests there agree, while the next operation reads the file afresh and notices a
// change.
QByteArray NluServiceVocabularies::ChecksumCache::checksum(const QString& path)
{
    const auto it = m_checksums.constFind(path);
    if (it != m_checksums.constEnd())
        return it.value();
    const QByteArray checksum = SpeechChecksumManager::generateChecksum(path);
    m_checksums.insert(path, checksum);
    return checksum;
}

// The record is looked up by path, current recognizer language and type, so a file recorded for
// one language does not count as phonetized for another.
bool NluServiceVocabularies::matchesStoredChecksum(const QString& path, SpeechChecksumManager::ChecksumType type,
                                                   ChecksumCache& cache) const
{
    // A missing record never matches, so the file need not be read for it.
    const QByteArray stored = checksums.checksum(path, recognizerLanguage(), type);
    return !stored.isNull() && stored == cache.checksum(path);
}

bool NluServiceVocabularies::isPhonetized(const QString& path, SpeechChecksumManager::ChecksumType type,
                                          const QByteArray& checksum) const
{
    const QByteArray stored = checksums.checksum(path, recognizerLanguage(), type);
    return !stored.isNull() && stored == checksum;
}

bool NluServiceVocabularies::isLoaded(const QString& path) const
{
    ChecksumCache cache;
    return isLoaded(path, cache);
}

bool NluServiceVocabularies::isLoaded(const QString& path, ChecksumCache& cache) const
{
    // A loaded file must be listed and its content must still match. The list is tested first, so
    // an unlisted file costs no read.
    return loadedFiles.contains(path) && matchesStoredChecksum(path, SpeechChecksumManager::RegularChecksum, cache);
}

// Picks the record to compare with: the base checksum for an address book, and for other files the
// regular one if this language has it, otherwise the base one.
SpeechChecksumManager::ChecksumType NluServiceVocabularies::checksumType(const PhonetizerDataFile& file) const
{
    if (file.type == PhonetizerFileType_AddressBook)
        return SpeechChecksumManager::BaseChecksum;
    const bool hasRegular = !checksums
                                 .checksum(file.fileName, recognizerLanguage(),
                                           SpeechChecksumManager::RegularChecksum)
                                 .isNull();
    return hasRegular ? SpeechChecksumManager::RegularChecksum : SpeechChecksumManager::BaseChecksum;
}

bool NluServiceVocabularies::isPhonetized(const PhonetizerDataFile& file) const
{
    if (int(file.type) >= FirstUnloadType)
        return false;
    ChecksumCache cache;
    return matchesStoredChecksum(file.fileName, checksumType(file), cache);
}

bool NluServiceVocabularies::isLoaded(const PhonetizerDataFile& file) const
{
    if (int(file.type) >= FirstUnloadType || !loadedFiles.contains(file.fileName))
        return false;
    return isPhonetized(file);
}

// Records the checksum under the current recognizer language and notes the file as loaded. The
// kind agrees with what checksumType() looks for later: base for address books, regular for the
// rest.
void NluServiceVocabularies::updateChecksums(const PhonetizerDataFile& file, const QByteArray& checksum,
                                             NluUpdateAction action)
{
    if (int(file.type) >= 255) {
        loadedFiles.removeAll(file.fileName);
        return;
    }
    const Language language = recognizerLanguage();
    SpeechChecksumManager::ChecksumType type = SpeechChecksumManager::RegularChecksum;
    if (file.type == PhonetizerFileType_AddressBook) {
        // A full update replaces the base data: whatever was recorded on top of it is void.
        if (action == ActionFullUpdate)
            checksums.remove(file.fileName, language);
        type = SpeechChecksumManager::BaseChecksum;
    }
    checksums.insert(file.fileName, language, checksum, type);
    if (!loadedFiles.contains(file.fileName))
        loadedFiles.append(file.fileName);
}

void NluServiceVocabularies::updateChecksums(const VocabularyDataFile& batch)
{
    const Language language = recognizerLanguage();
    for (const VocabularyData& entry : batch.entries) {
        const QString path = pathText(entry.filePath);
        // The checksum is recorded for unloaded entries too. The file leaves loadedFiles but still
        // matches, so a later full update of unchanged content can go out as a plain load, see
        // updateLoadingActions().
        checksums.insert(path, language, entry.checksum, SpeechChecksumManager::RegularChecksum);
        if (entry.updateAction == UpdateAction_Unload)
            loadedFiles.removeAll(path);
        else if (!loadedFiles.contains(path))
            loadedFiles.append(path);
    }
}

// Drops the record and the loaded mark together, so the file fails both tests and its next upload
// is neither skipped nor reduced to a load.
void NluServiceVocabularies::cleanupChecksums(const PhonetizerDataFile& file)
{
    checksums.remove(file.fileName, recognizerLanguage());
    loadedFiles.removeAll(file.fileName);
}

void NluServiceVocabularies::cleanupChecksums(const VocabularyDataFile& batch)
{
    const Language language = recognizerLanguage();
    for (const VocabularyData& entry : batch.entries) {
        const QString path = pathText(entry.filePath);
        checksums.remove(path, language);
        loadedFiles.removeAll(path);
    }
}

void NluServiceVocabularies::setStaticVocabularies(const NluStaticVocabularies& vocabularies)
{
    staticVocabularies = vocabularies;
}

void NluServiceVocabularies::setNavigationVocabularies(const NluNavigationVocabularies& vocabularies)
{
    navigationVocabularies = vocabularies;
}

// Removes the types that need no upload from the list and returns them. A type qualifies if its
// action is not an unload, its file still matches the regular checksum, and either the engine
// reported the type or loadedFiles has the path. If A and B are requested and both were reported,
// but B changed on disk, A is returned and B stays.
QVector<NluStaticVocabularyType> NluServiceVocabularies::skipLoadedStaticFiles(NluStaticVocabularies& list,
                                                                               ChecksumCache& cache)
{
    QVector<NluStaticVocabularyType> skipped;

    // What the engine reported as loaded for this language, unless the file changed since.
    for (const NluStaticVocabularyType type : loadedStaticTypes) {
        if (!list.contains(type))
            continue;
        const int index = list.types.indexOf(type);
        // An unload matters just when the type is loaded, so it has to stay in the list.
        if (isUnload(list.updateActions, index))
            continue;
        if (matchesStoredChecksum(pathText(pathAt(list, index)), SpeechChecksumManager::RegularChecksum, cache))
            skipped.append(type);
    }

    // What this connection loaded itself, unless the file changed since.
    const QVector<NluStaticVocabularyType> types = list.types;
    for (const NluStaticVocabularyType type : types) {
        const int index = list.types.indexOf(type);
        if (!isUnload(list.updateActions, index) && isLoaded(pathText(pathAt(list, index)), cache))
            skipped.append(type);
    }

    // Removal waits until both passes are done. A type found by both stands in skipped twice, and
    // contains() keeps the second round from removing it again.
    for (const NluStaticVocabularyType type : qAsConst(skipped)) {
        if (list.contains(type))
            list.remove(type);
    }
    return skipped;
}

// Changes actions in the given list; incremental, load and unload stay as requested. The loop ends
// at the shorter of the two lists, so a path without an action is left alone.
void NluServiceVocabularies::updateLoadingActions(NluStaticVocabularies& list, ChecksumCache& cache)
{
    // A file whose content the engine already phonetized only needs loading.
    for (int index = 0; index < list.size() && index < list.updateActions.size(); ++index) {
        if (list.updateActions.at(index) != ActionFullUpdate)
            continue;
        if (matchesStoredChecksum(pathText(list.paths.at(index)), SpeechChecksumManager::RegularChecksum, cache))
            list.updateActions[index] = ActionLoad;
    }
}

// Sends the stored static vocabularies in three steps: drop what is loaded and unchanged, turn
// full updates of known content into loads, then hand the rest to the engine. Of three full
// updates, for a loaded, a merely phonetized and a new file, one load and one full update go out.
// StatusOk means that the engine took the request or that nothing had to be sent.
NluStatus NluServiceVocabularies::updateStaticVocabularies()
{
    // Copied before skipping, because the skip signal has to name the requested types after the
    // member list has been emptied.
    const NluStaticVocabularies request(staticVocabularies);

    // One checksum per file for the whole upload: the skip test and the action change share it.
    ChecksumCache cache;
    const QVector<NluStaticVocabularyType> skipped = skipLoadedStaticFiles(staticVocabularies, cache);
    for (const NluStaticVocabularyType type : skipped)
        staticVocabularies.remove(type);

    NluStatus status = StatusFailed;
    if (!activity.isAvailable(NluServiceManager::StaticVocabulariesChanging))
        return status;

    if (staticVocabularies.size() == 0) {
        // Nothing to send: the upload is done, which the service tells after this call has returned.
        // The skip holds the channel as a sent upload does, so that no other upload's answer is
        // taken for it.
        activity.setActivityFlag(NluServiceManager::StaticVocabulariesChanging, true, true, true);
        emit staticUploadSkipped(request.types.toList());
        return StatusOk;
    }

    // Actions are changed in a copy, so the member keeps the ones that were asked for.
    NluStaticVocabularies upload(staticVocabularies);
    updateLoadingActions(upload, cache);
    // Paths, types and actions are parallel arrays, each passed with its own length. The arrays
    // belong to upload, which outlives the call.
    status = engine.changeStaticVocabularies(upload.pathPointers.constData(), upload.size(), upload.types.constData(),
                                             upload.size(), upload.updateActions.constData(),
                                             upload.updateActions.size());
    if (status == StatusOk)
        activity.setActivityFlag(NluServiceManager::StaticVocabulariesChanging, true, true, true);
    return status;
}

// Sends a single file without the skip test or the change to a load, so the given action reaches
// the engine as it is. It asks for Idle rather than for the static channel, yet raises the static
// flag once sent.
NluStatus NluServiceVocabularies::phonetizeVocabulary(const QString& filePath, NluStaticVocabularyType type,
                                                      NluUpdateAction action)
{
    NluStatus status = StatusFailed;
    if (!activity.isAvailable(NluServiceManager::Idle))
        return status;

    // A named, writable buffer, since the engine call takes char* and the pointer in paths must
    // stay valid until it returns.
    QByteArray path = filePath.toUtf8();
    char* paths[1] = {path.data()};
    const NluStaticVocabularyType types[1] = {type};
    const NluUpdateAction actions[1] = {action};
    status = engine.changeStaticVocabularies(paths, 1, types, 1, actions, 1);
    if (status == StatusOk)
        activity.setActivityFlag(NluServiceManager::StaticVocabulariesChanging, true, true, true);
    return status;
}

// Drops a type if the engine reported both the type and its path and the file still matches its
// regular checksum. loadedFiles plays no part here.
QVector<NluNavigationVocabularyType> NluServiceVocabularies::skipLoadedNavigationFiles(NluNavigationVocabularies& list)
{
    QVector<NluNavigationVocabularyType> skipped;
    ChecksumCache cache;
    for (const NluNavigationVocabularyType type : loadedNavigationTypes) {
        if (!list.contains(type))
            continue;
        const QByteArray path = pathAt(list, list.types.indexOf(type));
        // Types and files are reported in separate lists, so a reported type may now name a
        // different file, which then has to be sent.
        if (!loadedNavigationFiles.contains(path))
            continue;
        if (matchesStoredChecksum(pathText(path), SpeechChecksumManager::RegularChecksum, cache)) {
            skipped.append(type);
            list.remove(type);
        }
    }
    // The engine's report is good for one update only.
    loadedNavigationFiles.clear();
    return skipped;
}

NluStatus NluServiceVocabularies::updateNavigationVocabularies()
{
    const QVector<NluNavigationVocabularyType> skipped = skipLoadedNavigationFiles(navigationVocabularies);
    for (const NluNavigationVocabularyType type : skipped)
        navigationVocabularies.remove(type);

    // This exit comes before the availability test, so a call with nothing left to send succeeds
    // even while the channel is busy. It raises no activity flag, unlike a skipped static upload.
    if (navigationVocabularies.size() == 0) {
        emit navigationUploadSkipped();
        return StatusOk;
    }

    NluStatus status = StatusFailed;
    if (!activity.isAvailable(NluServiceManager::NavigationContextChanging))
        return status;

    const NluNavigationVocabularies upload(navigationVocabularies);
    status = engine.changeNavigationVocabularies(upload);
    if (status == StatusOk)
        activity.setActivityFlag(NluServiceManager::NavigationContextChanging, true, true, true);
    return status;
}

void NluServiceVocabularies::setNavigationOneShotFilter(const QByteArray& provinceId, const QByteArray& cityId)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << cityId << provinceId;
    oneShotProvinceId = provinceId;
    oneShotCityId = cityId;
}

NluStatus NluServiceVocabularies::updateNavigationOneShotFilter()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << oneShotCityId << oneShotProvinceId;
    NluStatus status = StatusFailed;
    if (!activity.isAvailable(NluServiceManager::NavigationContextChanging))
        return status;

    // The engine call takes the city first, the reverse of setNavigationOneShotFilter(). Both are
    // byte arrays, so the compiler would not notice a swap.
    status = engine.changeNavigationOneShotFilter(oneShotCityId, oneShotProvinceId);
    if (status == StatusOk) {
        // Emitted before the activity flag is raised, so directly connected slots run ahead of
        // that change.
        emit oneShotFilterSent();
        activity.setActivityFlag(NluServiceManager::NavigationContextChanging, true, true, true);
    }
    return status;
}

NluStatus NluServiceVocabularies::phonetizeAddressBook(const QString& filePath, NluUpdateAction updateAction)
{
    NluStatus status = StatusFailed;
    if (!activity.isAvailable(NluServiceManager::PhonetizingAddressBook)) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "called when being NotAvailable.";
        return status;
    }
    // baseName() ends at the first dot: /data/book.1.db gives book. Files that differ after that
    // dot share one name.
    const QByteArray name = QFileInfo(filePath).baseName().toUtf8();
    const QByteArray path = filePath.toUtf8();
    status = engine.changeAddressBook(name, path, updateAction);
    if (status == StatusOk)
        activity.setActivityFlag(NluServiceManager::PhonetizingAddressBook, true, true, true);
    return status;
}

NluStatus NluServiceVocabularies::phonetizeMediaLibrary(const QString& filePath, NluUpdateAction updateAction)
{
    NluStatus status = StatusFailed;
    if (!activity.isAvailable(NluServiceManager::PhonetizingMediaLibrary))
        return status;
    const QByteArray name = QFileInfo(filePath).baseName().toUtf8();
    const QByteArray path = filePath.toUtf8();
    status = engine.changeMediaLibrary(name, path, updateAction);
    if (status == StatusOk)
        activity.setActivityFlag(NluServiceManager::PhonetizingMediaLibrary, true, true, true);
    return status;
}

// Hands phone-book ids and their checksums to the engine as two parallel arrays, with no
// availability test and no activity flag. Sorting is by bytes, not by number: for 7 with b and 12
// with a, the ids go out as 12, 7 and the values as a, b.
NluStatus NluServiceVocabularies::activatePhonebookData(const QHash<QByteArray, QByteArray>& phoneIdsToChecksum)
{
    QVector<QByteArray> ids;
    QVector<QByteArray> values;
    ids.reserve(phoneIdsToChecksum.size());
    values.reserve(phoneIdsToChecksum.size());
    // Ascending phone-book ids: what the engine gets does not depend on the hash's order.
    QList<QByteArray> keys = phoneIdsToChecksum.keys();
    std::sort(keys.begin(), keys.end());
    for (const QByteArray& key : qAsConst(keys)) {
        ids.append(key);
        values.append(phoneIdsToChecksum.value(key));
    }
    QVector<char*> idPointers;
    QVector<char*> valuePointers;
    idPointers.reserve(ids.size());
    valuePointers.reserve(values.size());
    // Pointers are taken once both vectors are complete. Non-const data() gives each element its
    // own buffer, apart from the hash that shared it, and the vectors keep these buffers alive
    // until the engine call returns.
    for (int index = 0; index < ids.size(); ++index) {
        idPointers.append(ids[index].data());
        valuePointers.append(values[index].data());
    }

    const NluStatus status = engine.changeServerVocabulary(idPointers.constData(), idPointers.size(),
                                                           valuePointers.constData(), valuePointers.size());
    if (status != StatusOk)
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Server Vocab failed to activated.";
    return status;
}

// Asked of the engine on each use, so after a language change the checksum lookups turn to the new
// language's records.
Language NluServiceVocabularies::recognizerLanguage() const
{
    return engine.recognizerLanguage();
}

// An empty hash becomes two arrays of length zero. The status is not passed on; a failure shows up
// in the log.
void NluServiceVocabularies::activateEmptyPhonebook()
{
    activatePhonebookData(QHash<QByteArray, QByteArray>());
}

NluStatus NluServiceVocabularies::writePersistentData()
{
    NluStatus status = StatusFailed;
    // Without an engine handle the call ends before the checksum file is removed, so an existing
    // file stays.
    if (!engine.hasHandle())
        return status;

    // Removed first: if the engine's write fails or is cut short, no checksum file claims data
    // the engine may not have kept, and everything is sent again next time.
    checksums.removeFile();
    QElapsedTimer timer;
    timer.start();
    status = engine.writePersistentData();
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "nuance_natp_HMI_call_HMI_FB_PersistenceWrite() took" << timer.elapsed() << "ms";
    // The checksum file is written after the engine has reported success, so what it claims rests
    // on data the engine has stored.
    if (status == StatusOk)
        checksums.writePersistentData();
    return status;
}
