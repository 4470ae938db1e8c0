#include "phone/index/sip_call_table_mgr.h"

#include <utility>

#include "phone/files/sip_call_data_migrator.h"
#include "platform/log.h"
#include "storage/connection_pair.h"
#include "storage/files/db_files.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

constexpr char kVersionKey[] = "sip_index_db_version";
constexpr char kCurrentVersion[] = "1";

}  // namespace

CSipCallTableMgr::CSipCallTableMgr() {
  index_.SetCancelScope(&callbacks_);
  cache_.SetCancelScope(&callbacks_);
}

void CSipCallTableMgr::Open(const SipDBInitInfo& init) {
  init_ = init;
  InitializeIndexConnection();
}

void CSipCallTableMgr::Close() {
  // The host may free its sinks once this returns.
  callbacks_.CancelAll();
  // Such as one that looks damaged, which a close leaves for its next open to check.
  if (init_ && !IsReady()) missedBy_ = Jid();
  DetachTables();
  if (connection_) connection_->Close();
  connection_ = {};
  init_.reset();
  // The next open tells from the file whether it needs a refill.
  refills_->met = needs_.load();
  refills_->unstored = false;
  forget_ = false;
  closed_ = false;
}

void CSipCallTableMgr::OpenIfClosed() {
  if (closed_ && !connection_) InitializeIndexConnection();
}

bool CSipCallTableMgr::ForgetMessages(bool& emptied) {
  emptied = false;
  if (!IsReady()) {
    // The files of an index that did not open are held by nobody here; a note in memory would not outlast a
    // restart.
    if (connection_ && connection_->IsOpen()) return false;
    if (!SipCallDataMigrator::RemoveIndexFiles(Jid())) return false;
    forget_ = true;
    emptied = true;
    return true;
  }
  // The store changes only after this, and may lose that change: without its version the index counts as
  // new at its next open, so that the host fills it again from the store.
  sqlite3* const handle = connection_->Handle();
  settings_.Init(handle);
  const bool dropped = RunAllOrNothing(handle, [&] {
    return settings_.DeleteValue(kVersionKey, kSipSection) &&
           cache_.Run(Sql("drop table if exists sms_msg_cache_table;")) &&
           index_.Run(Sql("drop table if exists sms_msg_index_table;"));
  });
  // Only a synced emptying outlasts a power cut.
  const bool synced = dropped && CheckpointDatabase(handle);
  if (!dropped) settings_.ClearCache();
  if (!synced) QLOG(kError) << "[CSipCallTableMgr::ForgetMessages] the index could not be emptied";
  cache_.CreateTable(handle, /*dropFirst=*/false);
  index_.CreateTable(handle, /*dropFirst=*/false);
  if (dropped) NoteNeed();
  emptied = dropped;
  return synced;
}

bool CSipCallTableMgr::PostRefill(SQLExecParams inserts, ISQLOperationErrorCallBack* callback,
                                  Text& requestID) {
  const uint64_t need = needs_.load();
  const std::shared_ptr<Refills> refills = refills_;
  // Until it is stored, and for good where it cannot be: the host learns so that its refill is not stored,
  // and refills again.
  refills->unstored = true;
  return cache_.PostReplacingAll(
      std::move(inserts),
      {Sql("delete from sip_index_kv_table where key=? and section=?;", kVersionKey, kSipSection),
       Sql("insert into sip_index_kv_table (key, value, section) values (?,?,?);", kVersionKey,
           kCurrentVersion, kSipSection)},
      [need, refills](bool stored) {
        refills->unstored = !stored;
        if (!stored) return;
        uint64_t met = refills->met;
        while (met < need && !refills->met.compare_exchange_weak(met, need)) {
        }
      },
      callback, callbacks_, requestID);
}

void CSipCallTableMgr::DetachTables() {
  cache_.Detach();
  index_.Detach();
  settings_.Init(nullptr);
}

bool CSipCallTableMgr::IsReady() const { return IsUsable(connection_); }

