/*
 * Checks how file attachments are stored, paged, deleted and migrated. Tests write through chat(),
 * then wait for the workers or restart before they compare, because an accepted write may still be
 * queued. Add names a file after its time and Names joins the names that a query found, so one
 * string such as "431" states both which files came back and in what order. Asynchronous queries
 * answer into a Receiver, whose fields are read after WaitForWorkers. Tests of old or damaged
 * tables change the database directly through OpenMessageDB.
 */
#include <gmock/gmock.h>

#include "chat/chat_fixture.h"
#include "chat/receiver.h"

namespace qoro_data::test {
namespace {

using testing::ElementsAre;
using testing::Field;

using Files = std::vector<MMFileItem_s>;

// Another value in every stored field.
MMFileItem_s FullFile(int64_t index, const Text& suffix, int n) {
  // The offset n keeps two records apart in their numbers: with n = 100, type is 101 and
  // reserveInt is -105. The values around 4,000,000,000 fit in 32 bits only when unsigned, and the
  // timestamp needs more than 32 bits, so a narrower column or a signed read would show up in a
  // comparison. messageID and loadedFromDB do not vary with the arguments.
  return {.name = "name" + suffix,
          .type = n + 1,
          .url = "url" + suffix,
          .localPath = "local" + suffix,
          .avLenInSeconds = 4'000'000'001U + n,
          .fileSize = 4'000'000'002U + n,
          .picPrevPath = "preview" + suffix,
          .downloadedPreview = n + 2,
          .downloaded = n + 3,
          .sessionid = "session" + suffix,
          .isPlayed = n + 4,
          .reserveInt = -n - 5,
          .downloadedSize = 4'000'000'003U + n,
          .timestamp = (1LL << 40) + n,
          .messageID = "message",
          .webFileID = "web" + suffix,
          .reserveText = "text" + suffix,
          .sentByMe = n + 6,
          .owner = "owner" + suffix,
          .fileIntegrationInfo = "info" + suffix,
          .loadedFromDB = 1,
          .subType = n + 7,
          .fileIndex = index,
          .ftOption = 4'000'000'004U + n};
}

// Single-digit times keep the joined names readable, since Names puts nothing between them.
class FileTest : public ChatTest {
 protected:
  // Each is named, and its message too, after its time.
  void Add(int64_t time, MMFileItem_s file) {
    // Both names overwrite whatever the caller put in the record. A failed ASSERT in here leaves
    // only this helper, so the test itself would go on without the file.
    file.timestamp = time;
    file.messageID = file.name = Dvn::Int64ToString(time);
    ASSERT_TRUE(chat().AddFile(file));
  }

  // The names of the files that query(files, arguments...) finds.
  template <class Query, class... Arguments>
  std::string Names(Query query, const Arguments&... arguments) {
    // Files added just before may still be queued, and the query has to see them.
    WaitForWorkers();
    Files files;
    EXPECT_TRUE((chat().*query)(files, arguments...));
    std::string names;
    for (const MMFileItem_s& file : files) names += file.name.str();
    return names;
  }
};

using Data = IQoroMobileMessengerData;

// Message ID and file index together identify a row here. The index 1LL << 33 also shows that more
// than 32 bits of it are kept.
TEST_F(FileTest, EveryFieldSurvivesARestart) {
  const MMFileItem_s added = FullFile(0, "1", 0), changed = FullFile(1LL << 33, "2", 100);
  ASSERT_TRUE(chat().AddFile(added));
  // Same message and index as `added`: the call is accepted, but the row that came first stays as
  // it was.
  ASSERT_TRUE(chat().AddFile(FullFile(0, "comes too late", 0)));
  // Stores little more than the key, so that the values read back later can only come from
  // UpdateFile.
  ASSERT_TRUE(chat().AddFile({.messageID = "message", .fileIndex = changed.fileIndex}));
  ASSERT_TRUE(chat().UpdateFile(changed));
  // A wholly default record is refused, whereas the next test has an update accepted that lacks
  // only its message ID.
  EXPECT_FALSE(chat().UpdateFile({}));
  RestartChat();
  Files files;
  ASSERT_TRUE(chat().QueryFilesByMessageID("message", files));
  EXPECT_THAT(files, ElementsAre(added, changed));
}

// Both records have index 3 and no message ID, so an update that matched on these two values would
// overwrite the stored file. The web file IDs "web1" and "web2" tell which of the records the
// table holds.
TEST_F(FileTest, AnUpdateWithoutMessageTouchesNoFileButIsAccepted) {
  MMFileItem_s stored = FullFile(3, "1", 0);
  stored.messageID.Clear();
  ASSERT_TRUE(chat().AddFile(stored));
  MMFileItem_s other = FullFile(3, "2", 1);
  other.messageID.Clear();
  EXPECT_TRUE(chat().UpdateFile(other));
  RestartChat();
  Files kept, overwritten;
  ASSERT_TRUE(chat().QueryFilesByWebFileID(kept, "web1"));
  ASSERT_TRUE(chat().QueryFilesByWebFileID(overwritten, "web2"));
  EXPECT_THAT(kept, ElementsAre(stored));
  EXPECT_THAT(overwritten, testing::IsEmpty());
}

// The files are added in the order 3, 1, 5, 2, 4, so that insertion order cannot pass for newest
// first. The last two arguments of the paged queries are a time bound and a limit. The bound is
// exclusive, and 0 means none: session "a" holds 1, 3, 4 and 5, so bound 0 with limit 2 gives
// "54", and bound 4 gives "31".
TEST_F(FileTest, PagesComeNewestFirstThroughTheirFilters) {
  Add(3, {.type = 1, .sessionid = "a", .webFileID = "x", .sentByMe = 1});
  Add(1, {.type = 1, .sessionid = "a", .webFileID = "y"});
  Add(5, {.type = 3, .sessionid = "a", .webFileID = "z", .sentByMe = 1});
  Add(2, {.type = 2, .sessionid = "b", .webFileID = "x", .sentByMe = 1});
  Add(4, {.type = 2, .sessionid = "a"});
  // An empty set stands for no filter by type, not for no types: with it, the files not sent by me
  // are still found as "41".
  const std::set<int32_t> any, oneOrTwo{2, 1};

  EXPECT_EQ(Names(&Data::QueryFilesBySession, "a", 0, 2), "54");
  EXPECT_EQ(Names(&Data::QueryFilesBySession, "a", 4, 9), "31");
  EXPECT_EQ(Names(&Data::QueryFilesBySessionAndType, "a", oneOrTwo, 0, 9), "431");
  // Files 2, 3 and 5 were sent by me. The types leave out 5, and the bound of 3 leaves out 3
  // itself.
  EXPECT_EQ(Names(&Data::QueryFilesSentByMe, oneOrTwo, 1, 3, 9), "2");
  EXPECT_EQ(Names(&Data::QueryFilesSentByMe, any, 0, 0, 9), "41");
  EXPECT_EQ(Names(&Data::QueryFilesByType, oneOrTwo, 0, 3), "432");
  EXPECT_EQ(Names(&Data::QueryFilesByType, std::set{2, 3}, 5, 9), "42");
  EXPECT_EQ(Names(&Data::QueryFilesBeforeTime, 0, 9), "54321");
  EXPECT_EQ(Names(&Data::QueryFilesBeforeTime, 3, 9), "21");
  EXPECT_EQ(Names(&Data::QueryFilesByWebFileID, "x"), "32");
  EXPECT_EQ(Names(&Data::QueryFileByWebFileIDAndSession, "b", "x"), "2");
  EXPECT_EQ(Names(&Data::QueryFilesByWebFileIDs, "a", std::vector<Text>{"x", "y"}), "31");
  Files none;
  // A limit of zero is refused instead of giving an empty page.
  EXPECT_FALSE(chat().QueryFilesBeforeTime(none, 0, 0));
}

// Seven times are used, but message "1" gets two files, with indexes 0 and 1. DeleteFile takes
// just the second of these, so "1" is still found at the end beside the untouched "5".
TEST_F(FileTest, EachDeleteTakesOnlyItsOwnFiles) {
  for (const int time : {1, 2, 3, 4, 5}) Add(time, {});
  Add(1, {.fileIndex = 1});
  Add(6, {.sessionid = "s"});
  Add(7, {.webFileID = "w"});
  ASSERT_TRUE(chat().DeleteFile("1", 1));
  ASSERT_TRUE(chat().DeleteFilesByMessage("2"));
  // The empty ID is skipped and its neighbours are still deleted. A list with nothing but empty
  // IDs is refused below.
  ASSERT_TRUE(chat().DeleteFilesByMessages({"3", "", "4"}));
  ASSERT_TRUE(chat().DeleteFilesBySession("s"));
  ASSERT_TRUE(chat().DeleteFilesByWebFileID("w"));
  EXPECT_FALSE(chat().DeleteFilesByMessages({""}));
  // Files 1 and 5 have neither a session nor a web file ID, so a delete that matched on an empty
  // value would take them.
  EXPECT_FALSE(chat().DeleteFilesBySession(""));
  EXPECT_FALSE(chat().DeleteFilesByWebFileID(""));
  EXPECT_EQ(Names(&Data::QueryFilesBeforeTime, 0, 9), "51");
}

// Messages 1 and 2 share a web file, so their paths count if they start with the folder.
// "/other/data/x" merely contains it and is left out. "/data/b" occurs in both messages but is
// reported once, and the paths come sorted. "/data/c" belongs to a web file of one message only.
TEST_F(FileTest, SharedPathsAreThoseOfFilesInSeveralMessagesBelowTheFolder) {
  Add(1, {.localPath = "/data/b", .picPrevPath = "/other/data/x", .webFileID = "shared"});
  Add(2, {.localPath = "/data/a", .picPrevPath = "/data/b", .webFileID = "shared"});
  Add(3, {.localPath = "/data/c", .webFileID = "single"});
  // Attachments without a web file carry none together.
  Add(4, {.localPath = "/data/d"});
  Add(5, {.localPath = "/data/e", .picPrevPath = "/data/f"});
  Receiver receiver;
  ASSERT_TRUE(chat().AsynQuerySharedFilePaths("tag", "/data/", &receiver));
  WaitForWorkers();
  EXPECT_THAT(receiver.paths, ElementsAre("/data/a", "/data/b"));
  EXPECT_EQ(receiver.tag, "tag");
  EXPECT_EQ(receiver.succeeded, true);
  EXPECT_FALSE(receiver.requestID.IsEmpty());
  // A folder ends at its first zero byte, as a stored path does.
  Receiver cut;
  // The explicit length of 8 covers the six characters of "/data/", the zero byte and the x.
  // Without it the std::string would already end before the zero.
  ASSERT_TRUE(chat().AsynQuerySharedFilePaths("tag", Text(std::string("/data/\0x", 8)), &cut));
  WaitForWorkers();
  EXPECT_THAT(cut.paths, ElementsAre("/data/a", "/data/b"));
}

// The number beside a session list picks the cutoff from the second argument: sessions "s…" get 10
// and "group" gets 20. "old" has files at 1, 2 and 15, each below the cutoff of its own session,
// so it is reported. "in use" is held back by file 16 in "s1", "kept" by a number that has no
// cutoff, and file 5 has no web file ID.
TEST_F(FileTest, AFileIsOutdatedOnlyWhenAllOfItsAttachmentsAre) {
  Add(1, {.type = 7,
          .localPath = "local",
          .picPrevPath = "preview",
          .downloadedPreview = 8,
          .downloaded = 9,
          .sessionid = "s0",
          .webFileID = "old"});
  Add(2, {.sessionid = "s449", .webFileID = "old"});
  Add(15, {.sessionid = "group", .webFileID = "old"});
  Add(3, {.sessionid = "s0", .webFileID = "in use"});
  Add(16, {.sessionid = "s1", .webFileID = "in use"});
  Add(4, {.sessionid = "no limit", .webFileID = "kept"});
  Add(5, {.sessionid = "s0"});
  std::vector<Text> sessions = NumberedIDs("s", 450);
  // A session listed twice must not make its files appear twice. "s449", the last of the numbered
  // ones, checks that a long list is used to its end.
  sessions.emplace_back("s0");

  Receiver receiver;
  ASSERT_TRUE(
      chat().AsynQueryOutdatedFiles({{0, sessions}, {1, {"group"}}, {2, {"no limit"}}}, {10, 20}, &receiver));
  // The numbers -1 and 4 both lie outside a list of four cutoffs, which leaves nothing to ask for.
  EXPECT_FALSE(chat().AsynQueryOutdatedFiles({{-1, sessions}, {4, sessions}}, {9, 9, 9, 9}, &receiver));
  WaitForWorkers();
  EXPECT_THAT(receiver.outdated, ElementsAre(OutdatedFileItem_s{"old", 7, "preview", "local", "1", 9, 8, 3},
                                             Field(&OutdatedFileItem_s::messageId, "2"),
                                             Field(&OutdatedFileItem_s::messageId, "15")));
}

// With the tables gone the requests are still accepted, since the read happens later. The failure
// can therefore reach the caller only through the result's success flag.
TEST_F(FileTest, AFailedReadDoesNotLookLikeAnEmptyOne) {
  OpenMessageDB().Run("drop table qoro_mm_file; drop table qoro_giphy_info;");
  Receiver paths, outdated, gifs;
  ASSERT_TRUE(chat().AsynQuerySharedFilePaths("", "", &paths));
  ASSERT_TRUE(chat().AsynQueryOutdatedFiles({{0, {"s"}}}, {1}, &outdated));
  ASSERT_TRUE(chat().AsynQueryAllGiphyInFo(&gifs));
  WaitForWorkers();
  for (const Receiver* receiver : {&paths, &outdated, &gifs}) EXPECT_EQ(receiver->succeeded, false);
}

// Opening the chat rebuilds this old layout by way of a table named temp_qoro_mm_file. As that
// name is already taken, the first open cannot rebuild and has to leave the four rows in place.
// Once the blocking table is dropped, a restart does the work.
TEST_F(FileTest, TheOldestTableIsRebuiltWithAllOfItsRowsOrNotAtAll) {
  chat().Uninit();
  OpenMessageDB().Run(R"(
      drop table qoro_mm_file;
      create table qoro_mm_file (name text, type integer, url text, localPath text, avLenInSeconds integer,
          fileSize integer, picPrevPath text, downloaded integer, downloadedSize integer, sessionid text,
          isPlayed integer, reserveInt integer, reserveText text, messageID text default '');
      insert into qoro_mm_file (name, messageID) values ('z', 'm'), ('y', ''), ('x', 'm'), ('w', '');
      create table temp_qoro_mm_file (blocksTheRebuild);)");
  OpenChat();
  EXPECT_EQ(OpenMessageDB().Value("select count(*) from qoro_mm_file"), "4");

  OpenMessageDB().Run("drop table temp_qoro_mm_file;");
  RestartChat();
  // Rows are numbered within their message in stored order: "z" and "x" of message "m" get 0 and
  // 1, and so do "y" and "w", which share the empty ID.
  EXPECT_THAT(OpenMessageDB().Rows("select name, messageID, fileIndex, ftOption from qoro_mm_file"),
              ElementsAre("z|m|0|9", "y||0|9", "x|m|1|9", "w||1|9"));
  ASSERT_TRUE(chat().AddFile(FullFile(0, "", 0)));
  WaitForWorkers();
  Files files;
  ASSERT_TRUE(chat().QueryFilesByMessageID("message", files));
  EXPECT_THAT(files, ElementsAre(FullFile(0, "", 0)));
}

// The table never holds more than two rows here, so it is the highest row ID, not a count, that
// brings the indexes. They appear on the restart after row 10000 is inserted. The condition
// origin='c' leaves out the indexes that SQLite makes itself for unique and primary key
// constraints.
TEST_F(FileTest, TheIndexesComeWithTheTenThousandthRow) {
  for (const auto& [rowID, indexes] : {std::pair("9999", "0"), std::pair("10000", "2")}) {
    OpenMessageDB().Run(Text("insert into qoro_mm_file (rowid) values (") + rowID + ");");
    RestartChat();
    EXPECT_EQ(
        OpenMessageDB().Value("select count(*) from pragma_index_list('qoro_mm_file') where origin='c'"),
        indexes);
  }
}

}  // namespace
}  // namespace qoro_data::test
