#include "chat/chat_fixture.h"
#include "qdata/chat/message_extras.h"
#include "storage/runner/runner.h"
#include "storage/store_registry.h"

namespace qoro_data::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A host's callback object, which the host frees when it no longer wants to hear.
class EncryptionCallback final : public IEncDBCallBack {
 public:
  explicit EncryptionCallback(std::vector<std::string>& heard) : heard_(heard) {}

  void OnContactDBEncrypted(const Text&, int result) override { Heard("contacts", result); }
  void OnAsynDBEncrypted(const Text&, int result) override { Heard("messages", result); }
  void OnSyncDBEncrypted(const Text&, int result) override { Heard("sync", result); }

 private:
  void Heard(const char* file, int result) { heard_.push_back(file + std::to_string(result)); }

  std::vector<std::string>& heard_;
};

class EncryptionCallbackTest : public ChatTest {
 protected:
  EncryptionCallbackTest() : ChatTest(NotOpened{}) {
    params.encrypted = 0;
    params.key = {};
    OpenChat();
    chat().Uninit();
    plain = params;
    params.encrypted = 1;
    params.key = kChatKey;
  }

  // Runs the three jobs, and leaves their results in this thread's queue.
  void EncryptInTheBackground(IEncDBCallBack* callback) {
    const DBEncCtx_s context{.key = params.key,
                             .legacySrc = Plain("").path,
                             .legacyDst = ChatDBFile("").path,
                             .asynSrc = Plain(".asyn").path,
                             .asynDst = ChatDBFile(".asyn").path,
                             .syncSrc = Plain(".sync").path,
                             .syncDst = ChatDBFile(".sync").path};
    ASSERT_TRUE(chat().AsynEncryptDBs(context, callback, nullptr));
    GetEncSQLOperationRunnerByDBType(DBType::kChat)->WaitForPosted();
  }

  DBFile Plain(const Text& infix) {
    std::swap(params, plain);
    DBFile file = ChatDBFile(infix);
    std::swap(params, plain);
    return file;
  }

  IMTableMgrInitParam plain;
  std::vector<std::string> heard;
};

TEST_F(EncryptionCallbackTest, NoEncryptionCallbackComesAfterUninitSoTheHostMayFreeIt) {
  auto* callback = new EncryptionCallback(heard);
  EncryptInTheBackground(callback);
  chat().Uninit();
  delete callback;
  WaitForWorkers();
  EXPECT_THAT(heard, IsEmpty());
}

TEST_F(EncryptionCallbackTest, TheEncryptionCallbacksComeAcrossAnInitOfThePlainFiles) {
  EncryptionCallback callback(heard);
  EncryptInTheBackground(&callback);
  std::swap(params, plain);
  OpenChat();
  WaitForWorkers();
  EXPECT_THAT(heard, ElementsAre("contacts1", "sync1", "messages1"));
  chat().Uninit();
}

class AtEvents final : public IAtEventDataCallBack {
 public:
  explicit AtEvents(int& heard) : heard_(heard) {}
  void OnAtEventsResult(const std::list<MMAtEventItem_s>&) override { ++heard_; }

 private:
  int& heard_;
};

TEST_F(ChatTest, NoReadCallbackComesAfterUninitSoTheHostMayFreeIt) {
  int heard = 0;
  auto* callback = new AtEvents(heard);
  ASSERT_TRUE(chat().AsynQueryAtEvents(callback));
  GetSQLOperationRunnerByDBType(DBType::kChat)->WaitForPosted();
  chat().Uninit();
  delete callback;
  WaitForWorkers();
  EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace qoro_data::test
