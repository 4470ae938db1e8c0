/*
 * Checks the mmicu tokenizer through SQLite's full-text tables, both the tokens it makes and the
 * byte positions it reports. The fixture registers it on the handle through a posted operation,
 * and only then creates the tables that name it. Tokens() lists the raw split of a text, and
 * Hits() shows which parts of a stored text a query finds.
 */
#include "storage/engine_fixture.h"
#include "storage/text_util.h"

namespace qoro_data::test {
namespace {

Text Repeated(std::string_view text, size_t count) { return Join(std::vector(count, text), ""); }

class TokenizerTest : public EngineTest, IInitIndexTokOperationCallBack {
 protected:
  TokenizerTest() {
    PostInitIndexTokOperation(store.sync->Handle(), ulk::make_ref<InitIndexTokOperationHandler>(AsCallBack()),
                              posted, DBType::kChat);
    WaitForWorkers();
    // A callback that never came would leave "not yet" here, and the tables below need the
    // tokenizer to be registered.
    EXPECT_EQ(registered, posted);
    EXPECT_TRUE(notes.RunAll({Sql("create virtual table docs using fts4(body, tokenize=mmicu);"),
                              Sql("create virtual table tokens using fts3tokenize(mmicu);")}));
  }

  Text Tokens(const Text& text) {
    std::vector<Text> tokens;
    EXPECT_TRUE(notes.QueryAll(Sql("select token from tokens where input=?;", text), tokens));
    return Join(tokens, "|");
  }

  // The parts of `text` that offsets() gives for the query.
  Text Hits(const Text& text, const Text& query) {
    EXPECT_TRUE(notes.RunAll({Sql("delete from docs;"), Sql("insert into docs values (?);", text)}));
    // offsets() gives four numbers per hit: column, term, byte offset and byte length. The loop
    // uses the last two; no match gives no numbers and an empty result.
    const auto numbers = Split(
        notes.QueryValue<Text>(Sql("select offsets(docs) from docs where docs match ?;", query)).value_or(""),
        " ");
    std::vector<Text> hits;
    for (size_t i = 0; i < numbers.size(); i += 4)
      hits.push_back(text.Mid(std::stoi(numbers[i + 2].str()), std::stoi(numbers[i + 3].str())));
    return Join(hits, "|");
  }

 private:
  // The base is private, so the conversion to it has to be made inside the class.
  IInitIndexTokOperationCallBack* AsCallBack() { return this; }
  void OnInitIndexTokOperationResult(const Text& requestID, bool success) override {
    registered = success ? requestID : "";
  }

  Text posted, registered = "not yet";
};

TEST_F(TokenizerTest, GivesTheTokensThatStoredIndexesHold) {
  // A word joined by punctuation comes whole, and its later pieces follow. Tokens end at 256
  // UTF-16 units: é becomes two units, so 128 of them fit, while a plus 127 pairs makes 255 and
  // another pair would not fit. Broken UTF-8 separates words.
  const std::pair<Text, Text> cases[] = {
      {"Hello, World", "hello|,|world"},
      {"a*b\u200Bc", "a|b|c"},
      {"ＡＢＣ Straße É", "abc|strasse|e\u0301"},
      {"中文字 𠀋", "中|文|字|𠀋"},
      {"don't user_name x", "don't|user_name|x|'|t|_|name"},
      {"report.final.pdf", "report.final.pdf|.|final|.|pdf"},
      {"@alice john@example.com", "@|alice|john|@|example.com|.|com"},
      {"end. Next word", "end|.|next|word|.|next"},
      {"ab\xFF"
       "cd\xE4\xB8",
       "ab|cd"},
      {Repeated("a", 300), Repeated("a", 256)},
      {Repeated("é", 129), Repeated("e\u0301", 128)},
      {"a" + Repeated("𐐀", 128), "a" + Repeated("𐐨", 127)},
      {"", ""},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(Tokens(text), tokens) << text;
}

TEST_F(TokenizerTest, FindsWordsOfEveryScriptAtTheirOffsets) {
  const Text text = "Café naïve, ПРИВЕТ мир 😀 今天天气很好 カタカナ です 안녕하세요 세계 @alice 🎉end";
  const std::pair<Text, Text> cases[] = {
      {"CAFÉ", "Café"},
      {"naï*", "naïve"},
      {"привет", "ПРИВЕТ"},
      {"\"天气\"", "天|气"},
      {"\"ｶﾀｶﾅ\"", "カ|タ|カ|ナ"},
      {"세계", "세계"},
      {"😀", "😀"},
      {"alice", "alice"},
      {"end", "end"},
      {"(мир OR none) AND 🎉", "мир|🎉"},
      {"\"气天\"", ""},
  };
  // The hits are cut from the original text, so offsets must point there and not into the folded
  // form: CAFÉ finds Café.
  for (const auto& [query, hits] : cases) EXPECT_EQ(Hits(text, query), hits) << query;
}

TEST_F(TokenizerTest, NoTextFailsAnInsert) {
  for (const Text& odd :
       {Repeated("x", 1 << 20), Repeated("한", 90), Repeated("\uFDFA", 300), Repeated("漢", 1 << 18),
        Repeated("\xF0\x9F", 999), Repeated("._'", 5000), Repeated("𐐀", 20000)}) {
    EXPECT_EQ(Hits("first " + odd, "first"), "first");
  }
  // This special insert makes FTS4 compare the index with the stored text, and it fails if they
  // differ.
  EXPECT_TRUE(notes.Run(Sql("insert into docs(docs) values ('integrity-check');")));
}

}  // namespace
}  // namespace qoro_data::test
