#pragma once

#include "core/kovcore_export.h"
#include "core/language.h"
#include "core/locationdescriptor.h"

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>

// The navigation state the recognizer needs for navigation input.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT NavigationContext
{
    enum Mode : int {
        FullWord = 0,
        Spelling = 1,
        OneShot = 2
    };

    Mode mode = FullWord;
    QList<LocationDescriptor> descriptors; // the input elements so far, in order
    Language language = Language_None;     // of the navigation data

    bool operator==(const NavigationContext& other) const;
    bool operator!=(const NavigationContext& other) const { return !(*this == other); }
};

Q_DECLARE_TYPEINFO(NavigationContext, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(NavigationContext)
Q_DECLARE_METATYPE(NavigationContext::Mode)

// A navigation input request as the recognizer hands it on: its mode, descriptors and language.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT NavigationRequest
{
    bool isRunning = false;
    bool isVoiceInputActive = false;
    qint32 retryCount = 0;
    qint32 intentGroup = 0;
    NavigationContext context;

    bool operator==(const NavigationRequest& other) const;
    bool operator!=(const NavigationRequest& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(NavigationRequest)

// One result of a location input. The fields besides the descriptors are the navigation
// service's; the first is the 1-based position of the hint the result belongs to.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT LocationInputResult
{
    qint32 position = 0;
    quint8 status = 0;
    quint16 count = 0;
    quint16 total = 0;
    QList<LocationDescriptor> descriptors;

    bool operator==(const LocationInputResult& other) const;
    bool operator!=(const LocationInputResult& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(LocationInputResult)
Q_DECLARE_METATYPE(QList<LocationInputResult>)

// One entry of the navigation service's summary of location input results.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT LocationInputSummaryItem
{
    qint32 position = 0;
    quint16 kind = 0;
    QList<qint32> values;
    QList<LocationDescriptor> descriptors;

    bool operator==(const LocationInputSummaryItem& other) const;
    bool operator!=(const LocationInputSummaryItem& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(LocationInputSummaryItem)
Q_DECLARE_METATYPE(QList<LocationInputSummaryItem>)

// Version information of one navigation database package.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT DatabaseVersionResult
{
    enum TypeOfUpdateData : quint8 {
        BasicDatabase = 0,
        AdditionalContent = 1
    };
    enum NaviDataImExportDevice : quint8 {
        Reserved = 0,
        Hdd = 1,
        Usb = 2,
        Dvd = 3,
        Online = 4,
        Dxs = 5
    };
    enum UpdateAction : quint8 {
        NoAction = 0,
        Install = 1,
        Remove = 2
    };

    quint16 tag = 0;
    quint16 naviDatabasePackageId = 0;
    TypeOfUpdateData typeOfUpdateData = BasicDatabase;
    quint32 sizeOfPackage = 0;
    NaviDataImExportDevice naviDataImExportDevice = Reserved;
    quint8 installedFlag = 0;
    UpdateAction updateAction = NoAction;
    quint8 detailedInformationAvailability = 0;
    QString packageVersionCoverage;
    QString packageVersionVendor;
    QString packageVersionNr;
    QString packageVersionDescription;

    bool operator==(const DatabaseVersionResult& other) const;
    bool operator!=(const DatabaseVersionResult& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(DatabaseVersionResult)

// The names of the values; "Unknown" for any other value. Free functions, so that host code
// calls convert(value) for any of the three enumerations.
KOVCORE_EXPORT QString convert(DatabaseVersionResult::TypeOfUpdateData value);
KOVCORE_EXPORT QString convert(DatabaseVersionResult::NaviDataImExportDevice value);
KOVCORE_EXPORT QString convert(DatabaseVersionResult::UpdateAction value);

KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, NavigationContext::Mode mode);
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const NavigationContext& context);
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const NavigationRequest& request);
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const LocationInputResult& result);
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const LocationInputSummaryItem& item);
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const DatabaseVersionResult& result);

inline QDebug operator<<(QDebug&& debug, NavigationContext::Mode mode)
{
    debug << mode;
    return std::move(debug);
}
inline QDebug operator<<(QDebug&& debug, const NavigationContext& context)
{
    debug << context;
    return std::move(debug);
}
inline QDebug operator<<(QDebug&& debug, const NavigationRequest& request)
{
    debug << request;
    return std::move(debug);
}
inline QDebug operator<<(QDebug&& debug, const LocationInputResult& result)
{
    debug << result;
    return std::move(debug);
}
inline QDebug operator<<(QDebug&& debug, const LocationInputSummaryItem& item)
{
    debug << item;
    return std::move(debug);
}
inline QDebug operator<<(QDebug&& debug, const DatabaseVersionResult& result)
{
    debug << result;
    return std::move(debug);
}
