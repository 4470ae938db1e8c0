#pragma once

#include <functional>
#include <optional>

#include "qdata/phone/keys.h"
#include "storage/connection_pair.h"

// Which file a phone database uses, and with which key. Everything runs at once, and no file stays open.
namespace qoro_data {

struct SipDBOpenInfo {
  Text path;
  SecretText key;
  std::function<void()> onOpened = {};  // tells the host that a database was created with its "enc3" key

  bool IsEmpty() const { return path.IsEmpty() || key.IsEmpty(); }
};

// What follows the last slash or backslash.
Text FileNameOfPath(const Text& path);

// Opens a phone database, and creates it when it is missing. A wrong key shows as a corrupted connection.
// `checkApart` for a connection that no worker serves (SQLConnection::Options).
Ref<SQLConnection> OpenSipDB(const Text& path, const Text& key, bool checkApart = false);

namespace SipCallDataMigrator {

// Whether the jid names a folder directly inside the folder of all phone data.
bool IsValidJid(const Text& jid);
bool ValidateInitInfo(const SipDBInitInfo& init);

// The user's phone folder, which it creates. Empty while the folder of all phone data is not known.
Text GetDBDir(const Text& jid);
// The user's main database of the oldest generation that has one, or the empty text, also when a file cannot
// be looked at.
Text FindOldestMainDB(const Text& jid);
// Whether a main database of another generation than `path` is there, or may be.
bool HasOtherMainDB(const Text& jid, const Text& path);

// These take init information that is valid.

// The file that one of the keys opens, after it has been carried over to the newest key that may be applied.
// A step that fails, or that the host refuses, leaves the older file in use. Empty when no file opens.
// Nothing when the disk kept a file from being tried: a new database would replace or hide it.
std::optional<SipDBOpenInfo> DetectAndUpgrade(const SipDBInitInfo& init);
// Removes the user's index databases of every generation, which no connection may hold. True when none is
// left.
bool RemoveIndexFiles(const Text& jid);

// The file and key for a new database. Touches no file.
SipDBOpenInfo CreateNewDBInfo(const SipDBInitInfo& init);

}  // namespace SipCallDataMigrator
}  // namespace qoro_data
