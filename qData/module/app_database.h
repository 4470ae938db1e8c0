#pragma once

#include <atomic>

#include "storage/files/open_db.h"

namespace qoro_data {

// The two files of the application database, and the transaction that the host may hold on the main one.
class AppDatabase {
 public:
  // Converts a legacy file and sets an unreadable one aside. `isNew` is set when the main database has no
  // tables. The temporary database may be missing afterwards.
  bool Open(const Text& dataDir, bool isOwner, bool& isNew);
  void Close(bool deleteTemporary);
  // Once closed: sets the main file aside as ".malformed" when a fresh connection finds it damaged, as Open
  // does with a file that it cannot read at all. False when it is sound, cannot tell, or stays.
  bool SetAsideIfDamaged();

  // Null when closed.
  sqlite3* Main() const { return main_.get(); }
  sqlite3* Temporary() const { return temporary_.get(); }

  // A transaction that could be neither committed nor rolled back stays open, and is then reused.
  bool Begin(bool immediate);
  bool Commit();

 private:
  OwnedDB main_;
  OwnedDB temporary_;
  Text mainPath_;
  Text temporaryPath_;
  // Host threads may ask for it at once, though one at a time may use it.
  std::atomic<bool> inTransaction_ = false;
};

}  // namespace qoro_data
