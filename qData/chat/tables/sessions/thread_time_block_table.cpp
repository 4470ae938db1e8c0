#include "chat/tables/sessions/thread_time_block_table.h"

#include "platform/log.h"
#include "storage/text_util.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

// Both forms name their index alike, so only the one that came first has it.
Schema SchemaOf(const Text& name) {
  return {.create = "create table if not exists " + name +
                    " (channel text default '', category text default '', type integer64 default 0, "
                    "option integer64 default 0 ,start integer64 default 0, end integer64 default 0, "
                    "primary key (category,option,start,end));",
          .indexes = {"create index if not exists channeltype on " + name + "(channel, type);"}};
}

bool LogStep(const char* step, bool succeeded) {
  QLOG(kInfo) << "[ThreadTimeBlockTable::PartitionTransferDataTable] " << step
              << " data, result:" << succeeded << (succeeded ? " success" : "ERROR");
  return succeeded;
}

}  // namespace

void ThreadTimeBlockTable::Attach(DBHandles handles) {
  SetName(kFirstForm);
  EnsureSchema(handles, SchemaOf(kFirstForm));
}

bool ThreadTimeBlockTable::PartitionTransferDataTable(bool doTransfer) {
  if (Name() == kPartitionForm) return true;
  if (!Handles().sync) return false;
  Table(Handles().sync, kPartitionForm).ApplySchema(SchemaOf(kPartitionForm));
  if (doTransfer && !CopyFirstForm()) return false;
  SetName(kPartitionForm);
  return true;
}

bool ThreadTimeBlockTable::CopyFirstForm() {
  const std::optional<Text> firstForm = StoredSchema(kFirstForm);
  if (!firstForm) return false;
  Transaction transaction(Handles().sync);
  return transaction.IsOpen() && LogStep("clear", Run(Sql("DELETE FROM thread_time_block_table_part ;"))) &&
         (firstForm->IsEmpty() ||
          LogStep(
              "copy",
              Run(Sql(
                  "INSERT INTO thread_time_block_table_part SELECT * FROM thread_time_block_table ;")))) &&
         transaction.Commit();
}

void ThreadTimeBlockTable::DeleteByChannelPrefixes(const std::list<Text>& prefixes) {
  if (prefixes.empty()) return;
  // Unlike "like", instr knows neither wildcards nor case.
  const std::vector<std::string_view> tests(prefixes.size(), "instr(channel, ?)=1");
  Run(Sql("delete from " + Name() + " where " + Join(tests, " or ") + ";", Each(prefixes)));
}

}  // namespace qoro_data
