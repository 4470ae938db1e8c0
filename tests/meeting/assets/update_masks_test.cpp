/*
 * Checks for four asset tables that an update writes exactly the fields its mask selects. A
 * template walks the mask bits, while each test supplies a starting item, a second item with other
 * values, and lambdas that update, load and find. The template keeps its own copy of the item in
 * step with what the list and the file should hold. The order in which a test passes its member
 * pointers is therefore the bit order it pins.
 */
#include "assets_fixture.h"

namespace qoro_data::test {
namespace {

using UpdateMasksTest = AssetsTest;

// Sets the bits 1, 2, 4 and so on in turn, which must select `fields` in this order. Each must change its
// field from that of `item` to that of `values` and leave the others, in the list and after a load.
template <class Item>
void ExpectOneFieldPerBit(Item item, const Item& values, auto update, auto load, auto find, auto... fields) {
  const auto expectItem = [&](uint32_t mask) {
    EXPECT_THAT(find(), Pointee(item)) << "in the list after " << mask;
    load();
    EXPECT_THAT(find(), Pointee(item)) << "in the file after " << mask;
  };
  // An empty mask is refused, and so is one holding only bits past the last field: with five
  // fields, ~0u << 5 leaves bits 0 to 4 clear. A further bit that the update accepted would show
  // up here.
  EXPECT_FALSE(update(values, 0));
  EXPECT_FALSE(update(values, ~0u << sizeof...(fields)));
  expectItem(0);

  uint32_t bit = 1;
  // The inequality check guards the test data: if both items held the same value, a bit that did
  // nothing would pass. The fold below runs from left to right, so the fields meet the bits 1, 2,
  // 4 in the order given.
  const auto step = [&](auto field) {
    EXPECT_TRUE(update(values, bit));
    EXPECT_FALSE(item.*field == values.*field);
    item.*field = values.*field;
    expectItem(bit);
    bit <<= 1;
  };
  (step(fields), ...);
  // Writing the found item back over itself must change nothing. The bits past the last field are
  // set here too, and beside known ones they do no harm.
  EXPECT_TRUE(update(*find(), ~0u));
  expectItem(~0u);
}

TEST_F(UpdateMasksTest, OfAvatars) {
  using Item = Custom3DAvatarItem_s;
  // The new values carry 7, 7 where this item has 11, 1, the pair it is updated and found by. The
  // pair has no bit, and neither has the last value, so these must stay as they are.
  const Item item{11, 1, 2, 3, "file", "thumb", {{{1, {2, 3}}}, {}, {}, 0, "old"}, 1};
  avatars().SetUserId(kAwkwardUser, true);
  ASSERT_TRUE(avatars().AddAvatar(item));
  ExpectOneFieldPerBit(
      item, {7, 7, 4, 5, "file2", "thumb2", {{}, {{2, UINT64_MAX}}, {{20, {4, 5}}}, 1, "new"}, 0},
      [&](const Item& values, uint32_t mask) {
        return avatars().UpdateAvatar({11, 1}, values, mask);
      },
      [&] { avatars().LoadAvatars(true); },
      [&] {
        return avatars().FindAvatar({11, 1});
      },
      &Item::version, &Item::item_order, &Item::file_id, &Item::thumbnail, &Item::component);
}

TEST_F(UpdateMasksTest, OfAvatarElements) {
  using Item = Custom3DAvatarElementItem_s;
  const Item item{1000, 1, 2, 3, "a", "b", "c", 4, {1, -2}, "d", "e", 5};
  ASSERT_TRUE(elements().AddElementData(item));
  // The raw row shows how the list of bind types is kept: as text in the last column, with a slash
  // after each number.
  EXPECT_EQ(OpenAppDB().Value("select * from qoro_custom_3d_avatar_element_v2"),
            "1000|1|2|3|a|b|c|4|d|e|5|1/-2/");
  ExpectOneFieldPerBit(
      item, {7, 7, 12, 13, "A", "B", "C", 14, {}, "D", "E", 15},
      [&](const Item& values, uint32_t mask) {
        return elements().UpdateElementData({1000, 1}, values, mask);
      },
      [&] { elements().LoadElementData(); },
      [&] {
        return elements().FindElementData({1000, 1});
      },
      &Item::item_ver, &Item::item_order, &Item::name, &Item::thumbnail, &Item::data, &Item::data_type,
      &Item::data_url, &Item::data_sha256, &Item::data_ver, &Item::bind_types);
}

TEST_F(UpdateMasksTest, OfFaceMakeup) {
  using Item = FaceMakeupItem_s;
  const Item item{8, 1, "id", "a", "b", "c", "d", 2, 3, "e", "f", "g", 4, "h", "i", 5, "j"};
  ASSERT_TRUE(makeup().AddItem(item));
  ExpectOneFieldPerBit(
      item, {7, 7, "ID", "A", "B", "C", "D", 12, 13, "E", "F", "G", 14, "H", "I", 15, "J"},
      [&](const Item& values, uint32_t mask) { return makeup().UpdateItemById("id", values, mask); },
      [&] { makeup().LoadItems(false); },
      [&] {
        // Each look also reaches the item as the first of category 3, so both ways must agree
        // after an update and after a load.
        EXPECT_EQ(*makeup().FindItem(8, 1), *makeup().GetItemAtByCategory(3, 0));
        return makeup().FindItem(8, 1);
      },
      &Item::thumb, &Item::data, &Item::data_url, &Item::name, &Item::item_ver, &Item::sort_order,
      &Item::data_ver, &Item::data_md5, &Item::data_sha256, &Item::data2, &Item::data2_url, &Item::data2_ver,
      &Item::data2_md5, &Item::background);
}

TEST_F(UpdateMasksTest, OfLayouts) {
  using Item = MeetingLayoutItem_s;
  Item item{"id", "a", "b", "c", "d", "e", "f", "g", 1LL << 40, 2, 3};
  ASSERT_TRUE(layouts().AddLayout(item));
  // The add stores the clock's time and not the 3 given above, so the expectation takes it before
  // the clock moves on.
  item.timestamp = clock.Now().ToInternalValue();
  clock.Advance(std::chrono::seconds(1));
  ExpectOneFieldPerBit(
      item, {"ID", "A", "B", "C", "D", "E", "F", "G", 11, 12, clock.Now().ToInternalValue()},
      [&](Item values, uint32_t mask) {
        // Zeroing the time shows that the tenth bit, 512, stores the clock's time and not the
        // caller's. The second added above keeps that time apart from the time of the add.
        values.timestamp = 0;
        return layouts().UpdateLayout("id", values, mask);
      },
      [&] { layouts().LoadLayouts(); }, [&] { return layouts().FindLayout("id"); }, &Item::sha256,
      &Item::title, &Item::description, &Item::thumbnail, &Item::xml, &Item::layout, &Item::type,
      &Item::version, &Item::userid, &Item::timestamp);
}

}  // namespace
}  // namespace qoro_data::test
