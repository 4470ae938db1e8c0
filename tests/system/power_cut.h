#pragma once

#include <cstdint>
#include <string>

namespace qoro_data::test {

// What a disk keeps when the power fails: a write reaches it only with a later fsync of its file, and a
// create, rename, unlink or mkdir only with a later fsync of its folder. While it records, the system calls
// of this process that change files are noted with what undoes them, and syncs do nothing but mark what they
// cover. For one process at a time, and only in a child that is to end by `Cut`.
class PowerCut {
 public:
  // Where the files that an unlink or a rename would lose are kept meanwhile, on the same file system as the
  // files in question.
  static void Record(const std::string& keepFolder);
  static bool IsRecording();
  // Undoes all that no sync covered, tears the last write that it undoes at a sector's boundary when
  // `tear` is set and the write spans more than one, and ends the process.
  [[noreturn]] static void Cut(bool tear);
};

}  // namespace qoro_data::test
