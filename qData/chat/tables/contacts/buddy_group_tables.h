#pragma once

#include "qdata/chat/contacts.h"
#include "storage/key_value_table.h"
#include "storage/table.h"

namespace qoro_data {

// The settings that go with the contact groups, all in section "mm". They are written at once.
class CMSGBuddyGroupDataProvider : public CQoroKeyValueTable {
 public:
  CMSGBuddyGroupDataProvider() : CQoroKeyValueTable("qoro_msg_buddygroup_kv") {}
  void Attach(DBHandles handles);

  bool GetValue(const Text& key, Text& value);
  bool SetValue(const Text& key, const Text& value);
  bool DeleteValue(const Text& key);
};

template <>
inline constexpr auto kColumns<MSGBuddyGroupItem_s> =
    Columns(&MSGBuddyGroupItem_s::id, &MSGBuddyGroupItem_s::name, &MSGBuddyGroupItem_s::groupType,
            &MSGBuddyGroupItem_s::hash, &MSGBuddyGroupItem_s::groupID, &MSGBuddyGroupItem_s::groupOption,
            &MSGBuddyGroupItem_s::reserveJson)
        .AtLeast(6);

class CMSGBuddyGroupTable : public Table {
 public:
  CMSGBuddyGroupTable() : Table("qoro_msg_buddygroup") {}
  void Attach(DBHandles handles);
};

class CBuddyGroupTransitionTable : public Table {
 public:
  CBuddyGroupTransitionTable() : Table("qoro_msg_buddygroup_transition") {}
  void Attach(DBHandles handles);
};

class CMSGBuddyGroupMemberTable : public Table {
 public:
  CMSGBuddyGroupMemberTable() : Table("qoro_msg_buddygroupmember") {}
  void Attach(DBHandles handles);

  bool DeleteByGroupId(uint32_t groupID);
};

template <>
inline constexpr auto kColumns<BuddyGroupMemberTransitionItem_s> =
    Columns(&BuddyGroupMemberTransitionItem_s::groupID,
            Col(&BuddyGroupMemberTransitionItem_s::buddyID).Required(),
            &BuddyGroupMemberTransitionItem_s::action)
        .AtLeast(3);

class CBuddyGroupMemberTransitionTable : public Table {
 public:
  CBuddyGroupMemberTransitionTable() : Table("qoro_msg_buddygroupmember_transition") {}
  void Attach(DBHandles handles);

  bool QueryTransitions(SQLExecParam statement, BuddyGroupMemberTransitions& out);
};

}  // namespace qoro_data
