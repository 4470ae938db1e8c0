/*
 * Lets a test make chosen system calls and cipher allocations fail, and provides the sandbox's
 * clock, log, folder and raw database tools. A test installs a hook through one of the setters;
 * the matching wrapper loads it at each call, asks it, and either fails the call or passes it on
 * to the real one. The hooks are shared by the whole process, so a test has to set them back to
 * null when it is done. Only OwnLooks works per thread, and it exempts looks at paths, not reads,
 * opens or syncs.
 */
#include "support/sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/files.h"
#include "platform/registry.h"
#include "storage/protector.h"
#include "storage/runner/runner.h"
#include "storage/statistics.h"
#include "storage/store_registry.h"
#include "storage/text_util.h"
#include "storage/tokenizer/tokenizer.h"
#include "support/file_checks.h"

namespace {
// Plain function pointers, so a hook cannot capture anything and keeps its state in statics. They
// are atomic because worker threads load them while the test thread sets them. Null means that
// nothing is struck.
std::atomic<bool (*)()> readFails = nullptr;
std::atomic<bool (*)()> readCutShort = nullptr;
std::atomic<bool (*)()> cipherAllocationFails = nullptr;
std::atomic<bool (*)(const char*, const char*)> nameChangeFails = nullptr;
std::atomic<bool (*)(const char*)> openFails = nullptr;
std::atomic<bool (*)(const char*)> statFails = nullptr;
std::atomic<bool (*)(const char*)> syncFails = nullptr;

// Nested OwnLooks of the calling thread.
thread_local int ownLooks = 0;

bool StatFails(const char* path) {
  // Loaded once into a local: another thread may clear the hook between the test for null and the
  // call. The other wrappers do the same.
  const auto hook = statFails.load();
  // ownLooks is tested before the hook is called, so a hook that counts its calls does not count
  // the test's own looks.
  if (!hook || ownLooks > 0 || !hook(path)) return false;
  errno = EIO;
  return true;
}

bool NameChangeFails(const char* from, const char* to) {
  const auto hook = nameChangeFails.load();
  if (!hook || !hook(from, to)) return false;
  errno = EIO;
  return true;
}

bool ReadFails() {
  const auto hook = readFails.load();
  if (!hook || !hook()) return false;
  errno = EIO;
  return true;
}

// Sets no errno, unlike the functions above: its callers answer with an empty read or a null
// context.
bool Asks(const std::atomic<bool (*)()>& hook) {
  const auto call = hook.load();
  return call && call();
}
}  // namespace

// The linker sends every call of pread here, and of pread64, which SQLite calls since it is built for large
// files.
extern "C" ssize_t __real_pread(int file, void* bytes, size_t count, off_t offset);
extern "C" ssize_t __wrap_pread(int file, void* bytes, size_t count, off_t offset) {
  if (ReadFails()) return -1;
  // A read that the first hook failed never gets here, so the two hooks count different reads. To
  // SQLite a read of 0 bytes is a short read, as at the end of the file.
  return Asks(readCutShort) ? 0 : __real_pread(file, bytes, count, offset);
}
extern "C" ssize_t __real_pread64(int file, void* bytes, size_t count, off64_t offset);
extern "C" ssize_t __wrap_pread64(int file, void* bytes, size_t count, off64_t offset) {
  if (ReadFails()) return -1;
  return Asks(readCutShort) ? 0 : __real_pread64(file, bytes, count, offset);
}

// SQLCipher's, which it calls for each page that it encrypts or decrypts.
extern "C" EVP_CIPHER_CTX* __real_EVP_CIPHER_CTX_new();
extern "C" EVP_CIPHER_CTX* __wrap_EVP_CIPHER_CTX_new() {
  return Asks(cipherAllocationFails) ? nullptr : __real_EVP_CIPHER_CTX_new();
}

// The system trials bring their own, which count these calls as points of their faults.
extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __real_unlink(const char* path);
// Weak, so that a strong definition elsewhere in the same binary takes its place without a clash
// at link time. The same goes for the other weak wrappers below.
extern "C" __attribute__((weak)) int __wrap_rename(const char* from, const char* to) {
  return NameChangeFails(from, to) ? -1 : __real_rename(from, to);
}
extern "C" __attribute__((weak)) int __wrap_unlink(const char* path) {
  return NameChangeFails(path, nullptr) ? -1 : __real_unlink(path);
}

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_open64(const char* path, int flags, ...);

