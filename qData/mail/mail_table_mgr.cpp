#include "mail/mail_table_mgr.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "mail/index_repair.h"
#include "platform/files.h"
#include "platform/log.h"
#include "storage/files/db_files.h"
#include "storage/runner/runner.h"
#include "storage/runner/submit.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

constexpr char kWorkerConnectionName[] = "asyn_mail_db";
constexpr char kFileName[] = "mail.asyn.encv3.db";

// Whether `path` is `folder` or lies in it, after links are followed. True when that cannot be told.
bool MayLieIn(const Text& path, const Text& folder) {
  std::error_code innerError;
  std::error_code outerError;
  const auto inner = std::filesystem::weakly_canonical(path.str(), innerError);
  const auto outer = std::filesystem::weakly_canonical(folder.str(), outerError);
  return innerError || outerError ||
         std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// The repair of a file's indexes, which says that it is over once it has run or was dropped unrun.
class IndexRepair {
 public:
  IndexRepair(Text path, SecretText key, std::shared_ptr<std::atomic<bool>> over)
      : path_(std::move(path)), key_(std::move(key)), over_(std::move(over)) {}
  IndexRepair(const IndexRepair&) = delete;
  IndexRepair& operator=(const IndexRepair&) = delete;
  ~IndexRepair() { *over_ = true; }

  void Run() const { RepairMailIndexes(path_, key_); }

 private:
  const Text path_;
  const SecretText key_;
  const std::shared_ptr<std::atomic<bool>> over_;
};

}  // namespace

MailTableMgr::MailTableMgr() {
  for (Table* table : tables_.Ordinary()) table->SetCancelScope(&callbacks_);
  for (Table* table : tables_.Indexes()) table->SetCancelScope(&callbacks_);
}

Text MailTableMgr::GetRootDir(const Text& subDirectory) const {
  return rootDir_.IsEmpty() || subDirectory.IsEmpty() ? rootDir_ : rootDir_ + subDirectory + "/";
}

Text MailTableMgr::GetAccountMailFolder(const MailAccount& account) const {
  const Text name = account.email + "_" + account.userId;
  if (!IsSubFolder(account.subDirectory) || !IsPathComponent(name)) return {};
  return GetRootDir(account.subDirectory) + "mail/" + name + "/";
}

Text MailTableMgr::DatabaseFolder(const MailAccount& account) const {
  if (!account.email.IsEmpty()) return GetAccountMailFolder(account);
  return IsSubFolder(account.subDirectory) ? GetRootDir(account.subDirectory) + "mail/" : Text();
}

Text MailTableMgr::GetMailFolder(bool withAccountFolder) const {
  return DatabaseFolder(withAccountFolder ? account_ : MailAccount{.subDirectory = account_.subDirectory});
}

Text MailTableMgr::GetMailDBPath(const MailAccount& account) {
  const Text base = GetRootDir(account.subDirectory);
  const Text folder = DatabaseFolder(account);
  if (base.IsEmpty() || folder.IsEmpty()) return {};

  CreateFoldersDurably(folder);
  RemoveDatabase(folder + "mail.asyn.db");
  if (!account.subDirectory.IsEmpty()) RemoveLegacyFolder(folder);
  fileName_ = kFileName;
  return folder + fileName_;
}

void MailTableMgr::RemoveLegacyFolder(const Text& databaseFolder) const {
  const Text legacy = rootDir_ + "mail";
  // One that cannot be looked at stays until a later start.
  const FileContent found = ExamineFile(legacy);
  if (found == FileContent::kMissing || found == FileContent::kUnknown || MayLieIn(databaseFolder, legacy))
    return;
  // A probe for another account must not take the open account's file away.
  if (file_.worker && MayLieIn(file_.worker->Path(), legacy)) return;
  dvn_fs_rmdirs(legacy);
}

