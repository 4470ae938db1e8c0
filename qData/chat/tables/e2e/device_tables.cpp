#include "chat/tables/e2e/device_tables.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<E2EDHConfigItem_s> =
    Columns(&E2EDHConfigItem_s::clientid, Col(&E2EDHConfigItem_s::jid).Sensitive(),
            Col(&E2EDHConfigItem_s::dh).Sensitive(), &E2EDHConfigItem_s::my_csn,
            Computed<int64_t>([](const E2EDHConfigItem_s&) { return Dvn::Time::MM_Now().ToTimeT(); },
                              [](E2EDHConfigItem_s&, int64_t /*enqueueTime*/) {}),
            Col(&E2EDHConfigItem_s::dh_raw).Sensitive())
        .AtLeast(4);

template <>
inline constexpr auto kColumns<E2EDeviceItem_s> = [] {
  using D = E2EDeviceItem_s;
  return Columns(Col(&D::jid).Sensitive(), &D::device_id, &D::csn, Col(&D::cert).Sensitive(),
                 Col(&D::pem).Sensitive(), Col(&D::psw).Sensitive(), &D::inactive_time,
                 Col(&D::cert_raw).Sensitive(), Col(&D::pem_raw).Sensitive(), Col(&D::psw_raw).Sensitive())
      .AtLeast(7);
}();

template <>
inline constexpr auto kColumns<E2EDeviceStatusItem_s> = Columns(&E2EDeviceStatusItem_s::jid,
                                                                &E2EDeviceStatusItem_s::dl_curr_v,
                                                                &E2EDeviceStatusItem_s::dl_prev_sync_time)
                                                            .AtLeast(3);

namespace {

constexpr char kCreateDHConfig[] =
    "create table if not exists msg_dhconfig (clientid text primary key, jid text, dh text, my_csn text default '',"
    "enqueue_time integer64 default 0, dh_raw text default '');";

Text StoredClientId(const E2EDHConfigItem_s& config) {
  return config.my_csn.IsEmpty() ? config.clientid : config.clientid + ":" + config.my_csn;
}

// `stored` has its client ID in the stored form.
SQLExecParam MakeReplaceConfig(const E2EDHConfigItem_s& stored) {
  return Sql(
      "replace into msg_dhconfig (clientid,jid,dh, my_csn, enqueue_time, dh_raw) values (?,?,?,?,?,?);",
      stored);
}

bool IsUsable(const E2EDeviceItem_s& device) { return !device.csn.IsEmpty() && !device.cert.IsEmpty(); }

}  // namespace

bool CMSGDHConfigTable::Attach(DBHandles handles) {
  return EnsureSchema(handles, {.create = kCreateDHConfig, .addedColumns = {{"dh_raw", "text default ''"}}});
}

bool CMSGDHConfigTable::Save(const E2EDHConfigItem_s& config) {
  if (config.clientid.IsEmpty() || config.jid.IsEmpty() || config.dh.IsEmpty()) return false;
  E2EDHConfigItem_s stored = config;
  stored.clientid = StoredClientId(config);
  return Queue(MakeReplaceConfig(stored));
}

bool CMSGDHConfigTable::QueryByClientId(E2EDHConfigItem_s& config) {
  if (!IsAttached() || config.clientid.IsEmpty()) return false;
  E2EDHConfigItem_s stored;
  const bool found =
      QueryOne(Sql("select * from msg_dhconfig where clientid=?;", StoredClientId(config)), stored);
  stored.clientid = config.clientid;
  config = std::move(stored);
  return found && !config.dh.IsEmpty();
}

bool CMSGDHConfigTable::QueryAllConfigs(std::vector<E2EDHConfigItem_s>& out) {
  if (IsAttached()) out.clear();
  return QueryAll(Sql("select * from msg_dhconfig;"), out);
}

bool CMSGDHConfigTable::DeleteBefore(int64_t seconds) {
  return Queue(seconds == 0 ? Sql("delete from msg_dhconfig;")
                            : Sql("delete from msg_dhconfig where enqueue_time<=?;", seconds));
}

bool CMSGDHConfigTable::AppendCopy(SQLExecParams& out, bool over) {
  std::vector<E2EDHConfigItem_s> configs;
  if (!QueryAllConfigs(configs)) return false;
  out.push_back(Sql(kCreateDHConfig));
  if (over) out.push_back(Sql("delete from msg_dhconfig;"));
  for (const E2EDHConfigItem_s& config : configs) out.push_back(MakeReplaceConfig(config));
  return true;
}

SQLExecParam CMSGDeviceListTable::MakeCreateTableSQLParam() const {
  return Sql(
      "create table if not exists " + Name() +
      " (jid text,device_id text default '',csn text default '',cert text default '',pem text default '',"
      "psw text default '',inactive_time integer64 default 0,cert_raw text default '',pem_raw text default '',"
      "psw_raw text default '',primary key (jid, csn));");
}

