#include "assets_fixture.h"
#include "platform/tasks.h"
#include "support/failing_read.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using Component = Custom3DAvatarComponent_s;
using Key = Custom3DAvatarItemKey_s;

class AvatarsTest : public AssetsTest {
 public:
  std::vector<int> Avatars() {
    return Walk([this](int i) { return avatars().GetAvatarAt(i); }, &Custom3DAvatarItem_s::item_index);
  }
  std::vector<int> Elements(int category) {
    return Walk([&](int i) { return elements().GetElementDataAt(category, i); },
                &Custom3DAvatarElementItem_s::item_index);
  }
  std::vector<Text> Makeup(int category) {
    return Walk([&](int i) { return makeup().GetItemAtByCategory(category, i); }, &FaceMakeupItem_s::item_id);
  }
};

TEST_F(AvatarsTest, ComponentTextSkipsWhatIsMalformed) {
  const Component whole{{{1, {1000, 3}}}, {{2, 16777215}}, {{20, {3000, 1}}}};
  EXPECT_EQ(avatars().SerializeComponent(whole), "1,1000,3|20,3000,1|;2,16777215|;");
  EXPECT_EQ(avatars().SerializeComponent({}), ";;");
  const std::pair<const char*, Component> cases[] = {
      {"1,1000,3|20,3000,1|;2,16777215|;9,9|;", whole},
      {"", {}},
      {";2,5|2,6|;", {.values = {{2, 5}}}},
      {" -1 ,\t2, 3 ,4||-1,5,6", {.parts = {{-1, {2, 3}}}}},
      {"0,1,1|5,0,1|6,1|7,,1,1|8,x,1|9,1,99999999999|;", {}},
      {";7,x|8,-1|9,|10|0,1|x,1|", {.values = {{7, 0}, {8, 0}}}},
  };
  for (const auto& [text, component] : cases) EXPECT_EQ(avatars().ParseComponent(text), component) << text;
  EXPECT_THAT(elements().ParseBindTypes("1//2/x/ 4/3"), ElementsAre(1, 2, 3));
}

TEST_F(AvatarsTest, AvatarsAreNumberedOrderedAndPerUser) {
  Key key;
  EXPECT_FALSE(avatars().AddAvatarWithThumbnail({}, "", &key));
  avatars().SetUserId(kAwkwardUser, true);
  ASSERT_TRUE(avatars().AddAvatar({.type = 2, .item_index = 7, .item_order = 20}) &&
              avatars().AddTempAvatar({}, &key));
  EXPECT_EQ(key, (Key{11, 8}));
  ASSERT_TRUE(avatars().AddAvatarWithThumbnail({}, "thumb", &key));
  EXPECT_THAT(avatars().FindAvatar(key), Pointee(Custom3DAvatarItem_s{11, 9, 1, 9, "", "thumb"}));
  EXPECT_THAT(Avatars(), ElementsAre(9, 7));
  Restart();

  avatars().SetUserId(kAwkwardUser, true);
  EXPECT_TRUE(avatars().NeedReload() && avatars().LoadAvatars(true) && !avatars().NeedReload());
  EXPECT_NE(avatars().FindAvatar({11, 8}), nullptr);
  bool isNew = false;
  client().Init(DataDir(), true, isNew);
  EXPECT_EQ(avatars().FindAvatar({11, 8}), nullptr);

  avatars().SetUserId("bob", true);
  EXPECT_THAT(Avatars(), ElementsAre(9, 7));
  avatars().LoadAvatars(false);
  EXPECT_THAT(Avatars(), IsEmpty());
}