bool MailTableMgr::IsDBPassPhraseCorrect(const MailAccount& account, const SecretText& passphrase) {
  if (!file_.worker && account_.email.IsEmpty()) {
    account_.subDirectory = account.subDirectory;
    account_.userId = account.userId;
  }
  const Text path = GetMailDBPath(account);
  const FileLook found = LookAtFile(path);
  QLOG(kInfo) << "IsDBPassPhraseCorrect:, IsDBPassPhraseCorrect db path:" << kMasked
              << ", mail db size:" << found.size;
  // A file that cannot be looked at may be there, and a wrong key would take it for damaged.
  if (found.content == FileContent::kUnknown) return false;
  if (found.content != FileContent::kData) {
    QLOG(kInfo)
        << "IsDBPassPhraseCorrectIsDBPassPhraseCorrect db file does not exist, consider the pass phrase as correct";
    return true;
  }

  const auto probe = ulk::make_ref<SQLConnection>(
      kWorkerConnectionName, path,
      SQLConnection::Options{.syncType = SyncType::kNormal, .enc = {.encrypted = true, .key = passphrase}});
  QLOG(kInfo) << "MailTableMgr::IsDBPassPhraseCorrect db can open:" << probe->IsOpen()
              << " corrupted:" << probe->IsCorrupted();
  QLOG(kInfo) << "MailTableMgr::IsDBPassPhraseCorrect result:" << IsUsable(probe);
  return IsUsable(probe);
}

void MailTableMgr::Init(const MailAccount& account, const SecretText& passphrase, bool keepUnopened) {
  ResetState();
  account_ = account;
  passphrase_ = passphrase;
  // Writes kept for a file that went, with its folder or alone, go with it: the host removed it. An open that
  // the host did not ask for makes nothing.
  if (const Text folder = DatabaseFolder(account_);
      !GetRootDir(account_.subDirectory).IsEmpty() && !folder.IsEmpty()) {
    const Text expected = folder + kFileName;
    const FileContent found = LookAtFile(expected).content;
    const auto kept = keptByPath_.find(expected);
    if (found == FileContent::kMissing && kept != keptByPath_.end() && kept->second->IsHolding()) {
      QLOG(kError) << "[MailTableMgr::Init] the file of writes kept after damage is gone, they are dropped";
      kept->second->Take();
      leftWithKeptWrites_.erase(expected);
      indexesToCheck_.erase(expected);
      runningAgain_.erase(expected);
    }
    if (keepUnopened && found != FileContent::kData) {
      kept_ = kept != keptByPath_.end() ? kept->second : std::make_shared<KeptWrites>();
      return;
    }
  }
  const Text path = GetMailDBPath(account_);
  if (path.IsEmpty()) return;
  // Those of another file wait for its own next open, also where this one is replaced.
  std::shared_ptr<KeptWrites>& kept = keptByPath_[path];
  if (!kept) kept = std::make_shared<KeptWrites>();
  kept_ = kept;
  if (indexesToCheck_.erase(path) > 0) {
    // It reads both indexes whole: the worker runs it, sent by a heart beat or by the file's first Init after
    // a close, and a later beat opens the file. Only the last close runs it here.
    auto over = std::make_shared<std::atomic<bool>>(false);
    const auto repair = std::make_shared<IndexRepair>(path, passphrase_, over);
    if (DamageChecksElsewhere::SendFromThisThread([repair] { repair->Run(); })) {
      indexRepair_ = std::move(over);
      return;
    }
    repair->Run();
  }

  file_ = ConnectionPair("syn_mail_db", kWorkerConnectionName, path, {.encrypted = true, .key = passphrase_});
  if (!file_.IsUsable()) {
    if (keepUnopened) {
      QLOG(kWarning) << "[MailTableMgr::Init] the db does not open, keep it as it is";
      file_.Close();
      return;
    }
    // Deletes a file that is damaged or has another key, and comes here again.
    DBHealthCheck();
    return;
  }

  leftWithKeptWrites_.erase(path);
  // Out before the tables post their schema, which would wait behind them.
  std::vector<SQLExecParams> waiting = kept_->Take();
  file_.worker->KeepWritesIn(kept_);
  const DBHandles handles{.worker = HandleOf(file_.worker), .sync = file_.SyncHandle()};
  // Without it "insert or replace" skips the delete triggers, and the words of the old row stay in the index.
  Table(handles.worker).Run(Sql("PRAGMA recursive_triggers = ON;"));
  for (MailStoreTable* table : tables_.Ordinary()) table->AttachDB(handles);
  InitializeIndexConnection();
  if (waiting.empty()) return;
  Rerun(std::move(waiting));
  // Until the worker has stored them: damage that they meet again is the file's own, which reopening and
  // repairing the indexes did not mend.
  auto& running = runningAgain_[path];
  running = std::make_shared<std::atomic<bool>>(true);
  if (SQLOperationRunner* const runner = kMailRoute.Runner()) {
    runner->Flush();
    runner->PostToThread([running, kept = kept_] {
      if (!kept->IsHolding()) *running = false;
    });
  }
}

