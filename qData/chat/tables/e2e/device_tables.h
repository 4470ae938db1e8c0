#pragma once

#include "qdata/chat/e2e.h"
#include "storage/table.h"

namespace qoro_data {

// For the key store's tables: AppendCopy appends the statements that make the table with all its rows in
// another file, and gives false when the rows cannot be read. With `over`, they first empty that table there:
// it then holds these rows alone.

class CMSGDHConfigTable : public Table {
 public:
  CMSGDHConfigTable() : Table("msg_dhconfig") {}
  bool Attach(DBHandles handles);

  bool Save(const E2EDHConfigItem_s& config);
  bool QueryByClientId(E2EDHConfigItem_s& config);
  bool QueryAllConfigs(std::vector<E2EDHConfigItem_s>& out);
  bool DeleteBefore(int64_t seconds);
  bool AppendCopy(SQLExecParams& out, bool over = false);
};

class CMSGDeviceListTable : public Table {
 public:
  explicit CMSGDeviceListTable(Text name) : Table(std::move(name)) {}
  bool Attach(DBHandles handles);

  SQLExecParam MakeInsertSQLParam(const E2EDeviceItem_s& device) const;
  SQLExecParam MakeDeleteSQLParam(const E2EDeviceItem_s& device) const;

  bool AddDevice(const E2EDeviceItem_s& device) { return Queue(MakeInsertSQLParam(device)); }
  bool RemoveDevice(const E2EDeviceItem_s& device);
  bool DeleteInactiveBefore(int64_t time);
  bool QueryAllDevices(E2EDevices* out);
  bool QueryByJid(const Text& jid, E2EDevices* out);
  bool QueryByJidAndCsn(E2EDeviceItem_s& device);
  bool AppendCopy(SQLExecParams& out, bool over = false);

 private:
  SQLExecParam MakeCreateTableSQLParam() const;
  bool QueryDevices(SQLExecParam select, E2EDevices* out);
};

class CMSGDeviceStatusTable : public Table {
 public:
  CMSGDeviceStatusTable() : Table("msg_device_status") {}
  bool Attach(DBHandles handles);

  static SQLExecParam MakeReplaceSQLParam(const E2EDeviceStatusItem_s& status);
  bool Update(const E2EDeviceStatusItem_s& status);
  bool QueryByJid(const Text& jid, E2EDeviceStatusItem_s& out);
  bool AppendCopy(SQLExecParams& out, bool over = false);
};

}  // namespace qoro_data
