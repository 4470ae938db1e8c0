#include "phone/index/pbx_data.h"

#include <set>

#include "phone/files/sip_call_data_migrator.h"
#include "phone/manager/sip_call_data_manager.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

// Hears of an index that met what looks like damage, which the next heart beat then replaces when the
// worker's check has confirmed it. A failure of the moment gives the same codes, so what is queued for the
// index stays until then.
class PBXSQLiteErrorHandler final : public SQLOperationSink {
 public:
  void notify(SQLOperation* operation) override {
    SQLConnection* const connection = operation ? operation->GetConnection() : nullptr;
    if (!connection || !IsCorruption(operation->Result())) return;
    const SQLConnection::Damage damage = operation->FoundDamage(connection);
    if (connection->Name() != "qoro.sip.index.enc2.db") return;
    QLOG(kInfo) << "[PBXSQLiteErrorHandler::notify] index db error:" << operation->Result();
    if (damage != SQLConnection::Damage::kConfirmed) return;
    // Not DropAll: by now the runner may hold writes for another connection.
    if (SQLOperationRunner* runner = kPhoneIndexRoute.Runner()) runner->DropAllForConn(connection);
  }
};

// Of a message that two tables hold, the first one read.
RecordList<qSipMessageItemData> OncePerID(RecordList<qSipMessageItemData> messages) {
  std::set<Text> seen;
  std::erase_if(messages, [&](const auto& message) { return !seen.insert(message->message_id).second; });
  return messages;
}

}  // namespace

CQoroPBXData::CQoroPBXData() : errorSink_(ulk::make_ref<PBXSQLiteErrorHandler>()) {}

CQoroPBXData::~CQoroPBXData() { Term(); }

bool CQoroPBXData::Init(const SipDBInitInfo& init) {
  // The old runner first finishes all that it has got.
  runner_.reset();
  runner_ = std::make_unique<SQLOperationRunnerImp>(RunnerKind::kPhoneIndex);
  runner_->Init();
  // An index that looks damaged as it opens is read whole behind the worker's work, not on the host's thread.
  const DamageChecksElsewhere checks = ChecksOnThreadOf(runner_.get(), kCheckApartWait);

  if (tables_.IsInitialized()) {
    tables_.OpenIfClosed();
    return true;
  }
  if (!SipCallDataMigrator::ValidateInitInfo(init)) return false;
  tables_.Open(init);
  return true;
}

void CQoroPBXData::HeartBeat() {
  if (!runner_) return;
  {
    const DamageChecksElsewhere checks = ChecksOnThreadOf(runner_.get(), kCheckApartWait);
    tables_.OpenIfClosed();
  }
  runner_->HeartBeat(DBType::kPhone);
}

void CQoroPBXData::Reset() {
  // An index that stayed closed notes for its next open that it has missed texts.
  if (runner_) {
    // The index closes next: one that looks damaged as it opens stays as it is, and its next open asks again.
    const DamageChecksElsewhere checks = ChecksBeforeClose();
    tables_.OpenIfClosed();
    runner_->Reset();
  }
  tables_.Close();
}

void CQoroPBXData::Term() {
  if (runner_) {
    if (runner_->HasThread()) {
      const DamageChecksElsewhere checks = ChecksBeforeClose();
      tables_.OpenIfClosed();
    }
    runner_->Flush();
    runner_->Term();
  }
  tables_.Close();
}

void CQoroPBXData::NotifyAppInActive() {
  if (runner_) runner_->NotifyAppInActive();
}

bool CQoroPBXData::SearchMessages(const SipCallMsgSearchRequest& request, Text& requestID,
                                  ISipCallMsgSearchSink* sink) {
  return sink && tables_.Index().Search(request, requestID, *sink);
}

bool CQoroPBXData::CancelSearch(const Text& requestID) {
  return runner_ && runner_->CancelPendingOperation(requestID);
}

bool CQoroPBXData::AddMessageItem(const qSipMessageItemData* message) {
  return tables_.Cache().AddMessageItem(message);
}

