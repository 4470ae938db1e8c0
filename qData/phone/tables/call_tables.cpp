/*
 * Supplies the stored layouts and the queries of the call tables. Layout() describes a table to
 * its base class; call log and call history derive the create statement from their column lists,
 * while the others spell it out and must be kept in step with their lists by hand. Queries on
 * tables whose name varies take it from the instance, and those on time blocks name their table in
 * the SQL.
 */
#include "phone/tables/call_tables.h"

namespace qoro_data {

// Index names are shared by a whole SQLite database, so log and trash need different ones. Each
// index covers the column that QueryAllCallLogs sorts by.
Schema CSipCallLogTable::Layout() const {
  return {
      .create = CreateFromColumns(),
      .indexes = {
          isTrash_
              ? "create index if not exists new_call_log_trash_time_index on call_history_trash_new(delTime);"
              : "create index if not exists new_call_log_time_index on call_history_new(startTime);"}};
}

bool CSipCallLogTable::QueryAllCallLogs(RecordList<qSipCallHistoryItemDataNew>& out) {
  return Select(out, isTrash_ ? " order by delTime desc" : " order by startTime desc");
}

// The added columns are the ones that no step of the upgrade ladder adds to call_history.
Schema CSipCallHistoryTable::Layout() const {
  return {.create = CreateFromColumns(),
          .addedColumns = {{"version", "integer default 0"},
                           {"from_location", "text default ''"},
                           {"to_location", "text default ''"},
                           {"reason_for_result", "text default ''"}}};
}

bool CSipCallHistoryTable::QueryOldestAndNewest(qSipCallHistoryItemData& oldest,
                                                qSipCallHistoryItemData& newest) {
  // On an empty table the first query ends it and `newest` is not looked up. With one row both
  // records hold it.
  return QueryOne(Named("select * from %1 order by create_time asc limit 1;"), oldest) &&
         QueryOne(Named("select * from %1 order by create_time desc limit 1;"), newest);
}

Schema CSipCallIntentTable::Layout() const {
  return {
      .create =
          "create table sipcall_intent (id text primary key, name text, description text, is_select integer default 1);"};
}

// The name is filled in from the instance, so tables with different names can share this layout.
Schema CPBXCallSummaryTable::Layout() const {
  return {
      .create = WithName(
          "create table if not exists %1 (summary_id text primary key, summary_text text, next_step_text text,                      thumb_up integer default 0, last_modify_time integer64 default 0, edited integer default 0, shared_recipient text, detailed_summary_text text);")};
}

// AddTimeBlock binds a whole block, so this order must match its placeholders.
template <>
inline constexpr auto kColumns<PBXTimeBlockItem> = Columns(&PBXTimeBlockItem::channel,
                                                           &PBXTimeBlockItem::category,
                                                           &PBXTimeBlockItem::type, &PBXTimeBlockItem::option,
                                                           &PBXTimeBlockItem::start, &PBXTimeBlockItem::end)
                                                       .AtLeast(6);

// Channel and type are not in the primary key: two blocks that differ only there collide, and the
// second insert fails.
Schema CPBXTimeBlockTable::Layout() const {
  return {
      .create =
          "create table if not exists history_time_block_table (channel text default '', category text default '', type integer64 default 0, option integer64 default 0 ,start integer64 default 0, end integer64 default 0, primary key (category,option,start,end));",
      .indexes = {"create index if not exists channeltype on history_time_block_table(channel, type);"}};
}

bool CPBXTimeBlockTable::QueryTimeBlocksByCategory(const Text& category, std::vector<PBXTimeBlockItem>* out) {
  return out && QueryAll(Sql("select * from history_time_block_table where category=?;", category), *out);
}

bool CPBXTimeBlockTable::AddTimeBlock(const PBXTimeBlockItem& block) {
  return !block.category.IsEmpty() &&
         Run(Sql(
             "insert into history_time_block_table (channel, category, type, option, start, end) values (?,?,?,?,?,?);",
             block));
}

// Option is part of the key but not of this condition, so blocks with options 1 and 2 and the same
// category, start and end go together.
bool CPBXTimeBlockTable::DeleteTimeBlock(const PBXTimeBlockItem& block) {
  return !block.category.IsEmpty() &&
         Run(Sql("delete from history_time_block_table where category=? and start =?  and end = ?;",
                 block.category, block.start, block.end));
}

bool CPBXTimeBlockTable::QueryTimeBlocks(const Text& channel, int64_t type,
                                         std::vector<PBXTimeBlockItem>* out) {
  return out &&
         QueryAll(
             Sql("select * from history_time_block_table where channel=? and type =?  order by start desc;",
                 channel, type),
             *out);
}

bool CPBXTimeBlockTable::DeleteAllTimeBlocks() { return ClearAll(); }

bool CPBXTimeBlockTable::DeleteTimeBlocksByChannel(const Text& channel) {
  return Run(Sql("delete from history_time_block_table where channel=?;", channel));
}

// The result of the drop is ignored because it fails when there is no table, and the layout must
// be applied then too.
bool CPBXTimeBlockTable::RecreateTable() {
  Run(Sql("drop table history_time_block_table;"));
  return ApplySchema(Layout());
}

}  // namespace qoro_data
