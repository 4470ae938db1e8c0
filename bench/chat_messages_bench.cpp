// Saving, opening and searching chats on an encrypted, partitioned account. The floor works on a copy of the
// account's empty files, and like the module it writes messages and index on a thread each, 128 to a commit.
// It searches as the module must: the query runs on a second thread, which reads the hits and the index's
// copies of their messages into the records that the host gets and hands them back through a queue.

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

#include "harness.h"
#include "module_host.h"
#include "platform/threads.h"
#include "qdata/chat/messenger_data.h"
#include "qdata/chat/setup.h"
#include "storage/runner/runner.h"
#include "storage/sql/sql.h"
#include "storage/tokenizer/tokenizer.h"

namespace qoro_data::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

constexpr char kUser[] = "ada@example.com";
constexpr char kKey[] = "the key of the chat files";
constexpr int kPartitionPageSize = 4096;
// The host waits for the workers after so many messages.
constexpr int kBurst = 10'000;
constexpr int kPageSize = 50;
// One message in 10,000 has the first, and one in 10 the second.
constexpr char kRareWord[] = "zeppelin";
constexpr char kCommonWord[] = "meeting";
// A search for the rare word takes well under a millisecond, so a try is this many of them.
constexpr int kRareSearches = 200;
// Of each read, for each side.
constexpr int kReadTries = 7;

struct Size {
  int messages;
  int sessions;
};

// Our side's save.
struct Times {
  Seconds save{}, caller{};
};

Text SessionID(int session) { return "room" + Dvn::IntToString(session) + "@conference.example.com"; }

std::vector<MMMessageItem_s> Burst(int first, Size size) {
  std::mt19937 random(first);
  // Reserved, as a vector grown to this size would hold half as much again, and twice that while it grows.
  std::vector<MMMessageItem_s> messages;
  messages.reserve(kBurst);
  for (int i = first; i < first + kBurst; ++i) {
    Text body = i % 10'000 == 1 ? kRareWord : i % 10 == 0 ? kCommonWord : "so";
    for (int word = 0; word < 10; ++word) body += " word" + Dvn::UInt64ToString(random() % 5000);
    const int64_t time = 1'700'000'000'000 + i;
    messages.push_back({.msgTime = Dvn::Time::FromTimeTInMS(time),
                        .senderName = "Ada Lovelace",
                        .buddyID = "ada@example.com",
                        .groupID = SessionID(static_cast<int>(random() % size.sessions)),
                        .msgType = 0,
                        .body = body,
                        .msgState = 2,
                        .messageID = "message-" + Dvn::IntToString(i),
                        .messageTimestamp = Dvn::Int64ToString(time)});
  }
  return messages;
}

// Counts the messages of each result.
class Counter : public IMsgDataCallBack, public ISearchMSGIndexDataCallBack {
 public:
  size_t Await() {
    while (!count_) ulk::run_pending_messages(1s);
    return *std::exchange(count_, std::nullopt);
  }

 private:
  void OnMessagesResult(const Text&, bool, const MessagesBySession& messages) override {
    count_ = messages.empty() ? 0 : messages.begin()->second.size();
  }
  void OnSearchMSGIndexResult(const Text&, const std::vector<MsgIndexHitItem_s>& hits,
                              const MessagesBySession&) override {
    count_ = hits.size();
  }
  void OnThreadsResult(const Text&, bool, const Text&, const MessagesByID&,
                       const CommentsByThread&) override {}
  void OnThreadCommentsResult(const Text&, bool, const Text&, const CommentsByThread&) override {}
  void OnMessagePartsResult(const Text&, bool, const PartsByMessage&) override {}
  void OnMessagePartsKind6Result(const Text&, bool, const Text&, const PartsByMessage&) override {}
  void OnMessagePartsKind7Result(const Text&, bool, const Text&, const PartsByMessage&) override {}
  void OnSessionExpiredMessagesResult(const Text&, bool, const MessagesBySession&) override {}

  std::optional<size_t> count_;
};

void WaitForCommits(IQoroMobileMessengerData& chat) {
  chat.NotifyAppInActive();
  chat.GetSQLOperationRunner()->WaitForPosted();
  chat.GetIndexSQLOperationRunner()->WaitForPosted();
  ulk::run_pending_messages();
}

