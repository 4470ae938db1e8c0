#pragma once

#include <string_view>
#include <vector>

#include "qdata/types.h"

namespace qoro_data {

// The names of the client's processes.
inline constexpr std::string_view kProcessTypeNames[] = {"plugin",    "PT",  "AV",    "VSIP",   "VCCI",
                                                         "VCCIVideo", "VPT", "Video", "Assist", "update"};

// What a log line shows in place of a secret.
inline constexpr char kMasked[] = "*****";

// Whether `text` is empty as it is stored and compared: up to its first zero byte.
inline bool IsEmptyAsStored(std::string_view text) { return text.empty() || text.front() == '\0'; }

// The first half and "...", for an identifier in a log line.
Text MaskHalfForLog(std::string_view text);

// Takes the token that begins at `start` and returns where the next one begins. At the end of the text it
// returns 0 and leaves `token` alone.
size_t GetNextToken(std::string_view text, size_t start, std::string_view delimiter, Text& token);

// The tokens that are not empty.
std::vector<Text> Split(std::string_view text, std::string_view delimiter);

template <class Range>
Text Join(const Range& texts, std::string_view delimiter) {
  std::string joined;
  std::string_view separator;
  for (const auto& text : texts) {
    joined.append(separator).append(std::string_view(text));
    separator = delimiter;
  }
  return joined;
}

}  // namespace qoro_data
