// What both ways of running the context database's statements share.
#include "contextdatabase/private/statementrunner_p.h"

#include <sqlite3.h>

static_assert(PreparedStatement::RowCode == SQLITE_ROW && PreparedStatement::DoneCode == SQLITE_DONE,
              "a statement's result codes are SQLite's");

PreparedStatement::~PreparedStatement() = default;

StatementRunner::~StatementRunner() = default;
