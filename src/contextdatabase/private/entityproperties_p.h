#pragma once

#include <QMetaObject>
#include <QMetaProperty>
#include <QString>
#include <QVariant>
#include <QVector>

class QObject;

// The Qt properties of an entity class, by property index, looked up once per class: every find,
// count and row read goes over all of them. Reads and writes call the declaring class's own
// property function directly, as Qt does for gadgets, instead of walking the object's chain of
// virtual meta-calls; they give what QMetaProperty::read() and write() give.
class EntityProperties
{
public:
    // The class's table, made on first use and kept to the process's end, since entities may be
    // read and written while the process exits.
    static const EntityProperties& of(const QMetaObject* meta);

    int count() const { return m_properties.size(); }
    // The row key of the property: its lower-case name.
    const QString& key(int index) const { return m_properties.at(index).key; }

    QVariant read(const QObject* object, int index) const;
    // The property's type where it is read through its class's own function, with no QVariant
    // around it (readDirect()); UnknownType where it needs read().
    int directType(int index) const
    {
        const Property& entry = m_properties.at(index);
        return entry.access ? entry.type : int(QMetaType::UnknownType);
    }
    // Reads a property of a directType() into `data`, a value of that type.
    void readDirect(const QObject* object, int index, void* data) const
    {
        const Property& entry = m_properties.at(index);
        int status = -1;
        void* argv[] = {data, nullptr, &status};
        entry.access(const_cast<QObject*>(object), QMetaObject::ReadProperty, entry.localIndex, argv);
    }
    // Converts the value to the property's type as QMetaProperty::write() does (an invalid value
    // writes the type's empty value) and writes it; false, and nothing written, when it does not
    // convert.
    bool write(QObject* object, int index, const QVariant& value) const;

private:
    explicit EntityProperties(const QMetaObject* meta);

    struct Property
    {
        QMetaProperty property;
        QString key;
        // The declaring class's property function and the index there; null where the property
        // needs QMetaProperty's own handling (QObject's own, read-only, resettable, enumerations,
        // variants, unregistered types).
        void (*access)(QObject*, QMetaObject::Call, int, void**) = nullptr;
        int localIndex = 0;
        int type = QMetaType::UnknownType;
    };
    QVector<Property> m_properties;
};
