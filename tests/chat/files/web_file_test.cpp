/*
 * Covers the records around web files: their details and search index, shares, download states and
 * sync history blocks, and the columns that older tables lack. Writes go through chat(), and the
 * helpers wait for the workers before reading, so a test may query straight after adding. IDs
 * joins the IDs that a query found into one string, which shows membership and order at once.
 * Indexed reads the search cache directly from its own database, apart from the table of web
 * files.
 */
#include <gmock/gmock.h>

#include "chat/chat_fixture.h"
#include "chat/receiver.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using Data = IQoroMobileMessengerData;
using Share = MMFileShareInfoItem_s;
using Block = FileSyncHistoryBlock_s;

class WebFileTest : public ChatTest {
 protected:
  // The ids of the files that query(files, arguments...) finds.
  template <class Query, class... Arguments>
  std::string IDs(Query query, const Arguments&... arguments) {
    WaitForWorkers();
    std::vector<MMWebFileInfoItem_s> files;
    EXPECT_TRUE((chat().*query)(files, arguments...));
    std::string ids;
    for (const auto& file : files) ids += file.webFileID.str();
    return ids;
  }

  std::vector<Share> SharesOf(const Text& webFileID) {
    WaitForWorkers();
    std::vector<Share> shares;
    // The query has to succeed even when the file has no shares, as after a delete. The 0 sets no
    // time bound, and 9 is more than a test here stores.
    EXPECT_TRUE(chat().QueryFileShareInfosByWebFileID(shares, webFileID, 0, 9));
    return shares;
  }

  std::vector<std::string> Indexed() {
    WaitForWorkers();
    return OpenIndexDB().Rows("select fileID, fileName from mm_file_index_cache_table");
  }
};

