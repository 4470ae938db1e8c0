#include "assets_fixture.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using Image = MeetingImageCacheItem_s;

class ImageCacheTest : public AssetsTest {
 public:
  std::vector<Text> Urls(uint32_t kind) {
    return Walk([&](int i) { return images().GetItemAt(i, kind); }, &Image::url);
  }
  bool Add(const Text& url, uint32_t kind, const Text& path = "/path", int64_t size = 0) {
    return images().AddItem({.url = url, .path = path, .filesize = size, .saved = 1}, kind);
  }
  bool Remember(const Text& url, uint32_t kind) {
    Image item{.url = url, .path = "/in memory", .saved = 1};
    return images().AddMemoryItem(item, kind);
  }

  Image image{"url", "/path", 1LL << 40, 1LL << 41, "desc", 2, "file", 3, 1, "sha"};
};

TEST_F(ImageCacheTest, EachKindHasItsOwnTableAndIsOrderedByUrl) {
  const std::string tables[] = {"web_image", "avatar_image", "waitingroom", "face_makeup", "polling_image"};
  for (uint32_t kind = 0; kind < 5; ++kind) {
    ASSERT_TRUE(Add(tables[kind], kind));
    EXPECT_EQ(OpenAppDB().Value("select url from qoro_conf_" + tables[kind] + "_cache"), tables[kind]);
  }
  EXPECT_FALSE(Add("url", 5) || Remember("url", 5) ||
               images().AddItem({.url = "unsaved", .path = "/path"}, 0));
  ASSERT_TRUE(images().AddItem(image, 0) && Add("é", 0) && Add("a", 0) && Add("B", 0));
  EXPECT_THAT(Urls(0), ElementsAre("B", "a", "url", "web_image", "é"));
  Restart();

  for (uint32_t kind = 1; kind < 5; ++kind) {
    EXPECT_TRUE(images().LoadCache(kind) && images().IsCacheLoaded(kind));
    EXPECT_THAT(Urls(kind), ElementsAre(tables[kind])) << kind;
  }
  images().LoadCache(0);
  EXPECT_THAT(Urls(0), ElementsAre("B", "a", "url", "web_image", "é"));
  EXPECT_THAT(images().GetItemByTypeAndDescName(0, 2, "desc"), Pointee(image));
  EXPECT_THAT(images().GetItemByTypeAndFileId(0, 2, "file"), Pointee(image));
  EXPECT_EQ(images().GetItemByTypeAndFileId(0, 1, "file"), nullptr);
}

TEST_F(ImageCacheTest, AnImageKeepsItsRowWhileItsFileCannotBeLookedAt) {
  ASSERT_TRUE(Add("valid", 0, MakeFile("image", "12345"), 5));
  {
    const FailedLooks looks("image");
    EXPECT_EQ(images().RemoveInvalidItems(0), 0);
  }
  Restart();
  images().LoadCache(0);
  EXPECT_THAT(Urls(0), ElementsAre("valid"));
  EXPECT_TRUE(images().IsItemFileValid("valid", 0));
}

TEST_F(ImageCacheTest, OnlyClearingDeletesFiles) {
  const Text file = MakeFile("image", "12345");
  ASSERT_TRUE(Add("valid", 0, file, 5) && Add("short", 0, file, 6) && Add("missing", 0) &&
              Add("removed", 0, file, 5));
  EXPECT_FALSE(images().ClearCache(false, 0));
  EXPECT_TRUE(images().RemoveItem(images().GetItemByUrl("removed", 0)->url, 0));
  EXPECT_EQ(images().RemoveInvalidItems(0), 2);
  images().LoadCache(0);
  EXPECT_THAT(Urls(0), ElementsAre("valid"));
  {
    const Refusal refusal(OpenAppDB(), "delete on qoro_conf_web_image_cache");
    EXPECT_FALSE(images().RemoveItem("valid", 0));
    images().LoadCache(0);
    EXPECT_FALSE(images().ClearCache(true, 0));
  }
  images().LoadCache(0);
  EXPECT_TRUE(images().IsItemFileValid("valid", 0));
  EXPECT_TRUE(images().ClearCache(false, 0) && !FileExists(file));
}

