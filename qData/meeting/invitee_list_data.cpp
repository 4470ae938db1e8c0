#include "meeting/invitee_list_data.h"

#include "storage/files/db_files.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

using Invitee = MeetingInviteeItem_s;

constexpr auto kInviteeColumns =
    Columns(&Invitee::confuserId, &Invitee::displayName, &Invitee::picUrl, &Invitee::localPicPath,
            &Invitee::isSameAccountWithHost, Flag(&Invitee::isCanChat), Flag(&Invitee::isCanMeeting),
            &Invitee::downloadTatus, Flag(&Invitee::isReuse), &Invitee::meetingId, &Invitee::email,
            &Invitee::status, &Invitee::joinLaterTime)
        .AtLeast(13);
// All but the key: the confuserId, or the email of an invitee that has none.
constexpr auto kColumnsBesideConfUserId = kInviteeColumns.Slice<1>();
constexpr auto kColumnsBesideEmail = kInviteeColumns.Slice<1, 10>() + kInviteeColumns.Slice<11>();

const Text& KeyOf(const Invitee& invitee) {
  return invitee.confuserId.IsEmpty() ? invitee.email : invitee.confuserId;
}

// An email is the key only of the invitees that have no confuserId; others may share it.
Text WhereKey(const Invitee& invitee) {
  return invitee.confuserId.IsEmpty() ? " where email=? and ifnull(confuserId, '')='';"
                                      : " where confuserId=?;";
}

bool SameKey(const Invitee& a, const Invitee& b) {
  return a.confuserId == b.confuserId && KeyOf(a) == KeyOf(b);
}

SQLExecParam DeleteRows(const Invitee& invitee) {
  return Sql("delete from qoro_conf_meeting_invitee_list" + WhereKey(invitee), KeyOf(invitee));
}

}  // namespace

CMeetingInviteeListData::CMeetingInviteeListData()
    : TableStore(
          "qoro_conf_meeting_invitee_list",
          {.create =
               "create table qoro_conf_meeting_invitee_list (confuserId text, displayName text, picUrl text, localPicPath text, isSameAccountWithHost integer, isCanChat integer, isCanMeeting integer ,downloadTatus integer, isReuse integer,meetingId text,email text,status integer,joinLaterTime integer64);",
           .markers = {"joinLaterTime"}}) {}

bool CMeetingInviteeListData::LoadAll() { return Load(Sql("select * from qoro_conf_meeting_invitee_list;")); }

bool CMeetingInviteeListData::LoadByMeetingId(const Text& meetingId) {
  return Load(Sql("select * from qoro_conf_meeting_invitee_list where meetingId=?;", meetingId));
}

bool CMeetingInviteeListData::Load(SQLExecParam statement) {
  std::vector<Invitee> rows;
  const bool read = table_.ReadRows(std::move(statement), &rows, kInviteeColumns);
  invitees_ = Own(std::move(rows));
  return read;
}

Invitee* CMeetingInviteeListData::FindByKey(const Invitee& key) {
  if (!key.confuserId.IsEmpty()) return FindByConfUserId(key.confuserId);
  if (key.email.IsEmpty()) return nullptr;
  return FindFirst(invitees_, [&](const Invitee& other) {
    return other.confuserId.IsEmpty() && other.email == key.email;
  });
}

bool CMeetingInviteeListData::AddInvitee(const Invitee& invitee) {
  if (KeyOf(invitee).IsEmpty() || FindByKey(invitee)) return false;
  invitees_.push_back(std::make_unique<Invitee>(invitee));
  unsaved_.push_back(invitee);
  return true;
}

bool CMeetingInviteeListData::UpdateInvitee(const Invitee& invitee) {
  Invitee* listed = FindByKey(invitee);
  if (!listed) return false;
  for (Invitee& waiting : unsaved_) {
    if (SameKey(waiting, *listed)) waiting = invitee;
  }
  *listed = invitee;
  if (invitee.confuserId.IsEmpty()) {
    return table_.Run(Sql(
        "update qoro_conf_meeting_invitee_list set displayName=?, picUrl=?, localPicPath=?, isSameAccountWithHost=?, isCanChat=?, isCanMeeting=? ,downloadTatus=?, isReuse=?, meetingId=?,status=?,joinLaterTime=?" +
            WhereKey(invitee),
        Fields(invitee, kColumnsBesideEmail), KeyOf(invitee)));
  }
  return table_.Run(Sql(
      "update qoro_conf_meeting_invitee_list set displayName=?, picUrl=?, localPicPath=?, isSameAccountWithHost=?, isCanChat=?, isCanMeeting=? ,downloadTatus=?, isReuse=?, meetingId=?,email=?,status=?,joinLaterTime=?" +
          WhereKey(invitee),
      Fields(invitee, kColumnsBesideConfUserId), KeyOf(invitee)));
}

bool CMeetingInviteeListData::DeleteInvitee(const Invitee& invitee) {
  // By its key first, so that no other invitee of its email goes in its place; then either key is enough.
  const Invitee* listed = FindByKey(invitee);
  if (!listed) {
    listed = FindFirst(invitees_, [&](const Invitee& other) {
      return (!invitee.confuserId.IsEmpty() && invitee.confuserId == other.confuserId) ||
             (!invitee.email.IsEmpty() && invitee.email == other.email);
    });
  }
  if (!listed) return false;
  // Also an empty file, or one that a look cannot tell about: once the invitee has left the list, nothing
  // else would remove it.
  RemoveFileSafely(listed->localPicPath);
  const bool deleted = table_.RunIfAttached(DeleteRows(*listed));
  std::erase_if(unsaved_, [listed](const Invitee& waiting) { return SameKey(waiting, *listed); });
  EraseItem(invitees_, listed);
  return deleted;
}

bool CMeetingInviteeListData::RemoveStoredInvitee(const Invitee& key, Invitee* /*out*/) {
  return !KeyOf(key).IsEmpty() && table_.Run(DeleteRows(key));
}

bool CMeetingInviteeListData::SaveAddedInvitees() {
  if (!table_.IsAttached()) unsaved_.clear();
  if (unsaved_.empty()) return false;

  sqlite3* db = table_.Handles().sync;
  Transaction transaction(db);
  std::vector<Invitee> refused;
  for (const Invitee& invitee : unsaved_) {
    // The transaction could not begin, or an error has made SQLite roll it back.
    if (!transaction.IsOpen() || sqlite3_get_autocommit(db)) return false;
    if (!table_.Run(Sql(
            "insert into qoro_conf_meeting_invitee_list (confuserId, displayName, picUrl, localPicPath, isSameAccountWithHost, isCanChat, isCanMeeting     ,downloadTatus, isReuse,meetingId,email,status,joinLaterTime) values (?, ?, ?, ?, ?, ?, ?, ?, ?,?,?,?,?);",
            Fields(invitee, kInviteeColumns)))) {
      refused.push_back(invitee);
    }
  }
  if (!transaction.Commit()) return false;
  unsaved_ = std::move(refused);
  return unsaved_.empty();
}

bool CMeetingInviteeListData::ClearAll() {
  for (const auto& invitee : invitees_) RemoveFileSafely(invitee->localPicPath);
  invitees_.clear();
  unsaved_.clear();
  return table_.Run(Sql("delete from qoro_conf_meeting_invitee_list;"));
}

}  // namespace qoro_data
