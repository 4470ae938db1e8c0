/*
 * Times the phone stores writing and reading a call log and refilling the message index, each
 * against bare SQLite on a copy of the same database file. The module first creates the files,
 * which gives the floor the real tables, and closes them before they are copied. Then it opens
 * them again for its own side. The floor's inserts name no columns and so depend on the column
 * order of the tables.
 */
#include "module_host.h"
#include "qdata/phone/pbx_data.h"
#include "qdata/phone/sip_call_data_storage.h"
#include "storage/runner/runner.h"
#include "storage/sql/sql.h"
#include "storage/tokenizer/tokenizer.h"

namespace qoro_data::bench {
namespace {

constexpr char kKey[] = "the key of the phone cases";
constexpr int kCalls = 10'000;
constexpr int kSessions = 100;
constexpr int kMessagesPerSession = 500;

SipDBInitInfo Keys(SipDBType type) {
  return {.encKeyInfo = std::make_shared<SipDBKeyInfo>(SipDBKeyInfo{"user", type, kKey})};
}

ISipCallDataStorage& OpenPhone(ModuleHost& host) {
  ISipCallDataStorage& phone = *host.client().GetSipCallDataStorage();
  Text key;
  Require(phone.Initialize(Keys(kSipMainDB), key), "opening the phone database");
  return phone;
}

// The floor works on a copy of a file that the module has made and closed, with the module's settings.
class FloorDB : public BareDB {
 public:
  FloorDB(const Round& round, const char* file) : BareDB(Copy(round, file)) {
    DBPerformanceTuning(Handle(), SyncType::kNormal, nullptr, /*wal=*/true);
  }

