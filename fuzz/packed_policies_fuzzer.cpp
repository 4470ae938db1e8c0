// What can be unpacked is packed and unpacked to the same again.

#include <vector>

#include "platform/policy.h"
#include "require.h"

namespace {

using Text = Dvn::CStringT<char>;
using Items = std::vector<std::pair<qpref::qPolicyId, Text>>;

// Items are appended in the order they are read, duplicates included. After a false result the
// list may already hold some of them.
bool Unpack(std::string_view packed, Items& items) {
  return Dvn::IPackPolicyUtil::UnpackPolicyItemsFromString(
      packed, [&](qpref::qPolicyId id, const Text& value) { items.emplace_back(id, value); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  Items items;
  if (!Unpack({data, size}, items)) return 0;

  Text packed;
  for (const auto& [id, text] : items) {
    // The results are ignored, because any text may come here and the calls only have to cope with
    // it.
    for (const auto type : {Dvn::Value::Type::kBoolean, Dvn::Value::Type::kInteger})
      Dvn::IPackPolicyUtil::UnpackValue(type, text);
    // Each call appends to packed. Values go in as strings, so their text can be compared exactly.
    Dvn::IPackPolicyUtil::PackPolicyItem2String(id, Dvn::Value::CreateStringValue(text), packed);
  }
  Items again;
  // Ids, texts and their order must all match.
  Require(Unpack(packed, again) && again == items);
  return 0;
}
