#include "meeting/per_meeting_data.h"

#include <algorithm>
#include <unordered_map>

#include "storage/files/db_files.h"
#include "storage/files/keyed_db.h"

namespace qoro_data {
namespace {

using Message = QAMessageItem_s;

// The only kind of operation and of answering that is stored.
constexpr int kStoredType = 1;

// The column myJID, which is no field, stands between these two.
constexpr auto kFirstColumns =
    Columns(&Message::id, &Message::state, &Message::type,
            Computed<int64_t>(
                [](const Message& message) { return message.timeStamp.ToTimeT(); },
                [](Message& message, int64_t seconds) { message.timeStamp = Dvn::Time::FromTimeT(seconds); }),
            &Message::senderJID, &Message::senderName, &Message::destJID, &Message::body,
            &Message::markAsAnswered, &Message::anonymous, &Message::isPrivate, &Message::questionID);
constexpr auto kLastColumns = Columns(&Message::liveAnswer, &Message::isReaded, &Message::isDismissed,
                                      &Message::arrivalOrder, &Message::isDeleted);
constexpr auto kMessageColumns = (kFirstColumns + Columns(Ignored()) + kLastColumns).AtLeast(18);

// Empty for an id that can have no file.
Text FileNameOf(const Text& meetingId) {
  if (meetingId.IsEmpty() || meetingId.view().find('\0') != std::string_view::npos) return {};
  Text name = meetingId + ".db";
  name.Replace("/", "_");
  name.Replace("+", "_");
  // The module's own databases lie in the same folder as the meetings' files.
  return IsModuleFileName(name.view()) ? Text() : name;
}

// Not valid when either id is empty.
template <class... More>
SQLExecParam PairSql(Text text, const Text& questionID, const Text& otherID, const More&... more) {
  if (questionID.IsEmpty() || otherID.IsEmpty()) return {};
  return Sql(std::move(text), questionID, otherID, more...);
}

}  // namespace

CQoroPerMeetingData::CQoroPerMeetingData()
    : operations_(
          "qoro_qa_operations",
          {.create =
               "create table qoro_qa_operations (questionID text, jID text, operationType integer, PRIMARY KEY (questionID, jID, operationType) );"}),
      answerings_(
          "qoro_qa_answerings",
          {.create =
               "create table qoro_qa_answerings(questionID text, panelistID text, answeringType integer);"}),
      answers_("qoro_qa_answers",
               {.create = "create table qoro_qa_answers(questionID text, answerID text);"}),
      messages_(
          "qoro_qa_messages",
          {.create =
               "create table qoro_qa_messages (id text primary key, state integer, type integer, timeStamp integer64,senderJID text,senderName text,destJID text, body text,markAsAnswered integer, anonymous integer, private integer,questionID text, myJID text, liveAnswer integer, isReaded integer default 0,isDismissed integer default 0, arrivalOrder integer, isDeleted integer default 0);"}) {
}

bool CQoroPerMeetingData::OpenMeeting(const Text& meetingId) {
  if (db_ && meetingId == meetingId_) return true;
  Close(false);
  const Text fileName = FileNameOf(meetingId);
  if (folder_.IsEmpty() || fileName.IsEmpty()) return false;

  path_ = folder_ + fileName;
  db_ = OpenTuned(path_, SyncType::kOff, &diskFailed_);
  if (!db_) return false;
  for (MeetingTable* table : Tables()) {
    if (!table->AttachDB(db_.get()) && IsCorruption(table->LastResult())) {
      CloseHandle();
      return false;
    }
  }
  meetingId_ = meetingId;
  return true;
}

void CQoroPerMeetingData::CloseHandle() {
  for (MeetingTable* table : Tables()) table->Detach();
  db_.reset();
}

void CQoroPerMeetingData::Close(bool removeFile) {
  CloseHandle();
  // A file that a failing disk kept closed may well be sound.
  if (removeFile && !path_.IsEmpty() && !diskFailed_) RemoveDatabase(path_);
  diskFailed_ = false;
  meetingId_.Clear();
  path_.Clear();
}

bool CQoroPerMeetingData::LoadMessages(const Text& myJID, std::vector<Message>* out) {
  if (!out) return false;
  const size_t before = out->size();
  return messages_.QueryAll(Sql("select * from qoro_qa_messages where myJID=? order by timeStamp;", myJID),
                            *out, kMessageColumns) &&
         LoadQuestionLists(std::span(*out).subspan(before));
}

// One read for each list, whatever the number of questions: two of the tables have no index.
bool CQoroPerMeetingData::LoadQuestionLists(std::span<Message> messages) {
  std::unordered_map<Text, Message*> questions;
  for (Message& message : messages) {
    if (message.type == Message::kQuestion && !message.id.IsEmpty()) questions.emplace(message.id, &message);
  }
  if (questions.empty()) return true;

  const auto fill = [&](MeetingTable& table, SQLExecParam statement, std::vector<Text> Message::*list) {
    return table.ForEachRow(std::move(statement), [&](const Row& row) {
      const auto question = questions.find(row.GetColumnText(0));
      if (question != questions.end()) (question->second->*list).push_back(row.GetColumnText(1));
    });
  };
  const bool answers = fill(answers_, Sql("select questionID, answerID from qoro_qa_answers order by rowid;"),
                            &Message::answerIDs);
  const bool answerings =
      fill(answerings_,
           Sql("select questionID, panelistID from qoro_qa_answerings where answeringType=? order by rowid;",
               kStoredType),
           &Message::answeringPanelists);
  const bool operations = fill(
      operations_,
      Sql("select questionID, jID from qoro_qa_operations where operationType=? order by questionID, jID;",
          kStoredType),
      &Message::operationJIDs);
  return answers && answerings && operations;
}

bool CQoroPerMeetingData::AddMessage(const Text& myJID, const Message& message) {
  return !message.id.IsEmpty() &&
         messages_.Run(Sql(
             "insert into  qoro_qa_messages (id, state, type, timeStamp,senderJID,senderName,destJID,body,markAsAnswered,anonymous,private,questionID,myJID,liveAnswer,isReaded,isDismissed,arrivalOrder,isDeleted) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
             Fields(message, kFirstColumns), myJID, Fields(message, kLastColumns)));
}

bool CQoroPerMeetingData::UpdateMessage(const Text& myJID, const Message& message) {
  // Unlike the insert, this has always stored its numbers unsigned. They read back the same.
  const auto stored = [](int value) { return static_cast<uint32_t>(value); };
  return !message.id.IsEmpty() &&
         messages_.Run(Sql(
             "update qoro_qa_messages set state=?,type=?,timeStamp=?,senderJID=?,senderName=?,destJID=?,body=?,markAsAnswered=?,anonymous=?,private=?,questionID=?,myJID=?,liveAnswer=?,isReaded=?,isDismissed=?,arrivalOrder=?,isDeleted=? where id=?;",
             message.state, stored(message.type), message.timeStamp.ToTimeT(), message.senderJID,
             message.senderName, message.destJID, message.body, stored(message.markAsAnswered),
             stored(message.anonymous), stored(message.isPrivate), message.questionID, myJID,
             stored(message.liveAnswer), stored(message.isReaded), stored(message.isDismissed),
             message.arrivalOrder, stored(message.isDeleted), message.id));
}

bool CQoroPerMeetingData::AddOperation(const Text& questionID, const Text& jID) {
  return operations_.Run(
      PairSql("insert into qoro_qa_operations (questionID, jID, operationType) values (?,?,?);", questionID,
              jID, kStoredType));
}

bool CQoroPerMeetingData::RemoveOperation(const Text& questionID, const Text& jID) {
  return operations_.Run(
      PairSql("delete from qoro_qa_operations where questionID=? AND jID=? AND operationType=?;", questionID,
              jID, kStoredType));
}

bool CQoroPerMeetingData::AddAnswer(const Text& questionID, const Text& answerID) {
  return answers_.Run(
      PairSql("insert into qoro_qa_answers (questionID,answerID) values (?,?)", questionID, answerID));
}

bool CQoroPerMeetingData::AddAnswering(const Text& questionID, const Text& panelistID) {
  return answerings_.Run(
      PairSql("insert into qoro_qa_answerings(questionID,panelistID,answeringType) values (?,?,?);",
              questionID, panelistID, kStoredType));
}

bool CQoroPerMeetingData::RemoveAnswering(const Text& questionID, const Text& panelistID) {
  return answerings_.Run(
      PairSql("delete from qoro_qa_answerings where questionID=? AND panelistID=? AND answeringType=?;",
              questionID, panelistID, kStoredType));
}

bool CQoroPerMeetingData::DeleteQuestion(const Text& questionID) {
  return !questionID.IsEmpty() &&
         messages_.RunEach({
             Sql("delete from qoro_qa_messages where id=? or questionID=?;", questionID, questionID),
             Sql("delete from qoro_qa_operations where questionID=?;", questionID),
             Sql("delete from qoro_qa_answers where questionID=?;", questionID),
             Sql("delete from qoro_qa_answerings where questionID=?;", questionID),
         });
}

bool CQoroPerMeetingData::DeleteAnswer(const Text& answerID, const Text& questionID) {
  return !answerID.IsEmpty() && !questionID.IsEmpty() &&
         messages_.RunEach({
             Sql("delete from qoro_qa_messages where id=?;", answerID),
             PairSql("delete from qoro_qa_answers where questionID=? AND answerID=?;", questionID, answerID),
         });
}

bool CQoroPerMeetingData::DeleteAll() {
  return !db_ || messages_.RunEach({
                     Sql("delete from qoro_qa_messages;"),
                     Sql("delete from qoro_qa_answers;"),
                     Sql("delete from qoro_qa_answerings;"),
                     Sql("delete from qoro_qa_operations;"),
                 });
}

}  // namespace qoro_data
