/*
 * Puts one script of writes, deletes and reads through a table that writes directly and one that
 * queues for a worker, and expects the same cached reads from each. The rows in the file are
 * compared afterwards, so cache and file must agree. The last test expects failed or dropped
 * writes to leave the earlier value readable.
 */
#include "storage/engine_fixture.h"
#include "storage/key_value_table.h"

namespace qoro_data::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

class KeyValueTest : public EngineTest {
 protected:
  KeyValueTest() {
    direct.Init(store.sync->Handle());
    queued.Init(store.Handles());
    WaitForWorkers();
  }

  static Text Cached(auto& table, const Text& key, const Text& section = "s") {
    // A miss must also empty the output, or the result would be "missinguntouched".
    Text value = "untouched";
    return table.GetValue(key, value, section, true) ? value : "missing" + value;
  }

  // The cache is filled before each change.
  static void ExpectReadsToFollowWrites(auto& table) {
    EXPECT_FALSE(table.SetValue("", "1", "s"));
    for (const char* value : {"1", "2"}) {
      EXPECT_TRUE(table.SetValue("k", value, "s"));
      EXPECT_EQ(Cached(table, "k"), value);
    }
    table.SetValue("k", "other", "t");
    // An empty value over the stored "2" removes the key; the same write again, with no key there,
    // stores an empty value.
    table.SetValue("k", "", "s");
    EXPECT_EQ(Cached(table, "k"), "missing");
    table.SetValue("k", "", "s");
    EXPECT_EQ(Cached(table, "k"), "");
    table.DeleteValue("k", "s");
    EXPECT_EQ(Cached(table, "k"), "missing");
    // The caller must have stored this in "s" beforehand.
    EXPECT_EQ(Cached(table, "gone"), "old");
    table.DeleteSection("s");
    EXPECT_EQ(Cached(table, "gone"), "missing");
    table.SetValue("k", "3", "s");

    KeyValues section;
    EXPECT_TRUE(table.GetSectionValues(section, "s"));
    EXPECT_THAT(section, ElementsAre(Pair("k", "3")));
    EXPECT_EQ(Cached(table, "k", "t"), "other");
  }

  std::vector<std::string> Rows(const Text& table) {
    WaitForWorkers();
    return RawDB({store.sync->Path(), kKey}).Rows("select * from " + table + " order by section");
  }

  CQoroKeyValueTable direct{"direct"};
  CQoroIMKVTable queued{"queued"};
};

TEST_F(KeyValueTest, CachedReadsFollowEveryWrite) {
  direct.SetValue("gone", "old", "s");
  ExpectReadsToFollowWrites(direct);
  EXPECT_THAT(Rows("direct"), ElementsAre("k|3|s", "k|other|t"));
}

TEST_F(KeyValueTest, ReadsAnswerAsIfTheQueuedWritesHadRun) {
  queued.SetValue("gone", "old", "s");
  WaitForWorkers();
  std::promise<void> gate = BlockWorker();
  // With the worker held, "gone" is still in the file, so the queued delete alone must hide it.
  ExpectReadsToFollowWrites(queued);
  gate.set_value();
  EXPECT_THAT(Rows("queued"), ElementsAre("k|3|s", "k|other|t"));
  EXPECT_EQ(Cached(queued, "gone"), "missing");
}

TEST_F(KeyValueTest, AWriteThatFailedOrWasDroppedIsNotReadBack) {
  direct.SetValue("k", "stored", "s");
  queued.SetValue("k", "stored", "s");
  WaitForWorkers();

  notes.Run(Sql("pragma query_only=1;"));
  EXPECT_FALSE(direct.SetValue("k", "new", "s"));
  EXPECT_FALSE(direct.SetValue("k", "", "s"));
  // True says only that the write was accepted; it is dropped before it runs.
  EXPECT_TRUE(queued.SetValue("k", "new", "s"));
  store.runner.DropAll();
  EXPECT_EQ(Cached(direct, "k"), "stored");
  EXPECT_EQ(Cached(queued, "k"), "stored");
}

}  // namespace
}  // namespace qoro_data::test
