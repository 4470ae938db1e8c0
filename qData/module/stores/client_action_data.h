#pragma once

#include "module/stores/single_table_data.h"
#include "qdata/module/client_actions.h"

namespace qoro_data {

class CQoroClientActionData final : public IQoroClientActionData, public SingleTableData {
 public:
  CQoroClientActionData();

  int AddAction(const ClientActionItem& action) override;
  bool GetAction(uint32_t id, ClientActionItem& action) override;
  bool DeleteAction(uint32_t id) override;
  bool GetActionsByType(int type, std::list<ClientActionItem>& actions) override;
  bool GetAllActions(std::list<ClientActionItem>& actions) override;
  bool DeleteAllActions() override;
};

class CQoroClientActionLogsData final : public IQoroClientActionLogData, public SingleTableData {
 public:
  CQoroClientActionLogsData();

  void AddLog(const ActionLogItem& /*item*/) override {}
  bool ReservedLogOp() override { return false; }
  bool ClearAllLogs() override;
  void ClearLoadedLogs(bool /*clear*/) override {}

  // Only a new database gets the table; an older one keeps what it has.
  bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) override;
  bool CreateTables(bool inMainDB) override;
};

}  // namespace qoro_data