 private:
  // Static, because it runs while the base is still being built: BareDB is given the path of the
  // copy, so the copy must be there first.
  static DBFile Copy(const Round& round, const char* file) {
    Require(CopyDBFile(round.Path("ours/user_sip/") + file, round.Path(file)), "copying the database");
    return {round.Path(file), kKey};
  }
};

std::vector<qSipCallHistoryItemDataNew> MakeCalls() {
  std::vector<qSipCallHistoryItemDataNew> calls(kCalls);
  // Each call has its own id and a start time one later than the last, so the order by startTime
  // has no ties. Durations run from 0 to 599 and begin again: call 600 has 0.
  for (int n = 0; n < kCalls; ++n) {
    calls[n].id = "call-" + Dvn::IntToString(n);
    calls[n].callId = "7012345678901234" + Dvn::IntToString(n);
    calls[n].startTime = calls[n].createTime = 1'700'000'000'000 + n;
    calls[n].duration = n % 600;
    calls[n].personFrom = R"({"name":"Ada Lovelace","number":"+15550100","extension":"100"})";
    calls[n].personTo = R"({"name":"Charles Babbage","number":"+15550199","extension":"199"})";
  }
  return calls;
}

void CallLog(Round& round, bool timeWrites) {
  ModuleHost host(round);
  // Opened and closed at once, only to make the file with its tables for the floor to copy.
  OpenPhone(host).Release();
  FloorDB floor(round, "qoro.sip.enc.db");
  ISipCallDataStorage& phone = OpenPhone(host);
  const auto calls = MakeCalls();

  const auto write = [&] {
    Require(phone.BeginTransaction(), "begin");
    for (const auto& call : calls) Require(phone.AddCallLogNew(call, false), "adding a call");
    Require(phone.CommitTransaction(), "commit");
  };
  // The 28 placeholders match the 28 values that writeBare binds, in the order of the table's
  // columns. A column added to the table needs a change in both places.
  sqlite3_stmt* insert =
      floor.Prepare("insert or replace into call_history_new values (" + Placeholders(28) + ");");
  const auto writeBare = [&] {
    floor.Run("begin;");
    for (const auto& c : calls) {
      Execute(insert, c.id, c.callId, c.callType, c.connectType, c.startTime, c.duration, c.direction,
              c.event, c.result, c.personFrom, c.personTo, c.personOperator, c.recId, c.recType, c.vmId,
              c.spam, c.delTime, c.attest, c.e2e, c.resultReason, c.fxo, c.policies, c.createTime, c.version,
              c.d911Ex, c.qccTransferInfo, c.callSummary, c.isTrash);
    }
    floor.Run("commit;");
  };
  if (timeWrites) {
    round.Pair(write, writeBare);
    return;
  }

  // Fills both files untimed, so that the reads find 10,000 calls on either side.
  write();
  writeBare();
  sqlite3_stmt* select = floor.Prepare("select * from call_history_new order by startTime desc;");
  for (int pass = 0; pass < 3; ++pass) {
    round.Pair(
        [&] {
          RecordList<qSipCallHistoryItemDataNew> read;
          Require(phone.QueryAllCallLogNew(read, false) && read.size() == kCalls, "reading the calls");
        },
        [&] { Require(Drain(select) == kCalls, "reading the calls"); });
  }
}

const Case kWriteCalls("phone/write call log", 1.5, [](Round& round) { CallLog(round, true); });
const Case kReadCalls("phone/read call log", 1.5, [](Round& round) { CallLog(round, false); });

void StoreMessages(ISipCallDataStorage& phone) {
  Require(phone.BeginTransaction(), "begin");
  qSipMessageSessionItemData session;
  qSipMessageItemData message;
  message.from_contact = "+15550100";
  message.to_contact = "+15550199";
  for (int s = 0; s < kSessions; ++s) {
    message.session_id = session.session_id = Dvn::IntToString(s);
    Require(phone.AddMessageSession(session), "adding a session");
    IPBXMessageTable& table = *phone.GetMessageTableOfSession(session.session_id);
    for (int m = 0; m < kMessagesPerSession; ++m) {
      // create_time goes on counting across sessions, so no id repeats among the 50,000 messages.
      message.message_id = "sms-" + Dvn::Int64ToString(++message.create_time);
      // Varies the text from message to message: a create_time of 2 gives 15838 % 10007 = 5831. As
      // 7919 and 10007 share no factor, a number returns only after 10,007 messages.
      message.msg_text = "Your parcel " + Dvn::Int64ToString(message.create_time * 7919 % 10007) +
                         " will arrive tomorrow between nine and noon.";
      Require(table.AddMessage(&message), "adding a message");
    }
  }
  Require(phone.CommitTransaction(), "commit");
}

// The floor hands each value straight from the one statement to the other.
void RefillBare(BareDB& main, BareDB& index) {
  constexpr int kCachedColumns = 21;
  sqlite3_stmt* insert =
      index.Prepare("insert into sms_msg_cache_table values (" + Placeholders(kCachedColumns) + ");");
  index.Run("begin;");
  for (int s = 0; s < kSessions; ++s) {
    sqlite3_stmt* select =
        main.Prepare("select * from session_id_" + Dvn::IntToString(s) + " order by create_time desc;");
    while (sqlite3_step(select) == SQLITE_ROW) {
      // Copies the first 21 columns by position, so the session table and the cache table must
      // agree in their order. Columns count from 0 and parameters from 1, hence the shift.
      for (int column = 0; column < kCachedColumns; ++column) {
        sqlite3_bind_value(insert, column + 1, sqlite3_column_value(select, column));
      }
      Drain(insert);
    }
  }
  index.Run("commit;");
}

const Case kRefill("phone/refill index", 1.2, [](Round& round) {
  ModuleHost host(round);
  IQoroPBXData& index = *host.client().GetPBXData();
  StoreMessages(OpenPhone(host));
  host.client().GetSipCallDataStorage()->Release();
  Require(index.Init(Keys(kSipIndexDB)), "creating the index");
  index.Term();
  FloorDB floorMain(round, "qoro.sip.enc.db");
  FloorDB floorIndex(round, "qoro.sip.index.enc.db");
  // A tokenizer is registered for one connection, so the floor's own needs it before it writes to
  // the index.
  Require(RegisterTokenizer(floorIndex.Handle()) == TokenizerStatus::kRegistered, "the tokenizer");

  OpenPhone(host);
  Require(index.Init(Keys(kSipIndexDB)), "opening the index");
  round.Pair(
      [&] {
        Require(index.MigrateMsgDataForLocalSearchIndex(), "refilling the index");
        // The refill can leave work posted to the runner; without the wait the time would stop
        // before that work is done.
        index.GetIndexSQLOperationRunner()->WaitForPosted();
      },
      [&] { RefillBare(floorMain, floorIndex); });

  // Exactly 100 * 500 = 50,000 rows must be there: fewer means lost messages, more means messages
  // stored twice.
  BareDB ours({round.Path("ours/user_sip/qoro.sip.index.enc.db"), kKey});
  Require(Drain(ours.Prepare("select rowid from sms_msg_cache_table;")) == kSessions * kMessagesPerSession,
          "every message");
});

}  // namespace
}  // namespace qoro_data::bench
