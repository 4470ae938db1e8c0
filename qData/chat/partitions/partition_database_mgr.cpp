/*
 * Starts, checks, repairs and shuts down the set of connections to the meta database and the
 * partitions. Init opens the meta database, restores it from a backup if needed, loads its rows
 * into two maps and then opens the partitions they name. Lookups go from a table name to a
 * database name and from there to a connection pair. CheckPartitionDB reports when something must
 * be reopened, and KillAllConnections removes what is damaged. The maps, connections and backup
 * state are shared under mutex_, and inited_ tells whether they may be used.
 */
#include "chat/partitions/partition_database_mgr.h"

#include "platform/log.h"
#include "storage/text_util.h"
#include "storage/transaction.h"

// Start-up, recovery, connections and shut-down. The pool is in partition_pool.cpp.
namespace qoro_data {
namespace {

constexpr int64_t kUpkeepIntervalSeconds = 60;

// Logs the end from the destructor, so the closing line is written on whichever path the scope is
// left.
class LoggedStep {
 public:
  explicit LoggedStep(const char* name) : name_(name) {
    QLOG(kInfo) << "[PartitionDatabaseMgr::" << name_ << "] begin";
  }
  ~LoggedStep() { QLOG(kInfo) << "[PartitionDatabaseMgr::" << name_ << "] end"; }

