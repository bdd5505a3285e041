// Interactive requests of the speech service: recognition, dictation, audio recording, prompts
// and aborts, with the inputs stored for the next recognition.

#include "speech/nuance/nlu/private/nluservicerequests_p.h"

#include "speech/nuance/nlu/private/nluengine_p.h"
#include "speech/nuance/nlu/private/nluserviceactivity_p.h"
#include "speech/private/logging_p.h"

#include <QDebug>

namespace {

// Ids looked up in the stored navigation filter. By area they run district (3), city (2), province
// (4) from small to large, so the numeric order says nothing about the nesting. Under its own id,
// the district entry is sent only for group 60.
const nuance_natp_Navi_Filter_ID_Type_enum_ NaviFilterCity = nuance_natp_Navi_Filter_ID_Type_enum_(2);
const nuance_natp_Navi_Filter_ID_Type_enum_ NaviFilterDistrict = nuance_natp_Navi_Filter_ID_Type_enum_(3);
const nuance_natp_Navi_Filter_ID_Type_enum_ NaviFilterProvince = nuance_natp_Navi_Filter_ID_Type_enum_(4);

// Position words: 1/3,600,000 degree with 2^31 added.
const quint32 PositionOffset = 0x80000000u;
// This is the offset minus 180 * 3,600,000, that is 2147483648 - 648000000. The east end is kept
// as a width instead of a maximum, so that one unsigned comparison in gpsText covers both ends.
const quint32 LongitudeMin = 1499483648u; // -180 degrees
const quint32 LongitudeRange = 1296000000u; // 360 degrees
const quint32 LatitudeMin = 1823483648u; // -90 degrees
const quint32 LatitudeMax = 2471483648u; // +90 degrees

// Intent groups 43 (level continuation), 54 (city), 56 (district) and 60 (street) take the
// navigation full-word filter; 43 only while the stored filter holds no district.
bool needsFullwordFilter(NluIntentGroup group, const NluNavigationFilter& stored)
{
    // Group 43 without a stored district answers true and later gets the whole stored filter. With
    // a district stored it answers false, and the caller goes on to the next group.
    switch (int(group)) {
    case 43:
        return !stored.ids.contains(NaviFilterDistrict);
    case 54:
    case 56:
    case 60:
        return true;
    default:
        return false;
    }
}

// Appends the stored entry of `id` (its first occurrence), if there is one.
void addStoredEntry(NluNavigationFilter& filter, const NluNavigationFilter& stored,
                    nuance_natp_Navi_Filter_ID_Type_enum_ id)
{
    // Ids and values are parallel lists matched by index. Where the value list is shorter, the id
    // is still added with an empty value, so the new filter keeps one value per id.
    const int index = stored.ids.indexOf(id);
    if (index < 0)
        return;
    filter.append(index < stored.values.size() ? stored.values.at(index) : QByteArray(), id);
}

} // namespace

// Both references are kept, so the activity and the engine must outlive this object. The starting
// requests share one path: check the activity state, turn the inputs into bytes, call the engine,
// and raise the activity flag only when the engine answers OK. NluServiceResults clears that flag
// when the result arrives, which makes room for the next request.
NluServiceRequests::NluServiceRequests(NluServiceActivity& activity, NluEngine& engine)
    : activity(activity)
    , engine(engine)
{
}

void NluServiceRequests::setDictationLanguage(Language language)
{
    // The rejected value also replaces the language set before. A later dictate therefore works
    // from Language_None and not from the last valid choice.
    if (language == Language_00_00) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid dictation language to be set.";
        dictationLanguage = Language_None;
        return;
    }
    dictationLanguage = language;
}

// The groups stay stored after a recognition and are used again until they are replaced. Their
// order matters, because the first group that needs a navigation filter decides which one is
// built.
void NluServiceRequests::setIntentGroups(const QVector<NluIntentGroup>& groups)
{
    intentGroups = groups;
}

void NluServiceRequests::setDynamicVocabularies(const NluDynamicVocabularies& vocabularies)
{
    dynamicVocabularies = vocabularies;
}

void NluServiceRequests::setMediaFilter(const NluMediaFilter& filter)
{
    mediaFilter = filter;
}

void NluServiceRequests::setNavigationFullwordFilter(const NluNavigationFilter& filter)
{
    navigationFullwordFilter = filter;
}

