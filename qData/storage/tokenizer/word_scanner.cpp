/*
 * Turns UTF-8 into the tokens that the full-text index stores. Start decodes the input to UTF-16,
 * notes the byte offset of its characters and sets the ICU iterator on it. Next first drains
 * NextWord and then NextWordPart, which walks the same text again from its first joiner. Both give
 * spans, which Normalized folds into one shared buffer. An ICU failure recorded in status_ stays
 * there, and later Starts refuse.
 */
#include "storage/tokenizer/word_scanner.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <utility>

namespace qoro_data {
namespace {

// They join the parts of a word.
constexpr std::u16string_view kJoiners = u".'_";
constexpr char16_t kZeroWidthSpace = 0x200B;
// The most that one unit can become, by the Unicode standard.
constexpr int kMaxDecomposition = 18;
constexpr int kMaxFolding = 3;

bool IsJoiner(char16_t unit) { return kJoiners.find(unit) != std::u16string_view::npos; }

// At most `limit` units, and never half of a surrogate pair.
int CutLength(const char16_t* text, int length, int limit) {
  if (length <= limit) return length;
  // With limit 256 and the first half of a pair at index 255, the cut falls at 255.
  return U16_IS_LEAD(text[limit - 1]) ? limit - 1 : limit;
}

}  // namespace

// status_ is declared before breaks_ and normalizer_, so it is set before their initializers write
// to it.
WordScanner::WordScanner(const Icu& icu, const char* locale)
    : icu_(icu),
      breaks_(icu.openBreaks(UBRK_WORD, locale, nullptr, 0, &status_)),
      normalizer_(icu.nfkd(&status_)) {}

WordScanner::~WordScanner() { icu_.closeBreaks(breaks_); }

bool WordScanner::Start(std::string_view input) {
  if (Failed()) return false;
  Decode(input);
  wordEnd_ = nextIdeograph_ = 0;
  nextPart_ = NextJoiner(0);

  // Some versions of ICU take "@" for a letter; "alice" would then not find "@alice".
  const bool hasAtSign = text_.find(u'@') != std::u16string::npos;
  // The iterator keeps a pointer to its text and no copy, so the changed text is a member too.
  // Both signs are one unit long, so the boundaries also fit text_, from which the tokens are
  // taken.
  if (hasAtSign) {
    textForBreaks_ = text_;
    std::ranges::replace(textForBreaks_, u'@', u'#');
  }
  icu_.setText(breaks_, (hasAtSign ? textForBreaks_ : text_).data(), Length(), &status_);
  return !Failed();
}

void WordScanner::Decode(std::string_view input) {
  // No character has more UTF-16 units than UTF-8 bytes.
  text_.resize(input.size());
  offsets_.resize(input.size() + 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
  const int size = static_cast<int>(input.size());
  int length = 0;
  offsets_[0] = 0;
  for (int at = 0; at < size && bytes[at] != 0;) {
    UChar32 character = 0;
    U8_NEXT(bytes, at, size, character);
    if (character < 0) character = u' ';
    U16_APPEND_UNSAFE(text_.data(), length, character);
    // For "é!" the offsets are 0, 2 and 3. The entry between the halves of a surrogate pair is not
    // written; no span begins or ends there.
    offsets_[length] = at;
  }
  text_.resize(length);
}

int WordScanner::NextJoiner(int from) const {
  return static_cast<int>(std::find_if(text_.begin() + from, text_.end(), IsJoiner) - text_.begin());
}

std::optional<WordScanner::Token> WordScanner::Next() {
  std::optional<Span> span = NextWord();
  if (!span) span = NextWordPart();
  if (!span) return std::nullopt;
  const std::string_view text = Normalized(*span);
  if (Failed()) return std::nullopt;
  return Token{text, offsets_[span->begin], offsets_[span->end]};
}

std::optional<WordScanner::Span> WordScanner::NextWord() {
  while (nextIdeograph_ == wordEnd_) {
    const int end = wordEnd_ < Length() ? icu_.nextBreak(breaks_) : UBRK_DONE;
    if (end == UBRK_DONE) return std::nullopt;
    const Span word{std::exchange(wordEnd_, end), end};
    const int kind = icu_.ruleStatus(breaks_);
    // nextIdeograph_ still stands at the start of the run, so this call and the next ones give its
    // characters one by one.
    if (kind >= UBRK_WORD_IDEO && kind < UBRK_WORD_IDEO_LIMIT) break;

    nextIdeograph_ = end;
    const char16_t first = text_[word.begin];
    const bool skipped = kind < UBRK_WORD_NONE_LIMIT &&
                         (first == u' ' || first == u'*' || first == kZeroWidthSpace || icu_.isSpace(first));
    if (!skipped) return word;
  }
  const int begin = nextIdeograph_;
  U16_FWD_1(text_.data(), nextIdeograph_, wordEnd_);
  return Span{begin, nextIdeograph_};
}

// Each joiner, and the part of a word that follows it.
std::optional<WordScanner::Span> WordScanner::NextWordPart() {
  int begin = nextPart_;
  // For "a.b" the first pass gives "a.b", and this one "." and "b". The "a" before the first
  // joiner does not come again.
  if (begin < Length() && IsJoiner(text_[begin])) return Span{begin, ++nextPart_};

  while (begin < Length() && IsSeparator(text_[begin])) ++begin;
  int end = begin;
  while (end < Length() && !IsSeparator(text_[end])) ++end;
  // In "a.b c_d" the pass goes on from "b" to "_", so "c" is not repeated.
  nextPart_ = NextJoiner(end);
  return begin < end ? std::optional(Span{begin, end}) : std::nullopt;
}

std::string_view WordScanner::Normalized(Span span) {
  const char16_t* word = text_.data() + span.begin;
  int length = CutLength(word, span.end - span.begin, kMaxTokenUnits);
  // ASCII needs no decomposition, and folding only adds 0x20 to a capital: "A" is 0x41, "a" is
  // 0x61.
  if (std::all_of(word, word + length, [](char16_t unit) { return unit < 0x80; })) {
    std::transform(word, word + length, token_.begin(), [](char16_t unit) {
      return static_cast<char>(unit >= u'A' && unit <= u'Z' ? unit + 0x20 : unit);
    });
    return {token_.data(), static_cast<size_t>(length)};
  }

  char16_t decomposed[kMaxTokenUnits * kMaxDecomposition];
  length = icu_.normalize(normalizer_, word, length, decomposed, std::ssize(decomposed), &status_);
  if (Failed()) return {};
  char16_t folded[kMaxTokenUnits * kMaxFolding];
  // The cuts keep the buffers large enough: 256 units fold to at most 768, and the 256 kept of
  // these take at most 768 bytes, the size of token_.
  length = icu_.foldCase(folded, std::ssize(folded), decomposed,
                         CutLength(decomposed, length, kMaxTokenUnits), U_FOLD_CASE_DEFAULT, &status_);
  if (Failed()) return {};
  icu_.toUTF8(token_.data(), std::ssize(token_), &length, folded, CutLength(folded, length, kMaxTokenUnits),
              &status_);
  return {token_.data(), static_cast<size_t>(length)};
}

}  // namespace qoro_data
