#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string_view>

#include "platform/text.h"

// Whether `path` may be written or removed: it is not empty and has no zero byte and no ".." component.
bool dvn_safe_path(std::string_view path);

// Removes a folder with all that is in it. False when the path is not safe or something is left.
bool dvn_fs_rmdirs(const Dvn::CStringT<char>& path);

// Creates an empty file that only its owner may read and gives its path, or the empty text. It lies in the
// special folder kPhoneData, so that it can be renamed into a phone folder.
Dvn::CStringT<char> dvn_fs_tmpfile();

namespace Dvn {

enum class SpecialDirectory {
  kModuleData = 0,  // set by the module when it is initialised
  kPhoneData = 5,   // holds the phone folders of all users; kModuleData unless the host sets another
};

// What a look at a path finds. On kUnknown the system could not tell (a failed look other than "no such
// file"): the caller keeps every file, fails where it can say so, and decides again later.
enum class FileContent { kMissing, kEmpty, kData, kUnknown };

struct FileLook {
  FileContent content = FileContent::kUnknown;
  int64_t size = 0;  // of kEmpty and kData
  bool folder = false;
  bool regular = false;  // a file, not a folder, link or device
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};  // of the file's status: with the inode, it tells a file from a later one
  int error = 0;       // what the system answered to a look that failed
};

// The one look at a path that every decision on its presence, size or kind goes through. With `followLink`
// false, a last component that is a symbolic link is looked at itself.
FileLook LookAtFile(const CStringT<char>& path, bool followLink = true);

// The size of a file in bytes; 0 when it is missing, -1 when the system cannot tell.
int64_t DvnGetFileSize(const CStringT<char>& path);

class CFileName : public CStringT<char> {
 public:
  explicit CFileName(CStringT<char> path) : CStringT<char>(std::move(path)) {}

  // Without a closing "/". Empty while the folder is not known.
  static CStringT<char> GetSpecialDirectory(SpecialDirectory kind, bool create);
  // The empty text brings the default back.
  static void SetSpecialDirectory(SpecialDirectory kind, const CStringT<char>& folder);

  // Creates this folder and its missing parents. True when it is there afterwards.
  bool CreateFolders() const;
  // Renames this folder. `target` must be missing or an empty folder.
  bool MoveFolder(const CStringT<char>& target) const;
  // Whether the file system of this path has `bytes` free.
  bool HasEnoughDiskSpace(int64_t bytes) const;
};

// The folder of the database key file; "~/.local/share/qoroapp/data" unless the host sets another before it
// initialises the module. The empty text brings the default back.
CStringT<char> GetKeyFolder();
void SetKeyFolder(const CStringT<char>& folder);

}  // namespace Dvn
