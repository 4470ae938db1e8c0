/*
 * Maps call records to stored columns and declares the tables that hold them. A kColumns list
 * pairs column names with fields for the RecordTable classes; where its entries carry SQL types,
 * the create statement is built from them too. Each specialization stands before the table class
 * that uses it, since C++ wants it declared before its first use. Time blocks stand apart: their
 * table derives from PhoneTable, is reached through its own interface, and has its list in the
 * source file.
 */
#pragma once

#include "phone/tables/phone_table.h"
#include "qdata/phone/calls.h"

namespace qoro_data {

// The types are the stored layout, also where they do not fit the field.
template <>
inline constexpr auto kColumns<qSipCallHistoryItemDataNew> = [] {
  using R = qSipCallHistoryItemDataNew;
  // The create statement comes from this list, so an edit here alone changes new tables and not
  // stored ones. SQLite gives "integer" and "integer64" the same affinity, so startTime and
  // delTime are stored alike.
  return Columns(Col("id", "text primary key", &R::id), Col("callId", "text", &R::callId),
                 Col("callType", "integer", &R::callType), Col("connectType", "integer", &R::connectType),
                 Col("startTime", "integer64", &R::startTime), Col("duration", "integer", &R::duration),
                 Col("direction", "integer", &R::direction), Col("event", "integer", &R::event),
                 Col("result", "integer", &R::result), Col("personFrom", "text", &R::personFrom),
                 Col("personTo", "text", &R::personTo), Col("personOperator", "text", &R::personOperator),
                 Col("recId", "text", &R::recId), Col("recType", "integer", &R::recType),
                 Col("vmId", "text", &R::vmId), Col("spam", "integer", &R::spam),
                 Col("delTime", "integer", &R::delTime), Col("attest", "text", &R::attest),
                 Col("e2e", "integer", &R::e2e), Col("resultReason", "integer", &R::resultReason),
                 Col("fxo", "integer", &R::fxo), Col("policies", "integer", &R::policies),
                 Col("createTime", "integer", &R::createTime), Col("version", "integer", &R::version),
                 Col("d911Ex", "text", &R::d911Ex), Col("qccTransferInfo", "text", &R::qccTransferInfo),
                 Col("callSummary", "text", &R::callSummary), Col("isTrash", "integer", &R::isTrash))
      .ByName();
}();

// One class serves both the log and its trash. The constructor flag picks the table name, the
// index and the sort column together.
class CSipCallLogTable final : public RecordTable<qSipCallHistoryItemDataNew> {
 public:
  // The base class is built before isTrash_ is set, so the name has to be chosen from the
  // parameter.
  CSipCallLogTable(ConnectionSlot connection, bool isTrash)
      : RecordTable(connection, isTrash ? "call_history_trash_new" : "call_history_new"), isTrash_(isTrash) {}

  // Latest first: by deletion time in the trash, by start time in the log.
  bool QueryAllCallLogs(RecordList<qSipCallHistoryItemDataNew>& out);

 private:
  Schema Layout() const override;

  // Must go on matching the table name given to the base class. It is separate from the isTrash
  // column of a row, which it neither sets nor filters on.
  bool isTrash_;
};

// These types may differ from the ladder's definitions: line_id is plain "text" here and has an
// empty default there. Only the names are compared after an upgrade.
template <>
inline constexpr auto kColumns<qSipCallHistoryItemData> = [] {
  using R = qSipCallHistoryItemData;
  // The order is binding: RecreateTablesWithOtherColumns empties the table when the stored names
  // differ from this list in name, count or order. ALTER TABLE appends, so a new column belongs at
  // the end and needs a ladder step that adds it. Of the flags, is_inbound is reduced in both
  // directions and the others on read only.
  return Columns(
             Col("id", "text primary key", &R::id), Col("create_time", "integer64", &R::create_time),
             Col("call_duration", "integer", &R::call_duration),
             Col("call_result", "integer", &R::call_result),
             Col("is_inbound", "integer", Flag(&R::is_inbound, Reduced::kBothWays)),
             Col("from_user_name", "text", &R::from_user_name),
             Col("from_phone_number", "text", &R::from_phone_number),
             Col("to_user_name", "text", &R::to_user_name),
             Col("to_phone_number", "text", &R::to_phone_number),
             Col("recording_id", "text", &R::recording_id), Col("line_id", "text", &R::line_id),
             Col("intercept_phone_number", "text", &R::intercept_phone_number),
             Col("intercept_name", "text", &R::intercept_name),
             Col("intercept_location", "text", &R::intercept_location),
             Col("owner_phone_number", "text", &R::owner_phone_number),
             Col("owner_name", "text", &R::owner_name), Col("owner_location", "text", &R::owner_location),
             Col("call_id", "text", &R::call_id), Col("call_type", "integer", &R::call_type),
             Col("to_extension_id", "text", &R::to_extension_id),
             Col("from_extension_id", "text", &R::from_extension_id),
             Col("intercept_extension_id", "text", &R::intercept_extension_id),
             Col("owner_extension_id", "text", &R::owner_extension_id),
             Col("from_level", "integer default 0", &R::from_level),
             Col("to_level", "integer default 0", &R::to_level),
             Col("intercept_level", "integer default 0", &R::intercept_level),
             Col("owner_level", "integer default 0", &R::owner_level),
             Col("recordingex_id", "text", &R::recordingex_id),
             Col("emergency_info", "text", &R::emergency_info), Col("spam", "integer default 1", &R::spam),
             Col("block", "integer default 1", &R::block), Col("version", "integer default 0", &R::version),
             Col("from_location", "text", &R::from_location), Col("to_location", "text", &R::to_location),
             Col("deleted_time", "integer64", &R::deleted_time),
             Col("is_trashed", "integer default 0", Flag(&R::is_trashed, Reduced::kOnRead)),
             Col("attest_level", "integer default -1", &R::attest_level),
             Col("e2e_encrypted", "integer default 0", &R::e2e_encrypted), Col("to_jid", "text", &R::to_jid),
             Col("from_jid", "text", &R::from_jid), Col("reason_for_result", "text", &R::reason_for_result),
             Col("owner_did_number", "text", &R::owner_did_number),
             Col("to_did_number", "text", &R::to_did_number),
             Col("from_did_number", "text", &R::from_did_number),
             Col("has_did_number", "integer", Flag(&R::has_did_number, Reduced::kOnRead)),
             Col("is_fxo_enabled", "integer default 0", Flag(&R::is_fxo_enabled, Reduced::kOnRead)),
             Col("qcc_transfer_info", "text", &R::qcc_transfer_info),
             Col("call_summary_id", "text", &R::call_summary_id))
      .ByName();
}();

// The inherited constructor leaves the table name open, which is why the queries take the name
// from the instance.
class CSipCallHistoryTable final : public RecordTable<qSipCallHistoryItemData> {
 public:
  using RecordTable::RecordTable;

