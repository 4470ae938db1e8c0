/*
 * Times the mail store against bare SQLCipher on the same generated mails: storing them, searching
 * them, reading whole threads, and the host's calls beside a large batch. Stores holds both sides,
 * the module behind ModuleHost and a BareDB on a copy of the module's freshly made file, so both
 * begin with the same schema. Writes go out through AddMails and are waited for on the runner,
 * while the asynchronous reads come back through Sink, which runs pending messages until the
 * answer is there. The read cases also check how many results each side gave, so that a fast but
 * incomplete answer cannot count.
 */
#include "module_host.h"
#include "platform/threads.h"
#include "qdata/mail/mail_data.h"
#include "storage/runner/runner.h"
#include "storage/sql/sql.h"
#include "storage/tokenizer/tokenizer.h"

namespace qoro_data::bench {
namespace {

using namespace std::chrono_literals;

constexpr char kPassphrase[] = "the passphrase of the mail cases";
// The three figures hang together: 10,000 mails make 100 deliveries of 100 and 2,000 threads of 5.
// The divisions must leave no remainder, or the deliveries and the counts checked below go wrong.
constexpr int kMails = 10'000;
constexpr int kMailsPerCall = 100;
constexpr int kMailsPerThread = 5;
constexpr int kThreadsRead = 200;
// Fewer than the 1,000 mails that hold the searched word, so the limit decides the number of hits.
constexpr int kHits = 100;
// The floor's statements have as many rows as the module's: each statement ends a segment of the index.
constexpr size_t kMailsPerInsert = 39;

// What one AddMails gets.
struct Delivery {
  // A full delivery has 100 mails, 100 contents and 100 attachments, two for each of its 50 even
  // mails.
  std::vector<MailItem_s> mails;
  std::vector<MailContentItem_s> contents;
  std::vector<MailAttachmentItem_s> attachments;
};

// Each mail has 1 kB of plain text and 1 kB of body, and every other one two attachments.
std::vector<Delivery> MakeDeliveries() {
  std::vector<Delivery> deliveries(kMails / kMailsPerCall);
  // A fixed start and unsigned wrap-around give the same texts in each round and on both sides.
  uint32_t random = 1;
  for (int n = 0; n < kMails; ++n) {
    const Text id = "mail-" + Dvn::IntToString(n);
    const Text thread = "thread-" + Dvn::IntToString(n / kMailsPerThread);
    // Every tenth mail starts with the word that Search looks for; the random words never spell
    // it.
    Text text = n % 10 == 0 ? "invoice" : "hello";
    while (text.GetLength() < 1000) {
      random = random * 1'664'525 + 1'013'904'223;
      // Takes the upper bits, since the low bits of such a generator repeat after short periods.
      // The vocabulary is word0 to word4999.
      text += " word" + Dvn::Int64ToString((random >> 16) % 5000);
    }
    Delivery& delivery = deliveries[n / kMailsPerCall];
    delivery.mails.push_back({.msgQid = id,
                              .threadQid = thread,
                              .msgId = id,
                              .internalDate = n,
                              .threadId = thread,
                              .labels = {"INBOX"},
                              .snippet = text.Mid(0, 80),
                              .subject = text.Mid(0, 40),
                              .mailfrom = "ada@example.com",
                              .mailTo = "charles@example.com",
                              .plainTextData = text});
    delivery.contents.push_back({id, "<p>" + text + "</p>"});
    if (n % 2) continue;
    for (const char* name : {"plan.pdf", "photo.png"}) delivery.attachments.push_back({id, name, "", name});
  }
  return deliveries;
}

// An empty `found` means that no answer has come. Zero results also end the wait, and then fail
// the caller's count. `found` has no lock, so the callbacks belong on the thread that waits.
struct Sink : IMailDataSink {
  void OnSearchMailIndex(const Text&, const std::vector<MailSearchResultItem_s>& results, const Text&,
                         int32_t) override {
    found = results.size();
  }
  void OnGetMailsByThreads(const std::vector<MailItem_s>& mails, const std::list<Text>&, int32_t,
                           const Text&) override {
    found = mails.size();
  }

  size_t Await(bool posted) {
    Require(posted, "posting the read");
    while (!found) ulk::run_pending_messages(1s);
    // Empties `found` as it hands the count over, so the next read does not take this answer for
    // its own.
    return *std::exchange(found, std::nullopt);
  }

