#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"

#include <QMap>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>

// Kind of a stored entity; the numbers are the ids of the rows of table EntityTypes.
enum EntityType {
    EntityType_None = 0, // data-only classes
    EntityType_Address = 1,
    EntityType_Contact = 2,
    EntityType_Email = 3,
    EntityType_PhoneNumber = 4
};

// Relationship kinds; the numbers are the ids of the rows of table RelationshipTypes.
enum RelationshipType {
    RelationshipType_None = 0,
    RelationshipType_Mother = 1,
    RelationshipType_Father = 2,
    RelationshipType_Brother = 3,
    RelationshipType_Sister = 4,
    RelationshipType_Spouse = 5,
    RelationshipType_Partner = 6,
    RelationshipType_Manager = 7,
    RelationshipType_Assistant = 8,
    RelationshipType_MaleFriend = 9,
    RelationshipType_FemaleFriend = 10,
    RelationshipType_Boss = 11,
    RelationshipType_Grandmother = 12,
    RelationshipType_Grandfather = 13,
    RelationshipType_Office = 14
};

// Base of every stored class. The Qt properties of a class are the columns of its table (class
// information "partition"); the statement builder derives all SQL from them.
// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
class KOVCONTEXTDATABASE_EXPORT Entity : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("partition", "Entities")
    Q_PROPERTY(qint64 id READ id WRITE setId)
    Q_PROPERTY(int type READ type WRITE setType)

public:
    explicit Entity(EntityType type = EntityType_None);
    Entity(qint64 id, EntityType type);
    // A copy is a fresh object without parent or name; only id and type are copied.
    Entity(const Entity& other);
    Entity& operator=(const Entity& other);
    ~Entity() override;

    qint64 id() const { return m_id; }
    void setId(qint64 id) { m_id = id; }
    int type() const { return m_type; }
    void setType(int type) { m_type = static_cast<EntityType>(type); }
    EntityType entityType() const { return m_type; }

protected:
    // Sets every property from Entity's first one to the object's last from the row's value under
    // the property's lower-case name; a missing key resets the property to its empty value.
    static void assignFromRow(QObject* object, const QMetaObject* meta, const QMap<QString, QVariant>& row);

private:
    qint64 m_id = 0;
    EntityType m_type = EntityType_None;
};
