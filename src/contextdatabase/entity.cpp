/*
 * Implements the base entity and the per-class property tables through which rows are written into
 * entities. A table is built at the first request for a class and then shared by all threads.
 * Reads and writes go straight to the class's generated meta-call function where the constructor
 * found that possible, and through QMetaProperty otherwise. assignFromRow() joins the two halves,
 * matching a row's lower-case names with the table's keys.
 */
#include "contextdatabase/entity.h"
#include "contextdatabase/private/entity_p.h"
#include "contextdatabase/private/entityproperties_p.h"
#include "core/private/neverdestroyed_p.h"
#include "core/private/qtcompat_p.h"

#include <QHash>
#include <QMutex>
#include <QVector>

// The mutex guards only lookup and creation. The returned reference stays valid after unlocking,
// because the hash holds pointers to tables that are never deleted or changed.
const EntityProperties& EntityProperties::of(const QMetaObject* meta)
{
    static QBasicMutex mutex;
    static Kov::NeverDestroyed<QHash<const QMetaObject*, const EntityProperties*>> tables;
    QMutexLocker locker(&mutex);
    // A new class gets a null slot here, filled through this reference before another insertion
    // could move it.
    const EntityProperties*& table = (*tables)[meta];
    if (!table)
        table = new EntityProperties(meta);
    return *table;
}

EntityProperties::EntityProperties(const QMetaObject* meta)
{
    m_properties.resize(meta->propertyCount());
    for (int i = 0; i < m_properties.size(); ++i) {
        Property& entry = m_properties[i];
        entry.property = meta->property(i);
        entry.key = QString::fromLatin1(entry.property.name()).toLower();
        const QMetaObject* level = entry.property.enclosingMetaObject();
        const int type = entry.property.userType();
        // Only the entity classes' own levels: their property functions are generated with them.
        if (i >= Entity::staticMetaObject.propertyOffset() && level && level->d.static_metacall
            && entry.property.isWritable() && !entry.property.isEnumType() && !entry.property.isResettable()
            && type != QMetaType::UnknownType && type != QMetaType::QVariant) {
            // A set `access` marks the entry for the direct path; read() and write() test nothing
            // else.
            entry.access = level->d.static_metacall;
            // The generated function counts from its own class's first property. For Email,
            // objectName, id and type come before its own id at 3, so email at 4 has local index
            // 1.
            entry.localIndex = i - level->propertyOffset();
            entry.type = type;
        }
    }
}

QVariant EntityProperties::read(const QObject* object, int index) const
{
    const Property& entry = m_properties.at(index);
    if (!entry.access)
        return entry.property.read(object);
    // The variant must already hold the property's type, since the getter's result is assigned
    // into its storage.
    QVariant value = Kov::QtCompat::nullVariant(entry.type);
    int status = -1;
    // The argument layout QMetaProperty itself uses for a property read.
    void* argv[] = {value.data(), &value, &status};
    entry.access(const_cast<QObject*>(object), QMetaObject::ReadProperty, entry.localIndex, argv);
    return value;
}

bool EntityProperties::write(QObject* object, int index, const QVariant& value) const
{
    const Property& entry = m_properties.at(index);
    if (!entry.access)
        return entry.property.write(object, value);
    QVariant converted;
    // A value of the right type is passed on as it is; `converted` is filled only when the types
    // differ.
    const QVariant* typed = &value;
    if (value.userType() != entry.type) {
        // An invalid value, as a missing column gives, becomes the type's null value and so resets
        // the property. A failed conversion returns before the setter runs.
        converted = value.isValid() ? value : Kov::QtCompat::nullVariant(entry.type);
        if (value.isValid() && !Kov::QtCompat::convert(converted, entry.type))
            return false;
        typed = &converted;
    }
    int status = -1;
    int flags = 0;
    void* argv[] = {const_cast<void*>(typed->constData()), const_cast<QVariant*>(typed), &status, &flags};
    entry.access(object, QMetaObject::WriteProperty, entry.localIndex, argv);
    return true;
}

EntityPrivate::~EntityPrivate() = default;

Entity::Entity(EntityType type)
    : Entity(*new EntityPrivate(0, type))
{
}

Entity::Entity(qint64 id, EntityType type)
    : Entity(*new EntityPrivate(id, type))
{
}

// Copying a derived entity through this constructor keeps only its id and type, not its further
// columns.
Entity::Entity(const Entity& other)
    : Entity(*new EntityPrivate(other.d->id, other.d->type))
{
}

// Takes ownership of `dd`, which must come from new, as the unique_ptr deletes it.
Entity::Entity(EntityPrivate& dd)
    : QObject(nullptr)
    , d(&dd)
{
}

Entity& Entity::operator=(const Entity& other)
{
    d->id = other.d->id;
    d->type = other.d->type;
    return *this;
}

Entity::~Entity() = default;

qint64 Entity::id() const
{
    return d->id;
}

void Entity::setId(qint64 id)
{
    d->id = id;
}

int Entity::type() const
{
    return d->type;
}

void Entity::setType(int type)
{
    d->type = static_cast<EntityType>(type);
}

EntityType Entity::entityType() const
{
    return d->type;
}

void Entity::assignFromRow(QObject* object, const QMetaObject* meta, const QMap<QString, QVariant>& row)
{
    const EntityProperties& properties = EntityProperties::of(meta);
    // Starting at Entity's first property leaves objectName alone. A class that declares id again
    // has two entries with the key "id", and both get the same value.
    for (int i = Entity::staticMetaObject.propertyOffset(); i < properties.count(); ++i)
        properties.write(object, i, row.value(properties.key(i)));
}
