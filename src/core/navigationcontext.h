#pragma once

/// \file
/// \brief Navigation input state, requests and results.
/// \ingroup kov_core

#include "core/kovcore_export.h"
#include "core/language.h"
#include "core/locationdescriptor.h"

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>

/// The navigation state the recognizer needs for navigation input.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT NavigationContext
{
    /// How the navigation input is spoken.
    enum Mode : int {
        FullWord = 0, ///< Whole names (cities, streets).
        Spelling = 1, ///< Spelled letter by letter.
        OneShot = 2 ///< A whole address in one utterance.
    };

    Mode mode = FullWord; ///< How the input is spoken.
    QList<LocationDescriptor> descriptors; ///< the input elements so far, in order
    Language language = Language_None;     ///< of the navigation data

    /// Equal in mode, descriptors and language.
    bool operator==(const NavigationContext& other) const;
    /// Different in mode, descriptors or language.
    bool operator!=(const NavigationContext& other) const { return !(*this == other); }
};

Q_DECLARE_TYPEINFO(NavigationContext, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(NavigationContext)
Q_DECLARE_METATYPE(NavigationContext::Mode)

/// A navigation input request as the recognizer hands it on: its mode, descriptors and language.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT NavigationRequest
{
    bool isRunning = false; ///< Whether the navigation input is under way.
    bool isVoiceInputActive = false; ///< Whether the input is taken by voice.
    qint32 retryCount = 0; ///< Number of retries so far.
    qint32 intentGroup = 0; ///< Intent-group id of the dialog step that asks for the input.
    NavigationContext context; ///< Mode, descriptors and language of the input.

    /// Equal in every field.
    bool operator==(const NavigationRequest& other) const;
    /// Different in any field.
    bool operator!=(const NavigationRequest& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(NavigationRequest)

/// One result of a location input. The fields besides the descriptors are the navigation
/// service's; the first is the 1-based position of the hint the result belongs to.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT LocationInputResult
{
    qint32 position = 0; ///< 1-based position of the hint the result belongs to.
    quint8 status = 0; ///< The navigation service's status code.
    quint16 count = 0; ///< The navigation service's count.
    quint16 total = 0; ///< The navigation service's total.
    QList<LocationDescriptor> descriptors; ///< The result's elements.

    /// Equal in every field.
    bool operator==(const LocationInputResult& other) const;
    /// Different in any field.
    bool operator!=(const LocationInputResult& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(LocationInputResult)
Q_DECLARE_METATYPE(QList<LocationInputResult>)

/// One entry of the navigation service's summary of location input results.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT LocationInputSummaryItem
{
    qint32 position = 0; ///< 1-based position of the hint the entry belongs to.
    quint16 kind = 0; ///< The navigation service's kind code.
    QList<qint32> values; ///< The navigation service's values.
    QList<LocationDescriptor> descriptors; ///< The entry's elements.

    /// Equal in every field.
    bool operator==(const LocationInputSummaryItem& other) const;
    /// Different in any field.
    bool operator!=(const LocationInputSummaryItem& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(LocationInputSummaryItem)
Q_DECLARE_METATYPE(QList<LocationInputSummaryItem>)

/// Version information of one navigation database package.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT DatabaseVersionResult
{
    /// What a package holds.
    enum TypeOfUpdateData : quint8 {
        BasicDatabase = 0, ///< The basic map database.
        AdditionalContent = 1 ///< Additional content.
    };
    /// Where a package is imported from or exported to.
    enum NaviDataImExportDevice : quint8 {
        Reserved = 0, ///< No device.
        Hdd = 1, ///< The hard disk.
        Usb = 2, ///< A USB device.
        Dvd = 3, ///< A DVD.
        Online = 4, ///< Online.
        Dxs = 5 ///< The DXS device.
    };
    /// What an update does with a package.
    enum UpdateAction : quint8 {
        NoAction = 0, ///< Nothing.
        Install = 1, ///< Installs the package.
        Remove = 2 ///< Removes the package.
    };

    quint16 tag = 0; ///< The navigation service's tag.
    quint16 naviDatabasePackageId = 0; ///< Id of the package.
    TypeOfUpdateData typeOfUpdateData = BasicDatabase; ///< What the package holds.
    quint32 sizeOfPackage = 0; ///< Size of the package, as the navigation service gives it.
    NaviDataImExportDevice naviDataImExportDevice = Reserved; ///< Where the package comes from.
    quint8 installedFlag = 0; ///< The navigation service's installed flag.
    UpdateAction updateAction = NoAction; ///< What an update does with the package.
    quint8 detailedInformationAvailability = 0; ///< The navigation service's availability code of details.
    QString packageVersionCoverage; ///< Version text: coverage.
    QString packageVersionVendor; ///< Version text: vendor.
    QString packageVersionNr; ///< Version text: number.
    QString packageVersionDescription; ///< Version text: description.

    /// Equal in every field.
    bool operator==(const DatabaseVersionResult& other) const;
    /// Different in any field.
    bool operator!=(const DatabaseVersionResult& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(DatabaseVersionResult)

/// The name of an update data type; "Unknown" for any other value. Free functions, so that host
/// code calls convert(value) for any of the three enumerations.
KOVCORE_EXPORT QString convert(DatabaseVersionResult::TypeOfUpdateData value);
/// The name of a device value ("Unknown" for any other value).
KOVCORE_EXPORT QString convert(DatabaseVersionResult::NaviDataImExportDevice value);
/// The name of an update action ("Unknown" for any other value).
KOVCORE_EXPORT QString convert(DatabaseVersionResult::UpdateAction value);

/// Writes the mode's name to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, NavigationContext::Mode mode);
/// Writes the context to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const NavigationContext& context);
/// Writes the request's fields, with its context's mode and language, to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const NavigationRequest& request);
/// Writes the result to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const LocationInputResult& result);
/// Writes the summary entry to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const LocationInputSummaryItem& item);
/// Writes the version information, enumerations by name, to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const DatabaseVersionResult& result);

/// Writes the mode to a temporary debug stream (`qDebug() << mode`).
inline QDebug operator<<(QDebug&& debug, NavigationContext::Mode mode)
{
    debug << mode;
    return std::move(debug);
}
/// Writes the context to a temporary debug stream.
inline QDebug operator<<(QDebug&& debug, const NavigationContext& context)
{
    debug << context;
    return std::move(debug);
}
/// Writes the request to a temporary debug stream.
inline QDebug operator<<(QDebug&& debug, const NavigationRequest& request)
{
    debug << request;
    return std::move(debug);
}
/// Writes the result to a temporary debug stream.
inline QDebug operator<<(QDebug&& debug, const LocationInputResult& result)
{
    debug << result;
    return std::move(debug);
}
/// Writes the summary entry to a temporary debug stream.
inline QDebug operator<<(QDebug&& debug, const LocationInputSummaryItem& item)
{
    debug << item;
    return std::move(debug);
}
/// Writes the version information to a temporary debug stream.
inline QDebug operator<<(QDebug&& debug, const DatabaseVersionResult& result)
{
    debug << result;
    return std::move(debug);
}
