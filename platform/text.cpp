#include "platform/text.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace Dvn {
namespace {

using Text = CStringT<char>;

constexpr std::string_view kBlanks = " \t\r\n";

template <class Number>
bool ParseDecimal(std::string_view text, Number& value) {
  Number parsed{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, parsed);
  if (error != std::errc() || stop != end) return false;
  value = parsed;
  return true;
}

}  // namespace

int Text::Compare(const char* other) const {
  if (IsEmpty()) return other && *other ? -1 : 0;
  return other ? std::strcmp(c_str(), other) : 1;
}

int Text::CompareNoCase(const char* other) const {
  if (IsEmpty()) return other && *other ? 1 : 0;
  return other ? strcasecmp(c_str(), other) : -1;
}

int64_t Text::Find(std::string_view sub, size_t start) const {
  const size_t at = text_.find(sub, start);
  return at == std::string::npos ? -1 : static_cast<int64_t>(at);
}

Text Text::Mid(size_t pos, uint32_t count) const {
  return pos < text_.size() ? text_.substr(pos, count) : "";
}

void Text::Replace(const char* from, const char* to) {
  if (!from || !*from) return;
  const std::string_view wanted = from;
  std::string replaced;
  size_t done = 0;
  for (size_t at = text_.find(wanted); at != std::string::npos; at = text_.find(wanted, done)) {
    replaced.append(text_, done, at - done).append(to ? to : "");
    done = at + wanted.size();
  }
  text_ = replaced.append(text_, done);
}

void Text::TrimLeft() { text_.erase(0, text_.find_first_not_of(kBlanks)); }

void Text::TrimRight() { text_.erase(text_.find_last_not_of(kBlanks) + 1); }

void Text::MakeLower() {
  for (char& c : text_) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
}

char* Text::GetBuffer(size_t length) {
  text_.resize(length);
  return length ? text_.data() : nullptr;
}

void Text::Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = format ? std::vsnprintf(nullptr, 0, format, arguments) : 0;
  va_end(arguments);

  // Not in place: an argument may point into this string.
  std::string formatted(length > 0 ? length : 0, '\0');
  va_start(arguments, format);
  if (length > 0) std::vsnprintf(formatted.data(), formatted.size() + 1, format, arguments);
  va_end(arguments);
  text_ = std::move(formatted);
}

void Text::Wipe() {
  text_.resize(text_.capacity());
  OPENSSL_cleanse(text_.data(), text_.size());
  text_.clear();
}

std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

std::ostream& operator<<(std::ostream& out, const CSensitiveStringT<char>& /*secret*/) {
  return out << "*****";
}

Text IntToString(int value) { return std::to_string(value); }
Text Int64ToString(int64_t value) { return std::to_string(value); }
Text UInt64ToString(uint64_t value) { return std::to_string(value); }
Text BoolToString(bool value) { return value ? "true" : "false"; }

bool StringToInt(std::string_view text, int& value) { return ParseDecimal(text, value); }
bool StringToUInt(std::string_view text, unsigned& value) { return ParseDecimal(text, value); }
bool StringToInt64(std::string_view text, int64_t& value) { return ParseDecimal(text, value); }
bool StringToUInt64(std::string_view text, uint64_t& value) { return ParseDecimal(text, value); }

bool StringToBool(std::string_view text, bool& value) {
  Text word(text);
  word.MakeLower();
  const bool yes = word == "true" || word == "1";
  if (!yes && word != "false" && word != "0") return false;
  value = yes;
  return true;
}

}  // namespace Dvn
