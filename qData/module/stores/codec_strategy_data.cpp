#include "module/stores/codec_strategy_data.h"

#include <ctime>

#include "platform/log.h"

namespace qoro_data {
namespace {

using Item = CodecStrategyItem;

constexpr auto kItemColumns = Columns(&Item::id, &Item::create_time, &Item::update_time, &Item::strategy,
                                      &Item::type, &Item::name, &Item::value);
constexpr int kFirstTextColumn = 3;
constexpr auto kTextColumns = kItemColumns.Slice<kFirstTextColumn>();

// The time in UTC, taken for local time. Stored files have it so.
int64_t StoredNow() {
  const std::time_t now = Dvn::Time::Now().ToTimeT();
  std::tm fields{};
  gmtime_r(&now, &fields);
  return std::mktime(&fields);
}

bool HasExpectedTypes(const Row& row) {
  for (int column = 0; column < row.ColumnCount(); ++column) {
    if (row.TypeOf(column) == (column < kFirstTextColumn ? SQLITE_INTEGER : SQLITE_TEXT)) continue;
    QLOG(kError) << "[CQoroCodecStrategyTable::HandleStmt] the column type does not match";
    return false;
  }
  return true;
}

}  // namespace

CQoroCodecStrategyData::CQoroCodecStrategyData()
    : SingleTableData(
          "codec_strategy",
          {
              .create =
                  "      CREATE TABLE codec_strategy       (id INTEGER PRIMARY KEY, create_time INTEGER, update_time INTEGER, strategy TEXT, type TEXT, name TEXT, value TEXT);     ",
          }) {}

bool CQoroCodecStrategyData::CreateStrategy(Item& item) {
  const int64_t now = StoredNow();
  const auto id = WriteRow(Sql(
      "INSERT INTO codec_strategy (create_time, update_time, strategy, type, name, value) VALUES (?,?,?,?,?,?) RETURNING id;",
      now, now, Fields(item, kTextColumns)));
  item.id = id.value_or(item.id);
  return id.has_value();
}

bool CQoroCodecStrategyData::UpdateStrategy(const Item& item) {
  return WriteRow(
             Sql("UPDATE codec_strategy SET update_time=?, strategy=?, type=?, name=?, value=? WHERE id=? RETURNING id;",
                 StoredNow(), Fields(item, kTextColumns), item.id))
      .has_value();
}

bool CQoroCodecStrategyData::QueryStrategy(const Item& key, std::list<Item>& items) {
  return table_.ForEachRow(
      Sql("SELECT id, create_time, update_time, strategy, type, name, value FROM codec_strategy WHERE strategy=? AND type=? AND name=?;",
          key.strategy, key.type, key.name),
      [&](const Row& row) { return HasExpectedTypes(row) && AppendRow(row, items, kItemColumns); });
}

}  // namespace qoro_data
