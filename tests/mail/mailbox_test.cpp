#include "mail_fixture.h"

namespace qoro_data::test {
namespace {

using namespace ::testing;
using Search = MailStickerSearchParam_s;

class MailboxTest : public MailTest {
 public:
  Stickers FindStickers(const Search& search) {
    return Await(mail().SearchStickers("tag", search, &sink, requestID)).stickers;
  }
};

TEST_F(MailboxTest, LabelsAreAddedReplacedAndDeleted) {
  std::vector<MailLabelItem_s> labels;
  for (int n = 0; n < 77; ++n) {
    labels.push_back({Dvn::IntToString(n), "name", "type", "show", "hide", 1, 2, 3, 5'000'000'000, "#000",
                      "#fff", 1, "{}"});
  }
  ASSERT_TRUE(mail().AddLabels(labels));
  labels[0].labelName = "renamed";
  ASSERT_TRUE(mail().UpdateLabels({labels[0]}) && mail().DeleteLabels({"1"}));
  labels.erase(labels.begin() + 1);
  Reopen();
  const Answers got = Await(mail().AsyncGetAllLabels(&sink, "tag"));
  EXPECT_THAT(got.labels, UnorderedElementsAreArray(labels));
  EXPECT_THAT(got.echo, ElementsAre("labels", "tag"));
}

TEST_F(MailboxTest, AKeyLivesInOneSection) {
  mail().SetKeyValue("moved", "1", "a");
  mail().SetKeyValue("moved", "2", "b");
  mail().SetKeyValue("kept", "3", "a");
  mail().SetKeyValue("unlisted", "4", "");
  mail().SetKeyValue("gone", "5", "a");
  mail().DeleteKeyValue("gone", "a");
  mail().DeleteKeyValue("kept", "b");
  Reopen();

  Text value;
  EXPECT_TRUE(mail().GetKeyValue("unlisted", value, "") && value == "4");
  EXPECT_TRUE(!mail().GetKeyValue("", value, "a") && value == "4");
  EXPECT_TRUE(mail().GetKeyValue("moved", value, "a") && value == "");
  std::vector<MailKVItem_s> items;
  EXPECT_TRUE(mail().GetAllKeyValues(items));
  EXPECT_THAT(items, UnorderedElementsAre(MailKVItem_s{"moved", "2", "b"}, MailKVItem_s{"kept", "3", "a"}));
  EXPECT_TRUE(mail().SelectAllValuesInSection("a", items));
  EXPECT_THAT(items, ElementsAre(MailKVItem_s{"kept", "3", "a"}));
}

TEST_F(MailboxTest, SendItemsAndEventsOutlastARestart) {
  const MailSendItem_s item{"q1",      "thread", "url",     "draft", "folder",
                            "history", "added",  "deleted", "reply", "{}"};
  const MailCalendarEventItem_s event{"c1",         "event", 1,   "summary", "description", "place",
                                      "url",        2,       3,   4,         "organizer",   "provider",
                                      "conference", "[]",    "{}"};
  ASSERT_TRUE(mail().AddSendItems({item, {.msgQid = "q2"}}) && mail().DeleteSendItems({"q2"}) &&
              mail().AddCalendarEvent(event));
  Reopen();

  std::vector<MailSendItem_s> items(1);
  EXPECT_TRUE(mail().GetAllSendItems(items));
  EXPECT_THAT(items, ElementsAre(MailSendItem_s(), item));
  EXPECT_EQ(RawDB(File()).Value("select replyMsgHistoryId, addAttachmentIds from qoro_mail_send_items"),
            "history|added");
  MailCalendarEventItem_s read;
  EXPECT_TRUE(mail().GetCalendarEvent("c1", read) && mail().GetCalendarEvent("unknown", read));
  EXPECT_EQ(read, event);
  const Answers got = Await(mail().AsyncGetCalendarEvent("c1", &sink, requestID));
  EXPECT_EQ(got.event, event);
  EXPECT_THAT(got.echo, ElementsAre("event", requestID));
}

TEST_F(MailboxTest, TrimmedMailsOfAnOlderFileAreReadAndCleared) {
  RawDB(File()).Run("insert into qoro_mail_trimmed_msgs values ('m1'), ('m2');");
  std::set<Text> ids{"m0"};
  mail().GetTrimmedMessages(ids);
  EXPECT_THAT(ids, ElementsAre("m0", "m1", "m2"));
  mail().DeleteAllTrimmedMessages();
  WaitForWorkers();
  EXPECT_EQ(RawDB(File()).Value("select count(*) from qoro_mail_trimmed_msgs"), "0");
}

TEST_F(MailboxTest, StickersAreFoundByFieldTimeAndPrivacy) {
  const MailStickerItem_s open{0, 1, 10, 40, 7, "open", "m1", "budget", "call", "alice"};
  MailStickerItem_s hidden{0, 0, 20, 1, 8, "hidden", "m2", "call", "draft", "bob"};
  mail().AddStickers({open, hidden});
  hidden.note = "budget";
  hidden.lastModifyTime = 30;
  hidden.isPrivate = 1;
  ASSERT_TRUE(mail().UpdateSticker(hidden));
  Reopen();

  const std::pair<Search, Stickers> cases[] = {
      {{true, 9, Search::kAnyText, Search::kByCreateTime, 99, "budget"}, {hidden, open}},
      {{true, 9, Search::kAnyText, Search::kByLastModifyTime, 99, "budget"}, {open, hidden}},
      {{true, 9, Search::kAnyText, Search::kByLastModifyTime, 40, "budget"}, {hidden}},
      {{true, 1, Search::kAnyText, Search::kByCreateTime, 99, "budget"}, {hidden}},
      {{false, 9, Search::kAnyText, Search::kByCreateTime, 99, "budget"}, {open}},
      {{true, 9, Search::kContent, Search::kByCreateTime, 99, "budget"}, {open}},
      {{true, 9, Search::kNote, Search::kByCreateTime, 99, "budget"}, {hidden}},
      {{true, 9, Search::kAnyText, Search::kByCreateTime, 99, "alice OR draft"}, {open}},
      {{true, 9, 3, Search::kByCreateTime, 99, "budget"}, {}},
      {{true, 9, Search::kAnyText, 2, 99, "budget"}, {}}};
  for (const auto& test : cases) EXPECT_EQ(FindStickers(test.first), test.second) << &test - cases;
}

TEST_F(MailboxTest, StickersAreListedAndDeletedByTheirMails) {
  Stickers stickers;
  Texts msgIds;
  for (int n = 0; n < 100; ++n) {
    stickers.push_back({.stickerId = "s" + Dvn::IntToString(n), .msgId = "m" + Dvn::IntToString(n)});
    msgIds.push_back(stickers.back().msgId);
  }
  msgIds.push_back("m0");
  mail().AddStickers(stickers);
  const Answers got = Await(mail().AsyncGetStickerIdsByMsgIds("tag", msgIds, &sink, requestID));
  EXPECT_EQ(got.ids.size(), 100u);
  EXPECT_THAT(got.echo, ElementsAre("sticker ids", "tag", requestID));

  ASSERT_TRUE(mail().DeleteSticker("s1") &&
              mail().DeleteStickersByMsgIds({msgIds.begin() + 3, msgIds.end()}));
  EXPECT_THAT(Await(mail().AsyncGetStickerIdsByMsgIds("tag", msgIds, &sink, requestID)).ids,
              ElementsAre("s2"));
}

TEST_F(MailboxTest, TooltipsCountUp) {
  ASSERT_TRUE(mail().AddOrIncrementTooltip({"snooze", 1, 5}) &&
              mail().AddOrIncrementTooltip({"snooze", 2, 50}) &&
              mail().AddOrIncrementTooltip({"undo", 3, 1}));
  EXPECT_FALSE(mail().AddOrIncrementTooltip({}) ||
               mail().QueryTooltipByFeatureName("tag", "", &sink, requestID));
  Reopen();

  Answers got = Await(mail().ListAllTooltips("tag", &sink, requestID));
  EXPECT_EQ(got.tooltips, Tooltips({{"snooze", 2, 6}, {"undo", 3, 1}}));
  got = Await(mail().QueryTooltipByFeatureName("tag", "undo", &sink, requestID));
  EXPECT_EQ(got.tooltips, Tooltips({{"undo", 3, 1}}));
  EXPECT_THAT(got.echo, ElementsAre("tooltip", "tag", requestID));
  EXPECT_EQ(Await(mail().QueryTooltipByFeatureName("tag", "unknown", &sink, requestID)).echo[0],
            "no tooltip");
}

}  // namespace
}  // namespace qoro_data::test
