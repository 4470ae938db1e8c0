#include "chat/handlers/file_handlers.h"
#include "chat/handlers/traced_handler.h"
#include "chat/mobile_message_data.h"
#include "chat/operations/statements.h"

namespace qoro_data {
namespace {

constexpr size_t kGiphyIDsPerStatement = 999;

constexpr ReadTrace kEmojiTrace{.empty = "[AsyncReadCustomEmojiData::ParseCustomEmojiData]listData is empty"};
using AsyncReadCustomEmojiData = TracedHandler<std::list<CustomEmojiItem_s>, kEmojiTrace>;

// `head` for those of the GIFs that have an id, in as many statements as that takes.
SQLExecParams ForGiphyIDs(const Text& head, const std::vector<Text>& giphyIDs) {
  return ValidStatements(Chunks(giphyIDs, kGiphyIDsPerStatement), [&](const auto& chunk) {
    std::vector<std::string_view> ids(chunk.begin(), chunk.end());
    std::erase(ids, "");
    return Sql(head + " where giphyID in ( " + Placeholders(ids.size()) + " );", Each(ids));
  });
}

bool PostLoggedRead(const char* tag, Table& table, const Ref<SQLOperationSink>& handler,
                    SQLExecParams statements) {
  Text requestID;
  const bool posted =
      !statements.empty() && table.PostReadTo(handler, std::move(statements), {.requestIDOut = &requestID});
  QLOG(kInfo) << tag << " reqID:" << requestID << " result:" << posted << " ";
  return posted;
}

SQLExecParams SelectOutdatedGiphys(int64_t cutoff, int64_t baseline) {
  if (cutoff == 0) return {};
  if (cutoff > baseline)
    return {Sql("select * from qoro_giphy_info where (timestamp < ? OR timestamp = 0);", cutoff)};
  return {Sql("select * from qoro_giphy_info where (timestamp < ? AND timestamp != 0);", cutoff)};
}

SQLExecParam InsertEmoji(const CustomEmojiItem_s& emoji) {
  return Sql("insert or replace into qoro_mm_custom_emojis (fileid,name,ownerid) values (?,?,?);", emoji);
}

}  // namespace

// --- GIFs ---

bool CQoroMobileMessageData::AddGiphyInfo(const GiphyInfoItem_s& gif) {
  if (gif.giphyID.IsEmpty()) return false;
  return Tables().giphys.Queue(
      Sql("insert or replace into qoro_giphy_info (giphyID,url,localPath,pcUrl,pcSize,mobileUrl,mobileSize,"
          "bigPicUrl,bigPicSize,bigPicPath,tags,timestamp) values (?,?,?,?,?,?,?,?,?,?,?,?);",
          gif));
}

bool CQoroMobileMessageData::UpdateGiphyInfo(const GiphyInfoItem_s& gif) {
  return Tables().giphys.Queue(
      Sql("update qoro_giphy_info set url=?, localPath=?, pcUrl=?, pcSize=?, mobileUrl=?, mobileSize=?,"
          " bigPicUrl=?, bigPicSize=?, bigPicPath=?, tags=?, timestamp=? where giphyID=?;",
          Fields(gif, kColumns<GiphyInfoItem_s>.Slice<1>()), gif.giphyID));
}

bool CQoroMobileMessageData::DeleteGiphyInfo(const Text& giphyID) {
  if (giphyID.IsEmpty()) return false;
  return Tables().giphys.Queue(Sql("delete from qoro_giphy_info where giphyID=?;", giphyID));
}

bool CQoroMobileMessageData::QueryGiphyInfo(const Text& giphyID, GiphyInfoItem_s& out) {
  if (giphyID.IsEmpty()) return false;
  return QueryIfPresent(Tables().giphys, Sql("select * from qoro_giphy_info where giphyID=?;", giphyID), out);
}

bool CQoroMobileMessageData::QueryAllGiphyInfos(std::vector<GiphyInfoItem_s*>& out) {
  return Tables().giphys.QueryAll(Sql("select * from qoro_giphy_info;"), out);
}

bool CQoroMobileMessageData::DeleteGiphyInfos(const std::vector<Text>& giphyIDs) {
  return Tables().giphys.QueueAndFlush(ForGiphyIDs("delete from qoro_giphy_info", giphyIDs));
}

bool CQoroMobileMessageData::AsyncQueryOutdatedGiphys(int64_t cutoff, int64_t baseline,
                                                      IGiphyInfoDataCallBack* callback) {
  if (!callback) return false;
  return PostLoggedRead("[AsyncQueryOutdatedGiphys]", Tables().giphys, MakeGiphyInfoHandler(callback),
                        SelectOutdatedGiphys(cutoff, baseline));
}

bool CQoroMobileMessageData::AsyncQueryGiphyInfo(const std::vector<Text>& giphyIDs,
                                                 IGiphyInfoDataCallBack* callback) {
  if (!callback) return false;
  return PostLoggedRead("[AsyncQueryGiphyInfo]", Tables().giphys, MakeGiphyInfoHandler(callback),
                        ForGiphyIDs("select * from qoro_giphy_info", giphyIDs));
}

bool CQoroMobileMessageData::AsynQueryAllGiphyInFo(IGiphyInfoDataCallBack* callback) {
  if (!callback) return false;
  return PostLoggedRead("[CQoroMobileMessageData::AsynQueryAllGiphyInFo]", Tables().giphys,
                        MakeGiphyInfoHandler(callback), {Sql("select * from qoro_giphy_info;")});
}

// --- Link previews ---

bool CQoroMobileMessageData::QueryAllLinkPreviews(std::list<LinkPreviewItem_s>& out) {
  return Tables().linkPreviews.QueryAll(Sql("select * from qoro_mm_link_meta_info;"), out);
}

bool CQoroMobileMessageData::AsynQueryAllLinkPreview(ILinkPreviewDataCallBack* callback) {
  if (!callback) return false;
  return PostLoggedRead("[CQoroMobileMessageData::AsynQueryAllLinkPreview]", Tables().linkPreviews,
                        MakeLinkPreviewHandler(callback), {Sql("select * from qoro_mm_link_meta_info")});
}

bool CQoroMobileMessageData::DeleteLinkPreview(const Text& url) {
  if (url.IsEmpty()) return false;
  return Tables().linkPreviews.Queue(Sql("delete from qoro_mm_link_meta_info where link_url=?;", url));
}

bool CQoroMobileMessageData::AddLinkPreview(const LinkPreviewItem_s& preview) {
  if (preview.link_url.IsEmpty()) return false;
  return Tables().linkPreviews.Queue(
      Sql("insert or replace into qoro_mm_link_meta_info (link_url,site_name,title,type,desp,img_url,"
          "video_url,favicon,img_path,video_path,favicon_path,timestamp,version)"
          " values (?,?,?,?,?,?,?,?,?,?,?,?,?);",
          preview));
}

bool CQoroMobileMessageData::RemoveLinkPreview(const Text& url) { return DeleteLinkPreview(url); }

bool CQoroMobileMessageData::UpdateLinkPreview(const LinkPreviewItem_s& preview) {
  if (preview.link_url.IsEmpty()) return false;
  return Tables().linkPreviews.Queue(
      Sql("update qoro_mm_link_meta_info set link_url=?,site_name=?,title=?,type=?,desp=?,img_url=?,"
          "video_url=?,favicon=?,img_path=?,video_path=?,favicon_path=?,timestamp=?, version=?"
          " where link_url=?;",
          preview, preview.link_url));
}

// --- Custom emojis ---

bool CQoroMobileMessageData::QueryAllCustomEmojis(ICustomEmojiDataCallBack* callback) {
  if (!callback) return false;
  return Tables().customEmojis.PostRead<AsyncReadCustomEmojiData>(
      Sql("select * from qoro_mm_custom_emojis;"),
      [callback](const auto& emojis) { callback->OnCustomEmojisResult(emojis); });
}

bool CQoroMobileMessageData::ReplaceCustomEmojis(const std::list<CustomEmojiItem_s>& emojis) {
  return Tables().customEmojis.Queue(ValidStatements(emojis, InsertEmoji));
}

bool CQoroMobileMessageData::AddCustomEmoji(const CustomEmojiItem_s& emoji) {
  if (emoji.fileid.IsEmpty() || emoji.name.IsEmpty()) return false;
  return Tables().customEmojis.Queue(InsertEmoji(emoji));
}

bool CQoroMobileMessageData::DeleteCustomEmoji(const Text& fileID) {
  return Tables().customEmojis.Queue(Sql("delete from qoro_mm_custom_emojis where fileid=?;", fileID));
}

// --- Huddle backgrounds ---

bool CQoroMobileMessageData::QueryAllHuddleViewBgs(std::vector<HuddleViewBgItem_s>* out) {
  if (!out) return false;
  return Tables().huddleBackgrounds.QueryAll(Sql("select * from qoro_mm_huddle_view_bg;"), *out);
}

bool CQoroMobileMessageData::DeleteAllHuddleViewBgs() {
  return Tables().huddleBackgrounds.Queue(Sql("delete from qoro_mm_huddle_view_bg;"));
}

bool CQoroMobileMessageData::AddHuddleViewBg(const HuddleViewBgItem_s& background) {
  if (background.fileId.IsEmpty()) return false;
  return Tables().huddleBackgrounds.Queue(
      Sql("insert into qoro_mm_huddle_view_bg (fileId,type,json) values (?,?,?);", background));
}

bool CQoroMobileMessageData::DeleteHuddleViewBg(const Text& fileID) {
  if (fileID.IsEmpty()) return false;
  return Tables().huddleBackgrounds.Queue(Sql("delete from qoro_mm_huddle_view_bg where fileId=?;", fileID));
}

bool CQoroMobileMessageData::UpdateHuddleViewBg(const HuddleViewBgItem_s& background) {
  if (background.fileId.IsEmpty()) return false;
  return Tables().huddleBackgrounds.Queue(
      Sql("update qoro_mm_huddle_view_bg set type=?,json=? where fileId=?;", background.type, background.json,
          background.fileId));
}

}  // namespace qoro_data