 private:
  // Only the pointer is kept, so the name has to outlive the step, as a string literal does.
  const char* name_;
};

}  // namespace

// An empty file does not count as a sign of an earlier start; data in any one of the three does.
bool PartitionDatabaseMgr::HasStartedBefore(const ChatFiles& files) {
  // A file that the system cannot tell about may be the record: such a start is no first one.
  return std::ranges::any_of(
      std::initializer_list<const char*>{kMetaName, kStartupBackup.name, kRealtimeBackup.name},
      [&](const char* name) {
        const FileContent content = ExamineFile(files.PartitionPath(name));
        return content == FileContent::kData || content == FileContent::kUnknown;
      });
}

// False means that partitions are not in use, either because the parameters rule them out or
// because a step failed. Damage in a partition is no failure: Init then still succeeds, so that
// CheckPartitionDB can report it.
bool PartitionDatabaseMgr::Init(const ChatFiles& files, sqlite3* messageDB, CQoroSQLiteStmt& transferred) {
  const std::lock_guard lock(mutex_);
  const IMTableMgrInitParam& params = files.Params();
  QLOG(kInfo) << "[PartitionDatabaseMgr::Init] begin user part db, user jid:" << kMasked
              << ", data_path:" << kMasked << ", buddy_source:" << params.idKind;
  if (files.Folder().IsEmpty() || params.idKind != 1 || params.secondaryId.IsEmpty()) {
    QLOG(kError) << "[PartitionDatabaseMgr::Init] end, not use part db, user jid:" << kMasked
                 << ", data_path:" << kMasked << ", buddy_source:" << params.idKind;
    return false;
  }
  if (inited_) {
    QLOG(kInfo) << "[PartitionDatabaseMgr::Init] end, already inited, user jid:" << kMasked;
    return true;
  }

  // Set before anything is opened, because the steps below take their paths and key from this
  // member.
  files_ = files;
  bool restored = false;
  if (!OpenAndLoad(messageDB, restored)) {
    // Logged before TermResources, which clears the parameters that LogFailure prints.
    LogFailure("[PartitionDatabaseMgr::Init] init failed, do TermResources. user jid:");
    TermResources();
    return false;
  }
  InitMetaTransferTables(transferred);
  for (const auto& [name, database] : databases_) {
    // A database without a relative path is the message file, which needs no connection pair here.
    // A partition that fails to open does not end the start.
    if (!database.relative_path.IsEmpty()) InitPartitionDBConnection(database);
  }
  SetUpPool();
  // Nothing is placed on a record that has not been checked against the files. A damaged file is listed again
  // at the start that follows its repair.
  const bool listed = RecordUnlistedTables(messageDB);
  // Without damage, a failed listing ends the start. With damage it goes on, and the restored mark
  // is left as it is.
  if (!listed && !IsAnyConnectionCorrupted()) {
    LogFailure("[PartitionDatabaseMgr::Init] RecordUnlistedTables failed, do TermResources. user jid:");
    TermResources();
    return false;
  }
  // Cleared only after the listing succeeded. If the start ends earlier, the mark still reads 1
  // and the next start treats the meta database as restored.
  if (listed && restored) values_.SetValue(kRestoredKey, "0");
  RebuildCandidateDBInPartitionPool();
  // Last, so that it has the first partitions. A backup under way would hold up the repair of a damaged one.
  if (!IsAnyConnectionCorrupted() && !BackUpDataBaseMeta(kStartupBackup)) {
    LogFailure("[PartitionDatabaseMgr::Init] BackUpDataBaseMeta failed. user jid:");
  }
  inited_ = true;
  QLOG(kInfo) << "[PartitionDatabaseMgr::Init] end success.";
  return true;
}

// From the meta database itself, else from the first of its backups that is sound.
bool PartitionDatabaseMgr::OpenAndLoad(sqlite3* messageDB, bool& restored) {
  const auto load = [&] {
    if (!InitMetaDBConnection()) {
      LogFailure("[PartitionDatabaseMgr::Init] InitMetaDBConnection failed. user jid:");
      return false;
    }
    if (LoadAllDatas(messageDB)) return true;
    LogFailure("[PartitionDatabaseMgr::Init] LoadAllDatas failed. user jid:");
    return false;
  };

  const std::optional<bool> corrupted = CheckMetaDbCorrupted(files_);
  // The meta database or a backup may be the record: nothing is replaced on a guess.
  if (!corrupted) return false;
  if (*corrupted) {
    LogFailure("[PartitionDatabaseMgr::Init] meta_db may corrupt, try recover it. user jid:");
  } else if (load()) {
    // The restore may have happened at an earlier start that ended before its listing was done, so
    // the mark in the database decides.
    restored = IsMarked(kRestoredKey);
    // No backup is touched on this path.
    return true;
  } else if (meta_.IsDamaged()) {
    LogFailure(
        "[PartitionDatabaseMgr::Init] LoadAllDatas failed, meta_db corrupt, try recover meta db. user jid:");
  } else {
    // A load that failed without damage, for example because the message file could not be read,
    // ends here. Putting an older backup in place would lose newer rows and cure nothing.
    LogFailure(
        "[PartitionDatabaseMgr::Init] LoadAllDatas failed. meta db not corrupted. init meta db failed. user jid:");
    return false;
  }

  // The real-time backup is tried first, the one from start-up second. If the first is restored
  // but cannot be loaded, the second replaces it in the next round.
  for (const MetaBackupKind* kind : {&kRealtimeBackup, &kStartupBackup}) {
    // Closes the meta database before its file is replaced, and empties the maps that a failed
    // load may have partly filled.
    CloseFiles();
    restored = RecoverDataBaseMeta(files_, *kind) && load();
    if (restored) {
      QLOG(kInfo)
          << "[PartitionDatabaseMgr::ReLoadAllDatasFromBackup] LoadAllDatas success. after recover meta_db. user jid:"
          << kMasked;
      return true;
    }
  }
  LogFailure("[PartitionDatabaseMgr::Init] meta_db may corrupt, recover failed. user jid:");
  return false;
}

void PartitionDatabaseMgr::LogFailure(const char* text) const {
  QLOG(kError) << text << MaskHalfForLog(files_.Params().secondaryId)
               << ", phone:" << MaskHalfForLog(files_.Params().primaryId);
}

// Needs files_ to be set. It may run more than once in a start, as each restored backup is opened
// through it.
bool PartitionDatabaseMgr::InitMetaDBConnection() {
  const Text path = files_.PartitionPath(kMetaName);
  if (path.IsEmpty()) {
    QLOG(kError) << "[PartitionDatabaseMgr::InitMetaDBConnection] meta db path is empty.";
    return false;
  }
  meta_ = {kMetaName, kMetaName, path, files_.CurrentKey(), kPartitionPageSize};
  if (!meta_.IsUsable()) {
    QLOG(kError) << "[PartitionDatabaseMgr::InitMetaDBConnection] open db failed or db corrupt.";
    return false;
  }
  // The rows and values use the sync connection, while backups read through the worker connection.
  databaseRows_.Attach(meta_.sync.get());
  tableRows_.Attach(meta_.sync.get());
  values_.Attach({.sync = meta_.SyncHandle()}, true);
  QLOG(kInfo)
      << "[PartitionDatabaseMgr::InitMetaDBConnection] make meta_db connection success. path:, meta_db_path = {E}"
      << path << "{/E}, meta_asyn_conn:" << meta_.worker.get() << ", meta_sync_conn:" << meta_.sync.get();
  return true;
}

// Only a stored 1 counts as marked; a missing key, another value or a failed read gives false.
// Callers that must tell damage from a missing mark have to check the connection afterwards.
bool PartitionDatabaseMgr::IsMarked(const Text& key) {
  Text value;
  const bool marked = values_.GetValue(key, value) && value == "1";
  // The row tables mark damage through OnCorruption; for the key-value table it is done here.
  if (IsCorruption(values_.KVTable().LastResult())) meta_.sync->MarkCorrupted();
  return marked;
}

bool PartitionDatabaseMgr::LoadAllDatas(sqlite3* messageDB) {
  QLOG(kInfo) << "[PartitionDatabaseMgr::LoadAllDatas] begin, old_part_data_providers:1";
  const auto fail = [](const char* text) {
    QLOG(kError) << text;
    return false;
  };
  // Runs first because it may write rows that the two loads below then read back into the maps.
  if (!LoadAllOldPartDataInfos(messageDB))
    return fail("[PartitionDatabaseMgr::LoadAllDatas] LoadAllOldPartDataInfos failed");
  if (!LoadAllMetaDBInfos()) return fail("[PartitionDatabaseMgr::LoadAllDatas] LoadAllMetaDBInfos failed");
  if (!LoadAllMetaTBInfos())
    return fail("[PartitionDatabaseMgr::LoadAllMetaTBInfos] LoadAllMetaTBInfos failed");
  QLOG(kInfo) << "[PartitionDatabaseMgr::LoadAllDatas] finish";
  return true;
}

// Once per meta database: the tables from before the partitions stay in the message file.
bool PartitionDatabaseMgr::LoadAllOldPartDataInfos(sqlite3* messageDB) {
  const Text marker = Text("meta_old_db_synced_") + kLegacyDBName;
  if (IsMarked(marker)) return true;
  QLOG(kInfo) << "[PartitionDatabaseMgr::LoadAllDatas] old_db_synced:";
  std::vector<Text> names;
  // The mark may have read as unset because of damage, so that is ruled out before any rows are
  // written.
  if (meta_.IsCorrupted() || !LoadOldDbInfos(messageDB, names)) {
    QLOG(kError) << "[PartitionDatabaseMgr::LoadAllDatas] LoadOldDbInfos failed";
    return false;
  }

  // The database row and its table rows belong together: a return before Commit leaves none of
  // them committed.
  Transaction transaction(meta_.SyncHandle());
  if (!databaseRows_.AddDBInfo(
          {.db_name = kLegacyDBName, .type = kLegacyDBType, .create_time = Dvn::Time::Now().ToTimeT()})) {
    QLOG(kError)
        << "[PartitionDatabaseMgr::AddOldDataMetaDbInfo] add old data meta db info failed, old_data_db_name:"
        << kLegacyDBName << ", db_type:" << kLegacyDBType;
    QLOG(kError)
        << "[PartitionDatabaseMgr::LoadAllDatas] AddOldDataMetaDbInfo failed, old_data_table_names size:"
        << names.size();
    return false;
  }
  QLOG(kInfo)
      << "[PartitionDatabaseMgr::AddOldDataMetaDbInfo] add old data meta db info success, old_data_db_name:"
      << kLegacyDBName << ", db_type:" << kLegacyDBType;
  // The marker is written after the commit. A stop between the two only repeats the listing, where
  // the database row is replaced and recorded tables are skipped. The other order could leave a
  // marker without rows.
  if (AddOldDataTableInfos(names) && transaction.Commit() && values_.SetValue(marker, "1")) return true;
  QLOG(kError)
      << "[PartitionDatabaseMgr::LoadAllDatas] AddOldDataTableInfos failed, old_data_table_names size:"
      << names.size();
  return false;
}

// Goes on after a failed row and reports it at the end. If the second of three names fails, the
// third is still tried and the result is false, upon which LoadAllOldPartDataInfos does not
// commit.
bool PartitionDatabaseMgr::AddOldDataTableInfos(const std::vector<Text>& names) {
  bool complete = true;
  for (const Text& name : names) {
    if (tableRows_.HasTBInfo(name)) continue;
    const auto fields = [&] {
      return name + ", old_data_db_name:" + kLegacyDBName + ", db_type:" + Dvn::IntToString(kLegacyDBType) +
             ", table_type:" + Dvn::IntToString(kSessionTableType);
    };
    if (tableRows_.AddTBInfo({.table_name = name,
                              .type = kSessionTableType,
                              .create_time = Dvn::Time::Now().ToTimeT(),
                              .main_db_name = kLegacyDBName})) {
      databaseOfTable_.emplace(name, kLegacyDBName);
      // Makes CheckPartitionDB start a real-time backup at its next upkeep, so that the new row
      // reaches a backup.
      changedSinceBackup_ = true;
      QLOG(kInfo)
          << "[PartitionDatabaseMgr::AddOldDataTableInfos] add old data meta table info success, table_name:"
          << fields();
    } else {
      complete = false;
      QLOG(kError)
          << "[PartitionDatabaseMgr::AddOldDataTableInfos] add old data meta table info failed, table_name:"
          << fields();
    }
  }
  return complete;
}

// Only a failed query is an error. A row without a name or not in use is logged and left out, and
// the rest still load.
bool PartitionDatabaseMgr::LoadAllMetaDBInfos() {
  std::vector<MetaDBInfo> rows;
  if (!databaseRows_.QueryAllMetaDBInfos(rows)) {
    QLOG(kError) << "[PartitionDatabaseMgr::LoadAllMetaDBInfos] QueryAllMetaDBInfos failed";
    return false;
  }
  for (const MetaDBInfo& row : rows) {
    if (row.db_name.IsEmpty()) {
      QLOG(kError) << "[PartitionDatabaseMgr::LoadAllMetaDBInfos] make meta db info failed.";
    } else if (row.state != kMetaStateInUse) {
      QLOG(kInfo) << "[PartitionDatabaseMgr::LoadAllMetaDBInfos] make meta db info skip, db_name:"
                  << row.db_name << ", state:" << row.state;
    } else {
      // Init opens the partitions from this map, so a skipped row gets no connection there.
      databases_[row.db_name] = row;
      QLOG(kInfo) << "[PartitionDatabaseMgr::LoadAllMetaDBInfos] make meta db info ready, db_name:"
                  << row.db_name << ", state:" << row.state << ", path:" << row.relative_path
                  << ", type:" << row.type << ", tag:" << row.tag << ", create_time:" << row.create_time
                  << ", key:" << kMasked << ", reserve1:" << row.reserve1 << ", reserve2:" << row.reserve2;
    }
  }
  QLOG(kInfo) << "[PartitionDatabaseMgr::LoadAllMetaDBInfos] QueryAllMetaDBInfos success";
  return true;
}

bool PartitionDatabaseMgr::LoadAllMetaTBInfos() {
  std::vector<MetaTBInfo> rows;
  if (!tableRows_.QueryAllMetaTBInfos(rows)) {
    QLOG(kError) << "[PartitionDatabaseMgr::LoadAllMetaTBInfos] QueryAllMetaTBInfos failed";
    return false;
  }
  for (const MetaTBInfo& row : rows) {
    if (row.table_name.IsEmpty()) {
      QLOG(kError) << "[PartitionDatabaseMgr::LoadAllMetaTBInfos] make meta table info failed.";
    } else if (row.state != kMetaStateInUse) {
      QLOG(kInfo) << "[PartitionDatabaseMgr::LoadAllMetaTBInfos] make meta table info skip, table_name:"
                  << row.table_name << ", state:" << row.state;
    } else {
      // Only the main database decides where a table is; the backup and migrate names are just
      // logged. The entry is kept even if that database was skipped, and a lookup then finds no
      // connection.
      databaseOfTable_[row.table_name] = row.main_db_name;
      QLOG(kInfo) << "[PartitionDatabaseMgr::LoadAllMetaTBInfos] make meta table info ready, table_name:"
                  << row.table_name << ", state:" << row.state << ", type:" << row.type << ", tag:" << row.tag
                  << ", create_time:" << row.create_time << ", main_db_name:" << row.main_db_name
                  << ", backup_db_name:" << row.backup_db_name << ", migrate_db_name:" << row.migrate_db_name
                  << ", reserve1:" << row.reserve1 << ", reserve2:" << row.reserve2;
    }
  }
  QLOG(kInfo) << "[PartitionDatabaseMgr::LoadAllMetaTBInfos] QueryAllMetaTBInfos success";
  return true;
}

// The transfer is done once for each table name, with a marker in the meta database. A failure
// does not stop the start: the marker stays unset and the next start tries again.
void PartitionDatabaseMgr::InitMetaTransferTables(CQoroSQLiteStmt& table) {
  const Text name = table.GetTableName();
  const Text marker = "part_trans_ready_" + name;
  if (IsMarked(marker)) {
    // With the marker set, the statement is called with false in place of true.
    const bool switched = table.PartitionTransferDataTable(false);
    QLOG(kInfo) << "[PartitionDatabaseMgr::InitMetaTransferTables] has already transfered, table_name:"
                << name << ", result:" << switched;
  } else if (table.PartitionTransferDataTable(true)) {
    // Written only after success, so a transfer that failed is not taken for done.
    values_.SetValue(marker, "1");
    QLOG(kInfo)
        << "[PartitionDatabaseMgr::InitMetaTransferTables] PartitionTransferDataTable success, table_name:"
        << name;
  } else {
    QLOG(kInfo)
        << "[PartitionDatabaseMgr::InitMetaTransferTables] PartitionTransferDataTable failed, table_name:"
        << name;
  }
}

// The connections stay also after a failure, so that the health check finds a damaged file.
bool PartitionDatabaseMgr::InitPartitionDBConnection(const MetaDBInfo& database) {
  const Text& name = database.db_name;
  const Text path = files_.PartitionPath(database.relative_path);
  // A name that already has a pair keeps it and opens nothing new, so the result then tells the
  // state of the existing pair. The key comes from files_, not from the key column of the row.
  const auto [made, isNew] =
      connections_.try_emplace(name, name, name, path, files_.CurrentKey(), kPartitionPageSize);
  const ConnectionPair& pair = made->second;
  if (!pair.IsUsable()) {
    QLOG(kError) << "[PartitionDatabaseMgr::InitPartitionDBConnection] open db failed or db corrupt.";
    return false;
  }
  QLOG(kInfo)
      << "[PartitionDatabaseMgr::InitPartitionDBConnection] create partition db connection success. db_name:"
      << name << ", db_full_path:" << path << ", asyn_conn:" << pair.worker.get()
      << ", sync_conn:" << pair.sync.get();
  return true;
}

// The two empty answers differ: nothing means that partitions are not running, while null means
// that they run but the table has no connection here. Tables of the message file give null, as
// Init opens no pair for it.
std::optional<SQLConnection*> PartitionDatabaseMgr::FindConnectionOfTable(const Text& table,
                                                                          ConnectionType type) {
  const std::lock_guard lock(mutex_);
  if (!inited_) return std::nullopt;
  if (type == ConnectionType::kUnspecified) return nullptr;
  auto placed = databaseOfTable_.find(table);
  // A name that differs from a placed one only in the case of ASCII letters is that table.
  if (placed == databaseOfTable_.end()) {
    // This scan passes over the whole map, so it runs only when the exact lookup has found
    // nothing.
    placed = std::ranges::find_if(
        databaseOfTable_, [&](const auto& entry) { return entry.first.CompareNoCase(table.c_str()) == 0; });
  }
  // An unplaced table and a placed table whose database has no pair both end at
  // connections_.end().
  const auto pair = placed == databaseOfTable_.end() ? connections_.end() : connections_.find(placed->second);
  if (pair == connections_.end()) return nullptr;
  return (type == ConnectionType::kWorker ? pair->second.worker : pair->second.sync).get();
}

// Nothing means not started; an empty list means started with no table recorded in the message
// file.
std::optional<std::vector<Text>> PartitionDatabaseMgr::TablesOfMessageFile() {
  const std::lock_guard lock(mutex_);
  if (!inited_) return std::nullopt;
  std::vector<Text> tables;
  for (const auto& [table, database] : databaseOfTable_) {
    if (database == kLegacyDBName) tables.push_back(table);
  }
  return tables;
}

// Finds which of the open connections owns a raw handle, the meta database first. A handle that
// belongs to the other type of connection gives null, unless the caller leaves the type
// unspecified.
SQLConnection* PartitionDatabaseMgr::FindConnectionWithSQLitePtr(sqlite3* handle, const Text& table,
                                                                 ConnectionType type) {
  if (!handle) return nullptr;
  const std::lock_guard lock(mutex_);
  if (!inited_) return nullptr;
  SQLConnection* found = meta_.Find(handle);
  for (auto pair = connections_.begin(); !found && pair != connections_.end(); ++pair)
    found = pair->second.Find(handle);
  if (!found || type == ConnectionType::kUnspecified || type == found->Type()) return found;
  QLOG(kError) << "[PartitionDatabaseMgr::FindConnectionWithSQLitePtr] type mismatch, check_db:" << handle
               << ", check conn_type : " << static_cast<int>(type) << ", table_name:" << table
               << ", conn : " << found;
  return nullptr;
}

// Refuses while another copy is pending, of either kind, because one provider serves both.
bool PartitionDatabaseMgr::BackUpDataBaseMeta(const MetaBackupKind& kind) {
  if (!backup_.PendingRequestID().IsEmpty()) {
    QLOG(kInfo) << "[PartitionDatabaseMgr::BackUpDataBaseMetaRealtime] prev backup not finish yet. req_id:"
                << backup_.PendingRequestID();
    return false;
  }
  // Stored before the copy is submitted, so the time is there when the copy starts. It records the
  // attempt, not its success.
  values_.SetValue(kind.timeKey, Dvn::Int64ToString(Dvn::Time::Now().ToTimeT()));
  return backup_.BackUpDataBase(files_, kind, meta_.worker);
}

// True asks the caller for a repair. False means no damage is known, or that partitions are not
// running.
bool PartitionDatabaseMgr::CheckPartitionDB() {
  if (!inited_) return false;
  const std::lock_guard lock(mutex_);
  QLOG(kInfo) << "[PartitionDatabaseMgr::CheckPartitionDB] arrive";
  // No upkeep before the repair: a good backup must not make way for a copy of a damaged file.
  if (IsAnyConnectionCorrupted()) return true;

  const Dvn::Time now = Dvn::Time::Now();
  // The first call only starts the clock: the difference is then 0 and no upkeep is done.
  if (!lastUpkeep_) lastUpkeep_ = now;
  // The interval has to be exceeded: 60 seconds do nothing, 61 start the upkeep. A negative
  // difference means that the clock was set back, and waiting for it to catch up could hold the
  // upkeep off for long.
  if (const int64_t seconds = (now - *lastUpkeep_).InSeconds();
      seconds < 0 || seconds > kUpkeepIntervalSeconds) {
    lastUpkeep_ = now;
    RebuildCandidateDBInPartitionPool();
    if (changedSinceBackup_) {
      QLOG(kInfo) << "[PartitionDatabaseMgr::Update_BackupDataBaseMetaRealtime] do real time meta db backup.";
      // If the backup could not be started, the change stays noted and is tried again after
      // another interval.
      changedSinceBackup_ = !BackUpDataBaseMeta(kRealtimeBackup);
    }
  }
  // Asked again because the upkeep itself may have run into damage.
  return IsAnyConnectionCorrupted();
}

bool PartitionDatabaseMgr::IsAnyConnectionCorrupted() const {
  bool reopen = meta_.NeedsReopen();
  // The call stands before the operator, so each pair is asked even after one has answered yes.
  for (const auto& entry : connections_) reopen = entry.second.NeedsReopen() || reopen;
  return reopen;
}

bool PartitionDatabaseMgr::IsAnyConnectionInUse() {
  const std::lock_guard lock(mutex_);
  return meta_.IsInUse() ||
         std::ranges::any_of(connections_, [](const auto& entry) { return entry.second.IsInUse(); });
}

// Removes only what is damaged. False means that something is still in use or could not be
// removed, so the repair is not complete.
bool PartitionDatabaseMgr::KillAllConnections(const CorruptHandler& onLost) {
  if (!inited_) return true;
  const std::lock_guard lock(mutex_);
  QLOG(kInfo) << "[PartitionDatabaseMgr::KillAllConnections]";
  bool removed = true;
  for (auto& [name, pair] : connections_) {
    if (!pair.IsDamaged()) continue;
    // A pair in use ends the loop. Damaged pairs before it are already removed, and those after it
    // wait for another call.
    if (pair.IsInUse()) {
      removed = false;
      break;
    }
    // First, so that a crash cannot leave time blocks that vouch for deleted messages.
    HandlePartDbCourrpted(name, onLost);

    // Kill stands first, so it runs even when an earlier removal failed; the result remembers that
    // failure.
    removed = pair.Kill() && removed;
  }
  // The tables work on the meta connection, so they are detached before it may be killed.
  ResetAllTables();
  // In use, the meta database is left alone and the result is false. Otherwise Kill runs whatever
  // became of the partitions.
  if (meta_.IsDamaged()) removed = !meta_.IsInUse() && meta_.Kill() && removed;
  return removed;
}

// Collects the tables placed in the database and hands them to the handler with its row. The name
// needs an entry in databases_, since at does not accept a missing one.
void PartitionDatabaseMgr::HandlePartDbCourrpted(const Text& name, const CorruptHandler& onLost) const {
  std::vector<Text> tables;
  for (const auto& [table, database] : databaseOfTable_) {
    if (database == name) tables.push_back(table);
  }
  onLost(databases_.at(name), tables);
}

void PartitionDatabaseMgr::ResetAllTables() {
  const LoggedStep step("ResetAllTables");
  databaseRows_.Attach(nullptr);
  tableRows_.Attach(nullptr);
  values_.Attach({});
}

// The order runs from users to what they use: the backup reads from the meta connection and the
// tables work on it, so both let go before the connections close. files_ is kept, because
// OpenAndLoad goes on to restore and reopen with it.
void PartitionDatabaseMgr::CloseFiles() {
  backup_.Reset();
  ResetAllTables();
  ResetAllConn();
  ResetCacheDatas();
}

void PartitionDatabaseMgr::ResetAllConn() {
  const LoggedStep step("ResetAllConn");
  for (auto& [name, pair] : connections_) pair.Close();
  connections_.clear();
  meta_.Close();
}

// After this, the maps have to be loaded again before a table can be found.
void PartitionDatabaseMgr::ResetCacheDatas() {
  const LoggedStep step("ResetCacheDatas");
  databases_.clear();
  databaseOfTable_.clear();
  pool_ = {};
}

// Takes no lock itself; Init and Term call it while they hold mutex_. It also cleans up after an
// Init that stopped halfway.
void PartitionDatabaseMgr::TermResources() {
  const LoggedStep step("TermResources");
  inited_ = false;
  CloseFiles();
  ResetCurrUser();
}

// Forgets the change note and the upkeep time too, so that the next Init does not inherit them.
void PartitionDatabaseMgr::ResetCurrUser() {
  const LoggedStep step("ResetCurrUser");
  files_ = {};
  changedSinceBackup_ = false;
  lastUpkeep_.reset();
}

void PartitionDatabaseMgr::Term() {
  if (!inited_) return;
  const std::lock_guard lock(mutex_);
  const LoggedStep step("Term");
  // A backup would otherwise be put in place by a message on the starting thread, which may never run again.
  backup_.FinishNow();
  TermResources();
}

}  // namespace qoro_data
