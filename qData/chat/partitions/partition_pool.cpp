#include <cstdlib>

#include "chat/partitions/partition_database_mgr.h"
#include "platform/files.h"
#include "platform/log.h"

// The pool of partitions, and the placement of tables.
namespace qoro_data {
namespace {

constexpr char kBasicName[] = "im_part";
constexpr char kNextPartIdKey[] = "meta_next_part_id_im_part";
constexpr char kLastDBNameKey[] = "meta_last_db_name_im_part";
constexpr char kCursorKey[] = "meta_partition_pool_cursor_im_part";

constexpr size_t kPoolSize = 5;
constexpr int64_t kFullPartitionBytes = 104857600;
constexpr int64_t kLeastFreeBytes = 104857600;
constexpr size_t PARTITION_DATABASE_MAX_NUM = 51;
constexpr int PARTITION_POOL_CREATE_FAILURE_NUM = 11;

// The tables of one session share a partition, and with it their transactions.
constexpr std::string_view kSameChannelGroup[] = {"msg_t_", "msg_preview_t_", "msg_e2e_t_", "msg_ext_t_",
                                                  "msg_qapp_t_"};

Text PartitionName(int id) { return kBasicName + Dvn::IntToString(id); }

MetaDBInfo NewPartition(const Text& name, int id) {
  return {.db_name = name,
          .type = kPartitionDBType,
          .tag = id,
          .create_time = Dvn::Time::Now().ToTimeT(),
          .relative_path = name};
}

}  // namespace

void PartitionDatabaseMgr::SetUpPool() {
  const auto number = [this](const char* key) {
    int value = 0;
    if (Text text; values_.GetValue(key, text)) Dvn::StringToInt(text, value);
    return value;
  };
  pool_ = {.cursor = std::abs(int64_t{number(kCursorKey)})};

  std::multimap<int, Text> byTag;
  for (const auto& [name, database] : databases_) {
    if (database.type == kPartitionDBType) byTag.emplace(database.tag, name);
  }
  for (const auto& [tag, name] : byTag) pool_.all.push_back(name);
  pool_.candidates = pool_.all;

  pool_.nextPartId = number(kNextPartIdKey);
  if (!byTag.empty() && pool_.nextPartId <= byTag.rbegin()->first) SetNextPartId(byTag.rbegin()->first + 1);
  if (Text last; !byTag.empty() && !values_.GetValue(kLastDBNameKey, last))
    values_.SetValue(kLastDBNameKey, pool_.all.back());
}

void PartitionDatabaseMgr::SetNextPartId(int id) {
  pool_.nextPartId = id;
  values_.SetValue(kNextPartIdKey, Dvn::IntToString(id));
}

// A backup does not know the partitions and tables that came after it, and a power cut may keep a table
// whose row it loses. They are still in their files, and would otherwise be given a new, empty place.
bool PartitionDatabaseMgr::RecordUnlistedTables(sqlite3* messageDB) {
  bool complete = true;
  const int end =
      pool_.nextPartId + static_cast<int>(PARTITION_DATABASE_MAX_NUM) + PARTITION_POOL_CREATE_FAILURE_NUM;
  for (int id = pool_.nextPartId; id < end; ++id) {
    const Text name = PartitionName(id);
    const FileContent content = ExamineFile(files_.PartitionPath(name));
    complete = content != FileContent::kUnknown && complete;
    if (content == FileContent::kData && RecordPartition(name, id)) SetNextPartId(id + 1);
  }
  for (const auto& [name, pair] : connections_)
    complete = RecordTablesOf(pair.SyncHandle(), name) && complete;
  // Last: where a partition also has a table, that one was made for the record.
  return RecordTablesOf(messageDB, kLegacyDBName) && complete;
}

bool PartitionDatabaseMgr::RecordTablesOf(sqlite3* handle, const Text& database) {
  std::vector<Text> tables;
  if (!handle || !LoadOldDbInfos(handle, tables)) return false;
  std::erase_if(tables, [this](const Text& table) { return databaseOfTable_.contains(table); });
  if (database == kLegacyDBName) return AddOldDataTableInfos(tables);
  bool complete = true;
  for (const Text& table : tables)
    complete = CreatePartitionTable(table, kSessionTableType, database) && complete;
  return complete;
}

bool PartitionDatabaseMgr::IsMeetPartitionPoolStandard(const Text& name) const {
  // One that cannot be looked at now keeps its place.
  const FileLook look = LookAtFile(files_.PartitionPath(name));
  return look.content == FileContent::kUnknown || look.size <= kFullPartitionBytes;
}

void PartitionDatabaseMgr::RebuildCandidateDBInPartitionPool() {
  const Dvn::Time start = Dvn::Time::Now();
  std::erase_if(pool_.candidates, [this](const Text& name) { return !IsMeetPartitionPoolStandard(name); });
  for (size_t have = pool_.candidates.size(); have < kPoolSize; ++have) {
    if (!IsAllowCreatePartitionDatabase()) {
      QLOG(kInfo)
          << "[PartitionDatabaseMgr::RebuildCandidateDBInPartitionPool] IsAllowAllocatePartitionDatabase failed. basic_name:"
          << kBasicName;
      break;
    }
    AllocateNewPartitionDataBase();
  }
  // Full partitions are still better than the message file.
  if (pool_.candidates.empty()) pool_.candidates = pool_.all;
  QLOG(kInfo) << "[PartitionDatabaseMgr::RebuildCandidateDBInPartitionPool] duration:"
              << (Dvn::Time::Now() - start).InMilliseconds();
}

bool PartitionDatabaseMgr::IsAllowCreatePartitionDatabase() const {
  if (pool_.all.size() >= PARTITION_DATABASE_MAX_NUM) {
    QLOG(kInfo) << "[PartitionDatabaseMgr::IsAllowCreatePartitionDatabase] meet PARTITION_DATABASE_MAX_NUM";
  } else if (pool_.createFailures >= PARTITION_POOL_CREATE_FAILURE_NUM) {
    QLOG(kInfo)
        << "[PartitionDatabaseMgr::IsAllowCreatePartitionDatabase] meet PARTITION_POOL_CREATE_FAILURE_NUM";
  } else if (!Dvn::CFileName(files_.Folder()).HasEnoughDiskSpace(kLeastFreeBytes)) {
    QLOG(kError)
        << "[PartitionDatabaseMgr::IsAllowCreatePartitionDatabase] HasEnoughDiskSpace failed, disk_least_size:"
        << kLeastFreeBytes << ", data_path:" << files_.Folder();
  } else {
    return true;
  }
  return false;
}

void PartitionDatabaseMgr::AllocateNewPartitionDataBase() {
  const int id = pool_.nextPartId;
  const Text name = PartitionName(id);
  QLOG(kInfo) << "[PartitionDatabaseMgr::AllocateNewPartitionDataBase] try create new part db. db_name:"
              << name;
  const bool created = CreatePartitionDataBase(name, id);
  // A number is never used twice, not even after a failure.
  SetNextPartId(id + 1);
  if (created) {
    QLOG(kInfo)
        << "[PartitionDatabaseMgr::AllocateNewPartitionDataBase] CreatePartitionDataBase success, db_name:"
        << name;
    QLOG(kInfo)
        << "[PartitionDatabaseMgr::RebuildCandidateDBInPartitionPool] AllocateNewPartitionDataBase success. db_name:"
        << name;
  } else {
    ++pool_.createFailures;
    QLOG(kError)
        << "[PartitionDatabaseMgr::AllocateNewPartitionDataBase] CreatePartitionDataBase failed. db_name:"
        << name;
    QLOG(kError)
        << "[PartitionDatabaseMgr::RebuildCandidateDBInPartitionPool] AllocateNewPartitionDataBase failed. db_name:"
        << name;
  }
}

bool PartitionDatabaseMgr::CreatePartitionDataBase(const Text& name, int id) {
  const Text path = files_.PartitionPath(name);
  const FileLook look = LookAtFile(path);
  if (look.content == FileContent::kUnknown) {
    QLOG(kWarning)
        << "[PartitionDatabaseMgr::CreatePartitionDataBase] can not look at the db, keep it, db_name:"
        << name;
    return false;
  }
  if (look.content == FileContent::kData) {
    QLOG(kError) << "[PartitionDatabaseMgr::CreatePartitionDataBase] db already exists, db_name:" << name
                 << ", db_full_path:" << path << ", db_size:" << look.size;
    return false;
  }
  if (RemoveDatabase(path)) {
    QLOG(kInfo)
        << "[PartitionDatabaseMgr::CreatePartitionDataBase] db already exists, db is empty, remove it success. db_name:"
        << name << ", db_full_path:" << path;
  }
  if (RecordPartition(name, id)) return true;
  RemoveDatabase(path);
  return false;
}

// Opens the file, and enters it in the meta database and the pool.
bool PartitionDatabaseMgr::RecordPartition(const Text& name, int id) {
  const MetaDBInfo database = NewPartition(name, id);
  if (!InitPartitionDBConnection(database)) {
    QLOG(kError) << "[PartitionDatabaseMgr::CreatePartitionDataBase] create part db failed, path:"
                 << files_.PartitionPath(name);
  } else if (!databaseRows_.AddDBInfo(database)) {
    QLOG(kError) << "[PartitionDatabaseMgr::CreatePartitionDataBase] add part db info failed, db_name:"
                 << name << ", db_full_path:" << files_.PartitionPath(name);
  } else {
    databases_[name] = database;
    pool_.all.push_back(name);
    pool_.candidates.push_back(name);
    values_.SetValue(kLastDBNameKey, name);
    changedSinceBackup_ = true;
    return true;
  }
  connections_.erase(name);
  return false;
}

bool PartitionDatabaseMgr::CheckPartitionMetaData(int dbType, const Text& table, int tableType) {
  if (table.IsEmpty()) return false;
  const std::lock_guard lock(mutex_);
  if (!inited_) {
    QLOG(kError) << "[PartitionDatabaseMgr::CheckPartitionMetaData] not inited, table_name:" << table;
    return false;
  }
  if (databaseOfTable_.contains(table)) return true;
  const auto fields = [&] {
    return Dvn::IntToString(dbType) + ", table_name:" + table + ", table_type:" + Dvn::IntToString(tableType);
  };
  if (dbType != kPartitionDBType) {
    QLOG(kError) << "[PartitionDatabaseMgr::CheckPartitionMetaData] GetPartDBInfo failed. meta_db_type:"
                 << fields();
    return false;
  }

  // The database does not tell table names apart by the case of ASCII letters, so a name that differs from a
  // placed one only so is that table, where it is: the message file takes both as one.
  if (const auto same = std::ranges::find_if(
          databaseOfTable_,
          [&](const auto& placed) { return placed.first.CompareNoCase(table.c_str()) == 0; });
      same != databaseOfTable_.end()) {
    const Text placed = same->second;
    return placed == kLegacyDBName ? AddOldDataTableInfos({table})
                                   : CreatePartitionTable(table, tableType, placed);
  }

  const MetaDBInfo* database = DoTableAffinityAssignment(table);
  if (!database) database = GetCandidateDataBaseFromPartitionPool();
  if (database) {
    QLOG(kInfo) << "[PartitionDatabaseMgr::CheckPartitionMetaData] DoTableAffinityAssignment or "
                   "GetCandidateDataBaseFromPartitionPool success, meta_db_type:"
                << fields() << ", part_db_name:" << database->db_name << ", part_db_state:" << database->state
                << ", part_db_tag:" << database->tag;
    if (CreatePartitionTable(table, tableType, database->db_name)) return true;
    QLOG(kInfo) << "[PartitionDatabaseMgr::CheckPartitionMetaData] CreatePartitionTable failed, meta_db_type:"
                << fields();
  } else {
    QLOG(kInfo)
        << "[PartitionDatabaseMgr::CheckPartitionMetaData] GetCandidateDataBaseFromPartitionPool failed, will assign "
           "this table to old db, meta_db_type:"
        << fields();
  }

  const Text provider = Text(", old_data_provider_name:") + kLegacyDBName +
                        ", old_data_provider_db_type:" + Dvn::IntToString(kLegacyDBType);
  if (AddOldDataTableInfos({table})) {
    QLOG(kInfo)
        << "[PartitionDatabaseMgr::CheckPartitionMetaData] AddOldDataTableInfos success, meta_db_type:"
        << fields() << provider;
    return true;
  }
  QLOG(kError) << "[PartitionDatabaseMgr::CheckPartitionMetaData] AddOldDataTableInfos failed, meta_db_type:"
               << fields() << provider;
  return false;
}

const MetaDBInfo* PartitionDatabaseMgr::DoTableAffinityAssignment(const Text& table) const {
  const auto* own = std::ranges::find_if(kSameChannelGroup,
                                         [&](std::string_view prefix) { return table.Contains(prefix); });
  if (own == std::end(kSameChannelGroup)) return nullptr;
  const Text session = table.Mid(table.Find(*own) + own->size());
  if (session.IsEmpty()) return nullptr;

  for (const std::string_view prefix : kSameChannelGroup) {
    const auto sibling = databaseOfTable_.find(Text(prefix) + session);
    const auto database =
        sibling == databaseOfTable_.end() ? databases_.end() : databases_.find(sibling->second);
    if (database == databases_.end() || database->second.type == kLegacyDBType) continue;
    QLOG(kInfo)
        << "[PartitionDatabaseMgr::CheckPartitionMetaData] DoTableAffinityAssignment sucess, table_name:"
        << table;
    return &database->second;
  }
  return nullptr;
}

const MetaDBInfo* PartitionDatabaseMgr::GetCandidateDataBaseFromPartitionPool() {
  if (pool_.candidates.empty()) {
    QLOG(kInfo) << "[PartitionDatabaseMgr::GetCandidateDataBaseFromPartitionPool] meta_db_info_t_ is empty";
    return nullptr;
  }
  const int64_t index = pool_.cursor % std::ssize(pool_.candidates);
  pool_.cursor = index + 1;
  values_.SetValue(kCursorKey, Dvn::Int64ToString(pool_.cursor));
  return &databases_.at(pool_.candidates[index]);
}

bool PartitionDatabaseMgr::CreatePartitionTable(const Text& table, int tableType, const Text& database) {
  if (!tableRows_.AddTBInfo({.table_name = table,
                             .type = tableType,
                             .create_time = Dvn::Time::Now().ToTimeT(),
                             .main_db_name = database})) {
    QLOG(kError) << "[PartitionDatabaseMgr::CreatePartitionTable] AddTBInfo failed. meta_table_name:" << table
                 << ", db_name:" << database;
    return false;
  }
  databaseOfTable_[table] = database;
  changedSinceBackup_ = true;
  QLOG(kInfo) << "[PartitionDatabaseMgr::CreatePartitionTable] AddTBInfo success. meta_table_name:" << table
              << ", db_name:" << database;
  return true;
}

}  // namespace qoro_data
