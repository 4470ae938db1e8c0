#include "meeting/history/history_data.h"

#include <iterator>
#include <unordered_set>

namespace qoro_data {
namespace {

constexpr int64_t kNoId = IQXMeetingHistory::kNoId;

}  // namespace

IQXMeetingHistory* CQoroMeetingHistoryData::CreateHistoryItem() { return new Item; }

bool CQoroMeetingHistoryData::ReleaseHistoryItem(IQXMeetingHistory* record) {
  delete record;
  return true;
}

IQXMeetingHistory* CQoroMeetingHistoryData::CloneHistoryItem(const IQXMeetingHistory* record) {
  if (!record) return nullptr;
  IQXMeetingHistory* clone = CreateHistoryItem();
  clone->SetMeetNo(record->GetMeetNo());
  clone->SetMeetingId(record->GetMeetingId());
  clone->SetTopic(record->GetTopic());
  clone->SetJoinTime(record->GetJoinTime());
  clone->SetDuration(record->GetDuration());
  clone->SetRecordPath(record->GetRecordPath());
  clone->SetExtraText1(record->GetExtraText1());
  clone->SetExtraText2(record->GetExtraText2());
  clone->SetExtraText3(record->GetExtraText3());
  clone->SetExtraText4(record->GetExtraText4());
  clone->SetExtraText5(record->GetExtraText5());
  clone->SetExtraInt1(record->GetExtraInt1());
  clone->SetExtraInt2(record->GetExtraInt2());
  clone->SetExtraInt64(record->GetExtraInt64());
  return clone;
}

CQoroMeetingHistoryItem* CQoroMeetingHistoryData::FindById(int64_t id) {
  return id == kNoId ? nullptr : FindBy(items_, &Item::GetID, id);
}

IQXMeetingHistory* CQoroMeetingHistoryData::FindHistory(int64_t meetNo, int64_t joinTime) {
  return FindFirst(
      items_, [&](const Item& item) { return item.GetMeetNo() == meetNo && item.GetJoinTime() == joinTime; });
}

bool CQoroMeetingHistoryData::DeleteHistory(int64_t id) {
  EraseItem(items_, FindById(id));
  return id != kNoId && table_.DeleteHistory({id});
}

bool CQoroMeetingHistoryData::DeleteHistoryByRequestId(const Text& requestId) {
  const Item* item = FindByText(items_, &Item::GetRequestId, requestId);
  return item && DeleteHistory(item->GetID());
}

bool CQoroMeetingHistoryData::DeleteAllHistory() {
  std::vector<int64_t> ids;
  for (const auto& item : items_) {
    if (item->GetID() != kNoId) ids.push_back(item->GetID());
  }
  items_.clear();
  return ids.empty() || !table_.IsAttached() || table_.DeleteHistory(ids);
}

bool CQoroMeetingHistoryData::SetHistoryRequestId(const Text& requestId, int64_t id) {
  Item* item = FindById(id);
  if (item) item->SetRequestId(requestId);
  return item != nullptr;
}

bool CQoroMeetingHistoryData::ClearHistoryRequestId(const Text& requestId) {
  Item* item = FindByText(items_, &Item::GetRequestId, requestId);
  if (item) item->SetRequestId({});
  return item != nullptr;
}

int64_t CQoroMeetingHistoryData::SaveHistory(IQXMeetingHistory* record) {
  if (!record) return kNoId;
  const Text hostId = ActiveUserId();
  Item& item = static_cast<Item&>(*record);
  const bool isNew = item.GetID() == kNoId;
  if (isNew && hostId.IsEmpty()) return kNoId;

  const std::optional<int64_t> id = table_.Save(item.Record(), hostId);
  if (!id && !isNew && table_.IsAttached()) return kNoId;
  item.Record().id = id.value_or(kNoId);

  Item* listed = FindById(item.GetID());
  if (!listed) listed = items_.insert(items_.begin(), std::make_unique<Item>())->get();
  listed->Record() = item.Record();
  listed->SetRequestId(item.GetRequestId());
  return item.GetID();
}

bool CQoroMeetingHistoryData::OnSync2WebResult(const Text& requestId, int result) {
  // `requestId` may be the very text that is emptied here.
  std::vector<Item*> answered;
  for (const auto& item : items_) {
    if (item->GetRequestId() == requestId) answered.push_back(item.get());
  }
  SQLExecParams updates;
  for (Item* item : answered) {
    item->SetRequestId({});
    if (result != 0) continue;
    item->SetSync2Web(1);
    updates.push_back(Sql("update qoro_meet_history set sync2Web=? where id=?;", 1, item->GetID()));
  }
  table_.RunEach(std::move(updates));
  return true;
}

bool CQoroMeetingHistoryData::QueryHistoryByMeetNo(int64_t meetNo, std::vector<IQXMeetingHistory*>* out) {
  if (meetNo == 0 || !out) return false;
  const Text hostId = ActiveUserId();
  if (hostId.IsEmpty()) return false;
  std::vector<HistoryRecord> records;
  const bool read = table_.LoadHistoryOfMeetNo(records, hostId, meetNo);
  std::ranges::transform(records, std::inserter(*out, out->begin()),
                         [](HistoryRecord& record) { return new Item(std::move(record)); });
  return read;
}

bool CQoroMeetingHistoryData::GetHistoryHostID(int64_t id, Text* out) {
  if (id == kNoId || !out) return false;
  Text hostId =
      table_.QueryValue<Text>(Sql("select hostID from qoro_meet_history where id=?;", id)).value_or("");
  if (hostId.IsEmpty()) return false;
  *out = std::move(hostId);
  return true;
}

bool CQoroMeetingHistoryData::ReassignHistoryHost(const Text& newHostId,
                                                  const std::vector<Text>& oldHostIds) {
  if (!table_.IsAttached() || newHostId.IsEmpty()) return false;
  SQLExecParams updates;
  for (const Text& oldHostId : oldHostIds) {
    updates.push_back(Sql("update qoro_meet_history set hostID=? where hostID=?;", newHostId, oldHostId));
  }
  return table_.RunEach(std::move(updates));
}

bool CQoroMeetingHistoryData::ReloadHistory(const Text& userId) {
  OnUserLogout(userId);
  return OnUserLogin(userId);
}

bool CQoroMeetingHistoryData::HasHistory() {
  return !items_.empty() || table_.QueryValue<int64_t>(Sql("select count(*) from qoro_meet_history;")) > 0;
}

bool CQoroMeetingHistoryData::SetDataProvider(IQoroInternelDataProvider* provider, bool /*isOwner*/) {
  provider_ = provider;
  return true;
}

bool CQoroMeetingHistoryData::OnBeforeTerm() {
  items_.clear();
  provider_ = nullptr;
  return true;
}

bool CQoroMeetingHistoryData::OnUserLogout(const Text& /*userID*/) {
  items_.clear();
  return true;
}

bool CQoroMeetingHistoryData::OnUserLogin(const Text& userID) {
  std::vector<HistoryRecord> records;
  table_.LoadHistoryOfHost(records, userID);

  std::unordered_set<int64_t> listed;
  for (const auto& item : items_) listed.insert(item->GetID());
  OwnedItems<Item> items;
  for (HistoryRecord& record : records) {
    if (!listed.contains(record.id)) items.push_back(std::make_unique<Item>(std::move(record)));
  }
  std::ranges::move(items_, std::back_inserter(items));
  items_ = std::move(items);
  return true;
}

bool CQoroMeetingHistoryData::AttachDB(sqlite3* mainDB, sqlite3* /*tempDB*/) {
  table_.AttachDB(mainDB);
  return true;
}

}  // namespace qoro_data
