#pragma once

#include "meeting/meeting_table.h"
#include "qdata/meeting/chat.h"

namespace qoro_data {

using CMeetingChatHistoryTable = MeetingTable;

class CQoroMeetingChatData final : public IConfChatData {
 public:
  CQoroMeetingChatData();

  // Null detaches.
  void AttachDB(sqlite3* db);

  bool AddChatItems(const std::vector<ConfChatItem_s>& items) override;
  bool DeleteAllChatItems() override;
  bool DeleteChatItem(const Text& guid) override;
  bool UpdateChatContent(const Text& guid, const Text& content) override;
  bool QueryChatItems(const Text& confID, std::vector<ConfChatItem_s>* out) override;
  bool AddNewChatItems(const std::list<ConfNewChatItem_s>& items) override;
  bool UpdateNewChatItem(const Text& msgId, const ConfNewChatItem_s& item) override;
  bool QueryNewChatItems(const Text& meetingId, std::list<ConfNewChatItem_s>* out) override;
  bool DeleteAllNewChatItems() override;

 private:
  CMeetingChatHistoryTable chat_;
  CMeetingChatHistoryTable newChat_;
};

class CQoroMeetingCCData final : public IConfCCData, public TableStore {
 public:
  CQoroMeetingCCData();

  bool DeleteCCItemsOfConf(const Text& confID) override;
  bool AddCCItem(const ConfCCItem_s& item) override;
  bool AddCCItems(const std::vector<ConfCCItem_s>& items) override;
  bool DeleteAllCCItems() override;
  bool QueryCCItems(const Text& confID, std::vector<ConfCCItem_s>* out) override;
};

}  // namespace qoro_data