TEST_F(ImageCacheTest, OnlyAvatarImagesCanBeReset) {
  ASSERT_TRUE(images().AddItem(image, 1));
  EXPECT_FALSE(images().ResetSizeAndTime(3, 0) || images().ResetSizeAndTime(4, 1));
  for (const auto& [mask, field] : {std::pair{2u, &Image::timestamp}, {1u, &Image::filesize}}) {
    EXPECT_TRUE(images().ResetSizeAndTime(mask, 1));
    image.*field = 0;
    EXPECT_THAT(images().GetItemAt(0, 1), Pointee(image)) << mask;
  }
  Restart();
  images().LoadCache(1);
  EXPECT_THAT(images().GetItemAt(0, 1), Pointee(image));
}

TEST_F(ImageCacheTest, EntriesInMemoryWaitUntilTheyAreStored) {
  ASSERT_TRUE(Add("100", 3));
  Restart();
  for (int i = 100; i < 220; ++i) ASSERT_TRUE(Remember(std::to_string(i), 3));
  ASSERT_TRUE(Add("219", 3));
  EXPECT_EQ(images().GetItemByUrl("219", 3)->path, "/path");

  EXPECT_TRUE(images().LoadCache(0) && images().ClearCache(true, 0) && images().SaveMemoryItems(0) &&
              images().SaveMemoryItems(9));
  EXPECT_TRUE(images().HasMemoryItems());
  const Text count = "select count(*) from qoro_conf_face_makeup_cache where path='/in memory'";
  {
    const Refusal refusal(OpenAppDB(), "insert on qoro_conf_face_makeup_cache when new.url='160'");
    EXPECT_FALSE(images().SaveMemoryItems(3));
    EXPECT_EQ(OpenAppDB().Value(count), "51");
    EXPECT_TRUE(images().HasMemoryItems());
  }
  EXPECT_TRUE(images().SaveMemoryItems(3));
  EXPECT_EQ(OpenAppDB().Value(count), "119");
  EXPECT_FALSE(images().HasMemoryItems());
}

// A load drops the entries in memory, a removal takes one, a stored entry of the url stays in its place, and
// an entry that is stored takes the place of one in memory: then no save is due.
TEST_F(ImageCacheTest, NoSaveIsDueWhereNoEntryIsOnlyInMemory) {
  const std::pair<const char*, std::function<bool()>> cases[] = {
      {"a load", [&] { return Remember("url", 0) && images().LoadCache(0); }},
      {"a removal", [&] { return Remember("url", 0) && images().RemoveItem("url", 0); }},
      {"a stored entry", [&] { return Add("stored", 0) && Remember("stored", 0); }},
      {"an entry stored over it", [&] { return Remember("over", 0) && Add("over", 0); }},
  };
  for (const auto& [name, steps] : cases) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(steps());
    EXPECT_FALSE(images().HasMemoryItems());
  }
}

TEST_F(ImageCacheTest, AHalfUpgradedTableIsCompleted) {
  for (const char* columns : {"", ", itemtype", ", itemtype, fileid, file_ver, sha256"}) {
    RestartWith(
        "drop table qoro_conf_web_image_cache; create table qoro_conf_web_image_cache (url text primary key, path, filesize, timestamp" +
        Text(columns) + "); insert into qoro_conf_web_image_cache (url) values ('old');");
    EXPECT_TRUE(images().AddItem(image, 0) && images().LoadCache(0));
    EXPECT_THAT(Urls(0), ElementsAre("old", "url"));
    EXPECT_THAT(images().GetItemAt(1, 0), Pointee(image)) << columns;
  }
}

}  // namespace
}  // namespace qoro_data::test
