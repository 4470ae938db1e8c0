#include <gmock/gmock.h>

#include <thread>

#include "chat/chat_fixture.h"
#include "chat/receiver.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Key;
using testing::Pair;
using testing::SizeIs;

class BuddyGroupTest : public ChatTest {
 protected:
  std::vector<MSGBuddyGroupItem_s> Groups() {
    std::vector<MSGBuddyGroupItem_s*> groups;
    EXPECT_TRUE(chat().QueryAllBuddyGroups(groups));
    return Receiver::Take(groups);
  }

  std::set<Text> Members(uint32_t id) {
    std::set<Text> members;
    EXPECT_TRUE(chat().QueryBuddyGroupMembers(id, members));
    return members;
  }
};

TEST_F(BuddyGroupTest, GroupsGetTheirIdsAndKeepTheirMembersOverARestart) {
  MSGBuddyGroupItem_s first{1, "Friends", "g1", "h1", 2, 3, "{}"};
  MSGBuddyGroupItem_s second{2, "Work", "g2", "h2", 4, 5, "[]"};
  EXPECT_EQ(chat().AddBuddyGroup({}), -1);
  ASSERT_EQ(chat().AddBuddyGroup(first), 1);
  ASSERT_EQ(chat().AddBuddyGroup({.name = "to be changed"}), 2);
  ASSERT_TRUE(chat().UpdateBuddyGroup(second));
  ASSERT_TRUE(chat().AddBuddyGroupMembers(1, {"a", "b", "c"}));
  ASSERT_TRUE(chat().AddBuddyGroupMember(2, "b"));
  ASSERT_TRUE(chat().DeleteBuddyGroupMember(1, "b"));
  RestartChat();

  EXPECT_THAT(Groups(), ElementsAre(first, second));
  Receiver receiver;
  ASSERT_TRUE(chat().AsynQueryAllBuddyGroupMembers(&receiver));
  WaitForWorkers();
  EXPECT_EQ(receiver.buddyGroupMembers, (BuddyGroupMembers{{1, {"a", "c"}}, {2, {"b"}}}));

  ASSERT_TRUE(chat().DeleteBuddyGroup(1));
  EXPECT_THAT(Groups(), ElementsAre(second));
  EXPECT_THAT(Members(1), IsEmpty());
  ASSERT_TRUE(chat().DeleteBuddyGroupMembersByGroup(2));
  EXPECT_THAT(Members(2), IsEmpty());
}

TEST_F(BuddyGroupTest, ANewGroupDoesNotInheritTheMembersOfADeletedOne) {
  ASSERT_EQ(chat().AddBuddyGroup({.name = "old"}), 1);
  ASSERT_TRUE(chat().AddBuddyGroupMember(1, "a"));
  ASSERT_TRUE(chat().DeleteAllBuddyGroups());
  ASSERT_EQ(chat().AddBuddyGroup({.name = "new"}), 1);
  EXPECT_THAT(Members(1), IsEmpty());
}

TEST_F(BuddyGroupTest, LongListsOfMembersAreAddedAndDeletedWhole) {
  std::vector<Text> ids = NumberedIDs("u", 2003);
  ASSERT_TRUE(chat().AddBuddyGroupMembers(1, {ids.begin(), ids.end()}));
  EXPECT_THAT(Members(1), SizeIs(2003));
  ids.pop_back();
  ASSERT_TRUE(chat().DeleteBuddyGroupMembers(1, ids));
  EXPECT_THAT(Members(1), ElementsAre("u2002"));
  EXPECT_TRUE(chat().AddBuddyGroupMembers(1, {}));
  // One without ID is left out, as AddBuddyGroupMember refuses it.
  EXPECT_TRUE(chat().AddBuddyGroupMembers(2, {"", Text(std::string("\0x", 2)), "a"}));
  EXPECT_THAT(Members(2), ElementsAre("a"));
  EXPECT_FALSE(chat().DeleteBuddyGroupMembers(1, {}));
  EXPECT_FALSE(chat().AddBuddyGroupMembers(kNoBuddyGroupID, {"a"}));
}

TEST_F(BuddyGroupTest, ARefusedMemberTakesOnlyItsStatementWithIt) {
  OpenContactDB().Run(
      "create trigger refuse before insert on qoro_msg_buddygroupmember when new.buddyID='u0'"
      " begin select raise(abort, 'refused'); end;");
  const std::vector<Text> ids = NumberedIDs("u", 10);
  EXPECT_FALSE(chat().AddBuddyGroupMembers(1, {ids.begin(), ids.end()}));
  EXPECT_THAT(Members(1), ElementsAre("u8", "u9"));

  client().SetIntOption(1);
  EXPECT_FALSE(chat().AddBuddyGroupMembers(2, {ids.begin(), ids.end()}));
  EXPECT_THAT(Members(2), SizeIs(9));
}

