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
  // Of a text or a blob: its place in the statement's one buffer, which spares the worker thread an
  // allocation per value.
  struct Bytes {
    uint32_t offset = 0;
    uint32_t size : 31 = 0;
    uint32_t isBlob : 1 = 0;
  };

  std::variant<int64_t, double, Bytes> value;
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
    AddBytes(index, text.substr(0, text.find('\0')), false, sensitive);
  }
  void Bind(int index, const Blob& blob, bool sensitive = false) {
    AddBytes(index, blob.bytes, true, sensitive);
  }

  // The index after the highest one bound so far.
  int NextIndex() const { return nextIndex_; }
  std::span<const SQLItem> Items() const { return values_ ? values_->items : std::span<const SQLItem>(); }
  // For one of Items; valid until this binds more.
  std::string_view View(SQLItem::Bytes bytes) const {
    return {values_->bytes.data() + bytes.offset, bytes.size};
  }
  void ReserveItems(size_t count) {
    OwnValues().items.reserve(count);
    values_->bytes.reserve(count * kUsualBytesPerItem);
  }

  bool HasSensitiveValues() const { return sensitive_; }
  // For a statement whose text itself is secret. Without bound values its text is then never logged.
  void MarkSensitive() { sensitive_ = true; }

  bool IsValid() const { return valid_ && !sql_.IsEmpty(); }

  // Forgets text and values. The table name and the sensitive mark stay.
  void Reset() {
    sql_.Clear();
    values_.reset();
    nextIndex_ = 0;
    valid_ = true;
  }

 private:
  static constexpr size_t kUsualBytesPerItem = 12;
  // More than SQLite takes for one row.
  static constexpr size_t kMaxBytes = INT32_MAX;

  struct Values {
    std::vector<SQLItem> items;
    std::string bytes;
  };

  void AddBytes(int index, std::string_view bytes, bool isBlob, bool sensitive) {
    std::string& buffer = OwnValues().bytes;
    if (bytes.size() > kMaxBytes - buffer.size()) valid_ = false;
    Add(index, {.value = SQLItem::Bytes{static_cast<uint32_t>(buffer.size()),
                                        static_cast<uint32_t>(bytes.size()), isBlob},
                .sensitive = sensitive});
    if (valid_) buffer += bytes;
  }

  void Add(int index, SQLItem item) {
    const auto hasIndex = [index](const SQLItem& other) { return other.parameter == index + 1; };
    if (index < 0 || (index < nextIndex_ && std::ranges::any_of(Items(), hasIndex))) valid_ = false;
    if (!valid_) return;
    item.parameter = index + 1;
    nextIndex_ = std::max(nextIndex_, item.parameter);
    sensitive_ = sensitive_ || item.sensitive;
    OwnValues().items.push_back(item);
  }

  Values& OwnValues() {
    if (!values_) values_ = std::make_shared<Values>();
    if (values_.use_count() > 1) values_ = std::make_shared<Values>(*values_);
    return *values_;
  }

  Text sql_;
  Text tableName_;
  std::shared_ptr<Values> values_;
  int nextIndex_ = 0;
  bool valid_ = true;
  bool sensitive_ = false;
};

using SQLExecParams = std::vector<SQLExecParam>;

}  // namespace qoro_data