void MailTableMgr::RepairBeforeClose(bool mayReadWhole) {
  const Text path = file_.worker ? file_.worker->Path() : Text();
  const MailAccount account = account_;
  const SecretText passphrase = passphrase_;
  if (CheckDBCorrupted() && KillAllConnections()) {
    if (!mayReadWhole && indexesToCheck_.contains(path)) {
      QLOG(kInfo) << "[MailTableMgr::RepairBeforeClose] the indexes wait for the file's next open";
    } else {
      InitializeAllConnections();
    }
  }
  if (const auto kept = keptByPath_.find(path); kept != keptByPath_.end() && kept->second->IsHolding())
    leftWithKeptWrites_.insert_or_assign(path, std::pair{account, passphrase});
}

std::vector<std::pair<MailAccount, SecretText>> MailTableMgr::TakeFilesWithKeptWrites() {
  std::vector<std::pair<MailAccount, SecretText>> files;
  for (auto& [path, opening] : std::exchange(leftWithKeptWrites_, {})) {
    if (keptByPath_[path]->IsHolding()) files.push_back(std::move(opening));
  }
  return files;
}

void MailTableMgr::Rerun(std::vector<SQLExecParams> operations) {
  if (operations.empty()) return;
  QLOG(kInfo) << "[MailTableMgr::Rerun] writes that damage rolled back: " << operations.size();
  MailStoreTable& table = *tables_.Ordinary().front();
  for (SQLExecParams& statements : operations) {
    // The file met damage again: they wait for the next repair, in their order.
    if (kept_->IsHolding() || !table.Queue(statements)) kept_->Add(std::move(statements));
  }
}

bool MailTableMgr::InitializeIndexConnection() {
  sqlite3* const handle = HandleOf(file_.worker);
  if (!handle) return true;
  const auto handler = ulk::make_ref<InitIndexTokOperationHandler>(this);
  handler->Join(callbacks_);
  PostInitIndexTokOperation(handle, handler, tokenizerRequestID_, DBType::kMail);
  for (MailStoreTable* table : tables_.Indexes()) table->AttachDB({.worker = handle});
  return true;
}

void MailTableMgr::OnInitIndexTokOperationResult(const Text& requestID, bool registered) {
  if (requestID.IsEmpty() || requestID != tokenizerRequestID_) return;
  tokenizerRequestID_.Clear();
  indexReady_ = registered;
}

void MailTableMgr::DetachTables() {
  for (Table* table : tables_.Ordinary()) table->Detach();
  for (Table* table : tables_.Indexes()) table->Detach();
  indexReady_ = false;
}

void MailTableMgr::ResetState() {
  indexRepair_ = nullptr;
  callbacks_.CancelAll();
  DetachTables();
  file_.Close();
  account_.email.Clear();
  passphrase_ = SecretText();
}

// The synchronous connection is flagged only by a file that cannot be opened. Damage that the worker met
// leaves the file, and what can still be read in it.
bool MailTableMgr::KillAllConnections() {
  DetachTables();
  if (file_.sync && file_.sync->IsDamaged()) {
    // What the damage cost is lost with the file, and the host has heard of it through the error sink.
    kept_->Take();
    return file_.Kill();
  }
  if (file_.worker && file_.worker->IsCorrupted()) {
    const Text path = file_.worker->Path();
    const auto running = runningAgain_.find(path);
    if (running != runningAgain_.end() && *running->second && kept_->IsHolding() &&
        file_.worker->IsDamaged()) {
      // The writes kept after damage met it again as they ran again: they go with the file, as after damage
      // at its open.
      QLOG(kError) << "[MailTableMgr::KillAllConnections] writes kept after damage met it again, the db is "
                      "made anew";
      runningAgain_.erase(running);
      indexesToCheck_.erase(path);
      kept_->Take();
      return file_.Kill();
    }
    // Damage in an index fails every write to its table, through the triggers.
    indexesToCheck_.insert(path);
  }
  file_.Close();
  return true;
}

bool MailTableMgr::InitializeAllConnections() {
  // Copies, since Init forgets both before it takes them.
  Init(MailAccount(account_), SecretText(passphrase_));
  return true;
}

}  // namespace qoro_data
