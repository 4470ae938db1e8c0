/*
 * Builds the writes and runs the reads for the tables that sit beside a session's message table
 * and are tied to it by message ID. The Make methods for SQL only return statements, so nothing is
 * stored until the caller runs them, and an empty result means there is nothing to store. The
 * helpers at the top carry data between a message and the records of the preview and app tables.
 * Each query method creates or upgrades its table before it selects.
 */
#include "chat/tables/per_session/companion_tables.h"

#include "chat/tables/per_session/table_names.h"

namespace qoro_data {
namespace {

constexpr char kText[] = "text default ''";

// In SQLite the replacing form removes the conflicting row and writes a new one, so nothing of the
// old row survives. The plain form fails on a key that is already stored.
const char* InsertInto(OnConflict conflict) {
  return conflict == OnConflict::kReplace ? "insert or replace into " : "insert into ";
}

}  // namespace

MsgImagePreviewItem_s MakeImagePreviewItem(const MMMessageItem_s& message) {
  const MsgE2EPartItem_s& part = message.e2ePart;
  // The values follow the struct, where messageID is third, and not the column list, where it is
  // first. All are texts, so a wrong order would still compile.
  return {part.preview, part.preview_ext, message.messageID, part.kms_preview, part.kms_preview_ext};
}

QappMessageInfoItem_s MakeQappMessageInfoItem(const MMMessageItem_s& message) {
  // Here too the struct's order counts: the URL comes before the app ID, while the columns have
  // them the other way round.
  return {message.messageID, message.qappCurrentUrl, message.qappAppId, message.extraDataJsonStr};
}

// The record is taken by value so that its texts can be moved out. Its messageId is not compared
// with the message's, so the caller has to pair them correctly.
void SetAppData(MMMessageItem_s& message, QappMessageInfoItem_s item) {
  message.qappCurrentUrl = std::move(item.qappCurrentUrl);
  message.qappAppId = std::move(item.qappAppId);
  message.extraDataJsonStr = std::move(item.extraDataJsonStr);
}

CMSGMessageExtensionTable::CMSGMessageExtensionTable(const Text& msgTableName, DBHandles handles)
    : PerSessionTable(MsgExtTableName(msgTableName), handles) {}

Schema CMSGMessageExtensionTable::MakeSchema() const {
  return {
      .create = CreateText(
          "messageID text, posStart integer, posEnd integer, type integer default 0, idx integer default 0,"
          "shortcut text default '', repstr text default '', primary key (messageID, posStart, posEnd)")};
}

// Gives one insert per span, so two spans make two statements. An empty ID or an empty list gives
// none.
SQLExecParams CMSGMessageExtensionTable::MakeInsertSQLParams(
    const Text& messageID, const std::vector<MsgExtensionItem_s>& spans) const {
  // The slice drops the span's own messageID, because the argument is bound in its place. The ID
  // and the six remaining fields fill the seven placeholders.
  static constexpr auto kSpanColumns = kColumns<MsgExtensionItem_s>.Slice<1>();
  SQLExecParams statements;
  if (messageID.IsEmpty()) return statements;
  for (const MsgExtensionItem_s& span : spans) {
    // The key is the ID with both positions: spans 0 to 5 and 0 to 7 of one message can coexist,
    // but a second 0 to 5 makes the plain insert fail.
    statements.push_back(
        Statement("insert into " + QuotedName() +
                      " (messageID,posStart,posEnd,type,idx,shortcut,repstr) values (?,?,?,?,?,?,?);",
                  messageID, Fields(span, kSpanColumns)));
  }
  return statements;
}

void CMSGMessageExtensionTable::QueryByMessageId(const Text& messageID,
                                                 std::vector<MsgExtensionItem_s>& out) {
  EnsureTable();
  QueryAll(ForReading(MakeQueryByIdSQLParam(messageID)), out);
}

CMSGMessageE2EPart::CMSGMessageE2EPart(const Text& msgTableName, DBHandles handles)
    : PerSessionTable(MsgE2ETableName(msgTableName), handles) {}

// The added columns are listed in the same order as in the create statement. Rows are read by
// position and SQLite appends new columns at the end, so a different order would put values in the
// wrong fields on upgraded tables. A table that ends after signature gains all twelve.
Schema CMSGMessageE2EPart::MakeSchema() const {
  return {
      .create = CreateText(
          "messageID text primary key, tid text default '', encrypt text default '', iv text default '', "
          "key_owner text default '',scsn text default '', signature text default '', it_cm text default '', "
          "it_iv text default '', it_Signature text default '',kms_encrypt_type integer default 0, "
          "kms_tid text default '', kms_encrypt text default '', kms_iv text default '', "
          "kms_alias text default '', kms_it_cm text default '', kms_it_iv text default '',"
          "signature_v2 text default '', it_Signature_v2 text default ''"),
      .addedColumns = {{"it_cm", kText},
                       {"it_iv", kText},
                       {"it_Signature", kText},
                       {"kms_encrypt_type", "integer default 0"},
                       {"kms_tid", kText},
                       {"kms_encrypt", kText},
                       {"kms_iv", kText},
                       {"kms_alias", kText},
                       {"kms_it_cm", kText},
                       {"kms_it_iv", kText},
                       {"signature_v2", kText},
                       {"it_Signature_v2", kText}}};
}

SQLExecParam CMSGMessageE2EPart::MakeInsertSQLParam(const Text& messageID, const MsgE2EPartItem_s& part,
                                                    OnConflict conflict) const {
  static constexpr auto kPartColumns = kColumns<MsgE2EPartItem_s>.Slice<1>();
  // The type decides which key text must be present: tid for 0 or less, kms_tid from 1 on. A part
  // of type 0 that has only kms_tid therefore gives no statement.
  const Text& keyText = part.kms_encrypt_type < 1 ? part.tid : part.kms_tid;
  if (messageID.IsEmpty() || keyText.IsEmpty()) return {};
  // The ID comes from the argument, and the 18 fields after it are marked sensitive as a group.
  // Together they fill the 19 placeholders, so a new column has to be added to the names, the
  // placeholders and the column list alike.
  return Statement(
      InsertInto(conflict) + QuotedName() +
          " (messageID,tid,encrypt,iv,key_owner,scsn,signature,it_cm,it_iv,it_Signature,"
          "kms_encrypt_type,kms_tid,kms_encrypt,kms_iv,kms_alias,kms_it_cm,kms_it_iv,signature_v2,"
          "it_Signature_v2) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
      messageID, Sensitive(Fields(part, kPartColumns)));
}

void CMSGMessageE2EPart::QueryByMessageId(const Text& messageID, MsgE2EPartItem_s& out) {
  EnsureTable();
  // The row replaces the record, but the previews are another table's.
  MsgE2EPartItem_s previews{.preview = out.preview,
                            .preview_ext = out.preview_ext,
                            .kms_preview = out.kms_preview,
                            .kms_preview_ext = out.kms_preview_ext};
  // The previews were copied and not moved, so leaving here without a row loses none of them.
  if (!QueryOne(ForReading(MakeQueryByIdSQLParam(messageID)), out)) return;
  out.preview = std::move(previews.preview);
  out.preview_ext = std::move(previews.preview_ext);
  out.kms_preview = std::move(previews.kms_preview);
  out.kms_preview_ext = std::move(previews.kms_preview_ext);
}

CMSGImagePreview::CMSGImagePreview(const Text& msgTableName, DBHandles handles)
    : PerSessionTable(MsgPreviewTableName(msgTableName), handles) {}

// Older tables end after preview_ext. That is why three columns are enough for a row to be read.
Schema CMSGImagePreview::MakeSchema() const {
  return {.create =
              CreateText("messageID text primary key, preview text default '', preview_ext text default '', "
                         "kms_preview text default '', kms_preview_ext text default ''"),
          .addedColumns = {{"kms_preview", kText}, {"kms_preview_ext", kText}}};
}

SQLExecParam CMSGImagePreview::MakeInsertSQLParam(const MsgImagePreviewItem_s& item,
                                                  OnConflict conflict) const {
  // Either preview is enough: an item with only kms_preview is stored with an empty preview. The
  // ext texts alone do not count.
  if (item.messageID.IsEmpty() || (item.preview.IsEmpty() && item.kms_preview.IsEmpty())) return {};
  return Statement(InsertInto(conflict) + QuotedName() +
                       " (messageID,preview,preview_ext,kms_preview,kms_preview_ext) values (?,?,?,?,?);",
                   item);
}

void CMSGImagePreview::QueryByMessageId(const Text& messageID, MsgImagePreviewItem_s& out) {
  EnsureTable();
  // The result is dropped, so a caller can tell a missing row only by the record staying as it
  // was.
  QueryOne(ForReading(MakeQueryByIdSQLParam(messageID)), out);
}

CQappMessageInfoTable::CQappMessageInfoTable(const Text& msgTableName, DBHandles handles)
    : PerSessionTable(MsgQappTableName(msgTableName), handles) {}

Schema CQappMessageInfoTable::MakeSchema() const {
  return {
      .create = CreateText(
          "messageId text,qappAppId text,qappCurrentUrl text,extraDataJsonStr text,primary key (messageId)")};
}

// The whole row is replaced, so an empty URL or JSON text in the item overwrites a stored one.
SQLExecParam CQappMessageInfoTable::MakeReplaceSQLParam(const QappMessageInfoItem_s& item) const {
  if (item.messageId.IsEmpty() || item.qappAppId.IsEmpty()) return {};
  return Statement("insert or replace into " + QuotedName() +
                       " (messageId, qappAppId, qappCurrentUrl, extraDataJsonStr) values (?,?,?,?);",
                   item);
}

void CQappMessageInfoTable::QueryByMessageId(const Text& messageID, QappMessageInfoItem_s& out) {
  EnsureTable();
  // The row is read into a local record first, because one without an app ID must not overwrite
  // what the caller holds. The write refuses such items by the same rule.
  QappMessageInfoItem_s item;
  if (QueryOne(ForReading(MakeQueryByIdSQLParam(messageID)), item) && !item.qappAppId.IsEmpty()) {
    out = std::move(item);
  }
}

}  // namespace qoro_data
