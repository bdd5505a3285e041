/*
 * Gives the navigation value types their comparison, their text form and their entry in Qt's
 * meta-type system. Registration runs by itself at load time, so callers need no setup step.
 * Comparison works from the outside in: a request compares its context, the context its
 * descriptors, and a descriptor the one payload its data type picks. The stream operators write
 * each structure as one braced text and take enumeration names from modeName and convert; the
 * header's overloads for temporary streams forward to them.
 */
#include "core/navigationcontext.h"
#include "core/locationdescriptor.h"
#include "core/private/qtcompat_p.h"

namespace {

// Registering by name lets these types travel through queued connections and be looked up by
// string at run time. The string must match the spelling in signal and slot signatures, since
// string-based connections find a type by that name.
void registerNavigationMetaTypes()
{
    qRegisterMetaType<LocationDescriptor>("LocationDescriptor");
    qRegisterMetaType<QList<LocationDescriptor>>("QList<LocationDescriptor>");
    qRegisterMetaType<NavigationContext>("NavigationContext");
    qRegisterMetaType<NavigationContext::Mode>("NavigationContext::Mode");
    qRegisterMetaType<NavigationRequest>("NavigationRequest");
    qRegisterMetaType<LocationInputResult>("LocationInputResult");
    qRegisterMetaType<QList<LocationInputResult>>("QList<LocationInputResult>");
    qRegisterMetaType<LocationInputSummaryItem>("LocationInputSummaryItem");
    qRegisterMetaType<QList<LocationInputSummaryItem>>("QList<LocationInputSummaryItem>");
    qRegisterMetaType<DatabaseVersionResult>("DatabaseVersionResult");
}

// Returns string literals, so the pointer stays valid for good and QDebug writes the name without
// the quotes it puts around a QString.
const char* modeName(NavigationContext::Mode mode)
{
    switch (mode) {
    case NavigationContext::FullWord:
        return "FullWord";
    case NavigationContext::Spelling:
        return "Spelling";
    case NavigationContext::OneShot:
        return "OneShot";
    }
    // Reached when a number cast to Mode matches no enumerator, for example 3. Leaving out a
    // default label lets compilers warn when a new mode has no case.
    return "Unknown Mode";
}

} // namespace

// Runs during static initialization, before any QCoreApplication can be counted on, so the
// function must not depend on one or on static objects of other source files.
Q_CONSTRUCTOR_FUNCTION(registerNavigationMetaTypes)

bool LocationDescriptor::SelectionItemData::operator==(const SelectionItemData& other) const
{
    return id == other.id && text == other.text;
}

// The list comparison calls LocationDescriptor::operator== for each pair, which may come back here
// for a nested POI location. Order and length count; the recursion ends because descriptors are
// held by value and so cannot form a cycle.
bool LocationDescriptor::PoiLocationData::operator==(const PoiLocationData& other) const
{
    return id == other.id && descriptors == other.descriptors;
}

bool LocationDescriptor::PoiCategoryItemData::operator==(const PoiCategoryItemData& other) const
{
    return kind == other.kind && id == other.id && parentId == other.parentId
        && name == other.name && flags == other.flags;
}

bool LocationDescriptor::operator==(const LocationDescriptor& other) const
{
    // The data type is checked before the payload, because isDataEqual looks only at this side's
    // type. Types 27 and 54 with the same item are therefore different descriptors, although
    // isDataEqual alone finds them equal.
    return selectionCriterion == other.selectionCriterion && dataType == other.dataType
        && isDataEqual(other);
}

// Payload members that the data type does not pick are ignored, so leftovers in them do not
// matter. With differing data types the result can depend on which side is asked: type 56 compares
// the string lists, type 27 the selection items.
bool LocationDescriptor::isDataEqual(const LocationDescriptor& other) const
{
    switch (dataType) {
    case DataType_SelectionItem:
    case DataType_SelectionItemEx:
        return selectionItem == other.selectionItem;
    case DataType_PoiLocation:
        return poiLocation == other.poiLocation;
    case DataType_PoiCategoryItem:
        return poiCategoryItem == other.poiCategoryItem;
    case DataType_StringList:
        return stringList == other.stringList;
    default:
        return data == other.data;
    }
}

