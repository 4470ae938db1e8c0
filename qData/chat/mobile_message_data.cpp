#include "chat/mobile_message_data.h"

#include "chat/handlers/sqlite_error_handler.h"
#include "chat/manager/im_table_mgr.h"
#include "chat/tables/per_session/table_names.h"
#include "platform/log.h"
#include "storage/statistics.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

constexpr char kIndexDeletedKey[] = "com.qoroapp.has.delete.indexdb.option";
constexpr char kIndexDeletedSection[] = "mm_has_delete_index_db";
constexpr char kSessionTableSection[] = "mm_session_table";

bool AppendPath(const ChatFiles& files, ChatFile file, bool encrypted, Text& path) {
  const Text own = files.Path(file, encrypted ? FileForm::kEncrypted : FileForm::kPlain);
  path += own;
  return !own.IsEmpty();
}

}  // namespace

CQoroMobileMessageData::CQoroMobileMessageData()
    : manager_(std::make_unique<IMTableMgr>()),
      tables_(manager_->Tables()),
      errorSink_(ulk::make_ref<SQLiteErrorHandler>()) {
  StartRunners();
}

CQoroMobileMessageData::~CQoroMobileMessageData() { Term(); }

std::vector<SQLOperationRunner*> CQoroMobileMessageData::Runners() {
  std::vector<SQLOperationRunner*> runners{&runner_, &indexRunner_};
  if (encryptionRunner_) runners.push_back(encryptionRunner_.get());
  return runners;
}

void CQoroMobileMessageData::StartRunners() {
  for (SQLOperationRunner* runner : Runners()) {
    if (!runner->HasThread()) runner->Init();
  }
}

void CQoroMobileMessageData::Term() {
  Uninit();
  for (SQLOperationRunner* runner : Runners()) {
    if (runner->HasThread()) runner->Term();
  }
}

void CQoroMobileMessageData::SetDataDirectory(const Text& directory) {
  manager_->SetDataDirectory(directory);
}

bool CQoroMobileMessageData::Init(const IMTableMgrInitParam& params) {
  Close();
  if (manager_->FilesOf(params).NamesModuleFile()) {
    QLOG(kError) << "[CQoroMobileMessageData::Init] the account's files would be the module's own";
    return false;
  }
  runner_.SetPartitionMode(params.enablePartitionDB);
  if (!manager_->ReInit(params)) return false;
  // Once the host has noted the end of an encryption in the background, the encrypted Init carries over the
  // messages that the plain store notes, also those of a later start on the plain files.
  if (int64_t state = 0; !params.encrypted && Tables().settings.GetDBEncState(state) &&
                         (state & kEncStateMessagesDone) && !(state & kEncStateCaughtUp)) {
    CreateMessageTmpTable();
  }

  // Once per account, since early indexes were built by other rules.
  CQoroIMKVTable& settings = Tables().settings.KVTable();
  int64_t deleted = 0;
  if (Text value; settings.GetValue(kIndexDeletedKey, value, kIndexDeletedSection))
    Dvn::StringToInt64(value, deleted);
  // Only on a read that ran and worked. Without the message file's worker the settings are not attached, and
  // a failed read looks like a missing note: either would take the index away at a start on a bad disk.
  if (deleted == 0 && manager_->MessageHandles().sync && settings.LastResult() == SQLITE_OK && IsOpen()) {
    const ChatFiles& files = manager_->Files();
    files.Delete(ChatFile::kIndex, files.CurrentForm());
    QLOG(kVerbose) << "[IMTableMgr::DeleteIndexDB], delete index DB:" << kMasked;
    manager_->SetIndexNeedsRebuild(files.NeedRebuildIndexDB());
    if (settings.SetValue(kIndexDeletedKey, "1", kIndexDeletedSection)) runner_.Flush();
  }
  manager_->InitializeIndexConnection();
  return true;
}

void CQoroMobileMessageData::Uninit() {
  Close();
  callbacks_.CancelAll();
}

void CQoroMobileMessageData::Close() {
  // The index takes what the message table holds once its writes have run, as an answer that this thread
  // was to hear would come no more. Only then does the close wait for the worker.
  runner_.Reset();
  if (reindexing_.load(std::memory_order_acquire) > 0 ||
      liveMessageWrites_->load(std::memory_order_acquire) > 0) {
    runner_.WaitForPosted();
    SetIndexesToStoredNow();
  }
  for (SQLOperationRunner* runner : Runners()) {
    if (runner != &runner_) runner->Reset();
  }
  ForgetReindexes();
  manager_->Uninit();
}

bool CQoroMobileMessageData::IsOpen() const { return manager_->IsOpen(); }

bool CQoroMobileMessageData::BeginTransaction() {
  return SQLExecuter::ProcessTransaction(manager_->LegacyHandle(), TransactionAction::kBegin);
}

bool CQoroMobileMessageData::CommitTransaction() {
  if (SQLExecuter::ProcessTransaction(manager_->LegacyHandle(), TransactionAction::kCommit)) return true;
  // A commit that fails can have been rolled back.
  Tables().buddyGroupValues.ClearCache();
  return false;
}

bool CQoroMobileMessageData::RollbackTransaction() {
  const bool rolledBack =
      SQLExecuter::ProcessTransaction(manager_->LegacyHandle(), TransactionAction::kRollback);
  Tables().buddyGroupValues.ClearCache();
  return rolledBack;
}

void CQoroMobileMessageData::ReportSQLStatistics() {
  for (SQLOperationRunner* runner : Runners()) runner->HeartBeat(DBType::kChat);
  DeleteBackupDB();
  ReportHourlyStatistics();
}

