#include <gmock/gmock.h>

#include "chat/chat_fixture.h"
#include "chat/receiver.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;

using PrivateStoreTest = ChatTest;

const PrivateStoreItemIndex_s kRecent{.root_ns = "root", .store_tag = "tag", .store_ns = "ns"};
const PrivateStoreItemIndex_s kSwapped{.root_ns = "root", .store_tag = "ns", .store_ns = "tag"};

PrivateStoreItem_s Item(const Text& id, const PrivateStoreItemIndex_s& category,
                        const Text& value = "value") {
  return {id, category.root_ns, category.store_tag, category.store_ns, value, "attributes of " + value};
}

TEST_F(PrivateStoreTest, AllThreeReadsFindTheItemsOfOneCategory) {
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(chat().AddPrivateStoreItem(Item(id, kRecent)));
  ASSERT_TRUE(chat().AddPrivateStoreItem(Item("a", kRecent, "comes too late")));
  ASSERT_TRUE(chat().AddPrivateStoreItem(Item("d", kSwapped)));
  ASSERT_TRUE(chat().UpdatePrivateStoreItem(Item("b", kRecent, "changed")));
  EXPECT_FALSE(chat().UpdatePrivateStoreItem(Item("b", kRecent, "")));
  ASSERT_TRUE(chat().DeletePrivateStoreItemByID("c"));
  RestartChat();

  std::vector<PrivateStoreItem_s> direct, throughFunction;
  Receiver receiver;
  ASSERT_TRUE(chat().QueryPrivateStoreItems(kRecent, &direct));
  ASSERT_TRUE(chat().AsynQueryPrivateStoreItems(kRecent, &receiver));
  ASSERT_TRUE(
      chat().AsynQueryPrivateStoreItemsEx(kRecent, [&](auto items) { throughFunction = std::move(items); }));
  ASSERT_TRUE(chat().DeletePrivateStoreItem(kRecent));
  WaitForWorkers();
  EXPECT_THAT(direct, ElementsAre(Item("a", kRecent), Item("b", kRecent, "changed")));
  EXPECT_EQ(throughFunction, direct);
  EXPECT_THAT(receiver.privateItems, testing::ElementsAreArray(direct));
  EXPECT_EQ(OpenMessageDB().Value("select id, store_ns, store_tag from qoro_mm_private_store"), "d|tag|ns");
}

// A text ends at its first zero byte: a store_value that begins with it is the empty one, which an update
// refuses.
TEST_F(PrivateStoreTest, AnUpdateRefusesAValueThatBeginsWithAZeroByte) {
  using namespace std::string_literals;
  ASSERT_TRUE(chat().AddPrivateStoreItem(Item("a", kRecent)));
  EXPECT_FALSE(chat().UpdatePrivateStoreItem(Item("a", kRecent, Text("\0tail"s))));
  RestartChat();
  std::vector<PrivateStoreItem_s> items;
  ASSERT_TRUE(chat().QueryPrivateStoreItems(kRecent, &items));
  EXPECT_THAT(items, ElementsAre(Item("a", kRecent)));
}

TEST_F(PrivateStoreTest, ReplacingACategoryCallsBackOnceWhenItIsStored) {
  ASSERT_TRUE(chat().ReplacePrivateStoreItems(kRecent, {Item("a", kRecent), Item("b", kRecent)}, nullptr));
  std::vector<PrivateStoreItem_s> seen;
  ASSERT_TRUE(chat().ReplacePrivateStoreItems(kRecent, {Item("b", kRecent, "new")}, [&] {
    EXPECT_TRUE(chat().QueryPrivateStoreItems(kRecent, &seen));
  }));
  WaitForWorkers();
  EXPECT_THAT(seen, ElementsAre(Item("b", kRecent, "new")));
}

TEST_F(PrivateStoreTest, ACertificateAddedRightAfterDeletingAllIsKept) {
  const TrustCertItem_s certificate{"sn", "fp", "cafp", "dns", "issuer", "host"};
  ASSERT_TRUE(chat().AddTrustCert({.fp = "old", .dns = "dns", .issuer = "issuer"}));
  ASSERT_TRUE(chat().DeleteAllTrustCerts());
  ASSERT_TRUE(chat().AddTrustCert(certificate));
  EXPECT_FALSE(chat().AddTrustCert({.dns = "dns", .issuer = "issuer"}));
  RestartChat();
  std::vector<TrustCertItem_s> certificates;
  ASSERT_TRUE(chat().QueryAllTrustCerts(certificates));
  EXPECT_THAT(certificates, ElementsAre(certificate));
}

}  // namespace
}  // namespace qoro_data::test
