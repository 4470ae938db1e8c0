#include "storage/files/db_files.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"
#include "storage/files/descriptor.h"
#include "storage/sql/run_support.h"
#include "storage/table.h"
#include "storage/text_util.h"
#include "storage/tokenizer/tokenizer.h"

namespace qoro_data {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

constexpr std::string_view kPlainHeader("SQLite format 3\0", 16);

// Empty for a file that cannot be opened; nothing when the disk fails.
std::optional<std::string> HeaderOf(const Text& path) {
  // A folder opens for reading, and the read then fails like one from a bad disk.
  const FileLook look = LookAtFile(path);
  if (look.content == FileContent::kUnknown) return std::nullopt;
  if (look.folder || look.content == FileContent::kMissing) return "";
  sqlite3* handle = nullptr;
  const int result = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  const OwnedDB owner(handle);
  // SQLite gives CANTOPEN also when the system refused a look at a folder of the path: a plain file would
  // pass for an encrypted one.
  if (IsDiskError(result) || result == SQLITE_CANTOPEN) return std::nullopt;
  return result == SQLITE_OK ? ReadFileHeader(handle) : "";
}

void RemoveSideFiles(const Text& path) {
  for (const char* suffix : kSideFiles) RemoveFileSafely(path + suffix);
}

// The file of a name, if it has one; nothing when the system cannot tell.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<std::optional<FileIdentity>> IdentityOf(const Text& path) {
  const FileLook look = LookAtFile(path, /*followLink=*/false);
  if (look.content == FileContent::kUnknown) return std::nullopt;
  if (look.content == FileContent::kMissing) return std::optional<FileIdentity>();
  return std::optional(FileIdentity{look.device, look.inode});
}

// While a database is moved over another, the one that it replaces has this second name, beside which its
// side files wait until the rename is done.
Text ReplacedPath(const Text& path) { return path + ".replaced"; }

Text FolderOf(const Text& path) {
  const fs::path folder = fs::path(path.str()).parent_path();
  return folder.empty() ? "." : folder.string();
}

// Moves into a folder and the settling of a cut-short move exclude each other, across threads and processes.
// The folder is locked, not the database: a descriptor of the database that is closed would drop the locks
// that SQLite holds on it in this process.
class FolderLock {
 public:
  FolderLock(const Text& path, int operation)
      : folder_(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (folder_.IsOpen() && !(locked_ = flock(folder_.get(), operation) == 0) && errno == EINTR) {
    }
  }
  explicit operator bool() const { return locked_; }

 private:
  Descriptor folder_;
  bool locked_ = false;
};

// Whether a database's side files hold what its main file lacks: a log with frames or a journal. Nothing when
// the system cannot tell.
std::optional<bool> HasPendingSideFiles(const Text& path) {
  for (const char* suffix : {"-wal", "-journal"}) {
    const FileContent content = ExamineFile(path + suffix);
    if (content == FileContent::kUnknown) return std::nullopt;
    if (content == FileContent::kData) return true;
  }
  return false;
}

OpenedDB OpenExisting(const DBFile& file) {
  return OpenDB(file.path, {.noCreate = true,
                            .enc = {.encrypted = !file.key.IsEmpty(), .key = file.key},
                            .cipherPageSize = file.cipherPageSize});
}

// The SHA-256 of a schema's file, read through SQLite's own file layer while the handle holds a lock on it.
std::optional<std::string> FingerprintOf(sqlite3* handle, const char* schema) {
  sqlite3_file* file = nullptr;
  sqlite3_int64 size = 0;
  if (sqlite3_file_control(handle, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK) {
    return std::nullopt;
  }
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(1 << 16);
  for (sqlite3_int64 offset = 0; offset < size;) {
    const int count = static_cast<int>(std::min<sqlite3_int64>(std::ssize(buffer), size - offset));
    if (file->pMethods->xRead(file, buffer.data(), count, offset) != SQLITE_OK ||
        EVP_DigestUpdate(digest.get(), buffer.data(), count) != 1) {
      return std::nullopt;
    }
    offset += count;
  }
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(digest.get(), bytes, &length) != 1) return std::nullopt;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) text += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
  return text;
}

