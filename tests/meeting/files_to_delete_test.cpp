/*
 * Checks that files recorded in one run are deleted at the next start, followed by their rows. The
 * pass has two steps, which the helpers keep apart: FinishFiles waits for the file work on the IO
 * runner, and FinishPass then also runs the pending messages, which remove the rows. Between the
 * two a test can shut down or open a transaction. The name change hook sees each unlink, so a test
 * can also act in the middle of the file work.
 */
#include <future>

#include "meeting/file_to_be_deleted_data.h"
#include "meeting_fixture.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/tasks.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

class FilesToDeleteTest : public MeetingTest {
 public:
  Text Record(const Text& path) {
    EXPECT_TRUE(client().GetMeetingFileToBeDeletedData()->AddFileToBeDeleted(path));
    return path;
  }
  std::vector<std::string> Rows() {
    return OpenAppDB().Rows("select * from qoro_file_to_be_deleted_on_next_startup");
  }

  static void FinishFiles() { QoroTask::GetQXTManager()->JoinIORunner(); }
  static void FinishPass() {
    FinishFiles();
    ulk::run_pending_messages();
  }
};

TEST_F(FilesToDeleteTest, TheNextStartDeletesTheFilesAndThenTheirRows) {
  // The path is recorded twice, and both adds must report success.
  const Text file = Record(Record(MakeFile("file")));
  const Text unsafe = MakeFile("unsafe");
  // All three are accepted when recorded, and the pass removes their rows. It must not delete
  // through the path with "..", so the file named "unsafe" has to remain.
  for (const Text& path : {DataPath("../unsafe"), Text(""), Text("/missing")}) Record(path);
  // Read as a C string, this path would end at the NUL and name an existing file, so the add
  // refuses it.
  EXPECT_FALSE(client().GetMeetingFileToBeDeletedData()->AddFileToBeDeleted(unsafe.str() + '\0' + ".tmp"));

  // A start as process type 2 must leave the recorded files alone; the pass runs once the default
  // info is back.
  Dvn::SetProcessInfo({.type = 2});
  Restart();
  FinishPass();
  EXPECT_TRUE(FileExists(file));

  Dvn::SetProcessInfo({});
  Restart();
  // Recorded after the start, this file belongs to the next one, so the running pass must leave
  // both the file and its row.
  const Text later = Record(MakeFile("later"));
  FinishPass();
  EXPECT_TRUE(!FileExists(file) && FileExists(unsafe) && FileExists(later));
  EXPECT_THAT(Rows(), ElementsAre(later.str()));
}

TEST_F(FilesToDeleteTest, AFileTakenBackWhileThePassRunsStays) {
  // Static, because the hook's lambda captures nothing.
  static Text first, second;
  first = Record(MakeFile("first"));
  second = Record(MakeFile("second"));
  // The host takes the second file back once the pass has read its list.
  SetNameChangeFailsHook([](const char* from, const char* to) {
    // An unlink reaches the hook without a new name, and returning false lets it go ahead.
    // KeepFile is called on the thread that is unlinking, so it must not wait for that unlink to
    // end.
    if (!to && first == from) {
      static_cast<CMeetingFileToBeDeletedData*>(
          static_cast<IQXMeetingFileToBeDeletedData*>(
              Dvn::GetQoroAppPropDataApi(Dvn::kMeetingFileToBeDeletedData)))
          ->KeepFile(second);
    }
    return false;
  });
  Restart();
  FinishPass();
  SetNameChangeFailsHook(nullptr);
  EXPECT_TRUE(!FileExists(first) && FileExists(second));
  EXPECT_THAT(Rows(), IsEmpty());
}

TEST_F(FilesToDeleteTest, AFileTakenBackOnAnotherThreadWhileThePassUnlinksAnotherStays) {
  static Text first, second;
  // The future outlives the hook because the destructor of one from std::async waits for its task,
  // which could need the unlink to end first.
  static std::future<void> keptBeside;
  first = Record(MakeFile("first"));
  second = Record(MakeFile("second"));
  // A slow unlink of the first file, during which a host thread takes the second back.
  SetNameChangeFailsHook([](const char* from, const char* to) {
    if (!to && first == from) {
      keptBeside = std::async(std::launch::async, [] {
        static_cast<CMeetingFileToBeDeletedData*>(
            static_cast<IQXMeetingFileToBeDeletedData*>(
                Dvn::GetQoroAppPropDataApi(Dvn::kMeetingFileToBeDeletedData)))
            ->KeepFile(second);
      });
      // The wait is bounded: KeepFile may itself be waiting for the unlink that this hook holds
      // up.
      keptBeside.wait_for(std::chrono::milliseconds(200));
    }
    return false;
  });
  Restart();
  FinishPass();
  SetNameChangeFailsHook(nullptr);
  WithinBound(keptBeside, "the take-back");
  EXPECT_TRUE(!FileExists(first) && FileExists(second));
  EXPECT_THAT(Rows(), IsEmpty());
}

TEST_F(FilesToDeleteTest, ThePassesRowsWaitForTheHostsTransaction) {
  const Text file = Record(MakeFile("file"));
  Restart();
  FinishFiles();
  EXPECT_FALSE(SplitsTheHostsTransaction([] { ulk::run_pending_messages(); }));
  EXPECT_FALSE(FileExists(file));
  EXPECT_THAT(Rows(), IsEmpty());
}

TEST_F(FilesToDeleteTest, AShutDownAtAnyPointLeavesTheRowsForTheNextPass) {
  // No commit follows, yet the first restart must leave all 300 rows stored.
  ASSERT_TRUE(client().BeginTransaction(false));
  for (int i = 0; i < 300; ++i) Record(MakeFile(std::to_string(i)));
  for (const bool filesDone : {false, true}) {
    for (const bool notice : {false, true}) {
      Restart();
      bool isNew = false;
      ASSERT_TRUE(client().Init(DataDir(), true, isNew));  // a second pass
      if (filesDone) FinishFiles();
      // The messages have not run in any of the four cases, so the rows must remain even where the
      // files are already gone. The last pass then clears rows whose files no longer exist.
      notice ? Stop() : Unload();
      EXPECT_EQ(Rows().size(), 300u);
    }
  }
  Start();
  FinishPass();
  EXPECT_THAT(Rows(), IsEmpty());
}

}  // namespace
}  // namespace qoro_data::test
