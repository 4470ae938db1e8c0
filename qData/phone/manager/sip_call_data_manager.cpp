#include "phone/manager/sip_call_data_manager.h"

#include "phone/files/sip_call_data_migrator.h"
#include "phone/index/pbx_data.h"
#include "phone/phone_log.h"
#include "platform/registry.h"
#include "storage/text_util.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

constexpr char kVersionKey[] = "sip_db_version";

// Before the main database of `jid` starts afresh or loses its messages.
bool ForgetIndexedMessages(const Text& jid) {
  auto* const index =
      dynamic_cast<CQoroPBXData*>(static_cast<IQoroPBXData*>(Dvn::GetQoroAppPropDataApi(Dvn::kPBXData)));
  const bool forgotten = index ? index->ForgetMessagesOf(jid) : SipCallDataMigrator::RemoveIndexFiles(jid);
  if (!forgotten) QLOG(kError) << "[CSipCallDataManager] the index may keep messages that the store lost";
  return forgotten;
}

}  // namespace

bool CSipCallDataManager::IsDBValid() { return IsUsable(connection_); }

bool CSipCallDataManager::Initialize(const SipDBInitInfo& hostInit, Text& keyOut) {
  // The host may drop its records once onKeyApplied has told it of a key.
  const SipDBInitInfo init = hostInit;
  QLOG(kInfo) << "InitializeinitInfo.jid_:"
              << MaskHalfForLog(init.encKeyInfo ? init.encKeyInfo->jid : Text());
  if (!SipCallDataMigrator::ValidateInitInfo(init)) return false;
  const std::lock_guard hold(changing_);
  Release();

  const std::optional<SipDBOpenInfo> found = SipCallDataMigrator::DetectAndUpgrade(init);
  if (!found) return false;
  const bool isNew = found->IsEmpty();
  if (isNew) QLOG(kWarning) << "Initialize failed, can not decrypt current db, create new one";
  const SipDBOpenInfo file = isNew ? SipCallDataMigrator::CreateNewDBInfo(init) : *found;
  if (file.IsEmpty()) {
    QLOG(kError) << "Initialize create new db failed";
    return false;
  }

  // An old index that stays would answer for the new file.
  if (isNew && !ForgetIndexedMessages(init.encKeyInfo->jid)) return false;
  keyOut = file.key;
  if (!Open(init.encKeyInfo->jid, file.path, file.key)) return false;
  if (isNew && file.onOpened) file.onOpened();
  return IsDBValid();
}

bool CSipCallDataManager::InitializeWithFinalPhrase(const Text& jid, const Text& phrase) {
  QLOG(kInfo) << "InitializeWithFinalPhrasejid:" << MaskHalfForLog(jid);
  if (phrase.IsEmpty() || !SipCallDataMigrator::IsValidJid(jid)) return false;
  const std::lock_guard hold(changing_);
  Release();
  jid_ = jid;
  const Text path = SipCallDataMigrator::FindOldestMainDB(jid);
  // With another generation there, the file may be one that a carry-over left: the history is elsewhere.
  return !path.IsEmpty() && Open(jid, path, phrase, !SipCallDataMigrator::HasOtherMainDB(jid, path));
}

bool CSipCallDataManager::Open(const Text& jid, const Text& path, const Text& key, bool mayReplace) {
  // A file that the key does not open goes, so the second attempt starts an empty one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Its calls run on the host's thread, which a check of the whole file must not hold.
    connection_ = OpenSipDB(path, key, /*checkApart=*/true);
    if (IsDBValid()) {
      jid_ = jid;
      if (BringUpToDate()) return true;
      if (IsDBValid()) Close();
      return false;
    }
    if (!mayReplace) {
      QLOG(kError) << "[CSipCallDataManager::Open] the key does not open the file, which is kept";
      Close();
      return false;
    }
    // Unless the index would then answer for the empty one. One look decides: a later one may confirm what
    // this one could not tell yet.
    const bool damaged = connection_ && connection_->IsOpen() && connection_->IsDamaged();
    if (damaged && !ForgetIndexedMessages(jid)) {
      Close();
      return false;
    }
    CloseRemovingIf(damaged);
  }
  return false;
}

