// Reading and searching mails, their bodies and their attachments.

#include <unordered_set>

#include "mail/mail_db_data.h"
#include "mail/operations/statements.h"
#include "platform/log.h"

namespace qoro_data {
namespace {

// Folds the rows of a join into mails with their attachments, in the order of their first rows.
class JoinedMails {
 public:
  // A row holds the columns of a mail followed by those of one attachment, which are null when the
  // mail has none. Rows (A, 1), (A, 2) and (B, null) become A with attachments 1 and 2, then B
  // with an empty list.
  void Add(const Row& row) {
    constexpr int kMsgQid = 1;
    // "select *" puts the columns of the left table first, so the attachment starts after as many
    // columns as a mail has. The table and the column list of MailItem_s must agree in number and
    // order, or each attachment field is read from the wrong place.
    constexpr int kFirstOfAttachment = kColumns<MailItem_s>.kSize;

    // The size before the append is the index that a new mail is about to get. If the msgQid is
    // known, try_emplace leaves its index alone and the mail columns of this row are not read
    // again.
    const auto [position, isNew] = positions_.try_emplace(row.GetColumnText(kMsgQid), mails_.size());
    if (isNew) kColumns<MailItem_s>.Read(row, mails_.emplace_back());
    // Two statements of one read can meet in the same thread, so an attachment can come twice.
    if (MailAttachmentItem_s attachment;
        kColumns<MailAttachmentItem_s>.Read(row, attachment, kFirstOfAttachment) &&
        !attachment.msgQid.IsEmpty() &&
        attachmentRows_.insert(row.GetColumnInt64(kFirstOfAttachment)).second) {
      mails_[position->second].attachments.push_back(std::move(attachment));
    }
  }

  const std::vector<MailItem_s>& Mails() const { return mails_; }

