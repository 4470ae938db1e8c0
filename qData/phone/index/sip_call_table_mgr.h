#pragma once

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
  bool WasRebuilt() const { return rebuilt_; }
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
  // Writes the version into a file that has none, and gives true for such a file: its tables must be rebuilt.
  bool CheckDBUpgrade();
  void DetachTables();

  std::optional<SipDBInitInfo> init_;
  Ref<SQLConnection> connection_;
  bool rebuilt_ = false;
  bool forget_ = false;
  // Since an open that could not look at the files, or that left the index unready.
  bool closed_ = false;

  // Holds the sinks of all that is posted, which must not be heard once this object is gone.
  CancelScope callbacks_;
  CSipCallMessageIndexTable index_;
  CSipCallMessageInfoCacheTable cache_;
  PhoneSettingsTable settings_{connection_, "sip_index_kv_table"};
};

}  // namespace qoro_data