void CQoroMobileMessageData::NotifyAppInActive() {
  for (SQLOperationRunner* runner : Runners()) runner->NotifyAppInActive();
}

SQLConnectionMgr* CQoroMobileMessageData::StoreConnections() { return manager_.get(); }
IMTableMgr* CQoroMobileMessageData::GetIMTableMgr() { return manager_.get(); }
SQLOperationRunner* CQoroMobileMessageData::GetSQLOperationRunner() { return &runner_; }
SQLOperationRunner* CQoroMobileMessageData::GetIndexSQLOperationRunner() { return &indexRunner_; }
SQLOperationRunner* CQoroMobileMessageData::GetEncSQLOperationRunner() { return encryptionRunner_.get(); }
SQLOperationSink* CQoroMobileMessageData::GetSQLiteErrorHandler() { return errorSink_.get(); }
IMSGE2EKeyMgr* CQoroMobileMessageData::GetE2EKeyMgr() { return &Tables().e2eKeys; }

uint32_t CQoroMobileMessageData::GetIMTableMgrStatus() { return 0; }
bool CQoroMobileMessageData::IsIndexDBNeedRebuild() { return manager_->IndexNeedsRebuild(); }
void CQoroMobileMessageData::ClearIndexDBNeedRebuild() { manager_->SetIndexNeedsRebuild(false); }
int32_t CQoroMobileMessageData::GetIndexDBState() { return manager_->IsTokenizerReady(); }
Text CQoroMobileMessageData::GetUserDataFolder() { return manager_->Files().Folder(); }
Text CQoroMobileMessageData::GetEmptyString() { return {}; }
void CQoroMobileMessageData::NoOp() {}

bool CQoroMobileMessageData::GetLegacyDBPath(const IMTableMgrInitParam& params, Text& path, bool encrypted) {
  return AppendPath(manager_->FilesOf(params), ChatFile::kLegacy, encrypted, path);
}

bool CQoroMobileMessageData::GetAsynFrequentDBPath(const IMTableMgrInitParam& params, Text& path,
                                                   bool encrypted) {
  return AppendPath(manager_->FilesOf(params), ChatFile::kMessages, encrypted, path);
}

bool CQoroMobileMessageData::GetSyncOnlyDBPath(const IMTableMgrInitParam& params, Text& path,
                                               bool encrypted) {
  return AppendPath(manager_->FilesOf(params), ChatFile::kSyncOnly, encrypted, path);
}

bool CQoroMobileMessageData::GetIndexDBPath(const IMTableMgrInitParam& params, Text& path, bool encrypted) {
  return AppendPath(manager_->FilesOf(params), ChatFile::kIndex, encrypted, path);
}

void CQoroMobileMessageData::ReplaceBuddyJid(const Text& phoneNo, const Text& oldJid, const Text& newJid) {
  if (phoneNo.IsEmpty() || oldJid.IsEmpty() || newJid.IsEmpty() || oldJid == newJid) return;
  ChatTables& tables = Tables();
  // The steps below read at once or go ahead of the queue, and would miss what waits there.
  FinishQueuedWrites();

  // Another contact of the number keeps its jid, and one that the new jid has already stays.
  if (MMBuddyItem_s buddy; tables.buddies.QueryBuddyByJid(newJid, buddy)) {
    tables.buddies.DeleteBuddyByJid(oldJid);
  } else if (tables.buddies.QueryBuddyByJid(oldJid, buddy) && buddy.phoneNo == phoneNo) {
    buddy.jid = newJid;
    tables.buddies.MoveBuddy(oldJid, buddy);
  }
  tables.index.buddyCache.DeleteByJid(oldJid);
  tables.groupMembers.RunAtomically(
      {Sql("delete from qoro_mm_groupmember where buddyID=? and groupID in "
           "(select groupID from qoro_mm_groupmember where buddyID=?);",
           oldJid, newJid),
       Sql("update qoro_mm_groupmember set buddyID=? where buddyID=?;", newJid, oldJid)});
  tables.files.Run(Sql("update qoro_mm_file set sessionid=? where sessionid=?;", newJid, oldJid));

  CQoroIMKVTable& settings = tables.settings.KVTable();
  if (Text value; settings.GetValue(oldJid, value, kSessionTableSection) && !value.IsEmpty()) {
    settings.DeleteValue(oldJid, kSessionTableSection);
    settings.SetValue(newJid, value, kSessionTableSection);
  }

  // A message stays in the table that its session's ID names, whose name the database compares without
  // regard to case: those of the old jid's own table take the new jid only where that names the same table.
  const Text oldTable = MsgTableName(oldJid);
  const bool sameTable = MsgTableName(newJid).CompareNoCase(oldTable.c_str()) == 0;
  tables.messages.ForEachMessageTable([&](VURMessageTable& table) {
    if (!sameTable && table.Name().CompareNoCase(oldTable.c_str()) == 0) return;
    table.PostNow(
        table.Statement("update " + table.QuotedName() + " set buddyID=?  where buddyID=?;", newJid, oldJid));
  });
  // The messages move at once too: the host may read them as soon as this returns.
  FinishQueuedWrites();

  if (MMSessionItem_s session;
      tables.sessions.QueryOne(Sql("select * from qoro_mm_session where sessionID=?;", oldJid), session)) {
    session.sessionID = newJid;
    tables.sessions.DeleteSession(oldJid);
    tables.sessions.AddSession(session);
  }
}

}  // namespace qoro_data