TEST_F(AvatarsTest, AThumbnailGoesWhenItIsReplacedOrItsAvatarGoes) {
  const Text first = MakeFile("first");
  const Text second = MakeFile("second");
  const Text kept = MakeFile("kept");
  Key key;
  Key other;
  avatars().SetUserId("ada", true);
  ASSERT_TRUE(avatars().AddAvatarWithThumbnail({}, first, &key) &&
              avatars().AddAvatarWithThumbnail({}, kept, &other));
  ASSERT_TRUE(avatars().AddAvatarWithThumbnail({}, DataPath("../kept"), nullptr));
  EXPECT_TRUE(avatars().UpdateAvatarComponent(key, {}, first) && FileExists(first));
  EXPECT_TRUE(avatars().UpdateAvatarComponent(key, {}, second) && !FileExists(first));
  EXPECT_EQ(avatars().FindAvatar(key)->version, 3);
  {
    const Refusal refusal(OpenAppDB(), "delete on qoro_custom_3d_avatar_ada");
    EXPECT_FALSE(avatars().RemoveAvatarNotInList({other}));
    EXPECT_TRUE(FileExists(second));
  }
  EXPECT_TRUE(avatars().RemoveAvatarNotInList({other}));
  EXPECT_THAT(Avatars(), ElementsAre(2));
  EXPECT_TRUE(FileExists(kept) && !FileExists(second));

  // Not listed, as no LoadAvatars has run since the start: a replaced thumbnail goes all the same, and the
  // last one with its row.
  Restart();
  avatars().SetUserId("ada", true);
  const Text third = MakeFile("third");
  const Text fourth = MakeFile("fourth");
  EXPECT_TRUE(avatars().UpdateAvatarComponent(other, {}, third));
  EXPECT_TRUE(FileExists(third) && !FileExists(kept));
  EXPECT_TRUE(avatars().UpdateAvatar(other, {.thumbnail = fourth}, Custom3DAvatarItem_s::kThumbnail));
  EXPECT_TRUE(FileExists(fourth) && !FileExists(third));
  {
    const Refusal refusal(OpenAppDB(), "delete on qoro_custom_3d_avatar_ada");
    EXPECT_FALSE(avatars().RemoveAvatar(other));
    EXPECT_TRUE(FileExists(fourth));
  }
  EXPECT_TRUE(avatars().RemoveAvatar(other));
  EXPECT_FALSE(FileExists(fourth));
  avatars().LoadAvatars(true);
  EXPECT_THAT(Avatars(), IsEmpty());
}

TEST_F(AvatarsTest, ElementsAreGroupedAndAReplacedDataFileLastsUntilTheNextStart) {
  const Text thumbnail = MakeFile("thumbnail");
  const Text oldData = MakeFile("old");
  const Text newData = MakeFile("new");
  ASSERT_TRUE(elements().AddElementData(
      {.type = 2200, .item_index = 1, .item_order = 2, .thumbnail = thumbnail, .data = oldData}));
  ASSERT_TRUE(elements().AddElementData({2210, 2, 0, 1}) && elements().AddElementData({1010, 3}) &&
              elements().AddElementData({3000, 4}));
  EXPECT_THAT(Elements(0), ElementsAre(3));
  EXPECT_EQ(elements().CategoryToElementType(13), 2200);
  EXPECT_TRUE(elements().UpdateElementData({2200, 1}, {.data = newData}, 0x010) && FileExists(oldData));
  Restart();
  QoroTask::GetQXTManager()->JoinIORunner();
  EXPECT_FALSE(FileExists(oldData));

  // Not listed before the first load, an element's replaced thumbnail goes all the same.
  const Text newThumbnail = MakeFile("new thumbnail");
  ASSERT_TRUE(elements().UpdateElementData({2200, 1}, {.thumbnail = newThumbnail},
                                           Custom3DAvatarElementItem_s::kThumbnail));
  EXPECT_TRUE(FileExists(newThumbnail) && !FileExists(thumbnail));

  elements().LoadElementData();
  EXPECT_THAT(Elements(0), IsEmpty());
  EXPECT_THAT(Elements(13), ElementsAre(2, 1));
  EXPECT_TRUE(elements().FindExtraElementData({3000, 4}) && !elements().FindExtraElementData({2200, 1}));
  EXPECT_TRUE(elements().HasElementThumbnailFile());
  EXPECT_TRUE(elements().RemoveElementDataNotInList({{2210, 2}}));
  EXPECT_THAT(Elements(13), ElementsAre(2));
  EXPECT_FALSE(FileExists(newThumbnail) || FileExists(newData) || elements().HasElementThumbnailFile());
}

