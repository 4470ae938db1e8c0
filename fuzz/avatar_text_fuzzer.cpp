// What was parsed is written as a text that parses to the same again.

#include "meeting/assets/avatar_text.h"
#include "require.h"

using namespace qoro_data;

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  const Text component = SerializeAvatarComponent(ParseAvatarComponent({data, size}));
  Require(SerializeAvatarComponent(ParseAvatarComponent(component)) == component);

  const std::vector<int> types = ParseAvatarBindTypes({data, size});
  Require(ParseAvatarBindTypes(SerializeAvatarBindTypes(types)) == types);
  return 0;
}
