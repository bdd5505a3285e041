#pragma once

#include "ipc/kovipc_export.h"

#include <QList>
#include <QObject>

// Remembers which of the objects it watches were destroyed, so that their dangling pointers are
// compared but never used. Lives in one thread with the objects' owner.
class KOVIPC_AUTOTEST_EXPORT ObjectDestroyedWatcher : public QObject
{
    Q_OBJECT
public:
    ObjectDestroyedWatcher();
    ~ObjectDestroyedWatcher() override;

    void watch(QObject* object);
    bool contains(QObject* object) const;
    bool isDestroyed(QObject* object) const;

public slots:
    void unwatch(QObject* object);
    void remove(QObject* object);
    void setAsDestroyed(QObject* object);

private:
    QList<QObject*> m_watchedObjects;
    QList<QObject*> m_destroyedObjects;
};
