#pragma once

#include "storage/files/open_db.h"

// The databases that have the key of GetMeetingDBKey and no runner. A missing file is created.
namespace qoro_data {

// Null when the file cannot be opened, with `diskFailed` set when the disk was the reason. A handle does not
// say that the file can be read.
OwnedDB OpenTuned(const Text& path, SyncType syncType, bool* diskFailed = nullptr);

// A file that opens but that a fresh connection confirms damaged, or no database, is set aside as ".decfail"
// or ".malformed", and the handle is then that of an empty one, or null. A file that cannot be set aside,
// that does not open, or that the disk fails to read, stays where it is, and the handle is null. `result` is
// that of the first open.
OpenedDB OpenOrReplace(const Text& path);

}  // namespace qoro_data
