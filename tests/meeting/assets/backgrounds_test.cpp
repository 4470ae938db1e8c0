#include <filesystem>

#include "assets_fixture.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using Background = MeetingVideoBackgroundItem_s;
using Scene = MeetingSceneBackgroundItem_s;
using Video = MeetingWaitingRoomVideoItem_s;

class BackgroundsTest : public AssetsTest {
 public:
  std::vector<Text> Scenes() {
    return Walk([this](int i) { return scenes().GetSceneBackgroundAt(i); }, &Scene::name);
  }
  std::vector<Text> Backgrounds() {
    return Walk([this](int i) { return backgrounds().GetVideoBackgroundAt(i); }, &Background::name);
  }
  std::vector<Text> Loaded(bool includeDeleted = false) {
    backgrounds().LoadVideoBackgrounds(includeDeleted);
    return Backgrounds();
  }
  bool Add(Background item) {
    return item.transientFlags ? backgrounds().AddTransientVideoBackground(item)
                               : backgrounds().AddVideoBackground(item);
  }
};

TEST_F(BackgroundsTest, ScenesAreOrderedByTypeAndPerUser) {
  Scene scene{1, "present", MakeFile("scene"), "thumb", "file", "md5"};
  ASSERT_TRUE(scenes().AddSceneBackground({0, "shared", "/shared"}));
  scenes().SetUserId(kAwkwardUser, true);
  for (const Scene& item : {Scene{3, "unchecked", "/missing"}, scene, {0, "empty", MakeFile("empty", "")}}) {
    ASSERT_TRUE(scenes().AddSceneBackground(item));
  }
  EXPECT_FALSE(scenes().AddSceneBackground({}) || scenes().AddSceneBackground(scene));
  EXPECT_TRUE(scenes().UpdateSceneBackgroundThumbPath(scene.path, scene.thumbPath = "new"));
  EXPECT_THAT(Scenes(), ElementsAre("empty", "present", "unchecked"));
  EXPECT_EQ(scenes().RemoveMissingSceneBackgrounds(), 1);
  Restart();

  scenes().LoadSceneBackgrounds();
  EXPECT_THAT(Scenes(), ElementsAre("shared"));
  scenes().SetUserId(kAwkwardUser, false);
  EXPECT_FALSE(scenes().DeleteSceneBackground(scene.path));
  scenes().LoadSceneBackgrounds();
  ASSERT_THAT(scenes().GetSceneBackgroundAt(0), Pointee(scene));
  EXPECT_TRUE(scenes().DeleteSceneBackground(scenes().GetSceneBackgroundAt(0)->path));
  scenes().LoadSceneBackgrounds();
  EXPECT_THAT(Scenes(), ElementsAre("unchecked"));
  EXPECT_TRUE(FileExists(scene.path));
}

TEST_F(BackgroundsTest, AVideoBackgroundOutlastsARestart) {
  Background item{"name", "/path", "", "thumb", "file", 2, 0, "md5", "sha", 0, 0, 5, 0, 6};
  ASSERT_TRUE(backgrounds().AddVideoBackground(item));
  EXPECT_EQ(item.creationTime, clock.Now().ToTimeT());
  EXPECT_TRUE(backgrounds().UpdateVideoBackgroundThumbPath("/path", item.thumbPath = "new"));
  EXPECT_TRUE(backgrounds().SetVideoBackgroundStatus("/path", item.status = 7));
  EXPECT_TRUE(backgrounds().SetVideoBackgroundFeatureOption("/path", item.featureoption = 8));
  EXPECT_TRUE(Add({.name = "again", .path = "/path"}));
  EXPECT_THAT(backgrounds().FindVideoBackgroundByGuid(item.guid), Pointee(item));
  Restart();

  EXPECT_FALSE(backgrounds().TouchVideoBackground("/path") || backgrounds().IsLoaded());
  item.meetingLastSetTime = clock.Now().ToTimeT();
  EXPECT_THAT(Loaded(), ElementsAre("name"));
  EXPECT_THAT(backgrounds().FindVideoBackground("/path"), Pointee(item));
}

TEST_F(BackgroundsTest, TheTypeDecidesWhatIsLoadedMarkedOrDeleted) {
  ASSERT_TRUE(Add({.name = "two", .path = "/2", .type = 2}) &&
              Add({.name = "late", .path = "/0", .customIndex = 5}) &&
              Add({.name = "early", .path = MakeFile("early"), .customIndex = 3}) &&
              Add({.name = "one", .path = "/1", .type = 1}) &&
              Add({.name = "three", .path = "/3", .type = 3}) &&
              Add({.name = "four", .path = "/4", .type = 4}));
  EXPECT_THAT(Loaded(), ElementsAre("early", "late", "two", "three", "four"));
  EXPECT_TRUE(backgrounds().DeleteVideoBackground(backgrounds().GetVideoBackgroundAt(2)->path, false));
  EXPECT_TRUE(backgrounds().DeleteVideoBackground("/4", false) &&
              backgrounds().DeleteVideoBackground("/0", true));
  EXPECT_THAT(Loaded(), ElementsAre("early", "three"));
  EXPECT_THAT(Loaded(true), ElementsAre("early", "two", "three"));
  EXPECT_EQ(backgrounds().RemoveMissingVideoBackgrounds(), 1);
  EXPECT_THAT(OpenAppDB().Rows("select name from qoro_conf_video_background_a"),
              ElementsAre("early", "one", "three"));
}

