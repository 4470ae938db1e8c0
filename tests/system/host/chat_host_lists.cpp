// What the recent history's road carries of the private store: the recent and starred lists.
#include <algorithm>

#include "system/host/chat_host_media.h"

namespace qoro_data::test {

const PrivateStoreItemIndex_s kRecentList{
    .root_ns = "jabber:iq:private", .store_tag = "qoro:iq:recentchat", .store_ns = "recentchat"};
const PrivateStoreItemIndex_s kStarredList{
    .root_ns = "jabber:iq:private", .store_tag = "qoro:iq:starsession", .store_ns = "starsession"};

bool OnACarriedList(const Text& key, const std::set<std::optional<Text>>& values) {
  if (!key.str().starts_with("pstore/")) return false;
  // A record's fields begin with its category: root_ns, store_ns, store_tag.
  return std::ranges::all_of(values, [](const std::optional<Text>& value) {
    if (!value) return true;
    const std::vector<std::string> f = Unpack(*value);
    return std::ranges::any_of(
        std::initializer_list<const PrivateStoreItemIndex_s*>{&kRecentList, &kStarredList},
        [&](const PrivateStoreItemIndex_s* list) {
          return f[0] == list->root_ns.str() && f[1] == list->store_ns.str() && f[2] == list->store_tag.str();
        });
  });
}

}  // namespace qoro_data::test