namespace {
template <class Open>
int OpenUnlessItFails(Open open, const char* path, int flags, va_list arguments) {
  // The mode is there only if the flags ask for one, and reading an argument that was not passed
  // is undefined. O_TMPFILE contains the bit of O_DIRECTORY, hence the comparison with the whole
  // mask: O_RDONLY | O_DIRECTORY leaves only the directory bit, which is not equal, so no mode is
  // read.
  const bool takesMode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
  const mode_t mode = takesMode ? va_arg(arguments, mode_t) : 0;
  if (const int error = qoro_data::test::OpenFailsWith(path)) {
    errno = error;
    return -1;
  }
  return open(path, flags, mode);
}
}  // namespace

extern "C" __attribute__((weak)) int __wrap_open(const char* path, int flags, ...) {
  // Variable arguments cannot be passed on as they are, so the helper gets the list and takes the
  // mode from it.
  va_list arguments;
  va_start(arguments, flags);
  const int result = OpenUnlessItFails(__real_open, path, flags, arguments);
  va_end(arguments);
  return result;
}

extern "C" __attribute__((weak)) int __wrap_open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int result = OpenUnlessItFails(__real_open64, path, flags, arguments);
  va_end(arguments);
  return result;
}

// The system trials bring their own, which stand for a disk that keeps only what was synced.
extern "C" int __real_fsync(int file);
extern "C" __attribute__((weak)) int __wrap_fsync(int file) {
  if (const auto hook = syncFails.load(); hook) {
    std::error_code error;
    // fsync knows only a descriptor, and the link in /proc names the file behind it. With `error`
    // given, a failed lookup yields an empty path and does not throw.
    const std::string path =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(file), error).string();
    if (hook(path.c_str())) {
      errno = EIO;
      return -1;
    }
  }
  return __real_fsync(file);
}

// Every look at a path that this process makes, the standard library's and the shared libraries' included:
// the binary's own definitions take the place of the C library's at run time. They ask the kernel
// themselves. A look at an open descriptor names no path, and is left alone.
namespace {
// Flags with AT_EMPTY_PATH and an empty path mean the descriptor `folder` itself, which is not
// asked about. Otherwise the hook gets the path as the caller wrote it, which for fstatat may be
// relative to `folder`. The system call is made directly, since calling the library's fstatat
// would lead back here.
int StatAt(int folder, const char* path, struct stat* status, int flags) {
  if (!(flags & AT_EMPTY_PATH && !*path) && StatFails(path)) return -1;
  return static_cast<int>(syscall(SYS_newfstatat, folder, path, status, flags));
}
}  // namespace

extern "C" int stat(const char* path, struct stat* status) noexcept {
  return StatAt(AT_FDCWD, path, status, 0);
}
extern "C" int lstat(const char* path, struct stat* status) noexcept {
  return StatAt(AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW);
}
extern "C" int fstatat(int folder, const char* path, struct stat* status, int flags) noexcept {
  return StatAt(folder, path, status, flags);
}
// Of the same layout where the C library has both.
extern "C" int stat64(const char* path, struct stat64* status) noexcept {
  return StatAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(status), 0);
}
extern "C" int lstat64(const char* path, struct stat64* status) noexcept {
  return StatAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(status), AT_SYMLINK_NOFOLLOW);
}
extern "C" int fstatat64(int folder, const char* path, struct stat64* status, int flags) noexcept {
  return StatAt(folder, path, reinterpret_cast<struct stat*>(status), flags);
}
extern "C" int statx(int folder, const char* path, int flags, unsigned int mask,
                     struct statx* status) noexcept {
  if (!(flags & AT_EMPTY_PATH && !*path) && StatFails(path)) return -1;
  return static_cast<int>(syscall(SYS_statx, folder, path, flags, mask, status));
}

