#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"

#include <QMap>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class EntityPrivate;

/// \file
/// The base of the context database's entity classes and the kinds of entity and relationship.
/// \ingroup kov_contextdatabase

/// Kind of a stored entity; the numbers are the ids of the rows of table EntityTypes.
enum EntityType {
    EntityType_None = 0, ///< No kind: the data-only classes (Relationship, EntityRelationship, Statistic).
    EntityType_Address = 1, ///< An Address.
    EntityType_Contact = 2, ///< A Contact.
    EntityType_Email = 3, ///< An Email.
    EntityType_PhoneNumber = 4 ///< A PhoneNumber.
};

/// Relationship kinds; the numbers are the ids of the rows of table RelationshipTypes.
enum RelationshipType {
    RelationshipType_None = 0, ///< No relationship (not a row of RelationshipTypes).
    RelationshipType_Mother = 1, ///< Mother.
    RelationshipType_Father = 2, ///< Father.
    RelationshipType_Brother = 3, ///< Brother.
    RelationshipType_Sister = 4, ///< Sister.
    RelationshipType_Spouse = 5, ///< Spouse.
    RelationshipType_Partner = 6, ///< Partner.
    RelationshipType_Manager = 7, ///< Manager.
    RelationshipType_Assistant = 8, ///< Assistant.
    RelationshipType_MaleFriend = 9, ///< Male friend.
    RelationshipType_FemaleFriend = 10, ///< Female friend.
    RelationshipType_Boss = 11, ///< Boss.
    RelationshipType_Grandmother = 12, ///< Grandmother.
    RelationshipType_Grandfather = 13, ///< Grandfather.
    RelationshipType_Office = 14 ///< Office.
};

/// Base of every stored class: the id and kind shared by all entities (table Entities).
///
/// The Qt properties of a class are the columns of its table (class information "partition"; a
/// table that holds data about another entity is marked "dataOnly"); SqlQueryBuilder derives all
/// SQL from them, and ContextDatabase stores and finds entities through them.
/// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
/// \ingroup kov_contextdatabase
class KOVCONTEXTDATABASE_EXPORT Entity : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("partition", "Entities")
    /// Column Id of table Entities: the entity's key (data-only classes: the id of the entity they belong to); 0 while not stored.
    Q_PROPERTY(qint64 id READ id WRITE setId)
    /// Column Type of table Entities: the kind, an EntityType as int (0 for the data-only classes).
    Q_PROPERTY(int type READ type WRITE setType)

public:
    /// An entity of the given kind that is not stored yet (id 0), without parent.
    explicit Entity(EntityType type = EntityType_None);
    /// An entity with the given id and kind, without parent.
    Entity(qint64 id, EntityType type);
    /// A copy is a fresh object without parent or name; only id and type are copied.
    Entity(const Entity& other);
    /// Copies id and type only; object identity, parent and object name stay.
    Entity& operator=(const Entity& other);
    /// Destroys the object; nothing is written to the database.
    ~Entity() override;

    /// The row's key in table Entities (the data-only classes: the id of the entity they belong to); 0 while not stored.
    qint64 id() const;
    /// Sets the id; ContextDatabase::insert() sets it for a new typed entity.
    void setId(qint64 id);
    /// The kind as an int (an EntityType).
    int type() const;
    /// Sets the kind from an int; the value is taken as an EntityType unchecked.
    void setType(int type);
    /// The kind.
    EntityType entityType() const;

protected:
    /// For the entity classes: the entity owns `dd`, the private object its class made (derived
    /// from the private object of Entity), so that each entity has one private object.
    explicit Entity(EntityPrivate& dd);

    /// Fills an entity from a row of ContextDatabase::find().
    ///
    /// Sets every property from Entity's first one (id) to the object's last from the row's value
    /// under the property's lower-case name; a missing key resets the property to its empty value
    /// (so type becomes 0 for a row without a type column), and a value that cannot be converted to
    /// the property's type leaves the property as it was. `meta` is the meta-object of the object's
    /// own class.
    static void assignFromRow(QObject* object, const QMetaObject* meta, const QMap<QString, QVariant>& row);

private:
    friend class EntityPrivate;
    std::unique_ptr<EntityPrivate> const d;
};
