// Vocabulary side of the speech service: static and navigation vocabulary uploads, the one-shot
// filter, phonetization, the server phone book, persistence, and the checksum bookkeeping that
// keeps files the engine already holds from being sent again.

#include "speech/nuance/nlu/nluservicemanager.h"
#include "speech/nuance/nlu/private/nluservicemanager_p.h"
#include "speech/private/logging_p.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

namespace {

// Decides which vocabulary files must go to the engine, sends them, and records what it holds. An
// update drops entries whose file is known to be loaded and unchanged, then either queues an
// immediate success or calls the engine and sets an activity flag that the matching result slot
// clears. The skip tests rest on two shared records: loadedFiles, the paths marked as loaded, and
// checksums, the content last recorded per path and recognizer language. Callers feed both through
// updateChecksums and cleanupChecksums, so these must follow what the engine really did. The
// public members at the end forward to the private class.
const NluUpdateAction ActionFullUpdate = nuance_natp_UPDATE_ACTION_FULLUPDATE;
const NluUpdateAction ActionLoad = nuance_natp_UPDATE_ACTION_LOAD;
const NluUpdateAction ActionUnload = nuance_natp_UPDATE_ACTION_UNLOAD;
const NluStatus StatusOk = nuance_natp_FB_STATUS_OK;
const NluStatus StatusFailed = nuance_natp_FB_STATUS_FAILED;

// Phonetizer file types from this value on are unload requests and carry no checksum.
const int FirstUnloadType = 256;

inline QString pathText(const QByteArray& path)
{
    return QString::fromUtf8(path);
}

// An index of -1 or one beyond the actions gives false, so an entry without an action of its own
// is treated as a load.
bool isUnload(const QVector<NluUpdateAction>& actions, int index)
{
    return index >= 0 && index < actions.size() && actions.at(index) == ActionUnload;
}

// Gives an empty path for an index out of range, such as the -1 that indexOf returns for an absent
// type, so callers need no check of their own.
template <typename T>
QByteArray pathAt(const NluVocabularies<T>& list, int index)
{
    return index >= 0 && index < list.paths.size() ? list.paths.at(index) : QByteArray();
}

} // namespace

// ---- Checksums --------------------------------------------------------------------------------

QByteArray NluServiceManagerPrivate::ChecksumCache::checksum(const QString& path)
{
    // Each path is computed once per cache, and whatever comes back is kept, even an empty result.
    // A cache does not notice a file changing later, so the ones here are locals that live for a
    // single call.
    const auto it = m_checksums.constFind(path);
    if (it != m_checksums.constEnd())
        return it.value();
    const QByteArray checksum = SpeechChecksumManager::generateChecksum(path);
    m_checksums.insert(path, checksum);
    return checksum;
}

// True when the file's present content equals what was recorded for the current recognizer
// language. After a language change the same unchanged file has to have its own record to match.
bool NluServiceManagerPrivate::matchesStoredChecksum(const QString& path, SpeechChecksumManager::ChecksumType type,
                                                     ChecksumCache& cache) const
{
    // A missing record never matches, so the file need not be read for it.
    const QByteArray stored = checksums.checksum(path, currentLanguages.recognizer, type);
    return !stored.isNull() && stored == cache.checksum(path);
}

// Compares with a checksum the caller already has, so the file itself is not read.
bool NluServiceManagerPrivate::isPhonetized(const QString& path, SpeechChecksumManager::ChecksumType type,
                                            const QByteArray& checksum) const
{
    const QByteArray stored = checksums.checksum(path, currentLanguages.recognizer, type);
    return !stored.isNull() && stored == checksum;
}

bool NluServiceManagerPrivate::isLoaded(const QString& path) const
{
    ChecksumCache cache;
    return isLoaded(path, cache);
}

