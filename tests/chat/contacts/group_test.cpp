/*
 * Exercises groups and their members, buddy groups, mention groups and shared spaces through the
 * chat interface. A test writes records, often restarts the store so that the answers come from
 * the file, and compares what it reads with the records it wrote. Synchronous queries fill a
 * record or a list of the caller, while posted ones answer into a Receiver that is complete once
 * WaitForWorkers has returned. Raw SQL shows the stored form, builds old table layouts and plants
 * rows that the interface would not write.
 */
#include <gmock/gmock.h>

#include "chat/chat_fixture.h"
#include "chat/receiver.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Key;
using testing::Pair;
using testing::UnorderedElementsAre;

using GroupTest = ChatTest;
using Member = GroupMemberItem_s;

TEST_F(GroupTest, AGroupSurvivesARestartAndReplacesWhatAReusedRecordHeld) {
  // The admins and announcers are given out of order on purpose; they are stored and returned
  // sorted.
  MMGroupItem_s group{"g", "name", "desc", "owner", "hash", 1LL << 40, {"b", "a"}, {"y", "x"}, "{}"};
  const MMGroupItem_s other{"h", "name2", "desc2", "owner2", "hash", 2, {}, {"z"}, "[]"};
  ASSERT_TRUE(chat().AddGroup(group, false));
  // Adding a group that exists is refused and does not overwrite it; changes go through
  // UpdateGroup.
  EXPECT_FALSE(chat().AddGroup(group, false));
  ASSERT_TRUE(chat().AddGroup({.groupID = "h"}, false));
  ASSERT_TRUE(chat().UpdateGroup(other));
  RestartChat();
  // Each ID is followed by a semicolon, the last one too, so {"b", "a"} becomes "a;b;" and an
  // empty list becomes an empty text.
  EXPECT_THAT(OpenContactDB().Rows("select groupAdmins, groupAnnouncers from qoro_mm_group"),
              ElementsAre("a;b;|y;x;", "|z;"));

  MMGroupItem_s reused;
  ASSERT_TRUE(chat().QueryGroup("g", reused));
  EXPECT_EQ(reused, group);
  // The record still holds group g. Group h has no admins, so the query has to clear the list and
  // not add to it. The query for a missing group then leaves the record untouched.
  ASSERT_TRUE(chat().QueryGroup("h", reused));
  EXPECT_FALSE(chat().QueryGroup("missing", reused));
  EXPECT_EQ(reused, other);
  // A NULL list, unlike an empty text, is not written by the calls above; it must read as an empty
  // list and replace the announcer "z" that the record holds.
  OpenContactDB().Run("update qoro_mm_group set groupAnnouncers=null where groupID='h';");
  ASSERT_TRUE(chat().QueryGroup("h", reused));
  EXPECT_THAT(reused.groupAnnouncers, IsEmpty());

  // The assignment inside the call also changes the expected record, which the comparison below
  // relies on.
  ASSERT_TRUE(chat().UpdateAllGroupsHash(group.hash = "new"));
  ASSERT_TRUE(chat().DeleteGroup("h"));
  std::vector<MMGroupItem_s*> all;
  ASSERT_TRUE(chat().QueryAllGroups(all));
  EXPECT_THAT(Receiver::Take(all), ElementsAre(group));
  ASSERT_TRUE(chat().DeleteAllGroups());
  EXPECT_FALSE(chat().QueryGroup("g", reused));
}

TEST_F(GroupTest, DeletingAGroupRemovesItsIndexRowAndLeavesItsMembers) {
  ASSERT_TRUE(chat().AddGroup({.groupID = "kept", .name = "Kept"}, true));
  // The second argument decides whether the group goes into the search index, so this group is
  // missing from the index although it is in the table.
  ASSERT_TRUE(chat().AddGroup({.groupID = "unindexed", .name = "Unindexed"}, false));
  ASSERT_TRUE(chat().AddGroup({.groupID = "gone", .name = "Gone"}, true));
  ASSERT_TRUE(chat().AddGroupMember("gone", "a", 1));
  ASSERT_TRUE(chat().DeleteGroup("gone"));
  WaitForWorkers();
  EXPECT_EQ(OpenIndexDB().Value("select jid, name from mm_channel_idx_cache_table"), "kept|Kept");
  // Deleting a group does not cascade. Whoever wants its members gone has to call
  // DeleteGroupMembersByGroup as well.
  EXPECT_EQ(OpenContactDB().Value("select groupID from qoro_mm_groupmember"), "gone");
}

