#include "contextdatabase/entity.h"

#include <QHash>
#include <QMutex>
#include <QVector>

namespace {

// The row keys of a class's properties, by property index: the lower-case property names. Made
// once per class, as rows of many entities are read at a time; kept to the process's end, since
// an entity may be read from a row while the process exits.
QVector<QString> rowKeys(const QMetaObject* meta)
{
    static QBasicMutex mutex;
    static auto* const keys = new QHash<const QMetaObject*, QVector<QString>>;
    QMutexLocker locker(&mutex);
    auto it = keys->constFind(meta);
    if (it == keys->constEnd()) {
        QVector<QString> names(meta->propertyCount());
        for (int i = 0; i < names.size(); ++i)
            names[i] = QString::fromLatin1(meta->property(i).name()).toLower();
        it = keys->insert(meta, names);
    }
    return it.value();
}

} // namespace

Entity::Entity(EntityType type)
    : QObject(nullptr)
    , m_type(type)
{
}

Entity::Entity(qint64 id, EntityType type)
    : QObject(nullptr)
    , m_id(id)
    , m_type(type)
{
}

Entity::Entity(const Entity& other)
    : QObject(nullptr)
    , m_id(other.m_id)
    , m_type(other.m_type)
{
}

Entity& Entity::operator=(const Entity& other)
{
    m_id = other.m_id;
    m_type = other.m_type;
    return *this;
}

Entity::~Entity() = default;

void Entity::assignFromRow(QObject* object, const QMetaObject* meta, const QMap<QString, QVariant>& row)
{
    const QVector<QString> keys = rowKeys(meta);
    for (int i = Entity::staticMetaObject.propertyOffset(); i < meta->propertyCount(); ++i)
        meta->property(i).write(object, row.value(keys.at(i)));
}
