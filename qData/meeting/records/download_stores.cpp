#include "meeting/records/download_stores.h"

#include "platform/log.h"
#include "storage/files/db_files.h"

namespace qoro_data {
namespace {

using App = ConfAppItem_s;
using Icon = IndicatorIconItem_s;

constexpr int64_t kAppLifetimeSeconds = 86'400;

constexpr auto kAppColumns = Columns(&App::appId, &App::localPath, &App::timeStamp).AtLeast(3);
constexpr auto kIconColumns = Columns(&Icon::url, &Icon::localFilePath).AtLeast(2);

Text SecondHalf(const Text& url) { return url.IsEmpty() ? url : "..." + url.Mid(url.GetLength() / 2); }

}  // namespace

CMeetingConfAppData::CMeetingConfAppData()
    : TableStore(
          "qoro_conf_app_info",
          {.create =
               "create table qoro_conf_app_info (appId text primary key, localPath text, timeStamp integer64);"}) {
}

bool CMeetingConfAppData::AddConfApp(const App& app) {
  apps_.insert_or_assign(app.appId, app);
  return !app.appId.IsEmpty() &&
         table_.Run(Sql("insert into qoro_conf_app_info(appId, localPath, timeStamp) values (?, ?, ?);",
                        Fields(app, kAppColumns)));
}

bool CMeetingConfAppData::RemoveConfApp(const Text& appId) {
  // Kept to the end, since `appId` may be a field of it.
  const auto removed = apps_.extract(appId);
  return !appId.IsEmpty() && table_.Run(Sql("delete from qoro_conf_app_info where appId=?;", appId));
}

App* CMeetingConfAppData::GetConfApp(const Text& appId) {
  const auto found = apps_.find(appId);
  return found == apps_.end() ? nullptr : &found->second;
}

bool CMeetingConfAppData::Load() {
  std::vector<App> rows;
  const bool read = table_.ReadRows(Sql("select * from qoro_conf_app_info;"), &rows, kAppColumns);
  apps_.clear();
  for (const App& app : rows) apps_.emplace(app.appId, app);
  return read;
}

bool CMeetingConfAppData::RemoveExpiredConfApps() {
  if (!Load()) return false;
  const int64_t limit = Dvn::Time::Now().ToTimeT() - kAppLifetimeSeconds;
  bool anyFile = false;
  for (const auto& [appId, app] : apps_) {
    if (app.timeStamp > limit || app.localPath.IsEmpty()) continue;
    RemoveFileSafely(app.localPath);
    anyFile = true;
  }
  if (!anyFile) return true;
  const bool deleted = table_.Run(Sql("delete from qoro_conf_app_info where timeStamp <= ?;", limit));
  return Load() && deleted;
}

CMeetingIndicatorIconData::CMeetingIndicatorIconData()
    : TableStore(
          "qoro_conf_meeting_indicator_icon",
          {.create =
               "create table qoro_conf_meeting_indicator_icon (icon_url text primary key,local_file_path text);"}) {
}

bool CMeetingIndicatorIconData::LoadData() {
  std::vector<Icon> rows;
  const bool read =
      table_.ReadRows(Sql("select * from qoro_conf_meeting_indicator_icon;"), &rows, kIconColumns);
  QLOG(kInfo) << "LoadData, query_result = " << read;
  icons_ = Own(rows);
  for (const Icon& icon : rows) {
    if (RowOfFileStays(icon.localFilePath)) continue;
    const bool removed = RemoveIcon(icon.url);
    QLOG(kVerbose) << "LoadData, delete_result = " << removed
                   << ", CUTOFF_LEFT_PII_CASTRING((*citer)->url) = " << SecondHalf(WithoutQuery(icon.url));
  }
  return read;
}

bool CMeetingIndicatorIconData::SetIcon(const Icon& icon) {
  if (icon.url.IsEmpty() || icon.localFilePath.IsEmpty()) return false;
  Icon* listed = FindIconByUrl(icon.url);
  if (!listed) {
    // An icon that was removed has left its row.
    if (!table_.Run(Sql(
            "insert or replace into qoro_conf_meeting_indicator_icon (icon_url, local_file_path) values (?, ?);",
            Fields(icon, kIconColumns))))
      return false;
    icons_.push_back(std::make_unique<Icon>(icon));
    return true;
  }
  if (!table_.Run(Sql("update qoro_conf_meeting_indicator_icon set local_file_path=? where icon_url=?;",
                      icon.localFilePath, icon.url)))
    return false;
  // An empty file too: nothing else would ever remove it.
  if (listed->localFilePath != icon.localFilePath) RemoveFileSafely(listed->localFilePath);
  *listed = icon;
  return true;
}

bool CMeetingIndicatorIconData::GetIconInfo(const Text& url, Icon& out) {
  if (url.IsEmpty()) return false;
  if (const Icon* listed = FindIconByUrl(url)) out = *listed;
  return true;
}

bool CMeetingIndicatorIconData::RemoveIcon(const Text& url) {
  const Icon* listed = FindIconByUrl(url);
  if (!listed) return false;
  RemoveFileSafely(listed->localFilePath);
  EraseItem(icons_, listed);
  return true;
}

}  // namespace qoro_data
