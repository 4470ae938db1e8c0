#include "module/stores/codec_strategy_data.h"

#include "platform/log.h"
#include "storage/shifted_time.h"

namespace qoro_data {
namespace {

using Item = CodecStrategyItem;

constexpr auto kItemColumns = Columns(&Item::id, &Item::create_time, &Item::update_time, &Item::strategy,
                                      &Item::type, &Item::name, &Item::value);
constexpr auto kTextColumns = kItemColumns.Slice<3>();

bool HasExpectedTypes(const Row& row) {
  const bool expected = row.HasTypes(
      {SQLITE_INTEGER, SQLITE_INTEGER, SQLITE_INTEGER, SQLITE_TEXT, SQLITE_TEXT, SQLITE_TEXT, SQLITE_TEXT});
  if (!expected) QLOG(kError) << "[CQoroCodecStrategyTable::HandleStmt] the column type does not match";
  return expected;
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
  const int64_t now = ShiftedNow();
  const auto id = table_.WriteRow(Sql(
      "INSERT INTO codec_strategy (create_time, update_time, strategy, type, name, value) VALUES (?,?,?,?,?,?) RETURNING id;",
      now, now, Fields(item, kTextColumns)));
  item.id = id.value_or(item.id);
  return id.has_value();
}

bool CQoroCodecStrategyData::UpdateStrategy(const Item& item) {
  return table_
      .WriteRow(Sql(
          "UPDATE codec_strategy SET update_time=?, strategy=?, type=?, name=?, value=? WHERE id=? RETURNING id;",
          ShiftedNow(), Fields(item, kTextColumns), item.id))
      .has_value();
}

bool CQoroCodecStrategyData::QueryStrategy(const Item& key, std::list<Item>& items) {
  return table_.ForEachRow(
      Sql("SELECT id, create_time, update_time, strategy, type, name, value FROM codec_strategy WHERE strategy=? AND type=? AND name=?;",
          key.strategy, key.type, key.name),
      [&](const Row& row) { return HasExpectedTypes(row) && AppendRow(row, items, kItemColumns); });
}

}  // namespace qoro_data
