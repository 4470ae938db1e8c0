#include "chat/handlers/sqlite_error_handler.h"

#include "chat/manager/im_table_mgr.h"
#include "platform/log.h"
#include "storage/runner/runner.h"

namespace qoro_data {

void SQLiteErrorHandler::notify(SQLOperation* operation) {
  if (!operation) {
    QLOG(kError) << "[SQLiteErrorHandler::notify] op is null.";
    return;
  }
  ConnectionSet failed;
  operation->GetFailedConnections(failed);
  QLOG(kInfo) << "[SQLiteErrorHandler::notify] last_sqlite_ret:" << operation->Result()
              << ", op:" << operation << ", conns:" << FormatConnections(failed);
  // A failure of the moment gives the same codes, so each file is checked before anything is given up. Until
  // a check confirms the damage, the index keeps what is queued for it. A file found sound takes writes again
  // at once, and the writes that met the failure are set right in the index as any failed write is.
  bool cleared = false;
  for (const auto& connection : failed) {
    const SQLConnection::Damage damage = operation->FoundDamage(connection.get());
    cleared = cleared || damage == SQLConnection::Damage::kCleared;
    if (connection->Name() != kIndexConnectionName) continue;
    QLOG(kInfo) << "[SQLiteErrorHandler::notify] index db error:" << operation->Result()
                << ", op:" << operation;
    if (damage != SQLConnection::Damage::kConfirmed) continue;
    if (SQLOperationRunner* runner = GetIndexSQLOperationRunnerByDBType(DBType::kChat))
      runner->DropAllForConn(connection.get());
  }
  if (cleared) operation->NotifyFailureToSink();
}

}  // namespace qoro_data
