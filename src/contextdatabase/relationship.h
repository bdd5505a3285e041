#pragma once

#include "contextdatabase/entity.h"

class RelationshipPrivate;

/// The relationship kind of the entity whose id it carries (data only, table Relationships).
///
/// Its type is always 0. An entity may have several rows, one per kind.
/// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
/// \ingroup kov_contextdatabase
class KOVCONTEXTDATABASE_EXPORT Relationship : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("dataOnly", "true")
    Q_CLASSINFO("partition", "Relationships")
    /// Column Id of table Relationships: the entity the kind belongs to.
    Q_PROPERTY(qint64 id READ id WRITE setId)
    /// Column RelationshipType: the kind, a RelationshipType (an id of table RelationshipTypes).
    Q_PROPERTY(int relationshipType READ relationshipType WRITE setRelationshipType)

public:
    /// Id 0 and kind 0 (none).
    Relationship();
    /// A fresh object with the id, type and every column of `other`.
    Relationship(const Relationship& other);
    /// Copies id, type and every column; object identity, parent and name stay.
    Relationship& operator=(const Relationship& other);
    /// The kind `kind` of the entity with id `id`.
    Relationship(qint64 id, RelationshipType kind);

    /// The kind, a RelationshipType.
    int relationshipType() const;
    /// Sets the kind (a RelationshipType; not checked here, the table refuses unknown ids).
    void setRelationshipType(int value);

private:
    friend class RelationshipPrivate;
    RelationshipPrivate* const d;
};
