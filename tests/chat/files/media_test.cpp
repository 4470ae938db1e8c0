/*
 * Stores GIFs, link previews, custom emojis and huddle backgrounds and reads them back, mostly
 * after a restart so that the values come from the database. The kinds differ in what a second add
 * with the same ID does: a GIF is replaced, while a background stays as it was. Asynchronous
 * queries fill a Receiver, which is compared after WaitForWorkers.
 */
#include <gmock/gmock.h>

#include "chat/chat_fixture.h"
#include "chat/receiver.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::SizeIs;
using testing::UnorderedElementsAre;

using MediaTest = ChatTest;

TEST_F(MediaTest, GifsSurviveARestart) {
  const GiphyInfoItem_s added{"a",       "url", "local",   "pc",   1LL << 33, "mobile",
                              1LL << 34, "big", 1LL << 35, "path", "tags",    4};
  const GiphyInfoItem_s changed{"b", "1", "2", "3", 4, "5", 6, "7", 8, "9", "10", 11};
  // "a" is then replaced by a second add, "b" is filled by an update and "c" is deleted, so each
  // write meets a row that exists.
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(chat().AddGiphyInfo({id}));
  ASSERT_TRUE(chat().AddGiphyInfo(added));
  ASSERT_TRUE(chat().UpdateGiphyInfo(changed));
  ASSERT_TRUE(chat().DeleteGiphyInfo("c"));
  RestartChat();

  std::vector<GiphyInfoItem_s*> all;
  ASSERT_TRUE(chat().QueryAllGiphyInfos(all));
  EXPECT_THAT(Receiver::Take(all), UnorderedElementsAre(added, changed));
  GiphyInfoItem_s one;
  EXPECT_TRUE(chat().QueryGiphyInfo("a", one));
  // A GIF that is not there also gives true, and leaves the record as the query before filled it.
  // The return value therefore does not tell whether something was found.
  EXPECT_TRUE(chat().QueryGiphyInfo("c", one));
  EXPECT_EQ(one, added);

  Receiver receiver;
  ASSERT_TRUE(chat().AsynQueryAllGiphyInFo(&receiver));
  WaitForWorkers();
  EXPECT_THAT(receiver.gifs, UnorderedElementsAre(added, changed));
  EXPECT_TRUE(log.Contains("[CQoroMobileMessageData::AsynQueryAllGiphyInFo] reqID:" + receiver.requestID +
                           " result:1"));
}

// Emptying one entry leaves "g1000" out of both calls: 2499 of the 2500 GIFs are read, and it is
// the only row left after the delete.
TEST_F(MediaTest, LongListsOfGifsAreReadAndDeletedWhole) {
  std::vector<Text> ids = NumberedIDs("g", 2500);
  for (const Text& id : ids) ASSERT_TRUE(chat().AddGiphyInfo({id}));
  ids[1000] = "";
  Receiver receiver;
  // Asked for before the delete without a wait in between, so the read must still see the rows
  // that the delete then takes.
  ASSERT_TRUE(chat().AsyncQueryGiphyInfo(ids, &receiver));
  ASSERT_TRUE(chat().DeleteGiphyInfos(ids));
  EXPECT_FALSE(chat().AsyncQueryGiphyInfo({}, &receiver));
  EXPECT_FALSE(chat().DeleteGiphyInfos({}));
  WaitForWorkers();
  EXPECT_THAT(receiver.gifs, SizeIs(2499));
  EXPECT_EQ(OpenMessageDB().Value("select giphyID from qoro_giphy_info"), "g1000");
}

