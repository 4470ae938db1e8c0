#include "storage/files/open_db.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "storage/files/db_files.h"
#include "storage/files/key_generator.h"
#include "storage/sql/run_support.h"
#include "storage/sqlite_stmt.h"

namespace qoro_data {
namespace {

// SQLite's own memory starts zeroed. As it recovers a log that a crash cut short, it copies a buffer of 32
// KiB into the shared-memory file beside the database, and where the log holds no whole frame it has not
// filled that buffer: whatever the heap held there before (texts, pages read in the clear, keys) would stay
// in the file on the disk.
void* ZeroedMalloc(int size) { return std::calloc(1, static_cast<size_t>(size)); }
void ZeroedFree(void* memory) { std::free(memory); }
int ZeroedSize(void* memory) { return memory ? static_cast<int>(malloc_usable_size(memory)) : 0; }
void* ZeroedRealloc(void* memory, int size) {
  const size_t before = memory ? malloc_usable_size(memory) : 0;
  void* const grown = std::realloc(memory, static_cast<size_t>(size));
  if (grown && static_cast<size_t>(size) > before) {
    std::memset(static_cast<char*>(grown) + before, 0, static_cast<size_t>(size) - before);
  }
  return grown;
}
int ZeroedRoundup(int size) { return (size + 7) & ~7; }
int ZeroedInit(void*) { return SQLITE_OK; }
void ZeroedShutdown(void*) {}

// Before SQLite's first use in the process, which sets its allocator for good.
const bool kZeroedAllocations = [] {
  static const sqlite3_mem_methods methods = {ZeroedMalloc,  ZeroedFree, ZeroedRealloc,  ZeroedSize,
                                              ZeroedRoundup, ZeroedInit, ZeroedShutdown, nullptr};
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}();

// SQLite leaves a handle to be closed even when it fails.
int OpenHandle(const Text& path, int flags, OwnedDB& out) {
  sqlite3* handle = nullptr;
  const int result = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  out.reset(handle);
  if (result != SQLITE_OK) out.reset();
  return result;
}

// Reads the schema. A busy file counts as readable.
int CheckKeyCorrect(sqlite3* handle) {
  const int result =
      sqlite3_exec(handle, "SELECT EXISTS (SELECT 1 FROM sqlite_master);", nullptr, nullptr, nullptr);
  return result == SQLITE_BUSY ? SQLITE_OK : result;
}

// Also when the system cannot say what is there.
bool IsFileOrUnknown(const Text& path) {
  const FileLook look = LookAtFile(path);
  return look.regular || look.content == FileContent::kUnknown;
}

OpenedDB OpenOnce(const Text& path, const OpenOptions& options) {
  OpenedDB opened;
  opened.result = OpenHandle(path, options.flags, opened.handle);
  opened.cantOpenSeen = opened.result == SQLITE_CANTOPEN;
  if (opened.cantOpenSeen && !options.noCreate) {
    opened.result = OpenHandle(path, options.flags | SQLITE_OPEN_CREATE, opened.handle);
  }
  opened.refused = opened.result == SQLITE_CANTOPEN && IsFileOrUnknown(path);
  sqlite3* handle = opened.handle.get();
  if (handle && options.enc.encrypted)
    opened.result = KeyDatabase(handle, options.enc.key, options.cipherPageSize);

  if (const int check = opened.result == SQLITE_OK ? CheckKeyCorrect(handle) : SQLITE_OK;
      check != SQLITE_OK) {
    // Closing must leave such a file and its write-ahead log as they are.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (IsDiskError(check)) {
      opened.result = check;
    } else if (HasMetDiskError(handle)) {
      // A salt that was not read looks like a wrong key.
      opened.result = SQLITE_IOERR;
    } else if (IsCorruption(check)) {
      opened.keyLost = true;
    } else {
      // The system would not let the schema be read, as when it refuses the journal that a process left
      // behind when it ended mid-write. The file may be sound.
      opened.result = check;
      opened.refused = true;
    }
  }
  if (opened.result != SQLITE_OK) opened.handle.reset();
  return opened;
}

// SQLite turns some failed reads, above all EIO, into SQLITE_CORRUPT, and stores delete a file that is
// corrupt. With this error number they arrive as the disk errors that they are. So does a read that the
// system cut short within the file, as network file systems may: SQLite would take the missing bytes for
// zeros past its end.
ssize_t ReadBlamingTheDisk(int file, void* bytes, size_t count, off_t offset) {
  const ssize_t result = pread(file, bytes, count, offset);
  if (result < 0 && errno != EINTR) errno = EREMOTEIO;
  if (result < 0 || static_cast<size_t>(result) == count) return result;
  struct stat status {};
  if (fstat(file, &status) == 0 && status.st_size <= offset + result) return result;
  errno = EREMOTEIO;
  return -1;
}

// Without a write-ahead log a commit ends with the deletion of its journal, which only a sync of the folder
// makes last: if the power fails before it, the journal comes back and takes the commit with it.
const char* SynchronousPragma(SyncType type, bool wal) {
  if (type == SyncType::kOff) return "PRAGMA synchronous = OFF;";
  if (!wal) return "PRAGMA synchronous = EXTRA;";
  return type == SyncType::kNormal ? "PRAGMA synchronous = NORMAL;" : "PRAGMA synchronous = FULL;";
}

}  // namespace

