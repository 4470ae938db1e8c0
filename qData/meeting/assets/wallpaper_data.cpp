/*
 * Keeps wallpapers of one kind in a table and in a list in memory. The kind and, for personal
 * wallpapers, the user id decide the table's name; attaching a database or changing the name makes
 * sure that the table exists, and a new meeting table takes over the rows of an older one. An item
 * starts with an id, a title and a time, and three updates fill in the other columns group by
 * group. RefreshData fills the list, and SortItems has to be called to order it.
 */
#include "meeting/assets/wallpaper_data.h"

#include "meeting/assets/field_mask.h"
#include "platform/log.h"
#include "storage/transaction.h"

namespace qoro_data {
namespace {

using Wallpaper = MeetingWallpaperItem_s;

// Has to follow the create statement column by column: RefreshData reads `SELECT *`, and AddItem
// inserts eleven values without naming their columns.
constexpr auto kWallpaperColumns =
    Columns(&Wallpaper::wallpaper_id, &Wallpaper::title, &Wallpaper::file_url, &Wallpaper::file_sha256,
            &Wallpaper::file_thumb_url, &Wallpaper::file_thumb_sha256, &Wallpaper::filename,
            &Wallpaper::filename_thumb, &Wallpaper::file_scenes, &Wallpaper::file_type,
            &Wallpaper::last_using_time)
        .AtLeast(11);

// The three updates.
constexpr uint32_t kFile = 1;
// The updates are separate bits, so a column can belong to several of them, as last_using_time
// does below.
constexpr uint32_t kThumb = 2;
constexpr uint32_t kFileInfo = 4;

// wallpaper_id and title belong to no update: the id is the key, and the title keeps the value it
// was added with.
const FieldMask<Wallpaper> kFields(" WHERE wallpaper_id = ?;",
                                   {
                                       {kFile, "file_url", &Wallpaper::file_url},
                                       {kFile, "file_sha256", &Wallpaper::file_sha256},
                                       {kFile, "filename", &Wallpaper::filename},
                                       {kThumb, "file_thumb_url", &Wallpaper::file_thumb_url},
                                       {kThumb, "file_thumb_sha256", &Wallpaper::file_thumb_sha256},
                                       {kThumb, "filename_thumb", &Wallpaper::filename_thumb},
                                       {kFileInfo, "file_scenes", &Wallpaper::file_scenes},
                                       {kFileInfo, "file_type", &Wallpaper::file_type},
                                       {kFile | kThumb | kFileInfo, "last_using_time",
                                        &Wallpaper::last_using_time},
                                   });

// The meeting kind ignores the user. For the personal kind, "u1" gives
// qoro_conf_personal_wallpaper_user_u1, and an empty id gives the table ending in _a.
Text GetTableName(WallpaperKind kind, const Text& userId) {
  if (kind == WallpaperKind::kMeeting) return "qoro_conf_meeting_wallpaper";
  return userId.IsEmpty() ? "qoro_conf_personal_wallpaper_a" : "qoro_conf_personal_wallpaper_user_" + userId;
}

int64_t NowInMS() { return Dvn::Time::Now().ToTimeTInMS(); }

}  // namespace

// The name is built with an empty user id, so a personal store works on the table ending in _a
// until SetUserId is called.
CMeetingWallpaperData::CMeetingWallpaperData(WallpaperKind kind)
    : kind_(kind),
      table_(
          GetTableName(kind, {}),
          {.create =
               "CREATE TABLE '%s' (wallpaper_id TEXT PRIMARY KEY,title TEXT,file_url TEXT,file_sha256 TEXT,file_thumb_url TEXT,file_thumb_sha256 TEXT,filename TEXT,filename_thumb TEXT,file_scenes INTEGER,file_type INTEGER,last_using_time INTEGER64);"}) {
  QLOG(kInfo) << "CMeetingWallpaperTable";
}

CMeetingWallpaperData::~CMeetingWallpaperData() { QLOG(kInfo) << "~CMeetingWallpaperTable"; }

// Puts the handle and the kind into a log line, so that lines of a meeting store and a personal
// one can be told apart.
std::string CMeetingWallpaperData::Trace(const char* operation) const {
  std::ostringstream line;
  line << operation << ", m_db = " << table_.Handles().sync
       << ", (DvnUInt32)table_scene_ = " << static_cast<uint32_t>(kind_);
  return line.str();
}

void CMeetingWallpaperData::AttachDB(sqlite3* db) {
  // Logged before the handle is replaced, so the line shows both the old one and the new one.
  QLOG(kInfo) << Trace("AttachDB") << ", db = " << db;
  table_.SetHandles({.sync = db});
  // Null detaches, and then there is no database to check.
  if (db) CheckDB();
}

void CMeetingWallpaperData::SetUserId(const Text& userId) {
  QLOG(kInfo) << Trace("SetUserId");
  // The list is not touched here, so items of the former user stay until RefreshData.
  if (table_.Rename(GetTableName(kind_, userId))) CheckDB();
}

void CMeetingWallpaperData::CheckDB() {
  QLOG(kInfo) << Trace("CheckDB");
  // Looked up before the transaction is opened, so the usual case writes nothing. A table that
  // exists is not upgraded either.
  if (table_.Exists()) return;
  // Once the table is there, the old one is not looked at again.
  Transaction transaction(table_.Handles().sync);
  // Creating and migrating share the transaction. If a crash could leave the new table without the
  // old rows, the check above would find it there the next time and never fetch them.
  if (table_.CreateOrUpgrade() && kind_ == WallpaperKind::kMeeting) MigratePresenterLayoutTable();
  transaction.Commit();
}

void CMeetingWallpaperData::MigratePresenterLayoutTable() {
  // No stored schema stands for no such table, and then there is nothing to take over.
  const Text schema = table_.StoredSchema("qoro_conf_presenter_layout_wallpaper").value_or("");
  if (schema.IsEmpty()) return;
  QLOG(kInfo) << Trace("DropPresenterLayoutTable") << ", m_presenter_layout_table_schema = " << schema;
  // The insert reads the table that the second statement drops, so the order matters. They run as
  // one, because a drop without the copy would lose the rows.
  table_.RunAtomically({
      table_.Statement(
          "INSERT INTO '%s' (wallpaper_id, title, file_url, file_sha256, file_thumb_url, file_thumb_sha256, filename, filename_thumb, file_scenes, file_type, last_using_time) SELECT wallpaper_id, title, file_url, file_sha256, file_thumb_url, file_thumb_sha256, filename, filename_thumb, '', '', '' FROM qoro_conf_presenter_layout_wallpaper;"),
      Sql("DROP TABLE qoro_conf_presenter_layout_wallpaper;"),
  });
}

bool CMeetingWallpaperData::RefreshData() {
  QLOG(kInfo) << Trace("QueryAllItems");
  // Emptied before the read, so items of another user or an earlier load never mix with the new
  // ones.
  items_.clear();
  const bool read = table_.ReadRows(table_.Statement("SELECT * FROM '%s';"), &items_, kWallpaperColumns);
  QLOG(kInfo) << "RefreshData, ret = " << read << ", " << items_.size() << " items cached";
  return read;
}

bool CMeetingWallpaperData::SortItems() {
  // Latest first: times 100, 300, 200 become 300, 200, 100. Items with equal times keep their
  // order.
  std::ranges::stable_sort(items_, std::greater(), &Wallpaper::last_using_time);
  return true;
}

// Points into items_, so the result holds only until the list next changes.
Wallpaper* CMeetingWallpaperData::Listed(const Text& wallpaperId) {
  return FindByText(items_, &Wallpaper::wallpaper_id, wallpaperId);
}

bool CMeetingWallpaperData::AddItem(const Text& wallpaperId, const Text& title) {
  QLOG(kInfo) << Trace("AddItem");
  // Members not named here keep their defaults, and the insert writes them too, so the row and the
  // listed item start out alike.
  Wallpaper item{.wallpaper_id = wallpaperId, .title = title, .last_using_time = NowInMS()};
  // An id that is already in the table fails on the primary key, so the list does not get a second
  // entry for it.
  if (wallpaperId.IsEmpty() ||
      !table_.Run(table_.Statement("INSERT INTO '%s' VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
                                   Fields(item, kWallpaperColumns)))) {
    return false;
  }
  items_.push_back(std::move(item));
  return true;
}

// The row comes first, and the listed item follows with the same mask only if that worked. The
// mask is what lets callers pass a mostly empty Wallpaper: members outside it are not taken over.
bool CMeetingWallpaperData::Update(const Wallpaper& values, uint32_t fields) {
  if (values.wallpaper_id.IsEmpty() || !kFields.Update(table_, values, fields, values.wallpaper_id))
    return false;
  kFields.Copy(Listed(values.wallpaper_id), values, fields);
  return true;
}

bool CMeetingWallpaperData::UpdateFile(const Text& wallpaperId, const Text& fileUrl, const Text& fileSha256,
                                       const Text& filename) {
  QLOG(kInfo) << Trace("UpdateFile") << ", wallpaper_id = " << wallpaperId
              << ", file_url = " << WithoutQuery(fileUrl) << ", file_sha256 = " << fileSha256
              << ", filename = " << filename;
  // Setting the file counts as a use: last_using_time belongs to all three updates, so the item
  // moves to the front at the next SortItems.
  return Update({.wallpaper_id = wallpaperId,
                 .file_url = fileUrl,
                 .file_sha256 = fileSha256,
                 .filename = filename,
                 .last_using_time = NowInMS()},
                kFile);
}

bool CMeetingWallpaperData::UpdateThumb(const Text& wallpaperId, const Text& thumbUrl,
                                        const Text& thumbSha256, const Text& thumbFilename) {
  QLOG(kInfo) << Trace("UpdateThumb") << ", wallpaper_id = " << wallpaperId
              << ", file_thumb_url = " << WithoutQuery(thumbUrl) << ", file_thumb_sha256 = " << thumbSha256
              << ", filename_thumb = " << thumbFilename;
  // Only the thumbnail's columns and the time are under this mask, so the empty file_url and
  // filename in these values do not wipe the stored ones.
  return Update({.wallpaper_id = wallpaperId,
                 .file_thumb_url = thumbUrl,
                 .file_thumb_sha256 = thumbSha256,
                 .filename_thumb = thumbFilename,
                 .last_using_time = NowInMS()},
                kThumb);
}

bool CMeetingWallpaperData::UpdateFileInfo(const Text& wallpaperId, uint32_t fileScenes, uint32_t fileType,
                                           int64_t lastUsingTime) {
  // Unlike the other two updates, this one needs the item in the list, so it fails until
  // RefreshData or AddItem has put it there.
  if (!Listed(wallpaperId)) return false;
  QLOG(kInfo) << Trace("UpdateFileInfo") << ", wallpaper_id = " << wallpaperId
              << ", last_using_time = " << lastUsingTime;
  // The time is the caller's and not the clock's, so it can also set an item back in the order.
  return Update({.wallpaper_id = wallpaperId,
                 .last_using_time = lastUsingTime,
                 .file_scenes = fileScenes,
                 .file_type = fileType},
                kFileInfo);
}

bool CMeetingWallpaperData::RemoveItem(const Text& wallpaperId) {
  QLOG(kInfo) << Trace("RemoveItem");
  // Without a database the list stays as it is. With one, the item leaves the list even if the
  // delete fails, and the result tells only about the row.
  if (!table_.IsAttached()) return false;
  const bool deleted = table_.Run(table_.Statement("DELETE FROM '%s' WHERE wallpaper_id = ?;", wallpaperId));
  // A copy, since `wallpaperId` may lie in the list.
  std::erase_if(items_, [id = wallpaperId](const Wallpaper& item) { return item.wallpaper_id == id; });
  return deleted;
}

bool CMeetingWallpaperData::ClearItems() {
  QLOG(kInfo) << Trace("ClearItems");
  // Here a failed delete keeps the whole list, whereas RemoveItem erases its item in any case.
  if (!table_.Run(table_.Statement("DELETE FROM '%s';"))) return false;
  items_.clear();
  return true;
}

}  // namespace qoro_data
