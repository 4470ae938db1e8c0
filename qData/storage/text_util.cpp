/*
 * Cuts text at a delimiter, with Split built on repeated calls of GetNextToken, and shortens
 * identifiers for log lines.
 */
#include "storage/text_util.h"

#include <algorithm>

namespace qoro_data {

Text MaskHalfForLog(std::string_view text) {
  return text.empty() ? Text() : Text(text.substr(0, text.size() / 2)) + "...";
}

size_t GetNextToken(std::string_view text, size_t start, std::string_view delimiter, Text& token) {
  if (start >= text.size()) return 0;
  const size_t end = delimiter.empty() ? text.size() : std::min(text.find(delimiter, start), text.size());
  token.Assign(text.substr(start, end - start));
  // For "a,,b" and "," the calls return 2, 3 and 4; 4 is the size, so the next call gives 0 and
  // ends Split.
  return std::min(end + delimiter.size(), text.size());
}

std::vector<Text> Split(std::string_view text, std::string_view delimiter) {
  std::vector<Text> tokens;
  Text token;
  for (size_t next = 0; (next = GetNextToken(text, next, delimiter, token)) != 0;) {
    if (!token.IsEmpty()) tokens.push_back(token);
  }
  return tokens;
}

}  // namespace qoro_data
