/*
 * Swaps in a fresh temporary folder around each test function and data row.
 */
#include "contextdatabasetest.h"

QString ContextDatabaseTest::file(const QString& name) const
{
    return m_dir->filePath(name);
}

void ContextDatabaseTest::init()
{
    m_dir.reset(new QTemporaryDir);
}

void ContextDatabaseTest::cleanup()
{
    m_dir.reset();
}
