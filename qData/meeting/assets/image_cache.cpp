/*
 * Keeps one table of cached images and a list of its entries, sorted by url with one entry per
 * url. Entries come from the table through Load, through Add, which stores first, or through
 * Remember, which only puts them in memory. The saved field tells the two states apart, and
 * SaveUnsaved writes what is still in memory only. Lookups use a binary search, so each insertion
 * has to keep the order.
 */
#include "meeting/assets/image_cache.h"

#include "meeting/assets/field_mask.h"
#include "platform/files.h"
#include "platform/log.h"
#include "storage/files/db_files.h"

namespace qoro_data {

using Image = MeetingImageCacheItem_s;

// By name: an upgrade that was cut short may have left them in another order.
template <>
inline constexpr auto kColumns<Image> =
    Columns(Col("url", &Image::url), Col("path", &Image::path), Col("filesize", &Image::filesize),
            Col("timestamp", &Image::timestamp), Col("itemtype", &Image::itemtype),
            Col("descname", &Image::descname), Col("fileid", &Image::fileid),
            Col("file_ver", &Image::file_ver), Col("sha256", &Image::sha256))
        .AtLeast(8)
        .ByName();

namespace {

// With nine columns a full batch carries 51 * 9 = 459 values in one statement.
constexpr size_t kSaveBatch = 51;

// The ";" in place of a condition makes the update reach every row of the table.
const FieldMask<Image> kResetFields(
    ";", {
             {IQXMeetingWebImageCacheData::kResetSize, "filesize", &Image::filesize},
             {IQXMeetingWebImageCacheData::kResetTime, "timestamp", &Image::timestamp},
         });

const Text& UrlOf(const std::unique_ptr<Image>& item) { return item->url; }

// After "insert" or "insert or replace".
Text IntoTable(const Table& table) {
  // Naming the columns keeps the values in their places whatever order the table has them in.
  return " into " + table.Name() + " (" + kColumns<Image>.Names() + ") values";
}

}  // namespace

ImageCache::ImageCache(const Text& tableName)
    : TableStore(
          tableName,
          {.create =
               "create table " + tableName +
               " (url text primary key, path text, filesize integer64, timestamp integer64, itemtype integer, descname text, fileid text, file_ver integer, sha256 text);",
           .addedColumns = {{"itemtype", "integer"},
                            {"descname", "text"},
                            {"fileid", "text"},
                            {"file_ver", "integer"},
                            {"sha256", "text"}}}) {}

bool ImageCache::HasValidFile(const Item& item) { return HasValidFile(item, LookAtFile(item.path)); }

bool ImageCache::HasValidFile(const Item& item, const FileLook& look) {
  // A recorded size of 0 is never valid, even for an empty file. Otherwise the sizes must be
  // equal: 2048 recorded and 2047 on disk is invalid.
  return item.filesize != 0 && look.content != FileContent::kUnknown && look.size == item.filesize;
}

void ImageCache::Load() {
  std::vector<Item> rows;
  table_.ReadRows(table_.Statement("select * from '%s';"), &rows);
  // Whatever was read is in the table by definition, so SaveUnsaved must not write it again.
  for (Item& row : rows) row.saved = 1;
  items_ = Own(std::move(rows));
  // Has to come before unique, which only compares neighbours. Being stable, it lets the row read
  // first win among equal urls.
  std::ranges::stable_sort(items_, {}, UrlOf);
  // NULL and the empty text are two keys to SQLite.
  items_.erase(std::unique(items_.begin(), items_.end(),
                           [](const auto& a, const auto& b) { return a->url == b->url; }),
               items_.end());
  loaded_ = true;
}

OwnedItems<Image>::iterator ImageCache::PlaceOf(const Text& url) {
  return std::ranges::lower_bound(items_, url, {}, UrlOf);
}

Image* ImageCache::Find(const Text& url) {
  const auto place = PlaceOf(url);
  // The search gives the first entry that is not less than the url, which may be a different one
  // or the end.
  return place != items_.end() && UrlOf(*place) == url ? place->get() : nullptr;
}

Image& ImageCache::Remember(const Item& item) {
  if (Item* listed = Find(item.url)) return *listed;
  // Inserting at the sorted place keeps later searches correct. Entries are held by pointer, so
  // the addresses of the others don't change.
  return **items_.insert(PlaceOf(item.url), std::make_unique<Item>(item));
}

bool ImageCache::Add(const Item& item) {
  if (!item.saved || item.url.IsEmpty() || item.path.IsEmpty() ||
      !table_.Run(Sql("insert" + IntoTable(table_) + " (?,?,?,?,?,?,?,?,?);", item))) {
    return false;
  }
  // An entry that was only in memory is overwritten in place, so pointers to it stay valid. One
  // that is already saved is left alone.
  if (Item& listed = Remember(item); !listed.saved) listed = item;
  return true;
}

SQLExecParam ImageCache::DeleteByUrl(const Text& url) const {
  return table_.Statement("delete from '%s' where url=?;", url);
}

bool ImageCache::Remove(const Text& url) {
  // Without this check the erase below would hit the neighbour of an absent url, or the end.
  if (!Find(url)) return false;
  const bool deleted = url.IsEmpty() || table_.RunIfAttached(DeleteByUrl(url));
  // The entry goes even if the delete failed; the result reports only the table.
  items_.erase(PlaceOf(url));
  return deleted;
}

int ImageCache::RemoveInvalid() {
  SQLExecParams deletes;
  const size_t removed = std::erase_if(items_, [&](const std::unique_ptr<Item>& item) {
    const FileLook look = LookAtFile(item->path);
    if (HasValidFile(*item, look)) return false;
    // A file that can't be examined is not known to be bad, so both entry and row stay.
    if (look.content == FileContent::kUnknown) {
      QLOG(kWarning) << "[ImageCache::RemoveInvalid] can not look at a file, keep its row";
      return false;
    }
    if (!item->url.IsEmpty()) deletes.push_back(DeleteByUrl(item->url));
    return true;
  });
  table_.RunEach(std::move(deletes));
  return static_cast<int>(removed);
}

bool ImageCache::Clear(bool keepFiles) {
  const bool deleted = table_.RunIfAttached(table_.Statement("delete from '%s';"));
  if (!keepFiles) {
    // The paths come from the entries, so the files have to go before the list is cleared.
    for (const auto& item : items_) RemoveFileSafely(item->path);
  }
  items_.clear();
  return deleted;
}

bool ImageCache::ResetSizeAndTime(uint32_t mask) {
  if (!kResetFields.Update(table_, {}, mask)) return false;
  // The update changed only the table. Loading replaces the entries, so earlier pointers to them
  // end here, and entries not yet saved are dropped.
  Load();
  return true;
}

bool ImageCache::HasUnsaved() const {
  return std::ranges::any_of(items_, [](const auto& item) { return !item->saved; });
}

bool ImageCache::SaveUnsaved() {
  std::vector<Item*> unsaved;
  for (const auto& item : items_) {
    if (!item->saved) unsaved.push_back(item.get());
  }
  for (const auto& batch : Chunks(unsaved, kSaveBatch)) {
    if (!table_.Run(InsertRows("insert or replace" + IntoTable(table_), kColumns<Image>.kSize, batch)))
      return false;
    // Marked batch by batch: with 120 unsaved entries in batches of 51, 51 and 18, a failure in
    // the second leaves 69 due for the next call.
    for (Item* item : batch) item->saved = 1;
  }
  return true;
}

}  // namespace qoro_data