bool NluServiceManagerPrivate::isLoaded(const QString& path, ChecksumCache& cache) const
{
    // Both halves are needed: the path list shows the file was loaded, the checksum that its
    // content has not changed since. The list is asked first, which saves reading files that were
    // not loaded.
    return loadedFiles.contains(path) && matchesStoredChecksum(path, SpeechChecksumManager::RegularChecksum, cache);
}

// Picks the record to compare with. An address book uses its base record; another file uses the
// regular one if it exists, else the base one. With neither, the base lookup gives null and
// matchesStoredChecksum answers false.
SpeechChecksumManager::ChecksumType NluServiceManagerPrivate::checksumType(const PhonetizerDataFile& file) const
{
    if (file.type == PhonetizerFileType_AddressBook)
        return SpeechChecksumManager::BaseChecksum;
    const bool hasRegular =
        !checksums.checksum(file.fileName, currentLanguages.recognizer, SpeechChecksumManager::RegularChecksum).isNull();
    return hasRegular ? SpeechChecksumManager::RegularChecksum : SpeechChecksumManager::BaseChecksum;
}

bool NluServiceManagerPrivate::isPhonetized(const PhonetizerDataFile& file) const
{
    // An unload request has no content to compare, so it counts neither as phonetized nor, in
    // isLoaded below, as loaded.
    if (int(file.type) >= FirstUnloadType)
        return false;
    ChecksumCache cache;
    return matchesStoredChecksum(file.fileName, checksumType(file), cache);
}

bool NluServiceManagerPrivate::isLoaded(const PhonetizerDataFile& file) const
{
    // Turns away unload types and unlisted paths before isPhonetized has to read the file.
    if (int(file.type) >= FirstUnloadType || !loadedFiles.contains(file.fileName))
        return false;
    return isPhonetized(file);
}

// Records a phonetizer result that the caller found good: the given checksum is stored as it is,
// without reading the file, and the path is marked as loaded.
void NluServiceManagerPrivate::updateChecksums(const PhonetizerDataFile& file, const QByteArray& checksum,
                                               NluUpdateAction action)
{
    if (int(file.type) >= 255) {
        // Just the loaded mark goes. The stored checksum stays, so the content is still known
        // should the file be loaded again.
        loadedFiles.removeAll(file.fileName);
        return;
    }
    const Language language = currentLanguages.recognizer;
    SpeechChecksumManager::ChecksumType type = SpeechChecksumManager::RegularChecksum;
    if (file.type == PhonetizerFileType_AddressBook) {
        // A full update replaces the base data: whatever was recorded on top of it is void.
        if (action == ActionFullUpdate)
            checksums.remove(file.fileName, language);
        type = SpeechChecksumManager::BaseChecksum;
    }
    // Has to come after the removal above, which would otherwise take the new record with it.
    checksums.insert(file.fileName, language, checksum, type);
    // Keeps each path in the list once, however often the file is updated.
    if (!loadedFiles.contains(file.fileName))
        loadedFiles.append(file.fileName);
}

// Records a whole batch of vocabulary results for the current recognizer language.
void NluServiceManagerPrivate::updateChecksums(const VocabularyDataFile& batch)
{
    const Language language = currentLanguages.recognizer;
    for (const VocabularyData& entry : batch.entries) {
        const QString path = pathText(entry.filePath);
        // Stored for unloaded entries too. Such a file is no longer loaded, but its content is
        // still known, so a later full update of the unchanged file can be turned into a mere load
        // by updateLoadingActions.
        checksums.insert(path, language, entry.checksum, SpeechChecksumManager::RegularChecksum);
        if (entry.updateAction == UpdateAction_Unload)
            loadedFiles.removeAll(path);
        else if (!loadedFiles.contains(path))
            loadedFiles.append(path);
    }
}

// Forgets the file for the current language, both its checksums and its loaded mark. The next
// update then finds no match and sends it with the action asked for.
void NluServiceManagerPrivate::cleanupChecksums(const PhonetizerDataFile& file)
{
    checksums.remove(file.fileName, currentLanguages.recognizer);
    loadedFiles.removeAll(file.fileName);
}

