#pragma once

#include "qdata/types.h"

namespace qoro_data {

class IQoroAppPropData;

// The module client as its data objects see it. It outlives them all.
class IQoroInternelDataProvider {
 public:
  // Empty when no account is active. Finding the account can itself send the login notice.
  virtual Text GetActiveUserId() = 0;
  virtual IQoroAppPropData* GetAppPropData() = 0;
  virtual int GetIntOption() = 0;
  // These reach the listeners only in the process that owns the application database. Always true.
  virtual bool NotifyUserLogout(const Text& userID) = 0;
  virtual bool NotifyUserLogin(const Text& userID) = 0;

 protected:
  ~IQoroInternelDataProvider() = default;
};

// How the module client drives a data object, always on the host's calling thread. Init calls AttachDB, then
// CreateTables or UpgradeDB, then SetDataProvider. The results are ignored.
class IQoroDataEventListner {
 public:
  virtual bool SetDataProvider(IQoroInternelDataProvider* /*provider*/, bool /*isOwner*/) { return true; }
  virtual bool OnBeforeTerm() { return true; }
  virtual bool OnUserLogout(const Text& /*userID*/) { return true; }
  virtual bool OnUserLogin(const Text& /*userID*/) { return true; }
  virtual bool UpgradeDB(int /*oldVersion*/) { return true; }
  virtual bool ReplacePathPrefix(const Text& /*oldPrefix*/, const Text& /*newPrefix*/,
                                 sqlite3* /*legacyDB*/) {
    return true;
  }
  // `tempDB` may be null.
  virtual bool AttachDB(sqlite3* /*mainDB*/, sqlite3* /*tempDB*/) { return true; }
  virtual bool CreateTables(bool /*inMainDB*/) { return true; }

 protected:
  ~IQoroDataEventListner() = default;
};

}  // namespace qoro_data
