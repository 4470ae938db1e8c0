#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "platform/threads.h"
#include "qdata/calendar/calendar_data.h"
#include "qdata/mail/mail_data.h"
#include "qdata/phone/pbx_data.h"
#include "qdata/phone/sip_call_data_storage.h"
#include "storage/runner/runner.h"
#include "storage/sql/run_support.h"
#include "system/all_stores.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

using namespace std::chrono_literals;
using LongWorkTest = AllStoresTest;

constexpr int kWork = 1000;
constexpr int kCalls = 20;
// A page and more of each.
const Text kWorkText(std::string(1500, 'w'));

Text Id(const char* kind, int number) { return Text(kind) + Dvn::IntToString(number); }
Text TextOf(const char* kind, int number) { return "text of " + Id(kind, number); }

// The workers' pages are slow to encrypt and decrypt for a while, as on a loaded machine, so that their work
// holds a file past the bound on a wait for a host's transaction.
std::atomic<bool> slowWorkers = false;
std::atomic<std::chrono::steady_clock::time_point> slowUntil;

bool SlowWorkerCipher() {
  if (!slowWorkers) return false;
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  if (std::string_view(name).starts_with("qoro.") && std::chrono::steady_clock::now() < slowUntil.load())
    std::this_thread::sleep_for(5ms);
  return false;
}

class SlowWorkers {
 public:
  SlowWorkers() {
    slowUntil = std::chrono::steady_clock::now() + kTurnWait + 500ms;
    slowWorkers = true;
    SetCipherAllocationFailsHook(&SlowWorkerCipher);
  }
  SlowWorkers(const SlowWorkers&) = delete;
  SlowWorkers& operator=(const SlowWorkers&) = delete;
  ~SlowWorkers() {
    slowWorkers = false;
    SetCipherAllocationFailsHook(nullptr);
  }
};

// Each store's worker has much to store, slowly; meanwhile the host's thread goes on with its calls of every
// kind. None fails for the worker, and what they stored is there after a restart.
TEST_F(LongWorkTest, BesideEachStoresLongPostedWorkNoCallFailsAndEveryWriteOutlastsARestart) {
  logging::SetMinLogLevel(logging::kWarning);
  StartAll();
  for (StoreProbe& store : stores) ASSERT_TRUE(store.write("before", "text before")) << store.name;
  HeartBeatAll();
  WaitForWorkers();
  for (StoreProbe& store : stores) {
    SCOPED_TRACE(store.name);
    const SlowWorkers slow;
    if (std::string_view(store.name) == "calendar") {
      // A history sync comes in one call.
      std::vector<CalendarHistoryMeeting_s> sync;
      for (int number = 0; number < kWork; ++number)
        sync.push_back({.meeting_id = Id("work", number), .topic = kWorkText});
      ASSERT_TRUE(client().GetCalendarDBData()->SaveHistoryMeetings(sync));
    } else {
      for (int number = 0; number < kWork; ++number) ASSERT_TRUE(store.write(Id("work", number), kWorkText));
    }
    clock.Advance(16s);
    store.heartBeat();
    for (int number = 0; number < kCalls; ++number) {
      EXPECT_TRUE(store.write(Id("call", number), TextOf("call", number)));
      EXPECT_EQ(store.read("before"), "text before");
      if (store.writesAtOnce) {
        EXPECT_EQ(store.read(Id("call", number)), TextOf("call", number));
      }
      store.search("text");
      ulk::run_pending_messages();
    }
  }
  Stop();

  StartAll();
  for (const StoreProbe& store : stores) {
    for (int number = 0; number < kCalls; ++number)
      EXPECT_EQ(store.read(Id("call", number)), TextOf("call", number)) << store.name;
    for (int number = 0; number < kWork; number += 37)
      EXPECT_EQ(store.read(Id("work", number)), kWorkText) << store.name;
  }
  EXPECT_FALSE(log.Contains("[HandleTurn] another thread kept its turn"));
}