// The module's side: an open account, its sessions and the host's callbacks.
class OurAccount {
 public:
  OurAccount(const Round& round, Size size) : host_(round), chat_(*host_.client().GetMobileMessengerData()) {
    Open();
    for (int session = 0; session < size.sessions; ++session) chat_.MarkSessionAllRead(SessionID(session));
    WaitForCommits(chat_);
    const Text folder = chat_.GetUserDataFolder();
    chat_.Uninit();
    fs::copy(folder.str(), round.Path("floor").str());
    Open();
    WaitForCommits(chat_);
  }

  // Adds to times.save and times.caller.
  void Save(const std::vector<MMMessageItem_s>& messages, Times& times) {
    times.save += TimeOf([&] {
      times.caller += TimeOf([&] {
        for (const MMMessageItem_s& message : messages) Require(chat_.InsertMessage(message), "saving");
      });
      WaitForCommits(chat_);
    });
  }

  void ReadLatest(Size size) {
    for (int session = 0; session < size.sessions; ++session) {
      Require(chat_.AsynQueryLatestMessages({SessionID(session)}, &counter_, kPageSize, requestID_) &&
                  counter_.Await() == kPageSize,
              "the latest messages");
    }
  }

  size_t Search(const char* word) {
    Require(chat_.AsynSearchMessageIndex({.keyword = word}, requestID_, &counter_), word);
    return counter_.Await();
  }

 private:
  void Open() {
    IMTableMgrInitParam account{
        .secondaryId = kUser, .idKind = 1, .encrypted = 1, .key = kKey, .enablePartitionDB = 1};
    Require(chat_.Init(account), "opening the chat store");
  }

  ModuleHost host_;
  IQoroMobileMessengerData& chat_;
  Counter counter_;
  Text requestID_;
};

const char* ColumnText(sqlite3_stmt* statement, int column) {
  return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
}

// The cheapest hand-over to a second thread and back: one job at a time, under one mutex, with a condition
// for each way.
class Handover {
 public:
  Handover() : thread_([this] { Serve(); }) {}
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;
  ~Handover() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    posted_.notify_one();
  }

  // Runs `job` on the thread, which leaves its result in the queue, and takes that out.
  template <class Result>
  Result Run(std::function<Result()> job) {
    std::optional<Result> queue;
    std::unique_lock lock(mutex_);
    job_ = [&] {
      Result result = job();
      {
        const std::lock_guard back(mutex_);
        queue.emplace(std::move(result));
      }
      done_.notify_one();
    };
    // Woken after the unlock, so that the thread does not wake only to wait for the mutex.
    lock.unlock();
    posted_.notify_one();
    lock.lock();
    done_.wait(lock, [&] { return queue.has_value(); });
    return std::move(*queue);
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    while (true) {
      posted_.wait(lock, [this] { return job_ || stopping_; });
      if (!job_) return;
      const std::function<void()> job = std::exchange(job_, nullptr);
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable posted_, done_;
  std::function<void()> job_;
  bool stopping_ = false;
  std::jthread thread_;
};

// What the host gets of a search.
struct Found {
  std::vector<MsgIndexHitItem_s> hits;
  MessagesBySession messages;
};

Text ColumnString(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column));
}

// A row of the index's copies, in their stored order after the row id.
MMMessageItem_s ReadCachedMessage(sqlite3_stmt* row) {
  int column = 1;
  const auto text = [&] { return ColumnString(row, column++); };
  const auto number = [&] { return sqlite3_column_int64(row, column++); };
  MMMessageItem_s m;
  m.messageID = text();
  m.msgTime = Dvn::Time::FromTimeT(number());
  m.senderName = text();
  m.groupID = text();
  m.buddyID = text();
  m.body = text();
  m.sentByMe = static_cast<int32_t>(number());
  m.msgType = static_cast<int32_t>(number());
  m.msgState = static_cast<int32_t>(number());
  m.readed = static_cast<int32_t>(number());
  m.messageTimestamp = Dvn::Int64ToString(number());
  m.messageAtList = text();
  m.messageOption = static_cast<uint32_t>(number());
  m.senderResource = text();
  m.prevTimeStamp = number();
  m.feature = number();
  m.editActionTime = number();
  m.giphyID = text();
  if (const int64_t milliseconds = number()) m.msgTime = Dvn::Time::FromTimeTInMS(milliseconds);
  m.msgSubType = number();
  m.local_last_comment_t = number();
  m.last_comment_t = number();
  m.thread_id = text();
  m.comments_count = number();
  m.last_emoji_t = number();
  m.followed = number();
  m.thread_owner = text();
  m.thread_t = number();
  m.expire_t = number();
  m.atFlag = number();
  return m;
}

