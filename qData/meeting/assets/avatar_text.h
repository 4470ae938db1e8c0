#pragma once

#include <string_view>
#include <vector>

#include "qdata/meeting/avatars.h"

// The stored texts of avatars and their elements. The parsers take any bytes, and skip what is malformed.
namespace qoro_data {

// "key,first,second|" for each part and extra part, ";", "key,value|" for each value, ";".
Text SerializeAvatarComponent(const Custom3DAvatarComponent_s& component);
// Of two items with one key the first counts. A value that is no number is 0.
Custom3DAvatarComponent_s ParseAvatarComponent(std::string_view text);

// "1/2/3/"
Text SerializeAvatarBindTypes(const std::vector<int>& types);
std::vector<int> ParseAvatarBindTypes(std::string_view text);

}  // namespace qoro_data