// Another thread of the host holds a transaction of the application database for longer than a call waits.
// Each call answers false and stores nothing, or answers true and its write is there after a restart.
TEST_F(LongWorkTest, BesideAHostsLongTransactionEachCallStoresWhatItAnswersTrueFor) {
  logging::SetMinLogLevel(logging::kWarning);
  StartAll();
  std::promise<void> begun;
  std::future<void> transaction = std::async(std::launch::async, [&] {
    EXPECT_TRUE(client().BeginTransaction(true));
    begun.set_value();
    std::this_thread::sleep_for(kTurnWait + 500ms);
    EXPECT_TRUE(client().CommitTransaction());
  });
  begun.get_future().wait();
  std::map<std::string, std::vector<bool>> answered;
  for (int number = 0; number < 2; ++number) {
    for (StoreProbe& store : stores)
      answered[store.name].push_back(store.write(Id("call", number), TextOf("call", number)));
  }
  transaction.wait();
  HeartBeatAll();
  Stop();

  StartAll();
  for (const StoreProbe& store : stores) {
    for (int number = 0; number < 2; ++number) {
      const std::optional<Text> read = store.read(Id("call", number));
      if (answered[store.name][number]) {
        EXPECT_EQ(read, TextOf("call", number)) << store.name;
      } else {
        EXPECT_EQ(read, std::nullopt) << store.name;
      }
    }
  }
}

bool OnAWorker() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return std::string_view(name).starts_with("qoro.");
}

// Once, on a worker thread: the cipher cannot get a context for a page that it reads.
std::atomic<int> workerStrikes = 0;
bool StrikeAWorkerOnce() { return OnAWorker() && workerStrikes-- == 1; }

// The same, and with `workerUnreadable` no read of a worker thread succeeds from then on until it is lifted:
// the worker's check of the file cannot tell.
std::atomic<bool> workerUnreadable = false;
std::atomic<bool> workerReadsFail = false;
bool StrikeAWorkerOnceAndThenItsReads() {
  if (!StrikeAWorkerOnce()) return false;
  if (workerUnreadable) workerReadsFail = true;
  return true;
}
bool FailTheWorkersReads() { return workerReadsFail && OnAWorker(); }

// A failure of the moment on the worker looks like damage, and a check of the whole file tells the two apart.
// The worker runs it before it tells the host's thread, which only hears the answer.
TEST_F(LongWorkTest, ACipherFailureOfTheMomentIsCheckedOnTheWorkerAndNotOnTheHostsThread) {
  StartAll();
  StoreProbe& messages = Store("chat");
  for (int number = 0; number < 200; ++number) ASSERT_TRUE(messages.write(Id("work", number), kWorkText));
  messages.heartBeat();
  WaitForWorkers();
  Stop();
  StartAll();
  WaitForWorkers();

  log.Clear();
  workerStrikes = 1;
  SetCipherAllocationFailsHook(&StrikeAWorkerOnce);
  messages.search("text");
  chat().GetIndexSQLOperationRunner()->WaitForPosted();
  SetCipherAllocationFailsHook(nullptr);
  ASSERT_LE(workerStrikes, 0) << "nothing was struck";
  const size_t checks = log.Count("[SQLConnection::SettleCorruption]");
  EXPECT_EQ(checks, 1u);
  ulk::run_pending_messages();
  messages.heartBeat();
  EXPECT_EQ(log.Count("[SQLConnection::SettleCorruption]"), checks);
  EXPECT_EQ(messages.read(Id("work", 7)), kWorkText);
}

// The host's thread, whose work the steps below are measured by.
std::thread::id hostThread;

// The reads of database files that the host's thread made in `step`: its work there, which a loaded machine
// makes slower but no larger. A check of a whole file reads each of its pages.
std::atomic<int64_t> hostReads = 0;
bool CountTheHostsReads() {
  if (std::this_thread::get_id() == hostThread) ++hostReads;
  return false;
}
int64_t ReadsOf(const std::function<void()>& step) {
  hostThread = std::this_thread::get_id();
  hostReads = 0;
  SetReadFailsHook(&CountTheHostsReads);
  step();
  SetReadFailsHook(nullptr);
  return hostReads;
}