// Gives "latitude,longitude" in degrees as UTF-8, or an empty array when tracking is off or the
// position is out of range.
QByteArray NluServiceRequests::gpsText(bool gpsTrackingEnabled) const
{
    if (!gpsTrackingEnabled)
        return QByteArray();
    const quint32 longitude = gpsPosition.longitude;
    const quint32 latitude = gpsPosition.latitude;
    // The unsigned subtraction wraps for a longitude below the minimum and gives a huge number, so
    // the single test rejects both sides. A longitude word of 0 becomes 2795483648, which exceeds
    // 1296000000, and yields no text.
    if (quint32(longitude - LongitudeMin) > LongitudeRange || latitude < LatitudeMin || latitude > LatitudeMax)
        return QByteArray();
    // Reading the wrapped difference as signed restores south and west. Word 1823483648 gives
    // -324000000 and so -90 degrees; 2322083648 gives 174600000 and so 48.5.
    const double latitudeDegrees = qint32(latitude - PositionOffset) / 3600000.0;
    const double longitudeDegrees = qint32(longitude - PositionOffset) / 3600000.0;
    // Latitude comes first. One unit is about 0.00000028 degree, so seven decimals keep
    // neighbouring positions apart.
    return QStringLiteral("%1,%2")
        .arg(QString::number(latitudeDegrees, 'f', 7), QString::number(longitudeDegrees, 'f', 7))
        .toUtf8();
}

// Builds the filter from the stored one by keeping the areas that enclose the one being asked for:
// province for a city, city and province for a district, and all three for a street. Entries that
// are not stored are left out, so the result can be empty.
NluNavigationFilter NluServiceRequests::recognitionNavigationFilter() const
{
    NluNavigationFilter filter;
    const NluNavigationFilter& stored = navigationFullwordFilter;

    for (const NluIntentGroup group : intentGroups) {
        if (!needsFullwordFilter(group, stored))
            continue;
        switch (int(group)) {
        case 56:
            addStoredEntry(filter, stored, NaviFilterCity);
            addStoredEntry(filter, stored, NaviFilterProvince);
            break;
        case 60:
            addStoredEntry(filter, stored, NaviFilterDistrict);
            addStoredEntry(filter, stored, NaviFilterCity);
            addStoredEntry(filter, stored, NaviFilterProvince);
            break;
        case 54:
            addStoredEntry(filter, stored, NaviFilterProvince);
            break;
        default:
            // The stored filter shares the byte buffers its views point at, so a copy is safe.
            filter = stored;
            break;
        }
        // The first matching group ends the search. With groups 54 and 60 in that order, only the
        // province is sent.
        return filter;
    }

    // Cantonese recognizers always narrow by province when one is known.
    const Language language = engine.recognizerLanguage();
    // Reached only when no group asked for a filter, so the province cannot be added twice.
    if ((language == Language_yue_HK || language == Language_yue_CN) && stored.ids.contains(NaviFilterProvince))
        addStoredEntry(filter, stored, NaviFilterProvince);
    return filter;
}

NluStatus NluServiceRequests::recognize(NluDialogType dialogType, bool nluEnabled, bool bargeInEnabled,
                                        const QString& promptText, NluPrompterType promptType,
                                        bool hybridEnabled, bool gpsTrackingEnabled)
{
    // Starting from FAILED lets a refused request return without reaching the engine, raising a
    // flag or emitting a signal.
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (!activity.isAvailable(NluServiceManager::Recognizing))
        return status;

    // The engine gets pointer views; this copy owns the bytes they point at until the call returns.
    const NluDynamicVocabularies vocabularies(dynamicVocabularies);
    const QByteArray gps = gpsText(gpsTrackingEnabled);

    qCDebug(lcKovSpeech) << Q_FUNC_INFO << promptText;
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << "GPS Tracking Enabled:" << gpsTrackingEnabled << "GPS Coordinates:" << gps;

    const NluNavigationFilter navigationFilter = recognitionNavigationFilter();
    // The converted texts are named locals so that their bytes live through the whole engine call.
    // The user id goes out as two hex digits per byte: bytes 0A FF become "0aff".
    const QByteArray city = currentCity.toUtf8();
    const QByteArray prompt = promptText.toUtf8();
    const QByteArray userId = offboardUserId.toHex();

    status = engine.recognize(dialogType, nluEnabled, city, vocabularies, prompt, promptType, hybridEnabled,
                              intentGroups, gps, mediaFilter, userId, bargeInEnabled, navigationFilter);

    if (status == nuance_natp_FB_STATUS_OK) {
        // Emitted before the flag is raised, so a directly connected slot still sees Recognizing
        // as not running.
        emit requestAccepted(NluServiceManager::Recognizing);
        activity.setActivityFlag(NluServiceManager::Recognizing, true, true, true);
    }
    return status;
}

