#pragma once

#include "chat/manager/chat_files.h"
#include "storage/runner/sink.h"
#include "storage/runner/special_operations.h"

// The meta database is the only way to the messages in the partitions, so it has two backups.
namespace qoro_data {

// Of the partitions and of the meta database.
inline constexpr int kPartitionPageSize = 4096;
inline constexpr char kMetaName[] = "meta";

struct MetaBackupKind {
  const char* name;
  const char* intermediateName;
  const char* timeKey;
};

// Set in a restored meta database until the tables that its backup did not know of are listed again.
inline constexpr char kRestoredKey[] = "meta_db_restored";

inline constexpr MetaBackupKind kStartupBackup{"meta_bk", "meta_on_bk", "meta_db_backup_time"};
inline constexpr MetaBackupKind kRealtimeBackup{"meta_rt_bk", "meta_rt_on_bk", "meta_db_backup_rt_time"};

// Copies on the chat runner into an intermediate file. That is renamed over the backup when the thread that
// started the copy runs its messages, so a backup is always complete. One at a time.
class BackupDBProvider {
 public:
  ~BackupDBProvider() { Reset(); }

  // Empty unless one is under way.
  const Text& PendingRequestID() const { return requestID_; }
  bool BackUpDataBase(const ChatFiles& files, const MetaBackupKind& kind, const Ref<SQLConnection>& source);
  // Gives up the one under way.
  void Reset();
  // Waits here for the copy under way and puts it in place, for a close that cannot wait for the thread that
  // started it to run its messages.
  void FinishNow();

 private:
  friend class BackupDBOperationHandler;

  void OnBackupDBOperationFinish(bool success);

  Text requestID_;
  Text backupPath_;
  Ref<SQLConnection> intermediate_;
  Ref<BackupDBOpeartion> operation_;
  CancelScope results_;
};

// True also when it is missing although there is a backup. Nothing when the system cannot tell.
std::optional<bool> CheckMetaDbCorrupted(const ChatFiles& files);
std::optional<bool> HasMetaBackup(const ChatFiles& files);
// Puts a copy of the backup in its place. The meta database stays when the backup is no better.
bool RecoverDataBaseMeta(const ChatFiles& files, const MetaBackupKind& kind);

}  // namespace qoro_data