TEST_F(AvatarsTest, AReplacedDataFileThatIsInUseAgainStays) {
  const Text first = MakeFile("first");
  const Text second = MakeFile("second");
  ASSERT_TRUE(elements().AddElementData({.type = 1000, .item_index = 1, .data = first}));
  for (const Text& data : {second, first})
    ASSERT_TRUE(elements().UpdateElementData({1000, 1}, {.data = data}, Custom3DAvatarElementItem_s::kData));
  ASSERT_TRUE(elements().AddElementData({.type = 1000, .item_index = 2, .data = second}));
  Restart();
  QoroTask::GetQXTManager()->JoinIORunner();
  EXPECT_TRUE(FileExists(first));
  EXPECT_TRUE(FileExists(second));
}

// A read that fails as a removal or a change looks up the files that a row names: the call is refused and the
// files stay with the row, or the row goes or changes and its replaced files with it.
TEST_F(AvatarsTest, AFileGoesWithItsRowAlsoWhenTheReadOfTheRowFails) {
  avatars().SetUserId("ada", true);
  using Element = Custom3DAvatarElementItem_s;
  struct Case {
    const char* name;
    // The files that the rows name, one row for each index from 1, and the call on one of them.
    std::function<std::vector<Text>()> rows;
    std::function<bool(int, const Text&)> call;
  };
  // Rows made ahead, as the failing reads would strike their inserts.
  constexpr int kRows = 60;
  const auto insertRows = [&](const std::string& table, int type, const std::string& name) {
    std::vector<Text> files;
    RawDB db = OpenAppDB();
    for (int index = 1; index <= kRows; ++index) {
      files.push_back(MakeFile(name + std::to_string(index)));
      db.Run("insert into " + table + " (type, item_index, thumbnail) values (" + std::to_string(type) +
             ", " + std::to_string(index) + ", '" + files.back().str() + "');");
    }
    return files;
  };
  const Case cases[] = {
      {"RemoveElementData", [&] { return insertRows("qoro_custom_3d_avatar_element_v2", 1000, "remove"); },
       [&](int index, const Text&) {
         return elements().RemoveElementData({1000, index});
       }},
      {"UpdateElementData", [&] { return insertRows("qoro_custom_3d_avatar_element_v2", 1001, "update"); },
       [&](int index, const Text& file) {
         return elements().UpdateElementData({1001, index}, {.thumbnail = file}, Element::kThumbnail);
       }},
      {"UpdateAvatar", [&] { return insertRows("qoro_custom_3d_avatar_ada", 11, "avatar"); },
       [&](int index, const Text& file) {
         return avatars().UpdateAvatar({11, index}, {.thumbnail = file}, Custom3DAvatarItem_s::kThumbnail);
       }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const std::vector<Text> files = each.rows();
    const Text replacement = MakeFile("replacement");
    int index = 0;
    bool answered = false;
    FailEachRead([&] { answered = each.call(++index, replacement); },
                 [&] {
                   ASSERT_LT(index, kRows);
                   EXPECT_EQ(FileExists(files[index - 1]), !answered);
                 });
  }
}

TEST_F(AvatarsTest, ValueItemsComeFromTheSourcesThatCount) {
  elements().LoadValueItems({{1011, 1, 9, "late", 1, "255"},
                             {1011, 2, 1, "early", 1, "4294967295"},
                             {1011, 3, 0, "", 2, "1"},
                             {1011, 0, 0, "", 1, "1"},
                             {1000, 4, 0, "", 1, "1"},
                             {1011, 5, 0, "", 1, "-1"}});
  EXPECT_THAT(
      Walk([this](int i) { return elements().GetValueItemAt(3, i); }, &Custom3DAvatarValueItem_s::value),
      ElementsAre(4294967295u, 255u));
  EXPECT_EQ(elements().GetValueItemCount(0), 0);
  EXPECT_EQ(elements().FindValueItem({1011, 1})->name, "late");
  EXPECT_TRUE(!elements().NeedReloadValueItems() && elements().NeedReloadElementData());
}

TEST_F(AvatarsTest, MakeupIsListedByCategoryAndCustomItemsPerUser) {
  makeup().SetUserId(kAwkwardUser, true);
  FaceMakeupItem_s custom{.name = "mine"};
  ASSERT_TRUE(makeup().AddCustomItem(custom));
  EXPECT_EQ(custom,
            (FaceMakeupItem_s{
                .type = 3, .item_index = 1000001, .item_id = "3-1000001", .name = "mine", .sort_order = 50}));
  for (const FaceMakeupItem_s& item : {FaceMakeupItem_s{3, 4, "four"},
                                       {3, 0, "five"},
                                       {20000, 1, "common"},
                                       {2, 1, "none"},
                                       {10, 1, "ten"}}) {
    ASSERT_TRUE(makeup().AddItem(item));
  }
  EXPECT_EQ(makeup().FindItemById("five")->item_index, 5);
  EXPECT_FALSE(makeup().AddItem({1, 9, "common"}));
  Restart();

  makeup().SetUserId(kAwkwardUser, true);
  makeup().LoadItems(false);
  EXPECT_THAT(Makeup(0), ElementsAre("common", "ten", "3-1000001", "four", "five"));
  EXPECT_THAT(Makeup(1), ElementsAre("common", "four", "five", "3-1000001"));
  EXPECT_THAT(Makeup(6), IsEmpty());
  EXPECT_TRUE(makeup().AddCustomItem(*makeup().FindItemById("four")) && makeup().RemoveItemAt(3));
  makeup().RemoveItemsNotInList({{10, 1}});
  EXPECT_THAT(Makeup(1), ElementsAre("five", "3-1000001", "3-1000002"));

  makeup().SetUserId("bob", true);
  EXPECT_THAT(Makeup(0), IsEmpty());
  makeup().LoadItems(true);
  EXPECT_THAT(Makeup(0), ElementsAre("none", "ten"));
  makeup().SetUserId("", true);
  EXPECT_FALSE(makeup().AddCustomItem(custom));
}

TEST_F(AvatarsTest, RemovingMakeupUnlistsEveryItemWhoseRowGoes) {
  ASSERT_TRUE(makeup().AddItem({6, 1, "a"}) && makeup().AddItem({6, 1, "b"}) && makeup().RemoveItem(6, 1));
  EXPECT_THAT(Makeup(0), IsEmpty());
  EXPECT_THAT(Makeup(4), IsEmpty());
}

TEST_F(AvatarsTest, OlderTablesKeepTheirRows) {
  RestartWith(
      "create table qoro_custom_3d_avatar_ada (type, item_index, version, item_order, file_id, thumbnail, component);"
      "insert into qoro_custom_3d_avatar_ada values (11, 1, 1, 1, '', '', '1,2,3|;;');"
      "drop table qoro_conf_face_makeup;"
      "create table qoro_conf_face_makeup (item_id primary key, type, item_index, thumb, data, data_url, name, item_ver, sort_order);"
      "insert into qoro_conf_face_makeup (item_id, type) values ('old', 1);");
  avatars().SetUserId("ada", true);
  avatars().LoadAvatars(true);
  makeup().LoadItems(false);
  EXPECT_THAT(Avatars(), ElementsAre(1));
  EXPECT_THAT(Makeup(1), ElementsAre("old"));
}

}  // namespace
}  // namespace qoro_data::test
