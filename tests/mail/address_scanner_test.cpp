#include "mail/address_scanner.h"

#include <gmock/gmock.h>

#include <random>
#include <regex>

namespace qoro_data {
namespace {

// The grammar that the scanner follows.
std::vector<std::string_view> MatchesOfPattern(std::string_view text) {
  static const std::regex pattern(
      R"re((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*)re"
      R"re(|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*"))re"
      R"re(@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)re"
      R"re(|\[(?:(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9]))\.){3})re"
      R"re((?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9])|[a-z0-9-]*[a-z0-9]:)re"
      R"re((?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))re");
  std::vector<std::string_view> matches;
  for (std::cregex_iterator match(text.data(), text.data() + text.size(), pattern), end; match != end;
       ++match) {
    matches.push_back(text.substr(match->position(), match->length()));
  }
  return matches;
}

TEST(AddressScannerTest, AgreesWithThePatternOnShortTexts) {
  const std::string pieces[] = {"a",    "b7",   "0",    "25",   "255",       "256",        "01",  "-",
                                "+",    ".",    ".",    "@",    "@",         "\"",         "\"",  "\\",
                                " ",    "\t",   "\n",   ",",    "[",         "]",          "]",   ":",
                                "\xe9", "\x7f", "A",    {'\0'}, "a@",        "\"@",        "x.y", "@x.y",
                                "\\ ",  "\\\"", "@[1.", "1.",   "@[1.20.3.", "a@[1.2.3.t:"};
  std::mt19937 random(1);
  size_t matches = 0;
  for (int round = 0; round < 20'000; ++round) {
    std::string text;
    for (size_t left = random() % 14; left > 0; --left) text += pieces[random() % std::size(pieces)];
    const auto expected = MatchesOfPattern(text);
    ASSERT_EQ(FindMailAddresses(text), expected) << testing::PrintToString(text);
    matches += expected.size();
  }
  EXPECT_GT(matches, 1000u);
}

// With quadratic work each of these would outlast the test's time limit.
TEST(AddressScannerTest, PassesOnceOverLongTextsWithoutAnAddress) {
  for (const std::string_view piece :
       {"a", "a.", "\\\"", "a@b", "a@[1.2.3.t:", "\"a@[1.2.3.t:\"@[1.2.3.t:"}) {
    std::string text = "\"";
    while (text.size() < 4'000'000) text += piece;
    text += " ada@example.com";
    EXPECT_THAT(FindMailAddresses(text), testing::ElementsAre("ada@example.com")) << piece;
  }
}

}  // namespace
}  // namespace qoro_data