class BareAccount {
 public:
  explicit BareAccount(const Text& folder) {
    for (const auto& entry : fs::directory_iterator(folder.str())) {
      const Text path = entry.path().string();
      if (!path.view().ends_with(".db")) continue;
      if (path.Contains(".im_part"))
        AddPartition(partitions_.emplace_back(DBFile{path, kKey, kPartitionPageSize}));
      if (path.Contains(".idx.")) index_.emplace(DBFile{path, kKey});
    }
    Require(index_ && !partitions_.empty(), "the floor's files");
    index_->Run(kPragmas);
    RegisterTokenizer(index_->Handle());
    indexInsert_ = index_->Prepare("insert into mm_msg_cache_table values (null," + Placeholders(30) + ");");
    search_ = index_->Prepare(
        "select messageID,groupID,buddyID,offsets(mm_msg_index_table),0 as matchType from mm_msg_index_table "
        "where body match ? order by messageTimestamp desc limit 1000;");
  }

  void Save(const std::vector<MMMessageItem_s>& messages) {
    const auto batches = Chunks(messages, kMaxPendingWrites);
    const std::jthread indexer([&] {
      for (const auto& batch : batches) {
        index_->Run("begin;");
        for (const MMMessageItem_s& message : batch) Insert(indexInsert_, message, 0);
        index_->Run("commit;");
      }
    });
    for (const auto& batch : batches) {
      for (BareDB& partition : partitions_) partition.Run("begin;");
      for (const MMMessageItem_s& message : batch) Insert(sessions_.at(message.groupID).insert, message, "");
      for (BareDB& partition : partitions_) partition.Run("commit;");
    }
  }

  void ReadLatest() {
    for (const auto& [id, session] : sessions_) Require(Execute(session.latest, kPageSize) == kPageSize, id);
  }

  size_t Search(const char* word) {
    return handover_.Run<Found>([this, word] { return Find(word); }).hits.size();
  }

 private:
  static constexpr char kPragmas[] = "PRAGMA synchronous = NORMAL; PRAGMA journal_mode=WAL;";

  struct Session {
    sqlite3_stmt* insert;
    sqlite3_stmt* latest;
  };

  void AddPartition(BareDB& partition) {
    partition.Run(kPragmas);
    sqlite3_stmt* tables = partition.Prepare("select name from sqlite_master where name glob 'msg_t_*';");
    while (sqlite3_step(tables) == SQLITE_ROW) {
      const Text table = ColumnText(tables, 0);
      sessions_[table.Mid(std::strlen("msg_t_")) + "@conference.example.com"] = {
          partition.Prepare("insert into " + table + " values (" + Placeholders(30) + ");"),
          partition.Prepare("select * from " + table + " order by messageTimestamp desc limit ?;")};
    }
  }

  // On the hand-over's thread.
  Found Find(const char* word) {
    Found found;
    std::vector<Text> ids;
    BindValue(search_, 1, word);
    while (sqlite3_step(search_) == SQLITE_ROW) {
      MsgIndexHitItem_s hit{.sessionID = ColumnString(search_, 1),
                            .messageID = ColumnString(search_, 0),
                            .offsets = ColumnString(search_, 3)};
      if (hit.messageID.IsEmpty()) continue;
      if (hit.sessionID.IsEmpty()) hit.sessionID = ColumnString(search_, 2);
      ids.push_back(hit.messageID);
      found.hits.push_back(std::move(hit));
    }
    sqlite3_reset(search_);
    for (const auto& chunk : Chunks(ids, 999)) {
      sqlite3_stmt*& lookup = lookups_[chunk.size()];
      if (!lookup) {
        lookup = index_->Prepare("select * from mm_msg_cache_table where messageID in (" +
                                 Placeholders(chunk.size()) + ");");
      }
      int parameter = 0;
      for (const Text& id : chunk) BindValue(lookup, ++parameter, id.view());
      while (sqlite3_step(lookup) == SQLITE_ROW) {
        MMMessageItem_s message = ReadCachedMessage(lookup);
        const Text& session = message.groupID.IsEmpty() ? message.buddyID : message.groupID;
        if (message.messageID.IsEmpty() || session.IsEmpty()) continue;
        found.messages[session].try_emplace(Text(message.messageID), std::move(message));
      }
      sqlite3_reset(lookup);
      sqlite3_clear_bindings(lookup);
    }
    return found;
  }

