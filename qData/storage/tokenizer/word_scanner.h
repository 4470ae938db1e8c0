#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/tokenizer/icu.h"

namespace qoro_data {

// Cuts one text after another into the tokens of "mmicu". Opening a break iterator costs more than scanning a
// short text, so a scanner is kept and used again.
class WordScanner {
 public:
  struct Token {
    std::string_view text;  // valid until the next call
    int begin;              // byte offsets in the input
    int end;
  };

  WordScanner(const Icu& icu, const char* locale);
  WordScanner(const WordScanner&) = delete;
  WordScanner& operator=(const WordScanner&) = delete;
  ~WordScanner();

  // The text ends at a zero byte, and what is not valid UTF-8 counts as a blank. False when ICU fails.
  bool Start(std::string_view input);
  // Nothing at the end of the text, and when ICU fails.
  std::optional<Token> Next();
  bool Failed() const { return U_FAILURE(status_); }
  size_t TextLength() const { return text_.size(); }

 private:
  // Longer tokens are cut.
  static constexpr int kMaxTokenUnits = 256;

  struct Span {
    int begin;
    int end;
  };

  void Decode(std::string_view input);
  std::optional<Span> NextWord();
  std::optional<Span> NextWordPart();
  std::string_view Normalized(Span span);
  bool IsSeparator(char16_t unit) const { return icu_.isSpace(unit) || icu_.isPunctuation(unit); }
  int Length() const { return static_cast<int>(text_.size()); }
  int NextJoiner(int from) const;

  const Icu& icu_;
  UErrorCode status_ = U_ZERO_ERROR;
  UBreakIterator* breaks_;
  const UNormalizer2* normalizer_;

  std::u16string text_;
  std::u16string textForBreaks_;
  std::vector<int> offsets_;  // of each unit of text_ in the input, and of the end
  int wordEnd_ = 0;           // where the iterator stands
  int nextIdeograph_ = 0;     // before wordEnd_ while a run of them is being split
  int nextPart_ = 0;          // of the second pass
  std::array<char, 3 * kMaxTokenUnits> token_{};
};

}  // namespace qoro_data