  // False for an empty table.
  bool QueryOldestAndNewest(qSipCallHistoryItemData& oldest, qSipCallHistoryItemData& newest);

 private:
  Schema Layout() const override;
};

template <>
inline constexpr auto kColumns<qSipIntentItemData> = [] {
  using R = qSipIntentItemData;
  // Without SQL types no create statement can be built from this list; the names must match the
  // one written out in Layout().
  return Columns(Col("id", &R::id), Col("name", &R::name), Col("description", &R::description),
                 Col("is_select", Flag(&R::is_select, Reduced::kBothWays)))
      .ByName();
}();

// The table name is fixed here, as the create statement in Layout() names the same table.
class CSipCallIntentTable final : public RecordTable<qSipIntentItemData> {
 public:
  explicit CSipCallIntentTable(ConnectionSlot connection) : RecordTable(connection, "sipcall_intent") {}

 private:
  Schema Layout() const override;
};

template <>
inline constexpr auto kColumns<CallSummaryItem> = [] {
  using R = CallSummaryItem;
  // detailed_summary_text stands last, where ladder step 30 appends it in older files. Layout()
  // writes the create statement out, so a new column has to be entered there as well.
  return Columns(Col("summary_id", &R::summary_id), Col("summary_text", &R::summary_text),
                 Col("next_step_text", &R::next_step_text), Col("thumb_up", &R::thumb_up),
                 Col("last_modify_time", &R::last_modify_time),
                 Col("edited", Flag(&R::edited, Reduced::kOnRead)),
                 Col("shared_recipient", &R::shared_recipient),
                 Col("detailed_summary_text", &R::detailed_summary_text))
      .ByName();
}();

// Takes its name from the creator, unlike the intent table, so the same columns can serve more
// than one table.
class CPBXCallSummaryTable final : public RecordTable<CallSummaryItem> {
 public:
  using RecordTable::RecordTable;

 private:
  Schema Layout() const override;
};

// Not a RecordTable: rows go in and out through SQL written for each method, and other code can
// hold the table as an IPBXTimeBlockTable.
class CPBXTimeBlockTable final : public PhoneTable, public IPBXTimeBlockTable {
 public:
  explicit CPBXTimeBlockTable(ConnectionSlot connection)
      : PhoneTable(connection, "history_time_block_table") {}

  // A null `out` gives false without a query, here and in QueryTimeBlocks.
  bool QueryTimeBlocksByCategory(const Text& category, std::vector<PBXTimeBlockItem>* out) override;
  // False for an empty category, and no row is written. A block whose key is already stored is not
  // replaced.
  bool AddTimeBlock(const PBXTimeBlockItem& block) override;
  // Only category, start and end of the block are used, so the other fields may stay unset. An
  // empty category deletes nothing and gives false.
  bool DeleteTimeBlock(const PBXTimeBlockItem& block) override;
  bool QueryTimeBlocks(const Text& channel, int64_t type, std::vector<PBXTimeBlockItem>* out) override;
  bool DeleteAllTimeBlocks() override;
  bool DeleteTimeBlocksByChannel(const Text& channel) override;
  // Goes further than DeleteAllTimeBlocks: the table itself is dropped and the layout applied
  // again, which also renews its index.
  bool RecreateTable() override;

 private:
  Schema Layout() const override;
};

}  // namespace qoro_data
