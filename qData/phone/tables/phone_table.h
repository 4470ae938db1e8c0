#pragma once

#include "qdata/phone/counted_record.h"
#include "storage/key_value_table.h"
#include "storage/table.h"

namespace qoro_data {

// The member in which a table's owner keeps its connection, whichever that is at the time.
using ConnectionSlot = const Ref<SQLConnection>&;

// A table whose statements mark their connection when they find the file damaged.
template <class Base>
class MarksCorruption : public Base {
 public:
  MarksCorruption(ConnectionSlot connection, Text name) : Base(std::move(name)), connection_(connection) {}

 protected:
  sqlite3* ConnectionHandle() const { return HandleOf(connection_); }

 private:
  void OnCorruption(sqlite3* /*handle*/) override {
    if (connection_) connection_->MarkCorrupted();
  }

  ConnectionSlot connection_;
};

using PhoneSettingsTable = MarksCorruption<CQoroKeyValueTable>;
inline constexpr char kSipSection[] = "sip_kv_section";

// A table of the main phone database. Most layouts serve several tables, so statements say "%1" for the name.
class PhoneTable : public MarksCorruption<Table> {
 public:
  // `sqlName` is the name as statements write it. Without one, `name` must be a constant of the module.
  PhoneTable(ConnectionSlot connection, const Text& name, const Text& sqlName = {})
      : MarksCorruption(connection, name), sqlName_(sqlName.IsEmpty() ? name : sqlName) {}

  // Attaches to the open connection, and creates the table or adds the columns that older files lack.
  bool CheckDB();
  bool ClearAll() { return Run(Named("delete from %1;")); }
  // Detaches, whatever the result.
  bool Drop();

 protected:
  virtual Schema Layout() const = 0;

  Text WithName(std::string_view sql) const;
  template <class... Values>
  SQLExecParam Named(std::string_view sql, const Values&... values) const {
    return Sql(WithName(sql), values...);
  }

  // False for an empty value.
  bool DeleteWhere(const Text& column, const Text& value);

 private:
  Text sqlName_;
};

// A table with one row per Record. Its kColumns have names, and the first is the key. Rows are read by those
// names, since upgrades have left the columns of old files in other orders.
template <class Record>
class RecordTable : public PhoneTable {
 public:
  using PhoneTable::PhoneTable;

  bool Add(const Record& record) { return Run(Sql(insert_, Sensitive(record))); }
  const Text& InsertText() const { return insert_; }
  // Sets every column but the key.
  bool Update(const Record& record) {
    static constexpr auto kValuesThenKey =
        kColumns<Record>.template Slice<1>() + kColumns<Record>.template Pick<0>();
    return Run(Sql(update_, Sensitive(Fields(record, kValuesThenKey))));
  }
  bool Delete(const Text& key) { return DeleteWhere(KeyName(), key); }

  bool Query(const Text& key, Record& out) { return QueryWhere(KeyName(), key, out); }
  // `tail` follows the table's name: " order by create_time desc".
  template <class Container, class... Values>
  bool Select(Container& out, const Text& tail = {}, const Values&... values) {
    return QueryAll(Named("select * from %1" + tail + ";", values...), out);
  }

 protected:
  // False for an empty value.
  bool QueryWhere(const Text& column, const Text& value, Record& out) {
    return !value.IsEmpty() && QueryOne(Named("select * from %1 where " + column + "=?;", value), out);
  }

  // Calls take(Ref<Record>) for each row.
  template <class Take>
  bool ForEachRecord(Take take) {
    return ForEachRow(Named("select * from %1;"), [&take](const Row& row) {
      Ref<Record> record = ulk::make_ref<Record>();
      if (kColumns<Record>.Read(row, *record)) take(std::move(record));
    });
  }

  // For a record whose kColumns have types.
  Text CreateFromColumns() const {
    return WithName("create table %1 (" + kColumns<Record>.Definitions() + ");");
  }

 private:
  static const char* KeyName() { return kColumns<Record>.names[0]; }

  const Text insert_ = WithName("insert or replace into %1 (" + kColumns<Record>.Names() + ") values (" +
                                Placeholders(kColumns<Record>.kSize) + ");");
  const Text update_ = WithName("update %1 set " + kColumns<Record>.template Slice<1>().Names(", ", "=?") +
                                " where " + KeyName() + "=?;");
};

// Columns for a flag in an integer field: when any value but 0 becomes 1.
enum class Reduced { kOnWrite, kOnRead, kBothWays };

template <class Record>
constexpr auto Flag(int32_t Record::*field, Reduced when) {
  return Computed<int32_t>(
      [=](const Record& record) { return when == Reduced::kOnRead ? record.*field : record.*field != 0; },
      [=](Record& record, int32_t value) { record.*field = when == Reduced::kOnWrite ? value : value != 0; });
}

}  // namespace qoro_data
