// Saving, opening and searching chats on an encrypted, partitioned account. The floor works on a copy of the
// account's empty files, and like the module it writes messages and index on a thread each, 128 to a commit.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "harness.h"
#include "module_host.h"
#include "platform/threads.h"
#include "qdata/chat/messenger_data.h"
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

struct Size {
  int messages;
  int sessions;
};

struct Times {
  Seconds save{}, caller{}, latest{}, rare{}, common{};
};

Seconds TimeOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::steady_clock::now() - start;
}

// A short piece of work gets many tries, since a single wait for a core would outweigh it.
Seconds BestOf(const std::function<void()>& work) {
  Seconds best = Seconds::max(), total{};
  for (int tries = 0; tries < 7 || total < 500ms; ++tries) {
    const Seconds time = TimeOf(work);
    best = std::min(best, time);
    total += time;
  }
  return best;
}

Text SessionID(int session) { return "room" + Dvn::IntToString(session) + "@conference.example.com"; }

std::vector<MMMessageItem_s> Burst(int first, Size size) {
  std::mt19937 random(first);
  std::vector<MMMessageItem_s> messages;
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

Times RunOurs(const Round& round, Size size) {
  ModuleHost host(round);
  IQoroMobileMessengerData& chat = *host.client().GetMobileMessengerData();
  const auto open = [&] {
    IMTableMgrInitParam account{
        .secondaryId = kUser, .idKind = 1, .encrypted = 1, .key = kKey, .enablePartitionDB = 1};
    Require(chat.Init(account), "opening the chat store");
  };
  open();
  for (int session = 0; session < size.sessions; ++session) chat.MarkSessionAllRead(SessionID(session));
  WaitForCommits(chat);
  const Text folder = chat.GetUserDataFolder();
  chat.Uninit();
  fs::copy(folder.str(), round.Path("floor").str());
  open();
  WaitForCommits(chat);

  Times times;
  for (int first = 0; first < size.messages; first += kBurst) {
    const std::vector<MMMessageItem_s> messages = Burst(first, size);
    times.save += TimeOf([&] {
      times.caller += TimeOf([&] {
        for (const MMMessageItem_s& message : messages) Require(chat.InsertMessage(message), "saving");
      });
      WaitForCommits(chat);
    });
  }

  Counter counter;
  Text requestID;
  times.latest = BestOf([&] {
    for (int session = 0; session < size.sessions; ++session) {
      Require(chat.AsynQueryLatestMessages({SessionID(session)}, &counter, kPageSize, requestID) &&
                  counter.Await() == kPageSize,
              "the latest messages");
    }
  });
  const auto search = [&](const char* word) {
    Require(chat.AsynSearchMessageIndex({.keyword = word}, requestID, &counter) && counter.Await() > 0, word);
  };
  times.rare = BestOf([&] { search(kRareWord); });
  times.common = BestOf([&] { search(kCommonWord); });
  return times;
}

const char* ColumnText(sqlite3_stmt* statement, int column) {
  return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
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

  void Search(const char* word) {
    std::vector<std::string> ids;
    std::vector<std::pair<std::string, std::string>> hits;
    BindValue(search_, 1, word);
    while (sqlite3_step(search_) == SQLITE_ROW) {
      // A hit is its message, its session and the offsets.
      ids.emplace_back(ColumnText(search_, 0));
      hits.emplace_back(ColumnText(search_, 1), ColumnText(search_, 3));
    }
    sqlite3_reset(search_);
    for (const auto& chunk : Chunks(ids, 999)) {
      sqlite3_stmt*& lookup = lookups_[chunk.size()];
      if (!lookup) {
        lookup = index_->Prepare("select * from mm_msg_cache_table where messageID in (" +
                                 Placeholders(chunk.size()) + ");");
      }
      int parameter = 0;
      for (const std::string& id : chunk) BindValue(lookup, ++parameter, id);
      Require(Drain(lookup) == chunk.size(), word);
    }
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
};

Times RunFloor(const Round& round, Size size) {
  BareAccount account(round.Path("floor"));
  Times times;
  for (int first = 0; first < size.messages; first += kBurst) {
    const std::vector<MMMessageItem_s> messages = Burst(first, size);
    times.save += TimeOf([&] { account.Save(messages); });
  }
  times.caller = times.save;
  times.latest = BestOf([&] { account.ReadLatest(); });
  times.rare = BestOf([&] { account.Search(kRareWord); });
  times.common = BestOf([&] { account.Search(kCommonWord); });
  return times;
}

int PeakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  int kiB = 0;
  for (std::string word; status >> word;) {
    if (word == "VmHWM:") status >> kiB;
  }
  return kiB / 1024;
}

// Filling an account takes long, so the first of its cases measures for all of them.
bool AddCases(const std::string& prefix, Size size) {
  struct Measured {
    Times ours;
    int peakMiB;
    Times floor;
  };
  const auto measured = std::make_shared<std::optional<Measured>>();
  const auto add = [&](const char* name, double target, Seconds Times::*time) {
    const auto report = [=](Round& round) {
      if (!*measured) {
        *measured = Measured{RunOurs(round, size), PeakMemoryMiB(), RunFloor(round, size)};
        round.Note("peak memory of the process " + std::to_string((*measured)->peakMiB) +
                   " MiB (target 300)");
      }
      round.ReportOurs((*measured)->ours.*time);
      round.ReportFloor((*measured)->floor.*time);
    };
    Case(prefix + name, target, report, 1);
  };
  add("save and index", 1.15, &Times::save);
  add("save, calling thread", 0.2, &Times::caller);
  add("latest 50 of each session", 1.5, &Times::latest);
  add("search, rare word", 1.2, &Times::rare);
  add("search, common word", 1.2, &Times::common);
  return true;
}

const bool kUsual = AddCases("chat/", {100'000, 200});
const bool kLarge = AddCases("large/chat/", {1'000'000, 1'000});

}  // namespace
}  // namespace qoro_data::bench