// An attached file gets its cipher settings too late for one that has content, so a keyed source is the main
// database. A plain one is attached, which lets the destination have content.
int Export(const DBFile& from, const DBFile& to, const CopyNote& note) {
  const bool attachSource = from.key.IsEmpty();
  const DBFile& attached = attachSource ? from : to;
  const OpenedDB main = OpenExisting(attachSource ? to : from);
  if (!main.handle || main.keyLost) return main.keyLost ? SQLITE_NOTADB : main.result;

  SQLExecParams steps = AttachSteps(attached, "other");
  // Closing the handle rolls back what is not committed.
  steps.push_back(Sql("begin;"));
  steps.push_back(Sql(attachSource ? "SELECT sqlcipher_export('main', 'other');"
                                   : "SELECT sqlcipher_export('other', 'main');"));
  Table db(main.handle.get());
  bool done = db.RunAll(std::move(steps));
  if (done && note) {
    // The source stays locked until the commit, so this is what was copied.
    const std::optional<std::string> fingerprint =
        FingerprintOf(main.handle.get(), attachSource ? "other" : "main");
    done = fingerprint && db.RunAll(note(attachSource ? "main" : "other", *fingerprint));
    if (!fingerprint) return SQLITE_IOERR;
  }
  if (done && db.Run(Sql("commit;"))) return SQLITE_OK;
  // sqlcipher_export gives every failure as SQLITE_ERROR, with the words for the real code.
  for (const int result : {SQLITE_IOERR, SQLITE_FULL, SQLITE_NOMEM, SQLITE_BUSY, SQLITE_LOCKED}) {
    if (db.LastError() == sqlite3_errstr(result)) return result;
  }
  return db.LastResult();
}

// With the source's permissions, and synced.
bool CopyBytes(const Text& from, const Text& to) {
  const Descriptor source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (!source.IsOpen() || fstat(source.get(), &status) != 0) return false;
  const Descriptor target(open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, status.st_mode & 07777));
  if (!target.IsOpen() || fchmod(target.get(), status.st_mode & 07777) != 0) return false;
  std::vector<char> buffer(1 << 20);
  for (off_t offset = 0;;) {
    const ssize_t read = pread(source.get(), buffer.data(), buffer.size(), offset);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return false;
    if (read == 0) break;
    for (ssize_t written = 0; written < read;) {
      const ssize_t count = write(target.get(), buffer.data() + written, static_cast<size_t>(read - written));
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return false;
      written += count;
    }
    offset += read;
  }
  return fsync(target.get()) == 0;
}

}  // namespace

SQLExecParams AttachSteps(const DBFile& file, const Text& schema) {
  SQLExecParams steps{Sql("ATTACH DATABASE ? AS " + schema + " KEY ?;", Sensitive(file.path), file.key)};
  if (!file.key.IsEmpty()) {
    steps.push_back(
        Sql("PRAGMA " + schema + ".cipher_page_size = " + Dvn::IntToString(file.cipherPageSize) + ";"));
    steps.push_back(Sql("PRAGMA " + schema + ".kdf_iter = 4000;"));
  }
  return steps;
}

