#pragma once

#include "contextdatabase/entity.h"

class EntityRelationshipPrivate;

/// Links entity id to entity childId (data only, table EntitiesRelationships).
///
/// A find between two typed classes goes through these links in either direction, for example
/// from a Contact to its PhoneNumber rows. Its type is always 0.
/// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
/// \ingroup kov_contextdatabase
class KOVCONTEXTDATABASE_EXPORT EntityRelationship : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("dataOnly", "true")
    Q_CLASSINFO("partition", "EntitiesRelationships")
    /// Column Id of table EntitiesRelationships: the entity the link starts from (a contact, for its numbers).
    Q_PROPERTY(qint64 id READ id WRITE setId)
    /// Column ChildId: the linked entity's id.
    Q_PROPERTY(qint64 childId READ childId WRITE setChildId)

public:
    /// Id 0 and childId 0.
    EntityRelationship();
    /// A fresh object with the id, type and every column of `other`.
    EntityRelationship(const EntityRelationship& other);
    /// Copies id, type and every column; object identity, parent and name stay.
    EntityRelationship& operator=(const EntityRelationship& other);

    /// The id of the linked entity.
    qint64 childId() const;
    /// Sets the id of the linked entity.
    void setChildId(qint64 value);

private:
    friend class EntityRelationshipPrivate;
    EntityRelationshipPrivate* const d;
};