TEST_F(GroupTest, MembersComeOncePerGroupInTheOrderInWhichTheyJoined) {
  // The member without an ID is skipped, and the second "m" is ignored, so 10 stays and not 99.
  // Equal times are ordered by ID, which puts k before m although m was added first. The third
  // text of "z" is not stored by this call.
  ASSERT_TRUE(
      chat().AddGroupMembers("b", {{"z", 30, "not stored"}, {"m", 10}, {"", 1}, {"k", 10}, {"m", 99}}));
  // The member is already in group b. The call succeeds but keeps the first time, 30.
  ASSERT_TRUE(chat().AddGroupMember("b", "z", 5));
  ASSERT_TRUE(chat().AddGroupMember("c", "z", 7));
  // Unlike the adding calls, the update changes the time of an existing member and does store the
  // third text.
  ASSERT_TRUE(chat().UpdateGroupMember("c", {"z", 8, "{}"}));
  RestartChat();

  Receiver receiver;
  // The groups are asked for as b, a and answered as a, b. Group a has no members and still gets
  // an entry, so a caller can tell an empty answer from none.
  ASSERT_TRUE(chat().AsynQueryGroupMembers({"b", "a"}, &receiver));
  ASSERT_TRUE(chat().AsynQueryGroupMembersOfGroup("c", &receiver));
  ASSERT_TRUE(chat().AsynQueryGroupsOfBuddy("z", &receiver));
  // An empty list of groups is refused, so no answer will come for it.
  EXPECT_FALSE(chat().AsynQueryGroupMembers({}, &receiver));
  WaitForWorkers();
  EXPECT_THAT(receiver.groupMembers,
              ElementsAre(Pair("a", IsEmpty()),
                          Pair("b", ElementsAre(Member{"k", 10}, Member{"m", 10}, Member{"z", 30})),
                          Pair("c", ElementsAre(Member{"z", 8, "{}"}))));
  EXPECT_THAT(receiver.groupsOf, ElementsAre(Pair("z", ElementsAre("b", "c"))));

  // The synchronous query adds to the caller's map. An entry that is already there wins over the
  // stored member, so "k" keeps its odd content while "m" and "z" are filled in.
  std::map<Text, Member> members{{"k", {"the caller's"}}};
  ASSERT_TRUE(chat().QueryGroupMembers("b", members));
  EXPECT_THAT(members, ElementsAre(Pair("k", Member{"the caller's"}), Key("m"), Pair("z", Member{"z", 30})));
}

// Texts end at their first zero byte when they are stored: an ID or a name that begins with one is empty.
TEST_F(GroupTest, AnIDOrANameThatIsStoredEmptyIsRefusedAsAnEmptyOne) {
  // The length has to be given, because a string built from the bare literal would already be
  // empty and would not test the cut.
  const Text empty(std::string("\0x", 2));
  EXPECT_FALSE(chat().AddGroup({.groupID = empty, .name = "n"}, false));
  EXPECT_FALSE(chat().AddGroupMember(empty, "a", 1));
  EXPECT_FALSE(chat().AddGroupMember("g", empty, 1));
  // A list is treated more mildly than a single member: the bad entry is skipped and the call
  // succeeds with the rest. An empty group ID spoils the whole list, as the next line shows.
  EXPECT_TRUE(chat().AddGroupMembers("g", {{empty, 1}, {"a", 2}}));
  EXPECT_FALSE(chat().AddGroupMembers(empty, {{"a", 2}}));
  // These two calls return the ID of the row, so they report a refusal with -1 and not with false.
  EXPECT_EQ(chat().AddBuddyGroup({.name = empty}), -1);
  EXPECT_EQ(chat().ReplaceBuddyGroupTransition({.id = 1, .name = empty}), -1);
  EXPECT_FALSE(chat().AddBuddyGroupMember(1, empty));
  EXPECT_FALSE(chat().ReplaceBuddyGroupMemberTransition({1, empty, 0}));
  EXPECT_FALSE(chat().DeleteGroupMembersByGroup(empty));
  Receiver receiver;
  EXPECT_FALSE(chat().AsynQueryGroupsOfBuddy(empty, &receiver));
  const auto rows = [&](const char* table) {
    return OpenContactDB().Value("select count(*) from " + std::string(table));
  };
  // A refusal must also leave no row behind; the valid member "a" is the one row written by all
  // these calls.
  EXPECT_EQ(rows("qoro_mm_group"), "0");
  EXPECT_THAT(OpenContactDB().Rows("select groupID, buddyID from qoro_mm_groupmember"), ElementsAre("g|a"));
  EXPECT_EQ(rows("qoro_msg_buddygroup"), "0");
  EXPECT_EQ(rows("qoro_msg_buddygroup_transition"), "0");
  EXPECT_EQ(rows("qoro_msg_buddygroupmember"), "0");
  EXPECT_EQ(rows("qoro_msg_buddygroupmember_transition"), "0");
}