SQLConnection* CSipCallTableMgr::FindConnectionWithSQLitePtr(sqlite3* handle) {
  return handle && handle == HandleOf(connection_) ? connection_.get() : nullptr;
}

bool CSipCallTableMgr::InitializeIndexConnection() {
  if (!init_) return false;
  const std::optional<SipDBOpenInfo> found = SipCallDataMigrator::DetectAndUpgrade(*init_);
  if (!found) {
    closed_ = true;
    return false;
  }
  const bool isNew = found->IsEmpty();
  const SipDBOpenInfo file = isNew ? SipCallDataMigrator::CreateNewDBInfo(*init_) : *found;
  if (file.IsEmpty()) {
    QLOG(kError) << "InitializeIndexConnection create new db failed";
    return false;
  }

  connection_ = OpenSipDB(file.path, file.key);
  if (isNew && file.onOpened) file.onOpened();
  if (!IsReady()) {
    // Deletes a file that is damaged or has another key, and comes here again.
    IndexDBHealthCheck();
    // Its check has not told, or the file could not go. Until it opens, writes give false, so that it then
    // counts as new, also at its next open; the host hears so already.
    if (!IsReady()) {
      closed_ = true;
      NoteNeed();
    }
    return true;
  }

  // The worker shares this handle, so the statements that run on this thread come before all that is posted.
  const bool reopened = std::exchange(closed_, false);
  const bool missed = !missedBy_.IsEmpty() && missedBy_ == Jid();
  if (missed) missedBy_ = Text();
  const bool rebuild = !HasVersion() || std::exchange(forget_, false) || reopened || missed;
  if (rebuild) NoteNeed();
  // Texts written while it was closed are only in the store. The host may not ask before its next start,
  // so the index counts as new then too, until a refill has stored the version again.
  if (reopened || missed) settings_.DeleteValue(kVersionKey, kSipSection);

  sqlite3* const handle = connection_->Handle();
  const auto handler = ulk::make_ref<InitIndexTokOperationHandler>(this);
  handler->Join(callbacks_);
  Text requestID;
  PostInitIndexTokOperation(handle, handler, requestID, DBType::kPhone);
  cache_.CreateTable(handle, rebuild);
  index_.CreateTable(handle, rebuild);
  return true;
}

bool CSipCallTableMgr::HasVersion() {
  settings_.Init(connection_->Handle());
  Text stored;
  if (!settings_.GetValue(kVersionKey, stored, kSipSection, /*useCache=*/false)) return false;
  QLOG(kInfo) << "[CSipCallTableMgr::CheckDBUpgrade] oldVersion: " << stored
              << ", new_version: " << kCurrentVersion;
  return true;
}

void CSipCallTableMgr::OnInitIndexTokOperationResult(const Text& /*requestID*/, bool registered) {
  if (!registered) QLOG(kError) << "[CSipCallTableMgr::OnInitIndexTokOperationResult] no tokenizer";
}

bool CSipCallTableMgr::IndexDBHealthCheck() {
  if (!NeedsReopen({connection_.get()})) return false;
  QLOG(kInfo) << "[CSipCallTableMgr::IndexDBHealthCheck]: corrupted index connection";
  return SafeToKillIndexConnection() && KillIndexConnection() && InitializeIndexConnection();
}

bool CSipCallTableMgr::SafeToKillIndexConnection() {
  const bool safe = !connection_ || connection_->ref_count() == 1;
  QLOG(kInfo) << "[CSipCallTableMgr::SafeToKillIndexConnection]: " << (safe ? "True" : "False");
  return safe;
}

bool CSipCallTableMgr::KillIndexConnection() {
  DetachTables();
  bool killed = true;
  if (connection_ && connection_->IsDamaged() && connection_->ref_count() == 1) {
    killed = connection_->KillDatabase();
    connection_ = {};
  }
  QLOG(kInfo) << "[CSipCallTableMgr::KillIndexConnection: succeeded]";
  return killed;
}

}  // namespace qoro_data