// The same for each entry of a batch, whatever its action was.
void NluServiceManagerPrivate::cleanupChecksums(const VocabularyDataFile& batch)
{
    const Language language = currentLanguages.recognizer;
    for (const VocabularyData& entry : batch.entries) {
        const QString path = pathText(entry.filePath);
        checksums.remove(path, language);
        loadedFiles.removeAll(path);
    }
}

// ---- Stored lists -----------------------------------------------------------------------------

void NluServiceManagerPrivate::setStaticVocabularies(const NluStaticVocabularies& vocabularies)
{
    // Replaces the whole list and sends nothing; updateStaticVocabularies does that, and takes the
    // entries it skips out of this list.
    staticVocabularies = vocabularies;
}

void NluServiceManagerPrivate::setNavigationVocabularies(const NluNavigationVocabularies& vocabularies)
{
    navigationVocabularies = vocabularies;
}

void NluServiceManagerPrivate::setDynamicVocabularies(const NluDynamicVocabularies& vocabularies)
{
    dynamicVocabularies = vocabularies;
}

// ---- Static vocabularies ----------------------------------------------------------------------

QVector<NluStaticVocabularyType> NluServiceManagerPrivate::skipLoadedStaticFiles(NluStaticVocabularies& list,
                                                                                 ChecksumCache& cache)
{
    // Two passes collect the types to skip while the list stays unchanged, so the indexes they
    // look up hold; the removal comes last.
    QVector<NluStaticVocabularyType> skipped;

    // What the engine reported as loaded for this language, unless the file changed since.
    for (const NluStaticVocabularyType type : loadedStaticTypes) {
        if (!list.contains(type))
            continue;
        const int index = list.types.indexOf(type);
        // An unload is kept even though its file is loaded and unchanged, since that is just the
        // state it is meant to end.
        if (isUnload(list.updateActions, index))
            continue;
        // The engine's own report stands in for loadedFiles here, so a matching checksum is
        // enough.
        if (matchesStoredChecksum(pathText(pathAt(list, index)), SpeechChecksumManager::RegularChecksum, cache))
            skipped.append(type);
    }

    // What this connection loaded itself, unless the file changed since.
    const QVector<NluStaticVocabularyType> types = list.types;
    for (const NluStaticVocabularyType type : types) {
        // Paths and actions are reached through the position of the type, so the lookup takes the
        // first entry of that type.
        const int index = list.types.indexOf(type);
        if (!isUnload(list.updateActions, index) && isLoaded(pathText(pathAt(list, index)), cache))
            skipped.append(type);
    }

    for (const NluStaticVocabularyType type : qAsConst(skipped)) {
        // A type found by both passes is in skipped twice; the second time it has already left the
        // list. The returned vector keeps such repeats.
        if (list.contains(type))
            list.remove(type);
    }
    return skipped;
}

// For callers with no cache to share: the checksums computed here are dropped on return.
QVector<NluStaticVocabularyType> NluServiceManagerPrivate::skipLoadedStaticFiles(NluStaticVocabularies& list)
{
    ChecksumCache cache;
    return skipLoadedStaticFiles(list, cache);
}

void NluServiceManagerPrivate::updateLoadingActions(NluStaticVocabularies& list, ChecksumCache& cache)
{
    // A file whose content the engine already phonetized only needs loading.
    for (int index = 0; index < list.size() && index < list.updateActions.size(); ++index) {
        // Loads and unloads stay as requested; a full update is the one action that can be
        // reduced.
        if (list.updateActions.at(index) != ActionFullUpdate)
            continue;
        if (matchesStoredChecksum(pathText(list.paths.at(index)), SpeechChecksumManager::RegularChecksum, cache))
            list.updateActions[index] = ActionLoad;
    }
}

