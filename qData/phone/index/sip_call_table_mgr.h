#pragma once

#include <atomic>
#include <memory>

#include "phone/index/index_tables.h"
#include "phone/tables/phone_table.h"
#include "storage/connection_mgr.h"

namespace qoro_data {

// The connection and the tables of the text-message index. The main phone database has no runner and is not
// known here.
class CSipCallTableMgr final : public SQLConnectionMgr, public IInitIndexTokOperationCallBack {
 public:
  CSipCallTableMgr();

  // `init` must be valid, and the runner must have its thread.
  void Open(const SipDBInitInfo& init);
  // Waits for the work that the runner has sent to its thread. No sink of what was posted before is
  // called afterwards.
  void Close();
  // Tries again to open an index whose files could not be looked at when it was opened. It then starts
  // empty, as a new one also at its next open: the texts stored meanwhile are only in the store.
  void OpenIfClosed();

  bool IsInitialized() const { return init_.has_value(); }
  bool IsReady() const;
  // Since the index started empty, or let go of its rows or of texts that the store took, until a refill
  // that was posted after that has been stored; and from the post of a refill until one is stored.
  bool NeedsRefill() const { return refills_->unstored.load() || refills_->met.load() < needs_.load(); }
  // Replaces all that the index holds with `inserts`, and stores its version, which it lacks until then:
  // all or nothing, on the worker, behind the queued writes. `callback` hears how it ended.
  bool PostRefill(SQLExecParams inserts, ISQLOperationErrorCallBack* callback, Text& requestID);
  Text Jid() const { return init_ ? init_->encKeyInfo->jid : Text(); }
  // The main database is about to start afresh or lose its messages: the tables start empty and the index
  // counts as rebuilt, also at its next open. False when it may keep its messages: the store must then not
  // change. `emptied` says whether the tables are empty all the same, which a refill then fills.
  bool ForgetMessages(bool& emptied);
  Text LeadingText() const { return init_ ? init_->leadingText : Text(); }
  CSipCallMessageInfoCacheTable& Cache() { return cache_; }
  CSipCallMessageIndexTable& Index() { return index_; }

  bool IndexDBHealthCheck() override;
  SQLConnection* FindConnectionWithSQLitePtr(sqlite3* handle) override;
  bool SafeToKillAllConnections() override { return true; }
  bool SafeToKillIndexConnection() override;
  bool KillAllConnections() override { return true; }
  bool KillIndexConnection() override;
  bool InitializeAllConnections() override { return true; }
  bool CheckDBCorrupted() override { return false; }
  bool InitializeIndexConnection() override;
  bool IsIndexConnectionCorrupted() override { return connection_ && connection_->IsCorrupted(); }
  SQLConnection* GetIndexConnection() override { return connection_.get(); }

  void OnInitIndexTokOperationResult(const Text& requestID, bool registered) override;

 private:
  // False for a file whose tables must be rebuilt: a new one, or one that lost its texts or missed some. A
  // refill writes the version.
  bool HasVersion();
  void DetachTables();

  // Whatever it held, the index now lacks texts of the store, and so stays until a refill.
  void NoteNeed() { ++needs_; }

  // Counted on the worker, where a refill ends: the needs that it met, and whether the last one posted is
  // still to be stored.
  struct Refills {
    std::atomic<uint64_t> met = 0;
    std::atomic<bool> unstored = false;
  };

  std::optional<SipDBInitInfo> init_;
  Ref<SQLConnection> connection_;
  std::atomic<uint64_t> needs_ = 0;
  const std::shared_ptr<Refills> refills_ = std::make_shared<Refills>();
  bool forget_ = false;
  // Since an open that could not look at the files, or that left the index unready.
  bool closed_ = false;
  // The user whose index closed while it took no writes, which it then lacks: its next open starts empty.
  Text missedBy_;

  // Holds the sinks of all that is posted, which must not be heard once this object is gone.
  CancelScope callbacks_;
  CSipCallMessageIndexTable index_;
  CSipCallMessageInfoCacheTable cache_;
  PhoneSettingsTable settings_{connection_, "sip_index_kv_table"};
};

}  // namespace qoro_data
