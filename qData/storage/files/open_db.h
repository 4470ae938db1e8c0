#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>

#include "qdata/types.h"

namespace qoro_data {

inline constexpr int kDefaultCipherPageSize = 1024;
inline constexpr int kOpenReadWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;

// Whether a result code blames the disk or the memory. The file may then be sound, and must be left alone.
inline bool IsDiskError(int result) {
  return result == SQLITE_IOERR || result == SQLITE_FULL || result == SQLITE_NOMEM;
}

struct EncParam {
  bool encrypted = false;
  SecretText key = {};
};

enum class SyncType { kOff = 0, kNormal = 1, kFull = 2 };

struct CloseHandle {
  void operator()(sqlite3* handle) const;
};

// Owns a handle. Nothing else may close one: its prepared statements are cached with it.
using OwnedDB = std::unique_ptr<sqlite3, CloseHandle>;

struct OpenOptions {
  int flags = kOpenReadWrite;
  bool noCreate = false;
  // Encrypted without a key means with the key of GetMeetingDBKey. A plain file is then converted first.
  EncParam enc = {};
  int cipherPageSize = kDefaultCipherPageSize;
};

struct OpenedDB {
  OwnedDB handle;  // null unless `result` is SQLITE_OK
  int result = SQLITE_ERROR;
  bool cantOpenSeen = false;  // the file was missing, or out of reach
  bool keyLost = false;       // the file is open, but its schema cannot be read: a wrong key, or damage
  // The file is there, but the system would not open it: it may have run out of descriptors or memory.
  bool refused = false;

  // The open failed for want of a key, of the conversion of a plain file, of a working disk or of what the
  // system lacked. The file must be left where it is.
  bool MayBeSound() const { return result == SQLITE_ERROR || IsDiskError(result) || refused; }
};

// Whether the system has failed a call on the handle's file or on its journal.
bool HasMetDiskError(sqlite3* handle);

// Opens a database that no runner works on. Without a key, an encrypted one is not opened at all.
OpenedDB OpenDB(const Text& path, const OpenOptions& options);

// The first 16 bytes of a handle's file; nothing when the disk fails. It goes through SQLite's own file
// layer: closing any other descriptor of a file would drop the locks that this process holds on it.
std::optional<std::string> ReadFileHeader(sqlite3* handle);

// Keys a handle that was just opened and gives SQLite's result. An empty key is refused.
int KeyDatabase(sqlite3* handle, const Text& key, int cipherPageSize);

// Applies the pragmas of every connection. Sets `corrupted` when one of them finds the file damaged.
void DBPerformanceTuning(sqlite3* handle, SyncType syncType, bool* corrupted, bool wal);

// SQLite's set-up and shut-down for the whole process.
void DBInitSQLite();
void DBTermSQLite();

}  // namespace qoro_data
