#include "chat/operations/statements.h"

#include "storage/transaction.h"

namespace qoro_data {

bool RunEach(Table& table, SQLExecParams statements) {
  Transaction transaction(table.Handles().sync);
  if (!transaction.IsOpen()) return false;
  bool succeeded = true;
  for (SQLExecParam& statement : statements) succeeded = table.Run(std::move(statement)) && succeeded;
  return transaction.Commit() && succeeded;
}

}  // namespace qoro_data
