#include "account/account_table.h"

#include "support/module_fixture.h"

namespace qoro_data::test {
namespace {

TEST(FormatUrlForQueryTest, KeepsTheLastTwoLabelsAndEscapesWildcards) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://eu.web.example.com", "%example.com"},  {"https://example.com", "%example.com"},
      {"HTTPS://example.com", "%HTTPS://example.com"}, {"localhost", "%localhost"},
      {"a.example.com.", "%a.example.com."},           {"..x", "%.x"},
      {"a.ex_mple.c%m\\", "%ex\\_mple.c\\%m\\\\"},
  };
  for (const auto& [url, pattern] : cases) EXPECT_EQ(FormatUrlForQuery(url), pattern) << url;
}

}  // namespace
}  // namespace qoro_data::test
