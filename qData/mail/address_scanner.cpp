#include "mail/address_scanner.h"

namespace qoro_data {
namespace {

constexpr size_t kNoMatch = std::string_view::npos;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlphanumeric(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z'); }
bool IsLabelChar(char c) { return IsAlphanumeric(c) || c == '-'; }
bool IsAtomChar(char c) {
  return IsAlphanumeric(c) || std::string_view("!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// What may follow a backslash.
bool IsEscapable(char c) {
  return c != '\0' && static_cast<unsigned char>(c) <= 0x7f && c != '\n' && c != '\r';
}
bool IsLiteralChar(char c) { return IsEscapable(c) && !IsBlank(c); }

// Each step takes the position at which its piece begins, and gives the one behind it or kNoMatch.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::vector<std::string_view> FindAll() {
    std::vector<std::string_view> addresses;
    for (size_t begin = 0; begin < text_.size();) {
      const bool isAtom = IsAtomChar(At(begin));
      const size_t local = isAtom ? DotAtom(begin) : QuotedString(begin);
      const size_t end = At(local) == '@' ? Domain(local + 1) : kNoMatch;
      if (end != kNoMatch) {
        addresses.push_back(text_.substr(begin, end - begin));
        begin = end;
      } else {
        // A later start within a dot-atom would end at the same place, and fail in the same way.
        begin = isAtom ? local : begin + 1;
      }
    }
    return addresses;
  }

 private:
  // Zero, which no piece takes, beyond the end and for kNoMatch.
  char At(size_t at) const { return at < text_.size() ? text_[at] : '\0'; }

  size_t Skip(size_t at, bool (*accepts)(char)) const {
    while (accepts(At(at))) ++at;
    return at;
  }

  size_t DotAtom(size_t at) const {
    at = Skip(at, IsAtomChar);
    while (At(at) == '.' && IsAtomChar(At(at + 1))) at = Skip(at + 1, IsAtomChar);
    return at;
  }

  size_t QuotedString(size_t at) {
    // A quote within the last string was escaped, and a string that it opens ends where that one did.
    if (At(at) != '"' || at < lastQuotedEnd_) return kNoMatch;
    for (++at;;) {
      if (At(at) == '\\' && IsEscapable(At(at + 1))) {
        at += 2;
      } else if (IsLiteralChar(At(at)) && At(at) != '"' && At(at) != '\\') {
        ++at;
      } else {
        break;
      }
    }
    lastQuotedEnd_ = at;
    return At(at) == '"' ? at + 1 : kNoMatch;
  }

  size_t Domain(size_t at) { return At(at) == '[' ? AddressLiteral(at + 1) : Labels(at); }

  // A label begins and ends with a letter or digit.
  size_t Labels(size_t at) const {
    size_t end = kNoMatch;
    for (bool first = true; IsAlphanumeric(At(at)); first = false) {
      at = Skip(at, IsLabelChar);
      while (At(at - 1) == '-') --at;
      if (!first) end = at;
      if (At(at++) != '.') break;
    }
    return end;
  }

  // 0 to 255, without leading zeros.
  size_t Octet(size_t at) const {
    const size_t end = Skip(at, IsDigit);
    const std::string_view digits = text_.substr(at, end - at);
    const bool valid = digits.size() == 1 ||
                       (At(at) != '0' && (digits.size() == 2 || (digits.size() == 3 && digits <= "255")));
    return valid ? end : kNoMatch;
  }

  size_t AddressLiteral(size_t at) {
    for (int octet = 0; octet < 3; ++octet) {
      at = Octet(at);
      if (At(at) != '.') return kNoMatch;
      ++at;
    }
    if (const size_t end = Octet(at); At(end) == ']') return end + 1;
    const size_t colon = Skip(at, IsLabelChar);
    return At(colon) == ':' && IsAlphanumeric(At(colon - 1)) ? TaggedText(colon + 1) : kNoMatch;
  }

  // At least one character, up to the last "]" before something that a literal cannot hold.
  size_t TaggedText(size_t begin) {
    if (begin >= unclosedBegin_ && begin < unclosedEnd_) return kNoMatch;
    size_t end = kNoMatch;
    size_t at = begin;
    for (; IsLiteralChar(At(at)) || (IsBlank(At(at)) && At(at - 1) == '\\'); ++at) {
      if (At(at) == ']' && at > begin) end = at + 1;
    }
    if (end == kNoMatch) {
      unclosedBegin_ = begin;
      unclosedEnd_ = at;
    }
    return end;
  }

  std::string_view text_;
  size_t lastQuotedEnd_ = 0;
  // The last stretch of tagged text that had no "]", so that no later literal within it walks it again.
  size_t unclosedBegin_ = 0;
  size_t unclosedEnd_ = 0;
};

}  // namespace

std::vector<std::string_view> FindMailAddresses(std::string_view text) { return Scanner(text).FindAll(); }

}  // namespace qoro_data
