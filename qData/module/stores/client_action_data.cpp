#include "module/stores/client_action_data.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<ClientActionItem> = Columns(&ClientActionItem::id, &ClientActionItem::type,
                                                           &ClientActionItem::p1, &ClientActionItem::p2,
                                                           &ClientActionItem::p3, &ClientActionItem::p4,
                                                           &ClientActionItem::p5,
                                                           &ClientActionItem::timeStamp);

CQoroClientActionData::CQoroClientActionData()
    : SingleTableData(
          "qoro_client_action",
          {
              .create =
                  "create table qoro_client_action (id integer primary key,type integer, p1 text,p2 text, p3 text, p4 text,p5 text, timeStamp integer64 default 0);",
              .addedColumns = {{"timeStamp", "integer64 default 0"}},
          }) {}

int CQoroClientActionData::AddAction(const ClientActionItem& action) {
  const auto id = table_.WriteRow(Sql(
      "insert into qoro_client_action (id, type, p1, p2, p3, p4, p5, timeStamp) values (null, ?, ?, ?, ?, ?, ?, ?) returning id;",
      static_cast<int>(action.type), Sensitive(Fields(action, kColumns<ClientActionItem>.Slice<2>()))));
  return static_cast<int>(id.value_or(-1));
}

bool CQoroClientActionData::GetAction(uint32_t id, ClientActionItem& action) {
  return id != kNoActionId &&
         table_.QueryOne(Sql("select * from qoro_client_action where id=?;", id), action);
}

bool CQoroClientActionData::DeleteAction(uint32_t id) {
  return id != kNoActionId && table_.Run(Sql("delete from qoro_client_action where id=?;", id));
}

bool CQoroClientActionData::GetActionsByType(int type, std::list<ClientActionItem>& actions) {
  return table_.QueryAll(Sql("select * from qoro_client_action where type=?;", type), actions);
}

bool CQoroClientActionData::GetAllActions(std::list<ClientActionItem>& actions) {
  return table_.QueryAll(Sql("select * from qoro_client_action;"), actions);
}

bool CQoroClientActionData::DeleteAllActions() { return table_.Run(Sql("delete from qoro_client_action;")); }

CQoroClientActionLogsData::CQoroClientActionLogsData()
    : SingleTableData(
          "qoro_action_logs",
          {
              .create =
                  "create table qoro_action_logs(id integer primary key, logTime text, clientID text, cmd text,source text, p1 text, p2 text,p3 text, p4 text, p5 text,p6 text, repeat integer);",
          }) {}

bool CQoroClientActionLogsData::AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) {
  table_.SetHandles({.sync = mainDB});
  return true;
}

bool CQoroClientActionLogsData::CreateTables(bool inMainDB) { return !inMainDB || ApplySchema(); }

bool CQoroClientActionLogsData::ClearAllLogs() { return table_.Run(Sql("delete from qoro_action_logs;")); }

}  // namespace qoro_data
