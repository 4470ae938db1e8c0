#pragma once

#include "meeting/item_list.h"
#include "meeting/meeting_table.h"
#include "qdata/meeting/invitees.h"

namespace qoro_data {

class CMeetingInviteeListData final : public IConfInviteeListData, public TableStore {
 public:
  using Invitee = MeetingInviteeItem_s;

  CMeetingInviteeListData();

  int GetInviteeCount() override { return CountOf(invitees_); }
  Invitee* GetInviteeAt(int index) override { return ItemAt(invitees_, index); }
  Invitee* FindByConfUserId(const Text& id) override {
    return FindByText(invitees_, &Invitee::confuserId, id);
  }
  Invitee* FindByLookupKey(const Text& key) override {
    return FindByText(invitees_, &Invitee::lookupKey, key);
  }
  Invitee* FindByPicUrl(const Text& url) override { return FindByText(invitees_, &Invitee::picUrl, url); }
  Invitee* FindByEmail(const Text& email) override { return FindByText(invitees_, &Invitee::email, email); }
  bool LoadAll() override;
  bool LoadByMeetingId(const Text& meetingId) override;
  bool AddInvitee(const Invitee& invitee) override;
  bool UpdateInvitee(const Invitee& invitee) override;
  bool DeleteInvitee(const Invitee& invitee) override;
  bool RemoveStoredInvitee(const Invitee& key, Invitee* out) override;
  bool SaveAddedInvitees() override;
  bool ClearAll() override;

 private:
  bool Load(SQLExecParam statement);
  Invitee* FindByKey(const Invitee& key);

  OwnedItems<Invitee> invitees_;
  // Copies of the added invitees that are not stored yet.
  std::vector<Invitee> unsaved_;
};

}  // namespace qoro_data
