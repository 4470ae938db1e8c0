#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "chat/partitions/meta_backup.h"
#include "chat/partitions/meta_tables.h"
#include "chat/tables/settings/kv_provider.h"

namespace qoro_data {

// Spreads the per-session tables over partition files, and knows where each one is. A table is placed once
// and for all: with the other tables of its session, else in the next file of a small pool, else in the
// message file. Any thread may look up and place tables; while a start is under way, they wait for it.
//
// Each start first records the per-session tables that the message file and the partitions hold and the
// meta database lacks: a backup, or a power cut, may have lost their rows, and a new place would hide them.
class PartitionDatabaseMgr {
 public:
  using CorruptHandler = std::function<void(const MetaDBInfo& database, const std::vector<Text>& tables)>;

  static bool HasStartedBefore(const ChatFiles& files);

  // Tables that `messageDB` already has stay there. `transferred` moves its rows to their partition form
  // once.
  bool Init(const ChatFiles& files, sqlite3* messageDB, CQoroSQLiteStmt& transferred);
  // What is queued for the partitions must have been flushed.
  void Term();
  bool IsInited() const { return inited_; }

  // Places a table, unless it has its place. False when it has none, also while not started.
  bool CheckPartitionMetaData(int dbType, const Text& table, int tableType);
  // Null for a table that is in no partition; nothing while not started.
  std::optional<SQLConnection*> FindConnectionOfTable(const Text& table, ConnectionType type);
  SQLConnection* FindConnectionWithSQLitePtr(sqlite3* handle, const Text& table, ConnectionType type);
  // The per-session tables placed in the message file; nothing while not started.
  std::optional<std::vector<Text>> TablesOfMessageFile();

  // Once a minute refills the pool and backs up what has changed. True when a connection is corrupted.
  bool CheckPartitionDB();
  bool IsAnyConnectionInUse();
  // Deletes the corrupted files and tells `onLost` of each partition among them. Only Term and Init may
  // follow.
  bool KillAllConnections(const CorruptHandler& onLost);

 private:
  struct PartitionPool {
    std::vector<Text> candidates;  // not yet full
    std::vector<Text> all;
    int64_t cursor = 0;
    int nextPartId = 0;
    int createFailures = 0;
  };

  // All of these need the mutex.

  bool OpenAndLoad(sqlite3* messageDB, bool& restored);
  bool InitMetaDBConnection();
  bool LoadAllDatas(sqlite3* messageDB);
  bool LoadAllOldPartDataInfos(sqlite3* messageDB);
  bool LoadAllMetaDBInfos();
  bool LoadAllMetaTBInfos();
  bool AddOldDataTableInfos(const std::vector<Text>& names);
  void InitMetaTransferTables(CQoroSQLiteStmt& table);
  bool InitPartitionDBConnection(const MetaDBInfo& database);
  // False when a file or a table could not be listed or recorded.
  bool RecordUnlistedTables(sqlite3* messageDB);
  bool RecordTablesOf(sqlite3* handle, const Text& database);
  bool BackUpDataBaseMeta(const MetaBackupKind& kind);
  bool IsAnyConnectionCorrupted() const;
  bool IsMarked(const Text& key);
  void HandlePartDbCourrpted(const Text& name, const CorruptHandler& onLost) const;
  void ResetAllTables();
  void ResetAllConn();
  void ResetCacheDatas();
  void ResetCurrUser();
  void CloseFiles();
  void TermResources();
  void LogFailure(const char* text) const;

  void SetUpPool();
  void RebuildCandidateDBInPartitionPool();
  bool IsMeetPartitionPoolStandard(const Text& name) const;
  bool IsAllowCreatePartitionDatabase() const;
  void AllocateNewPartitionDataBase();
  bool CreatePartitionDataBase(const Text& name, int id);
  bool RecordPartition(const Text& name, int id);
  void SetNextPartId(int id);
  const MetaDBInfo* DoTableAffinityAssignment(const Text& table) const;
  const MetaDBInfo* GetCandidateDataBaseFromPartitionPool();
  bool CreatePartitionTable(const Text& table, int tableType, const Text& database);

  std::mutex mutex_;
  std::atomic<bool> inited_ = false;
  ChatFiles files_;

  ConnectionPair meta_;
  MetaDBInfoTable databaseRows_;
  MetaTableInfoTable tableRows_;
  CQoroKVDBProvider values_;

  std::map<Text, MetaDBInfo> databases_;
  std::map<Text, ConnectionPair> connections_;
  std::unordered_map<Text, Text> databaseOfTable_;
  PartitionPool pool_;

  BackupDBProvider backup_;
  bool changedSinceBackup_ = false;
  std::optional<Dvn::Time> lastUpkeep_;
};

}  // namespace qoro_data
