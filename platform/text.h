#pragma once

#include <compare>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace Dvn {

template <class Char>
class CStringT;

// The string of every interface, path, key and value: bytes, as a rule UTF-8. A null pointer counts as the
// empty text. A string belongs to one thread at a time.
template <>
class CStringT<char> {
 public:
  CStringT() = default;
  CStringT(const char* text) : text_(text ? text : "") {}
  CStringT(std::string text) : text_(std::move(text)) {}
  explicit CStringT(std::string_view text) : text_(text) {}
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;
  virtual ~CStringT() = default;

  bool IsEmpty() const { return text_.empty(); }
  size_t GetLength() const { return text_.size(); }
  const char* c_str() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  operator std::string_view() const { return text_; }

  void Clear() { text_.clear(); }
  void Assign(std::string_view text) { text_.assign(text); }

  // Like strcmp; the empty text sorts first.
  int Compare(const char* other) const;
  // Like strcasecmp, but an empty string, or a null `other`, sorts last. The stored order of the favourite
  // contacts depends on that.
  int CompareNoCase(const char* other) const;

  // The index of the first `sub` at or after `start`, or -1.
  int64_t Find(std::string_view sub, size_t start = 0) const;
  bool Contains(std::string_view sub) const { return Find(sub) >= 0; }
  // At most `count` bytes from `pos` on.
  CStringT Mid(size_t pos, uint32_t count = UINT32_MAX) const;

  // Replaces every `from`, and never looks at inserted text again.
  void Replace(const char* from, const char* to);
  // These remove blanks, tabs, carriage returns and line feeds.
  void TrimLeft();
  void TrimRight();
  // Lower-cases the ASCII letters.
  void MakeLower();
  // Resizes to `length` bytes, new ones zero. Null for a length of 0.
  char* GetBuffer(size_t length);
  [[gnu::format(printf, 2, 3)]] void Format(const char* format, ...);

  CStringT& operator+=(const CStringT& tail) {
    text_ += tail.text_;
    return *this;
  }

  friend CStringT operator+(CStringT head, const CStringT& tail) { return std::move(head += tail); }
  friend bool operator==(const CStringT& a, const CStringT& b) { return a.text_ == b.text_; }
  friend std::strong_ordering operator<=>(const CStringT& a, const CStringT& b) {
    return a.text_ <=> b.text_;
  }

 protected:
  // Overwrites the whole storage, not only the current text.
  void Wipe();

 private:
  std::string text_;
};

// Key material: wiped when it goes, "*****" in a log line, and always bound as a sensitive value.
template <class Char>
class CSensitiveStringT : public CStringT<Char> {
 public:
  using CStringT<Char>::CStringT;
  CSensitiveStringT() = default;
  CSensitiveStringT(const CStringT<Char>& text) : CStringT<Char>(text) {}
  CSensitiveStringT(const CSensitiveStringT&) = default;
  CSensitiveStringT& operator=(const CSensitiveStringT&) = default;
  ~CSensitiveStringT() override { this->Wipe(); }
};

std::ostream& operator<<(std::ostream& out, const CStringT<char>& text);
std::ostream& operator<<(std::ostream& out, const CSensitiveStringT<char>& secret);

// Converts between code pages (65001 is UTF-8, 0 the system's). The system's is UTF-8 here, so the bytes are
// copied as they are, and the module itself never needs to convert.
template <unsigned kFrom, unsigned kTo>
class A2Dvn : public CStringT<char> {
 public:
  explicit A2Dvn(CStringT<char> text) : CStringT<char>(std::move(text)) {}
};

CStringT<char> IntToString(int value);
CStringT<char> Int64ToString(int64_t value);
CStringT<char> UInt64ToString(uint64_t value);
// "true" or "false".
CStringT<char> BoolToString(bool value);

// These take the whole text as one decimal number. On failure `value` stays as it was.
bool StringToInt(std::string_view text, int& value);
bool StringToUInt(std::string_view text, unsigned& value);
bool StringToInt64(std::string_view text, int64_t& value);
bool StringToUInt64(std::string_view text, uint64_t& value);
// Takes "true" and "false" in any case, "1" and "0".
bool StringToBool(std::string_view text, bool& value);

}  // namespace Dvn

template <>
struct std::hash<Dvn::CStringT<char>> {
  size_t operator()(const Dvn::CStringT<char>& text) const { return std::hash<std::string_view>()(text); }
};
