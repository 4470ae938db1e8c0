#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "mail/mail_tables.h"
#include "storage/connection_mgr.h"
#include "storage/connection_pair.h"

namespace qoro_data {

// What says where a mail file lies.
struct MailAccount {
  Text subDirectory;
  Text email;
  Text userId;
};

// The file of the open account: its place, its two connections and its tables.
class MailTableMgr final : public SQLConnectionMgr, public IInitIndexTokOperationCallBack {
 public:
  MailTableMgr();

  void SetRootDir(const Text& folder) { rootDir_ = folder; }

  // The runner must have its thread. A file that `passphrase` does not open is replaced by an empty one,
  // unless `keepUnopened`: then it stays as it is, closed.
  void Init(const MailAccount& account, const SecretText& passphrase, bool keepUnopened = false);
  // Silences what is posted, waits for the work that the runner has sent to its thread, and closes.
  void ResetState();
  bool IsDBPassPhraseCorrect(const MailAccount& account, const SecretText& passphrase);

  MailTables& Tables() { return tables_; }
  bool IsIndexReady() const { return indexReady_; }

  const Text& SubDirectory() const { return account_.subDirectory; }
  const Text& FileName() const { return fileName_; }
  Text GetMailFolder(bool withAccountFolder) const;
  // Empty when the sub-directory leads out of the root, or e-mail and user id do not make one component of a
  // path.
  Text GetAccountMailFolder(const MailAccount& account) const;

  SQLConnection* FindConnectionWithSQLitePtr(sqlite3* handle) override {
    return handle ? file_.Find(handle) : nullptr;
  }
  bool SafeToKillAllConnections() override { return !file_.IsInUse(); }
  bool SafeToKillIndexConnection() override { return true; }
  bool KillAllConnections() override;
  bool KillIndexConnection() override { return true; }
  bool InitializeAllConnections() override;
  bool CheckDBCorrupted() override { return file_.NeedsReopen() || (indexRepair_ && *indexRepair_); }
  bool InitializeIndexConnection() override;
  bool IsIndexConnectionCorrupted() override { return false; }
  SQLConnection* GetIndexConnection() override { return file_.worker.get(); }

  void OnInitIndexTokOperationResult(const Text& requestID, bool registered) override;

  // Whether writes that met what looks like damage wait to run again (see KeptWrites).
  bool HasKeptWrites() const { return kept_->IsHolding(); }
  // The repair that the heart beat would make, for a close: an undelivered notice of the damage holds the
  // connections, but nobody would deliver it after the close. The kept writes are queued again. The repair of
  // the indexes reads them whole, which it does only if `mayReadWhole`: otherwise the file stays closed, and
  // the writes stay kept for its next Init, which sends that repair to the worker.
  void RepairBeforeClose(bool mayReadWhole);
  // The files that a close left with kept writes and that no Init has opened since, with what opens each,
  // and forgets them: nothing would run those writes after the last close.
  std::vector<std::pair<MailAccount, SecretText>> TakeFilesWithKeptWrites();

 private:
  // Queues the kept writes again, in their order and before any later one. They are forgotten when the file
  // goes.
  void Rerun(std::vector<SQLExecParams> operations);
  Text GetRootDir(const Text& subDirectory) const;
  Text DatabaseFolder(const MailAccount& account) const;
  // Creates the folders and removes what older versions left. Empty, with nothing done, when the account can
  // have no file.
  Text GetMailDBPath(const MailAccount& account);
  void RemoveLegacyFolder(const Text& databaseFolder) const;
  void DetachTables();

  Text rootDir_;
  // Closing forgets only its e-mail.
  MailAccount account_;
  SecretText passphrase_;
  Text fileName_;

  ConnectionPair file_;
  // Holds the sinks of all that is posted.
  CancelScope callbacks_;
  MailTables tables_;
  Text tokenizerRequestID_;
  std::atomic<bool> indexReady_ = false;
  // The files whose worker met damage, for their next open.
  std::set<Text> indexesToCheck_;
  // Over once the repair of the indexes that a heart beat sent to the worker has run, or was dropped; the
  // file stays closed until a later beat opens it.
  std::shared_ptr<std::atomic<bool>> indexRepair_;

  // Those of the file that was opened last, and by path those of each file that was open before: a close
  // whose check could not tell leaves them for the file's next open.
  std::shared_ptr<KeptWrites> kept_ = std::make_shared<KeptWrites>();
  std::map<Text, std::shared_ptr<KeptWrites>> keptByPath_;
  // By path, whether the kept writes that the file's last open queued again may not have been stored yet.
  std::map<Text, std::shared_ptr<std::atomic<bool>>> runningAgain_;
  // By path, the account and passphrase of each file that a close left them for, until its next open.
  std::map<Text, std::pair<MailAccount, SecretText>> leftWithKeptWrites_;
};

}  // namespace qoro_data
