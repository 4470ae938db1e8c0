#pragma once

#include <optional>

#include "account/protected_table.h"
#include "qdata/account/account.h"

namespace qoro_data {

// The profiles of the accounts of kind kSnsTypeGoogle, by e-mail.
class CGoogleUserProfileTable : public ProtectedTable {
 public:
  // Creates the table when it is missing.
  void Init(sqlite3* handle, const Text& name, bool encrypted);
  bool CreateTable();

  // Whether there is one; `profile` is cleared when there is none. Nothing when it cannot be read, or, after
  // RefuseUndecryptable or for a `whole` read, when a text of it cannot be decrypted (see TryUnprotect).
  std::optional<bool> QueryProfile(const Text& email, GoogleUserProfile_s& profile, bool whole = false);
  // Needs the data protector, also in the plain table.
  bool SaveProfile(const GoogleUserProfile_s& profile);
  // The statements of SaveProfile, which ask the protector: it may wait for a thread that waits for the
  // handle's turn, so they are made before a transaction takes it. None when nothing changes; nothing when it
  // fails.
  std::optional<SQLExecParams> SaveProfileSteps(const GoogleUserProfile_s& profile);
  // The row that SaveProfileSteps reads, as stored.
  std::optional<std::vector<std::string>> StoredProfile(const Text& email);
  bool DeleteProfile(const Text& email);
  SQLExecParam DeleteProfileStep(const Text& email) const;
  bool DeleteAllProfiles();
};

}  // namespace qoro_data
