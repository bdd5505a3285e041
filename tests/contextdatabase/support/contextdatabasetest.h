// The base of the context database's test classes.
#pragma once

#include <QObject>
#include <QScopedPointer>
#include <QString>
#include <QTemporaryDir>

// Gives every test function a temporary folder of its own, removed after it, for the database
// files it makes.
class ContextDatabaseTest : public QObject
{
    Q_OBJECT

protected:
    QScopedPointer<QTemporaryDir> m_dir;
    // A file in the test's folder; by default the database's own name.
    QString file(const QString& name = QStringLiteral("context.v2.db.sqlite")) const;

private slots:
    void init();
    void cleanup();
};
