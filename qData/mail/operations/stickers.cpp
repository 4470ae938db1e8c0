// Stickers and tooltips.

#include "mail/mail_db_data.h"
#include "mail/operations/statements.h"
#include "platform/log.h"

namespace qoro_data {
namespace {

// A sticker binds ten values, so a full insert binds 900. Deletes and selects by id use the same
// limit with one value per id.
constexpr size_t kStickersPerStatement = 90;

using GetStickerIndexAsyncHandler = RowsHandler<std::vector<MailStickerItem_s>>;
using GetStickerIdByMsgIdsAsyncHandler = RowsHandler<std::vector<Text>>;
using ListAllTooltipsAsyncHandler = RowsHandler<std::vector<MailTooltipItem_s>>;
using QuerySingleTooltipByFeatureNameAsyncHandler = RowsHandler<std::vector<MailTooltipItem_s>>;

// `head` must end in an open "IN (", which SqlForIDs completes. An empty list succeeds without a
// statement, as there is nothing to delete.
bool DeleteIn(Table& stickers, const char* head, const std::vector<Text>& ids) {
  return ids.empty() || stickers.Queue(SqlForIDs(Sql(head), ids, kStickersPerStatement));
}

}  // namespace

bool MailDBData::AddStickers(const std::vector<MailStickerItem_s>& stickers) {
  return Tables().stickers.Queue(SqlForRows(
      "INSERT OR REPLACE INTO qoro_mail_sticker (stickerId, msgId, content, note, sender, msgDate, createTime, "
      "lastModifyTime, isPrivate, isEncryption) VALUES ",
      stickers, kStickersPerStatement));
}

// Changes the note, the modify time and the private flag; the other columns keep their values. If
// no row has the id, the statement changes nothing and inserts nothing.
bool MailDBData::UpdateSticker(const MailStickerItem_s& sticker) {
  if (sticker.stickerId.IsEmpty()) return false;
  // The sticker's insert may still be queued.
  Flush();
  // Posted at once, ahead of whatever is queued, which is why the flush has to come first: an
  // update that ran before its insert would match no row.
  return Tables().stickers.PostNow(
      Sql("UPDATE qoro_mail_sticker SET note=?, lastModifyTime=?, isPrivate=? WHERE stickerId=?;",
          Sensitive(sticker.note), sticker.lastModifyTime, sticker.isPrivate, sticker.stickerId));
}

bool MailDBData::DeleteStickers(const std::vector<Text>& stickerIds) {
  return DeleteIn(Tables().stickers, "DELETE FROM qoro_mail_sticker WHERE stickerId IN (", stickerIds);
}

bool MailDBData::DeleteStickersByMsgIds(const std::vector<Text>& msgIds) {
  return DeleteIn(Tables().stickers, "DELETE FROM qoro_mail_sticker WHERE msgId IN (", msgIds);
}

// An empty id gives false, unlike an empty list in DeleteStickers, which gives true.
bool MailDBData::DeleteSticker(const Text& stickerId) {
  return !stickerId.IsEmpty() && DeleteStickers({stickerId});
}

// Reads the index table, not the sticker table. The callback holds a copy of `search` and hands it
// back, so the sink can tell which search the result answers.
bool MailDBData::SearchStickers(const Text& tag, const MailStickerSearchParam_s& search, IMailDataSink* sink,
                                Text& requestID) {
  if (!sink || !IsIndexReady()) return false;
  requestID = NewMailRequestID();
  return Tables().stickerIndex.PostRead<GetStickerIndexAsyncHandler>(
      MailStickerIndexTable::SearchIndex(search),
      [=](const auto& stickers) { sink->OnSearchStickers(tag, requestID, stickers, search); });
}

// With more than 90 ids SelectByIDs removes repeats before it splits them: 100 ids of which 95
// differ give statements of 90 and 5. Otherwise a message listed twice could give its stickers
// from both statements, where DISTINCT cannot merge them.
bool MailDBData::AsyncGetStickerIdsByMsgIds(const Text& tag, const std::vector<Text>& msgIds,
                                            IMailDataSink* sink, Text& requestID) {
  if (!sink || !IsIndexReady()) return false;
  requestID = NewMailRequestID();
  // Checked after the id is made, so the caller gets a fresh `requestID` together with false, and
  // no callback follows for it.
  if (msgIds.empty()) return false;
  return Tables().stickers.PostRead<GetStickerIdByMsgIdsAsyncHandler>(
      SelectByIDs("SELECT DISTINCT stickerId FROM qoro_mail_sticker WHERE msgId IN (", msgIds,
                  kStickersPerStatement),
      [=](const auto& stickerIds) { sink->OnGetStickerIdsByMsgIds(tag, requestID, stickerIds); });
}

bool MailDBData::AddOrIncrementTooltip(const MailTooltipItem_s& tooltip) {
  if (!IsIndexReady()) return false;
  if (tooltip.featureName.IsEmpty()) {
    QLOG(kError) << "AddOrIncrementTooltip:featureName is empty";
    return false;
  }
  // The first use stores the count that the caller passes; later uses add one to the stored count
  // and ignore the passed one. Stored 1, then a call with 5, gives 2. The fourth bound value is
  // the time for the update branch. ON CONFLICT needs a unique featureName in the table.
  return Tables().tooltips.PostNow(
      Sql("INSERT INTO qoro_mail_tooltip (featureName, lastUsedTimestamp, useCount) VALUES (?,?,?)"
          " ON CONFLICT(featureName) DO UPDATE SET useCount = useCount + 1, lastUsedTimestamp = ?;",
          tooltip, tooltip.lastUsedTimestamp));
}

bool MailDBData::ListAllTooltips(const Text& tag, IMailDataSink* sink, Text& requestID) {
  if (!sink || !IsIndexReady()) return false;
  requestID = NewMailRequestID();
  return Tables().tooltips.PostRead<ListAllTooltipsAsyncHandler>(
      Sql("select * from qoro_mail_tooltip;"), [=](const auto& tooltips) {
        QLOG(kInfo) << "DoNotify:tooltipData size: " << tooltips.size();
        sink->OnListAllTooltips(tag, requestID, tooltips);
      });
}

bool MailDBData::QueryTooltipByFeatureName(const Text& tag, const Text& featureName, IMailDataSink* sink,
                                           Text& requestID) {
  if (!sink || !IsIndexReady()) return false;
  requestID = NewMailRequestID();
  // As with an empty id list above, `requestID` is already new here but the sink is not called.
  if (featureName.IsEmpty()) {
    QLOG(kError) << "GetTooltipByFeatureNameSqlParam:featureName is empty";
    QLOG(kError) << "QueryTooltipByFeatureName:sql is not valid";
    return false;
  }
  return Tables().tooltips.PostRead<QuerySingleTooltipByFeatureNameAsyncHandler>(
      Sql("select * from qoro_mail_tooltip where featureName = ?;", featureName), [=](const auto& found) {
        // The sink hears of a miss too: it gets a default item, and the last argument, false,
        // tells it apart from a stored one.
        sink->OnQueryTooltipByFeatureName(tag, requestID, found.empty() ? MailTooltipItem_s() : found.back(),
                                          !found.empty());
      });
}

}  // namespace qoro_data