 private:
  std::vector<MailItem_s> mails_;
  // Indexes into mails_ rather than pointers, which would dangle when the vector grows.
  std::unordered_map<Text, size_t> positions_;
  // The idx values of the attachments taken so far.
  std::unordered_set<int64_t> attachmentRows_;
};

using MailAsyncDataHandler = ReadHandler<JoinedMails>;
template <class Record>
using AsyncGetMailDetailHandler = RowsHandler<std::vector<Record>>;
using AsyncGetEncryptBodyHandler = AsyncGetMailDetailHandler<MailContentItem_s>;
using GetMailMsgCountHandler = ReadHandler<int64_t>;
using GetExpiredMessagesHandler = ReadHandler<std::vector<Text>>;
using SearchMailIndexDataHandler = ReadHandler<std::vector<MailSearchResultItem_s>>;

// `condition` ends in "in (".
SQLExecParams SelectWithAttachments(const char* condition, const auto& ids) {
  // The outer join keeps mails without attachments, which an inner join would drop. Both tables
  // have a msgQid, so a condition on it must name its table, as AsyncGetMessages does; threadQid,
  // threadId and msgId exist in qoro_mail alone and need no prefix.
  return SelectByIDs(Text("select * FROM qoro_mail LEFT OUTER JOIN qoro_mail_attachment "
                          "on qoro_mail.msgQid == qoro_mail_attachment.msgQid where ") +
                         condition,
                     WithoutEmpty({ids.begin(), ids.end()}));
}

// Gathers the rows of the read in one JoinedMails and hands `deliver` the finished mails, so a
// sink sees whole mails and not rows of the join.
template <class Deliver>
bool PostJoin(Table& table, SQLExecParams statements, Deliver deliver) {
  return table.PostRead<MailAsyncDataHandler>(
      std::move(statements), [](JoinedMails& joined, const Row& row) { joined.Add(row); },
      [deliver = std::move(deliver)](const JoinedMails& joined) { deliver(joined.Mails()); });
}

SQLExecParams SelectAttachments(const std::vector<Text>& msgQids) {
  return SelectByIDs("select * from qoro_mail_attachment where msgQid in (", msgQids);
}

SQLExecParams SelectContents(const std::vector<Text>& msgQids) {
  return SelectByIDs("select * from qoro_mail_content where  msgQid in (", WithoutEmpty(msgQids));
}

// Picks two columns so that a row has the shape of one from qoro_mail_content: the plain text
// lands in the content field of MailContentItem_s, and the callers can use the same record for
// both.
SQLExecParams SelectPlainTexts(const std::vector<Text>& msgQids) {
  return SelectByIDs("select mail.msgQid, mail.plainTextData from qoro_mail mail where msgQid in (",
                     WithoutEmpty(msgQids));
}

}  // namespace

bool MailDBData::GetMailsByThreadQids(const std::vector<Text>& threadQids, std::vector<MailItem_s>& out) {
  if (threadQids.empty()) return false;
  return ReadSome(Tables().mails,
                  SelectByIDs("select * from qoro_mail where threadQid in (", WithoutEmpty(threadQids)), out);
}

// A thread without mails gives false, just as a failed query does.
bool MailDBData::GetMailsByThreadQid(const Text& threadQid, std::vector<MailItem_s>& out) {
  if (threadQid.IsEmpty()) return false;
  return Tables().mails.QueryAll(Sql("select * from qoro_mail where threadQid=?;", threadQid), out) &&
         !out.empty();
}

// `byQid` chooses which of the two thread columns the ids are compared with. The ids and `value`
// come back unchanged with the answer, so that the sink can match it to its request.
bool MailDBData::AsyncGetMailsByThreads(const std::list<Text>& threadIDs, bool byQid, int32_t value,
                                        IMailDataSink* sink, Text& requestID) {
  if (!sink) return false;
  // Set before the callback is made, because the callback copies the id at that moment and must
  // carry the new one. An empty list is refused after this, so the caller then holds a fresh id
  // for which no answer will come.
  requestID = NewMailRequestID();
  if (threadIDs.empty()) return false;
  return PostJoin(Tables().mails,
                  SelectWithAttachments(byQid ? "threadQid in (" : "threadId in (", threadIDs),
                  [=](const auto& mails) { sink->OnGetMailsByThreads(mails, threadIDs, value, requestID); });
}

// Answers with the whole threads of the given messages: the inner select finds their threadQids,
// the outer one fetches each mail of those threads, also mails that were not asked for. The sink
// gets an empty list of thread ids, since they are not known here.
bool MailDBData::AsyncGetThreadsByMsgIds(const std::vector<Text>& msgIds, int32_t value, IMailDataSink* sink,
                                         Text& requestID) {
  if (!sink) return false;
  requestID = NewMailRequestID();
  if (msgIds.empty()) return false;
  SQLExecParams statements = SelectWithAttachments(
      "threadQid in (select distinct threadQid from qoro_mail where msgId in (", msgIds);
  // The list of ids closes only the inner parenthesis.
  for (SQLExecParam& statement : statements) {
    // Swaps the closing semicolon for ");", so "... msgId in (?,?);" becomes "... msgId in
    // (?,?));". This relies on the semicolon being the very last character.
    const Text& sql = statement.GetSQL();
    statement.SetSQL(sql.Mid(0, sql.GetLength() - 1) + ");");
  }
  return PostJoin(Tables().mails, std::move(statements),
                  [=](const auto& mails) { sink->OnGetMailsByThreads(mails, {}, value, requestID); });
}

bool MailDBData::AsyncGetMessages(const std::list<Text>& messageIDs, bool byQid, int32_t value,
                                  IMailDataSink* sink, Text& requestID) {
  if (!sink) {
    QLOG(kError) << "AsyncGetMessages ";
    return false;
  }
  requestID = NewMailRequestID();
  if (messageIDs.empty()) return false;
  return PostJoin(Tables().mails,
                  SelectWithAttachments(byQid ? "qoro_mail.msgQid in (" : "msgId in (", messageIDs),
                  [=](const auto& mails) { sink->OnGetMessages(mails, messageIDs, value, requestID); });
}

// The count runs even without a sink, which is looked at just before delivery. An empty table
// still yields one row, with 0.
bool MailDBData::AsyncGetMailCount(IMailDataSink* sink, Text& requestID) {
  requestID = NewMailRequestID();
  return Tables().mails.PostRead<GetMailMsgCountHandler>(
      Sql("SELECT count(*) FROM qoro_mail;"), [](int64_t& count, const Row& row) { row.Read(0, count); },
      [=](int64_t count) {
        if (sink) sink->OnGetMailCount(requestID, count);
      });
}

// A thread expires as a whole, by its newest mail. With `time` 500, a thread with mails of 100 and
// 300 gives both, while one with 100 and 900 gives none. The limit counts threads, not mails, so
// one answer can hold more than 500 ids and need not cover all that has expired.
bool MailDBData::AsyncGetExpiredMessages(int64_t time, IMailDataSink* sink, Text& requestID) {
  requestID = NewMailRequestID();
  return Tables().mails.PostRead<GetExpiredMessagesHandler>(
      Sql("SELECT msgQid, internalDate FROM qoro_mail WHERE threadQid IN ( SELECT threadQid FROM ( "
          "SELECT threadQid, MAX(internalDate) AS max_date FROM qoro_mail GROUP BY threadQid ) AS subquery "
          "WHERE max_date < ? LIMIT 500 );",
          time),
      [time](std::vector<Text>& msgQids, const Row& row) {
        // The query implies this already, as no mail of a thread is dated after the thread's
        // maximum. A row that breaks the rule is logged and left out instead of being reported as
        // expired. A mail dated exactly `time` does not count as expired.
        if (row.GetColumnInt64(1) < time) {
          msgQids.push_back(row.GetColumnText(0));
        } else {
          QLOG(kError) << "ProcessStatements:error msg:" << row.GetColumnText(0) << ", "
                       << row.GetColumnInt64(1);
        }
      },
      [=](const auto& msgQids) {
        if (sink) sink->OnGetExpiredMessages(requestID, msgQids);
      });
}

bool MailDBData::GetAttachments(const std::vector<Text>& msgQids, std::vector<MailAttachmentItem_s>& out) {
  return !msgQids.empty() && ReadSome(Tables().attachments, SelectAttachments(msgQids), out);
}

bool MailDBData::AsyncGetAttachments(const Text& tag, const std::vector<Text>& msgQids, IMailDataSink* sink) {
  if (!sink || msgQids.empty()) return false;
  return Tables().attachments.PostRead<AsyncGetMailDetailHandler<MailAttachmentItem_s>>(
      SelectAttachments(msgQids), [=](const auto& attachments) { sink->OnGetAttachments(tag, attachments); });
}

bool MailDBData::GetMailContents(const std::vector<Text>& msgQids, std::vector<MailContentItem_s>& out) {
  return !msgQids.empty() && ReadSome(Tables().contents, SelectContents(msgQids), out);
}

bool MailDBData::AsyncGetMailContents(const Text& tag, const std::vector<Text>& msgQids,
                                      IMailDataSink* sink) {
  if (!sink) return false;
  return Tables().contents.PostRead<AsyncGetMailDetailHandler<MailContentItem_s>>(
      SelectContents(msgQids), [=](const auto& contents) { sink->OnGetMailContents(tag, contents); });
}

// Does the same read as AsyncGetMailContents but answers through another callback. The tags are
// handed back as one list and are not paired with msgQids here.
bool MailDBData::AsyncGetEncryptBody(const std::vector<Text>& tags, const std::vector<Text>& msgQids,
                                     IMailDataSink* sink) {
  if (!sink) return false;
  return Tables().contents.PostRead<AsyncGetEncryptBodyHandler>(
      SelectContents(msgQids), [=](const auto& contents) { sink->OnGetEncryptBody(tags, contents); });
}

bool MailDBData::GetMailPlainTexts(const std::vector<Text>& msgQids, std::vector<MailContentItem_s>& out) {
  return !msgQids.empty() && ReadSome(Tables().mails, SelectPlainTexts(msgQids), out);
}

bool MailDBData::AsyncGetMailPlainTexts(const Text& tag, const std::vector<Text>& msgQids,
                                        IMailDataSink* sink) {
  if (!sink || msgQids.empty()) return false;
  return Tables().mails.PostRead<AsyncGetMailDetailHandler<MailContentItem_s>>(
      SelectPlainTexts(msgQids), [=](const auto& plainTexts) { sink->OnGetMailPlainTexts(tag, plainTexts); });
}

// Refused until the index is ready. Unlike in the reads above that take a list of ids, a refused
// call leaves requestID as it was.
bool MailDBData::SearchMailIndex(const MailSearchParam_s& search, Text& requestID, IMailDataSink* sink) {
  if (!sink || !IsIndexReady()) return false;
  requestID = NewMailRequestID();
  return Tables().mailIndex.PostRead<SearchMailIndexDataHandler>(
      MailIndexTable::SearchIndex(search),
      [](std::vector<MailSearchResultItem_s>& results, const Row& row) {
        // The record is appended first and read in place, then taken back if it lacks either id,
        // so the sink gets just hits that lead to a mail and its thread.
        AppendRow(row, results);
        if (results.back().msgQid.IsEmpty() || results.back().threadQid.IsEmpty()) results.pop_back();
      },
      [=](const auto& results) {
        // The callback owns a copy of the whole search, so the caller's may be gone by the time of
        // the answer.
        sink->OnSearchMailIndex(requestID, results, search.keyword, search.value);
      });
}

}  // namespace qoro_data