QString LocationDescriptor::dataToString() const
{
    switch (dataType) {
    case DataType_SelectionItem:
    case DataType_SelectionItemEx:
        return selectionItem.text;
    case DataType_StringList:
        // A list of "a" and "b" gives "a,b"; commas inside an element are not escaped, so the text
        // cannot be reliably split back.
        return stringList.join(QLatin1Char(','));
    default: {
        // The bytes may carry a terminator and padding: "AB", a zero byte and "C" give "AB".
        // Without a zero byte indexOf returns -1 and the whole array is converted.
        const int end = data.indexOf('\0');
        return QString::fromUtf8(data.constData(), end < 0 ? data.size() : end);
    }
    }
}

void extractOneShotFilterIds(const QHash<quint16, QByteArray>& ids, QByteArray& first,
                             QByteArray& second)
{
    // The array order is the priority. Code 329 stands in both lists, so one entry can fill both
    // outputs: with only 329 and 257 present, first and second both get the bytes of 329.
    static const quint16 firstCodes[] = {9, 329, 257};
    static const quint16 secondCodes[] = {329, 2, 258};
    for (quint16 code : firstCodes) {
        const auto it = ids.constFind(code);
        // Presence of the key decides, not its content: an entry with empty bytes still wins over
        // later codes and overwrites the output.
        if (it != ids.constEnd()) {
            first = it.value();
            break;
        }
    }
    for (quint16 code : secondCodes) {
        const auto it = ids.constFind(code);
        if (it != ids.constEnd()) {
            second = it.value();
            break;
        }
    }
}

bool NavigationContext::operator==(const NavigationContext& other) const
{
    return mode == other.mode && descriptors == other.descriptors && language == other.language;
}

bool NavigationRequest::operator==(const NavigationRequest& other) const
{
    // The context comes last, so its descriptor lists are walked only when the cheap fields
    // already match.
    return isRunning == other.isRunning && isVoiceInputActive == other.isVoiceInputActive
        && retryCount == other.retryCount && intentGroup == other.intentGroup
        && context == other.context;
}

bool DatabaseVersionResult::operator==(const DatabaseVersionResult& other) const
{
    // The fields are listed by hand, so a new member has to be added here to count in comparisons,
    // and in the stream operator below to be printed.
    return tag == other.tag && naviDatabasePackageId == other.naviDatabasePackageId
        && typeOfUpdateData == other.typeOfUpdateData && sizeOfPackage == other.sizeOfPackage
        && naviDataImExportDevice == other.naviDataImExportDevice
        && installedFlag == other.installedFlag && updateAction == other.updateAction
        && detailedInformationAvailability == other.detailedInformationAvailability
        && packageVersionCoverage == other.packageVersionCoverage
        && packageVersionVendor == other.packageVersionVendor
        && packageVersionNr == other.packageVersionNr
        && packageVersionDescription == other.packageVersionDescription;
}

bool LocationInputResult::operator==(const LocationInputResult& other) const
{
    return position == other.position && status == other.status && count == other.count
        && total == other.total && descriptors == other.descriptors;
}

bool LocationInputSummaryItem::operator==(const LocationInputSummaryItem& other) const
{
    // Both lists compare element by element, so the same values in another order make a different
    // entry.
    return position == other.position && kind == other.kind && values == other.values
        && descriptors == other.descriptors;
}

QString convert(DatabaseVersionResult::TypeOfUpdateData value)
{
    switch (value) {
    case DatabaseVersionResult::BasicDatabase:
        return QStringLiteral("BasicDatabase");
    case DatabaseVersionResult::AdditionalContent:
        return QStringLiteral("AdditionalContent");
    }
    // Catches a raw number cast to the enumeration without a matching enumerator, such as 2 here.
    return QStringLiteral("Unknown");
}

QString convert(DatabaseVersionResult::NaviDataImExportDevice value)
{
    switch (value) {
    case DatabaseVersionResult::Reserved:
        return QStringLiteral("Reserved");
    case DatabaseVersionResult::Hdd:
        return QStringLiteral("Hdd");
    case DatabaseVersionResult::Usb:
        return QStringLiteral("Usb");
    case DatabaseVersionResult::Dvd:
        return QStringLiteral("Dvd");
    case DatabaseVersionResult::Online:
        return QStringLiteral("Online");
    case DatabaseVersionResult::Dxs:
        return QStringLiteral("Dxs");
    }
    return QStringLiteral("Unknown");
}