TEST_F(BackgroundsTest, ARowGoesWhenItsPathCanNeverHoldItsFileAndStaysWhileALookFails) {
  const Text file = MakeFile("file");
  const Text folderPath = folder.Path("folder");
  const Text loop = folder.Path("loop");
  const Text linked = folder.Path("linked");
  std::filesystem::create_directory(folderPath.str());
  std::filesystem::create_symlink(loop.str(), loop.str());
  std::filesystem::create_symlink(file.str(), linked.str());
  const Text tooLong = folder.Path(std::string(300, 'n'));
  const Text unseen = MakeFile("unseen");
  for (const Text& path : {file, folderPath, loop, linked, tooLong, unseen}) {
    ASSERT_TRUE(Add({.name = path, .path = path}));
  }
  {
    const FailedLooks looks("unseen");
    EXPECT_EQ(backgrounds().RemoveMissingVideoBackgrounds(), 3);
  }
  EXPECT_THAT(OpenAppDB().Rows("select path from qoro_conf_video_background_a order by path"),
              ElementsAre(file, linked, unseen));
}

TEST_F(BackgroundsTest, TransientBackgroundsStayInMemoryAndTakeTheirFilesAlong) {
  const Text stored = MakeFile("stored");
  const Text transient = MakeFile("transient");
  const Text empty = MakeFile("empty", "");
  ASSERT_TRUE(Add({.name = "first", .path = transient, .transientFlags = 1}) &&
              Add({.name = "second", .path = empty, .transientFlags = 2}));
  ASSERT_TRUE(Add({.name = "stored", .path = stored}));
  EXPECT_FALSE(Add({.path = "/other", .transientFlags = 4}));
  backgrounds().SetUserId("ada", true, true);
  EXPECT_THAT(Backgrounds(), ElementsAre("first", "second"));
  EXPECT_THAT(Loaded(), ElementsAre("stored", "first", "second"));
  backgrounds().RemoveTransientVideoBackgrounds();
  EXPECT_THAT(Backgrounds(), ElementsAre("stored"));
  EXPECT_TRUE(FileExists(stored) && !FileExists(empty) && !FileExists(transient));
}

TEST_F(BackgroundsTest, TheFirstUserTakesOverAnUpgradedSharedTable) {
  RestartWith(
      "drop table qoro_conf_video_background_a;"
      "create table qoro_conf_video_background_a (path text primary key, name text, type integer, customIndex integer);"
      "insert into qoro_conf_video_background_a values ('/a', 'a', 0, 1), ('/b', 'b', 0, 2);");
  backgrounds().SetUserId("no migration", true, false);
  EXPECT_THAT(Loaded(), IsEmpty());
  backgrounds().SetUserId(kAwkwardUser, true, true);
  ASSERT_THAT(Loaded(), ElementsAre("a", "b"));
  const Background* second = backgrounds().GetVideoBackgroundAt(1);
  EXPECT_EQ(backgrounds().FindVideoBackgroundByGuid(second->guid), second);
  backgrounds().SetUserId("bob", true, true);
  EXPECT_THAT(Loaded(), IsEmpty());
}

TEST_F(BackgroundsTest, WaitingRoomVideosLoadOldestFirst) {
  for (const Video& video : {Video{"a", "/a", 30}, {"b", "/b", 10}, {"c", "/c", 10}, {"d", "/d", -5}}) {
    ASSERT_TRUE(videos().AddWaitingRoomVideo(video));
  }
  EXPECT_FALSE(videos().AddWaitingRoomVideo({"e", "/e", 0}) || videos().DeleteWaitingRoomVideo({"a", "", 1}));
  Video found;
  EXPECT_TRUE(videos().GetOldestWaitingRoomVideo(found));
  EXPECT_EQ(found, (Video{"b", "/b", 10}));
  EXPECT_TRUE(videos().TouchWaitingRoomVideo({"b", "/unused", 40}) &&
              videos().DeleteWaitingRoomVideo({"d", "/d", 1}));
  Restart();

  EXPECT_FALSE(videos().HasWaitingRoomVideo("a") || videos().TouchWaitingRoomVideo({"a", "", 1}));
  EXPECT_TRUE(videos().UpdateWaitingRoomVideo({"c", "/new", 20}) && videos().LoadWaitingRoomVideos());
  EXPECT_THAT(videos().GetWaitingRoomVideos(),
              ElementsAre(Video{"c", "/new", 20}, Video{"a", "/a", 30}, Video{"b", "/b", 40}));
}

TEST_F(BackgroundsTest, UninitDetachesEveryAssetStoreAndAnotherInitMakesTheirTables) {
  avatars().SetUserId("ada", true);
  ps().SetUserId("ada");
  const auto addToEach = [this](const Text& key) {
    return std::vector<bool>{avatars().AddAvatar({}),
                             elements().AddElementData({}),
                             makeup().AddItem({1, 1, key}),
                             makeup().AddItem({3, 1, key}),
                             layouts().AddLayout({key}),
                             scenes().AddSceneBackground({.path = key}),
                             Add({.path = key}),
                             videos().AddWaitingRoomVideo({key, key, 1}),
                             wallpapers().AddItem(key, ""),
                             personal().AddItem(key, ""),
                             ps().AddItem({key, key, key, 1}),
                             images().AddItem({.url = key, .path = key, .saved = 1}, 4)};
  };
  client().Uninit(false);
  EXPECT_THAT(addToEach("closed"), ::testing::Each(false));

  ASSERT_TRUE(RemoveDatabase(DataPath("qorous.enc.db")));
  bool isNew = false;
  ASSERT_TRUE(client().Init(DataDir(), true, isNew));
  EXPECT_THAT(addToEach("new"), ::testing::Each(true));
}

}  // namespace
}  // namespace qoro_data::test
