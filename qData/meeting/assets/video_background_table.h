#pragma once

#include "meeting/assets/background_table.h"

namespace qoro_data {

// A user's table that began as a copy of the shared one has no primary key, so a path may repeat in it.
class CMeetingVideoBackgroundTable : public BackgroundTable {
 public:
  CMeetingVideoBackgroundTable();

  // Goes back to the shared table. Null detaches.
  void AttachDB(sqlite3* db);
  void SetUserId(const Text& userId, bool createTable, bool migrateSharedTable);

  std::vector<MeetingVideoBackgroundItem_s> LoadAll();
  bool Insert(const MeetingVideoBackgroundItem_s& item);

 private:
  void CreateOrUpgrade(bool migrateSharedTable);
  void FillGuids();
};

}  // namespace qoro_data
