#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "storage/table.h"

// Settings as rows of (key, value, section). In both tables an empty key is refused, an empty value deletes
// an existing key but is stored for a missing one, and values are masked in log lines. A cached read never
// gives a value that was replaced, deleted or not stored. Any thread may call them.
namespace qoro_data {

using KeyValues = std::map<Text, Text>;

// What both tables share: the statements and the cache of reads.
class KeyValueTableBase : public Table {
 public:
  // For changes that went past this object, such as a rollback.
  void ClearCache();

  // Not valid for an empty key. A key may have rows already, so delete them before an insert.
  SQLExecParam MakeInsertParam(const Text& key, const Text& value, const Text& section) const;
  SQLExecParam MakeDeleteParam(const Text& key, const Text& section) const;

 protected:
  using Table::Table;

  // Nothing when the read failed; an empty optional inside when there is no row.
  std::optional<std::optional<Text>> ReadValue(const Text& key, const Text& section, bool useCache);
  bool ReadSection(KeyValues& out, const Text& section);
  SQLExecParam MakeDeleteSectionParam(const Text& section) const;
  void EraseCache(const Text& key, const Text& section);
  void EraseCachedSection(const Text& section);
  // Under the lock. Nothing when the cache does not hold the key.
  std::optional<Text> CachedValue(const Text& key, const Text& section) const;

  std::recursive_mutex mutex_;

 private:
  // By section, then key.
  std::map<Text, KeyValues> cache_;
};

// Everything runs at once.
class CQoroKeyValueTable : public KeyValueTableBase {
 public:
  explicit CQoroKeyValueTable(Text name) : KeyValueTableBase(std::move(name)) {}

  // Creates the table when it is missing. Null detaches.
  void Init(sqlite3* handle);
  bool CreateTable();

  // False, with `value` emptied, when there is no row.
  bool GetValue(const Text& key, Text& value, const Text& section, bool useCache);
  // These add to `out`, by key and by section. Entries that it has stay.
  bool GetSectionValues(KeyValues& out, const Text& section);
  bool GetKeyValues(KeyValues& out, const Text& key);

  bool SetValue(const Text& key, const Text& value, const Text& section);
  bool DeleteValue(const Text& key, const Text& section);
  // In every section.
  bool DeleteKey(const Text& key);
  bool DeleteSection(const Text& section);
  // Its rows but those of `kept`.
  bool DeleteSectionBut(const Text& section, const std::vector<Text>& kept);
  bool DeleteAll();
};

// The chat store's: writes are queued on its runner, and reads answer as if they had run.
class CQoroIMKVTable : public KeyValueTableBase {
 public:
  explicit CQoroIMKVTable(Text name) : KeyValueTableBase(std::move(name)) {}

  // Posts the creation of the table. Without a worker handle, writes run at once, and so does the creation
  // when `createNow` is set.
  void Init(DBHandles handles, bool createNow = false);

  // False, with `value` emptied, when there is no row.
  bool GetValue(const Text& key, Text& value, const Text& section, bool useCache = true);
  // Adds to `out`. Entries that it has stay.
  bool GetSectionValues(KeyValues& out, const Text& section);

  bool SetValue(const Text& key, const Text& value, const Text& section);
  // These need both handles.
  bool SetValueCached(const Text& key, const Text& value, const Text& section);
  bool DeleteValue(const Text& key, const Text& section);
  bool DeleteSection(const Text& section);
  // In every section.
  bool DeleteEmptyValues();

  SQLExecParam MakeCreateTableParam() const;

 private:
  struct QueuedChange {
    Text section;
    Text key;                         // empty: the whole section
    std::optional<Text> value;        // nothing: deleted
    bool deletesEmptyValues = false;  // of all sections; the fields above then say nothing
    std::weak_ptr<void> queued = {};
  };

  bool Write(SQLExecParams statements, QueuedChange change);
  void ForgetFinishedChanges();

  // Oldest first.
  std::deque<QueuedChange> queued_;
};

}  // namespace qoro_data
