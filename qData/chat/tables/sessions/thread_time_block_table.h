#pragma once

#include <list>

#include "qdata/chat/messages.h"
#include "storage/table.h"

namespace qoro_data {

template <>
inline constexpr auto kColumns<ThreadTimeBlockItem_s> =
    Columns(&ThreadTimeBlockItem_s::channel, &ThreadTimeBlockItem_s::category, &ThreadTimeBlockItem_s::type,
            &ThreadTimeBlockItem_s::option, &ThreadTimeBlockItem_s::start, &ThreadTimeBlockItem_s::end)
        .AtLeast(6);

// Has two forms in the message database, since what it says holds only for one home of the messages. Name()
// is the one in use: the first after each attachment, the second once partitions have started.
class ThreadTimeBlockTable : public Table {
 public:
  static constexpr char kFirstForm[] = "thread_time_block_table";
  static constexpr char kPartitionForm[] = "thread_time_block_table_part";

  ThreadTimeBlockTable() : Table(kFirstForm) {}
  void Attach(DBHandles handles);

  Text GetTableName() const override { return kPartitionForm; }
  // Switches to the second form; with `doTransfer` that first becomes a copy of the first. Runs at once.
  // After a failure the first form stays in use.
  bool PartitionTransferDataTable(bool doTransfer) override;

  // At once.
  void DeleteByChannelPrefixes(const std::list<Text>& prefixes);

 private:
  bool CopyFirstForm();
};

}  // namespace qoro_data