bool IsPathComponent(std::string_view name) {
  return name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

constexpr std::string_view kModuleFiles[] = {
    "qorous.enc.db",          "qorous.tmp.enc.db",     "qorous.db",        "qorous.tmp.db",
    "qoromeeting.enc.db",     "qoromeeting.db",        "qoro.db",          "qoro.qapp.db",
    "qoro.calendar.db",       "qoro.mail.db",          "mail.asyn.db",     "mail.asyn.encv3.db",
    "qoro.sip.enc.db",        "qoro.sip.enc2.db",      "qoro.sip.enc3.db", "qoro.sip.index.enc.db",
    "qoro.sip.index.enc2.db", "qoro.sip.index.enc3.db"};

bool MayNameModuleFile(std::string_view base) {
  return std::ranges::any_of(kModuleFiles, [&](std::string_view name) {
    return name.size() > base.size() && name.starts_with(base) && name[base.size()] == '.';
  });
}

bool IsModuleFileName(std::string_view name) { return std::ranges::count(kModuleFiles, name) > 0; }

bool IsSubFolder(std::string_view path) { return path.empty() || dvn_safe_path(path); }

Text PathForLog(std::string_view path) {
  fs::path shown;
  for (const fs::path& component : fs::path(path))
    shown /= component.native().find('@') == std::string::npos ? component : kMasked;
  return shown.native();
}

bool IsPlainDatabase(const Text& path) { return HeaderOf(path) == kPlainHeader; }

bool RemoveFileSafely(const Text& path) { return dvn_safe_path(path) && unlink(path.c_str()) == 0; }

bool RemoveDatabase(const Text& path) {
  if (!dvn_safe_path(path)) return false;
  const bool removed = RemoveFileSafely(path);
  // A database that stays needs its journal, also one that the system could not look at.
  if (const auto left = IdentityOf(path); left && !*left) RemoveSideFiles(path);
  return removed;
}

namespace {

bool SettleLocked(const Text& path) {
  const Text replaced = ReplacedPath(path);
  const auto kept = IdentityOf(replaced);
  if (!kept) return false;
  // Nothing is set aside without the second name, which goes last.
  if (!*kept) return true;
  const auto current = IdentityOf(path);
  if (!current) return false;
  if (*current != *kept) {
    // The move was done: they belong to no database any more.
    RemoveSideFiles(replaced);
    for (const char* suffix : kSideFiles) {
      if (const auto side = IdentityOf(replaced + suffix); !side || *side) return true;
    }
    RemoveFileSafely(replaced);
    return true;
  }

  // The rename did not happen, so they are still the database's own.
  bool conflict = false;
  for (const char* suffix : kSideFiles) {
    const Text side = replaced + suffix;
    const auto aside = IdentityOf(side);
    const auto present = IdentityOf(path + suffix);
    if (!aside || !present) return false;
    if (!*aside) continue;
    if (*present) {
      conflict = true;
      continue;
    }
    if (std::rename(side.c_str(), (path + suffix).c_str()) != 0) return false;
  }
  if (conflict) {
    QLOG(kWarning) << "[SettleReplacedDatabase] a log came beside the one that was kept, both stay: "
                   << PathForLog(replaced);
    return true;
  }
  // The second name goes only once the side files are back for good.
  return SyncToDisk(FolderOf(path)) && RemoveFileSafely(replaced);
}

}  // namespace

bool SettleReplacedDatabase(const Text& path) {
  // Nothing is set aside without the second name, so most opens need no lock.
  if (const auto kept = IdentityOf(ReplacedPath(path)); kept && !*kept) return true;
  const FolderLock lock(path, LOCK_EX);
  return lock && SettleLocked(path);
}

namespace {

// A plain source's log goes into its main file, and a hot journal is rolled back.
bool CheckpointPlain(const Text& path) {
  if (!IsPlainDatabase(path)) return false;
  const OpenedDB opened = OpenDB(path, {.noCreate = true});
  return opened.handle && !opened.keyLost && CheckpointDatabase(opened.handle.get());
}

// Renames whichever of `from`'s side files are there to those of `to`. On a failure it gives back those that
// it moved, and answers false.
bool CarrySideFiles(const Text& from, const Text& to) {
  std::vector<const char*> moved;
  for (const char* suffix : kSideFiles) {
    const auto side = IdentityOf(from + suffix);
    if (side && !*side) continue;
    if (!side || std::rename((from + suffix).c_str(), (to + suffix).c_str()) != 0) {
      for (const char* back : moved) std::rename((to + back).c_str(), (from + back).c_str());
      return false;
    }
    moved.push_back(suffix);
  }
  return true;
}

// `carry` takes the source's side files along, for a database that cannot be opened; otherwise a source whose
// side files hold commits or a journal is moved only once they are in its main file.
bool Move(const Text& from, const Text& to, bool carry) {
  const auto source = IdentityOf(from);
  if (!dvn_safe_path(from) || !dvn_safe_path(to) || !source || !*source) return false;
  if (from == to) return true;
  // A kill or a failed rename would otherwise part a log from its database.
  if (!carry && HasPendingSideFiles(from) != false && !CheckpointPlain(from)) return false;
  const FolderLock lock(to, LOCK_EX);
  if (!lock || (!carry && HasPendingSideFiles(from) != false)) return false;

  const Text target = FolderOf(to);
  const Text replaced = ReplacedPath(to);
  const auto replacing = IdentityOf(to);
  if (!replacing || !SettleLocked(to)) return false;
  if (const auto leftover = IdentityOf(replaced); !leftover || *leftover) return false;

  // The side files of the database that is replaced wait under its second name until the rename is done: a
  // log holds its last commits until then, and would be wrongly applied to the new one after it.
  std::vector<const char*> sides;
  for (const char* suffix : kSideFiles) {
    const auto side = IdentityOf(to + suffix);
    if (!side) return false;
    if (*side) sides.push_back(suffix);
  }
  const bool setAside = *replacing && !sides.empty();
  if (setAside) {
    bool moved = link(to.c_str(), replaced.c_str()) == 0;
    for (const char* suffix : sides) {
      if (moved) moved = std::rename((to + suffix).c_str(), (replaced + suffix).c_str()) == 0;
    }
    if (!moved || !SyncToDisk(target)) {
      SettleLocked(to);
      return false;
    }
  } else {
    // Those of no database.
    RemoveSideFiles(to);
  }

  bool moved = std::rename(from.c_str(), to.c_str()) == 0;
  if (moved && carry && !CarrySideFiles(from, to)) {
    moved = false;
    std::rename(to.c_str(), from.c_str());
  }
  if (!moved) {
    if (setAside) SettleLocked(to);
    return false;
  }
  // What is left of the source's side files holds nothing.
  if (!carry) RemoveSideFiles(from);
  // Also the folder that it left, when that is another: a copy is made in one folder and moved into another
  // before its source goes.
  const Text sourceFolder = FolderOf(from);
  SyncToDisk(target);
  if (sourceFolder != target) SyncToDisk(sourceFolder);
  if (setAside) SettleLocked(to);
  return true;
}

}  // namespace

bool MoveDatabase(const Text& from, const Text& to) { return Move(from, to, /*carry=*/false); }

bool SetDatabaseAside(const Text& path, const Text& suffix) {
  return Move(path, path + suffix, /*carry=*/true);
}

bool CopyDBFile(const Text& from, const Text& to) {
  const FileLook source = LookAtFile(from);
  const FileLook target = LookAtFile(to);
  if (!dvn_safe_path(to) || source.content == FileContent::kMissing ||
      source.content == FileContent::kUnknown || target.content == FileContent::kUnknown) {
    return false;
  }
  // Not over itself.
  if (target.content != FileContent::kMissing && target.device == source.device &&
      target.inode == source.inode)
    return false;
  // The copy keeps the file of `to`, which a move cut short may have kept side files for.
  if (!SettleReplacedDatabase(to) || ExamineFile(ReplacedPath(to)) != FileContent::kMissing) return false;
  RemoveSideFiles(to);
  if (CopyBytes(from, to)) return true;
  RemoveFileSafely(to);
  return false;
}

bool ExportDatabase(const DBFile& from, const DBFile& to, bool* diskFailed, const CopyNote& note) {
  if (diskFailed) *diskFailed = false;
  const FileContent source = ExamineFile(from.path);
  const auto before = IdentityOf(to.path);
  if (!dvn_safe_path(to.path) || source == FileContent::kMissing) return false;
  if (source == FileContent::kUnknown || !before) {
    if (diskFailed) *diskFailed = true;
    return false;
  }
  // Only a file that this call makes may go again: another process may be exporting into one it made.
  std::optional<FileIdentity> made;
  if (!*before) {
    const Descriptor created(open(to.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!created.IsOpen() && errno != EEXIST) return false;
    struct stat status {};
    if (created.IsOpen() && fstat(created.get(), &status) == 0)
      made = FileIdentity{status.st_dev, status.st_ino};
  }
  const int result = Export(from, to, note);
  const bool busy = result == SQLITE_BUSY || result == SQLITE_LOCKED;
  // SQLite gives CANTOPEN also when the system refused a look at a folder of the path: a failure of the
  // moment.
  if (diskFailed) *diskFailed = IsDiskError(result) || busy || result == SQLITE_CANTOPEN;
  if (result == SQLITE_OK) return true;
  // Still the same file, which nobody else is in or has committed to.
  const auto now = IdentityOf(to.path);
  if (made && !busy && now && *now == made && ExamineFile(to.path) == FileContent::kEmpty) {
    RemoveDatabase(to.path);
  }
  return false;
}

std::optional<std::string> DatabaseFingerprint(const Text& path) {
  const OpenedDB opened = OpenDB(path, {.flags = SQLITE_OPEN_READONLY, .noCreate = true});
  if (!opened.handle || opened.keyLost) return std::nullopt;
  // A read transaction holds the lock that the export held.
  Table db(opened.handle.get());
  if (!db.RunAll({Sql("begin;"), Sql("select count(*) from sqlite_master;")})) return std::nullopt;
  return FingerprintOf(opened.handle.get(), "main");
}

std::optional<std::string> SettledFingerprint(const DBFile& file) {
  const OpenedDB opened = OpenExisting(file);
  if (!opened.handle || opened.keyLost || !CheckpointDatabase(opened.handle.get())) return std::nullopt;
  Table db(opened.handle.get());
  if (!db.RunAll({Sql("begin;"), Sql("select count(*) from sqlite_master;")})) return std::nullopt;
  return FingerprintOf(opened.handle.get(), "main");
}

namespace {

struct CheckBounds {
  std::stop_token stop;
  std::chrono::steady_clock::time_point readUntil;

  bool Over() const { return stop.stop_requested() || std::chrono::steady_clock::now() > readUntil; }
};

FileHealth CheckOnce(const DBFile& file, CheckBounds& bounds) {
  const OpenedDB opened = OpenExisting(file);
  if (opened.keyLost) return FileHealth::kDamaged;
  // The check reads the full-text indexes too.
  if (!opened.handle || RegisterTokenizer(opened.handle.get()) != TokenizerStatus::kRegistered)
    return FileHealth::kUnknown;
  // The check asks it between pages too; an interrupted one could not tell.
  constexpr int kStepsBetweenLooks = 100;
  if (bounds.stop.stop_possible() || bounds.readUntil != std::chrono::steady_clock::time_point::max()) {
    sqlite3_progress_handler(
        opened.handle.get(), kStepsBetweenLooks,
        [](void* given) { return static_cast<CheckBounds*>(given)->Over() ? 1 : 0; }, &bounds);
  }
  Table db(opened.handle.get());
  std::vector<Text> findings;
  const bool done = db.ForEachRow(Sql("PRAGMA quick_check;"),
                                  [&](const Row& row) { findings.push_back(row.GetColumnText(0)); });
  if (done && findings.size() == 1 && findings.front() == "ok") return FileHealth::kSound;
  // The cipher ends a check that met a page it cannot decrypt with SQLITE_ERROR, after the first finding.
  const int result = db.LastResult() & 0xff;
  if (HasMetDiskError(opened.handle.get()) || IsDiskError(result) ||
      !(done || IsCorruption(result) || result == SQLITE_ERROR)) {
    return FileHealth::kUnknown;
  }
  return findings.empty() && !IsCorruption(result) ? FileHealth::kUnknown : FileHealth::kDamaged;
}

}  // namespace

FileHealth CheckForDamage(const DBFile& file, std::stop_token stop,
                          std::chrono::steady_clock::time_point readUntil) {
  CheckBounds bounds{std::move(stop), readUntil};
  const FileHealth first = CheckOnce(file, bounds);
  if (first == FileHealth::kSound) return first;
  if (bounds.Over()) return FileHealth::kUnknown;
  Dvn::Sleep(kBusyPause);
  const FileHealth second = CheckOnce(file, bounds);
  if (second == FileHealth::kSound) return second;
  const FileHealth health = first == FileHealth::kDamaged && second == FileHealth::kDamaged
                                ? FileHealth::kDamaged
                                : FileHealth::kUnknown;
  QLOG(kWarning) << "[CheckForDamage] " << PathForLog(file.path)
                 << (health == FileHealth::kDamaged ? " is damaged" : " could not be checked");
  return health;
}

bool ReplaceDatabase(const Text& path, const std::function<bool(const Text& draft)>& build) {
  if (!dvn_safe_path(path)) return false;
  const Text draft = path + ".converting";
  RemoveDatabase(draft);
  if (build(draft) && MoveDatabase(draft, path)) return true;
  RemoveDatabase(draft);
  return false;
}

bool ExportDatabaseOver(const DBFile& from, const DBFile& to) {
  return ReplaceDatabase(to.path, [&](const Text& draft) {
    return ExportDatabase(from, {draft, to.key, to.cipherPageSize});
  });
}

bool EncryptIfPlain(const DBFile& file) {
  const std::optional<std::string> header = HeaderOf(file.path);
  return header && (*header != kPlainHeader || ExportDatabaseOver({file.path}, file));
}

bool CheckpointDatabase(sqlite3* handle) {
  // The first column says whether it was held up.
  return Table(handle).QueryValue<int>(Sql("PRAGMA wal_checkpoint(TRUNCATE);")) == 0;
}

bool CreateFileIfMissing(const Text& path) {
  const FileContent found = ExamineFile(path);
  if (found == FileContent::kUnknown) return false;
  return found != FileContent::kMissing ||
         (dvn_safe_path(path) &&
          Descriptor(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)).IsOpen());
}

bool SyncToDisk(const Text& path) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return file.IsOpen() && fsync(file.get()) == 0;
}

bool CreateFoldersDurably(const Text& path, mode_t mode) {
  if (path.view().find('\0') != std::string_view::npos) return false;
  const fs::path target = (fs::path(path.str()) / "").parent_path();
  fs::path made;
  const auto isFolder = [](const fs::path& folder) {
    const FileLook look = LookAtFile(folder.string());
    return look.content != FileContent::kUnknown && look.folder;
  };
  for (const fs::path& part : target) {
    made /= part;
    if (mkdir(made.c_str(), made == target ? mode : 0777) == 0) {
      if (!SyncToDisk(made.parent_path().string())) return false;
    } else if (errno != EEXIST && !isFolder(made)) {
      return false;
    }
  }
  return isFolder(target);
}

}  // namespace qoro_data
