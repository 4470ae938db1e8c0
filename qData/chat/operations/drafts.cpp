// Message drafts and reply drafts. No log line shows what the user has typed.
#include "chat/handlers/traced_handler.h"
#include "chat/mobile_message_data.h"
#include "chat/operations/statements.h"
#include "platform/log.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

// Keeps message drafts in qx_draft_item and reply drafts in qx_reply_draft. Message drafts are
// found by session and thread or by their own ID, reply drafts by channel and thread. The
// asynchronous calls post or queue their work and answer the host through a callback, while the
// other queries fill the caller's object or list before they return. Most deletes are queued, so
// the order of calls decides what they remove.
constexpr ReadTrace kDraftTrace{.level = logging::kInfo,
                                .beforeNotify = "[before_notify] opertion ",
                                .statements = "[ParseDraftItemData] statements.size ",
                                .notify = "[notify] opertion ",
                                .empty = "[ParseDraftItemData] listData is empty"};
using AsynReadDraftItemData = TracedHandler<std::list<DraftItem_s>, kDraftTrace>;

// Tells the host that a queued batch of drafts has been dealt with. OnDraftsWritten carries no
// details, so a draft that AsynWriteDrafts left out shows up in the log alone. The sink holds a
// reference to the host's callback, which must live until notify.
class AsynWriteDraftItemData final : public SQLOperationSink {
 public:
  explicit AsynWriteDraftItemData(IDraftWriteCallBack& owner) : owner_(owner) {}

  void before_notify(SQLOperation* operation) override {
    QLOG(kInfo) << kDraftTrace.beforeNotify << operation;
  }
  void notify(SQLOperation* operation) override {
    QLOG(kInfo) << kDraftTrace.notify << operation;
    owner_.OnDraftsWritten();
  }

 private:
  IDraftWriteCallBack& owner_;
};

void ParseDraftItemData(std::list<DraftItem_s>& drafts, const Row& row) {
  // Without an appended row, back() would give an earlier draft, or be undefined on an empty list.
  if (!AppendRow(row, drafts)) return;
  const DraftItem_s& draft = drafts.back();
  // The JSON, the at-info list and the input extras are replaced by kMasked. A new field that can
  // hold typed text must be masked here too.
  QLOG(kVerbose) << "[GetDraftItemItem] draftId " << draft.draftId << " draftType " << draft.draftType
                 << " sessionId " << MaskHalfForLog(draft.sessionId) << " threadId " << draft.threadId
                 << " threadServerTime " << draft.threadServerTime << " createdTime " << draft.createdTime
                 << " lastEditedTime " << draft.lastEditedTime << " activeDraft " << draft.activeDraft
                 << " draftJson " << kMasked << " AtInfoList " << kMasked << " scheduledTime "
                 << draft.scheduledTime << " thread owner " << draft.threadOwner << " msgInputsExt "
                 << kMasked << " error code " << draft.errorCode << " legacyDraft " << draft.isLegacyDraft;
}

// True also without a row.
bool ReadDraft(Table& table, SQLExecParam select, DraftItem_s& draft) {
  // A caller can't take true to mean that a draft was found. The log line below is written in each
  // case, also after a failed query.
  const bool succeeded = QueryIfPresent(table, std::move(select), draft);
  QLOG(kVerbose) << "[QueryDraft] got draft type " << draft.draftType << " sessionId "
                 << MaskHalfForLog(draft.sessionId) << " threadId " << draft.threadId << " active "
                 << draft.activeDraft << " draftId " << draft.draftId;
  return succeeded;
}

bool IsGiven(const Text& id, const char* complaint) {
  if (id.IsEmpty()) QLOG(kError) << complaint;
  return !id.IsEmpty();
}

}  // namespace

bool CQoroMobileMessageData::AsynQueryAllDrafts(IDraftReadCallBack* callback) {
  if (!callback) return false;
  return Tables().drafts.PostRead<AsynReadDraftItemData>(
      Sql("select * from qx_draft_item;"), ParseDraftItemData,
      [callback](const auto& drafts) { callback->OnDraftsResult(drafts); });
}

bool CQoroMobileMessageData::AsynWriteDrafts(const std::list<DraftItem_s>& drafts,
                                             IDraftWriteCallBack* callback) {
  if (!callback) return false;
  SQLExecParams writes;
  for (const DraftItem_s& draft : drafts) {
    // A draft that gives no valid statement is logged and skipped, and the rest still go out. Of
    // three drafts with a bad second one, two are queued, and the return value doesn't tell of the
    // third.
    if (SQLExecParam write = DraftItemTable::MakeStoreMessagDraftSQLParam(draft); write.IsValid()) {
      writes.push_back(std::move(write));
    } else {
      QLOG(kError) << "[AsynWriteDrafts] failed to MakeStoreMessagDraftSQLParam for draft " << draft.draftId;
    }
  }
  return Tables().drafts.Queue(std::move(writes), {.sink = ulk::make_ref<AsynWriteDraftItemData>(*callback)});
}

bool CQoroMobileMessageData::QueryAllDrafts(std::list<DraftItem_s>& drafts) {
  const bool succeeded = Tables().drafts.QueryAll(Sql("select * from qx_draft_item;"), drafts);
  QLOG(kVerbose) << "[QueryAllDrafts] got " << drafts.size() << " drafts";
  return succeeded;
}

