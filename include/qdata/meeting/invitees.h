#pragma once

#include "qdata/types.h"

namespace qoro_data {

// Known by its confuserId or, when that is empty, by its email: one known by its email is none of those with
// a confuserId that share it.
struct MeetingInviteeItem_s {
  int status = 0;
  Text displayName;
  Text picUrl;
  Text confuserId;
  int isSameAccountWithHost = 0;
  int isCanChat = 0;     // read back as 0 or 1
  int isCanMeeting = 0;  // likewise
  Text localPicPath;     // the file is deleted with the invitee
  Text lookupKey;        // not stored
  int downloadTatus = 0;
  int isReuse = 0;  // read back as 0 or 1
  Text meetingId;
  Text email;
  int64_t joinLaterTime = 0;

  bool operator==(const MeetingInviteeItem_s&) const = default;
};

// The people invited to meetings. The list holds what was last loaded and what was added since. Updates and
// deletions are stored at once, additions only by SaveAddedInvitees. One thread at a time.
class IConfInviteeListData {
 public:
  virtual ~IConfInviteeListData() = default;

  // These look at the list only. A pointer is good until its record leaves the list; an empty text finds
  // nothing.
  virtual int GetInviteeCount() = 0;
  virtual MeetingInviteeItem_s* GetInviteeAt(int index) = 0;
  virtual MeetingInviteeItem_s* FindByConfUserId(const Text& id) = 0;
  virtual MeetingInviteeItem_s* FindByLookupKey(const Text& key) = 0;
  virtual MeetingInviteeItem_s* FindByPicUrl(const Text& url) = 0;
  virtual MeetingInviteeItem_s* FindByEmail(const Text& email) = 0;

  // These replace the list. Unsaved additions leave it, but are still saved.
  virtual bool LoadAll() = 0;
  virtual bool LoadByMeetingId(const Text& meetingId) = 0;

  // False when the invitee is listed already.
  virtual bool AddInvitee(const MeetingInviteeItem_s& invitee) = 0;
  // These need a listed invitee, and change the list even when the row cannot be changed. DeleteInvitee takes
  // the one of its key or, where none is listed, the first that has its confuserId or its email.
  virtual bool UpdateInvitee(const MeetingInviteeItem_s& invitee) = 0;
  virtual bool DeleteInvitee(const MeetingInviteeItem_s& invitee) = 0;
  // Deletes the rows alone. `out` is never written.
  virtual bool RemoveStoredInvitee(const MeetingInviteeItem_s& key, MeetingInviteeItem_s* out) = 0;

  // False when nothing waits. What the database refuses waits for the next call.
  virtual bool SaveAddedInvitees() = 0;
  // The list with its pictures, the unsaved additions and every row.
  virtual bool ClearAll() = 0;
};

}  // namespace qoro_data
