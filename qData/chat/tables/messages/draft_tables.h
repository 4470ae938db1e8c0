/*
 * Maps reply drafts and message drafts to their rows and declares the two tables. The inputs of a
 * message draft are a nested record whose five mapped fields share the row of the draft.
 */
#pragma once

#include "qdata/chat/drafts.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<ReplyDraftItem_s> = Columns(&ReplyDraftItem_s::thread,
                                                           Col(&ReplyDraftItem_s::draft).Sensitive(),
                                                           &ReplyDraftItem_s::channel,
                                                           &ReplyDraftItem_s::draftTime)
                                                       .AtLeast(4);

// The order is that of the column names in MakeStoreMessagDraftSQLParam, where values go by
// position. Moving a field in one place alone would store it under another column: draftJson and
// draftId, eighth and ninth, are both text columns and would change places unnoticed.
template <>
inline constexpr auto kColumns<DraftItem_s> = [] {
  using D = DraftItem_s;
  using I = DraftInputs_s;
  return Columns(&D::draftType, Col(&D::sessionId).Sensitive(), &D::threadId, &D::threadServerTime,
                 &D::createdTime, &D::lastEditedTime, &D::activeDraft, Col(&D::draftJson).Sensitive(),
                 &D::draftId, &D::serverCreatedTime, &D::serverModifiedTime, &D::isCloudEnabled,
                 Nested(&D::inputs, &I::msgType), Nested(&D::inputs, &I::isScreenShot),
                 Nested(&D::inputs, &I::giphyIDListJson).Sensitive(),
                 Nested(&D::inputs, &I::msgAtInfoListJson).Sensitive(), &D::draftSyncStage, &D::errorCode,
                 &D::scheduledTime, Col(&D::threadOwner).Sensitive(),
                 Nested(&D::inputs, &I::msgInputsExtJson).Sensitive(), &D::isLegacyDraft)
      .AtLeast(22);
}();

class ReplyDraftTable : public Table {
 public:
  ReplyDraftTable() : Table("qx_reply_draft") {}
  void Attach(DBHandles handles);
};

class DraftItemTable : public Table {
 public:
  DraftItemTable() : Table("qx_draft_item") {}
  void Attach(DBHandles handles);

  // Not valid for a draft without a session.
  static SQLExecParam MakeStoreMessagDraftSQLParam(const DraftItem_s& draft);

  // These are queued. A draft without a text deletes all drafts of its thread.
  bool StoreMessagDraft(const DraftItem_s& draft);
  // False for an empty session ID, else whether the delete was queued; an empty thread ID is
  // allowed.
  bool DeleteDraft(const Text& sessionId, const Text& threadId);
};

}  // namespace qoro_data