  // The last column is the only one in which a session's table and the index differ.
  static void Insert(sqlite3_stmt* insert, const MMMessageItem_s& m, const auto& last) {
    const int64_t time = m.msgTime.ToTimeTInMS();
    Execute(insert, m.messageID, m.msgTime.ToTimeT(), m.senderName, m.groupID, m.buddyID, m.body, m.sentByMe,
            m.msgType, m.msgState, m.readed, time, m.messageAtList, m.messageOption, m.senderResource,
            m.prevTimeStamp, m.feature, m.editActionTime, m.giphyID, time, m.msgSubType,
            m.local_last_comment_t, m.last_comment_t, m.thread_id, m.comments_count, m.last_emoji_t,
            m.followed, m.thread_owner, m.thread_t, m.expire_t, last);
  }

  std::list<BareDB> partitions_;
  std::optional<BareDB> index_;
  std::map<Text, Session> sessions_;
  sqlite3_stmt* indexInsert_ = nullptr;
  sqlite3_stmt* search_ = nullptr;
  std::map<size_t, sqlite3_stmt*> lookups_;
  // Last, so that it ends before the statements go.
  Handover handover_;
};

int PeakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  int kiB = 0;
  for (std::string word; status >> word;) {
    if (word == "VmHWM:") status >> kiB;
  }
  return kiB / 1024;
}

struct Measured {
  // For each case, ours and the floor's tries in pairs.
  std::map<std::string, std::vector<std::pair<Seconds, Seconds>>> tries;
  int peakMiB = 0;
};

// The floor's saves run in a helper process, so that its memory is not counted as the module's.
const bool kFloorSaves = Helper::Register("chat floor", [](const std::string& line) -> std::string {
  static std::optional<BareAccount> account;
  static Size size{};
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  if (verb == "open") {
    std::string folder;
    words >> folder >> size.sessions;
    account.emplace(folder);
    return "ok";
  }
  int first = 0;
  words >> first;
  const std::vector<MMMessageItem_s> messages = Burst(first, size);
  return std::to_string(TimeOf([&] { account->Save(messages); }).count());
});

// The two sides save the account in turns, a burst each. The peak memory is taken before the floor's reads
// begin; then the reads take turns, seven tries of each.
Measured Measure(Round& round, Size size) {
  Measured measured;
  Times oursSave;
  Seconds floorSave{};
  OurAccount ours(round, size);
  {
    Helper floorSaves("chat floor");
    Require(floorSaves.Ask("open " + round.Path("floor").str() + " " + std::to_string(size.sessions)) == "ok",
            "the floor's account");
    for (int first = 0; first < size.messages; first += kBurst) {
      const auto oursBurst = [&] { ours.Save(Burst(first, size), oursSave); };
      const auto floorBurst = [&] {
        floorSave += Seconds(std::stod(floorSaves.Ask("save " + std::to_string(first))));
      };
      if (first / kBurst % 2 == 1) {
        floorBurst();
        oursBurst();
      } else {
        oursBurst();
        floorBurst();
      }
    }
  }
  measured.tries["save and index"] = {{oursSave.save, floorSave}};
  measured.tries["save, calling thread"] = {{oursSave.caller, floorSave}};
  const auto search = [](auto& account, const char* word) { Require(account.Search(word) > 0, word); };
  ours.ReadLatest(size);
  search(ours, kRareWord);
  search(ours, kCommonWord);
  measured.peakMiB = PeakMemoryMiB();

  BareAccount floor(round.Path("floor"));
  // The sides take turns within a try.
  const auto tries = [&](const std::string& name, int turns, const std::function<void()>& onOurs,
                         const std::function<void()>& onFloor) {
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
      measured.tries[name].push_back(TakeTurns(
          turns, attempt % 2 == 1, [&](int) { onOurs(); }, [&](int) { onFloor(); }));
    }
  };
  tries(
      "latest 50 of each session", 1, [&] { ours.ReadLatest(size); }, [&] { floor.ReadLatest(); });
  tries(
      "search, rare word", kRareSearches, [&] { search(ours, kRareWord); },
      [&] { search(floor, kRareWord); });
  tries(
      "search, common word", 1, [&] { search(ours, kCommonWord); }, [&] { search(floor, kCommonWord); });
  return measured;
}

