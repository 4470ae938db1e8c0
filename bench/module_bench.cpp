/*
 * Times three jobs of the module, each against a floor of plain SQLite calls that do the same
 * storage work. Property reads run on one database file from both sides. The sign-in floor keeps a
 * table of its own but borrows the module's data protector. The start floor replays statements
 * recorded from a real start, so the recording must be finished and switched off before the timing
 * begins. The last two add up their own times, since their setup or cleanup must not count.
 */
#include <optional>

#include "harness.h"
#include "module_host.h"
#include "qdata/module/app_properties.h"

namespace qoro_data::bench {
namespace {

constexpr int kStartsPerTry = 5;
constexpr int kSignInsPerTry = 4;
constexpr char kSelectValue[] = "select * from qoro_kv where key=? and section=?;";

DBFile AppDBFile(ModuleHost& host) {
  return {host.DataDir() + "qorous.enc.db", host.client().GetMeetingDBKey()};
}

// The table has no index, so every read scans it: the fewer its rows, the more the module's own time shows.
const Case kPropertyGet("module/property get, uncached", 1.5, [](Round& round) {
  constexpr int kReads = 20'000;
  ModuleHost host(round);
  IQoroAppPropData& properties = *host.client().GetAppPropData();
  std::vector<Text> keys;
  for (int i = 0; i < 20; ++i) {
    keys.push_back("com.example.setting." + Dvn::IntToString(i));
    Require(properties.SetKeyValue(keys.back(), "a value of a usual length", kAppSection, false), "set");
  }
  // Made once out here, so that neither side pays for building the text on each read. The reads go
  // round the 20 keys, so 20,000 of them ask for each key 1,000 times.
  const Text section = kAppSection;

  // A second connection to the module's own file, so that both sides scan the same rows.
  BareDB bare(AppDBFile(host));
  sqlite3_stmt* select = bare.Prepare(kSelectValue);
  round.Pair(
      [&] {
        Text value;
        for (int i = 0; i < kReads; ++i)
          Require(properties.GetKeyValue(keys[i % keys.size()], value, section, false, false), "get");
      },
      [&] {
        for (int i = 0; i < kReads; ++i) Require(Execute(select, keys[i % keys.size()], section) == 1, "get");
      });
});

// A sign-in that protects what the host set before it under a protected name: the floor reads the plain rows
// of the name, and stores each value protected in one transaction, with the same protector.
const Case kSignIn("module/sign-in with 260 values set before it", 2.0, [](Round& round) {
  constexpr int kValues = 260;
  constexpr char kKey[] = "messenger.activeJID";
  const auto section = [](int i) { return "section " + Dvn::IntToString(i); };
  const Text value = "a value of a usual length";
  ModuleHost host(round);
  host.SignIn("user");
  const UserAccountInfo_s account{.snsType = 101, .qoro_uid = "user", .qoroEmail = "user@example.com"};
  IQoroAppPropData& properties = *host.client().GetAppPropData();

  BareDB bare({round.Path("floor.db"), host.client().GetMeetingDBKey()});
  // The table must exist before the statements below are prepared, because SQLite resolves its
  // columns then.
  bare.Run("create table qoro_kv (key text, value text, section text);");
  sqlite3_stmt* insert = bare.Prepare("insert into qoro_kv (key, value, section) values (?,?,?);");
  sqlite3_stmt* ofKey = bare.Prepare("select * from qoro_kv where key = ?;");
  sqlite3_stmt* remove = bare.Prepare("delete from qoro_kv where key=? and section=?;");
  // A sign-in takes some 15 ms, so a try is several, each set up untimed.
  const auto signIns = [](const std::function<std::chrono::duration<double>()>& signIn) {
    std::chrono::duration<double> total{};
    for (int count = 0; count < kSignInsPerTry; ++count) total += signIn();
    return total;
  };
  for (int repeat = 0; repeat < 5; ++repeat) {
    round.PairTimed(
        [&] {
          return signIns([&] {
            // Takes the protector away, so that the values go in plain. The timed part gives it
            // back and then signs in, which leaves 260 plain values to protect each time.
            host.client().MigrateForMeetingTrustCertData(nullptr);
            for (int i = 0; i < kValues; ++i)
              Require(properties.SetKeyValue(kKey, value, section(i), false), "set before sign-in");
            return TimeOf([&] {
              host.client().MigrateForMeetingTrustCertData(&host.protector());
              Require(host.client().GetAccountManager()->SaveAccount(account, true), "sign-in");
            });
          });
        },
        [&] {
          return signIns([&] {
            // Also removes the protected rows of the sign-in before, so the lookup of the
            // protected name below finds none.
            bare.Run("delete from qoro_kv;");
            for (int i = 0; i < kValues; ++i) Execute(insert, kKey, value, section(i));
            return TimeOf([&] {
              bare.Run("begin;");
              Require(Execute(ofKey, kKey) == kValues, "plain rows");
              Execute(ofKey, Text(kKey) + ".enc");
              for (int i = 0; i < kValues; ++i) {
                Text stored;
                Require(host.protector().Encrypt(value, stored, 0), "encrypt");
                Execute(insert, Text(kKey) + ".enc", stored, section(i));
                Execute(remove, kKey, section(i));
              }
              bare.Run("commit;");
            });
          });
        });
  }
});

// A statement with its values written in.
struct Traced {
  std::string file;
  std::string sql;
};

// Global because the trace callback is registered without a context; kStart empties it before it
// records.
std::vector<Traced> traced;

// Runs as a statement starts, when its values are already bound, so the expanded text can be run
// again without them. That text is SQLite's memory and goes back through sqlite3_free.
int Trace(unsigned /*event*/, void* /*context*/, void* statement, void* /*text*/) {
  auto* prepared = static_cast<sqlite3_stmt*>(statement);
  const std::unique_ptr<char, void (*)(void*)> sql(sqlite3_expanded_sql(prepared), sqlite3_free);
  // BareDB sets up the cipher itself.
  const std::string_view text = sql.get();
  if (text.starts_with("PRAGMA cipher_page_size") || text.starts_with("PRAGMA kdf_iter")) return 0;
  traced.push_back({sqlite3_db_filename(sqlite3_db_handle(prepared), "main"), sql.get()});
  return 0;
}

// Has the shape of an extension's entry point, so SQLite can call it for each connection it opens.
// A result other than SQLITE_OK would make that open fail.
int TraceHandle(sqlite3* handle, const char** /*error*/, const void* /*api*/) {
  return sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, Trace, nullptr);
}

class RunningModule {
 public:
  // module_ is set by its initializer before this body runs. The folder must already hold a
  // database, since a start that reports a new one fails here.
  explicit RunningModule(const Text& dataDir) {
    bool isNew = false;
    auto* client = static_cast<IQoroClientData*>(module_->QueryInterface(Dvn::kClientDataInterface));
    Require(client->Init(dataDir, true, isNew) && !isNew, "Init");
  }