void NluServiceManagerPrivate::updateLoadingActions(NluStaticVocabularies& list)
{
    ChecksumCache cache;
    updateLoadingActions(list, cache);
}

// Sends the stored static vocabularies, leaving out what the engine already has. The returned
// status says whether the request was accepted; the outcome comes later through
// _q_notifyStaticVocabulariesChangeResult.
NluStatus NluServiceManagerPrivate::updateStaticVocabularies()
{
    // Copied before anything is skipped, because the immediate answer must name all requested
    // types. If three are requested and all three are skipped, the stored list is empty but the
    // answer still lists three.
    const NluStaticVocabularies request(staticVocabularies);

    // One checksum per file for the whole upload: the skip test and the action change share it.
    ChecksumCache cache;
    const QVector<NluStaticVocabularyType> skipped = skipLoadedStaticFiles(staticVocabularies, cache);
    for (const NluStaticVocabularyType type : skipped)
        staticVocabularies.remove(type);

    if (staticVocabularies.size() == 0) {
        // Nothing to send: answer like the engine would, after this call has returned.
        const QList<NluStaticVocabularyType> types = request.types.toList();
        const QList<NluUpdateAction> actions = request.updateActions.toList();
        // Queued, so the caller has its return value before listeners hear the result. This comes
        // before the availability test, and no activity flag is set: while connected the slot
        // accepts the answer anyway, and if the connection is closed by then isStaleResult drops
        // it.
        QMetaObject::invokeMethod(q, "_q_notifyStaticVocabulariesChangeResult", Qt::QueuedConnection,
                                  Q_ARG(NluStatus, StatusOk), Q_ARG(QList<NluStaticVocabularyType>, types),
                                  Q_ARG(QList<NluUpdateAction>, actions));
        return StatusOk;
    }

    // Starts as failed, so a refusal, or an engine call that leaves the status alone, is reported
    // as a failure.
    NluStatus status = StatusFailed;
    if (!q->isAvailable(NluServiceManager::StaticVocabulariesChanging))
        return status;

    // The reduced actions go into this copy, so the stored list keeps those the caller asked for.
    // The engine call takes its pointers from the copy, which therefore has to live until the call
    // returns.
    NluStaticVocabularies upload(staticVocabularies);
    updateLoadingActions(upload, cache);
    nuance_natp_HMI_call_HMI_FB_StaticVocabChanged(handle, upload.pathPointers.constData(), upload.size(),
                                                   upload.types.constData(), upload.size(),
                                                   upload.updateActions.constData(), upload.updateActions.size(),
                                                   &status);
    // Set just for an accepted request, since the flag is cleared by the engine's result and a
    // refused request cannot count on one.
    if (status == StatusOk)
        setActivityFlag(NluServiceManager::StaticVocabulariesChanging, true, true, true);
    return status;
}

// Sends one file directly, past the stored list, the skip test and the change of action, so the
// engine gets exactly the action given. The result arrives in the same slot as that of a list
// upload.
NluStatus NluServiceManagerPrivate::phonetizeVocabulary(const QString& filePath, NluStaticVocabularyType type,
                                                        NluUpdateAction action)
{
    NluStatus status = StatusFailed;
    if (!q->isAvailable(NluServiceManager::Idle))
        return status;

    // A named local, not a temporary: the engine call takes a writable pointer into it, which must
    // stay valid until the call returns.
    QByteArray path = filePath.toUtf8();
    char* paths[1] = {path.data()};
    const NluStaticVocabularyType types[1] = {type};
    const NluUpdateAction actions[1] = {action};
    nuance_natp_HMI_call_HMI_FB_StaticVocabChanged(handle, paths, 1, types, 1, actions, 1, &status);
    if (status == StatusOk)
        setActivityFlag(NluServiceManager::StaticVocabulariesChanging, true, true, true);
    return status;
}


// ---- Navigation vocabularies and the one-shot filter -----------------------------------------

