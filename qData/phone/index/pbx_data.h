#pragma once

#include "phone/index/sip_call_table_mgr.h"
#include "qdata/phone/pbx_data.h"
#include "storage/data_object.h"
#include "storage/runner/runner.h"
#include "storage/store_registry.h"

namespace qoro_data {

// Its database follows the host's Init, so it has no use for the data events.
class CQoroPBXData final : public IQoroPBXData,
                           public DataObject,
                           public ISQLOperationErrorCallBack,
                           private SQLStore {
 public:
  CQoroPBXData();
  ~CQoroPBXData() override;

  void HeartBeat() override;
  void Reset() override;
  void Term() override;
  void NotifyAppInActive() override;
  SQLConnectionMgr* GetSipCallTableMgr() override { return &tables_; }
  SQLOperationRunner* GetIndexSQLOperationRunner() override { return runner_.get(); }
  SQLOperationSink* GetSQLiteErrorHandler() override { return errorSink_.get(); }
  bool Init(const SipDBInitInfo& init) override;
  bool IsIndexDBReady() override { return tables_.IsReady(); }
  Text GetInitLeadingText() override { return tables_.LeadingText(); }
  bool SearchMessages(const SipCallMsgSearchRequest& request, Text& requestID,
                      ISipCallMsgSearchSink* sink) override;
  bool CancelSearch(const Text& requestID) override;
  bool AddMessageItem(const qSipMessageItemData* message) override;
  bool AddMessageItems(const RecordList<qSipMessageItemData>& messages, ISQLOperationErrorCallBack* callback,
                       Text& requestID) override;
  bool DeleteMessageItem(const Text& messageID) override;
  bool DeleteMessageItems(const std::vector<Text>& messageIDs) override;
  bool UpdateMessage(const qSipMessageItemData* message) override;
  bool UpdateAllReadStatus(const Text& sessionID, uint32_t status) override;
  bool MakeAddMessageSQL(const qSipMessageItemData& message, std::vector<SQLExecParam>& out) override;
  bool ExecAddMessageSQLs(const std::vector<SQLExecParam>& statements) override;
  bool DeleteMessagesOfSession(const Text& sessionID) override;
  bool DeleteMessagesOfLocalSid(const Text& localSid) override;
  bool IsIndexDBNewlyCreated() override { return tables_.NeedsRefill(); }
  bool MigrateMsgDataForLocalSearchIndex() override;

  // The main database of `jid` has started afresh or lost its messages: the index lets go of its copy before
  // that database changes, so that no search finds what the store no longer has and the host's next refill
  // matches the store. False when a copy may be left, and the store must then keep what it has.
  bool ForgetMessagesOf(const Text& jid);

  // The end of a refill.
  void OnSQLOperationResult(const Text& requestID, bool failed) override;

 private:
  SQLConnectionMgr* StoreConnections() override { return GetSipCallTableMgr(); }
  SQLOperationRunner* StoreRunner() override { return nullptr; }
  SQLOperationRunner* StoreIndexRunner() override { return GetIndexSQLOperationRunner(); }
  SQLOperationSink* StoreErrorSink() override { return GetSQLiteErrorHandler(); }

  CSipCallTableMgr tables_;
  std::unique_ptr<SQLOperationRunner> runner_;
  const Ref<SQLOperationSink> errorSink_;
  Text batchReqId_;
  StoreRegistration registration_{DBType::kPhone, this};
};

}  // namespace qoro_data
