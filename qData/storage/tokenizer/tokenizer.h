#pragma once

#include "qdata/types.h"

namespace qoro_data {

enum class TokenizerStatus { kRegistered, kNoICU, kRefused };

// Makes "tokenize=mmicu" available on one handle. The first call loads the system's ICU. Any thread.
//
// "mmicu" gives words, punctuation marks and single ideographs, in NFKD and case-folded. A second pass gives
// the parts of words joined by ".", "'" or "_" again. Stored indexes hold these tokens, so the rules must not
// change.
TokenizerStatus RegisterTokenizer(sqlite3* handle);

}  // namespace qoro_data
