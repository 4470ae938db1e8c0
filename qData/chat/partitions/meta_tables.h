#pragma once

#include "storage/table.h"

// The meta database's record of the partitions and of the table in each. Rows are added, never changed or
// deleted.
namespace qoro_data {

inline constexpr int kLegacyDBType = 2;     // the message file itself
inline constexpr int kPartitionDBType = 3;  // a file of the pool
inline constexpr char kLegacyDBName[] = "old_im_msg";
inline constexpr int kSessionTableType = 1;
inline constexpr int kMetaStateInUse = 1;

struct MetaDBInfo {
  Text db_name;
  int32_t type = 0;
  int32_t tag = 0;  // a partition's number
  int32_t state = kMetaStateInUse;
  int64_t create_time = 0;
  Text relative_path;  // empty for the message file
  Text key;
  Text reserve1;
  Text reserve2;
};

struct MetaTBInfo {
  Text table_name;
  int32_t type = 0;
  int32_t tag = 0;
  int32_t state = kMetaStateInUse;
  int64_t create_time = 0;
  Text main_db_name;
  Text backup_db_name;
  Text migrate_db_name;
  Text reserve1;
  Text reserve2;
};

// Damage to the meta database must be noticed: it is then restored from a backup.
class MetaTable : public Table {
 protected:
  using Table::Table;

  void AttachTo(SQLConnection* connection, const char* create);

 private:
  void OnCorruption(sqlite3* /*handle*/) override { connection_->MarkCorrupted(); }

  SQLConnection* connection_ = nullptr;
};

class MetaDBInfoTable : public MetaTable {
 public:
  MetaDBInfoTable() : MetaTable("meta_db") {}
  // Null detaches.
  void Attach(SQLConnection* connection);

  bool AddDBInfo(const MetaDBInfo& database);
  bool QueryAllMetaDBInfos(std::vector<MetaDBInfo>& out);
};

class MetaTableInfoTable : public MetaTable {
 public:
  MetaTableInfoTable() : MetaTable("meta_tb") {}
  void Attach(SQLConnection* connection);

  // False for a table that has a row.
  bool AddTBInfo(const MetaTBInfo& table);
  bool HasTBInfo(const Text& name);
  bool QueryAllMetaTBInfos(std::vector<MetaTBInfo>& out);
};

// The names of the per-session tables in a file.
bool LoadOldDbInfos(sqlite3* handle, std::vector<Text>& names);

}  // namespace qoro_data
