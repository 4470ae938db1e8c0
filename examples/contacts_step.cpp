/*
 * Stores two contacts and a group that holds both, then reads them back after the restart. The
 * contacts arrive later through the Roster callback, while the group and its members are filled in
 * by direct calls.
 */
#include "chat_account.h"

namespace example {
namespace {

using namespace qoro_data;

constexpr char kAda[] = "ada@example.com";
constexpr char kCharles[] = "charles@example.com";
constexpr char kGroupID[] = "engines@conference.example.com";

struct Roster : IBuddyDataCallBack {
  void OnBuddiesResult(const std::vector<MMBuddyItem_s*>& result) override {
    // The receiver owns the items, so each pointer goes straight into a unique_ptr.
    for (MMBuddyItem_s* buddy : result) buddies.emplace_back(buddy);
    arrived = true;
  }

  std::vector<std::unique_ptr<MMBuddyItem_s>> buddies;
  bool arrived = false;
};

void Store(Host& host) {
  IQoroMobileMessengerData* chat = &OpenChat(host);
  Check(chat->AddOrUpdateBuddies({.jid = kAda, .firstName = "Ada", .lastName = "Lovelace"}, true) &&
            chat->AddOrUpdateBuddies(
                {.jid = kCharles, .firstName = "Charles", .lastName = "Babbage", .securityOption = 1}, true),
        "storing the contacts");
  // Clearing the group and its members first lets the step run again on a folder that already has
  // them. Both deletes must also give true on a first run, when there is nothing to delete, or the
  // chain stops before AddGroup.
  Check(chat->DeleteGroup(kGroupID) && chat->DeleteGroupMembersByGroup(kGroupID) &&
            chat->AddGroup({.groupID = kGroupID, .name = "Engines", .ownerID = kAda}, true) &&
            chat->AddGroupMembers(kGroupID, {{.buddyID = kAda}, {.buddyID = kCharles}}),
        "storing the group");
  Say("Two contacts, one of them secure, and a group of both.");
}

void ReadBack(Host& host) {
  IQoroMobileMessengerData* chat = &OpenChat(host);
  Roster roster;
  Check(chat->AsynQueryAllBuddies(&roster), "asking for the contacts");
  // The module holds a pointer to the local roster until the answer comes, so the function must
  // wait here before it goes on.
  host.RunUntil([&] { return roster.arrived; });
  for (const auto& buddy : roster.buddies)
    Say(buddy->firstName, " ", buddy->lastName, " is ", buddy->jid, ".");

  MMGroupItem_s group;
  std::map<Text, GroupMemberItem_s> members;
  Check(chat->QueryGroup(kGroupID, group) && chat->QueryGroupMembers(kGroupID, members), "reading the group");
  Say("The group ", group.name, " has ", members.size(), " members.");
}

const Step kStep(10, "Contacts and groups", Store, ReadBack);

}  // namespace
}  // namespace example