namespace qoro_data::test {

void SetStatFailsHook(bool (*hook)(const char* path)) { statFails = hook; }
// A count and not a flag, so that an inner one that ends leaves the outer one in force: 2 goes to
// 1, which still exempts the thread.
OwnLooks::OwnLooks() { ++ownLooks; }
OwnLooks::~OwnLooks() { --ownLooks; }
void SetSyncFailsHook(bool (*hook)(const char* path)) { syncFails = hook; }
void SetReadFailsHook(bool (*hook)()) { readFails = hook; }
void SetReadCutShortHook(bool (*hook)()) { readCutShort = hook; }
void SetCipherAllocationFailsHook(bool (*hook)()) { cipherAllocationFails = hook; }
void SetNameChangeFailsHook(bool (*hook)(const char* from, const char* to)) { nameChangeFails = hook; }
void SetOpenFailsHook(bool (*hook)(const char* path)) { openFails = hook; }
int OpenFailsWith(const char* path) {
  const auto hook = openFails.load();
  return hook && hook(path) ? EMFILE : 0;
}

namespace fs = std::filesystem;

void ManualClock::Sleep(Dvn::TimeDelta span) {
  std::unique_lock lock(mutex_);
  // Copied under the lock and called without it, so the hook may itself call OnSleep, and a long
  // sleep does not block other threads. Neither way moves Now.
  const std::function<void()> hook = onSleep_;
  lock.unlock();
  hook ? hook() : Clock::Sleep(span);
}

void ManualClock::OnSleep(std::function<void()> hook) {
  const std::lock_guard lock(mutex_);
  onSleep_ = std::move(hook);
}

CapturedLog::CapturedLog() {
  logging::SetMinLogLevel(logging::kVerbose);
  // The sink holds `this`, so the destructor has to take it away before the lines are gone. The
  // environment is read once, when the log is made.
  logging::SetLogSink([this, echo = std::getenv("QDATA_TEST_LOG") != nullptr](const logging::LogLine& line) {
    if (echo) std::cerr << line.text << '\n';
    const std::lock_guard lock(mutex_);
    lines_.emplace_back(line.text);
  });
}

CapturedLog::~CapturedLog() {
  logging::SetMinLogLevel(logging::kWarning);
  logging::SetLogSink(nullptr);
}

// Counts lines, not occurrences: a line that holds the text twice counts once.
size_t CapturedLog::Count(std::string_view text) const {
  const std::lock_guard lock(mutex_);
  return std::ranges::count_if(lines_,
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

size_t CapturedLog::Lines() const {
  const std::lock_guard lock(mutex_);
  return lines_.size();
}

size_t CapturedLog::CountFrom(size_t first, std::string_view text) const {
  const std::lock_guard lock(mutex_);
  // `first` usually comes from an earlier Lines(). If that gave 5 and two lines followed, the
  // lines at 5 and 6 are searched. After a Clear it may lie beyond the end, where the iterator
  // below would be invalid.
  if (first >= lines_.size()) return 0;
  return std::count_if(lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

void CapturedLog::Clear() {
  const std::lock_guard lock(mutex_);
  lines_.clear();
}

TempFolder::TempFolder() {
  std::string pattern = fs::temp_directory_path() / "qdata-test-XXXXXX";
  // mkdtemp writes the name it chose over the X's in place, so `pattern` then holds the real
  // folder. The slash added below lets Path simply append a name.
  if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), pattern);
  path_ = pattern + "/";
}

TempFolder::~TempFolder() { dvn_fs_rmdirs(path_); }

// Searches the raw bytes, so a text in an encrypted page is not found. The names given are
// relative to the folder, such as "data/some.db".
std::vector<std::string> TempFolder::FilesContaining(std::string_view text) const {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path_.str())) {
    if (entry.is_regular_file() && ReadFile(entry.path().string()).find(text) != std::string::npos) {
      found.push_back(entry.path().lexically_relative(path_.str()));
    }
  }
  return found;
}

Sandbox::Sandbox() {
  Dvn::SetKeyFolder(folder.Path("keys"));
  Dvn::SetClock(&clock);
  ResetDBStatistics();
}

// Runs while `clock` still exists. The process was given its address, so it has to be taken back
// before the member is destroyed.
Sandbox::~Sandbox() {
  SetDataProtector(nullptr);
  Dvn::SetWebService(nullptr);
  ResetDBStatistics();
  Dvn::SetClock(nullptr);
}

// A file that is missing or cannot be opened gives an empty string, just like an empty one.
std::string ReadFile(const Text& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path.str(), std::ios::binary).rdbuf();
  return bytes.str();
}

void WriteFile(const Text& path, std::string_view bytes) {
  // Creating the folders looks at paths, which a stat hook would otherwise count or fail.
  const OwnLooks own;
  fs::create_directories(fs::path(path.str()).parent_path());
  EXPECT_TRUE(std::ofstream(path.str(), std::ios::binary).write(bytes.data(), std::ssize(bytes))) << path;
}

