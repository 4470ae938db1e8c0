/*
 * Takes the meeting, personal and PS wallpaper lists and the layout list through adds, updates,
 * removals and restarts, and checks both what is listed and what the database keeps. A restart
 * drops what was only in memory, so the checks after it show what was stored. Refusal makes a
 * database write fail and FailedLooks makes a look at a file fail, and both end with their scope.
 * Several tests set a user first, because what the personal and PS lists show depends on it.
 */
#include "assets_fixture.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using Wallpaper = MeetingWallpaperItem_s;

class WallpapersTest : public AssetsTest {
 public:
  // The ids come in list order, so ElementsAre checks the sorting as well as the content.
  static std::vector<Text> Ids(IQXMeetingWallpaperData& list) {
    return Walk([&](int i) { return list.GetItemAt(i); }, &Wallpaper::wallpaper_id);
  }
};

TEST_F(WallpapersTest, AWallpaperOutlastsARestartAndSortsByItsLastUse) {
  ASSERT_TRUE(wallpapers().AddItem("old", "") && wallpapers().AddItem("id", "title"));
  // Joined by ||, the calls run on only while they return false, so this passes when a listed id,
  // an empty id and an unlisted one are all refused.
  EXPECT_FALSE(wallpapers().AddItem("id", "") || wallpapers().AddItem("", "") ||
               wallpapers().UpdateFileInfo("unlisted", 1, 1, 1));
  // 0x80000001 does not fit a signed 32-bit integer, so it shows that the top bit survives the
  // store and the load.
  EXPECT_TRUE(wallpapers().UpdateFileInfo("id", 0x80000001, 2, 3));
  EXPECT_EQ(wallpapers().FindItem("id")->last_using_time, 3);
  clock.Advance(std::chrono::seconds(1));
  // These updates replace the last use time 3 with the clock's. The clock moved on first, so "id"
  // is newer than "old" and sorts ahead of it after the restart.
  EXPECT_TRUE(wallpapers().UpdateFile("id", "url", "sha", "file") &&
              wallpapers().UpdateThumb("id", "turl", "tsha", "tfile"));
  const Wallpaper expected{
      "id", "title", "url", "sha", "turl", "tsha", "file", "tfile", clock.Now().ToTimeTInMS(), 0x80000001, 2};
  EXPECT_THAT(wallpapers().FindItem("id"), Pointee(expected));
  Restart();

  wallpapers().SetUserId("makes no difference");
  ASSERT_TRUE(wallpapers().RefreshData() && wallpapers().SortItems());
  ASSERT_THAT(wallpapers().GetItemAt(0), Pointee(expected));
  // The id passed belongs to the very item that goes.
  EXPECT_TRUE(wallpapers().RemoveItem(wallpapers().GetItemAt(0)->wallpaper_id));
  EXPECT_THAT(Ids(wallpapers()), ElementsAre("old"));

  // A clear that the database refuses must leave the list as it was.
  const Refusal refusal(OpenAppDB(), "delete on qoro_conf_meeting_wallpaper");
  EXPECT_FALSE(wallpapers().ClearItems());
  EXPECT_THAT(Ids(wallpapers()), ElementsAre("old"));
  EXPECT_FALSE(wallpapers().RemoveItem("old"));
}

TEST_F(WallpapersTest, TheLogShowsNoQueryOfADownloadAddress) {
  const Text url = "https://example.com/picture.png?token=hush";
  IConfIndicatorIconData& icons = *records().GetIndicatorIconData();
  ASSERT_TRUE(wallpapers().UpdateFile("id", url, "", "") && wallpapers().UpdateThumb("id", url, "", ""));
  ASSERT_TRUE(icons.SetIcon({url, "/missing"}) && icons.LoadData());
  // The count proves that the address was logged at all, without which the next check would pass
  // on an empty log.
  EXPECT_EQ(log.Count("picture.png"), 3u);
  EXPECT_FALSE(log.Contains("hush"));
}

TEST_F(WallpapersTest, PersonalWallpapersArePerUser) {
  ASSERT_TRUE(personal().AddItem("shared", ""));
  personal().SetUserId(kAwkwardUser);
  ASSERT_TRUE(personal().AddItem("mine", ""));
  EXPECT_THAT(Ids(personal()), ElementsAre("shared", "mine"));
  // Cut off at its NUL, this id would equal kAwkwardUser, and the clear would take that user's
  // rows.
  personal().SetUserId(Text(kAwkwardUser).str() + '\0' + "another");
  EXPECT_FALSE(personal().RefreshData() || personal().ClearItems());
  Restart();
  // No user is set after the restart, so this clears the rows stored without one. "mine" must
  // remain for its user.
  EXPECT_TRUE(personal().ClearItems());
  personal().SetUserId(kAwkwardUser);
  ASSERT_TRUE(personal().RefreshData());
  EXPECT_THAT(Ids(personal()), ElementsAre("mine"));
}

