// The calls that were made from chat, and the missed ones.
#include "chat/mobile_message_data.h"
#include "storage/sql/statement_lists.h"

namespace qoro_data {
namespace {

using AsyncReadAllMissedCalls = RowsHandler<std::list<MissedCallItem_s>>;

constexpr char kStateKey[] = "com.qoroapp.call.history.state";
constexpr char kStateSection[] = "mm_call_history";

}  // namespace

bool CQoroMobileMessageData::QueryAllCallHistory(std::vector<MMCallHistoryItem_s>* calls) {
  return calls && Tables().callHistory.QueryAll(Sql("select * from qoro_mm_call_history;"), *calls);
}

bool CQoroMobileMessageData::DeleteAllCallHistory() {
  return Tables().callHistory.QueueAndFlush(Sql("delete from qoro_mm_call_history;"));
}

bool CQoroMobileMessageData::AddCallHistory(const MMCallHistoryItem_s& call) {
  if (call.call_id.IsEmpty()) return false;
  return Tables().callHistory.Queue(Sql(
      "insert into qoro_mm_call_history (call_id,call_type,number,caller,caller_name,callee,callee_name,time,"
      "state,len,direction,caller_jid,callee_jid) values (?,?,?,?,?,?,?,?,?,?,?,?,?);",
      call));
}

bool CQoroMobileMessageData::DeleteCallHistory(const MMCallHistoryItem_s& call) {
  if (call.call_id.IsEmpty()) return false;
  return Tables().callHistory.QueueAndFlush(
      Sql("delete from qoro_mm_call_history where call_id=?;", call.call_id));
}

bool CQoroMobileMessageData::UpdateCallHistory(const MMCallHistoryItem_s& call) {
  if (call.call_id.IsEmpty()) return false;
  return Tables().callHistory.Queue(Sql(
      "update qoro_mm_call_history set call_type=?,call_id=?,number=?,caller=?,caller_name=?,callee=?,"
      "callee_name=?,time=?,state=?,len=?,direction=?,caller_jid=?,callee_jid=? where call_id=?;",
      call.call_type, call.call_id, Fields(call, kColumns<MMCallHistoryItem_s>.Slice<2>()), call.call_id));
}

int CQoroMobileMessageData::GetCallHistoryState() {
  int state = 0;
  if (Text value; Tables().settings.KVTable().GetValue(kStateKey, value, kStateSection)) {
    Dvn::StringToInt(value, state);
  }
  return state;
}

bool CQoroMobileMessageData::SetCallHistoryState(int state) {
  return Tables().settings.KVTable().SetValue(kStateKey, Dvn::IntToString(state), kStateSection);
}

bool CQoroMobileMessageData::AddMissedCall(const MissedCallItem_s& call) {
  if (call.msgid.IsEmpty()) return false;
  return Tables().missedCalls.Queue(
      Sql("insert or replace into qoro_mm_missed_call (msgid,sessionid,msgtype,unread,servertimestamp) "
          "values (?,?,?,?,?);",
          call));
}

bool CQoroMobileMessageData::UpdateMissedCallUnread(const Text& messageID) {
  return Tables().missedCalls.Queue(
      Sql("update qoro_mm_missed_call set unread=? where msgid=?;", 0, messageID));
}

bool CQoroMobileMessageData::UpdateMissedCallsUnread(const std::list<Text>& messageIDs) {
  return Tables().missedCalls.Queue(
      SqlForIDs(Sql("update qoro_mm_missed_call set unread=? where msgid in (", 0), messageIDs));
}

bool CQoroMobileMessageData::UpdateSessionMissedCallsUnread(const Text& sessionID) {
  return Tables().missedCalls.Queue(
      Sql("update qoro_mm_missed_call set unread=? where sessionId=?;", 0, sessionID));
}

bool CQoroMobileMessageData::DeleteSessionMissedCalls(const Text& sessionID) {
  return Tables().missedCalls.Queue(Sql("delete from qoro_mm_missed_call where sessionId=?;", sessionID));
}

bool CQoroMobileMessageData::AsynQueryAllMissedCalls(IMissedCallDataCallBack* callback) {
  if (!callback) return false;
  return Tables().missedCalls.PostRead<AsyncReadAllMissedCalls>(
      Sql("select * from qoro_mm_missed_call;"),
      [callback](const auto& calls) { callback->OnMissedCallsResult(calls); });
}

}  // namespace qoro_data
