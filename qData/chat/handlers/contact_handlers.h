#pragma once

#include "qdata/chat/contacts.h"
#include "qdata/chat/groups.h"
#include "storage/runner/sink.h"

// The sinks of the posted reads of contacts and of the members of groups.
namespace qoro_data {

Ref<SQLOperationSink> MakeBuddyHandler(IBuddyDataCallBack* callback);
Ref<SQLOperationSink> MakeBuddyGroupMemberHandler(IBuddyGroupMemberDataCallBack* callback);
// Calls back for each of `groupIDs`, whether it has rows or not.
Ref<SQLOperationSink> MakeGroupMemberHandler(std::vector<Text> groupIDs, IGroupMemberDataCallBack* callback);

}  // namespace qoro_data
