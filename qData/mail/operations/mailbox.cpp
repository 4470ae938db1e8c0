// What a mailbox keeps beside its mails: labels, settings, outgoing mails, events, trimmed mails and
// contacts.

#include "mail/mail_db_data.h"
#include "mail/operations/statements.h"
#include "platform/log.h"

namespace qoro_data {
namespace {

// The insert in AddLabels names 13 columns, so a full statement of 76 labels binds 988 values.
// SqlForRows takes fewer rows if kMaxBoundValues leaves no room for them.
constexpr size_t kLabelsPerInsert = 76;
// An id binds a single value, so a statement can take far more ids than rows: 1000 ids make two
// statements, of 999 and 1.
constexpr size_t kLabelsPerDelete = 999;
constexpr int kMaxSuggestedContacts = 10;
// Suggestions fill the address and the update time; the extra JSON column stays unread.
constexpr auto kSuggestedColumns = kColumns<MailContactItem_s>.Slice<0, 2>();

using LabelAsyncDataHandler = RowsHandler<std::vector<MailLabelItem_s>>;
using CalendarEvtDataAsyncHandler = ReadHandler<MailCalendarEventItem_s>;
using GetRecentContactAsyncHandler = ReadHandler<std::vector<MailContactItem_s>>;

// A detached table returns false before `out` is touched, so the caller keeps the former list. The
// clear is needed because QueryAll appends to its target.
bool ReadKeyValues(Table& table, SQLExecParam select, std::vector<MailKVItem_s>& out) {
  if (!table.IsAttached()) return false;
  out.clear();
  const bool read = table.QueryAll(std::move(select), out);
  // Pairs without a key or section are dropped after the read and do not change the result: true
  // with an empty list is possible.
  std::erase_if(out, [](const MailKVItem_s& item) { return item.key.IsEmpty() || item.section.IsEmpty(); });
  return read;
}

SQLExecParam SelectEvent(const Text& calId) {
  return Sql("select * from qoro_mail_calendar where calId = ?;", calId);
}

bool ReadEvent(MailCalendarEventItem_s& event, const Row& row) {
  return kColumns<MailCalendarEventItem_s>.Read(row, event);
}

}  // namespace

// Queued rather than posted at once. A row that collides on a unique key is replaced whole, so a
// label must arrive with all its fields, not just the changed ones.
bool MailDBData::AddLabels(const std::vector<MailLabelItem_s>& labels) {
  return Tables().labels.Queue(SqlForRows(
      "insert or replace into qoro_maillabel (labelId, labelName, labelType, msgListVisible, labelListVisible, "
      "msgTotal, msgUnread, threadTotal, threadUnread , textColor, backgroudColor,isLocal,extraDataJsonStr) "
      "values ",
      labels, kLabelsPerInsert));
}

// The callback keeps its own copy of `tag` but the bare `sink` pointer, so the sink must still
// exist when the rows arrive. The same holds for the other asynchronous reads here.
bool MailDBData::AsyncGetAllLabels(IMailDataSink* sink, const Text& tag) {
  if (!sink) return false;
  return Tables().labels.PostRead<LabelAsyncDataHandler>(
      Sql("select * from qoro_maillabel;"), [=](const auto& labels) { sink->OnGetAllLabels(labels, tag); });
}

// An empty list is refused with false, whereas the sticker deletes treat it as success.
bool MailDBData::DeleteLabels(const std::vector<Text>& labelIds) {
  if (labelIds.empty()) return false;
  return Tables().labels.Queue(
      SqlForIDs(Sql("delete from qoro_maillabel where  labelId in ("), labelIds, kLabelsPerDelete));
}

// An empty key or a detached table leaves `value` as it was. Past that check it is cleared first,
// so a pair that is not stored gives an empty value rather than the caller's old one. Column 1
// counts from zero, in the order key, value, section.
bool MailDBData::GetKeyValue(const Text& key, Text& value, const Text& section) {
  if (key.IsEmpty() || !Tables().keyValues.IsAttached()) return false;
  SQLExecParam select = Sql("select * from mail_kv sql where key=? and section=?;", key, section);
  value.Clear();
  return Tables().keyValues.ForEachRow(std::move(select), [&](const Row& row) { row.Read(1, value); });
}

bool MailDBData::GetAllKeyValues(std::vector<MailKVItem_s>& out) {
  return ReadKeyValues(Tables().keyValues, Sql("select * from mail_kv;"), out);
}

bool MailDBData::SelectAllValuesInSection(const Text& section, std::vector<MailKVItem_s>& out) {
  constexpr char kSelect[] = "select * from mail_kv sql where section=?;";
  QLOG(kInfo) << "SelectAllValuesInSection, section=" << section;
  QLOG(kInfo) << "SelectAllValuesInSection, sql: " << kSelect;
  return ReadKeyValues(Tables().keyValues, Sql(kSelect, section), out);
}

// An empty key is refused, since GetKeyValue would not look it up and ReadKeyValues would drop it.
// Key and value are masked in log lines, the section is not. A pair with an empty section is found
// by GetKeyValue but left out of the lists.
bool MailDBData::SetKeyValue(const Text& key, const Text& value, const Text& section) {
  if (key.IsEmpty()) return false;
  return Tables().keyValues.PostNow(
      Sql("insert or replace into mail_kv (key, value, section) values(?, ?, ?);", Sensitive(key),
          Sensitive(value), section));
}

bool MailDBData::DeleteKeyValue(const Text& key, const Text& section) {
  if (key.IsEmpty()) return false;
  return Tables().keyValues.PostNow(Sql("delete from mail_kv where key=? and section=?;", key, section));
}

// Ten columns are bound per item, and with no limit of its own the call gets kMaxBoundValues / 10
// items into a statement.
bool MailDBData::AddSendItems(const std::vector<MailSendItem_s>& items) {
  return Tables().sendItems.PostNow(SqlForRows(
      "insert or replace into qoro_mail_send_items (msgQid,threadQid,uploadUrl,draftId,attachmentSaveDir, "
      "addAttachmentIds, delAttachmentIds,replyMsgQid,replyMsgHistoryId,extraDataJsonStr) values ",
      items));
}

bool MailDBData::DeleteSendItems(const std::vector<Text>& msgQids) {
  return Tables().sendItems.PostNow(
      SqlForIDs(Sql("delete from qoro_mail_send_items where msgQid in ("), msgQids));
}

// Rows are added to what `out` already holds, so pass an empty list to get just the stored items.
bool MailDBData::GetAllSendItems(std::vector<MailSendItem_s>& out) {
  return Tables().sendItems.QueryAll(Sql("select * from qoro_mail_send_items;"), out);
}

// `event` expands to one bound value per column, in the order of kColumns. That order and the 15
// names and placeholders must be changed together.
bool MailDBData::AddCalendarEvent(const MailCalendarEventItem_s& event) {
  if (event.calId.IsEmpty()) return false;
  return Tables().events.Queue(Sql(
      "insert or replace into qoro_mail_calendar (calId, calendarEventId, isMyEvent, summary, description, "
      "location, eventUrl, startTime, endTime, lastModifyTime, organizerEmail, conference_provider_name, "
      "conference_id, attendeesJsonStr, extraDataJsonStr) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
      Sensitive(event)));
}

// When no row matches, ReadEvent does not run and `out` keeps its former content.
bool MailDBData::GetCalendarEvent(const Text& calId, MailCalendarEventItem_s& out) {
  return Tables().events.ForEachRow(SelectEvent(calId), [&](const Row& row) { return ReadEvent(out, row); });
}

// The id is set before the read is posted, and the callback holds a copy of it, so the caller may
// reuse its own string meanwhile. A null sink leaves `requestID` unchanged.
bool MailDBData::AsyncGetCalendarEvent(const Text& calId, IMailDataSink* sink, Text& requestID) {
  if (!sink) return false;
  requestID = NewMailRequestID();
  return Tables().events.PostRead<CalendarEvtDataAsyncHandler>(
      SelectEvent(calId), &ReadEvent, [=](const auto& event) { sink->OnGetCalendarEvent(requestID, event); });
}

void MailDBData::GetTrimmedMessages(std::set<Text>& out) {
  Tables().trimmed.QueryAll(Sql("select * from qoro_mail_trimmed_msgs;"), out);
}

void MailDBData::DeleteAllTrimmedMessages() {
  Tables().trimmed.PostNow(Sql("delete from qoro_mail_trimmed_msgs;"));
}

bool MailDBData::AddRecentContacts(const std::vector<MailContactItem_s>& contacts) {
  return Tables().contacts.Queue(SqlForRows(
      "insert or replace into qoro_mail_contacts (emailAddr, updateTime, extraDataJsonStr) values ",
      contacts));
}

// The text matches anywhere in the address: "ann" is bound as "%ann%" and also finds "joanna". An
// empty text becomes "%%", which matches every stored address, so the ten most recently updated
// contacts come back.
bool MailDBData::AsyncSearchRecentContacts(const Text& tag, const Text& text, IMailDataSink* sink,
                                           Text& requestID) {
  requestID = NewMailRequestID();
  return Tables().contacts.PostRead<GetRecentContactAsyncHandler>(
      Sql("SELECT * FROM qoro_mail_contacts WHERE emailAddr like ? order by updateTime desc limit ?;",
          Sensitive("%" + text + "%"), kMaxSuggestedContacts),
      [](auto& contacts, const Row& row) { AppendRow(row, contacts, kSuggestedColumns); },
      [=](const auto& contacts) {
        // A null sink is not refused up front as in the other reads: the query still runs and its
        // result is dropped here.
        if (sink) sink->OnSearchRecentContacts(tag, requestID, contacts);
      });
}

}  // namespace qoro_data
