/*
 * Declares the layout store, a list in memory over one table, which hands out pointers straight
 * into that list.
 */
#pragma once

#include "meeting/item_list.h"
#include "meeting/meeting_table.h"
#include "qdata/meeting/layouts.h"

namespace qoro_data {

class CMeetingLayoutData final : public IQXMeetingLayoutData, public TableStore {
 public:
  CMeetingLayoutData();

  void ReservedOp2() override {}
  bool LoadLayouts() override;
  bool ReservedOp4() override { return false; }
  int GetLayoutCount() override { return CountOf(layouts_); }
  // Points into the vector, so adding, deleting or loading layouts can leave it dangling.
  MeetingLayoutItem_s* GetLayoutAt(int index) override { return ItemAt(layouts_, index); }
  bool DeleteLayoutAt(int index) override;
  MeetingLayoutItem_s* FindLayout(const Text& layoutId) override;
  bool AddLayout(const MeetingLayoutItem_s& item) override;
  bool DeleteLayout(const Text& layoutId) override;
  bool UpdateLayout(const Text& layoutId, const MeetingLayoutItem_s& values, uint32_t fields) override;

 private:
  // Searches only what is in memory. Unlike FindLayout it never loads, so a write does not set off
  // a read of the table.
  MeetingLayoutItem_s* Listed(const Text& layoutId) {
    return FindBy(layouts_, &MeetingLayoutItem_s::layoutId, layoutId);
  }

  std::vector<MeetingLayoutItem_s> layouts_;
};

}  // namespace qoro_data
