#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "qdata/types.h"

namespace qoro_data {

// Bytes that are stored with their full length. A text ends at its first zero byte.
struct Blob {
  std::string bytes;
};

// One bound value.
struct SQLItem {
  std::variant<int64_t, double, std::string, Blob> value;
  int parameter = 0;       // SQLite's number for it, counted from 1
  bool sensitive = false;  // shown as "*****" in log lines
};

// One SQL statement with its bound values. Copying is cheap: copies share the values until one of them binds
// more.
class SQLExecParam {
 public:
  SQLExecParam() = default;
  explicit SQLExecParam(Text sql) : sql_(std::move(sql)) {}

  void SetSQL(Text sql) { sql_ = std::move(sql); }
  const Text& GetSQL() const { return sql_; }

  // A statement that names its table runs on the partition database that holds the table.
  void SetTableName(Text name) { tableName_ = std::move(name); }
  const Text& GetTableName() const { return tableName_; }

  // `index` counts from 0. A negative or repeated one makes the statement invalid.
  void Bind(int index, int64_t value) { Add(index, {value}); }
  void Bind(int index, long long value) { Add(index, {static_cast<int64_t>(value)}); }
  void Bind(int index, unsigned value) { Add(index, {int64_t{value}}); }
  void Bind(int index, int value) { Add(index, {int64_t{value}}); }
  void Bind(int index, double value) { Add(index, {value}); }
  void Bind(int index, std::string_view text, bool sensitive = false) {
    Add(index, {.value = std::string(text), .sensitive = sensitive});
  }
  void Bind(int index, Blob blob, bool sensitive = false) {
    Add(index, {.value = std::move(blob), .sensitive = sensitive});
  }

  // The index after the highest one bound so far.
  int NextIndex() const { return nextIndex_; }
  std::span<const SQLItem> Items() const { return items_ ? *items_ : std::span<const SQLItem>(); }
  void ReserveItems(size_t count) { OwnItems().reserve(count); }

  bool HasSensitiveValues() const { return sensitive_; }
  // For a statement whose text itself is secret. Without bound values its text is then never logged.
  void MarkSensitive() { sensitive_ = true; }

  bool IsValid() const { return valid_ && !sql_.IsEmpty(); }

  // Forgets text and values. The table name and the sensitive mark stay.
  void Reset() {
    sql_.Clear();
    items_.reset();
    nextIndex_ = 0;
    valid_ = true;
  }

 private:
  void Add(int index, SQLItem&& item) {
    const auto hasIndex = [index](const SQLItem& other) { return other.parameter == index + 1; };
    if (index < 0 || (index < nextIndex_ && std::ranges::any_of(Items(), hasIndex))) valid_ = false;
    if (!valid_) return;
    item.parameter = index + 1;
    nextIndex_ = std::max(nextIndex_, item.parameter);
    sensitive_ = sensitive_ || item.sensitive;
    OwnItems().push_back(std::move(item));
  }

  std::vector<SQLItem>& OwnItems() {
    if (!items_) items_ = std::make_shared<std::vector<SQLItem>>();
    if (items_.use_count() > 1) items_ = std::make_shared<std::vector<SQLItem>>(*items_);
    return *items_;
  }

  Text sql_;
  Text tableName_;
  std::shared_ptr<std::vector<SQLItem>> items_;
  int nextIndex_ = 0;
  bool valid_ = true;
  bool sensitive_ = false;
};

using SQLExecParams = std::vector<SQLExecParam>;

}  // namespace qoro_data
