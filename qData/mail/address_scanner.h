#pragma once

#include <string_view>
#include <vector>

namespace qoro_data {

// The e-mail addresses in a text that is in lower case, from left to right, as views into it. An address is a
// dot-atom or a quoted string, "@", and either two or more labels or an IPv4 or tagged literal in brackets
// (RFC 5322). The text comes from outside: the time is linear in its length, and nothing recurses.
std::vector<std::string_view> FindMailAddresses(std::string_view text);

}  // namespace qoro_data
