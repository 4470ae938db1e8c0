/*
 * Lays down the SQL schema of the ordinary mail tables and brings a table into being when its
 * connections arrive. Each constructor hands a name, a create statement and sometimes secondary
 * indexes to MailStoreTable, which keeps them until AttachDB runs them through Ensure. Ordinary
 * tables go straight to EnsureSchema, while a full-text index is built in a posted task once a
 * worker connection exists. The create statements use "if not exists", so a table already in the
 * file keeps the columns it has, and a column added to a text here reaches just the tables created
 * afterwards.
 */
#include "mail/mail_tables.h"

#include "platform/log.h"
#include "storage/transaction.h"

// The texts are part of the file format, with their spelling and spacing.
namespace qoro_data {

// For an index with a worker the result tells whether the task was posted, not whether the index
// was made, since that happens inside the task. The task carries its own copy of the schema.
bool MailStoreTable::Ensure(DBHandles handles) {
  if (!isIndex_ || !handles.worker) return EnsureSchema(handles, schema_);
  // Must precede the post: the task finds its connection through table.Handles().
  SetHandles(handles);
  return PostTask([schema = schema_](Table& table) {
    // Made over rows that are there already, it is filled from them, all or nothing.
    return RunAllOrNothing(table.Handles().sync, [&] {
      // Read before ApplySchema, because afterwards the table has columns in either case. An empty
      // list means that the table was missing and must be filled; with columns present the rebuild
      // is skipped. No value means that the look itself failed, and the task ends before it
      // changes anything.
      const std::optional<std::vector<Text>> columns = table.ColumnNames();
      // Inserting into the column that bears the table's own name is how SQLite full-text tables
      // take commands: 'rebuild' is not stored as a row but makes the index read its content
      // again.
      return columns && table.ApplySchema(schema) &&
             (!columns->empty() ||
              table.Run(Sql("INSERT INTO " + table.Name() + "(" + table.Name() + ") VALUES('rebuild');")));
    });
  });
}

// The outcome goes just to the log, so a caller learns nothing of a failure. For an index that was
// posted, the success line can come before the index exists.
void MailStoreTable::AttachDB(DBHandles handles) {
  if (Ensure(handles)) {
    QLOG(kInfo) << "CreateTable, create table success " << Name();
  } else {
    QLOG(kError) << "CreateTable, create table error:" << schema_.create;
  }
}

// Uniqueness lies on msgId, while msgQid is merely indexed, so an "insert or replace" replaces the
// row with the same msgId. The column order matters too: JoinedMails reads "select *" by position
// and expects msgQid second, after idx.
MailTable::MailTable()
    : MailStoreTable(
          "qoro_mail",
          {.create = "create table if not exists qoro_mail (idx integer primary key, msgQid text, threadQid "
                     "text, msgId text unique, threadId text, labels text,snippet text, internalDate "
                     "integer64, mailfrom text, historyId text, subject text, mailReferences text default '',"
                     "mailTo text, cc text, bcc text, replyto text, plainTextData  text, messageId text, "
                     "inReplyTo text, lastUpdateT integer64 default 0,draftId text, hasAttachment integer "
                     "default 0, atList text, calendarType integer default 0, calendarId text, manifest text,"
                     "extraDataJsonStr text);",
           .indexes = {"create index if not exists qoro_mailidx_msgQid on qoro_mail(msgQid);",
                       "create index if not exists qoro_mailidx_threadId on qoro_mail(threadId);",
                       "create index if not exists qoro_mailidx_threadQid on qoro_mail(threadQid);"}}) {}

// With msgQid as the key a mail has one body, and writing it again replaces the old one.
MailContentTable::MailContentTable()
    : MailStoreTable(
          "qoro_mail_content",
          {.create =
               "create table if not exists qoro_mail_content (msgQid text primary key,content text);"}) {}

// The pair in unique() lets two mails hold the same attachmentId, and it is what "insert or
// replace" and "update or replace" on this table act upon. JoinedMails tells attachments apart by
// idx, which therefore has to stay the first column.
MailAttachTable::MailAttachTable()
    : MailStoreTable(
          "qoro_mail_attachment",
          {.create = "create table if not exists qoro_mail_attachment (idx integer primary key, msgQid text ,"
                     "attachmentId text, cid text,filePath text,fileName text,isInline integer default 0,"
                     "isDownloadComplete integer default 0,attachmentSize integer64 default 0,"
                     "isFromInreplyToMail integer64 default 0,attIndex text,encodingType text,extraJsonData "
                     "text,unique(msgQid, attachmentId));",
           .indexes = {"create index if not exists qoro_mail_attachmentidx_msgQid on "
                       "qoro_mail_attachment(msgQid);"}}) {}

LabelTable::LabelTable()
    : MailStoreTable(
          "qoro_maillabel",
          {.create = "create table if not exists qoro_maillabel (labelId text primary key, labelName text, "
                     "labelType text,msgListVisible text, labelListVisible text, msgTotal integer, msgUnread "
                     "integer, threadTotal integer, threadUnread integer, textColor text, backgroudColor "
                     "text ,isLocal integer, extraDataJsonStr text);"}) {}

MailKeyValueTable::MailKeyValueTable()
    : MailStoreTable(
          "mail_kv",
          {.create =
               "create table if not exists mail_kv (key text PRIMARY KEY, value text, section text);"}) {}

MailSendTable::MailSendTable()
    : MailStoreTable(
          "qoro_mail_send_items",
          {.create =
               "create table if not exists qoro_mail_send_items ([msgQid] text PRIMARY KEY,[threadQid]  "
               "text ,[uploadUrl] text ,[draftId]  text ,[attachmentSaveDir] text ,[sendType] integer ,"
               "[sendStep] integer ,[addAttachmentIds] text ,[delAttachmentIds] text,[replyMsgQid] text,"
               "[replyMsgHistoryId] text,[pendingSendType]   integer,[extraDataJsonStr]  text);"}) {}

// The key compares letter case, so the writer of contacts lowers addresses first; otherwise one
// address could take two rows.
MailAddrTable::MailAddrTable()
    : MailStoreTable(
          "qoro_mail_contacts",
          {.create = "create table if not exists qoro_mail_contacts (emailAddr text PRIMARY KEY, updateTime "
                     "default 0, extraDataJsonStr text);"}) {}

MailCalendarTable::MailCalendarTable()
    : MailStoreTable(
          "qoro_mail_calendar",
          {.create =
               "create table if not exists qoro_mail_calendar (calId text primary key,calendarEventId "
               "text,isMyEvent integer,summary text,description text,location text,eventUrl text,"
               "startTime integer64,endTime integer64,lastModifyTime integer64,organizerEmail text,"
               "conference_provider_name text,conference_id text,attendeesJsonStr text,extraDataJsonStr "
               "text);"}) {}

MailDelMsgTable::MailDelMsgTable()
    : MailStoreTable(
          "qoro_mail_trimmed_msgs",
          {.create = "create table if not exists qoro_mail_trimmed_msgs (msgId text primary key);"}) {}

MailStickerTable::MailStickerTable()
    : MailStoreTable(
          "qoro_mail_sticker",
          {.create = "create table if not exists qoro_mail_sticker (idx INTEGER PRIMARY KEY, stickerId TEXT "
                     "UNIQUE, msgId TEXT, content TEXT, note TEXT,sender TEXT,msgDate INTEGER64 DEFAULT 0,"
                     "createTime INTEGER64 DEFAULT 0,lastModifyTime INTEGER64 DEFAULT 0,isPrivate INTEGER "
                     "DEFAULT 0,isEncryption INTEGER DEFAULT 0);"}) {}

// AUTOINCREMENT keeps the id of a deleted row from being given out again, and the unique
// featureName allows one row per feature.
MailTooltipTable::MailTooltipTable()
    : MailStoreTable(
          "qoro_mail_tooltip",
          {.create = "create table if not exists qoro_mail_tooltip (tooltipId INTEGER PRIMARY KEY "
                     "AUTOINCREMENT,featureName TEXT UNIQUE,lastUsedTimestamp INTEGER64 DEFAULT 0,useCount "
                     "INTEGER DEFAULT 0);"}) {}

}  // namespace qoro_data
