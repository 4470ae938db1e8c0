/*
 * Keeps the rows of qoro_mm_private_store: inserts, updates and deletes are queued as SQL
 * statements on the privateStore table, and the items of a category can be read in two ways.
 * QueryPrivateStoreItems fills a vector before it returns, while the two Asyn methods post a read
 * whose handler passes the rows to a callback. ReplacePrivateStoreItems joins a delete and the
 * inserts into one batch.
 */
#include "chat/handlers/traced_handler.h"
#include "chat/mobile_message_data.h"

namespace qoro_data {
namespace {

// This is a template argument of the handler type below, so it has to stay a namespace-scope
// constant.
constexpr ReadTrace kPrivateStoreTrace{
    .beforeNotify = "[AsyncReadPrivateStoreData::before_notify] opertion: ",
    .statements = "[AsyncReadPrivateStoreData::ParsePrivateStoreItem]statements.size:",
    .notify = "[AsyncReadPrivateStoreData::notify] opertion: ",
    .empty = "[AsyncReadPrivateStoreData::ParsePrivateStoreItem]listData is empty"};
using AsyncReadPrivateStoreData = TracedHandler<std::list<PrivateStoreItem_s>, kPrivateStoreTrace>;
using AsyncReadData = RowsHandler<std::vector<PrivateStoreItem_s>>;
using AsyncWriteData = WriteHandler;

}  // namespace

bool CQoroMobileMessageData::QueryPrivateStoreItems(const PrivateStoreItemIndex_s& category,
                                                    std::vector<PrivateStoreItem_s>* out) {
  // A null out ends here with false, before the table is looked up.
  return out && Tables().privateStore.QueryItem(category, *out);
}

bool CQoroMobileMessageData::DeletePrivateStoreItem(const PrivateStoreItemIndex_s& category) {
  return Tables().privateStore.Queue(PrivateStoreTable::DeleteCategory(category));
}

bool CQoroMobileMessageData::AddPrivateStoreItem(const PrivateStoreItem_s& item) {
  return Tables().privateStore.Queue(PrivateStoreTable::MakeInsertSQLParam(item));
}

bool CQoroMobileMessageData::DeletePrivateStoreItemByID(const Text& id) {
  if (id.IsEmpty()) return false;
  return Tables().privateStore.Queue(Sql("delete from qoro_mm_private_store where id=?;", id));
}

bool CQoroMobileMessageData::UpdatePrivateStoreItem(const PrivateStoreItem_s& item) {
  // A text ends at its first zero byte: a value that begins with it is empty.
  if (item.id.IsEmpty() || Text(item.store_value.c_str()).IsEmpty()) return false;
  // Slice<1>() leaves out the first column, the id, so the other five fields fill the set list in
  // column order and item.id, passed last, fills the sixth placeholder. A change to the column
  // order has to be made in this text too.
  return Tables().privateStore.Queue(
      Sql("update qoro_mm_private_store set root_ns=?, store_ns=?, store_tag=?, store_value=?, attr_json=?"
          " where id=?;",
          Fields(item, kColumns<PrivateStoreItem_s>.Slice<1>()), item.id));
}

// The callback is captured as a bare pointer, so the object must live until the read has been
// delivered.
bool CQoroMobileMessageData::AsynQueryPrivateStoreItems(const PrivateStoreItemIndex_s& category,
                                                        IPrivateStoreDataCallBack* callback) {
  if (!callback) return false;
  // The early return matters: after a row that was not appended, items.back() would be an earlier
  // item, or undefined on an empty list.
  const auto parse = [](std::list<PrivateStoreItem_s>& items, const Row& row) {
    if (!AppendRow(row, items)) return;
    QLOG(kVerbose) << "[AsyncReadPrivateStoreData::ParsePrivateStoreItem] root ns:" << items.back().root_ns
                   << ", store ns:" << items.back().store_ns;
  };
  return Tables().privateStore.PostRead<AsyncReadPrivateStoreData>(
      PrivateStoreTable::SelectCategory(category), parse,
      [callback](const auto& items) { callback->OnPrivateStoreItemsResult(items); });
}

bool CQoroMobileMessageData::AsynQueryPrivateStoreItemsEx(const PrivateStoreItemIndex_s& category,
                                                          PrivateStoreItemsCallBack callback) {
  if (!callback) return false;
  // The handler's items are moved on to the callback, which may keep them without a copy.
  return Tables().privateStore.PostRead<AsyncReadData>(
      PrivateStoreTable::SelectCategory(category),
      [callback = std::move(callback)](auto& items) { callback(std::move(items)); });
}

bool CQoroMobileMessageData::ReplacePrivateStoreItems(const PrivateStoreItemIndex_s& category,
                                                      const std::vector<PrivateStoreItem_s>& items,
                                                      std::function<void()> done) {
  // The delete must stand first, or it would remove the rows just inserted. Three items give a
  // batch of four statements; an empty list gives only the delete.
  SQLExecParams statements{PrivateStoreTable::DeleteCategory(category)};
  for (const PrivateStoreItem_s& item : items)
    statements.push_back(PrivateStoreTable::MakeInsertSQLParam(item));
  WriteOptions options;
  // The sink is set only when there is something to call. Its lambda drops both arguments, so done
  // is called alike whatever they hold.
  if (done)
    options.sink = ulk::make_ref<AsyncWriteData>([done = std::move(done)](const Text&, bool) { done(); });
  return Tables().privateStore.Queue(std::move(statements), options);
}

}  // namespace qoro_data
