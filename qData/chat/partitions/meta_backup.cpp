/*
 * Copies the meta database into a backup, judges whether the meta database is lost or damaged, and
 * puts a backup back in its place. For a backup, BackUpDataBase submits a copy into an
 * intermediate file, the handler passes on the result, and OnBackupDBOperationFinish moves the
 * file over the previous backup. A restore runs the other way through a copy of the backup, which
 * is opened and marked before it is moved. Both directions therefore touch the final path only
 * with a finished copy. The provider's members describe the one copy under way, and Reset frees
 * them for the next.
 */
#include "chat/partitions/meta_backup.h"

#include "chat/tables/settings/kv_provider.h"
#include "platform/log.h"
#include "storage/runner/submit.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

// The key and page size are those the manager uses for the meta database itself, so a file written
// or marked through this connection can later be opened in its place.
Ref<SQLConnection> OpenCopy(const ChatFiles& files, const Text& name, const Text& path, ConnectionType type) {
  return ulk::make_ref<SQLConnection>(
      name, path,
      SQLConnection::Options{SyncType::kNormal, false, files.CurrentKey(), type, kPartitionPageSize});
}

bool CanOpen(const ChatFiles& files, const Text& path) {
  const Ref<SQLConnection> connection = OpenCopy(files, "meta_db_check_corrupt", path, ConnectionType::kSync);
  QLOG(kInfo) << "PartitionDatabaseMgr::CheckMetaDbCorrupted db can open:" << connection->IsOpen()
              << " corrupted:" << connection->IsCorrupted() << ", conn_meta:" << connection.get()
              << ", conn_meta_db:" << connection->Handle();
  return IsUsable(connection);
}

// The mark goes in before the copy takes the meta database's place, so that a start cut short after that
// still lists the tables again.
bool MarkRestored(const ChatFiles& files, const Text& path) {
  const Ref<SQLConnection> connection = OpenCopy(files, "meta_bk_on_rc", path, ConnectionType::kSync);
  if (!IsUsable(connection)) return false;
  CQoroKVDBProvider values;
  values.Attach({.sync = connection->Handle()}, true);
  return values.SetValue(kRestoredKey, "1");
}

// Works on a copy, so the backup stays as it was for a later attempt. Until the move at the end, a
// failure leaves the meta database untouched.
bool Restore(const ChatFiles& files, const Text& backup, const Text& meta) {
  if (ExamineFile(backup) != FileContent::kData) {
    QLOG(kInfo)
        << "[PartitionDatabaseMgr::RecoverDataBaseMeta] meta_db_backup not exists, recover failed, backup path:"
        << kMasked;
    return false;
  }
  const Text copy = files.PartitionPath("meta_bk_on_rc");
  // The order matters: the copy has to open before the mark can be written into it, and a step
  // that fails keeps the later ones from running.
  if (!CopyDBFile(backup, copy) || !CanOpen(files, copy) || !MarkRestored(files, copy)) {
    QLOG(kError)
        << "[PartitionDatabaseMgr::RecoverDataBaseMeta] copy to meta_db_backup_on_recover failed, path:"
        << copy;
    RemoveDatabase(copy);
    return false;
  }
  if (MoveDatabase(copy, meta)) return true;
  QLOG(kError)
      << "[PartitionDatabaseMgr::RecoverDataBaseMeta] rename meta_db_backup_on_recover to meta_db failed, path:"
      << copy;
  return false;
}

}  // namespace

class BackupDBOperationHandler final : public SQLOperationSink {
 public:
  explicit BackupDBOperationHandler(BackupDBProvider& provider) : provider_(provider) {}

  void before_notify(SQLOperation* /*operation*/) override {}
  void notify(SQLOperation* operation) override {
    // The cast holds because BackUpDataBase hands this handler to a BackupDBOpeartion and to no
    // other operation.
    provider_.OnBackupDBOperationFinish(static_cast<BackupDBOpeartion*>(operation)->Succeeded());
  }

 private:
  BackupDBProvider& provider_;
};

// True means that the copy was submitted, not that a backup exists. The outcome arrives later in
// OnBackupDBOperationFinish.
bool BackupDBProvider::BackUpDataBase(const ChatFiles& files, const MetaBackupKind& kind,
                                      const Ref<SQLConnection>& source) {
  const Text path = files.PartitionPath(kind.intermediateName);
  backupPath_ = files.PartitionPath(kind.name);
  QLOG(kInfo) << "[PartitionDatabaseMgr::BackUpDataBase] begin backup db, ori_db_path:" << source->Path()
              << ", mid_db_path:" << path << ", backup_db_path:" << backupPath_;
  if (RemoveDatabase(path))
    QLOG(kInfo) << "[PartitionDatabaseMgr::BackUpDataBase] remove meta_on_backup db, path:" << path;
  // The file itself decides here, not the result of the removal: nothing to remove is fine, while
  // a leftover, or a path that cannot be examined, stops the backup before anything is written.
  if (ExamineFile(path) != FileContent::kMissing) {
    QLOG(kError) << "[PartitionDatabaseMgr::BackUpDataBase] remove meta_on_backup db failed, path:" << path;
    return false;
  }

  intermediate_ = OpenCopy(files, kind.intermediateName, path, ConnectionType::kWorker);
  const auto handler = ulk::make_ref<BackupDBOperationHandler>(*this);
  handler->Join(results_);
  operation_ = ulk::make_ref<BackupDBOpeartion>(intermediate_.get(),
                                                BackupDBOpeartion::Plan{.source = source}, handler.get());
  if (!SubmitOperation({}, operation_)) {
    QLOG(kError) << "[PartitionDatabaseMgr::BackUpDataBase] im async runner is null. data_type:0";
    // Drops the connection and operation made above, so that a failed submission does not look
    // like a copy under way.
    Reset();
    return false;
  }
  // Set only after the submission succeeded, since a filled ID is what tells callers that a copy
  // is pending.
  requestID_ = operation_->GetReqId();
  QLOG(kInfo) << "[PartitionDatabaseMgr::BackUpDataBase] do backup db, req_id:" << requestID_
              << ", backup_path:" << kMasked << ", conn:" << intermediate_.get();
  return true;
}

