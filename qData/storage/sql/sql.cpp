#include "storage/sql/sql.h"

namespace qoro_data {
namespace {

std::string Repeated(std::string_view item, size_t count) {
  std::string list;
  list.reserve((item.size() + 1) * count);
  for (size_t i = 0; i < count; ++i) list.append(i ? "," : "").append(item);
  return list;
}

std::string Escaped(std::string_view text, std::string_view special, char escape) {
  std::string escaped;
  escaped.reserve(text.size() + 2);
  for (const char c : text) {
    if (special.find(c) != std::string_view::npos) escaped += escape;
    escaped += c;
  }
  return escaped;
}

}  // namespace

Text Placeholders(size_t count) { return Repeated("?", count); }

Text PlaceholderRows(size_t rows, size_t columns) {
  return Repeated("(" + Repeated("?", columns) + ")", rows);
}

// SQLite stops reading at a zero byte, and then finds the quote unclosed.
Text QuoteIdentifier(std::string_view name) { return '"' + Escaped(name, "\"", '"') + '"'; }

Text QuoteLiteral(std::string_view text) { return '\'' + Escaped(text, "'", '\'') + '\''; }

Text EscapeLike(std::string_view text) { return Escaped(text, "%_\\", '\\'); }

}  // namespace qoro_data