QString convert(DatabaseVersionResult::UpdateAction value)
{
    switch (value) {
    case DatabaseVersionResult::NoAction:
        return QStringLiteral("NoAction");
    case DatabaseVersionResult::Install:
        return QStringLiteral("Install");
    case DatabaseVersionResult::Remove:
        return QStringLiteral("Remove");
    }
    return QStringLiteral("Unknown");
}

QDebug& operator<<(QDebug& debug, const LocationDescriptor& descriptor)
{
    // With nospace the pieces join without extra blanks; space() afterwards adds one separator and
    // leaves automatic spacing on, even if the caller had turned it off. The cast writes the
    // quint8 code as a number.
    debug.nospace() << "LocationDescriptor { selectionCriterion: " << descriptor.selectionCriterion
                    << ", dataType: " << int(descriptor.dataType)
                    << ", data: " << descriptor.dataToString() << " }";
    debug.space();
    return debug;
}

QDebug& operator<<(QDebug& debug, NavigationContext::Mode mode)
{
    debug.nospace() << modeName(mode);
    debug.space();
    return debug;
}

QDebug& operator<<(QDebug& debug, const NavigationContext& context)
{
    debug.nospace() << "NavigationContext { mode: " << modeName(context.mode)
                    << ", descriptors: " << context.descriptors.size() << ", language: ";
    debug << context.language; // ends with its own space
    // Spacing is turned off anew, so that the closing brace does not depend on the mode the
    // language's operator leaves behind.
    debug.nospace() << "}";
    debug.space();
    return debug;
}

QDebug& operator<<(QDebug& debug, const NavigationRequest& request)
{
    // Reads the mode and language straight from the context instead of streaming the context,
    // which keeps the output flat and leaves out the descriptors.
    debug.nospace() << "NavigationRequest { mode: " << modeName(request.context.mode)
                    << ", intentGroup: " << request.intentGroup
                    << ", isVoiceInputActive: " << request.isVoiceInputActive
                    << ", retryCount: " << request.retryCount
                    << ", isRunning: " << request.isRunning << ", language: ";
    debug << request.context.language; // ends with its own space
    debug.nospace() << " }";
    debug.space();
    return debug;
}

QDebug& operator<<(QDebug& debug, const LocationInputResult& result)
{
    // Only the number of descriptors is written, so the length of the output does not grow with
    // their content.
    debug.nospace() << "LocationInputResult { position: " << result.position
                    << ", status: " << int(result.status) << ", count: " << result.count
                    << ", total: " << result.total << ", descriptors: " << result.descriptors.size()
                    << " }";
    debug.space();
    return debug;
}

QDebug& operator<<(QDebug& debug, const LocationInputSummaryItem& item)
{
    debug.nospace() << "LocationInputSummaryItem { position: " << item.position
                    << ", kind: " << item.kind << ", values: " << Kov::QtCompat::debugList(item.values)
                    << ", descriptors: " << item.descriptors.size() << " }";
    debug.space();
    return debug;
}

QDebug& operator<<(QDebug& debug, const DatabaseVersionResult& result)
{
    // Each temporary byte array from toUtf8 lives until the end of the whole statement, so its
    // constData pointer is still valid when streamed. Going through const char* writes the
    // enumeration names without quotes, while the version strings, streamed as QString, get them
    // by default.
    debug.nospace() << "DatabaseVersionResult {"
                    << " tag: " << result.tag
                    << ", naviDatabasePackageId: " << result.naviDatabasePackageId
                    << ", typeOfUpdateData: " << convert(result.typeOfUpdateData).toUtf8().constData()
                    << ", sizeOfPackage: " << result.sizeOfPackage
                    << ", naviDataImExportDevice: "
                    << convert(result.naviDataImExportDevice).toUtf8().constData()
                    << ", installedFlag: " << int(result.installedFlag)
                    << ", updateAction: " << convert(result.updateAction).toUtf8().constData()
                    << ", detailedInformationAvailability: "
                    << int(result.detailedInformationAvailability)
                    << ", packageVersionCoverage: " << result.packageVersionCoverage
                    << ", packageVersionVendor: " << result.packageVersionVendor
                    << ", packageVersionNr: " << result.packageVersionNr
                    << ", packageVersionDescription: " << result.packageVersionDescription << " }";
    debug.space();
    return debug;
}
