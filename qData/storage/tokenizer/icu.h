#pragma once

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace qoro_data {

// The entries of the system's ICU that the tokenizer uses. It is not linked, so that one build runs with any
// version.
struct Icu {
  decltype(&ubrk_open) openBreaks;
  decltype(&ubrk_close) closeBreaks;
  decltype(&ubrk_setText) setText;
  decltype(&ubrk_next) nextBreak;
  decltype(&ubrk_getRuleStatus) ruleStatus;
  decltype(&u_isspace) isSpace;
  decltype(&u_ispunct) isPunctuation;
  decltype(&unorm2_getNFKDInstance) nfkd;
  decltype(&unorm2_normalize) normalize;
  decltype(&u_strFoldCase) foldCase;
  decltype(&u_strToUTF8) toUTF8;
};

// Null when no usable ICU is installed; the next call then tries again. Once loaded it stays. Any thread.
const Icu* LoadICU();

}  // namespace qoro_data
