#pragma once

#include "meeting/item_list.h"
#include "meeting/meeting_table.h"
#include "qdata/meeting/wallpapers.h"

namespace qoro_data {

using CMeetingWallpaperTable = MeetingTable;

enum class WallpaperKind : uint32_t { kMeeting = 1, kPersonal = 2 };

class CMeetingWallpaperData final : public IQXMeetingWallpaperData {
 public:
  explicit CMeetingWallpaperData(WallpaperKind kind);
  ~CMeetingWallpaperData() override;

  // Null detaches.
  void AttachDB(sqlite3* db);

  void SetUserId(const Text& userId) override;
  bool RefreshData() override;
  uint32_t GetCount() override { return CountOf(items_); }
  bool SortItems() override;
  const MeetingWallpaperItem_s* GetItemAt(int index) override { return ItemAt(items_, index); }
  const MeetingWallpaperItem_s* FindItem(const Text& wallpaperId) override { return Listed(wallpaperId); }
  bool AddItem(const Text& wallpaperId, const Text& title) override;
  bool UpdateFile(const Text& wallpaperId, const Text& fileUrl, const Text& fileSha256,
                  const Text& filename) override;
  bool UpdateThumb(const Text& wallpaperId, const Text& thumbUrl, const Text& thumbSha256,
                   const Text& thumbFilename) override;
  bool UpdateFileInfo(const Text& wallpaperId, uint32_t fileScenes, uint32_t fileType,
                      int64_t lastUsingTime) override;
  bool RemoveItem(const Text& wallpaperId) override;
  bool ClearItems() override;

 private:
  MeetingWallpaperItem_s* Listed(const Text& wallpaperId);
  void CheckDB();
  void MigratePresenterLayoutTable();
  bool Update(const MeetingWallpaperItem_s& values, uint32_t fields);
  // The beginning of an operation's log line.
  std::string Trace(const char* operation) const;

  const WallpaperKind kind_;
  CMeetingWallpaperTable table_;
  std::vector<MeetingWallpaperItem_s> items_;
};

}  // namespace qoro_data