  std::optional<size_t> found;
};

// The module's store, and for the floor a copy of its empty file.
class Stores {
 public:
  // host_ is declared before floor_ because CopyOfEmptyFile already uses the module while floor_
  // is being initialised. That function ends the module's session, so the store is opened again at
  // the end.
  explicit Stores(const Round& round) : host_(round), floor_(CopyOfEmptyFile(round)) {
    DBPerformanceTuning(floor_.Handle(), SyncType::kNormal, nullptr, /*wal=*/true);
    // SQLite fires delete triggers for rows that "insert or replace" pushes out only with this
    // setting on.
    floor_.Run("PRAGMA recursive_triggers = ON;");
    // A tokenizer belongs to one connection, so the floor's needs its own before it can use the
    // index.
    Require(RegisterTokenizer(floor_.Handle()) == TokenizerStatus::kRegistered, "the tokenizer");
    Open();
  }

  IMailData& mail() { return *host_.client().GetMailData(); }
  BareDB& floor() { return floor_; }

  // Waits for the posted writes as well, since posting alone would leave most of the work outside
  // the timing.
  void Store() {
    Post(0, deliveries_.size());
    mail().GetSQLOperationRunner()->WaitForPosted();
  }
  // The deliveries from `first` on, and does not wait for them.
  void Post(size_t first, size_t count) {
    for (const Delivery& delivery : std::span(deliveries_).subspan(first, count)) {
      Require(mail().AddMails(delivery.mails, delivery.contents, delivery.attachments), "adding mails");
    }
    mail().Flush();
  }

  // One transaction takes all deliveries. The inserts name no columns, so each list below must
  // match its table in number and order: 27 values for a mail, 13 for an attachment. labels[0]
  // relies on each mail having a label.
  void StoreBare() {
    floor_.Run("begin;");
    for (const Delivery& delivery : deliveries_) {
      for (const auto& mails : Chunks(delivery.mails, kMailsPerInsert)) {
        Insert("qoro_mail", 27, mails, [](const MailItem_s& m, auto bind) {
          bind(nullptr, m.msgQid, m.threadQid, m.msgId, m.threadId, m.labels[0], m.snippet, m.internalDate,
               m.mailfrom, m.historyId, m.subject, m.mailReferences, m.mailTo, m.cc, m.bcc, m.replyto,
               m.plainTextData, m.messageId, m.inReplyTo, m.lastUpdateT, m.draftId, m.hasAttachment, m.atList,
               m.calendarType, m.calendarId, m.manifest, m.extraDataJsonStr);
        });
      }
      Insert("qoro_mail_content", 2, delivery.contents,
             [](const MailContentItem_s& c, auto bind) { bind(c.msgQid, c.content); });
      Insert("qoro_mail_attachment", 13, delivery.attachments, [](const MailAttachmentItem_s& a, auto bind) {
        bind(nullptr, a.msgQid, a.attachmentId, a.cid, a.filePath, a.fileName, a.isInline,
             a.isDownloadComplete, a.attachmentSize, a.isFromInreplyToMail, a.attIndex, a.encodingType,
             a.extraJsonData);
      });
    }
    floor_.Run("commit;");
  }

 private:
  // Runs once to create the file that gets copied and once more for the timed session. The index
  // is awaited so that its preparation does not fall into a timed try.
  void Open() {
    mail().Init("", "ada@example.com", "user", kPassphrase);
    while (!mail().IsIndexReady()) ulk::run_pending_messages(1s);
    mail().GetSQLOperationRunner()->WaitForPosted();
  }

  // The path is asked for while the store is open, and the store is ended before its file is
  // copied. No mails have been added yet.
  DBFile CopyOfEmptyFile(const Round& round) {
    Open();
    const Text path = mail().GetMailFolder(true) + mail().GetMailDBFileName();
    mail().Term();
    Require(CopyDBFile(path, round.Path("floor.db")), "copying the database");
    return {round.Path("floor.db"), kPassphrase};
  }

  // One statement for all `rows`. A null pointer leaves its column to SQLite.
  void Insert(const Text& table, size_t columns, const auto& rows, auto bindRow) {
    // The number of rows is part of the key because it fixes the number of placeholders. The
    // reference is to the slot in the map, so preparing also fills the cache; later deliveries of
    // the same shape reuse the statement.
    sqlite3_stmt*& insert = inserts_[{table, rows.size()}];
    if (!insert)
      insert = floor_.Prepare("insert or replace into " + table + " values " +
                              PlaceholderRows(rows.size(), columns));
    int parameter = 0;
    const auto bindNext = [&]<class T>(const T& value) {
      // Counts on across rows and past null pointers: the second mail of a statement starts at
      // parameter 28. A skipped parameter is never bound, so it stays NULL on reuse, while the
      // others are overwritten.
      ++parameter;
      if constexpr (!std::is_null_pointer_v<T>) BindValue(insert, parameter, value);
    };
    for (const auto& row : rows) bindRow(row, [&](const auto&... values) { (bindNext(values), ...); });
    Drain(insert);
  }