bool CQoroPBXData::AddMessageItems(const RecordList<qSipMessageItemData>& messages,
                                   ISQLOperationErrorCallBack* callback, Text& requestID) {
  return tables_.Cache().PostInserts(CSipCallMessageInfoCacheTable::AddMessages(messages), callback,
                                     requestID);
}

bool CQoroPBXData::DeleteMessageItem(const Text& messageID) { return DeleteMessageItems({messageID}); }

bool CQoroPBXData::DeleteMessageItems(const std::vector<Text>& messageIDs) {
  return tables_.Cache().DeleteMessageItems(messageIDs);
}

bool CQoroPBXData::UpdateMessage(const qSipMessageItemData* message) {
  return tables_.Cache().UpdateMessage(message);
}

bool CQoroPBXData::UpdateAllReadStatus(const Text& sessionID, uint32_t status) {
  return tables_.Cache().UpdateAllReadStatus(sessionID, status);
}

bool CQoroPBXData::MakeAddMessageSQL(const qSipMessageItemData& message, std::vector<SQLExecParam>& out) {
  out.push_back(CSipCallMessageInfoCacheTable::AddMessage(message));
  return true;
}

bool CQoroPBXData::ExecAddMessageSQLs(const std::vector<SQLExecParam>& statements) {
  return statements.empty() || tables_.Cache().Queue(statements);
}

bool CQoroPBXData::DeleteMessagesOfSession(const Text& sessionID) {
  return tables_.Cache().DeleteMessagesOfSession(sessionID);
}

bool CQoroPBXData::DeleteMessagesOfLocalSid(const Text& localSid) {
  return tables_.Cache().DeleteMessagesOfLocalSid(localSid);
}

bool CQoroPBXData::MigrateMsgDataForLocalSearchIndex() {
  QLOG(kInfo) << "[CSipCallDataManager::MigrateMsgDataForLocalSearchIndex] load local all messages";
  auto* const phone = dynamic_cast<CSipCallDataManager*>(
      static_cast<ISipCallDataManager*>(Dvn::GetQoroAppPropDataApi(Dvn::kSipCallData)));
  // Every table of texts, also of a session that the host never recorded or whose record went. Posted before
  // the store lets go of the file or of its messages on another thread, which the index then forgets.
  bool posted = false;
  const auto post = [&](RecordList<qSipMessageItemData> messages) {
    QLOG(kInfo)
        << "[CSipCallDataManager::MigrateMsgDataForLocalSearchIndex]start for all local messages create index";
    // Also with no messages, which leaves the index empty as the store is.
    posted = tables_.PostRefill(CSipCallMessageInfoCacheTable::AddMessages(OncePerID(std::move(messages))),
                                this, batchReqId_);
  };
  if (!phone || !phone->PostEveryMessage(post)) {
    QLOG(kInfo) << "[CSipCallDataManager::MigrateMsgDataForLocalSearchIndex] Get messages failed!";
    return false;
  }
  return posted;
}

bool CQoroPBXData::ForgetMessagesOf(const Text& jid) {
  if (!tables_.IsInitialized() || tables_.Jid() != jid) return SipCallDataMigrator::RemoveIndexFiles(jid);
  // Sent now, what is queued could meet another process's hold on the index and be lost while the index
  // keeps its rows. It goes with the rows that the emptying drops, or stays queued in its order.
  std::vector<Ref<SQLOperation>> queued;
  if (runner_) {
    queued = runner_->TakeAllForConn(tables_.GetIndexConnection());
    runner_->WaitForPosted();
  }
  bool emptied = false;
  const bool forgotten = tables_.ForgetMessages(emptied);
  if (!runner_) return forgotten;
  if (!emptied) {
    for (const Ref<SQLOperation>& operation : queued) runner_->Post(operation.get());
  }
  runner_->WaitForPosted();
  return forgotten;
}

void CQoroPBXData::OnSQLOperationResult(const Text& requestID, bool failed) {
  QLOG(kInfo) << "[CSipCallDataManager::OnSQLOperationResult] batch create index end";
  QLOG(kInfo) << "[CSipCallDataManager::OnSQLOperationResult] "
              << (!failed && requestID == batchReqId_ ? "success" : "failed");
}

}  // namespace qoro_data
