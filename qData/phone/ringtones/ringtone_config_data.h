/*
 * Puts ringtone storage behind IQoroRingtoneConfigData, with two tables that know only their names
 * until AttachDB connects them.
 */
#pragma once

#include "qdata/phone/ringtone_config_data.h"
#include "storage/data_object.h"
#include "storage/table.h"

namespace qoro_data {

using CQoroRingtoneConfigTable = Table;
using CQoroRingtoneContactsTable = Table;

class CQoroRingtoneConfigData final : public IQoroRingtoneConfigData, public DataObject {
 public:
  // `config` goes both ways: its user_id picks the row, and the values found come back in it.
  bool QueryRingtoneConfig(RingtoneConfigItem_s& config) override;
  bool UpdateRingtoneConfig(const RingtoneConfigItem_s& config) override;
  // Not const, because the id of the new row is written back.
  bool AddContactRingtone(ContactRingtoneItem_s& ringtone) override;
  bool UpdateContactRingtone(const ContactRingtoneItem_s& ringtone) override;
  bool RemoveContactRingtone(int64_t id) override;
  bool QueryContactRingtones(const Text& userID, std::vector<ContactRingtoneItem_s>& out) override;

  bool AttachDB(sqlite3* mainDB, sqlite3* tempDB) override;
  void DetachDB() override;

 private:
  CQoroRingtoneConfigTable configs_{"qoro_ringtone_config"};
  CQoroRingtoneContactsTable contacts_{"qoro_ringtone_contacts"};
};

}  // namespace qoro_data