// The flag of AddWebFileInfo decides about the index: "b" is added with false and stays out of it,
// even after an update that changes its name.
TEST_F(WebFileTest, AWebFileSurvivesARestartAndIsIndexedOnRequest) {
  const MMWebFileInfoItem_s added{"name", "ext", "a", 4'000'000'000, 1, 2, "owner", 1LL << 40, 3, "info"};
  const MMWebFileInfoItem_s changed{"name2", "ext2", "b", 4, 5, 6, "owner2", 7, 8, "info2"};
  ASSERT_TRUE(chat().AddWebFileInfo(added, true));
  ASSERT_TRUE(chat().AddWebFileInfo({.name = "unindexed", .webFileID = "b"}, false));
  ASSERT_TRUE(chat().UpdateWebFileInfo(changed));
  RestartChat();
  EXPECT_THAT(Indexed(), ElementsAre("a|name"));

  MMWebFileInfoItem_s reused;
  ASSERT_TRUE(chat().QueryWebFileInfo("a", reused));
  EXPECT_EQ(reused, added);
  ASSERT_TRUE(chat().QueryWebFileInfo("b", reused));
  ASSERT_TRUE(chat().DeleteWebFileInfo("a"));
  // Deleting the web file takes its index entry along.
  EXPECT_THAT(Indexed(), IsEmpty());
  EXPECT_FALSE(chat().QueryWebFileInfo("a", reused));
  // A query that finds nothing returns false and leaves the caller's record alone, so it still
  // holds "b".
  EXPECT_EQ(reused, changed);
}

// The raw insert names only the ID column. Reading such a row into a record that was just filled
// from "a" must reset the other fields, or values of one file would turn up in another.
TEST_F(WebFileTest, AReusedRecordTakesTheNullsOfAnOlderWritersRow) {
  const MMWebFileInfoItem_s full{"name", "ext", "a", 4, 1, 2, "owner", 5, 3, "info"};
  ASSERT_TRUE(chat().AddWebFileInfo(full, false));
  WaitForWorkers();
  chat().Uninit();
  OpenMessageDB().Run("insert into qoro_mm_web_file_info (webFileID) values ('sparse');");
  OpenChat();

  MMWebFileInfoItem_s reused;
  ASSERT_TRUE(chat().QueryWebFileInfo("a", reused));
  ASSERT_TRUE(chat().QueryWebFileInfo("sparse", reused));
  EXPECT_EQ(reused, MMWebFileInfoItem_s{.webFileID = "sparse"});
}

// The wait puts "stored" into the table, while "queued" may still be pending when the delete is
// called. Both must go, from the index as well, and "later", added after the delete, must stay.
TEST_F(WebFileTest, DeletingAllTakesTheQueuedFilesToo) {
  ASSERT_TRUE(chat().AddWebFileInfo({.name = "n", .webFileID = "stored"}, true));
  WaitForWorkers();
  ASSERT_TRUE(chat().AddWebFileInfo({.name = "n", .webFileID = "queued"}, true));
  ASSERT_TRUE(chat().DeleteAllWebFileInfos());
  ASSERT_TRUE(chat().AddWebFileInfo({.name = "n", .webFileID = "later"}, true));
  EXPECT_EQ(IDs(&Data::QueryWebFilesByOwner, "", std::set<Text>(), std::vector<int64_t>(), 0, 9), "later");
  EXPECT_THAT(Indexed(), ElementsAre("later|n"));
}

// Channels are matched by their bits: 6 is 4 + 2 and so passes the filter {1, 4}, while 2 does
// not, which gives "321" without file 4. Empty filters let everything through. The time bound is
// exclusive, and 0 means none.
TEST_F(WebFileTest, PagesComeNewestFirstThroughTheirFilters) {
  const auto add = [&](int time, const Text& ext, const Text& owner, int64_t channel, int64_t state = 1) {
    ASSERT_TRUE(chat().AddWebFileInfo({.ext = ext,
                                       .webFileID = Dvn::IntToString(time),
                                       .create_time = time,
                                       .owner = owner,
                                       .infoState = state,
                                       .channel = channel},
                                      false));
  };
  add(2, "pdf", "me", 1);
  add(4, "doc", "me", 2);
  add(1, "png", "you", 4);
  add(3, "pdf", "you", 6);
  // Files 5 and 6 are the newest, so they would lead the pages if they were not left out for their
  // state. Asking for the ID "5" still finds that file.
  add(5, "pdf", "me", 1, MMWebFileInfoItem_s::kUnlistedState);
  add(6, "pdf", "you", 1, MMWebFileInfoItem_s::kUnlistedState);
  const std::set<Text> anyExt, documents{"pdf", "doc"};
  const std::vector<int64_t> anyChannel, oneOrFour{1, 4};

  EXPECT_EQ(IDs(&Data::QueryWebFilesByState, anyExt, anyChannel, 0, 3), "432");
  EXPECT_EQ(IDs(&Data::QueryWebFilesByState, anyExt, oneOrFour, 0, 9), "321");
  EXPECT_EQ(IDs(&Data::QueryWebFilesByState, documents, oneOrFour, 3, 9), "2");
  EXPECT_EQ(IDs(&Data::QueryWebFilesByOwner, "me", anyExt, anyChannel, 0, 9), "42");
  EXPECT_EQ(IDs(&Data::QueryWebFilesByOwner, "me", documents, oneOrFour, 9, 9), "2");
  EXPECT_EQ(IDs(&Data::QueryWebFilesNotOwnedBy, "me", documents, 0, 9), "3");
  EXPECT_EQ(IDs(&Data::QueryWebFilesByWebFileID, "5", 0, 9), "5");
  EXPECT_EQ(IDs(&Data::QueryWebFilesByWebFileID, "5", 5, 9), "");
}

// "once" has a single share, so the update rewrites it although its target changes from "a" to
// "b". "twice" has two, and there the target "b" selects the one to rewrite.
TEST_F(WebFileTest, AnUpdateRewritesTheOnlyShareOrTheMatchingOne) {
  const Share rewritten{"once", "b", 2, "doc"}, first{"twice", "a", 3, "pdf"}, second{"twice", "b", 4, "doc"};
  ASSERT_TRUE(chat().AddFileShareInfo({"once", "a", 1, "pdf"}));
  ASSERT_TRUE(chat().AddFileShareInfo(first));
  ASSERT_TRUE(chat().AddFileShareInfo({"twice", "b", 4, "pdf"}));
  ASSERT_TRUE(chat().UpdateFileShareInfo(rewritten));
  ASSERT_TRUE(chat().UpdateFileShareInfo(second));
  RestartChat();
  EXPECT_THAT(SharesOf("once"), ElementsAre(rewritten));
  EXPECT_THAT(SharesOf("twice"), ElementsAre(second, first));
  EXPECT_TRUE(chat().QueryFileShareInfo(first));
  // True comes back for a share that does not exist too, so the result does not tell whether there
  // is one.
  EXPECT_TRUE(chat().QueryFileShareInfo({"missing"}));

  std::vector<Share> shares;
  ASSERT_TRUE(chat().QueryFileShareInfosBySharedTo(shares, "a", {"doc"}, 0, 9));
  // Both `rewritten` and `second` went to "b" as "doc", but `second` has the time 4, which the
  // exclusive bound of 4 keeps out.
  ASSERT_TRUE(chat().QueryFileShareInfosBySharedTo(shares, "b", {"doc", "png"}, 4, 9));
  EXPECT_THAT(shares, ElementsAre(rewritten));

  ASSERT_TRUE(chat().DeleteFileShareInfo(second));
  ASSERT_TRUE(chat().DeleteFileShareInfosByWebFileID("once"));
  EXPECT_THAT(SharesOf("once"), IsEmpty());
  EXPECT_THAT(SharesOf("twice"), ElementsAre(first));
}

TEST_F(WebFileTest, DownloadsSurviveARestart) {
  const MMFileDownloadInfoItem_s added{"local", "preview", 1, 2, 3, 4'000'000'000, "a", 1LL << 40};
  const MMFileDownloadInfoItem_s changed{"local2", "preview2", 4, 5, 6, 7, "b", 8};
  ASSERT_TRUE(chat().AddFileDownloadInfo(added));
  ASSERT_TRUE(chat().AddFileDownloadInfo({.web_file_id = "b"}));
  ASSERT_TRUE(chat().AddFileDownloadInfo({.web_file_id = "c"}));
  ASSERT_TRUE(chat().UpdateFileDownloadInfo(changed));
  ASSERT_TRUE(chat().DeleteFileDownloadInfo("c"));
  RestartChat();
  // Asking for the deleted "c" succeeds as well and leaves a default record, so a caller cannot
  // tell a missing download from the return value.
  for (const auto& [id, expected] : {std::pair("a", added), {"b", changed}, {"c", {}}}) {
    MMFileDownloadInfoItem_s stored;
    EXPECT_TRUE(chat().QueryFileDownloadInfo(id, stored));
    EXPECT_EQ(stored, expected);
  }
}

TEST_F(WebFileTest, OnlyValidSyncBlocksAreStored) {
  // These break the rules one by one: a start of 0, an end equal to its start, a negative start,
  // and a block without an ID. Adding and updating apply the same rules.
  for (const Block& invalid : {Block{9, 0, 5}, Block{9, 5, 5}, Block{9, -5, 0}, Block{Block::kNoID, 1, 2}}) {
    EXPECT_FALSE(chat().AddFileSyncHistoryBlock("j", invalid));
    EXPECT_FALSE(chat().UpdateFileSyncHistoryBlock("j", invalid));
  }
  // The third ID is above 2,147,483,647 and would turn negative in a signed 32-bit column.
  for (const uint32_t id : {1U, 2U, 4'000'000'000U})
    ASSERT_TRUE(chat().AddFileSyncHistoryBlock("j", {id, 1, 2}));
  ASSERT_TRUE(chat().AddFileSyncHistoryBlock("other", {3, 1, 2}));
  // With an empty first argument the block is found by its ID alone, so this changes block 1 of
  // "j". The delete below reaches block 2 in the same way.
  ASSERT_TRUE(chat().UpdateFileSyncHistoryBlock("", {1, 10, 1LL << 40}));
  // A default block is skipped beside a real one, and refused when it stands alone.
  ASSERT_TRUE(chat().DeleteFileSyncHistoryBlocks("", {Block{}, Block{2}}));
  EXPECT_FALSE(chat().DeleteFileSyncHistoryBlocks("", {Block{}}));
  RestartChat();
  std::vector<Block> blocks;
  ASSERT_TRUE(chat().QueryFileSyncHistoryBlocks("j", blocks));
  EXPECT_THAT(blocks, ElementsAre(Block{1, 10, 1LL << 40}, Block{4'000'000'000, 1, 2}));
}

// A row of defaults is written and read before the later columns are dropped. After opening, the
// same query must give the same text, so a column that comes back needs the default it had for
// rows that already exist.
TEST_F(WebFileTest, OldTablesGainTheirColumnsAndKeepTheirRows) {
  const std::vector<std::pair<Text, std::vector<Text>>> laterColumns = {
      {"qoro_mm_web_file_info", {"channel", "fileIntegrationInfo"}},
      {"qoro_mm_file_download_table", {"local_file_modified_time"}},
      {"qoro_giphy_info", {"timestamp"}},
      {"qoro_mm_link_meta_info", {"timestamp", "version"}}};
  chat().Uninit();
  std::map<Text, std::string> rows;
  for (const auto& [table, columns] : laterColumns) {
    RawDB file = OpenMessageDB();
    file.Run("insert into " + table + " default values;");
    rows[table] = file.Value("select * from " + table);
    for (const Text& column : columns) file.Run("alter table " + table + " drop column " + column + ";");
  }
  OpenChat();
  for (const auto& [table, row] : rows) EXPECT_EQ(OpenMessageDB().Value("select * from " + table), row);
}

}  // namespace
}  // namespace qoro_data::test