// All or nothing. Half an upgrade would be taken for a finished one, or would encode values a second time.
bool CSipCallDataManager::BringUpToDate() {
  UpgradeNotes notes;
  const auto steps = [&] {
    tables_.CreateTables();
    CheckDBUpgrade(notes);
    return IsDBValid();
  };
  if (!RunAllOrNothing(connection_->Handle(), steps)) return false;
  voiceMailUpgraded_ = voiceMailUpgraded_ || notes.voiceMailUpgraded;
  if (!notes.sessionDrafts.empty()) draftsByJid_[jid_] = std::move(notes.sessionDrafts);
  return true;
}

void CSipCallDataManager::CheckDBUpgrade(UpgradeNotes& notes) {
  const Text current = Dvn::IntToString(kPhoneSchemaVersion);
  Text stored;
  if (!QueryWithKey(kVersionKey, stored)) {
    QLOG(kInfo) << "[CSipCallDataManager::CheckDBUpgrade] strVersion: " << stored
                << ", new_version: " << current;
    SetKeyValue(kVersionKey, current);
    return;
  }

  QLOG(kInfo) << "[CSipCallDataManager::CheckDBUpgrade] oldVersion: " << stored
              << ", new_version: " << current;
  int version = 0;
  Dvn::StringToInt(stored, version);
  if (version < kPhoneSchemaVersion) {
    if (!UpgradeFromVersion(version, tables_, notes)) {
      QLOG(kError) << "[CSipCallDataManager::CheckDBUpgrade] pbx db migration failed, cur ver: " << version;
    }
    // Also after a failure: the check below replaces the tables that it has left incomplete.
    SetKeyValue(kVersionKey, current);
  }
  RecreateTablesWithOtherColumns(tables_);
}

bool CSipCallDataManager::Release() {
  const std::lock_guard hold(changing_);
  // A check that has not told yet leaves the file, and the next open asks again.
  CloseRemovingIf(connection_ && connection_->IsOpen() && connection_->IsDamaged());
  return true;
}

void CSipCallDataManager::CloseRemovingIf(bool damaged) {
  if (damaged) {
    MODULE_LOG(kInfo) << "CSipCallDataManager::Release, fatal error, remove sip db";
    connection_->KillDatabase();
  }
  Close();
}

void CSipCallDataManager::Close() {
  const std::lock_guard hold(changing_);
  jid_.Clear();
  tables_.Detach();
  connection_ = {};
}

Text CSipCallDataManager::GetDBDir() { return SipCallDataMigrator::GetDBDir(jid_); }

Text CSipCallDataManager::GetJid() { return jid_; }

bool CSipCallDataManager::IsVoiceMailTableUpgraded() { return voiceMailUpgraded_; }

bool CSipCallDataManager::ClearAll() {
  // In one commit, so that a refill after a kill or a power cut finds the sessions of all that is left; and
  // from the index's forgetting to the commit, so that no refill on another thread reads between them.
  const std::lock_guard hold(changing_);
  return IsDBValid() && ForgetIndexedMessages(jid_) && RunInOneCommit([this] { return tables_.ClearAll(); });
}

bool CSipCallDataManager::BeginTransaction() { return IsDBValid() && connection_->TransactionBegin(); }

bool CSipCallDataManager::CommitTransaction() {
  if (!IsDBValid()) return false;
  int result = SQLITE_OK;
  if (connection_->TransactionCommit(&result)) return true;
  if (IsCorruption(result)) connection_->MarkCorrupted();
  OnRolledBack();
  return false;
}

void CSipCallDataManager::RollbackTransaction() {
  if (!IsDBValid()) return;
  connection_->TransactionRoback();
  OnRolledBack();
}

void CSipCallDataManager::OnRolledBack() {
  tables_.settings.ClearCache();
  // The table of a session that was first asked for in the transaction has gone with it.
  for (auto& [sessionID, table] : tables_.sessionMessages) {
    if (table.IsAttached()) table.CheckDB();
  }
}

bool CSipCallDataManager::RunInOneCommit(const std::function<bool()>& steps) {
  if (!IsDBValid()) return false;
  const bool began = sqlite3_get_autocommit(connection_->Handle()) && BeginTransaction();
  const bool done = steps();
  return (!began || CommitTransaction()) && done;
}

}  // namespace qoro_data
