#pragma once

#include "chat/manager/chat_files.h"
#include "chat/tables/settings/kv_provider.h"

namespace qoro_data {

// Carries what an old message file holds, plain or of the old key, into the encrypted one. Everything runs at
// once. A copy can be run again after a failure: rows that are there already stay.
class DataMigrator {
 public:
  explicit DataMigrator(ChatFiles files) : files_(std::move(files)) {}

  // The end-to-end keys and a few settings, in one transaction with a note that asks for CopyRecentHistory.
  // The note is in the new file, so that a crash before that copy does not cost the history.
  bool MigrateDataToEncDB();
  // The end-to-end keys again, when an encryption in the background has finished.
  bool MigrateE2EDataToEncDB();

  // These write into `target`, whose tables are set up, and give false when the old file must be kept.
  // `settings` are the target's.
  static bool IsSplitPending(CQoroKVDBProvider& settings);
  bool CopyRecentHistory(CQoroKVDBProvider& settings, const ConnectionPair& target);
  bool CopyMessagesSavedDuringEncryption(const ConnectionPair& target);

 private:
  Ref<SQLConnection> OpenTarget(const Text& path) const;
  bool CopyKeysAndSettings(const Ref<SQLConnection>& source, const Text& targetPath);

  ChatFiles files_;
};

// The settings of a message file that is not the open account's.
class FileSettings : public CQoroKVDBProvider {
 public:
  explicit FileSettings(const Ref<SQLConnection>& connection) : connection_(connection) {
    Attach({.sync = HandleOf(connection_)});
  }

  // Of the last read.
  bool DiskFailed() { return IsDiskError(KVTable().LastResult()); }

  int64_t EncState() {
    int64_t state = 0;
    GetDBEncState(state);
    return state;
  }

 private:
  Ref<SQLConnection> connection_;
};

// Exports a whole file into an encrypted one, which appears only when it is complete. A source without data
// is nothing to export.
bool DoSQLCipherExport(const DBFile& from, const DBFile& to);

}  // namespace qoro_data
