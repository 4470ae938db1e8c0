#pragma once

#include "qdata/data_event_listener.h"

namespace qoro_data {

// Base of every member of the module client that listens to data events.
class DataObject : public IQoroDataEventListner {
 public:
  // The application database is about to close: forget its handles. Unlike the listener operations, this also
  // comes after the before-terminate notice.
  virtual void DetachDB() {}

 protected:
  ~DataObject() = default;
};

// A data object whose public interface also lists the data events, so that hosts find them at their places in
// its table. They keep the listener's answers unless the object gives its own.
template <class Interface>
class DataObjectWith : public Interface, public DataObject {
 public:
  bool SetDataProvider(IQoroInternelDataProvider* provider, bool isOwner) override {
    return DataObject::SetDataProvider(provider, isOwner);
  }
  bool OnBeforeTerm() override { return DataObject::OnBeforeTerm(); }
  bool OnUserLogout(const Text& userID) override { return DataObject::OnUserLogout(userID); }
  bool OnUserLogin(const Text& userID) override { return DataObject::OnUserLogin(userID); }
  bool UpgradeDB(int oldVersion) override { return DataObject::UpgradeDB(oldVersion); }
  bool ReplacePathPrefix(const Text& oldPrefix, const Text& newPrefix, sqlite3* legacyDB) override {
    return DataObject::ReplacePathPrefix(oldPrefix, newPrefix, legacyDB);
  }
  bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) override { return DataObject::AttachDB(mainDB, tempDB); }
  bool CreateTables(bool inMainDB) override { return DataObject::CreateTables(inMainDB); }

 protected:
  ~DataObjectWith() = default;
};

}  // namespace qoro_data
