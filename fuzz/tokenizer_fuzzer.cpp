// Any bytes give tokens that lie inside them, and can be indexed and taken out of the index again.

#include "require.h"
#include "storage/files/open_db.h"
#include "storage/table.h"
#include "storage/tokenizer/tokenizer.h"
#include "storage/tokenizer/word_scanner.h"

using namespace qoro_data;

namespace {

OwnedDB OpenIndex() {
  OwnedDB db = OpenDB(":memory:", {}).handle;
  Require(RegisterTokenizer(db.get()) == TokenizerStatus::kRegistered);
  Require(Table(db.get()).Run(Sql("create virtual table docs using fts4(body, tokenize=mmicu);")));
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  static const OwnedDB db = OpenIndex();
  static WordScanner scanner(*LoadICU(), "");
  const std::string_view input(data, size);

  Require(scanner.Start(input));
  while (const auto token = scanner.Next()) {
    Require(!token->text.empty() && 0 <= token->begin && token->begin < token->end &&
            token->end <= std::ssize(input));
  }
  Require(!scanner.Failed());

  Table docs(db.get());
  Require(docs.Run(Sql("insert into docs values (?);", input)));
  // As a query it may be malformed.
  docs.Run(Sql("select offsets(docs) from docs where docs match ?;", input.substr(0, 64)));
  Require(docs.RunAll({Sql("insert into docs(docs) values ('integrity-check');"), Sql("delete from docs;")}));
  return 0;
}