// Fewer than a check of the whole file reads, which is each of its pages. The brief checks that a call makes
// on its own thread stop after a time in which no machine reads most of a file this size: about a fifth on a
// machine of 15 cores shared with other work, and less the more that work takes.
int64_t NotReadWhole(const DBFile& file) { return LookAtFile(file.path).size / file.cipherPageSize * 3 / 4; }

// The phone store has no worker: every call runs on the host's thread, and so would the check of the whole
// file that tells a failure of the moment from damage, for seconds in a file of this size. Neither a release
// nor the next start waits for it, and the file, which is sound, stays whole.
TEST_F(LongWorkTest, ACipherFailureOfTheMomentInALargePhoneStoreHoldsNeitherItsReleaseNorItsNextStart) {
  logging::SetMinLogLevel(logging::kWarning);
  StartAll();
  const auto phone = [this]() -> ISipCallDataStorage& { return *client().GetSipCallDataStorage(); };
  constexpr int kMessages = 300'000;
  const Text session = "many@x";
  const Text text(std::string(300, 'p'));
  qSipMessageItemData first;
  first.message_id = Id("work", 0);
  first.session_id = session;
  first.msg_text = text;
  ASSERT_TRUE(phone().GetMessageTableOfSession(session)->AddMessage(&first));
  Stop();
  // A long history, laid out past the module: one call at a time it would take minutes under a sanitizer.
  RawDB(Store("phone").files.front())
      .Run("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
           Dvn::IntToString(kMessages - 1) +
           ") insert into \"session_id_many@x\" (message_id, session_id, msg_text) select 'work' || i, "
           "session_id, msg_text from n, \"session_id_many@x\" where message_id = 'work0';");
  const DBFile& file = Store("phone").files.front();
  const int64_t size = LookAtFile(file.path).size;
  ASSERT_GT(size, 100'000'000);

  const auto reads = [&](int number) {
    qSipMessageItemData message;
    IPBXMessageTable* const table = phone().GetMessageTableOfSession(session);
    return table && table->QueryMessage(Id("work", number), &message) && message.msg_text == text;
  };
  const auto initialize = [&] {
    SecretText keyInUse;
    EXPECT_TRUE(phone().Initialize(PhoneKeys(kSipMainDB), keyInUse));
  };
  // A page read on a cold cache that the cipher cannot decrypt once.
  const auto strike = [&] {
    const FaultInjector failure(Fault::kOneCipherFailure, 0);
    qSipMessageItemData message;
    EXPECT_FALSE(
        phone().GetMessageTableOfSession(session)->QueryMessage(Id("work", kMessages / 2), &message));
    EXPECT_FALSE(phone().IsDBValid()) << "nothing was struck";
  };
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "released, then initialised" : "initialised");
    StartAll();
    strike();
    const int64_t held = ReadsOf([&] {
      if (released) phone().Release();
      initialize();
    });
    EXPECT_LT(held, NotReadWhole(file)) << "file of " << size << " bytes";
    EXPECT_TRUE(phone().IsDBValid());
    EXPECT_TRUE(reads(kMessages / 2) && reads(kMessages - 1));
    Stop();
  }
  StartAll();
  RecordList<qSipMessageItemData> messages;
  ASSERT_TRUE(phone().GetMessageTableOfSession(session)->QueryAllMessages(messages));
  EXPECT_EQ(messages.size(), kMessages);
  EXPECT_TRUE(std::ranges::all_of(messages, [&](const auto& message) { return message->msg_text == text; }));
}

// Some hundred MB of rows that no store reads, laid out past the module.
void Inflate(const DBFile& file) {
  RawDB(file).Run(
      "create table ballast (b blob); with recursive n(i) as (select 1 union all select i + 1 from n where "
      "i < 150000) insert into ballast select zeroblob(1200) from n;");
}

// From its strike on, the host's thread cannot get a cipher context three times: a failure of the moment that
// lasts through the open's second look at the key.
std::atomic<int> hostCiphers = 0;
std::atomic<int> hostStrikeAt = 0;
bool StrikeTheHostsOpen() {
  if (std::this_thread::get_id() != hostThread) return false;
  const int number = hostCiphers++;
  return number >= hostStrikeAt && number < hostStrikeAt + 3;
}

