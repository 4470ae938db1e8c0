/*
 * Keeps message drafts and reply drafts. Attaching the message drafts posts a task that brings an
 * older table up to date: draftId with its unique index first, then the other columns. Storing a
 * draft replaces the row of the same draftId, or turns into a delete by session and thread when
 * the draft has no text. Both are only queued, so the returned bool does not tell the outcome in
 * the database.
 */
#include "chat/tables/messages/draft_tables.h"

#include <algorithm>

#include "platform/log.h"
#include "storage/text_util.h"

namespace qoro_data {
namespace {

// An added column cannot be a key, so an index stands in for it. The older drafts all have the empty ID.
bool AddDraftId(Table& table) {
  const std::optional<std::vector<Text>> columns = table.ColumnNames();
  if (!columns) return false;
  // No columns means no table yet, and the create statement then makes draftId the primary key
  // itself.
  if (columns->empty() || std::ranges::find(*columns, "draftId") != columns->end()) return true;
  // One transaction for both: with the column added but the index lost, the check above would pass
  // at the next start, and a replace would find no conflict and pile up rows of the same draft.
  // The index skips empty IDs, so two old rows with '' can stand while two with "d1" cannot.
  return table.RunAtomically(
      {Sql("alter table qx_draft_item add column draftId text default '';"),
       Sql("create unique index if not exists qx_draft_item_draftIdIndex on qx_draft_item(draftId) where draftId<>'';")});
}

bool ExpandDraftTable(Table& table) {
  constexpr char kInt[] = "integer default 0";
  constexpr char kInt64[] = "integer64 default 0";
  constexpr char kText[] = "text default ''";
  const Schema schema{
      .create =
          "create table if not exists qx_draft_item (draftType integer default 0,sessionId text default '',"
          "threadId text default '',threadServerTime integer64 default 0,createdTime integer64 default 0,"
          "lastEditedTime integer64 default 0,activeDraft integer default 0,draftJson text default '',"
          "draftId text default '',serverCreatedTime integer64 default 0,serverModifiedTime integer64 default 0,"
          "isCloudEnabled integer default 0,msgType integer default 0,isScreenShot integer default 0,"
          "giphyIDListJson text default '',msgAtInfoListJson text default '',draftSyncStage integer default 0,"
          "errorCode integer default 0,scheduledTime integer64 default 0,threadOwner text default '',"
          "msgInputsExtJson text default '',isLegacyDraft integer default 1,primary key (draftId));",
      .addedColumns = {{"serverCreatedTime", kInt64},
                       {"serverModifiedTime", kInt64},
                       {"isCloudEnabled", kInt},
                       {"msgType", kInt},
                       {"isScreenShot", kInt},
                       {"giphyIDListJson", kText},
                       {"msgAtInfoListJson", kText},
                       {"draftSyncStage", kInt},
                       {"errorCode", kInt},
                       {"scheduledTime", kInt64},
                       {"threadOwner", kText},
                       {"msgInputsExtJson", kText},
                       {"isLegacyDraft", "integer default 1"}}};
  if (const Text stored = table.StoredSchema().value_or(""); !stored.IsEmpty()) {
    QLOG(kInfo) << "[HandleStmt] QueryTableSQL got " << stored;
  }
  // ApplySchema is not reached when the draft ID could not be added. draftId is not among its
  // added columns because that step has an index to make as well.
  const bool expanded = AddDraftId(table) && table.ApplySchema(schema);
  QLOG(kInfo) << "[CheckAndExpandDB] ExpandDraftTable got success " << expanded;
  if (!expanded) QLOG(kError) << "[AttachDB] failed on CheckAndExpandDB";
  return expanded;
}

}  // namespace

// thread is the primary key, so a thread has at most one reply draft.
void ReplyDraftTable::Attach(DBHandles handles) {
  EnsureSchema(handles,
               {.create = "create table if not exists qx_reply_draft (thread text primary key, "
                          "draft text default '', channel text default '', draftTime integer64  default 0);",
                .addedColumns = {{"serverTime", "integer64 default 0"}}});
}

void DraftItemTable::Attach(DBHandles handles) {
  SetHandles(handles);
  if (!IsAttached()) return;
  // posted only says whether the task was accepted; ExpandDraftTable logs whether the upgrade
  // worked.
  const bool posted = PostTask(ExpandDraftTable);
  QLOG(kInfo) << "[CheckAndExpandDB] done CreateTable got success " << posted;
}

SQLExecParam DraftItemTable::MakeStoreMessagDraftSQLParam(const DraftItem_s& draft) {
  if (draft.sessionId.IsEmpty()) {
    QLOG(kError) << "[MakeStoreMessagDraftSQLParam] got empty sessionId";
    return {};
  }
  QLOG(kVerbose) << "[MakeStoreMessagDraftSQLParam] with type " << draft.draftType << " sessionId "
                 << MaskHalfForLog(draft.sessionId) << " threadId " << draft.threadId << " draftId "
                 << draft.draftId << " draft " << kMasked;
  // The columns are named because their order differs between a new table and an upgraded one. The
  // 22 values are bound in the order of the row mapping, which must match these names. A replace
  // writes a whole new row, so a field left at its default in the draft overwrites the stored
  // value.
  return Sql(
      "insert or replace into qx_draft_item (draftType, sessionId, threadId, threadServerTime, createdTime, "
      "lastEditedTime, activeDraft, draftJson, draftId, serverCreatedTime, serverModifiedTime, isCloudEnabled, "
      "msgType, isScreenShot, giphyIDListJson, msgAtInfoListJson, draftSyncStage, errorCode, scheduledTime, "
      "threadOwner, msgInputsExtJson, isLegacyDraft) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
      draft);
}

bool DraftItemTable::StoreMessagDraft(const DraftItem_s& draft) {
  if (!draft.draftJson.IsEmpty()) return Queue(MakeStoreMessagDraftSQLParam(draft));
  QLOG(kInfo) << "[StoreMessagDraft] has an empty draft, and triggered deleting a draft";
  return DeleteDraft(draft.sessionId, draft.threadId);
}

bool DraftItemTable::DeleteDraft(const Text& sessionId, const Text& threadId) {
  if (sessionId.IsEmpty()) {
    QLOG(kError) << "[DeleteDraft] got empty sessionId";
    return false;
  }
  QLOG(kVerbose) << "[DeleteDraft] with sessionId " << MaskHalfForLog(sessionId) << " threadId " << threadId;
  // An empty threadId is valid and matches the drafts stored with an empty one, not those of the
  // whole session. The session ID is marked sensitive as in the row mapping.
  return Queue(
      Sql("delete from qx_draft_item where sessionId = ? and threadId = ?;", Sensitive(sessionId), threadId));
}

}  // namespace qoro_data