// Filling an account takes long, so the first of its cases measures for all of them.
bool AddCases(const std::string& prefix, Size size) {
  const auto measured = std::make_shared<std::optional<Measured>>();
  const auto add = [&](const std::string& name, double target) {
    const auto report = [=](Round& round) {
      if (!*measured) {
        *measured = Measure(round, size);
        round.Note("peak memory of the process " + std::to_string((*measured)->peakMiB) +
                   " MiB (target 300)");
      }
      for (const auto& [oursTry, floorTry] : (*measured)->tries.at(name)) {
        round.ReportOurs(oursTry);
        round.ReportFloor(floorTry);
      }
    };
    Case(prefix + name, target, report, 1);
  };
  add("save and index", 1.15);
  add("save, calling thread", 0.2);
  add("latest 50 of each session", 1.5);
  add("search, rare word", 1.2);
  add("search, common word", 1.2);
  return true;
}

// Hears nothing: the case waits for the encryption's runner instead.
struct QuietEncryption : IEncDBCallBack {
  void OnContactDBEncrypted(const Text&, int) override {}
  void OnAsynDBEncrypted(const Text&, int) override {}
  void OnSyncDBEncrypted(const Text&, int) override {}
};

// Chat's background copy of a large plain account into encrypted files, beside the host's calls on the open
// account, which at the 99th percentile should wait no longer than one part of it.
const Case kCallsBesideCopy(
    "large/chat/calls beside the background copy", 1.0,
    [](Round& round) {
      constexpr int kMessages = 100'000;
      ModuleHost host(round);
      IQoroMobileMessengerData& chat = *host.client().GetMobileMessengerData();
      Require(chat.Init({.secondaryId = kUser, .idKind = 1, .encrypted = 0}), "opening the chat store");
      for (int first = 0; first < kMessages; first += kBurst) {
        for (const MMMessageItem_s& message : Burst(first, {kMessages, 50}))
          Require(chat.InsertMessage(message), "saving");
        WaitForCommits(chat);
      }
      // As the host's copies of the files of a large account are encrypted.
      DBEncCtx_s context{.key = kKey};
      for (const auto& [suffix, source, destination] :
           {std::tuple{".db", &DBEncCtx_s::legacySrc, &DBEncCtx_s::legacyDst},
            std::tuple{".asyn.db", &DBEncCtx_s::asynSrc, &DBEncCtx_s::asynDst},
            std::tuple{".sync.db", &DBEncCtx_s::syncSrc, &DBEncCtx_s::syncDst}}) {
        context.*source = round.Path("copy") + suffix;
        context.*destination = round.Path("encrypted") + suffix;
        Require(CopyDBFile(chat.GetUserDataFolder() + kUser + suffix, context.*source), "copying a file");
      }
      QuietEncryption heard;
      int turn = 0;
      TimeCallsBeside(
          round, [&] { Require(chat.AsynEncryptDBs(context, &heard, nullptr), "starting the copy"); },
          [&] { chat.GetEncSQLOperationRunner()->WaitForPosted(); },
          [&] {
            // Each kind of call in turn: a message read and saved, and a contact saved at once.
            const int call = turn++;
            MMMessageItem_s message;
            switch (call % 3) {
              case 0:
                chat.QueryMessage(SessionID(7), "message-7", message, false);
                break;
              case 1:
                message = {.msgTime = Dvn::Time::FromTimeTInMS(1'800'000'000'000 + call),
                           .buddyID = "ada@example.com",
                           .groupID = SessionID(call % 50),
                           .msgType = 0,
                           .body = "written beside the copy",
                           .msgState = 2,
                           .messageID = "beside-" + Dvn::IntToString(call)};
                Require(chat.InsertMessage(message), "saving a message");
                break;
              default:
                Require(chat.AddOrUpdateBuddies(
                            {.jid = "eve@example.com", .firstName = Dvn::IntToString(call)}, false),
                        "saving a contact");
            }
          },
          100ms);
      ulk::run_pending_messages();
      chat.Uninit();
    },
    1);

const bool kUsual = AddCases("chat/", {100'000, 200});
const bool kLarge = AddCases("large/chat/", {1'000'000, 1'000});

}  // namespace
}  // namespace qoro_data::bench
