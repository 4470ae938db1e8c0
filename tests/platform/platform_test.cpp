/*
 * Pins the edge cases of the platform layer: text comparison and editing, integer parsing, log
 * levels, path checks, message threads and the data protector. The thread tests fix the order of
 * events with a promise or a join, so they need no sleeps. The protector tests seal and open in
 * both directions, and also compare with stored sealed texts, which a change of the scheme would
 * no longer match.
 */
#include <gmock/gmock.h>

#include <future>
#include <thread>

#include "platform/data_protector.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "support/sandbox.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;

// Null compares like an empty text in both. Compare puts it first and CompareNoCase last, so a
// list sorted with one must not be searched with the other.
TEST(Text, TheTwoComparisonsSortAnEmptyStringToOppositeEnds) {
  EXPECT_EQ(Text().Compare(nullptr), 0);
  EXPECT_EQ(Text().Compare("a"), -1);
  EXPECT_EQ(Text("a").Compare(nullptr), 1);
  EXPECT_EQ(Text().CompareNoCase("a"), 1);
  EXPECT_EQ(Text("a").CompareNoCase(nullptr), -1);
  EXPECT_EQ(Text("Ab").CompareNoCase("aB"), 0);
}

TEST(Text, EditsStopAtTheEdges) {
  Text text = "aaa";
  EXPECT_EQ(text.Find("", 3), 3);
  // Position 3 is the end of the text and still matches an empty search; 4 lies beyond it.
  EXPECT_EQ(text.Find("", 4), -1);
  EXPECT_EQ(text.Mid(2, 10), "a");
  EXPECT_EQ(text.Mid(3, 1), "");
  // Inserted text is not searched again: three letters become six. Replacing an empty text then
  // changes nothing.
  text.Replace("a", "aa");
  text.Replace("", "x");
  EXPECT_EQ(text, "aaaaaa");

  text = " \t x\v\r\n";
  text.TrimLeft();
  text.TrimRight();
  EXPECT_EQ(text, "x\v");
  // The argument points into the text being overwritten, so the result has to be complete before
  // the old characters go.
  text.Format("%s-%d", text.c_str(), 7);
  EXPECT_EQ(text, "x\v-7");
}

TEST(Text, ANumberIsTheWholeTextOrNothing) {
  int value = 7;
  // 2147483648 is one more than a 32-bit int holds. A refused text must leave the output
  // untouched.
  for (const char* bad : {"", " 1", "1;2", "2147483648", "0x10"})
    EXPECT_FALSE(Dvn::StringToInt(bad, value)) << bad;
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(Dvn::StringToInt("-12", value));
  EXPECT_EQ(value, -12);
}

TEST(Log, ALineBelowTheLevelIsNotBuiltAndASecretIsNeverShown) {
  const CapturedLog log;
  logging::SetMinLogLevel(logging::kWarning);
  int built = 0;
  QLOG(kInfo) << ++built;
  QLOG(kWarning) << "key:" << SecretText("hunter2");
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(log.Contains("key:*****"));
}

TEST(Files, APathThatCanLeaveItsFolderIsNotSafe) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero byte: the last text has three characters, where a plain C string
  // would end after "a".
  for (const auto bad : {""sv, ".."sv, "/a/../b"sv, "a/.."sv, "a\0b"sv})
    EXPECT_FALSE(dvn_safe_path(bad)) << bad;
  EXPECT_TRUE(dvn_safe_path("/a/..b/c..db"));
}

TEST(Threads, AStoppedThreadRunsWhatItHasGotAndRefusesMore) {
  const auto thread = ulk::thread_mgr_t::instance()->spawn(1, "a.name.longer.than.linux.takes");
  std::promise<void> gate;
  std::vector<int> order;
  // Holds the thread in its first message, so the three that follow are still queued when stop
  // comes.
  thread->post([&] { gate.get_future().wait(); });
  for (int i = 0; i < 3; ++i) thread->post([&order, i] { order.push_back(i); });
  thread->stop();

  const auto carried = std::make_shared<int>();
  EXPECT_EQ(thread->post([carried] {}), ulk::thread_wrapper_t::kThreadEnded);
  // The refused message has been destroyed along with its copy of the pointer.
  EXPECT_EQ(carried.use_count(), 1);
  EXPECT_EQ(thread->join_np(1), ulk::thread_wrapper_t::kTimedOut);
  gate.set_value();
  EXPECT_EQ(thread->join_np(60'000), 0);
  EXPECT_THAT(order, testing::ElementsAre(0, 1, 2));
  EXPECT_EQ(thread->name(), "a.name.longer.than.linux.takes");
}

TEST(Threads, AHostThreadRunsItsMessagesWhenItAsksAndUntilItEnds) {
  Ref<ulk::thread_wrapper_t> main = ulk::thread_wrapper_t::self();
  Ref<ulk::thread_wrapper_t> other;
  bool ran = false;
  std::jthread([&] {
    other = ulk::thread_wrapper_t::self();
    main->post([&] { ran = true; });
  }).join();

  // The join guarantees that the message is queued by now, yet it waits for this thread to ask.
  EXPECT_FALSE(ran);
  EXPECT_EQ(ulk::run_pending_messages(1min), 1u);
  EXPECT_TRUE(ran);
  EXPECT_EQ(other->post([] {}), ulk::thread_wrapper_t::kThreadEnded);
}

TEST(DataProtector, IsRepeatableAndTakesOnlyItsOwnText) {
  const auto protector = Dvn::CreateDataProtector("key one");
  Text sealed, again, opened;
  for (const Text& value : {Text(), Text("a"), Text(std::string("to\0ken", 6))}) {
    ASSERT_TRUE(protector->Encrypt(value, sealed, 0));
    ASSERT_TRUE(Dvn::CreateDataProtector("key one")->EncryptEx(value, again, 0));
    // Equal input gives equal output even from a separate protector with the same key.
    EXPECT_EQ(sealed, again);
    ASSERT_TRUE(protector->Decrypt(sealed, opened, 0));
    EXPECT_EQ(opened, value);
  }

  EXPECT_FALSE(Dvn::CreateDataProtector("key two")->Decrypt(sealed, opened, 0));
  for (const Text& foreign : {Text(), Text("token"), Text("===="), "AAAA" + sealed.Mid(4), " " + sealed}) {
    EXPECT_FALSE(protector->Decrypt(foreign, opened, 0)) << foreign;
  }
  EXPECT_EQ(Dvn::CreateDataProtector(""), nullptr);
}

TEST(DataProtector, GivesEveryThreadTheTextsThatStoredFilesHold) {
  const auto protector = Dvn::CreateDataProtector("key one");
  const auto check = [&](const Text& value, const Text& stored) {
    for (int round = 0; round < 100; ++round) {
      Text sealed, opened;
      ASSERT_TRUE(protector->Encrypt(value, sealed, 0) && protector->Decrypt(stored, opened, 0));
      ASSERT_EQ(sealed, stored);
      ASSERT_EQ(opened, value);
    }
  };
  // Declared after the protector and the lambda, so it is joined before either is destroyed.
  const std::jthread other(check, "ann", "zqYnd3iRTG2a0BB4Er4KqlSl/rI=");
  check("someone@chat.example.com", "+F+Vvu0o4uVGfDiWKq/LGBood0R9zAH3Gndz1NrjjILI4f5M7jCTZZ0=");
}

}  // namespace
}  // namespace qoro_data::test