struct OpeningCase {
  const char* store;
  // Of the file that is made large.
  size_t file;
  // Names of its connections.
  std::vector<const char*> connections;
  // Before each open, unstruck and untimed.
  std::function<void(LongWorkTest&)> close = [](LongWorkTest&) {};
  std::function<void(LongWorkTest&)> open;
  // Once heart beats have opened the file again.
  std::function<bool(LongWorkTest&)> ready;
};

// A file that looks damaged as a store's Init opens it: the cipher could not get a context for a moment. The
// check of the whole file that tells that from damage would hold the host's thread for seconds in a file of
// this size: it runs behind the store's worker, and a later heart beat opens the file, which is sound and
// stays whole.
const std::vector<OpeningCase>& OpeningCases() {
  static const std::vector<OpeningCase> cases = {
      {.store = "phone",
       .file = 1,
       .connections = {"qoro.sip.index.enc3.db"},
       .close = [](LongWorkTest& test) { test.client().GetPBXData()->Reset(); },
       .open = [](LongWorkTest& test) { test.client().GetPBXData()->Init(test.PhoneKeys(kSipIndexDB)); },
       // It has missed what was written meanwhile, and the host fills it again.
       .ready =
           [](LongWorkTest& test) {
             IQoroPBXData* const index = test.client().GetPBXData();
             return index->IsIndexDBReady() && index->IsIndexDBNewlyCreated();
           }},
      {.store = "mail",
       .file = 0,
       .connections = {"syn_mail_db", "asyn_mail_db"},
       .open = [](LongWorkTest& test) { test.Store("mail").open(); },
       .ready = [](LongWorkTest& test) { return test.Store("mail").write(Id("late", 0), "late"); }},
      {.store = "chat",
       .file = 5,
       .connections = {"enc_sync_msg_db", "enc_asyn_msg_db"},
       .open = [](LongWorkTest& test) { test.Store("chat").open(); },
       .ready = [](LongWorkTest& test) { return test.Store("chat").write(Id("late", 0), "late"); }},
      {.store = "chat",
       .file = 7,
       .connections = {"index_db"},
       .open = [](LongWorkTest& test) { test.Store("chat").open(); },
       .ready = [](LongWorkTest& test) { return test.Store("chat").write(Id("late", 1), "late"); }},
  };
  return cases;
}

// Each store's case on its own, as each makes a file of some 180 MB and reads it.
class LongWorkOpeningTest : public LongWorkTest, public testing::WithParamInterface<size_t> {};

TEST_P(LongWorkOpeningTest, AFileThatLooksDamagedAsItsInitOpensItHoldsNotTheHostsThread) {
  const OpeningCase& trial = OpeningCases()[GetParam()];
  StartAll();
  StoreProbe& store = Store(trial.store);
  ASSERT_TRUE(store.write(Id("work", 0), kWorkText));
  HeartBeatAll();
  Stop();
  const DBFile& file = store.files[trial.file];
  Inflate(file);
  const int64_t size = LookAtFile(file.path).size;
  ASSERT_GT(size, 100'000'000);

  StartAll();
  hostThread = std::this_thread::get_id();
  hostCiphers = 0;
  hostStrikeAt = INT_MAX;
  trial.close(*this);
  SetCipherAllocationFailsHook(&StrikeTheHostsOpen);
  // What an open with no strike reads. The check of the whole file would add each page of it.
  const int64_t sound = ReadsOf([&] { trial.open(*this); });
  SetCipherAllocationFailsHook(nullptr);
  const int ciphers = hostCiphers;
  // Where the strike lands moves with the code: the first that marks one of the file's connections, from
  // both ends of the open.
  bool struck = false;
  for (int tried = 0; tried < ciphers && !struck; ++tried) {
    const int at = tried % 2 == 0 ? tried / 2 : ciphers - 1 - tried / 2;
    trial.close(*this);
    const size_t first = log.Lines();
    hostCiphers = 0;
    hostStrikeAt = at;
    SetCipherAllocationFailsHook(&StrikeTheHostsOpen);
    const int64_t reads = ReadsOf([&] { trial.open(*this); });
    SetCipherAllocationFailsHook(nullptr);
    // Not the phone's probe of its files, which leaves the index closed.
    struck = log.CountFrom(first, "cannot be read now") == 0 &&
             std::ranges::any_of(trial.connections, [&](const char* name) {
               return log.CountFrom(first, Text("DBPerformanceTuning db_corrupted. name: ") + name) > 0;
             });
    if (struck) {
      EXPECT_LT(reads, sound + NotReadWhole(file))
          << "file of " << size << " bytes, struck at " << at << ", " << sound << " reads with no strike";
    }
  }
  ASSERT_TRUE(struck) << "nothing was struck";
  HeartBeatAll();
  HeartBeatAll();
  EXPECT_TRUE(trial.ready(*this));
  EXPECT_EQ(store.read(Id("work", 0)), kWorkText);
  EXPECT_EQ(RawDB(file).Value("select count(*) from ballast"), "150000");
  Stop();
}