  const std::vector<Delivery> deliveries_ = MakeDeliveries();
  ModuleHost host_;
  BareDB floor_;
  // Does not own the statements; floor_ finalizes them.
  std::map<std::pair<Text, size_t>, sqlite3_stmt*> inserts_;
};

// A fresh Stores for each round lets both sides write into empty files, and building it is not
// timed. With one pair a round, the side that goes first changes from round to round.
const Case kStore("mail/store and index", 1.15, [](Round& round) {
  Stores stores(round);
  round.Pair([&] { stores.Store(); }, [&] { stores.StoreBare(); });
});

// Many pairs over full stores, as one read is short.
void TimeReads(Round& round, Stores& stores, const std::function<void()>& ours,
               const std::function<void()>& floor) {
  stores.Store();
  stores.StoreBare();
  for (int pass = 0; pass < 100; ++pass) round.Pair(ours, floor);
}

// endTime lies above the latest date, 9,999, so the date condition is evaluated but drops nothing.
// The module's time runs from posting the search to receiving its answer.
void Search(Round& round) {
  Stores stores(round);
  Sink sink;
  Text requestID;
  const MailSearchParam_s search{.limit = kHits, .endTime = kMails, .keyword = "invoice"};
  sqlite3_stmt* select = stores.floor().Prepare(
      "select msgQid, threadQid, labels, internalDate from qoro_mail_index "
      "where qoro_mail_index match ? and internalDate<= ? order by internalDate desc limit ?;");
  TimeReads(
      round, stores,
      [&] {
        Require(sink.Await(stores.mail().SearchMailIndex(search, requestID, &sink)) == kHits, "the hits");
      },
      [&] { Require(Execute(select, search.keyword, search.endTime, search.limit) == kHits, "the hits"); });
}

void ReadThreads(Round& round) {
  Stores stores(round);
  Sink sink;
  Text requestID;
  std::list<Text> threads;
  sqlite3_stmt* select = stores.floor().Prepare(
      "select * FROM qoro_mail LEFT OUTER JOIN qoro_mail_attachment "
      "on qoro_mail.msgQid == qoro_mail_attachment.msgQid where threadQid in (" +
      Placeholders(kThreadsRead) + ");");
  // The threads are 0, 7, 14 up to 1,393, all different and below 2,000. One binding serves all
  // passes, as Drain keeps it.
  for (int n = 0; n < kThreadsRead; ++n)
    BindValue(select, n + 1, threads.emplace_back("thread-" + Dvn::IntToString(n * 7)));
  constexpr size_t kRead = size_t{kThreadsRead} * kMailsPerThread;
  TimeReads(
      round, stores,
      [&] {
        Require(sink.Await(stores.mail().AsyncGetMailsByThreads(threads, true, 0, &sink, requestID)) == kRead,
                "the mails");
      },
      [&] { Require(Drain(select) == kRead * 3 / 2, "the rows"); });
}

// A batch of 1,000 mails onto 9,000, beside the host's calls, which at the 99th percentile should wait no
// longer than one part of it.
const Case kCallsBesideBatch(
    "large/mail/calls beside a batch of 1,000", 1.0,
    [](Round& round) {
      Stores stores(round);
      // Ten deliveries make the batch and the 90 before it are stored first, untimed.
      constexpr size_t kBatch = 1000 / kMailsPerCall;
      constexpr size_t kBefore = kMails / kMailsPerCall - kBatch;
      stores.Post(0, kBefore);
      stores.mail().GetSQLOperationRunner()->WaitForPosted();
      // Lives outside the call so that it goes on counting: the setting is written as 3, 6, 9 and
      // so on, a new value each time.
      int turn = 0;
      TimeCallsBeside(
          round, [&] { stores.Post(kBefore, kBatch); },
          [&] { stores.mail().GetSQLOperationRunner()->WaitForPosted(); },
          [&] {
            // Each kind of call in turn: a read of mails, of a setting, and a setting written.
            std::vector<MailItem_s> mails;
            Text value;
            switch (turn++ % 3) {
              case 0:
                // Mails 35 to 39, which were stored before the batch began.
                Require(stores.mail().GetMailsByThreadQid("thread-7", mails) && !mails.empty(), "the mails");
                break;
              case 1:
                // The result is not checked, as the first read of the setting comes before the
                // first write.
                stores.mail().GetKeyValue("sync.state", value, "sync");
                break;
              default:
                Require(stores.mail().SetKeyValue("sync.state", Dvn::IntToString(turn), "sync"), "a setting");
            }
          },
          100ms);
    },
    3);

// One round is enough, as TimeReads already makes 100 pairs in it.
const Case kSearch("mail/search", 1.2, Search, /*rounds=*/1);
const Case kReadThreads("mail/read threads", 1.5, ReadThreads, /*rounds=*/1);

}  // namespace
}  // namespace qoro_data::bench