bool CQoroMobileMessageData::QuerySessionDrafts(const Text& sessionID, std::list<DraftItem_s>& drafts) {
  if (!IsGiven(sessionID, "[QuerySessionDrafts] got empty sessionId")) return false;
  const bool succeeded = Tables().drafts.QueryAll(
      Sql("select * from qx_draft_item where sessionId = ?;", Sensitive(sessionID)), drafts);
  QLOG(kVerbose) << "[QuerySessionDrafts] got " << drafts.size() << " drafts from session "
                 << MaskHalfForLog(sessionID);
  return succeeded;
}

bool CQoroMobileMessageData::QueryDraft(const Text& sessionID, const Text& threadID, int32_t /*unused*/,
                                        DraftItem_s& draft) {
  // Only the session ID is checked. An empty threadID goes into the statement as it is, and the
  // unnamed number plays no part in the query.
  if (!IsGiven(sessionID, "[QueryDraft] got empty sessionId")) return false;
  return ReadDraft(Tables().drafts,
                   Sql("select * from qx_draft_item where sessionId = ? and threadId = ?;",
                       Sensitive(sessionID), threadID),
                   draft);
}

bool CQoroMobileMessageData::QueryDraftByID(const Text& draftID, DraftItem_s& draft) {
  // Logs under the same tag as QueryDraft; the word draftId in the text tells the two apart.
  if (!IsGiven(draftID, "[QueryDraft] got empty draftId")) return false;
  return ReadDraft(Tables().drafts, Sql("select * from qx_draft_item where draftId = ?;", draftID), draft);
}

bool CQoroMobileMessageData::StoreMessageDraft(const DraftItem_s& draft) {
  QLOG(kVerbose) << "[StoreMessageDraft] draftId " << draft.draftId << " sessionId "
                 << MaskHalfForLog(draft.sessionId);
  return Tables().drafts.StoreMessagDraft(draft);
}

bool CQoroMobileMessageData::DeleteDrafts(const std::list<DraftItem_s>& drafts) {
  // Checked first, so that even an empty list answers false on a closed store. On an open one the
  // loop goes on after a failure: if one of three deletes fails, the other two still stand and the
  // answer is false. Drafts are matched by session and thread, not by draftId.
  if (!IsOpen()) return false;
  int failed = 0;
  for (const DraftItem_s& draft : drafts) {
    if (!DeleteDraft(draft.sessionId, draft.threadId)) ++failed;
  }
  QLOG(kInfo) << "[DeleteDrafts] ret " << (failed == 0) << " failedCnt " << failed;
  return failed == 0;
}

bool CQoroMobileMessageData::DeleteSessionDrafts(const Text& sessionID) {
  QLOG(kVerbose) << "[DeleteSessionDrafts] with sessionId " << MaskHalfForLog(sessionID);
  // An empty ID is not refused here, unlike in DeleteDraftByID: it removes the drafts of all
  // sessions. A caller that means one session must check its ID first.
  if (!sessionID.IsEmpty()) {
    return Tables().drafts.Queue(Sql("delete from qx_draft_item where sessionId = ?;", Sensitive(sessionID)));
  }
  QLOG(kInfo) << "[DeleteSessionDrafts] empty sessionId for cleaning up all drafts!";
  return Tables().drafts.Queue(Sql("delete from qx_draft_item"));
}

bool CQoroMobileMessageData::DeleteDraft(const Text& sessionID, const Text& threadID) {
  return Tables().drafts.DeleteDraft(sessionID, threadID);
}

bool CQoroMobileMessageData::DeleteDraftByID(const Text& draftID) {
  if (!IsGiven(draftID, "[DeleteDraft] got empty draftId")) return false;
  QLOG(kVerbose) << "[DeleteDraft] with draftId " << draftID;
  return Tables().drafts.Queue(Sql("delete from qx_draft_item where draftId = ?;", draftID));
}

bool CQoroMobileMessageData::QueryReplyDrafts(const Text& channel, std::vector<ReplyDraftItem_s>& drafts) {
  if (channel.IsEmpty()) return false;
  return Tables().replyDrafts.QueryAll(Sql("select * from qx_reply_draft where channel=?;", channel), drafts);
}

bool CQoroMobileMessageData::SetReplyDraft(const Text& channel, const Text& thread, const Text& draft,
                                           int64_t draftTime) {
  if (channel.IsEmpty() || thread.IsEmpty()) return false;
  // An empty draft deletes the row, so clearing the text leaves no blank draft behind. The two
  // statements bind in different orders: thread and channel for the delete, but thread, draft,
  // channel and time for the insert.
  return Tables().replyDrafts.QueueAndFlush(
      draft.IsEmpty()
          ? Sql("delete from qx_reply_draft where thread = ? and channel = ?;", thread, channel)
          : Sql("insert or replace into qx_reply_draft (thread, draft, channel, draftTime) values (?,?,?,?);",
                thread, Sensitive(draft), channel, draftTime));
}

bool CQoroMobileMessageData::QueryAllReplyDrafts(std::vector<ReplyDraftItem_s>& drafts) {
  return Tables().replyDrafts.QueryAll(Sql("select * from qx_reply_draft;"), drafts);
}

bool CQoroMobileMessageData::DeleteReplyDrafts(const Text& channel) {
  if (channel.IsEmpty()) return false;
  return Tables().replyDrafts.Queue(Sql("delete from qx_reply_draft where channel = ?;", channel));
}

// A time of 0 answers false and queues nothing. The bound itself is kept: with 1000, a draft of
// time 999 goes and one of 1000 stays.
bool CQoroMobileMessageData::DeleteReplyDraftsBefore(int64_t time) {
  // Queued, behind the reply drafts that SetReplyDraft queued before it.
  return time != 0 &&
         Tables().replyDrafts.Queue(Sql("delete from qx_reply_draft where draftTime < ?;", time));
}

}  // namespace qoro_data
