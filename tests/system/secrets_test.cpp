/*
 * Writes marker texts through the stores, once normally and once under injected I/O errors, then
 * looks for them in the test folder's files, the log and the reports. The fixture is both web
 * service and report sink, so events and database reports end up in one string behind a mutex. The
 * search runs while the stores are open and again after they stop.
 */
#include "platform/registry.h"
#include "qdata/account/account_manager.h"
#include "qdata/report_sink.h"
#include "system/all_stores.h"
#include "system/faults.h"

namespace qoro_data::test {
namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// In lower case and one word, as a search index would keep it.
constexpr char kTextMarker[] = "textmarker";

class SecretsTest : public AllStoresTest, public Dvn::IHVWebServiceAPI, public IDBReportSink {
 protected:
  SecretsTest() { Dvn::SetWebService(this); }

  void UseEveryStore(const Text& id) {
    UserAccountInfo_s account = MakeAccount("user");
    account.qoroRefreshToken = Text(kKeyMarker) + " of the account";
    client().GetAccountManager()->SaveAccount(account, true);
    for (const StoreProbe& store : stores) store.write(id, "about "s + kTextMarker);
    WaitForWorkers();
    for (const StoreProbe& store : stores) {
      store.read(id);
      store.search(kTextMarker);
      // The quote is never closed, so the marker also passes through the handling of a malformed
      // query.
      store.search("\"malformed "s + kTextMarker);
    }
    clock.Advance(std::chrono::hours(2));
    HeartBeatAll();
  }

  void ExpectNoMarker() {
    for (const char* marker : {kKeyMarker, kTextMarker}) {
      EXPECT_THAT(folder.FilesContaining(marker), IsEmpty()) << marker;
      EXPECT_EQ(log.Count(marker), 0) << marker;
      EXPECT_THAT(Reports(), Not(HasSubstr(marker)));
    }
  }

  std::string Reports() {
    const std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  int ReportEvent(int, int, int, int, const std::map<int, Text>& fields) override {
    const std::lock_guard lock(mutex_);
    for (const auto& [id, value] : fields) reports_ += value.str() + "\n";
    return 0;
  }
  void OnDBReport(const DBReport& report) override {
    // Takes no lock itself, as `ReportEvent` locks the mutex, which is not recursive.
    ReportEvent(0, 0, 0, 0, {{0, report.reserved}, {1, report.dbName}, {2, report.statement}});
  }

  std::mutex mutex_;
  std::string reports_;
};

TEST_F(SecretsTest, NoKeyTokenOrTextReachesAFileTheLogOrAReport) {
  StartAll();
  client().SetReportSink(this);
  UseEveryStore("id1");
  ASSERT_EQ(hits, 4) << "of chat, phone, mail and calendar";
  // While the write-ahead logs exist.
  ExpectNoMarker();

  {
    // Failures are logged in more detail.
    const FaultInjector injector(Fault::kIOError);
    UseEveryStore("id2");
  }
  Stop();
  // Without a single report, the search for markers in them would pass and prove nothing.
  EXPECT_THAT(Reports(), Not(IsEmpty()));
  ExpectNoMarker();
}

}  // namespace
}  // namespace qoro_data::test
