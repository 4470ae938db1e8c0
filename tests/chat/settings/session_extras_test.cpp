#include <gmock/gmock.h>

#include "chat/chat_fixture.h"
#include "chat/receiver.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::Pair;

using SessionExtrasTest = ChatTest;

TEST_F(SessionExtrasTest, EachUpdateOfAFolderChangesItsOwnColumns) {
  using Folder = PersonalFolderItem_s;
  const Folder created{"a", "name", "v", 1, "m"}, rewritten{"d", "name4", "v4", 4, "m4"};
  EXPECT_FALSE(chat().CreatePersonalFolder({"nameless"}));
  ASSERT_TRUE(chat().CreatePersonalFolder(created));
  std::list<Folder> others;
  for (const char* id : {"b", "c", "d", "e", "f", "g"}) others.push_back({id, "name", "v", 1, "m"});
  ASSERT_TRUE(chat().CreatePersonalFolders(others));
  ASSERT_TRUE(chat().UpdatePersonalFoldersIndex({{"b", "name2", "v2", 2, "m2"}}));
  ASSERT_TRUE(chat().UpdateFolderMembers({"c", "m3", "v3"}));
  ASSERT_TRUE(chat().UpdateWholePersonalFolder({rewritten}));
  ASSERT_TRUE(chat().DeletePersonalFolder("e"));
  ASSERT_TRUE(chat().DeletePersonalFolders({"f", "g"}));
  ASSERT_TRUE(chat().DeletePersonalFolders({}));
  RestartChat();
  Receiver receiver;
  ASSERT_TRUE(chat().AsynQueryAllPersonalFolders(&receiver));
  WaitForWorkers();
  EXPECT_THAT(receiver.folders, ElementsAre(created, Folder{"b", "name2", "v2", 2, "m"},
                                            Folder{"c", "name", "v3", 1, "m3"}, rewritten));
}

TEST_F(SessionExtrasTest, UsesAreSummedFromADateBeyond32Bits) {
  constexpr int64_t kToday = 1'700'000'000'000;
  for (const int64_t date : {kToday - 2, kToday - 1, kToday, kToday, kToday + 1})
    ASSERT_TRUE(chat().AddSessionFrequency({"a", date}));
  ASSERT_TRUE(chat().AddSessionFrequency({"b", kToday - 1}));
  EXPECT_FALSE(chat().AddSessionFrequency({"b", 0}));
  ASSERT_TRUE(chat().DeleteFrequentlyUsedSessionsBefore(kToday - 1));
  Receiver recent, all;
  ASSERT_TRUE(chat().AsynQueryFrequentlyUsedSessions(kToday, &recent));
  ASSERT_TRUE(chat().AsynQueryFrequentlyUsedSessions(0, &all));
  WaitForWorkers();
  using Total = SessionFrequencyItem_s;
  EXPECT_THAT(recent.frequencies, ElementsAre(Pair("a", Total{"a", 3})));
  EXPECT_THAT(all.frequencies, ElementsAre(Pair("a", Total{"a", 4}), Pair("b", Total{"b", 1})));
}

TEST_F(SessionExtrasTest, TabsSurviveARestart) {
  const SessionTabsItem_s inserted{"a", "session", "tabs", "v", "r"};
  ASSERT_TRUE(chat().InsertSessionTabs({{"a"}, inserted, {"b", "kept"}, {"c"}, {"d"}}));
  ASSERT_TRUE(chat().UpdateSessionTabs({{"b", "ignored", "tabs2", "v2", "r2"}, {"missing"}}));
  ASSERT_TRUE(chat().DeleteSessionTabs({"c", "d"}));
  EXPECT_FALSE(chat().InsertSessionTabs({}));
  RestartChat();
  Receiver receiver;
  ASSERT_TRUE(chat().AsynQueryAllSessionTabs(&receiver));
  WaitForWorkers();
  EXPECT_THAT(receiver.tabs, ElementsAre(inserted, SessionTabsItem_s{"b", "kept", "tabs2", "v2", "r2"}));
}

}  // namespace
}  // namespace qoro_data::test