NluStatus NluServiceRequests::dictate(const QString& promptText, NluPrompterType promptType, bool bargeIn)
{
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    // The language is checked before the activity state, so an unusable language is reported even
    // while another request is running.
    const QByteArray iso = convertLanguageIdToIso(dictationLanguage);
    if (iso.isEmpty()) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Invalid dictation language.";
        return status;
    }
    if (!activity.isAvailable(NluServiceManager::Dictating)) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Function not available.";
        return status;
    }

    const QByteArray prompt = promptText.toUtf8();
    const QByteArray userId = offboardUserId.toHex();
    status = engine.dictate(iso, prompt, promptType, userId, bargeIn);
    if (status == nuance_natp_FB_STATUS_OK) {
        emit requestAccepted(NluServiceManager::Dictating);
        activity.setActivityFlag(NluServiceManager::Dictating, true, true, true);
    }
    return status;
}

NluStatus NluServiceRequests::stopDictate()
{
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (!activity.isRunning(NluServiceManager::Dictating)) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Function not available.";
        return status;
    }
    // The flag stays set: the dictation's own result clears it.
    status = engine.stopDictation();
    if (status != nuance_natp_FB_STATUS_OK)
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Dictation failed to be stopped";
    return status;
}

NluStatus NluServiceRequests::recordAudio(const QString& filePath, const QString& promptText,
                                          NluPrompterType promptType, bool bargeInEnabled)
{
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (!activity.isAvailable(NluServiceManager::Recording))
        return status;

    const QByteArray path = filePath.toUtf8();
    const QByteArray prompt = promptText.toUtf8();
    status = engine.recordAudio(path, prompt, promptType, bargeInEnabled);
    if (status == nuance_natp_FB_STATUS_OK) {
        emit requestAccepted(NluServiceManager::Recording);
        activity.setActivityFlag(NluServiceManager::Recording, true, true, true);
    }
    return status;
}

NluStatus NluServiceRequests::promptPlay(const QString& text, NluPrompterDomain domain, NluPrompterType type)
{
    qCDebug(lcKovSpeech) << Q_FUNC_INFO << text;
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (!activity.isAvailable(NluServiceManager::Prompting)) {
        qCWarning(lcKovSpeech) << Q_FUNC_INFO << "Already prompting; ignoring";
        return status;
    }

    const QByteArray bytes = text.toUtf8();
    status = engine.playPrompt(bytes, type, domain);
    // Unlike the other starting requests, a prompt emits no requestAccepted; its result handler
    // does not look at the abandoned marks either.
    if (status == nuance_natp_FB_STATUS_OK)
        activity.setActivityFlag(NluServiceManager::Prompting, true, true, true);
    return status;
}

// Pausing leaves Prompting set. That is what lets promptResume pass the same check afterwards, and
// it means a paused prompt still counts as running.
NluStatus NluServiceRequests::promptPause()
{
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (activity.isRunning(NluServiceManager::Prompting))
        status = engine.pausePrompt();
    return status;
}

NluStatus NluServiceRequests::promptResume(int skipSentenceCount)
{
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (activity.isRunning(NluServiceManager::Prompting))
        status = engine.resumePrompt(skipSentenceCount);
    return status;
}

// Needs some activity in progress; when idle it returns FAILED and emits nothing. Once the engine
// has been asked, abortSent is emitted even if it refused, with the outcome as its second
// argument.
NluStatus NluServiceRequests::abort(NluType kind)
{
    NluStatus status = nuance_natp_FB_STATUS_FAILED;
    if (!activity.isBusy())
        return status;

    status = engine.abort(kind);
    // The results keep the kind for the abort's answer, which names none.
    emit abortSent(kind, status == nuance_natp_FB_STATUS_OK);
    // Must come after abortSent. NluServiceResults::noteAbortSent drops left-over kinds only while
    // Aborting is not running; with the flag raised first, an old kind would stay at the head of
    // the queue and be matched to this abort's answer.
    if (status == nuance_natp_FB_STATUS_OK)
        activity.setActivityFlag(NluServiceManager::Aborting, true, true, true);
    return status;
}
