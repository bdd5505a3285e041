#pragma once

/// \file
/// \brief Elements of navigation input.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

/// One element of a navigation input: a selection criterion with its value. The data type picks
/// which one of the side-by-side payloads holds the value.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
struct KOVCORE_EXPORT LocationDescriptor
{
    /// 16-bit selection criterion codes; their meaning is the navigation service's.
    enum SelectionCriterionType : quint16 {
        SelectionCriterionUndefined = 0 ///< No criterion.
    };

    /// Data type codes that pick a payload other than the raw bytes.
    enum DataType : quint8 {
        DataType_SelectionItem = 27, ///< Payload in selectionItem.
        DataType_PoiLocation = 33, ///< Payload in poiLocation.
        DataType_PoiCategoryItem = 37, ///< Payload in poiCategoryItem.
        DataType_SelectionItemEx = 54, ///< Payload in selectionItem.
        DataType_StringList = 56 ///< Payload in stringList.
    };

    /// Payload of data types 27 and 54: an item the navigation service offered.
    struct KOVCORE_EXPORT SelectionItemData
    {
        qint32 id = 0; ///< The navigation service's id of the item.
        QString text; ///< The item's text.

        /// Equal in id and text.
        bool operator==(const SelectionItemData& other) const;
        /// Different in id or text.
        bool operator!=(const SelectionItemData& other) const { return !(*this == other); }
    };

    /// Recursive: a POI location holds descriptors by value.
    struct KOVCORE_EXPORT PoiLocationData
    {
        qint32 id = 0; ///< The navigation service's id of the location.
        QList<LocationDescriptor> descriptors; ///< The location's elements.

        /// Equal in id and every descriptor.
        bool operator==(const PoiLocationData& other) const;
        /// Different in id or any descriptor.
        bool operator!=(const PoiLocationData& other) const { return !(*this == other); }
    };

    /// Payload of data type 37: a point-of-interest category.
    struct KOVCORE_EXPORT PoiCategoryItemData
    {
        quint8 kind = 0; ///< The navigation service's kind code.
        qint32 id = 0; ///< The category's id.
        qint32 parentId = 0; ///< Id of the parent category.
        QString name; ///< The category's name.
        quint8 flags = 0; ///< The navigation service's flags.

        /// Equal in every field.
        bool operator==(const PoiCategoryItemData& other) const;
        /// Different in any field.
        bool operator!=(const PoiCategoryItemData& other) const { return !(*this == other); }
    };

    quint16 selectionCriterion = SelectionCriterionUndefined; ///< Criterion code (SelectionCriterionType).
    quint8 dataType = 0; ///< Data type code: picks the payload member (DataType).
    QByteArray data;                       ///< every other data type
    SelectionItemData selectionItem;       ///< 27 and 54
    PoiLocationData poiLocation;           ///< 33
    PoiCategoryItemData poiCategoryItem;   ///< 37
    QStringList stringList;                ///< 56

    /// Same criterion, same data type and the same payload of that type.
    bool operator==(const LocationDescriptor& other) const;
    /// Different criterion, data type or payload of that type.
    bool operator!=(const LocationDescriptor& other) const { return !(*this == other); }
    /// Compares only the payload picked by this descriptor's data type.
    bool isDataEqual(const LocationDescriptor& other) const;

    /// The payload as text: the selection item's text, the string list joined with ",", or the
    /// bytes as UTF-8 up to the first zero byte.
    QString dataToString() const;
};

Q_DECLARE_METATYPE(LocationDescriptor)
Q_DECLARE_METATYPE(QList<LocationDescriptor>)

/// Picks the engine filter ids of a one-shot input from selection criterion code -> id bytes:
/// `first` from code 9, else 329, else 257; `second` from 329, else 2, else 258. An output whose
/// codes are all absent keeps its value.
KOVCORE_EXPORT void extractOneShotFilterIds(const QHash<quint16, QByteArray>& ids, QByteArray& first,
                                            QByteArray& second);

/// Writes the descriptor's criterion, data type and payload to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const LocationDescriptor& descriptor);
/// Writes the descriptor to a temporary debug stream (`qDebug() << descriptor`).
inline QDebug operator<<(QDebug&& debug, const LocationDescriptor& descriptor)
{
    debug << descriptor;
    return std::move(debug);
}