INSTANTIATE_TEST_SUITE_P(Each, LongWorkOpeningTest, testing::Range<size_t>(0, OpeningCases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           const OpeningCase& trial = OpeningCases()[info.param];
                           return std::string(trial.store) + "File" + std::to_string(trial.file);
                         });

// The closes of the mail file short of Uninit, each of which makes the heart beat's repair first.
struct MailClose {
  const char* name;
  void (*close)(LongWorkTest&);
};
constexpr MailClose kMailCloses[] = {
    {"term", [](LongWorkTest& test) { test.client().GetMailData()->Term(); }},
    {"reset", [](LongWorkTest& test) { test.client().GetMailData()->Reset(); }},
    {"init", [](LongWorkTest& test) { test.Store("mail").open(); }},
    {"other",
     [](LongWorkTest& test) {
       test.client().GetMailData()->Init("user", "other@example.com", "U2",
                                         Text(LongWorkTest::kKeyMarker) + " of mail");
     }},
};

// Mail keeps the writes that met what looks like damage, and a close decides whether they run again or go
// with the file. Where the worker's check could not tell, or a read of the host's thread met what looks like
// damage too, the check that tells would read the whole file on the host's thread. Term, Reset and Init read
// for about as long as an ordinary call, and the kept writes run again, at the close or at the file's next
// Init, also after another account's, each once.
TEST_F(LongWorkTest, AMailCloseWithWritesKeptAfterDamageHoldsNotTheHostsThread) {
  StartAll();
  StoreProbe& mail = Store("mail");
  ASSERT_TRUE(mail.write(Id("work", 0), kWorkText));
  HeartBeatAll();
  WaitForWorkers();
  Stop();
  const DBFile& file = mail.files.front();
  Inflate(file);
  const int64_t size = LookAtFile(file.path).size;
  ASSERT_GT(size, 100'000'000);

  std::vector<std::pair<Text, Text>> written;
  for (const bool workerCannotTell : {true, false}) {
    for (const auto& [close, closing] : kMailCloses) {
      const Text name = Text(close) + (workerCannotTell ? "-untold" : "-hostread");
      SCOPED_TRACE(name.c_str());
      StartAll();
      WaitForWorkers();
      // The worker's batch meets a failure of the moment, and its check finds the file sound or cannot tell.
      workerStrikes = 1;
      workerUnreadable = workerCannotTell;
      SetCipherAllocationFailsHook(&StrikeAWorkerOnceAndThenItsReads);
      SetReadFailsHook(&FailTheWorkersReads);
      ASSERT_TRUE(mail.write(name + "0", name));
      written.emplace_back(name + "0", name);
      client().GetMailData()->Flush();
      WaitForWorkers();
      SetCipherAllocationFailsHook(nullptr);
      SetReadFailsHook(nullptr);
      workerReadsFail = false;
      ASSERT_LE(workerStrikes, 0) << "nothing was struck";
      // Calls give false while the worker's check has not told; one that gives true is stored.
      const bool second = mail.write(name + "1", name);
      if (second) written.emplace_back(name + "1", name);
      if (!workerCannotTell) {
        // A read of the host's thread meets one, before the notice of the worker's is delivered.
        hostThread = std::this_thread::get_id();
        hostCiphers = 0;
        hostStrikeAt = 0;
        SetCipherAllocationFailsHook(&StrikeTheHostsOpen);
        mail.read(Id("work", 0));
        SetCipherAllocationFailsHook(nullptr);
        ASSERT_GT(hostCiphers, 0) << "nothing was struck";
      }

      const int64_t reads = ReadsOf([&] { closing(*this); });
      EXPECT_LT(reads, NotReadWhole(file)) << "file of " << size << " bytes";
      mail.open();
      HeartBeatAll();
      WaitForWorkers();
      HeartBeatAll();
      WaitForWorkers();
      EXPECT_EQ(mail.read(name + "0"), name);
      Stop();
    }
  }
  StartAll();
  for (const auto& [id, text] : written) EXPECT_EQ(mail.read(id), text) << id.c_str();
  EXPECT_EQ(mail.read(Id("work", 0)), kWorkText);
  Stop();
  EXPECT_EQ(RawDB(file).Value("select count(*) from qoro_mail"),
            Dvn::IntToString(static_cast<int>(written.size()) + 1).str());
  EXPECT_EQ(RawDB(file).Value("select count(*) from ballast"), "150000");
}