QVector<NluNavigationVocabularyType> NluServiceManagerPrivate::skipLoadedNavigationFiles(NluNavigationVocabularies& list)
{
    // Stricter than the static test: the engine must have reported both the type and the path, and
    // the checksum must match. The loop walks the reported types, not the list, so entries can be
    // removed on the way.
    QVector<NluNavigationVocabularyType> skipped;
    ChecksumCache cache;
    for (const NluNavigationVocabularyType type : loadedNavigationTypes) {
        if (!list.contains(type))
            continue;
        // Looked up anew for each type, since an earlier removal may have shifted the positions.
        const QByteArray path = pathAt(list, list.types.indexOf(type));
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

// Works like updateStaticVocabularies, but keeps no copy of the request, because its result
// carries a status and no types.
NluStatus NluServiceManagerPrivate::updateNavigationVocabularies()
{
    const QVector<NluNavigationVocabularyType> skipped = skipLoadedNavigationFiles(navigationVocabularies);
    for (const NluNavigationVocabularyType type : skipped)
        navigationVocabularies.remove(type);

    if (navigationVocabularies.size() == 0) {
        // Nothing left to send: success is queued and reaches listeners once this call has
        // returned.
        QMetaObject::invokeMethod(q, "_q_notifyNaviContextChangeResult", Qt::QueuedConnection,
                                  Q_ARG(NluStatus, StatusOk));
        return StatusOk;
    }

    NluStatus status = StatusFailed;
    if (!q->isAvailable(NluServiceManager::NavigationContextChanging))
        return status;

    const NluNavigationVocabularies upload(navigationVocabularies);
    // The city and province arguments stay null and the file arrays are filled;
    // updateNavigationOneShotFilter uses the same call the other way round.
    nuance_natp_HMI_call_HMI_FB_NaviContextChanged(handle, 0, nullptr, nullptr, upload.pathPointers.constData(),
                                                   upload.size(), upload.types.constData(), upload.size(),
                                                   upload.fileTypes.constData(), upload.size(),
                                                   upload.updateActions.constData(), upload.updateActions.size(),
                                                   &status);
    if (status == StatusOk)
        setActivityFlag(NluServiceManager::NavigationContextChanging, true, true, true);
    return status;
}

// Keeps the two ids for the next updateNavigationOneShotFilter; the engine hears nothing yet.
void NluServiceManagerPrivate::setNavigationOneShotFilter(const QByteArray& provinceId, const QByteArray& cityId)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << cityId << provinceId;
    oneShotProvinceId = provinceId;
    oneShotCityId = cityId;
}

NluStatus NluServiceManagerPrivate::updateNavigationOneShotFilter()
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << oneShotCityId << oneShotProvinceId;
    NluStatus status = StatusFailed;
    if (!q->isAvailable(NluServiceManager::NavigationContextChanging))
        return status;

    // The city goes first and the province second, the reverse of the setter's order. An id that
    // was not set is sent as an empty string, not as null, because constData of an empty
    // QByteArray still points to a terminating zero.
    nuance_natp_HMI_call_HMI_FB_NaviContextChanged(handle, 0, oneShotCityId.constData(),
                                                   oneShotProvinceId.constData(), nullptr, 0, nullptr, 0, nullptr,
                                                   0, nullptr, 0, &status);
    if (status == StatusOk) {
        // Marks the coming result as a filter answer. Set after acceptance, so that a refused
        // filter does not make the next vocabulary result look like one.
        navigationFilterChanging = true;
        setActivityFlag(NluServiceManager::NavigationContextChanging, true, true, true);
    }
    return status;
}


// ---- Address book and media library -----------------------------------------------------------