TEST_F(GroupTest, AGroupAskedForWithAZeroByteIsAnsweredOnceAsItIsStored) {
  ASSERT_TRUE(chat().AddGroupMember("g", "a", 1));
  Receiver receiver;
  // The ID is cut before it is looked up and reported. An uncut key would not match the stored "g"
  // and could add a second, empty answer beside the real one.
  ASSERT_TRUE(chat().AsynQueryGroupMembers({Text(std::string("g\0x", 3)), "h"}, &receiver));
  WaitForWorkers();
  EXPECT_THAT(receiver.groupMembers,
              ElementsAre(Pair("g", ElementsAre(Member{"a", 1})), Pair("h", IsEmpty())));
}

// Each ID of the lists ends at its first zero byte, as a text does, and takes none of the others with it.
TEST_F(GroupTest, AnAdminOrAnnouncerWithAZeroByteKeepsTheOthers) {
  // The cut has to happen for each ID before the list is joined. If the joined text "a\0b;c;" were
  // cut instead, "a" would remain and "c" would be lost.
  ASSERT_TRUE(chat().AddGroup({.groupID = "g",
                               .groupAdmins = {Text(std::string("a\0b", 3)), "c"},
                               .groupAnnouncers = {Text(std::string("x\0y", 3)), "z"}},
                              false));
  MMGroupItem_s group;
  ASSERT_TRUE(chat().QueryGroup("g", group));
  EXPECT_THAT(group.groupAdmins, ElementsAre("a", "c"));
  EXPECT_THAT(group.groupAnnouncers, ElementsAre("x", "z"));
}

TEST_F(GroupTest, MoreGroupsThanOneStatementTakesDoNotComeBackEmpty) {
  // One ID more than a single statement can bind, so the query has to be split. The two groups
  // with members sit at both ends of the list, and a lost or misplaced part would leave one of
  // them empty.
  std::vector<Text> groupIDs = NumberedIDs("g", kMaxBoundValues);
  groupIDs.emplace_back("last");
  ASSERT_TRUE(chat().AddGroupMember("g0", "a", 1) && chat().AddGroupMember("last", "b", 2));
  Receiver receiver;
  ASSERT_TRUE(chat().AsynQueryGroupMembers(groupIDs, &receiver));
  WaitForWorkers();
  // Each group asked for gets its own entry, also the many without members.
  ASSERT_EQ(receiver.groupMembers.size(), groupIDs.size());
  EXPECT_THAT(receiver.groupMembers.front(), Pair("g0", ElementsAre(Member{"a", 1})));
  EXPECT_THAT(receiver.groupMembers.back(), Pair("last", ElementsAre(Member{"b", 2})));
}

TEST_F(GroupTest, MembersAreDeletedSinglyInLongListsAndByGroup) {
  const auto counts = [&] {
    return OpenContactDB().Rows("select groupID, count(*) from qoro_mm_groupmember group by 1");
  };
  // The IDs run from u0 to u1002. The list is later cut to its first 1000, which leaves u1000 to
  // u1002 for the single delete and the count.
  std::vector<Text> ids = NumberedIDs("u", 1003);
  std::vector<Member> members;
  for (const Text& id : ids) members.push_back({id});
  ASSERT_TRUE(chat().AddGroupMembers("a", members));
  ASSERT_TRUE(chat().AddGroupMembers("b", members));
  ids.resize(1000);
  ASSERT_TRUE(chat().DeleteGroupMembers("a", ids));
  ASSERT_TRUE(chat().DeleteGroupMember("a", "u1002"));
  // Group a keeps 1003 - 1000 - 1 = 2 members. Group b has members of the same IDs and must keep
  // all 1003, so a delete has to be bound to its group.
  EXPECT_THAT(counts(), ElementsAre("a|2", "b|1003"));
  ASSERT_TRUE(chat().DeleteGroupMembersByGroup("b"));
  EXPECT_THAT(counts(), ElementsAre("a|2"));
  ASSERT_TRUE(chat().DeleteAllGroupMembers());
  EXPECT_THAT(counts(), IsEmpty());
}

