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
  for (const auto& connection : failed) {
    connection->MarkCorrupted();
    if (connection->Name() != kIndexConnectionName) continue;
    QLOG(kInfo) << "[SQLiteErrorHandler::notify] index db error:" << operation->Result()
                << ", op:" << operation;
    if (SQLOperationRunner* runner = GetIndexSQLOperationRunnerByDBType(DBType::kChat))
      runner->DropAllForConn(connection.get());
  }
}

}  // namespace qoro_data
