/*
 * Drives the store of a meeting's questions and answers through its public calls, against real
 * files in the fixture's data directory. Ask opens the meeting "m" and fills it, and Messages
 * reads back what "me" has there. Several tests change something between the two and edit the
 * member question to match what they expect. OpenMeeting chooses the file that later calls work
 * on, and Close(true) removes it, so the later tests watch which files appear, stay or go.
 */
#include "meeting_fixture.h"
#include "support/file_checks.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;

class QuestionsTest : public MeetingTest {
 public:
  IQoroPerMeetingData& qa() { return *meetings().GetPerMeetingData(); }

  std::vector<QAMessageItem_s> Messages() {
    std::vector<QAMessageItem_s> messages;
    EXPECT_TRUE(qa().LoadMessages("me", &messages));
    return messages;
  }

  // Stores `question` with its lists, and `answer`.
  void Ask() {
    // The answer goes in first although its time is the later one, 200 against 100, so only
    // sorting by time puts the question in front.
    ASSERT_TRUE(qa().OpenMeeting("m") && qa().AddMessage("me", answer) && qa().AddMessage("me", question));
    ASSERT_TRUE(qa().AddAnswer("q", "z") && qa().AddAnswer("q", "a") && qa().AddAnswering("q", "p"));
    ASSERT_TRUE(qa().AddOperation("q", "j2") && qa().AddOperation("q", "j1"));
  }

  // The numbers differ from field to field, so two swapped columns would show. The answers are
  // expected as Ask adds them, z before a, but the operations as j1, j2, although Ask adds j2
  // first.
  QAMessageItem_s question{"q",
                           0x80000001,
                           1,
                           Dvn::Time::FromTimeT(100),
                           "Why?",
                           "sj",
                           "sn",
                           "dj",
                           2,
                           3,
                           4,
                           5,
                           6,
                           7,
                           8,
                           "",
                           {"z", "a"},
                           {"p"},
                           {"j1", "j2"},
                           -1};
  const QAMessageItem_s answer{
      .id = "a", .type = 2, .timeStamp = Dvn::Time::FromTimeT(200), .questionID = "q"};
};

TEST_F(QuestionsTest, MessagesComeBackInTimeOrderWithTheirLists) {
  Ask();
  // Neither a repeated operation nor an empty answer id may leave a row; the comparison after the
  // restart would show it in the lists.
  EXPECT_FALSE(qa().AddOperation("q", "j1"));
  EXPECT_FALSE(qa().AddAnswer("q", ""));
  // Both calls succeed, yet neither may show below: the message belongs to another user, and "a"
  // is an answer, which comes back without lists.
  EXPECT_TRUE(qa().AddMessage("someone else", {.id = "x"}) && qa().AddAnswering("a", "not a question"));
  Restart();
  ASSERT_TRUE(qa().OpenMeeting("m"));
  // The vector starts with one element because LoadMessages appends to it: one question before,
  // then the question and the answer from the file.
  std::vector<QAMessageItem_s> messages = {question};
  EXPECT_TRUE(qa().LoadMessages("me", &messages));
  EXPECT_THAT(messages, ElementsAre(question, question, answer));
  EXPECT_THAT(folder.FilesContaining("Why?"), IsEmpty());

  question.body = "How?";
  EXPECT_TRUE(qa().UpdateMessage("me", question));
  EXPECT_THAT(Messages(), ElementsAre(question, answer));
  // The -1 of the sample is stored as an unsigned 32-bit number, 4294967295.
  EXPECT_EQ(RawDB(KeyedFile("m.db")).Value("select private, isDeleted from qoro_qa_messages where id='q'"),
            "5|4294967295");
}

TEST_F(QuestionsTest, DeletesTakeWhatBelongsToTheMessage) {
  Ask();
  // DeleteAnswer takes both the answer's message and its entry in the question's list, which keeps
  // only z.
  EXPECT_TRUE(qa().DeleteAnswer("a", "q") && qa().RemoveOperation("q", "j1") &&
              qa().RemoveAnswering("q", "p"));
  question.answerIDs = {"z"};
  question.operationJIDs = {"j2"};
  question.answeringPanelists = {};
  EXPECT_THAT(Messages(), ElementsAre(question));

  ASSERT_TRUE(qa().AddMessage("me", answer) && qa().AddAnswering("q", "p"));
  EXPECT_TRUE(qa().DeleteQuestion("q"));
  // Adding a question under the old id would bring back list rows that DeleteQuestion had left
  // behind; the new one must have empty lists.
  ASSERT_TRUE(qa().AddMessage("me", {.id = "q", .type = 1}));
  EXPECT_THAT(Messages(), ElementsAre(QAMessageItem_s{.id = "q", .type = 1}));
}