// Tens of thousands of mails with a hundred words each, laid out past the module through the triggers of the
// full-text index: checking or making that index again reads all of them.
constexpr int kIndexedMails = 20'000;
constexpr int kIndexedText = 800;
void FillMailIndex(const DBFile& file) {
  RawDB(file).Run(
      "create temp table words as with recursive n(j) as (select 0 union all select j + 1 from n where j < "
      "3000) select group_concat('word' || j, ' ') as t from n;"
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
      Dvn::IntToString(kIndexedMails) +
      ") insert into qoro_mail (msgQid, threadQid, msgId, internalDate, subject, plainTextData) select 'bulk' "
      "|| i, 'bulk' || i, 'bulk' || i, i, 'subject ' || i, substr((select t from words), 1 + (i * 97) % 20000, " +
      Dvn::IntToString(kIndexedText) + ") from n;");
}

// A page of the mail index that cannot be read fails every insert into the mail table through its trigger,
// and the writes that met it wait on the worker. Before they run again, the index is checked and made again,
// which reads it whole: a close short of Uninit leaves that to the worker after the file's next Init, and the
// heart beats then open the file and run the writes, each once, also after another account's Init.
TEST_F(LongWorkTest, AMailCloseWithWritesKeptAfterDamageInItsIndexLeavesTheIndexRepairToTheWorker) {
  logging::SetMinLogLevel(logging::kWarning);
  StartAll();
  StoreProbe& mail = Store("mail");
  ASSERT_TRUE(mail.write(Id("work", 0), kWorkText));
  HeartBeatAll();
  Stop();
  const DBFile& file = mail.files.front();
  FillMailIndex(file);
  DamageTable(file, "qoro_mail_index_segdir");
  const Text damaged = file.path + ".damaged";
  std::filesystem::copy_file(file.path.str(), damaged.str());

  for (const auto& [close, closing] : kMailCloses) {
    SCOPED_TRACE(close);
    RemoveDatabase(file.path);
    std::filesystem::copy_file(damaged.str(), file.path.str());
    StartAll();
    const Text name(close);
    std::vector<Text> written;
    for (int number = 0; number < 2; ++number) {
      ASSERT_TRUE(mail.write(name + Dvn::IntToString(number), name));
      written.push_back(name + Dvn::IntToString(number));
    }
    client().GetMailData()->Flush();
    WaitForWorkers();
    ASSERT_FALSE(mail.read(name + "0")) << "nothing was kept";
    // Calls give false until the repair; one that gives true is stored.
    if (mail.write(name + "2", name)) written.push_back(name + "2");

    // Making the index again would read every mail's text.
    EXPECT_LT(ReadsOf([&] { closing(*this); }), kIndexedMails * kIndexedText / file.cipherPageSize / 2);
    // The file's Init sends the repair of the index to the worker, and the next beat opens the file.
    mail.open();
    HeartBeatAll();
    for (const bool restarted : {false, true}) {
      SCOPED_TRACE(restarted ? "restarted" : "repaired");
      if (restarted) {
        Stop();
        StartAll();
      }
      for (const Text& id : written) EXPECT_EQ(mail.read(id), name) << id.c_str();
      EXPECT_EQ(mail.read(Id("work", 0)), kWorkText);
      hits = 0;
      mail.search(name);
      mail.search("word17");
      WaitForWorkers();
      EXPECT_EQ(hits, written.size() + 10);
    }
    Stop();
    EXPECT_EQ(RawDB(file).Value("select count(*) from qoro_mail where subject = '" + name + "'"),
              Dvn::IntToString(static_cast<int>(written.size())).str());
    EXPECT_EQ(RawDB(file).Value("select count(*) from qoro_mail"),
              Dvn::IntToString(kIndexedMails + 1 + static_cast<int>(written.size())).str());
  }
}

