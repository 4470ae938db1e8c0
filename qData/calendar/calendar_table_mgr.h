#pragma once

#include <array>

#include "calendar/history_meeting_table.h"
#include "storage/connection_mgr.h"

namespace qoro_data {

// The three calendar files, each with one connection and its tables.
class CalendarTableMgr final : public SQLConnectionMgr, public IInitIndexTokOperationCallBack {
 public:
  CalendarTableMgr() { history_.SetCancelScope(&callbacks_); }

  void SetRootDir(const Text& dir) { rootDir_ = dir; }

  // The runner must have its thread.
  void Init(const Text& folder);
  // Silences what is posted, waits for the work that the runner has sent to its thread, and closes.
  void Reset();

  CalendarHistoryMeetingTable& History() { return history_; }
  CalendarFileTable& Files() { return files_; }
  AutoCallTable& AutoCalls() { return autoCalls_; }

  SQLConnection* FindConnectionWithSQLitePtr(sqlite3* handle) override;
  bool SafeToKillAllConnections() override;
  bool SafeToKillIndexConnection() override { return true; }
  // Deletes every open file, also the healthy ones. They stay closed until the next Init.
  bool KillAllConnections() override;
  bool KillIndexConnection() override { return true; }
  bool InitializeAllConnections() override { return true; }
  bool CheckDBCorrupted() override;
  bool InitializeIndexConnection() override { return false; }
  bool IsIndexConnectionCorrupted() override { return false; }
  SQLConnection* GetIndexConnection() override { return nullptr; }

  // Nothing waits for it: the index has SQLite's default tokenizer.
  void OnInitIndexTokOperationResult(const Text& /*requestID*/, bool /*registered*/) override {}

 private:
  struct Database {
    const char* fileName;
    const char* legacyFileName;  // the plain file of older versions, which is deleted
    CalendarTable* table;
    Ref<SQLConnection> connection = {};
  };

  static void Open(Database& database, const Text& folder);

  Text rootDir_;
  // Holds the sinks of all that is posted.
  CancelScope callbacks_;
  CalendarHistoryMeetingTable history_;
  CalendarFileTable files_;
  AutoCallTable autoCalls_;
  std::array<Database, 3> databases_{
      {{"calendar-history-meeting.enc.db", "calendar-history-meeting.db", &history_},
       {"calendar-file.enc.db", "calendar-file.db", &files_},
       {"auto-call.enc.db", "auto-call.db", &autoCalls_}}};
};

}  // namespace qoro_data
