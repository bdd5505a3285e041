#pragma once

#include "contextdatabase/kovcontextdatabase_export.h"

#include <memory>

class QSqlDatabase;
class StatementRunner;

// The ways the context database's statements run. Connections include only this header, never a
// runner's, so that only backends.cpp chooses one.
namespace Kov::Backends {

// The runner of the open connection `database`: SQLite's own calls on the driver's handle when
// the driver runs this library's SQLite, otherwise Qt's SQL layer. Which of the two is decided
// by the process's first connection and reported once when it is Qt's SQL layer.
KOVCONTEXTDATABASE_AUTOTEST_EXPORT std::unique_ptr<StatementRunner> createStatementRunner(const QSqlDatabase& database);

} // namespace Kov::Backends