void CloseHandle::operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }

bool HasMetDiskError(sqlite3* handle) {
  for (const int which : {SQLITE_FCNTL_FILE_POINTER, SQLITE_FCNTL_JOURNAL_POINTER}) {
    sqlite3_file* file = nullptr;
    int error = 0;
    sqlite3_file_control(handle, "main", which, &file);
    if (file && file->pMethods) file->pMethods->xFileControl(file, SQLITE_FCNTL_LAST_ERRNO, &error);
    if (error != 0) return true;
  }
  return false;
}

OpenedDB OpenDB(const Text& path, const OpenOptions& options) {
  if (path.IsEmpty()) return {};
  // Without its log a database would open without its last commits.
  if (!SettleReplacedDatabase(path)) return {.result = SQLITE_IOERR};

  // The key comes first, so that no file is made that could not be keyed.
  OpenOptions keyed = options;
  if (options.enc.encrypted && options.enc.key.IsEmpty()) {
    if (GetMeetingDBKey(keyed.enc.key) != IDBEncKeyGenerator::kKeyOk) return {};
    if (!EncryptIfPlain({path, keyed.enc.key, options.cipherPageSize})) return {};
  }

  // Callers delete a file that the key does not open, or set it aside. A single failed read looks just like
  // that to the cipher, so that verdict too takes two attempts.
  OpenedDB opened = OpenOnce(path, keyed);
  if (opened.handle && !opened.keyLost) return opened;
  if (!opened.handle) Dvn::Sleep(kBusyPause);
  opened.handle.reset();
  opened = OpenOnce(path, keyed);
  if (opened.keyLost) QLOG(kError) << "[OpenDB] dbkey may lost " << PathForLog(path);
  return opened;
}

std::optional<std::string> ReadFileHeader(sqlite3* handle) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file->pMethods)
    return "";
  std::string header(16, '\0');
  const int result = file->pMethods->xRead(file, header.data(), static_cast<int>(header.size()), 0);
  return result == SQLITE_OK || result == SQLITE_IOERR_SHORT_READ ? std::optional(header) : std::nullopt;
}

int KeyDatabase(sqlite3* handle, const Text& key, int cipherPageSize) {
  if (key.IsEmpty()) return SQLITE_ERROR;
  const int result = sqlite3_key(handle, key.c_str(), static_cast<int>(key.GetLength()));
  MeetingSQLExecuter executer;
  executer.ExecUTF(handle,
                   "PRAGMA cipher_page_size = " +
                       Dvn::IntToString(cipherPageSize > 0 ? cipherPageSize : kDefaultCipherPageSize) + ";");
  executer.ExecUTF(handle, "PRAGMA kdf_iter = 4000;");
  return result;
}

void DBPerformanceTuning(sqlite3* handle, SyncType syncType, bool* corrupted, bool wal) {
  if (!handle) return;
  SQLExecuter executer;
  const auto apply = [&](const char* pragma, const char* name) {
    if (executer.ExecUTF(handle, pragma)) return;
    QLOG(kInfo) << "[DBPerformanceTuning] PRAGMA " << name
                << " failed. return code:" << executer.LastResult();
    if (corrupted && IsCorruption(executer.LastResult())) {
      QLOG(kInfo) << "[DBPerformanceTuning] Corrupted: true";
      *corrupted = true;
    }
  };

  if (!executer.ExecUTF(handle, "PRAGMA cipher_memory_security = OFF;")) {
    QLOG(kInfo) << "[DBPerformanceTuning] PRAGMA cipher_memory_security failed";
  }
  apply(SynchronousPragma(syncType, wal), "synchronous");
  if (wal) {
    apply("PRAGMA journal_mode=WAL;", "journal_mode=WAL");
    apply("PRAGMA SQLITE_THREADSAFE=2;", "SQLITE_THREADSAFE=2");
  }
}

void DBInitSQLite() {
  QLOG(kInfo) << "[DBInitSQLite]";
  if (!kZeroedAllocations)
    QLOG(kWarning) << "[DBInitSQLite] SQLite was in use before its allocator could be set";
  if (const int result = sqlite3_config(SQLITE_CONFIG_SERIALIZED); result != SQLITE_OK) {
    QLOG(kWarning) << "[DBInitSQLite] sqlite3_config ret: " << result;
  }
  if (const int result = sqlite3_initialize(); result != SQLITE_OK) {
    QLOG(kWarning) << "[DBInitSQLite] sqlite3_initialize ret: " << result;
  }
  if (sqlite3_vfs* const vfs = sqlite3_vfs_find("unix")) {
    vfs->xSetSystemCall(vfs, "pread", reinterpret_cast<sqlite3_syscall_ptr>(ReadBlamingTheDisk));
  }
}

void DBTermSQLite() {
  QLOG(kInfo) << "[DBTermSQLite]";
  sqlite3_shutdown();
}

}  // namespace qoro_data