NluStatus NluServiceManagerPrivate::phonetizeAddressBook(const QString& filePath, NluUpdateAction updateAction)
{
    NluStatus status = StatusFailed;
    if (!q->isAvailable(NluServiceManager::PhonetizingAddressBook)) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "called when being NotAvailable.";
        return status;
    }
    // baseName stops at the first dot of the file name: /data/contacts.v2.db gives contacts. Files
    // that differ only after that dot get the same name.
    const QByteArray name = QFileInfo(filePath).baseName().toUtf8();
    const QByteArray path = filePath.toUtf8();
    nuance_natp_HMI_call_HMI_FB_ADBChanged(handle, name.constData(), path.constData(), updateAction, &status);
    if (status == StatusOk)
        setActivityFlag(NluServiceManager::PhonetizingAddressBook, true, true, true);
    return status;
}

NluStatus NluServiceManagerPrivate::phonetizeMediaLibrary(const QString& filePath, NluUpdateAction updateAction)
{
    // No skip test here or in phonetizeAddressBook: the file is sent whenever the service is
    // available. Callers can ask isPhonetized or isLoaded beforehand.
    NluStatus status = StatusFailed;
    if (!q->isAvailable(NluServiceManager::PhonetizingMediaLibrary))
        return status;
    const QByteArray name = QFileInfo(filePath).baseName().toUtf8();
    const QByteArray path = filePath.toUtf8();
    nuance_natp_HMI_call_HMI_FB_MediaChanged(handle, name.constData(), path.constData(), updateAction, &status);
    if (status == StatusOk)
        setActivityFlag(NluServiceManager::PhonetizingMediaLibrary, true, true, true);
    return status;
}



// ---- Server phone book and persistence --------------------------------------------------------

NluStatus NluServiceManagerPrivate::activatePhonebookData(const QHash<QByteArray, QByteArray>& phoneIdsToChecksum)
{
    // Two parallel arrays, in which the value at an index belongs to the id at that index.
    QVector<QByteArray> ids;
    QVector<QByteArray> values;
    ids.reserve(phoneIdsToChecksum.size());
    values.reserve(phoneIdsToChecksum.size());
    // Ascending phone-book ids: what the engine gets does not depend on the hash's order.
    QList<QByteArray> keys = phoneIdsToChecksum.keys();
    // The order is by bytes, not by number: the id 10 comes before 9.
    std::sort(keys.begin(), keys.end());
    for (const QByteArray& key : qAsConst(keys)) {
        ids.append(key);
        values.append(phoneIdsToChecksum.value(key));
    }
    QVector<char*> idPointers;
    QVector<char*> valuePointers;
    idPointers.reserve(ids.size());
    valuePointers.reserve(values.size());
    for (int index = 0; index < ids.size(); ++index) {
        // The non-const data() detaches each array from the hash's shared copy, so the engine gets
        // pointers into the arrays held by ids and values. Both vectors must stay alive and
        // unchanged until the call below.
        idPointers.append(ids[index].data());
        valuePointers.append(values[index].data());
    }

    NluStatus status = StatusFailed;
    // Needs just a handle: availability is not asked and no activity flag is set. Without a handle
    // the status stays failed and the warning is logged.
    if (handle) {
        nuance_natp_HMI_call_HMI_FB_ServerVocabChanged(handle, idPointers.constData(), idPointers.size(),
                                                       valuePointers.constData(), valuePointers.size(), &status);
    }
    if (status != StatusOk)
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Server Vocab failed to activated.";
    return status;
}

void NluServiceManagerPrivate::activateEmptyPhonebook()
{
    // An empty hash gives two arrays of length zero. The status is dropped, so a failure shows in
    // the log alone.
    activatePhonebookData(QHash<QByteArray, QByteArray>());
}