TEST_F(QuestionsTest, FailuresAreReported) {
  // No meeting is open yet: deleting everything succeeds, while deleting one question fails.
  EXPECT_TRUE(qa().DeleteAll());
  EXPECT_FALSE(qa().DeleteQuestion("q"));
  Ask();
  // An empty id is refused before anything goes.
  EXPECT_FALSE(qa().DeleteAnswer("a", ""));
  EXPECT_THAT(Messages(), ElementsAre(question, answer));
  // The table goes through a second connection while the meeting is open. Loading then fails, and
  // DeleteAll reports failure although the messages are gone, after which a load of no messages
  // succeeds again.
  RawDB(KeyedFile("m.db")).Run("drop table qoro_qa_answers;");
  std::vector<QAMessageItem_s> messages;
  EXPECT_FALSE(qa().LoadMessages("me", &messages));
  EXPECT_FALSE(qa().DeleteAll());
  EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(QuestionsTest, EachMeetingHasAFileOfItsOwn) {
  Ask();
  // Slashes and the plus sign become underscores while dots stay, so "../a+b/c" gives
  // ".._a_b_c.db" inside the data directory.
  ASSERT_TRUE(qa().OpenMeeting("../a+b/c"));
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_TRUE(qa().AddMessage("me", answer));
  EXPECT_TRUE(FileExists(DataPath(".._a_b_c.db")));
  qa().Close(true);
  EXPECT_FALSE(FileExists(DataPath(".._a_b_c.db")));
  ASSERT_TRUE(qa().OpenMeeting("m"));
  EXPECT_THAT(Messages(), ElementsAre(question, answer));
}

TEST_F(QuestionsTest, NoIdReachesAnotherDatabase) {
  // With ".db" added, several of these ids would name the application's own databases. The last
  // holds a zero byte, where a path handed to the system would end, leaving "qorous.enc.db".
  for (const std::string& id : {""s, "qorous.enc"s, "qorous.tmp.enc"s, "qorous"s, "qorous.tmp"s,
                                "qoromeeting.enc"s, "qoromeeting"s, "qorous.enc.db\0"s}) {
    EXPECT_FALSE(qa().OpenMeeting(id)) << id;
    // A close that asks for removal after a refused id must not remove anything either.
    qa().Close(true);
  }
  EXPECT_TRUE(FileHasData(DataPath("qorous.enc.db")) && FileHasData(DataPath("qoromeeting.enc.db")));
}

TEST_F(QuestionsTest, ADamagedFileIsRefusedAndCanBeRemoved) {
  WriteFile(DataPath("m.db"), std::string(4096, 'x'));
  EXPECT_FALSE(qa().OpenMeeting("m"));
  // The second attempt shows that the first refusal did not put a fresh file in place of the
  // damaged one.
  EXPECT_FALSE(qa().OpenMeeting("m"));
  EXPECT_EQ(ReadFile(DataPath("m.db")), std::string(4096, 'x'));
  qa().Close(true);
  EXPECT_TRUE(qa().OpenMeeting("m"));
}

// The host removes a file that OpenMeeting refuses; a disk that fails to read it, or a process that has run
// out of file descriptors, is no reason.
TEST_F(QuestionsTest, AFileThatTheSystemKeptClosedIsNotRemoved) {
  Ask();
  qa().Close(false);
  for (const bool readsFail : {true, false}) {
    SCOPED_TRACE(readsFail ? "reads fail" : "opens fail");
    if (readsFail) {
      SetReadFailsHook([] { return true; });
    } else {
      SetOpenFailsHook([](const char* path) { return std::string_view(path).ends_with(".db"); });
    }
    const bool opened = qa().OpenMeeting("m");
    if (!opened) qa().Close(/*removeFile=*/true);
    // The hooks have to go before the next OpenMeeting, which must find both messages still in the
    // file.
    SetReadFailsHook(nullptr);
    SetOpenFailsHook(nullptr);
    EXPECT_FALSE(opened);
    ASSERT_TRUE(qa().OpenMeeting("m"));
    EXPECT_EQ(Messages().size(), 2u);
    qa().Close(false);
  }
}

}  // namespace
}  // namespace qoro_data::test
