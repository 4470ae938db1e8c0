#pragma once

#include "qdata/chat/messenger_data.h"
#include "storage/sql/sql.h"
#include "support/module_fixture.h"

namespace qoro_data::test {

// A module with an encrypted chat account open, without partitions. To have another, change `params` and call
// OpenChat.
class ChatTest : public ModuleTest {
 public:
  static constexpr char kJid[] = "me@example.com";
  static constexpr char kChatKey[] = "the chat's key";

  // For a fixture that sets `params` or lays out files first, and then calls OpenChat.
  struct NotOpened {};

  ChatTest() { OpenChat(); }
  explicit ChatTest(NotOpened) {}

  // Another object after each restart.
  IQoroMobileMessageData& chat() { return *client().GetMobileMessengerData(); }

  void OpenChat() {
    ASSERT_TRUE(chat().Init(params));
    WaitForWorkers();
  }
  // Nothing waits for the workers first.
  void RestartChat() {
    Restart();
    OpenChat();
  }
  // Far enough apart that the runners heed it.
  void HeartBeat(Dvn::TimeDelta after = std::chrono::seconds(5)) {
    WaitForWorkers();
    clock.Advance(after);
    chat().ReportSQLStatistics();
    WaitForWorkers();
  }

  // In the form of `params`. `infix` is "", ".asyn", ".sync", ".idx", ".meta" or ".im_part0" and so on.
  DBFile ChatDBFile(const Text& infix) const {
    const char* suffix = !params.encrypted ? ".db" : params.keyMode == 1 ? ".encks.db" : ".enc.db";
    const Text folder = params.idKind == 1 ? params.secondaryId : params.primaryId;
    return {DataDir() + folder + "/" + params.secondaryId + infix + suffix,
            params.encrypted ? params.key : SecretText(),
            infix.Contains(".meta") || infix.Contains(".im_part") ? 4096 : 1024};
  }
  RawDB OpenContactDB() const { return RawDB(ChatDBFile("")); }
  RawDB OpenMessageDB() const { return RawDB(ChatDBFile(".asyn")); }
  RawDB OpenSyncOnlyDB() const { return RawDB(ChatDBFile(".sync")); }
  RawDB OpenIndexDB() const { return RawDB(ChatDBFile(".idx")); }
  // The partition or the message file that holds a per-session table.
  DBFile FileOfTable(const Text& table) const {
    if (!params.enablePartitionDB) return ChatDBFile(".asyn");
    const Text name = RawDB(ChatDBFile(".meta"))
                          .Value("select main_db_name from meta_tb where table_name=" + QuoteLiteral(table));
    return ChatDBFile(name == "old_im_msg" ? ".asyn" : "." + name);
  }

  IMTableMgrInitParam params{
      .primaryId = "15550100", .secondaryId = kJid, .idKind = 1, .encrypted = 1, .key = kChatKey};
};

}  // namespace qoro_data::test