NluStatus NluServiceManagerPrivate::writePersistentData()
{
    NluStatus status = StatusFailed;
    // Left before the checksum file is touched, so without a handle the one from an earlier write
    // remains.
    if (!handle)
        return status;

    // Removed first: if the engine's write fails or is cut short, no checksum file claims data
    // the engine may not have kept, and everything is sent again next time.
    checksums.removeFile();
    QElapsedTimer timer;
    timer.start();
    nuance_natp_HMI_call_HMI_FB_PersistenceWrite(handle, &status);
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "nuance_natp_HMI_call_HMI_FB_PersistenceWrite() took" << timer.elapsed() << "ms";
    // The checksum file returns only once the engine has reported its own data as written, so the
    // two are renewed together.
    if (status == StatusOk)
        checksums.writePersistentData();
    return status;
}

// ---- Public members ---------------------------------------------------------------------------

void NluServiceManager::setStaticVocabularies(NluStaticVocabularies vocabularies)
{
    d->setStaticVocabularies(vocabularies);
}

void NluServiceManager::setNavigationVocabularies(NluNavigationVocabularies vocabularies)
{
    d->setNavigationVocabularies(vocabularies);
}

void NluServiceManager::setDynamicVocabularies(NluDynamicVocabularies vocabularies)
{
    d->setDynamicVocabularies(vocabularies);
}

// StatusOk means accepted, or nothing to send; wait for staticVocabulariesChanged to learn the
// outcome.
NluStatus NluServiceManager::updateStaticVocabularies()
{
    return d->updateStaticVocabularies();
}

NluStatus NluServiceManager::updateNavigationVocabularies()
{
    return d->updateNavigationVocabularies();
}

void NluServiceManager::setNavigationOneShotFilter(QByteArray provinceId, QByteArray cityId)
{
    d->setNavigationOneShotFilter(provinceId, cityId);
}

// The outcome arrives as navigationFilterChanged with a bool, not as navigationContextChanged.
NluStatus NluServiceManager::updateNavigationOneShotFilter()
{
    return d->updateNavigationOneShotFilter();
}

NluStatus NluServiceManager::phonetizeVocabulary(QString filePath, NluStaticVocabularyType type, NluUpdateAction action)
{
    return d->phonetizeVocabulary(filePath, type, action);
}

NluStatus NluServiceManager::phonetizeAddressBook(QString filePath, NluUpdateAction updateAction)
{
    return d->phonetizeAddressBook(filePath, updateAction);
}

NluStatus NluServiceManager::phonetizeMediaLibrary(QString filePath, NluUpdateAction updateAction)
{
    return d->phonetizeMediaLibrary(filePath, updateAction);
}

NluStatus NluServiceManager::activatePhonebookData(QHash<QByteArray, QByteArray> phoneIdsToChecksum)
{
    return d->activatePhonebookData(phoneIdsToChecksum);
}

void NluServiceManager::activateEmptyPhonebook()
{
    d->activateEmptyPhonebook();
}

// Blocks for as long as the engine takes to write; the status returned is already that of the
// write.
NluStatus NluServiceManager::writePersistentData()
{
    return d->writePersistentData();
}

// May read the whole file to compute its checksum, and does so anew on each call, as no cache
// outlives it.
bool NluServiceManager::isPhonetized(const PhonetizerDataFile& file) const
{
    return d->isPhonetized(file);
}

bool NluServiceManager::isLoaded(const PhonetizerDataFile& file) const
{
    return d->isLoaded(file);
}

// Call it once the engine has taken the file: from then on the file passes as loaded until its
// content changes or cleanupChecksums forgets it.
void NluServiceManager::updateChecksums(const PhonetizerDataFile& file, const QByteArray& checksum,
                                        NluUpdateAction action)
{
    d->updateChecksums(file, checksum, action);
}

void NluServiceManager::updateChecksums(const VocabularyDataFile& batch)
{
    d->updateChecksums(batch);
}

void NluServiceManager::cleanupChecksums(const PhonetizerDataFile& file)
{
    d->cleanupChecksums(file);
}

void NluServiceManager::cleanupChecksums(const VocabularyDataFile& batch)
{
    d->cleanupChecksums(batch);
}