void BackupDBProvider::OnBackupDBOperationFinish(bool success) {
  QLOG(kInfo) << "[PartitionDatabaseMgr::OnBackupDBOperationFinish] do backup db, req_id:" << requestID_
              << ", success:" << success;
  // Closed before the move, so that the file is not renamed while this connection still has it
  // open.
  intermediate_->Close();
  // After a failed copy the move is not tried, and the previous backup keeps its place.
  if (success && MoveDatabase(intermediate_->Path(), backupPath_)) {
    QLOG(kInfo) << "[PartitionDatabaseMgr::OnBackupDBOperationFinish] success, req_id:" << requestID_
                << ", path:" << backupPath_;
  } else if (success) {
    QLOG(kError) << "[PartitionDatabaseMgr::OnBackupDBOperationFinish] dvn_fs_move failed, req_id:"
                 << requestID_ << ", path:" << backupPath_ << ", mid_db_path:" << intermediate_->Path();
    success = false;
  }
  QLOG(kInfo) << "[PartitionDatabaseMgr::OnBackupDBSinkResult] req_id:" << requestID_
              << ", success:" << success;
  // Comes last because the move and the log lines above still read the path and the request ID.
  Reset();
}

void BackupDBProvider::Reset() {
  results_.CancelAll();
  CloseConnection(intermediate_);
  operation_ = nullptr;
  requestID_.Clear();
}

// Does by hand what the handler would do later, and nothing at all when no copy is pending.
void BackupDBProvider::FinishNow() {
  if (requestID_.IsEmpty()) return;
  // Cancelled first, so that the result handled below is not delivered a second time through the
  // handler.
  results_.CancelAll();
  // Closing waits for the work that was sent to the connection, the copy among it.
  intermediate_->Close();
  OnBackupDBOperationFinish(operation_->Succeeded());
}

// One backup that cannot be examined outweighs one that was found: with data in the first and an
// unknown second, the answer is nothing, not true.
std::optional<bool> HasMetaBackup(const ChatFiles& files) {
  bool found = false;
  for (const MetaBackupKind* kind : {&kStartupBackup, &kRealtimeBackup}) {
    const FileContent content = ExamineFile(files.PartitionPath(kind->name));
    if (content == FileContent::kUnknown) return std::nullopt;
    found = found || content == FileContent::kData;
  }
  return found;
}

std::optional<bool> CheckMetaDbCorrupted(const ChatFiles& files) {
  const Text path = files.PartitionPath(kMetaName);
  const FileContent content = ExamineFile(path);
  // The backups matter only when the meta database is missing or empty. In the other two cases
  // false merely fills the value, and it is not read as an answer.
  const std::optional<bool> backedUp =
      content == FileContent::kData || content == FileContent::kUnknown ? false : HasMetaBackup(files);
  if (content == FileContent::kUnknown || !backedUp) {
    QLOG(kWarning) << "[PartitionDatabaseMgr::CheckMetaDbCorrupted] can not look at meta_db or its backups";
    return std::nullopt;
  }
  // An empty file would open as a new database.
  // Only damage that a fresh connection confirms lets the backup take its place.
  if (content == FileContent::kData) {
    // A file that fails to open but shows no damage on the second connection counts as not
    // corrupted, so it is not replaced. The second connection is made only if the first was
    // unusable.
    return !CanOpen(files, path) &&
           OpenCopy(files, "meta_db_check_corrupt", path, ConnectionType::kSync)->IsDamaged();
  }
  QLOG(kInfo) << "[PartitionDatabaseMgr::CheckMetaDbCorrupted] meta_db not exist, path:" << path;
  // A missing or empty meta database with a backup was lost; without a backup there is nothing to
  // recover, as on a first start.
  const bool lost = *backedUp;
  QLOG(kInfo)
      << (lost
              ? "[PartitionDatabaseMgr::CheckMetaDbCorrupted] meta_db not exist, meta_db_backup, part0 db are all "
                "exist, meta_db should be corrupted, path:"
              : "[PartitionDatabaseMgr::CheckMetaDbCorrupted] meta_db not exist and not corrupted, path:")
      << path;
  return lost;
}

bool RecoverDataBaseMeta(const ChatFiles& files, const MetaBackupKind& kind) {
  const Text meta = files.PartitionPath(kMetaName);
  const bool restored = Restore(files, files.PartitionPath(kind.name), meta);
  QLOG(kInfo) << "[PartitionDatabaseMgr::RecoverDataBaseMeta] recover meta_db success, path:" << meta
              << ", success:" << restored;
  return restored;
}

}  // namespace qoro_data