TEST_F(GroupTest, OldGroupTablesAreUpgradedWithTheirRows) {
  // The store must be closed while its tables are replaced; OpenChat then meets the old layouts
  // and upgrades them.
  chat().Uninit();
  OpenContactDB().Run(R"(
      drop table qoro_mm_group;
      create table qoro_mm_group(groupID text primary key, name text, ownerID text, hash text);
      insert into qoro_mm_group values ('g', 'n', 'o', 'h');
      drop table qoro_mm_groupmember;
      create table qoro_mm_groupmember(groupID text, buddyID text);
      create index qoro_mm_groupmember_buddyIDIndex on qoro_mm_groupmember(buddyID);
      insert into qoro_mm_groupmember values ('g', 'a');
      alter table qoro_msg_buddygroup drop column reserveJson;
      alter table qoro_msg_buddygroup drop column groupOption;
      alter table qoro_msg_buddygroup_transition drop column reserveJson;)");
  OpenChat();

  MMGroupItem_s group;
  ASSERT_TRUE(chat().QueryGroup("g", group));
  // Columns that the old table did not have must read as the defaults of the record.
  EXPECT_EQ(group, (MMGroupItem_s{.groupID = "g", .name = "n", .ownerID = "o", .hash = "h"}));
  // Writes fail on a missing column, so these updates show that the upgrade added what they need
  // and not just that reading copes without it.
  EXPECT_TRUE(chat().UpdateGroup(group));
  EXPECT_TRUE(chat().UpdateGroupMember("g", {"a", 5, "{}"}));
  EXPECT_EQ(OpenContactDB().Value("select * from qoro_mm_groupmember"), "g|a|5|{}");
  // The upgrade has to put this index in place of the one on buddyID that the script made. Its
  // name is compared letter for letter and has to stay as it is spelled here.
  EXPECT_EQ(OpenContactDB().Value("select name from pragma_index_list('qoro_mm_groupmember')"),
            "qoro_mm_groupmember_gropuIDIndex");
  // Both calls need the columns that the script dropped. They return the ID of the row, which is 1
  // in these empty tables.
  EXPECT_EQ(chat().AddBuddyGroup({.name = "n"}), 1);
  EXPECT_EQ(chat().ReplaceBuddyGroupTransition({.id = 1, .name = "n"}), 1);
}

