/*
 * Measures the storage layer beneath the stores: queued inserts, single-row reads by key, and word
 * scanning. The two database cases share one wide table of 30 columns and compare with SQLite
 * statements prepared by hand, where the column list of the record drives the floor's binding. The
 * tokenizing case compares with ICU's own word breaks. Queued writes may finish later than the
 * call that queues them, so each timed turn ends by waiting for them.
 */
#include <benchmark/benchmark.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include "chat/manager/im_table_mgr.h"
#include "harness.h"
#include "module_host.h"
#include "qdata/chat/messenger_data.h"
#include "storage/table.h"
#include "storage/tokenizer/word_scanner.h"

namespace qoro_data {
namespace {

// Fifteen texts and fifteen numbers.
struct Wide {
  Text t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14;
  int64_t n0, n1, n2, n3, n4, n5, n6, n7, n8, n9, n10, n11, n12, n13, n14;
};

}  // namespace

// Stands outside the unnamed namespace, as a specialization must be in the template's own
// namespace or one around it. The list keeps the order of the columns in kCreate, because kInsert
// names none.
template <>
inline constexpr auto kColumns<Wide> = Columns(&Wide::t0, &Wide::t1, &Wide::t2, &Wide::t3, &Wide::t4,
                                               &Wide::t5, &Wide::t6, &Wide::t7, &Wide::t8, &Wide::t9,
                                               &Wide::t10, &Wide::t11, &Wide::t12, &Wide::t13, &Wide::t14,
                                               &Wide::n0, &Wide::n1, &Wide::n2, &Wide::n3, &Wide::n4,
                                               &Wide::n5, &Wide::n6, &Wide::n7, &Wide::n8, &Wide::n9,
                                               &Wide::n10, &Wide::n11, &Wide::n12, &Wide::n13, &Wide::n14);

namespace {

using bench::BareDB;
using bench::Require;
using bench::Round;

constexpr char kKey[] = "the benchmark's key";
constexpr char kCreate[] =
    "create table wide (t0 text primary key, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, "
    "n0, n1, n2, n3, n4, n5, n6, n7, n8, n9, n10, n11, n12, n13, n14);";
constexpr char kTuning[] = "pragma journal_mode=WAL; pragma synchronous=NORMAL;";
const Text kInsert = "insert into wide values (" + Placeholders(30) + ");";

std::vector<Wide> MakeRows(int count) {
  std::vector<Wide> rows(count);
  for (int i = 0; i < count; ++i) {
    Wide& row = rows[i];
    // Gives each row its own primary key: row 255 gets 000000FF-0000-4000-8000-000000000000.
    row.t0.Format("%08X-0000-4000-8000-000000000000", i);
    row.t1 = row.t2 = "somebody.with.a.long.name@example.com";
    row.t3 = "A message of the usual length, with a few words more than it needs to have.";
    row.t4 = row.t5 = "short";
    // These values need more than 32 bits. Members not set here stay empty texts and zeros, and
    // are still written.
    row.n0 = row.n1 = row.n2 = 1'700'000'000'000 + i;
  }
  return rows;
}

void InsertBare(BareDB& db, const auto& rows) {
  sqlite3_stmt* insert = db.Prepare(kInsert);
  // At most 128 rows share a transaction: a part of 10,000 rows takes 79, the last one with 16
  // rows.
  for (const auto& batch : Chunks(rows, 128)) {
    db.Run("begin;");
    for (const Wide& row : batch) {
      int parameter = 0;
      kColumns<Wide>.ForEach(
          [&](const auto& column) { bench::BindValue(insert, ++parameter, column.access.Get(row)); });
      bench::Drain(insert);
    }
    db.Run("commit;");
  }
}

// Through the chat runner, on a table of its own in the message file.
const bench::Case kBatchedWrites("storage/100000 batched writes", 1.15, [](Round& round) {
  const std::vector<Wide> rows = MakeRows(100'000);
  bench::ModuleHost host(round);
  IQoroMobileMessengerData& chat = *host.client().GetMobileMessengerData();
  chat.Init({.secondaryId = "me", .idKind = 1, .encrypted = 1, .key = kKey});
  Table table("wide");
  Require(table.EnsureSchema(chat.GetIMTableMgr()->MessageHandles(), {.create = kCreate}), "create");
  // Empties the queue, so that nothing of the setup runs on into the first timed turn.
  FinishQueuedWrites();
  BareDB db({round.Path("floor.db"), kKey});
  db.Run(Text(kTuning) + kCreate);
  // Ten parts of 10,000 rows. Each turn adds the same part on both sides, so the two tables grow
  // in step and an insert meets the same size of table.
  const auto parts = Chunks(rows, rows.size() / 10);
  round.Turns(
      std::ssize(parts),
      [&](int turn) {
        for (const Wide& row : parts[turn]) table.Queue(Sql(kInsert, row));
        FinishQueuedWrites();
      },
      [&](int turn) { InsertBare(db, parts[turn]); });
  Require(table.QueryValue<size_t>(Sql("select count(*) from wide;")) == rows.size(), "all rows stored");
});

const bench::Case kPointReads("storage/100000 warm point reads", 1.5, [](Round& round) {
  constexpr char kSelect[] = "select * from wide where t0=?;";
  const std::vector<Wide> rows = MakeRows(1000);
  const DBFile file{round.Path("rows.db"), kKey};
  BareDB db(file);
  db.Run(Text(kTuning) + kCreate);
  InsertBare(db, rows);
  const auto eachKey = [&](auto read) {
    // 100 passes over 1,000 rows make the 100,000 reads. Every key exists, so a read without a row
    // is a failure.
    for (int pass = 0; pass < 100; ++pass) {
      for (const Wide& row : rows) Require(read(row.t0), "a row");
    }
  };

  // A second connection to the file that db has filled. It must outlive the table, which is given
  // only its raw handle.
  const OpenedDB ours = OpenDB(file.path, {.enc = {true, kKey}});
  Table table(ours.handle.get());
  sqlite3_stmt* select = db.Prepare(kSelect);
  round.Pair(
      [&] {
        eachKey([&](const Text& key) {
          Wide record{};
          return table.QueryOne(Sql(kSelect, key), record);
        });
      },
      [&] { eachKey([&](const Text& key) { return bench::Execute(select, key) == 1; }); });
});

// The floor is ICU's word-break pass over the same texts, which are UTF-16 already.
const bench::Case kTokenizing("storage/tokenizing 50000 mixed texts", 2.5, [](Round& round) {
  const char* const texts[] = {
      "Hello @alice, the report.final.pdf is in the Shared folder; don't forget Monday's review at 10:30!",
      "Voilà, le café était très bon. Grüße aus München und bis später 🎉",
      "Привет, как дела? Встреча перенесена на завтра, в десять утра.",
      "今天的会议改到下午三点，请大家准时参加。",
      "明日のミーティングは十時からです。내일 회의는 열 시에 시작합니다.",
  };
  constexpr int kPasses = 10'000;
  WordScanner scanner(*LoadICU(), "");
  UErrorCode status = U_ZERO_ERROR;
  // Converted ahead of the timing and left alone afterwards: the break iterator points into these
  // strings instead of copying them.
  std::vector<std::u16string> wide;
  for (const char* text : texts) {
    // Room for 256 UTF-16 units, more than the longest text needs. A character outside the basic
    // plane, such as the emoji, takes two.
    char16_t units[256];
    int length = 0;
    u_strFromUTF8(units, std::ssize(units), &length, text, -1, &status);
    wide.emplace_back(units, length);
  }
  const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
      ubrk_open(UBRK_WORD, "", nullptr, 0, &status), ubrk_close);
  constexpr int kTurns = 10;
  round.Turns(
      kTurns,
      [&](int) {
        // 1,000 passes over 5 texts make 5,000 texts a turn, and 50,000 in ten turns.
        for (int pass = 0; pass < kPasses / kTurns; ++pass) {
          for (const char* text : texts) {
            Require(scanner.Start(text), "a start");
            while (const auto token = scanner.Next()) benchmark::DoNotOptimize(token->text.size());
          }
        }
      },
      [&](int) {
        for (int pass = 0; pass < kPasses / kTurns; ++pass) {
          for (const std::u16string& text : wide) {
            ubrk_setText(breaks.get(), text.data(), static_cast<int>(text.size()), &status);
            // A result that nothing uses could let the compiler drop work from the loop;
            // DoNotOptimize keeps it.
            while (ubrk_next(breaks.get()) != UBRK_DONE)
              benchmark::DoNotOptimize(ubrk_getRuleStatus(breaks.get()));
          }
        }
      });
});

}  // namespace
}  // namespace qoro_data