 private:
  const std::unique_ptr<Dvn::IDvnMessageQueueClient, uint32_t (*)(Dvn::IDvnMessageQueueClient*)> module_{
      InitModule(), TermModule};
};

// The floor runs what a trace of one start shows, so that it keeps up with the stores.
const Case kStart("module/InitModule and Init", 1.5, [](Round& round) {
  // The host lives only inside this lambda: it makes the files and signs a user in, then ends, so
  // it is no longer running when the starts below begin.
  const DBFile main = [&] {
    ModuleHost host(round);
    host.SignIn("user");
    return AppDBFile(host);
  }();
  const Text dataDir = round.Path("ours/");
  const DBFile temporary{dataDir + "qorous.tmp.enc.db", main.key};
  { const RunningModule forgetsTheUser(dataDir); }

  const auto extension = reinterpret_cast<void (*)()>(TraceHandle);
  traced.clear();
  sqlite3_auto_extension(extension);
  std::vector<Traced> statements;
  {
    const RunningModule module(dataDir);
    // Taken while the module still runs, so statements of its shutdown land in `traced` and are
    // not replayed.
    statements.swap(traced);
  }
  // Connections opened from here on are not traced, so recording costs neither side any time.
  sqlite3_cancel_auto_extension(extension);

  // One start takes some 10 ms, so a try is several, each ended untimed.
  const auto starts = [](const std::function<void()>& start, const std::function<void()>& stop) {
    std::chrono::duration<double> total{};
    for (int count = 0; count < kStartsPerTry; ++count) {
      total += TimeOf(start);
      stop();
    }
    return total;
  };
  for (int repeat = 0; repeat < 5; ++repeat) {
    std::optional<RunningModule> module;
    std::optional<BareDB> mainDB;
    std::optional<BareDB> temporaryDB;
    round.PairTimed(
        [&] { return starts([&] { module.emplace(dataDir); }, [&] { module.reset(); }); },
        [&] {
          return starts(
              [&] {
                // Each replay begins without a temporary file. Neither connection is open at this
                // point, as each stop step closes what its start opened.
                RemoveDatabase(temporary.path);
                mainDB.emplace(main);
                temporaryDB.emplace(temporary);
                // Only a path ending in qorous.enc.db goes to the main file;
                // ours/qorous.tmp.enc.db does not end so, and goes to the temporary one.
                for (const Traced& statement : statements) {
                  (statement.file.ends_with("qorous.enc.db") ? mainDB : temporaryDB)->Run(statement.sql);
                }
              },
              [&] {
                temporaryDB.reset();
                mainDB.reset();
              });
        });
  }
  round.Note(std::to_string(statements.size()) + " statements");
});

}  // namespace
}  // namespace qoro_data::bench
