#include "chat/tables/e2e/key_mgr.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<E2EKeyItem_s> = [] {
  using K = E2EKeyItem_s;
  return Columns(
             &K::tid, Col(&K::session_id).Sensitive(), Col(&K::owner).Sensitive(), Col(&K::key).Sensitive(),
             Computed<int64_t>([](const K& k) { return k.create_time.ToTimeT(); },
                               [](K& k, int64_t seconds) { k.create_time = Dvn::Time::FromTimeT(seconds); }),
             Computed<int32_t>([](const K& k) { return k.create_by_me != 0; },
                               [](K& k, int32_t mine) { k.create_by_me = mine; }),
             &K::owner_csn, Col(&K::owner_jid).Sensitive(),
             Computed<int64_t>([](const K& k) { return k.ck_binded != 0; },
                               [](K& k, int64_t bound) { k.ck_binded = bound == 1; }),
             Computed<int64_t>([](const K&) { return 0; },
                               [](K& k, int64_t decoded) { k.ck_decoded = decoded == 1; }),
             Computed<uint32_t>([](const K& k) { return static_cast<uint32_t>(k.kms_flag); },
                                [](K& k, uint32_t flag) { k.kms_flag = static_cast<int32_t>(flag); }),
             &K::kms_alias, Col(&K::key_raw).Sensitive())
      .AtLeast(9);
}();

namespace {

constexpr char kCreateKeys[] =
    "create table if not exists q_c_d_k_111 (tid text primary key, session_id text default '', owner text default '', "
    "key text default '',create_time integer64 default 0, create_by_me integer default 0,owner_csn text default '', "
    "owner_jid text default '', ck_binded integer default 0, ck_decoded integer default 0, kms_flag integer default 0, "
    "kms_alias text default '', key_raw text default '');";

constexpr char kSelectKeys[] = "select * from q_c_d_k_111 order by create_time;";

SQLExecParam MakeInsertKeySQLParam(const E2EKeyItem_s& key) {
  if (key.key.IsEmpty()) return {};
  return Sql(
      "insert into q_c_d_k_111 (tid,session_id,owner,key,create_time,create_by_me,owner_csn, owner_jid, ck_binded, "
      "ck_decoded, kms_flag, kms_alias, key_raw) values (?,?,?,?,?,?,?,?,?,?,?,?,?);",
      key);
}

}  // namespace

bool CMSGE2EKeyMgr::Attach(DBHandles handles) {
  const bool attached[] = {dhConfigs_.Attach(handles), active_.Attach(handles), historic_.Attach(handles),
                           status_.Attach(handles),
                           EnsureSchema(handles, {.create = kCreateKeys,
                                                  .addedColumns = {{"ck_decoded", "integer default 0"},
                                                                   {"kms_flag", "integer default 0"},
                                                                   {"kms_alias", "text default ''"},
                                                                   {"key_raw", "text default ''"}}})};
  return std::ranges::all_of(attached, std::identity());
}

bool CMSGE2EKeyMgr::LoadAllKeys(std::vector<E2EKeyItem_s>* keys) {
  if (!keys) return false;
  if (QueryAll(Sql(kSelectKeys), *keys)) return true;
  const bool missing = StoredSchema() == Text();
  return missing && Attach(Handles());
}

bool CMSGE2EKeyMgr::DeleteExpiredKeys(uint32_t othersMinutes, uint32_t mineMinutes) {
  const Dvn::Time now = Dvn::Time::Now();
  const int64_t others = (now - std::chrono::minutes(othersMinutes)).ToTimeT();
  const int64_t mine = (now - std::chrono::minutes(mineMinutes)).ToTimeT();
  SQLExecParams deletes;
  if (others >= 1)
    deletes.push_back(Sql("delete from q_c_d_k_111 where create_time < ?  and create_by_me=0;", others));
  if (mine >= 1)
    deletes.push_back(Sql("delete from q_c_d_k_111 where create_time < ?  and create_by_me=1;", mine));
  return Queue(std::move(deletes));
}

bool CMSGE2EKeyMgr::AddKey(const E2EKeyItem_s& key) { return Queue(MakeInsertKeySQLParam(key)); }

bool CMSGE2EKeyMgr::SetKeyBinded(const Text& tid) {
  return !tid.IsEmpty() && Queue(Sql("update q_c_d_k_111 set ck_binded=1 where tid=?;", tid));
}

bool CMSGE2EKeyMgr::DeleteAllKeys() { return Queue(Sql("delete from q_c_d_k_111;")); }

bool CMSGE2EKeyMgr::SetKeyDecoded(const Text& tid) {
  return !tid.IsEmpty() && Queue(Sql("update q_c_d_k_111 set ck_decoded=1 where tid=?;", tid));
}

bool CMSGE2EKeyMgr::RemoveActiveDevice(const E2EDeviceItem_s& device, bool purge) {
  active_.RemoveDevice(device);
  return purge ? historic_.RemoveDevice(device) : historic_.AddDevice(device);
}

bool CMSGE2EKeyMgr::ClearAllDevices() {
  active_.DeleteInactiveBefore(0);
  historic_.DeleteInactiveBefore(0);
  return true;
}

bool CMSGE2EKeyMgr::UpdateDeviceList(const E2EDevices& joined, const E2EDevices& departed,
                                     const E2EDeviceStatusItem_s& status) {
  SQLExecParams writes;
  for (const auto& [csn, device] : joined) writes.push_back(active_.MakeInsertSQLParam(device));
  for (const auto& [csn, device] : departed) {
    writes.push_back(active_.MakeDeleteSQLParam(device));
    writes.push_back(historic_.MakeInsertSQLParam(device));
  }
  writes.push_back(CMSGDeviceStatusTable::MakeReplaceSQLParam(status));
  return Queue(std::move(writes));
}

bool CMSGE2EKeyMgr::DiskFailed() const {
  return std::ranges::any_of(std::array{dhConfigs_.LastResult(), active_.LastResult(), historic_.LastResult(),
                                        status_.LastResult(), LastResult()},
                             IsDiskError);
}

bool CMSGE2EKeyMgr::AppendCopy(SQLExecParams& out, bool over) {
  std::vector<E2EKeyItem_s> keys;
  if (!dhConfigs_.AppendCopy(out, over) || !active_.AppendCopy(out, over) ||
      !historic_.AppendCopy(out, over) || !status_.AppendCopy(out, over) ||
      !QueryAll(Sql(kSelectKeys), keys)) {
    return false;
  }
  out.push_back(Sql(kCreateKeys));
  if (over) out.push_back(Sql("delete from q_c_d_k_111;"));
  for (const E2EKeyItem_s& key : keys) out.push_back(MakeInsertKeySQLParam(key));
  return true;
}

}  // namespace qoro_data
