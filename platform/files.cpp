/*
 * Looks at paths and changes folders, reporting failure through return values. LookAtFile sorts
 * the system's answer into missing, empty, data or unknown, and the size query and folder creation
 * build on it. The key folder is one setting for the process, guarded by keyFolderMutex.
 */
#include "platform/files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

bool dvn_safe_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  // Compares whole components, so "a/../b" is refused while "a..b" passes.
  const fs::path components(path);
  return std::find(components.begin(), components.end(), "..") == components.end();
}

bool dvn_fs_rmdirs(const Dvn::CStringT<char>& path) {
  if (!dvn_safe_path(path)) return false;
  std::error_code error;
  fs::remove_all(path.str(), error);
  return !error;
}

namespace Dvn {
namespace {

std::mutex keyFolderMutex;
CStringT<char> keyFolder;

CStringT<char> HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const passwd* user = getpwuid(getuid());
  return user ? user->pw_dir : "";
}

}  // namespace

FileLook LookAtFile(const CStringT<char>& path, bool followLink) {
  // c_str() would end at the zero byte and the look would be at another path, so the answer stays
  // kUnknown.
  if (path.view().find('\0') != std::string_view::npos) return {};
  struct stat status {};
  if ((followLink ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) {
    const int error = errno;
    // ENOTDIR means that a parent is no folder, so nothing can lie there; a refusal such as EACCES
    // proves nothing and gives kUnknown.
    return {.content = error == ENOENT || error == ENOTDIR ? FileContent::kMissing : FileContent::kUnknown,
            .error = error};
  }
  return {.content = status.st_size > 0 ? FileContent::kData : FileContent::kEmpty,
          .size = status.st_size,
          .folder = S_ISDIR(status.st_mode),
          .regular = S_ISREG(status.st_mode),
          .device = status.st_dev,
          .inode = status.st_ino,
          .changed = status.st_ctim};
}

int64_t DvnGetFileSize(const CStringT<char>& path) {
  const FileLook look = LookAtFile(path);
  return look.content == FileContent::kUnknown ? -1 : look.size;
}

bool CFileName::CreateFolders() const {
  std::error_code error;
  if (view().find('\0') == std::string_view::npos) fs::create_directories(str(), error);
  // The look decides, not `error`: a folder that another process made meanwhile counts as success.
  const FileLook look = LookAtFile(*this);
  return look.content != FileContent::kUnknown && look.folder;
}

bool CFileName::MoveFolder(const CStringT<char>& target) const {
  if (!dvn_safe_path(*this) || !dvn_safe_path(target)) return false;
  std::error_code error;
  // Works within one file system only; across two it fails and the folder stays where it was.
  fs::rename(str(), target.str(), error);
  return !error;
}

bool CFileName::HasEnoughDiskSpace(int64_t bytes) const {
  struct statvfs volume {};
  // f_bavail leaves out blocks reserved for root and counts in units of f_frsize: 1000 blocks of
  // 4096 bytes are 4096000 bytes.
  return statvfs(c_str(), &volume) == 0 && static_cast<int64_t>(volume.f_bavail * volume.f_frsize) >= bytes;
}

CStringT<char> GetKeyFolder() {
  const std::lock_guard lock(keyFolderMutex);
  if (!keyFolder.IsEmpty()) return keyFolder;
  const CStringT<char> home = HomeFolder();
  return home.IsEmpty() ? home : home + "/.local/share/qoroapp/data";
}

void SetKeyFolder(const CStringT<char>& folder) {
  const std::lock_guard lock(keyFolderMutex);
  keyFolder = folder;
}

}  // namespace Dvn
