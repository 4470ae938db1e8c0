#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/files.h"

namespace Dvn {
namespace {

std::mutex foldersMutex;
std::map<SpecialDirectory, std::string> folders;

std::string FolderOf(SpecialDirectory kind) {
  const std::lock_guard lock(foldersMutex);
  return folders[kind].empty() ? folders[SpecialDirectory::kModuleData] : folders[kind];
}

}  // namespace

CStringT<char> CFileName::GetSpecialDirectory(SpecialDirectory kind, bool create) {
  std::string folder = FolderOf(kind);
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  if (create && !folder.empty()) CFileName(folder).CreateFolders();
  return folder;
}

void CFileName::SetSpecialDirectory(SpecialDirectory kind, const CStringT<char>& folder) {
  const std::lock_guard lock(foldersMutex);
  folders[kind] = folder.str();
}

}  // namespace Dvn

Dvn::CStringT<char> dvn_fs_tmpfile() {
  const auto folder = Dvn::CFileName::GetSpecialDirectory(Dvn::SpecialDirectory::kPhoneData, true);
  if (folder.IsEmpty()) return {};
  std::string path = folder.str() + "/tmp-XXXXXX";
  const int file = mkostemp(path.data(), O_CLOEXEC);
  if (file < 0) return {};
  close(file);
  return path;
}
