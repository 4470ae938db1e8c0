#pragma once

#include "meeting/history/history_table.h"
#include "meeting/item_list.h"

namespace qoro_data {

class CQoroMeetingHistoryData final : public IQXMeetingHistoryData, public DataObject {
 public:
  IQXMeetingHistory* CreateHistoryItem() override;
  bool ReleaseHistoryItem(IQXMeetingHistory* record) override;
  IQXMeetingHistory* CloneHistoryItem(const IQXMeetingHistory* record) override;
  bool DeleteHistory(int64_t id) override;
  bool DeleteHistoryByRequestId(const Text& requestId) override;
  bool SetHistoryRequestId(const Text& requestId, int64_t id) override;
  bool ClearHistoryRequestId(const Text& requestId) override;
  int64_t SaveHistory(IQXMeetingHistory* record) override;
  bool OnSync2WebResult(const Text& requestId, int result) override;
  bool DeleteAllHistory() override;
  uint32_t GetHistoryCount() override { return CountOf(items_); }
  IQXMeetingHistory* GetHistoryAt(uint32_t index) override { return ItemAt(items_, index); }
  IQXMeetingHistory* GetHistoryByID(int64_t id) override { return FindById(id); }
  IQXMeetingHistory* FindHistory(int64_t meetNo, int64_t joinTime) override;
  bool QueryHistoryByMeetNo(int64_t meetNo, std::vector<IQXMeetingHistory*>* out) override;
  bool GetHistoryHostID(int64_t id, Text* out) override;
  bool ReassignHistoryHost(const Text& newHostId, const std::vector<Text>& oldHostIds) override;
  bool ReloadHistory(const Text& userId) override;
  bool HasHistory() override;

  bool SetDataProvider(IQoroInternelDataProvider* provider, bool isOwner) override;
  bool OnBeforeTerm() override;
  bool OnUserLogout(const Text& userID) override;
  bool OnUserLogin(const Text& userID) override;
  bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) override;
  void DetachDB() override { table_.AttachDB(nullptr); }

 private:
  using Item = CQoroMeetingHistoryItem;

  // It can send the login notice, which changes the list.
  Text ActiveUserId() { return provider_ ? provider_->GetActiveUserId() : Text(); }
  Item* FindById(int64_t id);

  IQoroInternelDataProvider* provider_ = nullptr;
  OwnedItems<Item> items_;
  CQoroMeetingHistoryTable table_;
};

}  // namespace qoro_data
