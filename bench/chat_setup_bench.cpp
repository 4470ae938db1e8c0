#include <list>

#include "harness.h"
#include "module_host.h"
#include "qdata/chat/messenger_data.h"
#include "storage/connection_mgr.h"
#include "storage/runner/submit.h"

namespace qoro_data {
namespace {

using bench::Require;
using bench::Round;

constexpr char kKey[] = "the benchmark's key";

Text Session(int number) { return "session" + Dvn::IntToString(number) + "@example.com"; }

IMTableMgrInitParam Account(const Text& id) {
  return {.secondaryId = id, .idKind = 1, .encrypted = 1, .key = kKey, .enablePartitionDB = 1};
}

void OpenWithSessions(IQoroMobileMessengerData& chat, const IMTableMgrInitParam& account, int sessions) {
  chat.Init(account);
  for (int i = 0; i < sessions; ++i)
    Require(chat.InsertMessage({.buddyID = Session(i), .messageID = "m"}), "a message");
  FinishQueuedWrites();
  ulk::run_pending_messages();
}

// The floor opens and keys as many connections on the same files, and reads each one's schema, which checks
// the key.
const bench::Case kInit(
    "chat/Init with 1000 sessions", 1.3,
    [](Round& round) {
      bench::ModuleHost host(round);
      IQoroMobileMessengerData& chat = *host.client().GetMobileMessengerData();
      OpenWithSessions(chat, Account("me"), 1000);

      std::list<bench::BareDB> connections;
      const auto open = [&](const Text& infix, int count, int pageSize) {
        for (int i = 0; i < count; ++i) {
          connections.emplace_back(DBFile{round.Path("ours/me/me") + infix + ".enc.db", kKey, pageSize})
              .Run("select 1 from sqlite_master limit 1;");
        }
      };
      chat.Uninit();
      // A slow spell of the machine can take a few starts, so there are many pairs.
      for (int pass = 0; pass < 15; ++pass) {
        round.PairTimed(
            [&] {
              const auto time = bench::TimeOf([&] { chat.Init(Account("me")); });
              FinishQueuedWrites();
              ulk::run_pending_messages();
              chat.Uninit();
              return time;
            },
            [&] {
              const auto time = bench::TimeOf([&] {
                for (const char* infix : {"", ".asyn"}) open(infix, 2, 1024);
                for (const char* infix : {".sync", ".idx"}) open(infix, 1, 1024);
                // With the one that checks it, and the one of its backup.
                open(".meta", 3, 4096);
                open(".meta_bk", 1, 4096);
                for (int i = 0; i < 5; ++i) open(".im_part" + Dvn::IntToString(i), 2, 4096);
              });
              connections.clear();
              return time;
            });
      }
    },
    1);

// The floor is the same look-up among a tenth of the sessions: a search through all would give 10.
const bench::Case kFindPartition(
    "chat/find a partition, 2000 vs 200 sessions", 5,
    [](Round& round) {
      bench::ModuleHost host(round);
      IQoroMobileMessengerData& chat = *host.client().GetMobileMessengerData();
      const auto lookUps = [&](int sessions) {
        OpenWithSessions(chat, Account(Dvn::IntToString(sessions)), sessions);
        std::vector<Text> tables;
        for (int i = 0; i < sessions; ++i) tables.push_back("msg_t_session" + Dvn::IntToString(i));
        return [tables] {
          SQLConnectionMgr& manager = *GetChatIMTableMgr();
          for (size_t i = 0; i < 1'000'000; ++i) {
            Require(manager.FindConnectionWithSQLitePtrW(nullptr, tables[i % tables.size()],
                                                         ConnectionType::kWorker),
                    "a partition");
          }
        };
      };
      // They cannot share a pair: each opens an account of its own.
      if (round.Index() % 2 == 0) {
        round.Ours(lookUps(2000));
        round.Floor(lookUps(200));
      } else {
        round.Floor(lookUps(200));
        round.Ours(lookUps(2000));
      }
    },
    3);

}  // namespace
}  // namespace qoro_data