// The first number is the cutoff and the second the baseline. A timestamp must be below the
// cutoff, so 9 is outdated at 10, but 10 is not. The GIF without a timestamp joins only when the
// cutoff is above the baseline, as with 10 and 9 but not with 10 and 10.
TEST_F(MediaTest, UnstampedGifsAreOutdatedOnceTheCutoffPassesTheBaseline) {
  const GiphyInfoItem_s unstamped{"a"}, old{.giphyID = "b", .timestamp = 9};
  for (const auto& gif : {unstamped, old, {.giphyID = "c", .timestamp = 10}})
    ASSERT_TRUE(chat().AddGiphyInfo(gif));
  Receiver atBaseline, pastBaseline;
  ASSERT_TRUE(chat().AsyncQueryOutdatedGiphys(10, 10, &atBaseline));
  ASSERT_TRUE(chat().AsyncQueryOutdatedGiphys(10, 9, &pastBaseline));
  // A cutoff of 0 is refused, even though it is above the baseline of -1.
  EXPECT_FALSE(chat().AsyncQueryOutdatedGiphys(0, -1, &pastBaseline));
  WaitForWorkers();
  EXPECT_THAT(atBaseline.gifs, ElementsAre(old));
  EXPECT_THAT(pastBaseline.gifs, ElementsAre(unstamped, old));
}

TEST_F(MediaTest, LinkPreviewsComeWithTheirVersionAndStayOutOfTheLog) {
  const LinkPreviewItem_s added{"https://private", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", 11, 12};
  const LinkPreviewItem_s changed{"b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", 13, 14};
  ASSERT_TRUE(chat().AddLinkPreview(added));
  for (const char* url : {"b", "deleted", "removed"}) ASSERT_TRUE(chat().AddLinkPreview({url}));
  ASSERT_TRUE(chat().UpdateLinkPreview(changed));
  ASSERT_TRUE(chat().DeleteLinkPreview("deleted"));
  ASSERT_TRUE(chat().RemoveLinkPreview("removed"));
  RestartChat();

  std::list<LinkPreviewItem_s> previews;
  ASSERT_TRUE(chat().QueryAllLinkPreviews(previews));
  EXPECT_THAT(previews, ElementsAre(added, changed));
  Receiver receiver;
  ASSERT_TRUE(chat().AsynQueryAllLinkPreview(&receiver));
  WaitForWorkers();
  EXPECT_EQ(receiver.previews, previews);
  // Checked last, so that it covers the add, the restart and both ways of reading.
  EXPECT_FALSE(log.Contains(added.link_url));
}

// "a" is missing from the replacing list and must survive it. "b" is listed twice, and its later
// entry wins. An emoji without a name is refused, as is an empty list.
TEST_F(MediaTest, ReplacingEmojisRemovesNoOthers) {
  const CustomEmojiItem_s kept{"a", "name", "owner"}, replaced{"b", "second", "owner2"};
  ASSERT_TRUE(chat().AddCustomEmoji(kept));
  EXPECT_FALSE(chat().AddCustomEmoji({"nameless"}));
  ASSERT_TRUE(chat().ReplaceCustomEmojis({{"b", "first"}, replaced, {"c", "deleted"}}));
  EXPECT_FALSE(chat().ReplaceCustomEmojis({}));
  ASSERT_TRUE(chat().DeleteCustomEmoji("c"));
  RestartChat();
  Receiver receiver;
  ASSERT_TRUE(chat().QueryAllCustomEmojis(&receiver));
  WaitForWorkers();
  EXPECT_THAT(receiver.emojis, ElementsAre(kept, replaced));
}

TEST_F(MediaTest, AHuddleBackgroundChangesOnlyByAnUpdate) {
  const HuddleViewBgItem_s first{"a", 1LL << 40, "{}"}, changed{"b", 2, "[]"};
  ASSERT_TRUE(chat().AddHuddleViewBg({"cleared"}));
  ASSERT_TRUE(chat().DeleteAllHuddleViewBgs());
  ASSERT_TRUE(chat().AddHuddleViewBg(first));
  // Adding "a" again is accepted but does not touch the values of `first`. "b" and "c" are new,
  // for the update and the delete that follow.
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(chat().AddHuddleViewBg({id}));
  ASSERT_TRUE(chat().UpdateHuddleViewBg(changed));
  ASSERT_TRUE(chat().DeleteHuddleViewBg("c"));
  RestartChat();
  std::vector<HuddleViewBgItem_s> backgrounds;
  ASSERT_TRUE(chat().QueryAllHuddleViewBgs(&backgrounds));
  EXPECT_THAT(backgrounds, ElementsAre(first, changed));
}

}  // namespace
}  // namespace qoro_data::test
