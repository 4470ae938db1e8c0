// What was parsed is written as a text that parses to the same again.

#include "meeting/assets/avatar_text.h"
#include "require.h"

using namespace qoro_data;

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  const Custom3DAvatarComponent_s component = ParseAvatarComponent({data, size});
  Require(ParseAvatarComponent(SerializeAvatarComponent(component)) == component);

  const std::vector<int> types = ParseAvatarBindTypes({data, size});
  Require(ParseAvatarBindTypes(SerializeAvatarBindTypes(types)) == types);
  return 0;
}