bool CMSGDeviceListTable::Attach(DBHandles handles) {
  return EnsureSchema(handles, {.create = MakeCreateTableSQLParam().GetSQL(),
                                .addedColumns = {{"cert_raw", "text default ''"},
                                                 {"pem_raw", "text default ''"},
                                                 {"psw_raw", "text default ''"}}});
}

SQLExecParam CMSGDeviceListTable::MakeInsertSQLParam(const E2EDeviceItem_s& device) const {
  return Sql(
      "insert into " + Name() +
          " (jid,device_id,csn,cert,pem,psw,inactive_time,cert_raw,pem_raw,psw_raw) values (?,?,?,?,?,?,?,?,?,?);",
      device);
}

SQLExecParam CMSGDeviceListTable::MakeDeleteSQLParam(const E2EDeviceItem_s& device) const {
  return Sql("delete from " + Name() + " where jid=? and csn=?;", device.jid, device.csn);
}

bool CMSGDeviceListTable::RemoveDevice(const E2EDeviceItem_s& device) {
  return !device.jid.IsEmpty() && !device.csn.IsEmpty() && Queue(MakeDeleteSQLParam(device));
}

bool CMSGDeviceListTable::DeleteInactiveBefore(int64_t time) {
  return Queue(time == 0 ? Sql("delete from " + Name() + ";")
                         : Sql("delete from " + Name() + " where inactive_time<=?;", time));
}

bool CMSGDeviceListTable::QueryDevices(SQLExecParam select, E2EDevices* out) {
  return out && ForEachRow(std::move(select), [out](const Row& row) {
           E2EDeviceItem_s device;
           if (!kColumns<E2EDeviceItem_s>.Read(row, device)) return false;
           if (IsUsable(device)) out->emplace(device.csn, device);
           return true;
         });
}

bool CMSGDeviceListTable::QueryAllDevices(E2EDevices* out) {
  return QueryDevices(Sql("select * from " + Name() + ";"), out);
}

bool CMSGDeviceListTable::QueryByJid(const Text& jid, E2EDevices* out) {
  return !jid.IsEmpty() && QueryDevices(Sql("select * from " + Name() + " where jid=?;", jid), out);
}

bool CMSGDeviceListTable::QueryByJidAndCsn(E2EDeviceItem_s& device) {
  if (device.jid.IsEmpty() || device.csn.IsEmpty()) return false;
  const auto stored = QueryValue<E2EDeviceItem_s>(
      Sql("select * from " + Name() + " where jid=? and csn=?;", device.jid, device.csn));
  if (!stored || !IsUsable(*stored)) return false;
  device = *stored;
  return true;
}

bool CMSGDeviceListTable::AppendCopy(SQLExecParams& out, bool over) {
  // Not through a map, which would keep one of two users' devices with the same csn.
  std::vector<E2EDeviceItem_s> devices;
  if (!QueryAll(Sql("select * from " + Name() + ";"), devices)) return false;
  out.push_back(MakeCreateTableSQLParam());
  if (over) out.push_back(Sql("delete from " + Name() + ";"));
  for (const E2EDeviceItem_s& device : devices) out.push_back(MakeInsertSQLParam(device));
  return true;
}

constexpr char kCreateDeviceStatus[] =
    "create table if not exists msg_device_status (jid text primary key,"
    "dl_curr_v text default '',dl_prev_sync_time integer64 default 0);";

bool CMSGDeviceStatusTable::Attach(DBHandles handles) {
  return EnsureSchema(handles, {.create = kCreateDeviceStatus});
}

bool CMSGDeviceStatusTable::AppendCopy(SQLExecParams& out, bool over) {
  std::vector<E2EDeviceStatusItem_s> statuses;
  if (!QueryAll(Sql("select * from msg_device_status;"), statuses)) return false;
  out.push_back(Sql(kCreateDeviceStatus));
  if (over) out.push_back(Sql("delete from msg_device_status;"));
  for (const E2EDeviceStatusItem_s& status : statuses) out.push_back(MakeReplaceSQLParam(status));
  return true;
}

SQLExecParam CMSGDeviceStatusTable::MakeReplaceSQLParam(const E2EDeviceStatusItem_s& status) {
  return Sql("insert or replace into msg_device_status (jid,dl_curr_v,dl_prev_sync_time) values (?,?,?);",
             status);
}

bool CMSGDeviceStatusTable::Update(const E2EDeviceStatusItem_s& status) {
  return !status.jid.IsEmpty() &&
         Queue(Sql("update msg_device_status set dl_curr_v = ?, dl_prev_sync_time = ? where jid = ?;",
                   status.dl_curr_v, status.dl_prev_sync_time, status.jid));
}

bool CMSGDeviceStatusTable::QueryByJid(const Text& jid, E2EDeviceStatusItem_s& out) {
  if (!IsAttached() || jid.IsEmpty()) return false;
  const SQLExecParam select = Sql("select * from msg_device_status where jid = ?;", jid);
  out = {};
  return QueryOne(select, out);
}

}  // namespace qoro_data
