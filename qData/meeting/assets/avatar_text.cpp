/*
 * Turns avatar components and lists of bind types into delimited text and back. Parsing works on
 * views that shrink from the front: a section is cut at ';', an item at '|' and a field at ',',
 * each cut consuming its delimiter. Malformed items are dropped one by one, so the rest of the
 * text still counts.
 */
#include "meeting/assets/avatar_text.h"

#include <algorithm>

namespace qoro_data {
namespace {

// Takes the text before the next `delimiter` off `rest`. Empty when nothing is left.
std::string_view TakeUntil(std::string_view& rest, char delimiter) {
  // Without a delimiter find gives npos, and substr then takes the whole rest.
  const std::string_view token = rest.substr(0, rest.find(delimiter));
  // The extra 1 skips the delimiter. The last token may have none: for "7" the sum is 2 but only 1
  // character is left, and remove_prefix must not go beyond the end.
  rest.remove_prefix(std::min(token.size() + 1, rest.size()));
  return token;
}

std::string_view TakeField(std::string_view& item) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::string_view field = TakeUntil(item, ',');
  const size_t first = field.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? ""
                                         : field.substr(first, field.find_last_not_of(kBlanks) - first + 1);
}

// 0 for a field that is no number.
int TakeInt(std::string_view& item) {
  int value = 0;
  Dvn::StringToInt(TakeField(item), value);
  return value;
}

void ParsePart(std::string_view item, Custom3DAvatarComponent_s& component) {
  const int key = TakeInt(item);
  const int first = TakeInt(item);
  const int second = TakeInt(item);
  // A missing field reads as 0, so "5,1" is dropped here because its second number is 0.
  if (key == 0 || first < 1 || second < 1) return;
  (key == 20 || key == 21 ? component.extra_parts : component.parts).try_emplace(key, first, second);
}

void ParseValue(std::string_view item, Custom3DAvatarComponent_s& component) {
  const int key = TakeInt(item);
  const std::string_view field = TakeField(item);
  // Tells an absent value from an unreadable one: "7," is dropped, while "7,abc" is stored as 0.
  if (key == 0 || field.empty()) return;
  uint64_t value = 0;
  Dvn::StringToUInt64(field, value);
  component.values.try_emplace(key, value);
}

}  // namespace

Text SerializeAvatarComponent(const Custom3DAvatarComponent_s& component) {
  using std::to_string;
  std::string text;
  for (const auto* parts : {&component.parts, &component.extra_parts}) {
    for (const auto& [key, part] : *parts)
      text += to_string(key) + ',' + to_string(part.first) + ',' + to_string(part.second) + '|';
  }
  text += ';';
  for (const auto& [key, value] : component.values) text += to_string(key) + ',' + to_string(value) + '|';
  return text + ';';
}

Custom3DAvatarComponent_s ParseAvatarComponent(std::string_view text) {
  Custom3DAvatarComponent_s component;
  // Ends because each cut takes at least one character. "5,1,2|20,3,4|;7,9|;" gives part 5 (1, 2),
  // extra part 20 (3, 4) and value 7 = 9.
  for (std::string_view parts = TakeUntil(text, ';'); !parts.empty();)
    ParsePart(TakeUntil(parts, '|'), component);
  for (std::string_view values = TakeUntil(text, ';'); !values.empty();)
    ParseValue(TakeUntil(values, '|'), component);
  return component;
}

Text SerializeAvatarBindTypes(const std::vector<int>& types) {
  std::string text;
  for (const int type : types) text += std::to_string(type) + '/';
  return text;
}

std::vector<int> ParseAvatarBindTypes(std::string_view text) {
  std::vector<int> types;
  while (!text.empty()) {
    // A token that does not convert is left out rather than stored as 0: "1/x/3/" gives 1 and 3.
    if (int type = 0; Dvn::StringToInt(TakeUntil(text, '/'), type)) types.push_back(type);
  }
  return types;
}

}  // namespace qoro_data