TEST_F(WallpapersTest, ThePresenterLayoutTableGoesOnlyWhenItsRowsWereCopied) {
  const Text oldTable =
      "drop table qoro_conf_meeting_wallpaper; create table qoro_conf_presenter_layout_wallpaper"
      "(wallpaper_id, title, file_url, file_sha256, file_thumb_url, file_thumb_sha256, filename, filename_thumb);";
  const Text row =
      "insert into qoro_conf_presenter_layout_wallpaper values ('id', 'a', 'b', 'c', 'd', 'e', 'f', 'g');";
  RestartWith(oldTable + row);
  ASSERT_TRUE(wallpapers().RefreshData());
  EXPECT_THAT(wallpapers().GetItemAt(0), Pointee(Wallpaper{"id", "a", "b", "c", "d", "e", "f", "g"}));

  // The old table has no key, so it can hold the same id twice, which the new list does not
  // accept. The copy fails, the old table stays with both rows, and the new one still takes an
  // add.
  RestartWith(oldTable + row + row);
  EXPECT_TRUE(wallpapers().AddItem("new", ""));
  EXPECT_EQ(OpenAppDB().Value("select count(*) from qoro_conf_presenter_layout_wallpaper"), "2");
}

TEST_F(WallpapersTest, PSWallpapersFollowTheirFiles) {
  PSWallpaperItem_s item{"id", MakeFile("wallpaper"), "name", 1};
  const Text empty = MakeFile("empty", "");
  // Without a user the add is refused; the same item is accepted once one is set.
  EXPECT_FALSE(ps().AddItem(item));
  ps().SetUserId(kAwkwardUser);
  ASSERT_TRUE(ps().AddItem(item) && ps().AddItem({"empty", empty, "name", 1}));
  EXPECT_FALSE(ps().AddItem({"invalid", item.wallpaperPath, "name", 0}));
  item.type = 0x80000001;
  EXPECT_TRUE(ps().UpdateItem(item));
  Restart();

  ps().SetUserId("bob");
  EXPECT_TRUE(ps().RefreshData() && ps().GetCount() == 0);
  ASSERT_TRUE(ps().AddItem({"refused", "/a", "name", 1}));
  {
    // The table's name ends in the user's, so the refusal concerns bob's rows alone.
    const Refusal refusal(OpenAppDB(), "delete on qoro_ps_wall_paper_bob");
    EXPECT_FALSE(ps().RemoveItem("refused"));
  }
  ps().SetUserId(kAwkwardUser);
  // Two rows were stored for this user, but the one whose file is empty is not listed again. The
  // file itself stays, as the check below shows.
  EXPECT_TRUE(ps().RefreshData() && ps().GetCount() == 1);
  ASSERT_THAT(ps().FindItemByPath(item.wallpaperPath), Pointee(item));
  EXPECT_TRUE(ps().RemoveItem(ps().GetItemAt(0)->wallpaperID));
  EXPECT_TRUE(FileExists(empty) && !FileExists(item.wallpaperPath));
  EXPECT_TRUE(ps().AddItem(item) && ps().AddItem({"empty", empty, "name", 1}));
  // Removed while listed, an empty file goes as well.
  EXPECT_TRUE(ps().RemoveItem("empty"));
  EXPECT_FALSE(FileExists(empty));
}

TEST_F(WallpapersTest, APSWallpaperKeepsItsRowWhileItsFileCannotBeLookedAt) {
  const PSWallpaperItem_s item{"id", MakeFile("wallpaper"), "name", 1};
  ps().SetUserId(kAwkwardUser);
  ASSERT_TRUE(ps().AddItem(item));
  Restart();
  ps().SetUserId(kAwkwardUser);
  {
    // A look that fails does not prove that the file is gone. This refresh may leave the item out,
    // so its result is not checked, but it must not delete the row.
    const FailedLooks looks("wallpaper");
    ps().RefreshData();
  }
  // The second restart makes the last refresh read the table again, with looks working.
  Restart();
  ps().SetUserId(kAwkwardUser);
  EXPECT_TRUE(ps().RefreshData());
  EXPECT_THAT(ps().FindItemByPath(item.wallpaperPath), Pointee(item));
}

TEST_F(WallpapersTest, AnEmptyLayoutListLoadsForALookUp) {
  ASSERT_TRUE(layouts().AddLayout({"a"}) && layouts().AddLayout({"b"}) && layouts().AddLayout({"c"}));
  EXPECT_FALSE(layouts().AddLayout({"a"}));
  Restart();
  ASSERT_NE(layouts().FindLayout("c"), nullptr);
  // With a, b and c listed, deleting index 0 leaves b and c, so index 1 is now c. After that only
  // index 0 is valid, and the next delete is refused.
  EXPECT_TRUE(layouts().DeleteLayoutAt(0) && layouts().DeleteLayout(layouts().GetLayoutAt(1)->layoutId));
  EXPECT_FALSE(layouts().DeleteLayoutAt(1));
  EXPECT_EQ(OpenAppDB().Value("select layoutId from qoro_conf_video_layout"), "b");
}

}  // namespace
}  // namespace qoro_data::test
