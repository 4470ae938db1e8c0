#pragma once

#include "storage/table.h"

namespace qoro_data {

// PENDING
class CMSGBuddyGroupDataProvider : public Table {
 public:
  CMSGBuddyGroupDataProvider() : Table("qoro_msg_buddygroup_kv") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class CMSGBuddyGroupTable : public Table {
 public:
  CMSGBuddyGroupTable() : Table("qoro_msg_buddygroup") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class CBuddyGroupTransitionTable : public Table {
 public:
  CBuddyGroupTransitionTable() : Table("qoro_msg_buddygroup_transition") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class CMSGBuddyGroupMemberTable : public Table {
 public:
  CMSGBuddyGroupMemberTable() : Table("qoro_msg_buddygroupmember") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

// PENDING
class CBuddyGroupMemberTransitionTable : public Table {
 public:
  CBuddyGroupMemberTransitionTable() : Table("qoro_msg_buddygroupmember_transition") {}
  void Attach(DBHandles handles) { SetHandles(handles); }
};

}  // namespace qoro_data
