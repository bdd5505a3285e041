#pragma once

#include "core/kovcore_export.h"

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One element of a navigation input: a selection criterion with its value. The data type picks
// which one of the side-by-side payloads holds the value.
// A value: copied freely, owned by whoever holds it, usable from any thread.
struct KOVCORE_EXPORT LocationDescriptor
{
    // 16-bit selection criterion codes; their meaning is the navigation service's.
    enum SelectionCriterionType : quint16 {
        SelectionCriterionUndefined = 0
    };

    // Data type codes that pick a payload other than the raw bytes.
    enum DataType : quint8 {
        DataType_SelectionItem = 27,
        DataType_PoiLocation = 33,
        DataType_PoiCategoryItem = 37,
        DataType_SelectionItemEx = 54,
        DataType_StringList = 56
    };

    struct KOVCORE_EXPORT SelectionItemData
    {
        qint32 id = 0;
        QString text;

        bool operator==(const SelectionItemData& other) const;
        bool operator!=(const SelectionItemData& other) const { return !(*this == other); }
    };

    // Recursive: a POI location holds descriptors by value.
    struct KOVCORE_EXPORT PoiLocationData
    {
        qint32 id = 0;
        QList<LocationDescriptor> descriptors;

        bool operator==(const PoiLocationData& other) const;
        bool operator!=(const PoiLocationData& other) const { return !(*this == other); }
    };

    struct KOVCORE_EXPORT PoiCategoryItemData
    {
        quint8 kind = 0;
        qint32 id = 0;
        qint32 parentId = 0;
        QString name;
        quint8 flags = 0;

        bool operator==(const PoiCategoryItemData& other) const;
        bool operator!=(const PoiCategoryItemData& other) const { return !(*this == other); }
    };

    quint16 selectionCriterion = SelectionCriterionUndefined;
    quint8 dataType = 0;
    QByteArray data;                       // every other data type
    SelectionItemData selectionItem;       // 27 and 54
    PoiLocationData poiLocation;           // 33
    PoiCategoryItemData poiCategoryItem;   // 37
    QStringList stringList;                // 56

    // Same criterion, same data type and the same payload of that type.
    bool operator==(const LocationDescriptor& other) const;
    bool operator!=(const LocationDescriptor& other) const { return !(*this == other); }
    // Compares only the payload picked by this descriptor's data type.
    bool isDataEqual(const LocationDescriptor& other) const;

    // The payload as text: the selection item's text, the string list joined with ",", or the
    // bytes as UTF-8 up to the first zero byte.
    QString dataToString() const;
};

Q_DECLARE_METATYPE(LocationDescriptor)
Q_DECLARE_METATYPE(QList<LocationDescriptor>)

// Picks the engine filter ids of a one-shot input from selection criterion code -> id bytes:
// `first` from code 9, else 329, else 257; `second` from 329, else 2, else 258. An output whose
// codes are all absent keeps its value.
KOVCORE_EXPORT void extractOneShotFilterIds(const QHash<quint16, QByteArray>& ids, QByteArray& first,
                                            QByteArray& second);

KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const LocationDescriptor& descriptor);
inline QDebug operator<<(QDebug&& debug, const LocationDescriptor& descriptor)
{
    debug << descriptor;
    return std::move(debug);
}
