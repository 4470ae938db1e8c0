#include "storage/files/keyed_db.h"

#include "storage/files/db_files.h"
#include "storage/files/key_generator.h"

namespace qoro_data {
namespace {

OpenedDB OpenKeyed(const Text& path) { return OpenDB(path, {.enc = {.encrypted = true}}); }

}  // namespace

OwnedDB OpenTuned(const Text& path, SyncType syncType, bool* diskFailed) {
  OpenedDB opened = OpenKeyed(path);
  if (diskFailed) *diskFailed = !opened.handle && opened.MayBeSound();
  DBPerformanceTuning(opened.handle.get(), syncType, nullptr, false);
  return std::move(opened.handle);
}

OpenedDB OpenOrReplace(const Text& path) {
  OpenedDB opened = OpenKeyed(path);
  bool corrupted = false;
  DBPerformanceTuning(opened.handle.get(), SyncType::kNormal, &corrupted, false);
  if (!opened.handle || (!opened.keyLost && !corrupted)) return opened;

  opened.handle.reset();
  DBFile file{.path = path};
  const FileHealth health =
      GetMeetingDBKey(file.key) == IDBEncKeyGenerator::kKeyOk ? CheckForDamage(file) : FileHealth::kUnknown;
  if (health != FileHealth::kDamaged) {
    // A failure of the moment: the file stays, and opens now or at the next start.
    opened = health == FileHealth::kSound ? OpenKeyed(path) : OpenedDB{.result = SQLITE_IOERR};
    if (opened.handle) DBPerformanceTuning(opened.handle.get(), SyncType::kNormal, nullptr, false);
    return opened;
  }
  // A file that cannot be moved out of the way stays for the next start: the disk may be failing.
  if (!SetDatabaseAside(path, opened.keyLost ? ".decfail" : ".malformed")) return opened;
  opened.handle = OpenTuned(path, SyncType::kNormal);
  return opened;
}

}  // namespace qoro_data
