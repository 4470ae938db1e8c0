#include "mail/mail_tables.h"
#include "platform/log.h"

namespace qoro_data {

MailIndexTable::MailIndexTable()
    : MailStoreTable(
          "qoro_mail_index",
          {.create = "create virtual table if not exists qoro_mail_index using fts4(content='qoro_mail', "
                     "msgQid, threadQid, labels, snippet, plainTextData, internalDate, subject, mailfrom, "
                     "mailTo, draftId, messageId, hasAttachment,notindexed=msgQid, notindexed=threadQid, "
                     "notindexed=draftId, notindexed=messageId,tokenize=mmicu);",
           .indexes =
               {"CREATE TRIGGER IF NOT EXISTS qoro_mail_ai AFTER INSERT ON qoro_mail BEGIN INSERT INTO "
                "qoro_mail_index(docid, msgQid, threadQid, labels, snippet, plainTextData, internalDate, "
                "subject, mailfrom, mailTo, draftId, messageId,  hasAttachment) VALUES(new.rowid, "
                "new.msgQid, new.threadQid, new.labels, new.snippet, new.plainTextData, "
                "new.internalDate, new.subject, new.mailfrom, new.mailTo, new.draftId, new.messageId, "
                "new.hasAttachment); END;",
                "CREATE TRIGGER IF NOT EXISTS qoro_mail_bu BEFORE UPDATE ON qoro_mail BEGIN DELETE FROM "
                "qoro_mail_index WHERE docid=old.rowid;END;",
                "CREATE TRIGGER IF NOT EXISTS qoro_mail_au AFTER UPDATE ON qoro_mail BEGIN INSERT INTO "
                "qoro_mail_index(docid, msgQid, threadQid, labels, snippet, plainTextData, internalDate, "
                "subject, mailfrom, mailTo, draftId, messageId, hasAttachment) VALUES(new.rowid, "
                "new.msgQid, new.threadQid, new.labels, new.snippet, new.plainTextData, "
                "new.internalDate, new.subject, new.mailfrom, new.mailTo, new.draftId, new.messageId, "
                "new.hasAttachment); END;",
                "CREATE TRIGGER IF NOT EXISTS qoro_mail_bd BEFORE DELETE ON qoro_mail BEGIN DELETE FROM "
                "qoro_mail_index WHERE docid=old.rowid;END;"}},
          /*isIndex=*/true) {}

SQLExecParam MailIndexTable::SearchIndex(const MailSearchParam_s& search) {
  SQLExecParam statement;
  Text sql = "select msgQid, threadQid, labels, internalDate from qoro_mail_index where ";
  if (!search.keyword.IsEmpty()) {
    sql += "qoro_mail_index match ? and";
    BindNext(statement, Sensitive(search.keyword));
  }
  if (search.startTime == MailSearchParam_s::kNoStartTime) {
    sql += " internalDate<= ?";
  } else {
    sql += " internalDate between ? and ?";
    BindNext(statement, search.startTime);
  }
  BindNext(statement, search.endTime);
  BindNext(statement, search.limit);
  statement.SetSQL(sql + " order by internalDate desc limit ?;");
  QLOG(kInfo) << "SearchIndex, sql:" << statement.GetSQL();
  return statement;
}

MailStickerIndexTable::MailStickerIndexTable()
    : MailStoreTable(
          "qoro_mail_sticker_index",
          {.create =
               "CREATE VIRTUAL TABLE IF NOT EXISTS qoro_mail_sticker_index USING "
               "fts4(content='qoro_mail_sticker', stickerId, msgId, content, note, sender, msgDate, "
               "createTime, lastModifyTime, isPrivate, isEncryption,notindexed=stickerId, "
               "notindexed=msgId, notindexed=msgDate, notindexed=createTime, notindexed=lastModifyTime, "
               "notindexed=isPrivate, notindexed=isEncryption,tokenize=mmicu);",
           .indexes =
               {"CREATE TRIGGER IF NOT EXISTS qoro_mail_sticker_insert AFTER INSERT ON qoro_mail_sticker "
                "BEGIN INSERT INTO qoro_mail_sticker_index(docid, stickerId, msgId, content, note, "
                "sender, msgDate, createTime, lastModifyTime, isPrivate, isEncryption) VALUES(new.rowid, "
                "new.stickerId, new.msgId, new.content, new.note, new.sender, new.msgDate, "
                "new.createTime, new.lastModifyTime, new.isPrivate, new.isEncryption); END;",
                "CREATE TRIGGER IF NOT EXISTS qoro_mail_sticker_bu BEFORE UPDATE ON qoro_mail_sticker "
                "BEGIN DELETE FROM qoro_mail_sticker_index WHERE docid=old.rowid;END;",
                "CREATE TRIGGER IF NOT EXISTS qoro_mail_sticker_au AFTER UPDATE ON qoro_mail_sticker "
                "BEGIN INSERT INTO qoro_mail_sticker_index(docid, stickerId, msgId, content, note, "
                "sender, msgDate, createTime, lastModifyTime, isPrivate, isEncryption) VALUES(new.rowid, "
                "new.stickerId, new.msgId, new.content, new.note, new.sender, new.msgDate, "
                "new.createTime, new.lastModifyTime, new.isPrivate, new.isEncryption); END;",
                "CREATE TRIGGER IF NOT EXISTS qoro_mail_sticker_bd BEFORE DELETE ON qoro_mail_sticker "
                "BEGIN DELETE FROM qoro_mail_sticker_index WHERE docid=old.rowid; END;"}},
          /*isIndex=*/true) {}

// An unknown field or order leaves its clause out, and SQLite then refuses the statement.
SQLExecParam MailStickerIndexTable::SearchIndex(const MailStickerSearchParam_s& search) {
  using Search = MailStickerSearchParam_s;
  Text sql =
      "SELECT stickerId, msgId, content, note, sender, msgDate, createTime, lastModifyTime, isPrivate, "
      "isEncryption FROM qoro_mail_sticker_index WHERE LENGTH(stickerId) > 0 AND ";
  if (!search.includePrivate) sql += " isPrivate = 0 AND ";
  if (search.matchField == Search::kAnyText) sql += " qoro_mail_sticker_index MATCH ?";
  if (search.matchField == Search::kContent) sql += " content MATCH ?";
  if (search.matchField == Search::kNote) sql += " note MATCH ?";
  if (search.orderBy == Search::kByCreateTime) sql += " AND createTime < ? ORDER BY createTime DESC LIMIT ?";
  if (search.orderBy == Search::kByLastModifyTime)
    sql += " AND lastModifyTime < ? ORDER BY lastModifyTime DESC LIMIT ?";
  sql += ";";
  QLOG(kInfo) << "SearchIndexsql:" << sql;
  return Sql(std::move(sql), Sensitive(search.keyword), search.beforeTime, search.limit);
}

}  // namespace qoro_data
