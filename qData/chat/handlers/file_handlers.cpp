#include "chat/handlers/file_handlers.h"

#include <set>
#include <unordered_map>

#include "chat/handlers/traced_handler.h"
#include "chat/tables/files/media_tables.h"

namespace qoro_data {
namespace {

constexpr auto kOutdatedColumns =
    Columns(&OutdatedFileItem_s::webFileID, &OutdatedFileItem_s::type, &OutdatedFileItem_s::localPath,
            &OutdatedFileItem_s::picPrevPath, &OutdatedFileItem_s::messageId, &OutdatedFileItem_s::downloaded,
            &OutdatedFileItem_s::downloadedPreview, &OutdatedFileItem_s::counter);

struct OutdatedFiles {
  std::vector<OutdatedFileItem_s> rows;
  std::unordered_map<Text, int32_t> rowsPerWebFile;
};
using AsyncReadOutdatedFileDataHandler = ReadHandler<OutdatedFiles>;

using AsyncReadShareFileDataHandler = ReadHandler<std::set<Text>>;

constexpr ReadTrace kLinkPreviewTrace{
    .level = logging::kInfo,
    .beforeNotify = "[AsyncReadLinkPreviewHandler::before_notify] opertion: ",
    .statements = "[AsyncReadLinkPreviewHandler::ParseLinkPreview]statements.size:",
    .notify = "[AsyncReadLinkPreviewHandler::notify] opertion: "};
using AsyncReadLinkPreviewHandler = TracedHandler<std::list<LinkPreviewItem_s>, kLinkPreviewTrace>;

using AsyncReadGiphyInfoHandler = RowsHandler<std::vector<GiphyInfoItem_s>>;

}  // namespace

Ref<SQLOperationSink> MakeOutdatedFileHandler(IOutdatedFileDataCallBack* callback) {
  const auto parse = [](OutdatedFiles& found, const Row& row) {
    OutdatedFileItem_s file;
    if (!kOutdatedColumns.Read(row, file) || file.webFileID.IsEmpty()) return;
    ++found.rowsPerWebFile[file.webFileID];
    found.rows.push_back(std::move(file));
  };
  const auto deliver = [callback](OutdatedFiles& found, const ReadOutcome& outcome) {
    std::erase_if(found.rows,
                  [&](const auto& file) { return found.rowsPerWebFile[file.webFileID] < file.counter; });
    callback->OnOutdatedFilesResult(outcome.requestID, outcome.succeeded, found.rows);
  };
  return ulk::make_ref<AsyncReadOutdatedFileDataHandler>(parse, deliver);
}

Ref<SQLOperationSink> MakeShareFileHandler(const Text& tag, const Text& prefix,
                                           IShareFileDataCallBack* callback) {
  // The folder as a stored path would hold it: up to its first zero byte.
  const auto parse = [folder = Text(prefix.c_str())](std::set<Text>& paths, const Row& row) {
    for (const Text& path : {row.GetColumnText(0), row.GetColumnText(1)}) {
      if (path.view().starts_with(folder.view())) paths.insert(path);
    }
  };
  const auto deliver = [tag, prefix, callback](const std::set<Text>& paths, const ReadOutcome& outcome) {
    callback->OnSharedFilePathsResult(outcome.requestID, tag, prefix, outcome.succeeded,
                                      std::vector<Text>(paths.begin(), paths.end()));
  };
  return ulk::make_ref<AsyncReadShareFileDataHandler>(parse, deliver);
}

Ref<SQLOperationSink> MakeLinkPreviewHandler(ILinkPreviewDataCallBack* callback) {
  const auto parse = [](std::list<LinkPreviewItem_s>& previews, const Row& row) {
    if (!AppendRow(row, previews)) return;
    QLOG(kInfo) << "[AsyncReadLinkPreviewHandler::ParseLinkPreview] url:*****, timestamp"
                << previews.back().timestamp
                << ", img_url*****, favicon:*****, img_path:*****, _favi_path:*****";
  };
  return ulk::make_ref<AsyncReadLinkPreviewHandler>(parse, [callback](const auto& previews) {
    QLOG(kInfo) << "[AsyncReadLinkPreviewHandler::ParseLinkPreview] listData.size:" << previews.size();
    callback->OnLinkPreviewsResult(previews);
  });
}

Ref<SQLOperationSink> MakeGiphyInfoHandler(IGiphyInfoDataCallBack* callback) {
  const auto parse = [](std::vector<GiphyInfoItem_s>& gifs, const Row& row) {
    if (AppendRow(row, gifs) && gifs.back().giphyID.IsEmpty()) gifs.pop_back();
  };
  const auto deliver = [callback](const std::vector<GiphyInfoItem_s>& gifs, const ReadOutcome& outcome) {
    callback->OnGiphyInfoResult(outcome.requestID, outcome.succeeded, gifs);
  };
  return ulk::make_ref<AsyncReadGiphyInfoHandler>(parse, deliver);
}

}  // namespace qoro_data
