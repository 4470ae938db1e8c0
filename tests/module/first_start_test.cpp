/*
 * Opens the chat, phone, mail and calendar stores in a data directory that does not hold them yet,
 * and compares the logged warnings with the database files found afterwards. A log sink sorts the
 * lines into warnings and errors while the stores open. The workers must finish before the sink is
 * replaced and the files are counted.
 */
#include <filesystem>
#include <mutex>

#include "qdata/calendar/calendar_data.h"
#include "qdata/chat/messenger_data.h"
#include "qdata/mail/mail_data.h"
#include "qdata/phone/pbx_data.h"
#include "qdata/phone/sip_call_data_storage.h"
#include "support/module_fixture.h"

namespace qoro_data::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Only the start of a line is compared with this, so details that follow it do not matter.
constexpr char kCreated[] =
    "[SQLConnection::Open] sqlite3_open_v2 return:SQLITE_CANTOPEN, try create a new db.";

// The lines of a first start that the guide for hosts gives, at the host's default level.
TEST_F(ModuleTest, AFirstStartWarnsOnceForEachFileThatAStoreCreatesAndLogsNoError) {
  std::mutex mutex;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  logging::SetLogSink([&](const logging::LogLine& line) {
    // Worker threads may log at the same time as the test thread, and both vectors are shared
    // between them.
    const std::lock_guard lock(mutex);
    if (line.level >= logging::kWarning)
      (line.level == logging::kError ? errors : warnings).emplace_back(line.text);
  });

  IQoroMobileMessageData& chat = *client().GetMobileMessengerData();
  const IMTableMgrInitParam account{
      .secondaryId = "ada@example.com", .idKind = 1, .encrypted = 1, .key = "k"};
  ASSERT_TRUE(chat.IsDBPassPhraseCorrect(account, account.key) && chat.Init(account));
  // The two phone databases have different owners: the main one is opened by the call data
  // storage, the index by the PBX data.
  for (const SipDBType type : {kSipMainDB, kSipIndexDB}) {
    const SipDBKeyInfo key{.jid = "ada", .dbType = type, .key = "k"};
    const SipDBInitInfo keys{.encKeyInfo = std::make_shared<SipDBKeyInfo>(key),
                             .enc3KeyInfo = std::make_shared<SipDBKeyInfoEx>(
                                 SipDBKeyInfoEx{key, "tag", [](const Text&) { return true; }, true})};
    Text keyInUse;
    ASSERT_TRUE(type == kSipMainDB ? client().GetSipCallDataStorage()->Initialize(keys, keyInUse)
                                   : client().GetPBXData()->Init(keys));
  }
  IMailData& mail = *client().GetMailData();
  ASSERT_TRUE(mail.IsDbPassphraseCorrect("ada", "ada@example.com", "ada", "k") &&
              mail.Init("ada", "ada@example.com", "ada", "k"));
  ASSERT_TRUE(client().GetCalendarDBData()->Init("ada"));
  // A line logged after the sink is replaced would be missing from the counts. The replacement
  // also matters for lifetime, as the first sink refers to local variables.
  WaitForWorkers();
  // The lines of the stop are not counted.
  logging::SetLogSink([](const logging::LogLine&) {});

  size_t storeFiles = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DataDir().str())) {
    const std::string name = entry.path().filename();
    // Files whose names start with "qorous." or "qoromeeting." are left out, as the expected ten
    // belong to the four stores opened above.
    if (name.ends_with(".db") && !name.starts_with("qorous.") && !name.starts_with("qoromeeting."))
      ++storeFiles;
  }
  // Chat's four, phone's two, mail's one and calendar's three.
  EXPECT_EQ(storeFiles, 10u);
  EXPECT_EQ(
      std::ranges::count_if(warnings, [](const std::string& line) { return line.starts_with(kCreated); }),
      storeFiles);
  // This count needs the creation lines, so it comes before they are erased. What remains after
  // that must be exactly one warning.
  EXPECT_EQ(std::ranges::count_if(warnings,
                                  [](const std::string& line) {
                                    return line.find("name: calendar_meeting_db,") != std::string::npos;
                                  }),
            3);
  std::erase_if(warnings, [](const std::string& line) { return line.starts_with(kCreated); });
  EXPECT_THAT(warnings,
              ElementsAre(HasSubstr("Initialize failed, can not decrypt current db, create new one")));
  EXPECT_THAT(errors, IsEmpty());
}

}  // namespace
}  // namespace qoro_data::test
