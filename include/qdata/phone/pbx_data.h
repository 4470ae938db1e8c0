#pragma once

#include <map>
#include <vector>

#include "qdata/phone/keys.h"
#include "qdata/phone/messages.h"
#include "qdata/sql_exec_param.h"

namespace qoro_data {

struct SipCallMsgSearchRequest {
  Text keyword;  // an FTS4 match expression; a malformed one finds nothing
  // Bounds of `create_time`, both included. Both 0 means no bounds.
  uint64_t startTime = 0;
  uint64_t endTime = 0;
};

struct SipCallMsgSearchHit {
  Text sessionId;  // the message's local_sid when it has no session id
  Text messageId;
  Text offsets;  // as FTS4's offsets() gives them: column, term, byte offset and size of each match

  bool operator==(const SipCallMsgSearchHit&) const = default;
};

// By the session id of the hit, then by message id.
using SipCallMsgSearchMessages = std::map<Text, std::map<Text, Ref<qSipMessageItemData>>>;

class ISipCallMsgSearchSink {
 public:
  virtual ~ISipCallMsgSearchSink() = default;
  // At most 1000 hits, newest first. `messages` may lack the record of a hit.
  virtual void OnSearchResult(const Text& requestID, const std::vector<SipCallMsgSearchHit>& hits,
                              const SipCallMsgSearchMessages& messages) = 0;
};

// The search index over text messages: a second database, which the host keeps in step with the messages that
// it stores through ISipCallDataStorage. Writes are queued for a worker thread, and true says only that they
// were taken; a search sees all writes before it. A message needs an id and a text to be indexed.
//
// Any thread may call it, but Init, Reset, Term and HeartBeat must not overlap another call. Callbacks come
// on the thread that asked, in its ulk::run_pending_messages, and must live until then, or until Reset, Term
// or the client's Uninit has returned: none is called afterwards.
class IQoroPBXData {
 public:
  // To be called regularly: commits the writes that are due, and replaces a damaged index with an empty one.
  virtual void HeartBeat() = 0;
  // These close the database once the queued writes have run. Term also ends the worker thread.
  virtual void Reset() = 0;
  virtual void Term() = 0;
  virtual void NotifyAppInActive() = 0;

  virtual SQLConnectionMgr* GetSipCallTableMgr() = 0;
  // Null before the first Init.
  virtual SQLOperationRunner* GetIndexSQLOperationRunner() = 0;
  virtual SQLOperationSink* GetSQLiteErrorHandler() = 0;

  // Takes key records of type kSipIndexDB. False only when they are not valid; whether the database opened
  // shows in IsIndexDBReady. A database that is open stays as it is. One whose file could not be looked at
  // opens at the next Init or HeartBeat, or before Reset or Term, as a new one.
  virtual bool Init(const SipDBInitInfo& init) = 0;
  virtual bool IsIndexDBReady() = 0;
  virtual Text GetInitLeadingText() = 0;

  // The sink is not called when the search finds the index damaged.
  virtual bool SearchMessages(const SipCallMsgSearchRequest& request, Text& requestID,
                              ISipCallMsgSearchSink* sink) = 0;
  // Reaches only what is still queued. A search never is, so it gives false for one.
  virtual bool CancelSearch(const Text& requestID) = 0;

  // A message that is already indexed stays as it is.
  virtual bool AddMessageItem(const qSipMessageItemData* message) = 0;
  // Sent to the worker at once. False, without a callback, when none of the messages can be indexed.
  virtual bool AddMessageItems(const RecordList<qSipMessageItemData>& messages,
                               ISQLOperationErrorCallBack* callback, Text& requestID) = 0;
  // The writes by ids match them as stored, case and all. Each gives false for an empty id, and
  // DeleteMessageItems for a list that holds none but empty ones.
  virtual bool DeleteMessageItem(const Text& messageID) = 0;
  virtual bool DeleteMessageItems(const std::vector<Text>& messageIDs) = 0;
  virtual bool UpdateMessage(const qSipMessageItemData* message) = 0;
  virtual bool UpdateAllReadStatus(const Text& sessionID, uint32_t status) = 0;
  // Collects inserts in `out`, which ExecAddMessageSQLs then queues as one write.
  virtual bool MakeAddMessageSQL(const qSipMessageItemData& message, std::vector<SQLExecParam>& out) = 0;
  virtual bool ExecAddMessageSQLs(const std::vector<SQLExecParam>& statements) = 0;
  virtual bool DeleteMessagesOfSession(const Text& sessionID) = 0;
  // Only those that have no session id.
  virtual bool DeleteMessagesOfLocalSid(const Text& localSid) = 0;

  // Whether the index lacks texts of the store, and so needs MigrateMsgDataForLocalSearchIndex: it started
  // empty, let go of its rows, or was closed while it took no writes. It answers so, also at its next opens,
  // until a refill that answered true is stored, and false from then until the next need. A refill that the
  // index could not store leaves it true and the index as it was; one that another process's write lock
  // refuses waits, as the writes before it do, for the next heart beat, and leaves it true until then.
  virtual bool IsIndexDBNewlyCreated() = 0;
  // Reads every text message that the file of ISipCallDataStorage holds, on this thread: those of every
  // session's table, also of a session that has no record, and the local ones, also after a DropTable that
  // answered false or was rolled back. Posts them as one write, which replaces all that the index holds, all
  // or nothing: IsIndexDBNewlyCreated answers false once it is stored. Another thread may be in the store
  // meanwhile: the read sees the store at one time, and a ClearAll, Release or Initialize there comes wholly
  // before the refill or after it. False, with nothing posted, when they cannot all be read, as while the
  // store is closed or while another thread starts, closes or clears it.
  virtual bool MigrateMsgDataForLocalSearchIndex() = 0;

  virtual ~IQoroPBXData() = default;
};

}  // namespace qoro_data
