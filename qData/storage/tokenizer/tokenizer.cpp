/*
 * Connects WordScanner to SQLite's FTS3 tokenizer interface under the name "mmicu".
 * RegisterTokenizer loads ICU first and then passes the address of the callback table to SQLite.
 * For a text, SQLite opens a cursor, calls mmicuNext until it reports the end, and closes the
 * cursor. A closed cursor is usually parked in its tokenizer, where the next open takes it up.
 */
#include "storage/tokenizer/tokenizer.h"

#include <fts3_tokenizer.h>

#include <cstring>
#include <memory>
#include <new>

#include "storage/table.h"
#include "storage/tokenizer/word_scanner.h"

namespace qoro_data {
namespace {

constexpr size_t kMaxLocaleLength = 15;
// Of a text that comes without its length, as those of inserts do, only this much is indexed.
constexpr size_t kMaxUnsizedInput = 65536;

struct mmicuCursor : sqlite3_tokenizer_cursor {
  mmicuCursor(const Icu& icu, const char* locale) : sqlite3_tokenizer_cursor(), scanner(icu, locale) {}

  WordScanner scanner;
  int position = 0;
};

// One per full-text table and handle, so SQLite's lock on the handle guards it.
struct mmicuTokenizer : sqlite3_tokenizer {
  std::string locale;
  std::unique_ptr<mmicuCursor> spareCursor;
};

// No exception may cross into SQLite.
int OrNoMemory(auto work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
}

int mmicuCreate(int argumentCount, const char* const* arguments, sqlite3_tokenizer** out) {
  return OrNoMemory([&] {
    auto tokenizer = std::make_unique<mmicuTokenizer>();
    // Only the first argument counts, and of it only the first 15 bytes.
    if (argumentCount > 0) tokenizer->locale = std::string_view(arguments[0]).substr(0, kMaxLocaleLength);
    *out = tokenizer.release();
    return SQLITE_OK;
  });
}

int mmicuDestroy(sqlite3_tokenizer* base) {
  const std::unique_ptr<mmicuTokenizer> tokenizer(static_cast<mmicuTokenizer*>(base));
  return SQLITE_OK;
}

int mmicuOpen(sqlite3_tokenizer* base, const char* input, int size, sqlite3_tokenizer_cursor** out) {
  auto& tokenizer = *static_cast<mmicuTokenizer*>(base);
  const std::string_view text =
      input ? std::string_view(input, size < 0 ? strnlen(input, kMaxUnsizedInput) : size)
            : std::string_view();
  return OrNoMemory([&] {
    // The spare is taken out while it is in use, so a second cursor that is open at the same time
    // gets a scanner of its own.
    std::unique_ptr<mmicuCursor> cursor = std::move(tokenizer.spareCursor);
    // ICU was loaded before the tokenizer was registered.
    if (!cursor) cursor = std::make_unique<mmicuCursor>(*LoadICU(), tokenizer.locale.c_str());
    // The cursor is destroyed here and not parked, since the status of its scanner stays failed.
    if (!cursor->scanner.Start(text)) return SQLITE_ERROR;
    cursor->pTokenizer = base;
    cursor->position = 0;
    *out = cursor.release();
    return SQLITE_OK;
  });
}

int mmicuClose(sqlite3_tokenizer_cursor* base) {
  std::unique_ptr<mmicuCursor> cursor(static_cast<mmicuCursor*>(base));
  // A failed scanner would refuse each later Start, and one that holds a very long text would keep
  // its large buffers for as long as the tokenizer lives.
  if (!cursor->scanner.Failed() && cursor->scanner.TextLength() <= kMaxUnsizedInput) {
    auto& tokenizer = *static_cast<mmicuTokenizer*>(cursor->pTokenizer);
    tokenizer.spareCursor = std::move(cursor);
  }
  return SQLITE_OK;
}

int mmicuNext(sqlite3_tokenizer_cursor* base, const char** text, int* size, int* begin, int* end,
              int* position) {
  auto& cursor = *static_cast<mmicuCursor*>(base);
  // The text of the token lies in the scanner's buffer, which the next call overwrites.
  const std::optional<WordScanner::Token> token = cursor.scanner.Next();
  if (!token) return cursor.scanner.Failed() ? SQLITE_ERROR : SQLITE_DONE;
  *text = token->text.data();
  *size = static_cast<int>(token->text.size());
  *begin = token->begin;
  *end = token->end;
  *position = cursor.position++;
  return SQLITE_OK;
}

constexpr sqlite3_tokenizer_module kModule = {0,          mmicuCreate, mmicuDestroy, mmicuOpen,
                                              mmicuClose, mmicuNext,   nullptr};

}  // namespace

TokenizerStatus RegisterTokenizer(sqlite3* handle) {
  if (!LoadICU()) return TokenizerStatus::kNoICU;
  const void* module = &kModule;
  // SQLite takes the address as a blob, so the bytes of the pointer are bound, not those of the
  // module.
  const Blob address{std::string(reinterpret_cast<const char*>(&module), sizeof module)};
  return Table(handle).Run(Sql("SELECT fts3_tokenizer(?, ?)", "mmicu", address))
             ? TokenizerStatus::kRegistered
             : TokenizerStatus::kRefused;
}

}  // namespace qoro_data
