#pragma once

#include <atomic>
#include <optional>

#include "chat/manager/chat_files.h"
#include "chat/partitions/partition_database_mgr.h"
#include "chat/tables/chat_tables.h"
#include "storage/connection.h"
#include "storage/connection_mgr.h"

namespace qoro_data {

class DataMigrator;

inline constexpr char kIndexConnectionName[] = "index_db";

// While it lives, a check of a chat file that the calling thread meets reads for about as long as an ordinary
// call, and what it could not tell by then goes behind the index's worker, whose answer a later call takes
// while the file has not changed.
DamageChecksElsewhere ChatChecksOnTheIndexWorker();

// Owns the connections of the open account and the tables on them, and replaces files that are damaged.
class IMTableMgr final : public SQLConnectionMgr, public IInitIndexTokOperationCallBack {
 public:
  ~IMTableMgr() override { Uninit(); }

  void SetDataDirectory(Text directory);
  ChatFiles FilesOf(const IMTableMgrInitParam& params) const { return {dataDirectory_, params}; }
  // Of the open account.
  const ChatFiles& Files() const { return files_; }
  ChatTables& Tables() { return tables_; }

  // Opens all but the index database, which InitializeIndexConnection opens.
  // False, with nothing open, when the encrypted files cannot be vouched for beside plain ones.
  bool ReInit(const IMTableMgrInitParam& params);
  void Uninit();
  bool IsOpen() const { return messages_.SyncHandle() != nullptr; }
  sqlite3* LegacyHandle() const { return legacy_.SyncHandle(); }
  DBHandles MessageHandles() const;

  bool IndexNeedsRebuild() const { return indexNeedsRebuild_; }
  void SetIndexNeedsRebuild(bool needed) { indexNeedsRebuild_ = needed; }
  bool IsTokenizerReady() const { return tokenizerReady_; }
  // Removes the old message file, a while after Init has finished with it. False while there is nothing to
  // do.
  bool DeleteBackupDB();

  bool IndexDBHealthCheck() override;
  SQLConnection* FindConnectionWithSQLitePtr(sqlite3* handle) override;
  SQLConnection* FindConnectionWithSQLitePtrW(sqlite3* handle, const Text& table,
                                              ConnectionType type) override;
  void FindConnectionsWithSQLitePtrW(sqlite3* handle, const std::vector<Text>& tables, ConnectionType type,
                                     std::vector<SQLConnection*>& out) override;
  bool SafeToKillAllConnections() override;
  bool SafeToKillIndexConnection() override;
  bool KillAllConnections() override;
  bool KillIndexConnection() override;
  bool InitializeAllConnections() override;
  bool CheckDBCorrupted() override;
  bool InitializeIndexConnection() override;
  bool IsIndexConnectionCorrupted() override { return index_ && index_->IsCorrupted(); }
  SQLConnection* GetIndexConnection() override { return index_.get(); }
  bool IsPartitionDBEnabled() override { return partitions_.IsInited(); }
  void DisablePartitionDB(bool enable) override;
  bool CheckPartitionMetaData(int dbType, const Text& table, int tableType) override;

  void OnInitIndexTokOperationResult(const Text& requestID, bool registered) override;

 private:
  bool Init();
  bool CopyWhatAwaitsItsCopy(ChatFile file);
  void OpenConnections();
  bool RepairOnce();
  bool FinishMigration();
  void RemoveCopiedPlainFiles(const DataMigrator& migrator);
  bool RemoveCopiedOldKeyFiles(const DataMigrator& migrator);
  void RemoveCopyForTheBackground(const DataMigrator& migrator);
  // The plain contacts, index and sync-only files have no data left.
  bool PlainCompanionsGone() const;
  void InitPartitionDBMgr();
  void HandlePartDbCorrupted_IM_MSG(const MetaDBInfo& database, const std::vector<Text>& tables);
  // The texts of the message tables in a file that is made anew leave the search index.
  void ForgetIndexOfLostTables(SQLExecParams deletes);
  void ResetState();
  void OpenIndexConnection(const Text& path);
  void CloseIndexConnection();

  Text dataDirectory_;
  ChatFiles files_;
  ChatTables tables_;

  ConnectionPair legacy_;
  ConnectionPair messages_;
  Ref<SQLConnection> syncOnly_;
  Ref<SQLConnection> index_;
  PartitionDatabaseMgr partitions_;
  // The account keeps per-session tables in partitions, also while they are not started: the message file
  // would then hide the tables that they hold.
  std::atomic<bool> usesPartitions_ = false;

  int nestedRepairs_ = 0;
  bool indexNeedsRebuild_ = false;
  // A plain Init opens no file whose data went into an encrypted one.
  bool skipLegacy_ = false;
  bool skipSyncOnly_ = false;
  // When Init finished with the old message file.
  std::optional<Dvn::Time> backupTime_;
  // For the index of that path to take as it opens.
  SQLExecParams indexDeletesOfLostTables_;
  Text lostTablesIndex_;
  Text tokenizerRequestID_;
  bool tokenizerReady_ = false;
  CancelScope tokenizerRequests_;
};

}  // namespace qoro_data