// The old key's message file, with the message "work" in it, made large.
DBFile LargeOldKeyMessageFile(LongWorkTest& test) {
  test.StartAll();
  StoreProbe& messages = test.Store("chat");
  EXPECT_TRUE(messages.write(Id("work", 0), kWorkText));
  test.HeartBeatAll();
  test.Stop();
  const DBFile file = messages.files[5];
  Inflate(file);
  EXPECT_GT(LookAtFile(file.path).size, 100'000'000);
  return file;
}

// The start in key mode 1 with a new key that carries the old key's files over.
IMTableMgrInitParam KeyMode1(const IMTableMgrInitParam& params) {
  IMTableMgrInitParam next = params;
  next.oldKey = params.key;
  next.key = LongWorkTest::kChatKey;
  next.keyMode = 1;
  return next;
}

// Before the copy of its recent history, an encrypted Init in key mode 1 beside the old key's message file
// checks that file, which only its damage would let it leave behind. A sound file of this size would be read
// whole on the host's thread: Init reads for about as long as an ordinary call, gives false as before, and
// the file stays whole for the copy.
TEST_F(LongWorkTest, AnInitBesideTheOldKeysLargeMessageFileHoldsNotTheHostsThread) {
  const DBFile file = LargeOldKeyMessageFile(*this);
  const int64_t size = LookAtFile(file.path).size;

  StartAll();
  // What an open of that file reads.
  const int64_t sound = ReadsOf([&] { EXPECT_TRUE(chat().Init(params)); });
  const IMTableMgrInitParam next = KeyMode1(params);
  for (int round = 0; round < 2; ++round) {
    const int64_t reads = ReadsOf([&] { EXPECT_FALSE(chat().Init(next)); });
    EXPECT_LT(reads, sound + NotReadWhole(file))
        << "file of " << size << " bytes, " << sound << " reads for an open";
  }
  EXPECT_TRUE(chat().Init(params));
  EXPECT_EQ(Store("chat").read(Id("work", 0)), kWorkText);
  Stop();
  EXPECT_EQ(RawDB(file).Value("select count(*) from ballast"), "150000");
}

// The same file damaged deep inside, where the check of the first part cannot reach: the whole check goes to
// the worker, and the Init after it has told goes on, as the damage of a source costs its copy nothing.
TEST_F(LongWorkTest, AnInitBesideTheOldKeysLargeMessageFileDamagedDeepInsideGoesOnOnceTheWorkerHasReadIt) {
  const DBFile file = LargeOldKeyMessageFile(*this);
  std::string bytes = ReadFile(file.path);
  WriteFile(file.path, bytes.replace(bytes.size() / 2, 8'192, 8'192, 'x'));
  bytes.clear();

  StartAll();
  const IMTableMgrInitParam next = KeyMode1(params);
  EXPECT_LT(ReadsOf([&] { EXPECT_FALSE(chat().Init(next)); }), NotReadWhole(file));
  WaitForWorkers();
  EXPECT_LT(ReadsOf([&] { EXPECT_TRUE(chat().Init(next)); }), NotReadWhole(file));
  Stop();
}

}  // namespace
}  // namespace qoro_data::test
