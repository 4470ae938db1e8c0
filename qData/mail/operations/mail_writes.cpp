// Writing mails, with their bodies and attachments.

#include "mail/address_scanner.h"
#include "mail/mail_db_data.h"
#include "mail/operations/statements.h"
#include "platform/files.h"
#include "platform/log.h"

namespace qoro_data {
namespace {

// Each keeps a statement near a thousand values.
constexpr size_t kMailsPerInsert = 39;
// Two values a row: 499 rows bind 998.
constexpr size_t kContentsPerInsert = 499;
// Twelve values a row: 83 rows bind 996. Another column in the insert calls for fewer rows, as 83
// rows of thirteen would bind 1079.
constexpr size_t kAttachmentsPerInsert = 83;
// One value an id.
constexpr size_t kIDsPerAttachmentDelete = 999;

// Logs the id and length of each body, but not its text.
SQLExecParams GetAddMailContentSqlParam(const std::vector<MailContentItem_s>& contents) {
  for (const MailContentItem_s& content : contents) {
    QLOG(kInfo) << "GetAddMailContentSqlParam:msgQid," << content.msgQid
                << ",size:" << content.content.GetLength();
  }
  return SqlForRows("insert or replace into qoro_mail_content (msgQid, content) values ", contents,
                    kContentsPerInsert);
}

// A row with the same msgQid and attachmentId is replaced whole. As idx is not in the list, the
// new row gets an idx of its own choosing by SQLite, so idx does not identify an attachment across
// writes.
SQLExecParams GetAddMailAttachmentSqlParam(const std::vector<MailAttachmentItem_s>& attachments) {
  return SqlForRows(
      "insert or replace into qoro_mail_attachment (msgQid, attachmentId, cid, filePath, fileName, isInline, "
      "isDownloadComplete, attachmentSize,isFromInreplyToMail, attIndex, encodingType, extraJsonData) values ",
      attachments, kAttachmentsPerInsert);
}

// Collects the addresses that the user has written to, taking just mails with the label SENT in
// any letter case. An address found twice is listed twice; the "insert or ignore" in AddMails
// sorts that out.
std::vector<MailContactItem_s> RecipientsOfSentMails(const std::vector<MailItem_s>& mails) {
  const auto isSent = [](const Text& label) { return label.CompareNoCase("SENT") == 0; };
  std::vector<MailContactItem_s> contacts;
  for (const MailItem_s& mail : mails) {
    if (std::ranges::none_of(mail.labels, isSent)) continue;
    // The commas keep the last address of one field from running into the first of the next.
    Text recipients = mail.mailTo + "," + mail.cc + "," + mail.bcc;
    // Has to come before the search: the addresses found are views of characters, and changing
    // `recipients` during the loop could leave them dangling. Text(address) makes the copy that
    // outlives it.
    recipients.MakeLower();
    for (const std::string_view address : FindMailAddresses(recipients)) {
      contacts.push_back({.emailAddr = Text(address), .updateTime = mail.lastUpdateT});
    }
  }
  return contacts;
}

// One run of `update`, which takes a value and a msgQid, for each entry.
SQLExecParams UpdateEach(const char* update, const auto& valuesByMsgQid) {
  return ValidStatements(valuesByMsgQid, [update](const auto& entry) {
    return Sql(update, Sensitive(entry.second), entry.first);
  });
}

}  // namespace

// Replaces whole rows, so a stored mail with the same msgId loses any value that the new record
// does not carry. Bodies and attachments are written just along with mails: if `mails` is empty
// they are refused too.
bool MailDBData::AddMails(const std::vector<MailItem_s>& mails,
                          const std::vector<MailContentItem_s>& contents,
                          const std::vector<MailAttachmentItem_s>& attachments) {
  if (mails.empty()) return false;
  SQLExecParams statements = SqlForRows(
      "insert or replace into qoro_mail (msgQid, threadQid, msgId, threadId,  labels, snippet,  internalDate,  "
      "mailfrom,  historyId,  subject,  mailReferences,  mailTo,  cc,  bcc,  replyto,  plainTextData, messageId, "
      "inReplyTo, lastUpdateT, draftId, hasAttachment, atList, calendarType, calendarId, "
      "manifest,extraDataJsonStr) values ",
      mails, kMailsPerInsert);
  AppendStatements(statements, GetAddMailContentSqlParam(contents));
  // "Ignore" keeps the row of an address that is known already, with its old updateTime. Of
  // several new entries for one address the first is stored.
  AppendStatements(
      statements,
      SqlForRows("insert or ignore into qoro_mail_contacts (emailAddr, updateTime, extraDataJsonStr) values ",
                 RecipientsOfSentMails(mails)));
  AppendStatements(statements, GetAddMailAttachmentSqlParam(attachments));
  return Tables().mails.Queue(std::move(statements));
}

// Changes the listed columns and leaves the others, such as labels, draftId and the calendar
// fields, as they are. The attachments are replaced as a set, so an empty list removes those that
// the mail had.
bool MailDBData::UpdateMail(const MailItem_s& mail, const Text& body,
                            const std::vector<MailAttachmentItem_s>& attachments) {
  if (mail.msgQid.IsEmpty()) return false;
  // Bound by position: these fifteen must stand in the order of the set list below, with msgQid as
  // the sixteenth value. Swapping two would store values in the wrong columns without an error
  // from SQLite.
  static constexpr auto kChanged = Columns(
      &MailItem_s::threadId, &MailItem_s::snippet, &MailItem_s::plainTextData, &MailItem_s::lastUpdateT,
      &MailItem_s::mailTo, &MailItem_s::hasAttachment, &MailItem_s::cc, &MailItem_s::bcc, &MailItem_s::atList,
      &MailItem_s::subject, &MailItem_s::historyId, &MailItem_s::messageId, &MailItem_s::internalDate,
      &MailItem_s::extraDataJsonStr, &MailItem_s::mailfrom);
  // The delete has to stand before the insert of the new attachments, or it would remove them as
  // well.
  SQLExecParams statements{
      Sql("update qoro_mail set threadId=?, snippet=?, plainTextData=?, lastUpdateT=?, mailTo=?, "
          "hasAttachment=?, cc=?, bcc=?, atList=?, subject=?, historyId=?, messageId=?, internalDate=?, "
          "extraDataJsonStr=?, mailfrom=? where msgQid=?;",
          Sensitive(Fields(mail, kChanged)), mail.msgQid),
      Sql("delete from qoro_mail_attachment where msgQid=?;", mail.msgQid)};
  // An empty body is written too and replaces the stored one.
  AppendStatements(statements, GetAddMailContentSqlParam({{.msgQid = mail.msgQid, .content = body}}));
  AppendStatements(statements, GetAddMailAttachmentSqlParam(attachments));
  return Tables().mails.Queue(std::move(statements));
}

// Removes the mails with their bodies and attachments. Contacts gathered from them stay.
bool MailDBData::DeleteMails(const std::vector<Text>& msgQids) {
  if (msgQids.empty()) return false;
  const std::vector<Text> ids = WithoutEmpty(msgQids);
  SQLExecParams statements;
  for (const char* head :
       {"delete from qoro_mail where msgQid in(", "delete from qoro_mail_content where msgQid in(",
        "delete from qoro_mail_attachment where msgQid in("}) {
    AppendStatements(statements, SqlForIDs(Sql(head), ids));
  }
  return Tables().mails.Queue(std::move(statements));
}

bool MailDBData::UpdateMailLabelsAndHistory(const std::vector<MailLabelUpdate_s>& updates) {
  // No updates count as success while the table is attached, whereas AddMails and DeleteMails
  // return false for an empty list.
  if (updates.empty()) return Tables().mails.IsAttached();
  return Tables().mails.Queue(ValidStatements(updates, [](const MailLabelUpdate_s& update) {
    return Sql("update qoro_mail set labels=?, historyId=?, lastUpdateT=? where msgQid=?;",
               Sensitive(JoinLabels(update.labels)), update.historyId, update.lastUpdateT, update.msgQid);
  }));
}

// The labels are kept joined in one column, so each set replaces the former labels of its mail: to
// add one label, pass the old ones with it.
bool MailDBData::UpdateMailLabels(const std::map<Text, std::set<Text>>& labelsByMsgQid) {
  return Tables().mails.Queue(ValidStatements(labelsByMsgQid, [](const auto& entry) {
    return Sql("update qoro_mail set labels=? where msgQid=?;", Sensitive(JoinLabels(entry.second)),
               entry.first);
  }));
}

bool MailDBData::UpdateMailDraftIds(const std::map<Text, Text>& draftIdsByMsgQid) {
  return Tables().mails.Queue(UpdateEach("update qoro_mail set draftId=? where msgQid=?;", draftIdsByMsgQid));
}

bool MailDBData::UpdateMailHistoryIds(const std::map<Text, Text>& historyIdsByMsgQid) {
  return Tables().mails.Queue(
      UpdateEach("update qoro_mail set historyId=? where msgQid=?;", historyIdsByMsgQid));
}

// The stored text is overwritten and not merged, so the caller must pass the complete JSON.
bool MailDBData::UpdateMailExtraData(const std::unordered_map<Text, Text>& extraDataByMsgQid) {
  return Tables().mails.Queue(
      UpdateEach("update qoro_mail set extraDataJsonStr=? where msgQid=?;", extraDataByMsgQid));
}

bool MailDBData::UpdateMailCalendarInfo(const Text& msgQid, int32_t calendarType, const Text& calendarId) {
  if (msgQid.IsEmpty()) return false;
  return Tables().mails.Queue(Sql("update qoro_mail set calendarType=?, calendarId=? where msgQid=?;",
                                  calendarType, calendarId, msgQid));
}

bool MailDBData::UpdateMailDraftIdAndDate(const Text& msgQid, const Text& draftId,
                                          const int64_t& internalDate) {
  return Tables().mails.Queue(
      Sql("update qoro_mail set draftId=?, internalDate=? where msgQid=?;", draftId, internalDate, msgQid));
}

// Replaces the attachments of each mail that occurs in the list. If a mail has 1 and 2 and the
// list brings 3 for it, just 3 remains, so pass the full set of a mail.
bool MailDBData::AddAttachments(const std::vector<MailAttachmentItem_s>& attachments) {
  if (attachments.empty()) return false;
  // A set, so that a mail with several attachments is named once in the delete.
  std::set<Text> msgQids;
  for (const MailAttachmentItem_s& attachment : attachments) msgQids.insert(attachment.msgQid);
  // Comes first for the same reason as in UpdateMail: after the insert it would delete the new
  // rows.
  SQLExecParams statements =
      SqlForIDs(Sql("delete from qoro_mail_attachment where msgQid in ("), msgQids, kIDsPerAttachmentDelete);
  AppendStatements(statements, GetAddMailAttachmentSqlParam(attachments));
  return Tables().attachments.Queue(std::move(statements));
}

bool MailDBData::UpdateAttachmentDownloadStatus(const Text& msgQid, const Text& attachmentId,
                                                const Text& filePath, bool isDownloadComplete) {
  QLOG(kInfo) << "UpdateAttachmentDownloadStatus, sql command:" << kMasked;
  // Without a path there is no file to measure, so the path is cleared and the stored
  // attachmentSize stays.
  if (filePath.IsEmpty()) {
    return Tables().attachments.Queue(Sql(
        "update qoro_mail_attachment set filePath=?, isDownloadComplete=? where msgQid=? and attachmentId=?;",
        filePath, isDownloadComplete, msgQid, attachmentId));
  }
  // The size is taken from the disk during this call, not when the statement runs, so the file
  // must be complete at its final place before the call.
  return Tables().attachments.Queue(
      Sql("update qoro_mail_attachment set filePath=?, isDownloadComplete=?, attachmentSize=? "
          "where msgQid=? and attachmentId=?;",
          Sensitive(filePath), isDownloadComplete, LookAtFile(filePath).size, msgQid, attachmentId));
}

bool MailDBData::UpdateAttachmentExtraJson(const Text& msgQid, const Text& attachmentId,
                                           const Text& extraJsonData) {
  QLOG(kInfo) << "UpdateAttachmentExtraJson, mailid:" << msgQid << ",aid:" << attachmentId
              << ", extraJson:" << kMasked;
  QLOG(kInfo) << "UpdateAttachmentExtraJson, sql command:" << kMasked;
  return Tables().attachments.Queue(
      Sql("update qoro_mail_attachment set extraJsonData=? where msgQid=? and attachmentId=?;",
          Sensitive(extraJsonData), msgQid, attachmentId));
}

// If the mail already has a row with the new id, the unique pair would clash; "or replace" then
// deletes that row and the renamed one takes its place. From (A, old) and (A, new) remains one row
// (A, new), with the file path and other data of the old id.
bool MailDBData::ReplaceAttachmentId(const Text& msgQid, const Text& oldAttachmentId,
                                     const Text& newAttachmentId, const Text& attIndex) {
  return Tables().attachments.Queue(
      Sql("update or replace qoro_mail_attachment set attachmentId=?, attIndex=? where msgQid=? and "
          "attachmentId=?;",
          newAttachmentId, attIndex, msgQid, oldAttachmentId));
}

}  // namespace qoro_data