TEST_F(BuddyGroupTest, AListWrittenInsideTheHostsTransactionIsRolledBackWithIt) {
  ASSERT_TRUE(chat().BeginTransaction());
  ASSERT_TRUE(chat().AddBuddyGroupMembers(1, {"a", "b"}));
  EXPECT_THAT(Members(1), SizeIs(2));
  ASSERT_TRUE(chat().RollbackTransaction());
  EXPECT_THAT(Members(1), IsEmpty());
}

TEST_F(BuddyGroupTest, TransitionsAreKeptUntilTheHostDeletesThem) {
  using Change = BuddyGroupMemberTransitionItem_s;
  const MSGBuddyGroupItem_s pending{2, "renamed", "g", "h", 3, 4, "{}"};
  EXPECT_EQ(chat().ReplaceBuddyGroupTransition({.name = "no id"}), -1);
  EXPECT_EQ(chat().ReplaceBuddyGroupTransition({.id = 1}), -1);
  for (const uint32_t id : {1, 2, 3, 4}) {
    ASSERT_EQ(chat().ReplaceBuddyGroupTransition({.id = id, .name = "n"}), 1);
    ASSERT_TRUE(chat().ReplaceBuddyGroupMemberTransition({id, "a", 1}));
  }
  ASSERT_EQ(chat().ReplaceBuddyGroupTransition(pending), 1);
  ASSERT_TRUE(chat().ReplaceBuddyGroupMemberTransition({2, "a", 7}));
  ASSERT_TRUE(chat().ReplaceBuddyGroupMemberTransition({2, "b", 8}));
  ASSERT_TRUE(chat().DeleteBuddyGroupTransition(1));
  EXPECT_FALSE(chat().DeleteBuddyGroupTransitions(std::vector<uint32_t>(1000, 4)));
  ASSERT_TRUE(chat().DeleteBuddyGroupTransitions(std::vector<uint32_t>(999, 3)));
  RestartChat();

  std::vector<MSGBuddyGroupItem_s*> groups;
  ASSERT_TRUE(chat().QueryBuddyGroupTransitions({1, 2, 3}, groups));
  EXPECT_THAT(Receiver::Take(std::exchange(groups, {})), ElementsAre(pending));
  BuddyGroupMemberTransitions changes;
  ASSERT_TRUE(chat().QueryBuddyGroupMemberTransitions({1, 2, 3}, changes));
  EXPECT_THAT(std::exchange(changes, {}),
              ElementsAre(Pair(2, ElementsAre(Change{2, "a", 7}, Change{2, "b", 8}))));

  ASSERT_TRUE(chat().DeleteAllBuddyGroupTransitions());
  ASSERT_TRUE(chat().QueryAllBuddyGroupTransitions(groups));
  EXPECT_THAT(groups, IsEmpty());
  ASSERT_TRUE(chat().QueryAllBuddyGroupMemberTransitions(changes));
  EXPECT_THAT(std::exchange(changes, {}), ElementsAre(Key(2), Key(4)));
  ASSERT_TRUE(chat().DeleteAllBuddyGroupMemberTransitions());
  ASSERT_TRUE(chat().QueryAllBuddyGroupMemberTransitions(changes));
  EXPECT_THAT(changes, IsEmpty());
}

TEST_F(BuddyGroupTest, AGroupGetsItsOwnIdWhileAnotherThreadAddsMembers) {
  constexpr int kGroups = 300;
  std::jthread members([this] {
    for (int i = 0; i < kGroups * 2; ++i) chat().AddBuddyGroupMember(1, "m" + Dvn::IntToString(i));
  });
  std::map<int, Text> answered;
  for (int i = 0; i < kGroups; ++i) {
    const Text name = "g" + Dvn::IntToString(i);
    answered.emplace(chat().AddBuddyGroup({.name = name}), name);
  }
  members.join();

  std::map<int, Text> stored;
  for (const MSGBuddyGroupItem_s& group : Groups()) stored.emplace(static_cast<int>(group.id), group.name);
  EXPECT_EQ(answered, stored);
}

}  // namespace
}  // namespace qoro_data::test