TEST_F(GroupTest, EachUpdateOfAMentionGroupChangesItsOwnColumns) {
  // The receiver is local to the helper, so the wait also makes sure that no worker still writes
  // to it when it goes away.
  const auto stored = [&] {
    Receiver receiver;
    EXPECT_TRUE(chat().QueryAllMentionGroups(&receiver));
    WaitForWorkers();
    return receiver.mentionGroups;
  };
  using Group = MentionGroupItem_s;
  // The number 4'000'000'000 is above the signed 32-bit limit, and the name is one that can be
  // looked for in the log.
  const Group created{"channel", "owner", "id", "Secret name", "desc", "spare", "v1", 4'000'000'000, "m"};
  // A mention group needs a name to be created; an ID alone is refused.
  EXPECT_FALSE(chat().CreateMentionGroup({.id = "nameless"}));
  ASSERT_TRUE(chat().CreateMentionGroup(created));
  RestartChat();
  EXPECT_THAT(stored(), ElementsAre(created));
  // The name is stored and read back, but must not be written to the log.
  EXPECT_FALSE(log.Contains("Secret name"));

  // This update changes all columns but the last text: "m2" is passed in and "m" stays.
  ASSERT_TRUE(chat().UpdateMentionGroup({"c2", "o2", "id", "n2", "d2", "s2", "v2", 2, "m2"}));
  EXPECT_THAT(stored(), ElementsAre(Group{"c2", "o2", "id", "n2", "d2", "s2", "v2", 2, "m"}));
  // The whole update takes no channel, so "c2" stays. It ignores its fifth value, so "s2" stays as
  // well, but it does write the last text.
  ASSERT_TRUE(chat().UpdateWholeMentionGroup({"o3", "id", "n3", "d3", "s3", "v3", 3, "m3"}));
  EXPECT_THAT(stored(), ElementsAre(Group{"c2", "o3", "id", "n3", "d3", "s2", "v3", 3, "m3"}));
  // An unknown ID in the list neither fails the call nor creates a group. The known one gets its
  // first values back, and the members call after it changes just version, number and last text.
  ASSERT_TRUE(chat().UpdateMentionGroups({created, {.id = "missing"}}));
  ASSERT_TRUE(chat().UpdateMentionGroupMembers({"id", "v4", 4, "m4"}));
  EXPECT_THAT(stored(),
              ElementsAre(Group{"channel", "owner", "id", "Secret name", "desc", "spare", "v4", 4, "m4"}));
  ASSERT_TRUE(chat().DeleteMentionGroup("id"));
  EXPECT_THAT(stored(), IsEmpty());
}

TEST_F(GroupTest, AVersionSetRightAfterTheMentionGroupWasCreatedIsKept) {
  MentionGroupItem_s group{.id = "id", .name = "name", .version = "1"};
  // Asking for a group that does not exist succeeds and leaves the name in the record; the create
  // call below would refuse it without one.
  ASSERT_TRUE(chat().QueryMentionGroupVersion(group));
  ASSERT_TRUE(chat().CreateMentionGroup(group));
  // There is deliberately no wait before this call. Work that the create call may still have with
  // a worker must not put version 1 back over version 2.
  ASSERT_TRUE(chat().UpdateMentionGroupVersion({.id = "id", .version = "2"}));
  WaitForWorkers();
  ASSERT_TRUE(chat().QueryMentionGroupVersion(group));
  // A found group replaces the whole record with its ID and version, so the name is empty here
  // although it is stored.
  EXPECT_EQ(group, (MentionGroupItem_s{.id = "id", .version = "2"}));
}

TEST_F(GroupTest, SharedSpacesKeepTheirMembersAndChannelsApart) {
  // One receiver serves all three reads. Each answer has to replace the one before, or the exact
  // lists further down would not match.
  Receiver stored;
  const auto read = [&] {
    EXPECT_TRUE(chat().QueryAllSharedSpacesIndexData(&stored));
    EXPECT_TRUE(chat().QueryAllSharedSpacesMemberData(&stored));
    EXPECT_TRUE(chat().QueryAllSharedSpacesChannelData(&stored));
    WaitForWorkers();
  };
  const SharedSpaceItem space{"s", 1LL << 40, "v", "p", "r"}, changedSpace{"t", 2, "v2", "p2", "r2"};
  const SharedSpaceMemberItem member{"m", "s", 1LL << 41, "v", "r"}, changedMember{"m", "t", 3, "v2", "r2"};
  const SharedSpaceChannelItem channel{"c", "s", 1LL << 42, "v", "p", "r"},
      changedChannel{"c", "t", 4, "v2", "p2", "r2"};
  // The three list calls leave out entries with an empty ID and still succeed.
  ASSERT_TRUE(chat().CreateSharedSpaceIndexDataList({{"s"}, {""}, {"t"}}));
  // The same member is put into s and t, and the same channel below. A row is identified by the
  // pair, so neither entry replaces the other.
  ASSERT_TRUE(chat().CreateShareSpaceMemberData({{"m", "s"}, {"", "s"}, {"m", "t"}}));
  ASSERT_TRUE(chat().CreateSharedSpaceChannelDataList({{"c", "s"}, {"c", ""}, {"c", "t"}}));
  // Creating what exists replaces it: the bare entries for s from the lists take on the full
  // values here, while those for t are filled by the update calls.
  ASSERT_TRUE(chat().CreateSharedSpaceIndexData(space));
  ASSERT_TRUE(chat().CreateSharedSpaceMemberData(member));
  ASSERT_TRUE(chat().CreateSharedSpaceChannelData(channel));
  ASSERT_TRUE(chat().UpdateSharedSpaceIndexData({changedSpace}));
  ASSERT_TRUE(chat().UpdateSharedSpaceMemberData({changedMember}));
  ASSERT_TRUE(chat().UpdateShatedSpaceChannelData({changedChannel}));
  // A single entry without its ID is refused, and so is an update whose list has nothing usable in
  // it.
  EXPECT_FALSE(chat().CreateSharedSpaceChannelData({"", "s"}));
  EXPECT_FALSE(chat().UpdateSharedSpaceMemberData({{"", "s"}}));
  RestartChat();
  read();
  EXPECT_THAT(stored.spaces, UnorderedElementsAre(space, changedSpace));
  EXPECT_THAT(stored.spaceMembers, UnorderedElementsAre(member, changedMember));
  EXPECT_THAT(stored.spaceChannels, UnorderedElementsAre(channel, changedChannel));

  ASSERT_TRUE(chat().deleteSharedSpaceIndexData("s"));
  // Member and channel are removed from t alone; their namesakes in s must survive.
  ASSERT_TRUE(chat().deleteSharedSpaceMemberData("m", "t"));
  ASSERT_TRUE(chat().deleteSharedSpacChannelData("c", "t"));
  read();
  EXPECT_THAT(stored.spaces, ElementsAre(changedSpace));
  EXPECT_THAT(stored.spaceMembers, ElementsAre(member));
  EXPECT_THAT(stored.spaceChannels, ElementsAre(channel));

  // The empty ID in the list does no harm, and t is still deleted.
  ASSERT_TRUE(chat().DeleteSharedSpaceIndexData({"", "t"}));
  // These two calls go by the space and remove what is left in s.
  ASSERT_TRUE(chat().DeleteSharedSpaceMembers("s"));
  ASSERT_TRUE(chat().DeleteSharedSpaceChannels("s"));
  read();
  EXPECT_TRUE(stored.spaces.empty() && stored.spaceMembers.empty() && stored.spaceChannels.empty());
}

TEST_F(GroupTest, AListOfSharedSpaceChannelsSkipsAChannelWithoutItsID) {
  // With nothing valid left the call fails, whereas one valid channel is enough for success in the
  // next line.
  EXPECT_FALSE(chat().CreateSharedSpaceChannelDataList({{"", "s"}}));
  ASSERT_TRUE(chat().CreateSharedSpaceChannelDataList({{"", "s"}, {"c", "s"}}));
  Receiver stored;
  EXPECT_TRUE(chat().QueryAllSharedSpacesChannelData(&stored));
  WaitForWorkers();
  EXPECT_THAT(stored.spaceChannels, ElementsAre(SharedSpaceChannelItem{"c", "s"}));
}

// Ids whose texts, put one after the other, are the same; and a pair as a file of before stored it.
TEST_F(GroupTest, SharedSpaceMembersAndChannelsOfIdsThatRunTogetherAreKeptApart) {
  using namespace std::string_literals;
  // The last column is the two IDs run together. "u" with "0s0" and "u0" with "s0" both give
  // "u0s0", so that text cannot tell the pairs apart. Shared spaces are kept in the message file,
  // not in the contacts file.
  OpenMessageDB().Run(
      "insert into qoro_mm_shared_spaces_members (memberID, sharedspaceID, version, memberAndSharedSpace)"
      " values ('u', '0s0', 'old', 'u0s0');");
  // This is the pair of the planted row and has to replace it, while the next line must leave it
  // alone although the joined texts are equal.
  ASSERT_TRUE(chat().CreateSharedSpaceMemberData({"u", "0s0"}));
  ASSERT_TRUE(chat().CreateShareSpaceMemberData({{"u0", "s0"}}));
  ASSERT_TRUE(chat().CreateSharedSpaceChannelData({"c", "0s0"}));
  ASSERT_TRUE(chat().CreateSharedSpaceChannelDataList({{"c0", "s0"}}));
  // An id ends at its first zero byte, in the text that keeps pairs apart too.
  ASSERT_TRUE(chat().CreateSharedSpaceChannelDataList({{Text("d\0x"s), "s0"}, {Text("d\0y"s), "s1"}}));
  // The restart makes sure that opening the file again neither merges the pairs nor brings back
  // the planted form.
  RestartChat();
  Receiver stored;
  EXPECT_TRUE(chat().QueryAllSharedSpacesMemberData(&stored));
  EXPECT_TRUE(chat().QueryAllSharedSpacesChannelData(&stored));
  WaitForWorkers();
  // The planted row had the version "old". An empty version for "u" shows that it was replaced and
  // not doubled.
  EXPECT_THAT(stored.spaceMembers,
              UnorderedElementsAre(SharedSpaceMemberItem{"u", "0s0"}, SharedSpaceMemberItem{"u0", "s0"}));
  // Both cut IDs read "d", and they stay two rows because their spaces differ.
  EXPECT_THAT(stored.spaceChannels,
              UnorderedElementsAre(SharedSpaceChannelItem{"c", "0s0"}, SharedSpaceChannelItem{"c0", "s0"},
                                   SharedSpaceChannelItem{"d", "s0"}, SharedSpaceChannelItem{"d", "s1"}));
}

}  // namespace
}  // namespace qoro_data::test