RawDB::RawDB(const DBFile& file) {
  fs::create_directories(fs::path(file.path.str()).parent_path());
  // An empty key opens the file as a plain database.
  OpenedDB opened = OpenDB(file.path, {.enc = {.encrypted = !file.key.IsEmpty(), .key = file.key},
                                       .cipherPageSize = file.cipherPageSize});
  EXPECT_TRUE(opened.handle && !opened.keyLost) << "cannot read " << file.path;
  handle_ = std::move(opened.handle);
  // The expectation above does not end the constructor, so a failed open stops here and leaves a
  // null handle.
  if (!handle_) return;
  // Waits up to ten seconds for a lock, as the module may be writing to the same file.
  sqlite3_busy_timeout(Handle(), 10'000);
  RegisterTokenizer(Handle());
}

void RawDB::Run(const Text& sql) { Rows(sql); }

// sqlite3_exec runs all statements in `sql`, and the rows of each go into the one list. "select 1,
// 'a'; select 2" gives "1|a" and "2". After an error the rows read so far are still returned.
std::vector<std::string> RawDB::Rows(const Text& sql) {
  std::vector<std::string> rows;
  // Captures nothing, so that it converts to the C callback; the list comes in through `out`. Any
  // result but 0 would make SQLite abort the statement.
  const auto collect = [](void* out, int count, char** values, char** /*names*/) {
    const std::vector<Text> columns(values, values + count);
    static_cast<std::vector<std::string>*>(out)->push_back(Join(columns, "|").str());
    return 0;
  };
  EXPECT_EQ(sqlite3_exec(Handle(), sql.c_str(), collect, &rows, nullptr), SQLITE_OK)
      << sqlite3_errmsg(Handle()) << " in " << sql;
  return rows;
}

std::string RawDB::Value(const Text& sql) {
  const std::vector<std::string> rows = Rows(sql);
  EXPECT_EQ(rows.size(), 1u) << sql;
  return rows.empty() ? "" : rows.front();
}

// Each RawDB here is a temporary that is closed at the end of its statement, so no connection is
// open when the bytes are changed.
void DamageTable(const DBFile& file, const Text& table) {
  const size_t pageSize = std::stoul(RawDB(file).Value("pragma page_size"));
  // tbl_name is the table's name for its indexes too, so their root pages come along. Entries
  // without pages of their own, such as views, have a rootpage of 0 or null and drop out.
  const auto pages =
      RawDB(file).Rows("select rootpage from sqlite_master where tbl_name='" + table + "' and rootpage > 0");
  EXPECT_FALSE(pages.empty()) << table;
  std::string bytes = ReadFile(file.path);
  // Pages are numbered from 1: with pages of 4096 bytes, page 3 starts at byte 8192. As many bytes
  // go in as come out, so the file keeps its size and the other pages their places.
  for (const std::string& page : pages)
    bytes.replace((std::stoul(page) - 1) * pageSize, pageSize, pageSize, 'x');
  WriteFile(file.path, bytes);
}

void LeaveHotJournal(const DBFile& file) {
  const pid_t child = fork();
  if (child == 0) {
    // Opened in the child, since an SQLite connection must not be carried across a fork.
    RawDB database(file);
    // A small cache spills changed pages into the file before the commit.
    database.Run(
        "pragma journal_mode=delete; pragma cache_size=1; begin; create table qoro_unfinished (b);"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 64)"
        " insert into qoro_unfinished select randomblob(4000) from n;");
    // Skips the destructors. Closing the database would roll back the transaction and remove the
    // journal. The rows come to 64 times 4000 bytes, far more than one cached page, so changed
    // pages are in the file by now.
    _exit(0);
  }
  int status = 0;
  // Once the child has ended, its locks on the file are gone. Expectations that fail in the child
  // do not reach this process, so the journal itself is what shows that the write was under way.
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(FileExists(file.path + "-journal"));
}

// Delivering a result may post new work to a runner, so the round is repeated until one delivers
// nothing.
void WaitForWorkers() {
  do {
    for (const DBType type : {DBType::kChat, DBType::kMail, DBType::kPhone, DBType::kCalendar}) {
      for (SQLOperationRunner* runner :
           {GetSQLOperationRunnerByDBType(type), GetIndexSQLOperationRunnerByDBType(type),
            GetEncSQLOperationRunnerByDBType(type)}) {
        // Not every kind of runner need exist for each type.
        if (!runner) continue;
        runner->Flush();
        runner->WaitForPosted();
      }
    }
  } while (ulk::run_pending_messages() > 0);
}

}  // namespace qoro_data::test
